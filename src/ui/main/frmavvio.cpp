/*
 * Builds the start and About window and keeps a single instance of it reachable through StartForm.
 * Its grid puts the drawn battery on the left, with the title, revision, info and address lines
 * beside it. The notice text spans the full width, and Ok sits below. FillLabels must be called to
 * fill the three variable labels, and CentreOver places the window once its size is known. The
 * instance is held in a guarded pointer, so after the window is closed (and so deleted) or
 * unloaded, the next StartForm builds a new one.
 */
#include "ui/main/frmavvio.h"

#include "core/seams.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace tarvo {

namespace {

QPointer<frmAvvio> &theForm()
{
    // A QPointer turns null by itself when the window is deleted, which WA_DeleteOnClose makes
    // happen on every close; StartFormLoaded relies on this.
    static QPointer<frmAvvio> form;
    return form;
}

const QString kMakers = QStringLiteral("TARVO Battery Systems, Service Engineering");
const QString kContact = QStringLiteral("service@tarvo.example");

// A battery with its charge bars.
QPixmap batteryPicture()
{
    QPixmap pix(64, 96);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 3));
    p.setBrush(QColor(235, 240, 235));
    p.drawRoundedRect(QRectF(6, 12, 52, 80), 6, 6);
    p.setBrush(QColor(40, 40, 40));
    p.drawRect(QRectF(22, 4, 20, 8));
    p.setPen(Qt::NoPen);
    // Four bars are stacked upward from y = 74 in steps of 18, each with a larger red component
    // than the one below.
    for (int i = 0; i < 4; ++i) {
        p.setBrush(QColor(40 + i * 20, 170, 60));
        p.drawRoundedRect(QRectF(13, 74 - i * 18, 38, 13), 2, 2);
    }
    p.end();
    return pix;
}

} // namespace

// Qt::Dialog makes this a top-level window of its own even when it has a parent.
frmAvvio::frmAvvio(QWidget *parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmAvvio"));
    setWindowTitle(QStringLiteral(" About"));
    setAttribute(Qt::WA_DeleteOnClose);

    z1 = new QLabel(this);
    z1->setObjectName(QStringLiteral("z1"));
    z1->setPixmap(batteryPicture());

    lblTitolo = new QLabel(this);
    lblTitolo->setObjectName(QStringLiteral("lblTitolo"));
    QFont big = lblTitolo->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    lblTitolo->setFont(big);

    lblInfos = new QLabel(this);
    lblInfos->setObjectName(QStringLiteral("lblInfos"));
    lblRevision = new QLabel(this);
    lblRevision->setObjectName(QStringLiteral("lblRevision"));

    lblSottoTitolo = new QLabel(QStringLiteral("TARVO Battery Systems - Service Engineering\n"
                                               "Industriestrasse 1 - 00000 Example"),
                                this);
    lblSottoTitolo->setObjectName(QStringLiteral("lblSottoTitolo"));

    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    Text1->setPlainText(QStringLiteral(
        "TARVOmonitor is meant for trained service staff. Values written into a BMI change the behaviour of the "
        "battery system: write them only as the service documentation says. The program is used at the user's "
        "own responsibility."));
    Text1->setMaximumHeight(90);

    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    connect(cmdOk, &QPushButton::clicked, this, &frmAvvio::cmdOk_Click);

    auto *grid = new QGridLayout(this);
    grid->addWidget(z1, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(lblTitolo, 0, 1);
    grid->addWidget(lblRevision, 0, 2, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(lblInfos, 1, 1, 1, 2);
    grid->addWidget(lblSottoTitolo, 2, 1, 1, 2);
    grid->addWidget(Text1, 3, 0, 1, 3);
    grid->addWidget(cmdOk, 4, 2, Qt::AlignRight);
    // SetFixedSize fixes the window to the layout's size hint, so it cannot be resized.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

void frmAvvio::FillLabels()
{
    lblTitolo->setText(AppTitle());
    lblInfos->setText(QStringLiteral("Project, design and development by ") + kMakers + QLatin1Char('\n') +
                      QStringLiteral("July 2011") + QStringLiteral(" - ") + kContact +
                      QStringLiteral("    Int. Rev. date ") + QStringLiteral("2.05.2012 Ver. 2.7.6 Standard") +
                      QStringLiteral(" QV"));
    lblRevision->setText(QStringLiteral("Rev. ") + QString::number(kRevision));
}

void frmAvvio::CentreOver(const QWidget *area)
{
    // adjustSize comes first so that width() and height() hold the laid-out size used in the
    // centring below.
    adjustSize();
    QRect target;
    // The area's origin is mapped to global coordinates because this top-level window moves in
    // screen coordinates.
    if (area)
        target = QRect(area->mapToGlobal(QPoint(0, 0)), area->size());
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        target = screen->availableGeometry();
    move(target.left() + (target.width() - width()) / 2, target.top() + (target.height() - height()) / 2);
}

void frmAvvio::cmdOk_Click() { close(); }

frmAvvio &StartForm(QWidget *parent)
{
    // The parent is used only when the window is created; later calls ignore it.
    if (!theForm())
        theForm() = new frmAvvio(parent);
    return *theForm();
}

bool StartFormLoaded() { return !theForm().isNull(); }

void UnloadStartForm()
{
    // Deleting through data() does nothing when the window has already been deleted by its close.
    delete theForm().data();
    theForm() = nullptr;
}

} // namespace tarvo
