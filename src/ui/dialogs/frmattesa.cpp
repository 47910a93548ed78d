/*
 * Builds the program's single wait window, places it over the host window and hands it to the
 * lower layers as their WaitDisplay. WaitForm creates it on first use from the callbacks set by
 * SetWaitFormHost. A guarded pointer holds the one instance, and UnloadWaitForm deletes it, so the
 * next WaitForm builds a fresh one. Placement works in twips; the constructor turns them into
 * pixels at the window's resolution, offset from the inner area's top-left corner on screen.
 */
#include "ui/dialogs/frmattesa.h"

#include "core/waitdisplay.h"

#include "ui/dialogs/twips.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPalette>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace tarvo {

namespace {

QPointer<frmAttesa> &theForm()
{
    // A QPointer turns null when the window is deleted elsewhere, for example with its parent, so
    // WaitForm then builds a new one.
    static QPointer<frmAttesa> form;
    return form;
}

struct Host {
    std::function<QWidget *()> window;
    std::function<double()> innerWidthTwips;
};

Host &host()
{
    static Host h;
    return h;
}

// The inner area of the window the wait window is shown over.
QWidget *innerArea(QWidget *parent)
{
    if (auto *main = qobject_cast<QMainWindow *>(parent); main && main->centralWidget())
        return main->centralWidget();
    return parent;
}

} // namespace

QRectF frmAttesa::Placement(double innerWidthTwips)
{
    // For a 12000-twip inner area this gives left (12000 - 7665) / 2 = 2167.5, top 1000 and size
    // 7665 x 1515.
    return QRectF((innerWidthTwips - kWidthTwips) / 2.0, kTopTwips, kWidthTwips, kHeightTwips);
}

frmAttesa::frmAttesa(QWidget *parent, std::optional<double> innerWidthTwips)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral(" Wait please..."));

    lblDoing = new QLabel(this);
    lblDoing->setObjectName(QStringLiteral("lblDoing"));
    progbarDoing = new QProgressBar(this);
    progbarDoing->setObjectName(QStringLiteral("progbarDoing"));
    progbarDoing->setRange(0, 100);
    progbarDoing->setValue(0);
    progbarDoing->setTextVisible(false);

    // The operation disables the main window, and with it this window; it has
    // nothing to click, so it is drawn as an enabled one to stay readable.
    QPalette look = palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = QPalette::ColorRole(role);
        look.setBrush(QPalette::Disabled, r, look.brush(QPalette::Active, r));
    }
    setPalette(look);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblDoing);
    layout->addWidget(progbarDoing);
    layout->addStretch(1);

    // The inner area: its origin on the screen and its width in twips.
    QPoint origin;
    double innerTwips = 0;
    // Without a parent, innerArea gives nullptr and the primary screen's available area is used;
    // with no screen either, the origin and width stay zero.
    if (QWidget *area = innerArea(parent)) {
        origin = area->mapToGlobal(QPoint(0, 0));
        innerTwips = PxToTwipsX(area, area->width());
    } else if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        origin = avail.topLeft();
        innerTwips = PxToTwipsX(nullptr, avail.width());
    }
    // A width from the caller replaces the measured one; the origin still comes from the area.
    if (innerWidthTwips)
        innerTwips = *innerWidthTwips;

    const QRectF place = Placement(innerTwips);
    // At 96 dpi the window is 511 x 101 pixels.
    resize(TwipsToPxX(this, place.width()), TwipsToPxY(this, place.height()));
    move(origin + QPoint(TwipsToPxX(this, place.left()), TwipsToPxY(this, place.top())));
}

void frmAttesa::Refresh()
{
    repaint();
}

bool frmAttesa::SetProgress(int value)
{
    // The value is checked against the bar's current range, which a caller may have changed from 0
    // to 100.
    if (value < progbarDoing->minimum() || value > progbarDoing->maximum())
        return false;
    progbarDoing->setValue(value);
    return true;
}

void frmAttesa::closeEvent(QCloseEvent *event)
{
    // Any close request, from the user or from close(), is refused; only UnloadWaitForm removes
    // the window.
    event->ignore();
}

frmAttesa &WaitForm()
{
    if (!theForm()) {
        // The host callbacks are read only when the window is created.
        QWidget *parent = host().window ? host().window() : nullptr;
        std::optional<double> inner;
        if (host().innerWidthTwips)
            inner = host().innerWidthTwips();
        theForm() = new frmAttesa(parent, inner);
    }
    return *theForm();
}

bool WaitFormLoaded()
{
    return !theForm().isNull();
}

void UnloadWaitForm()
{
    delete theForm().data();
    theForm() = nullptr;
}

namespace {

// The wait window as the lower layers' display.
class WaitFormDisplay : public WaitDisplay {
public:
    bool loaded() override { return WaitFormLoaded(); }
    void open() override
    {
        frmAttesa &w = WaitForm();
        w.lblDoing->setText(QString());
        w.show();
        w.Refresh();
    }
    void setAction(const QString &text) override
    {
        frmAttesa &w = WaitForm();
        w.lblDoing->setText(text);
        w.lblDoing->repaint();
    }
    QProgressBar *bar() override { return WaitForm().progbarDoing; }
    bool setProgress(int value) override { return WaitForm().SetProgress(value); }
    void close() override { UnloadWaitForm(); }
};

WaitFormDisplay g_formDisplay;
// Registered as soon as the window's code is part of the program.
const bool g_registered = (RegisterWaitDisplay(&g_formDisplay), true);

} // namespace

void SetWaitFormHost(std::function<QWidget *()> window, std::function<double()> innerWidthTwips)
{
    host() = Host{std::move(window), std::move(innerWidthTwips)};
    RegisterWaitDisplay(&g_formDisplay);
}

} // namespace tarvo
