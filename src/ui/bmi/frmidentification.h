#pragma once
// frmEEPROMvers: the BMI identification dialog. It reads the BMI's two EEPROM
// records (five version bytes, the BMI article number) when it opens, shows
// them in six boxes, and writes them back on request: below access level 1
// the write is refused, at level 1 it needs the service password lock, at
// level 2 it only asks for confirmation. Each box selects its text when it
// gets the focus and, when it loses it, turns its text into a whole number
// within its range, so the boxes always hold valid numbers.
//
// RunIdentificationDialog is the window's DoEEPROMvers without the timer: it
// holds CommBusy for the dialog's whole life.

#include <QDialog>
#include <QString>

#include <cstdint>

class QLineEdit;
class QPushButton;

namespace tarvo {

// A box's text as the whole number it starts with (a leading sign and
// decimals allowed; nothing gives 0), rounded and clamped to 0..max.
QString NormaliseBoxText(const QString &text, std::int64_t max);

class frmEEPROMvers : public QDialog {
    Q_OBJECT

public:
    // `busIndex`: the BMI's bus index (its number - 1, 0 in a single-BMI
    // system).
    explicit frmEEPROMvers(std::int16_t busIndex, QWidget *parent = nullptr);

    std::int16_t BusIndex() const { return m_index; }

    // The read of both records, on the first activation only. A BMI that
    // cannot answer closes the dialog (Unloaded() then tells).
    void Form_Activate();
    // The write of both records.
    void cmdWrite_Click();
    void cmdOk_Click() { accept(); }
    void cmdCancel_Click() { reject(); }
    bool Unloaded() const { return m_unloaded; }

    QLineEdit *txtHwCode = nullptr;
    QLineEdit *txtIFBvers = nullptr;
    QLineEdit *txtMechVers = nullptr;
    QLineEdit *txtElectrVers = nullptr;
    QLineEdit *txtHVswVers = nullptr;
    QLineEdit *txtBootldrVers = nullptr;
    QPushButton *cmdWrite = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdOk = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void unloadSelf();
    void normaliseAll();
    QLineEdit *versionBox(int i) const;

    std::int16_t m_index;
    bool m_readPending = true;
    bool m_unloaded = false;
};

// Opens the dialog for a bus index, reads, and leaves it to the user.
void RunIdentificationDialog(std::int16_t busIndex, QWidget *parent = nullptr);

} // namespace tarvo
