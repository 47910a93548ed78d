#pragma once
// frmInput: the value entry dialog of the BMI window's edit. It shows the
// variable's name with its edit format and bounds in the caption, types
// through the edit mask of the variable's format (model/edit.h), and on
// Write refuses a text whose length differs from a fixed mask ("Wrong
// value! ...") and a value that does not fit the variable's type or bounds
// ("Input value out of range!"); both keep the dialog open. Write is the
// default button, Cancel the escape; the check box asks to write the value
// into every BMI.
//
// InputSetupFor holds the dialog's preparation without widgets, so it is
// tested on its own; the dialog runs it at its first show.

#include "core/fixed4.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tarvo {

class clsBMIvar;

// What the dialog shows and checks for one variable and its value cell.
struct InputSetup {
    QString mask;              // "BOOL", a pattern of mask characters, or empty
    bool fixedLength = false;  // the text must be exactly as long as the mask
    QString description;       // name, format and bounds: the tooltip (caption: " " and it)
    QString firstText;         // the starting text of the box
    double lower = 0;          // raw bounds of a simple variable (0 for composites)
    double upper = 0;
    bool wide = false;         // handle 61: the dialog is 11000 twips wide
};

// The preparation of the dialog. When both raw bounds of a simple variable
// are 0, the definition's upper bound is set to the largest value of its
// type, and kept there for later edits.
InputSetup InputSetupFor(clsBMIvar &var, const QString &cellText);

// The mask of a plain-number format from the bounds in engineering units, the
// format pattern and the cell text (whose "." chooses the decimal sign).
QString NumericMask(double lowerEng, double upperEng, const QString &format, const QString &cellText);

class frmInput : public QDialog {
    Q_OBJECT

public:
    // `var` is the edited definition (CurrentBMIvar).
    explicit frmInput(std::shared_ptr<clsBMIvar> var, QWidget *parent = nullptr);

    // In: the value cell's text, trimmed. Out: "WRITE" or "CANCEL".
    void setTag(const QString &tag) { m_tag = tag; }
    QString tag() const { return m_tag; }

    // Prepares caption, mask and starting text; runs once, at the first show
    // (or earlier when a caller asks for it).
    void PrepareInput();
    const InputSetup &Setup() const { return m_setup; }

    // Checks the text; "WRITE" and closes when it may be written.
    void cmdWrite_Click();
    void cmdCancel_Click();

    // The raw value of the accepted text (set by a successful Write).
    std::optional<Fixed4> AcceptedValue() const { return m_value; }

    QLineEdit *txtVal = nullptr;
    QCheckBox *Check1 = nullptr;
    QPushButton *cmdWrite = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    std::shared_ptr<clsBMIvar> m_var;
    QString m_tag;
    InputSetup m_setup;
    bool m_prepared = false;
    std::optional<Fixed4> m_value;
    class MaskFilter *m_filter = nullptr;
};

} // namespace tarvo
