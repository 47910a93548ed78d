#pragma once
// The BMI selection dialog: a modal chooser of BMI numbers 1 to 16. It only
// offers the boxes and hands back the user's choice; what the choice means is
// each caller's business.
//
// Callers prepare the boxes (enable and check those that may be chosen, or
// call ResetAll), may put a text of their own into Tag, show the dialog
// through DialogSeam().execDialog(), then read Tag ("OK" or "CANCEL") and the
// boxes or SelectedBMIs. The boxes, the list and the tag stay as they are
// while the dialog is only hidden; unloading it starts the next use afresh.

#include <QDialog>
#include <QString>

#include <array>

class QCheckBox;
class QPushButton;

namespace tarvo {

class frmSelectBMIs : public QDialog {
    Q_OBJECT

public:
    static constexpr int kBmiCount = 16;

    explicit frmSelectBMIs(QWidget *parent = nullptr);

    // Enables and checks all 16 boxes.
    void ResetAll();
    // The BMI numbers chosen at the last Ok, ascending, joined by "-"
    // (for example "1-2-5"); all 16 numbers until the first Ok.
    QString SelectedBMIs() const { return m_selected; }

    // Shows the dialog modally; returns the dialog's result code.
    int ShowModal();

    // Box i stands for BMI number i + 1.
    std::array<QCheckBox *, kBmiCount> chkBMI{};
    QPushButton *cmdSelAll = nullptr;
    QPushButton *cmdDeselAll = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;

    // "OK" after Ok, "CANCEL" after Cancel; a caller may set its own text
    // before showing the dialog, which never reads it.
    QString Tag;

public slots:
    // Cancel and the Esc key: the tag becomes "CANCEL" and the dialog hides.
    void reject() override;

protected:
    // The dialog closes only through its buttons.
    void closeEvent(QCloseEvent *event) override;

private:
    void selectAll();
    void deselectAll();
    void confirm();

    QString m_selected;
};

// The program's one selection dialog: referring to it loads it.
frmSelectBMIs &SelectBMIsForm();
bool SelectBMIsFormLoaded();
void UnloadSelectBMIsForm();

} // namespace tarvo
