#include "ui/main/frmmain.h"

#include "app/core/numtext.h"
#include "app/core/seams.h"
#include "can/canmonitor.h"

#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <QTimer>

#include <cmath>

namespace tarvo {

namespace {

frmMain *g_main = nullptr;

int pxToTwips(int px, int dpi) { return int(std::lround(px * 1440.0 / dpi)); }

} // namespace

QPixmap RedLightPicture()
{
    QPixmap pix(16, 16);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(QPointF(6.0, 6.0), 8.0);
    glow.setColorAt(0.0, QColor(255, 170, 170));
    glow.setColorAt(0.45, QColor(235, 20, 20));
    glow.setColorAt(1.0, QColor(130, 0, 0));
    p.setBrush(glow);
    p.setPen(QPen(QColor(90, 0, 0), 1.0));
    p.drawEllipse(QRectF(1.5, 1.5, 13.0, 13.0));
    p.end();
    return pix;
}

frmMain::frmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    // The first main window made is the program's main window.
    if (!g_main)
        g_main = this;
    setWindowTitle(AppTitle() + QStringLiteral("              Int. Rev. date ") +
                   QStringLiteral("2.05.2012 Ver. 2.7.6 Standard") + QStringLiteral(" QV"));

    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(mdiArea);

    // Picture holder: never shown, only its picture is read.
    imgLedRosso = new QLabel(this);
    imgLedRosso->setObjectName(QStringLiteral("imgLedRosso"));
    imgLedRosso->setPixmap(RedLightPicture());
    imgLedRosso->hide();

    sbStato = new PanelStatusBar(this);
    sbStato->setObjectName(QStringLiteral("sbStato"));
    setStatusBar(sbStato);
    sbStato->addPanel(kPanelApp, 8819, QString(), true);
    sbStato->addPanel(kPanelSysEnable, 882, QStringLiteral("System Enable status"));
    sbStato->addPanel(kPanelCanMon, 882, QStringLiteral("CAN bus communication status"));
    sbStato->addPanel(kPanelSysConf, 4410, QStringLiteral("Actual system configuration"));
    sbStato->addPanel(kPanelAccLevel, 2646, QStringLiteral("Selected access level"));
    sbStato->addPanel(QString(), 2117, QString()); // date
    sbStato->addPanel(QString(), 1411, QString()); // time

    m_indicators = std::make_unique<LinkIndicators>(sbStato->panel(kPanelCanMon), sbStato->panel(kPanelAccLevel),
                                                    imgLedRosso);

    m_clockTimer = new QTimer(this);
    m_clockTimer->setInterval(1000);
    connect(m_clockTimer, &QTimer::timeout, this, &frmMain::updateClockPanels);
    m_clockTimer->start();
    updateClockPanels();

    SetLinkUiSeam(this);
    // The monitor places itself over this window's inner area when first shown.
    SetCanMonitorPlacementSource([self = QPointer<frmMain>(this)] {
        return self ? QSize(self->ScaleWidth(), self->ScaleHeight()) : QSize();
    });
}

frmMain::~frmMain()
{
    if (&LinkUiSeam() == this)
        SetLinkUiSeam(nullptr);
    if (g_main == this)
        g_main = nullptr;
}

int frmMain::ScaleWidth() const
{
    if (layout())
        layout()->activate();
    return pxToTwips(mdiArea->width(), logicalDpiX());
}

int frmMain::ScaleHeight() const
{
    if (layout())
        layout()->activate();
    return pxToTwips(mdiArea->height(), logicalDpiY());
}

void frmMain::SetStatusText(const QString &text) { sbStato->panel(kPanelApp)->setText(text); }

bool frmMain::monitorWantsLines() const { return CANmonitorLoaded() && CANmonitor().monitorWantsLines(); }

void frmMain::monitorLine(const QString &line)
{
    if (CANmonitorLoaded())
        CANmonitor().Log(line);
}

void frmMain::showCanActivity(bool busy, bool showRst) { m_indicators->showCanActivity(busy, showRst); }

void frmMain::showAccessLevel(std::int16_t level) { m_indicators->showAccessLevel(level); }

void frmMain::setMainEnabled(bool enabled) { setEnabled(enabled); }

void frmMain::updateClockPanels()
{
    const QDateTime now = ClockSeam().now();
    sbStato->panel(6)->setText(ShortDateText(now.date()));
    sbStato->panel(7)->setText(RegionalLocale().toString(now.time(), QLocale::ShortFormat));
}

frmMain &MainForm()
{
    if (!g_main)
        g_main = new frmMain;
    return *g_main;
}

bool MainFormLoaded() { return g_main != nullptr; }

void UnloadMainForm()
{
    delete g_main;
    g_main = nullptr;
}

void SetStatusText(const QString &text)
{
    if (g_main)
        g_main->SetStatusText(text);
}

} // namespace tarvo
