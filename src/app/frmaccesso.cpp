/*
 * Builds the access-level dialog and runs it in one of two modes fixed at construction. In
 * interactive mode the user picks a level in cmbLevel and types a password only when NeedsPassword
 * asks for one. In unattended mode the given level is preselected, the controls are locked, and Ok
 * is pressed by the dialog itself after a pause. The first show queues Form_Activate, which sets
 * the combo's position and runs cmbLevel_Click; that handler keeps the password box and the Ok
 * button in step with the chosen position against the global AccessLevel. Ok and Cancel set Tag
 * before closing.
 */
#include "app/frmaccesso.h"

#include "core/globals.h"
#include "core/utilities.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QProxyStyle>
#include <QShowEvent>
#include <QTimer>

namespace tarvo {

namespace {

// Every typed character of the password box shows as "*".
class StarEchoStyle : public QProxyStyle {
public:
    // Only two hints change: the mask character becomes '*' and the mask delay 0, so no typed
    // character is shown even for a moment. Every other hint goes to the base style.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == QStyle::SH_LineEdit_PasswordCharacter)
            return int(QLatin1Char('*').unicode());
        if (hint == QStyle::SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The number of entries in cmbLevel; positions 0 to kLevelCount-1 are the valid levels.
constexpr int kLevelCount = 3;

} // namespace

frmAccesso::frmAccesso(std::optional<int> unattendedLevel, QWidget *parent) : QDialog(parent)
{
    // A level outside 0..2 is dropped and the dialog runs interactive; for example, 3 leaves
    // m_unattended empty.
    if (unattendedLevel && *unattendedLevel >= 0 && *unattendedLevel < kLevelCount)
        m_unattended = unattendedLevel;

    setObjectName(QStringLiteral("frmAccesso"));
    setWindowTitle(QStringLiteral(" Set access level..."));
    setModal(true);

    lblLevel = new QLabel(QStringLiteral("&Access level:"), this);
    cmbLevel = new QComboBox(this);
    cmbLevel->setObjectName(QStringLiteral("cmbLevel"));
    cmbLevel->setEditable(false);
    cmbLevel->setToolTip(QStringLiteral("access levels list"));
    lblLevel->setBuddy(cmbLevel);

    lblPsw = new QLabel(QStringLiteral("&Password:"), this);
    txtPsw = new QLineEdit(this);
    txtPsw->setObjectName(QStringLiteral("txtPsw"));
    auto *echo = new StarEchoStyle;
    // The style is parented to the box so that it is destroyed with it, because setStyle does not
    // take ownership of the style.
    echo->setParent(txtPsw);
    txtPsw->setStyle(echo);
    txtPsw->setEchoMode(QLineEdit::Password);
    txtPsw->setToolTip(QStringLiteral("level password"));
    // Nothing typed here leaves the box by the clipboard.
    txtPsw->setContextMenuPolicy(Qt::NoContextMenu);
    lblPsw->setBuddy(txtPsw);

    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    cmdOk->setToolTip(QStringLiteral("confirms the editing (also RETURN key)"));
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("leaves the editing (also ESC key)"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(lblLevel, 0, 0);
    grid->addWidget(cmbLevel, 0, 1);
    grid->addWidget(lblPsw, 1, 0);
    grid->addWidget(txtPsw, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);

    // Form_Load: the three levels; nothing chosen yet.
    cmbLevel->addItems({QStringLiteral("0 - general"), QStringLiteral("1 - customer"), QStringLiteral("2 - technical")});
    // Index -1 leaves the combo blank until Form_Activate chooses the position.
    cmbLevel->setCurrentIndex(-1);

    // currentIndexChanged also fires on the setCurrentIndex calls in Form_Activate, so a
    // programmatic change updates the password box and Ok as well.
    connect(cmbLevel, &QComboBox::currentIndexChanged, this, [this] { cmbLevel_Click(); });
    connect(cmdOk, &QPushButton::clicked, this, &frmAccesso::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAccesso::cmdCancel_Click);
}

bool frmAccesso::NeedsPassword(int position) const
{
    // For example, with AccessLevel 1, position 2 needs a password and positions 0 and 1 do not.
    // While logged out (AccessLevel -1), position 0 still needs none because of the position > 0
    // test.
    return !m_unattended && position > 0 && position > AccessLevel;
}

void frmAccesso::setPasswordBox(bool enabled)
{
    txtPsw->setEnabled(enabled);
    QPalette pal = txtPsw->palette();
    pal.setColor(QPalette::Base, enabled ? QColor(Qt::white) : QColor(192, 192, 192));
    txtPsw->setPalette(pal);
    // Clearing on disable means a password typed for a higher level is not kept after moving to a
    // level that needs none.
    if (!enabled)
        txtPsw->clear();
}

void frmAccesso::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Queued with a zero delay so that the dialog is on screen before Form_Activate runs; the flag
    // limits this to the first show.
    if (!m_activated)
        QTimer::singleShot(0, this, [this] { Form_Activate(); });
}

void frmAccesso::Form_Activate()
{
    if (m_activated)
        return;
    m_activated = true;

    // The position: the level of an unattended change, else the level in
    // force (none while logged out).
    if (m_unattended)
        cmbLevel->setCurrentIndex(*m_unattended);
    else
        cmbLevel->setCurrentIndex(AccessLevel >= 0 && AccessLevel < kLevelCount ? AccessLevel : -1);
    // Called explicitly because setting the same index again emits no signal, for example -1 while
    // logged out.
    cmbLevel_Click();

    if (m_unattended) {
        cmbLevel->setEnabled(false);
        cmdCancel->setEnabled(false);
        setPasswordBox(false);
        // Shown for a moment, then confirmed as Ok does.
        WaitMs(1000);
        cmdOk_Click();
        return;
    }
    activateWindow();
    SafeSetFocus(cmbLevel);
}

void frmAccesso::cmbLevel_Click()
{
    const int position = cmbLevel->currentIndex();
    const bool password = NeedsPassword(position);
    setPasswordBox(password);
    if (password)
        SafeSetFocus(txtPsw);
    // Ok stays off when nothing is chosen or when the level already in force is chosen; with
    // AccessLevel 1, position 1 disables it. The unattended path calls cmdOk_Click directly and so
    // bypasses this.
    cmdOk->setEnabled(position >= 0 && position != AccessLevel);
}

void frmAccesso::cmdOk_Click()
{
    // Tag is how the caller tells Ok from Cancel, or from a close by the frame, which leaves Tag
    // empty.
    Tag = QStringLiteral("OK");
    accept();
}

void frmAccesso::cmdCancel_Click()
{
    Tag = QStringLiteral("CANCEL");
    reject();
}

} // namespace tarvo
