#pragma once
// The access-level dialog: the level to ask the BMIs for and, for a level
// above the one in force, its password.
//
// Interactive: the user picks the level and types the password (shown as
// "*"). Unattended: the caller's level is chosen, nothing can be changed,
// and after a second the dialog confirms itself. Level 0 never needs a
// password.
//
// The caller shows it through DialogSeam().execDialog(), then reads Tag
// ("OK", "CANCEL", or empty when the dialog was closed by its frame), the
// chosen position of cmbLevel (the level) and the password box, and
// destroys it.

#include <QDialog>
#include <QString>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvo {

class frmAccesso : public QDialog {
    Q_OBJECT

public:
    // `unattendedLevel` (0, 1 or 2) runs the unattended mode with that level;
    // empty runs the interactive mode.
    explicit frmAccesso(std::optional<int> unattendedLevel = std::nullopt, QWidget *parent = nullptr);

    bool Unattended() const { return m_unattended.has_value(); }
    // True when choosing `position` asks for a password: a level above the
    // one in force, other than 0, in the interactive mode.
    bool NeedsPassword(int position) const;

    // Runs once when the dialog is first shown (also callable directly).
    void Form_Activate();
    void cmbLevel_Click();
    void cmdOk_Click();
    void cmdCancel_Click();

    QString Tag;

    QLabel *lblLevel = nullptr;
    QComboBox *cmbLevel = nullptr;
    QLabel *lblPsw = nullptr;
    QLineEdit *txtPsw = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setPasswordBox(bool enabled);

    std::optional<int> m_unattended;
    bool m_activated = false;
};

} // namespace tarvo
