#pragma once
// The two bit-status dialogs the value edit shows before it edits one of two
// bit-coded variables: frmOCVstatus spells out the OCV check results of
// handle 335 (view only), frmPT1000 the usage of the temperature sensors of
// handle 389 (view, then Modify goes on to the edit and Cancel drops it).
//
// The caller passes the value as the decimal text of the dialog's tag; each
// activation ticks the eight display-only boxes from bit 7 down to bit 0.
// Neither dialog writes to the BMI.

#include <QDialog>
#include <QString>

#include <array>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tarvo {

// The bit test of the dialogs: bit 0..15 of the value; any other bit is not
// set.
bool DialogBitSet(int bit, long long value);

// The eight boxes set from the decimal text (the bits of its whole number).
void ShowBits(const std::array<QCheckBox *, 8> &boxes, const QString &tag);

class frmOCVstatus : public QDialog {
    Q_OBJECT

public:
    explicit frmOCVstatus(QWidget *parent = nullptr);

    void setTag(const QString &tag) { m_tag = tag; }
    QString tag() const { return m_tag; }

    // Ticks the boxes from the tag.
    void Form_Activate();
    void Command1_Click();

    std::array<QCheckBox *, 8> Check1{};
    std::array<QLabel *, 8> Label{};
    QPushButton *Command1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_tag;
};

class frmPT1000 : public QDialog {
    Q_OBJECT

public:
    explicit frmPT1000(QWidget *parent = nullptr);

    void setTag(const QString &tag) { m_tag = tag; }
    QString tag() const { return m_tag; }

    void Form_Activate();
    // Modify closes and lets the edit go on; so does any other way of
    // closing but Cancel.
    void ModifyButton_Click();
    // Drops the edit.
    void CancelButton_Click();
    // False only after Cancel.
    bool EditContinue() const { return m_continue; }

    std::array<QCheckBox *, 8> Check1PT{};
    std::array<QLabel *, 8> Label{};
    QPushButton *ModifyButton = nullptr;
    QPushButton *CancelButton = nullptr;
    QPlainTextEdit *Text1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_tag;
    bool m_continue = true;
};

// Shows the OCV status of a value modally.
void ShowOcvStatus(long long value, QWidget *parent = nullptr);
// Shows the sensor usage of a value modally; false when the user cancelled.
bool ShowPt1000(long long value, QWidget *parent = nullptr);

} // namespace tarvo
