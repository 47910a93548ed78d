/*
 * Reads and writes the BMI's two EEPROM identification records, five version bytes and an article
 * number, through a dialog of six boxes. RunIdentificationDialog holds CommBusy, builds the dialog
 * and calls Form_Activate before showing it, so the reads happen first. A read whose exchange
 * fails, or whose status is unknown, sets the unloaded flag, and the dialog is then never shown.
 * Form_Activate also runs from showEvent, but m_readPending lets the read happen once only. The
 * event filter normalises a box when it loses the focus, and cmdWrite_Click normalises all of them
 * again, so the write converts texts that NormaliseBoxText has already clamped.
 */
#include "ui/bmi/frmidentification.h"

#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "bmi/bmicommands.h"
#include "ui/bmi/servicelock.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo {

namespace {

// Upper bounds for NormaliseBoxText. The article box takes at most nine characters. Each version
// is written as one byte, so 255 keeps the cast to uint8_t lossless.
constexpr std::int64_t kCodeMax = 999999999;
constexpr std::int64_t kVersionMax = 255;

// Status bytes of the EEPROM answers.
enum : std::uint8_t { kEepromDone = 0, kEepromFirstOrPresent = 1, kEepromError = 2 };

// Appended to the success message of each of the two writes.
const QString kTurnOnIgnition = QStringLiteral("\r\nturn on ignition after change");

// Runs the exchange with the hourglass and pending events run first.
template <typename Exchange> bool withHourglass(Exchange exchange)
{
    // Lets pending events, repaints included, run before the pointer changes and the exchange
    // starts.
    QApplication::processEvents();
    SetHourglass();
    // The exchange's own result is passed on unchanged; only the pointer is changed around it.
    const bool ok = exchange();
    SetDefaultPointer();
    return ok;
}

std::int64_t boxNumber(const QLineEdit *box, std::int64_t max)
{
    // The text is normalised first, so toLongLong always gets a plain non-negative integer; e.g. "
    // 3.7" becomes "4" and then 4.
    return NormaliseBoxText(box->text(), max).toLongLong();
}

} // namespace

QString NormaliseBoxText(const QString &text, std::int64_t max)
{
    // The number the text begins with: blanks, a sign, digits, a decimal part.
    const QString t = text.trimmed();
    qsizetype i = 0;
    // At most one leading sign is taken; e.g. "-5" sets negative and the scan moves past the '-'.
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        negative = t[i++] == QLatin1Char('-');
    double value = 0;
    // Digits are added only while the value is below 1e12, which caps very long digit runs. When
    // this stops early the next character is a digit, so the decimal part below is skipped too.
    while (i < t.size() && t[i].isDigit() && value < 1e12)
        value = value * 10 + t[i++].digitValue();
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        // Each decimal digit is weighted 0.1, 0.01, and so on; e.g. "12.34" gives 12 + 0.3 + 0.04.
        double scale = 0.1;
        for (++i; i < t.size() && t[i].isDigit(); ++i, scale /= 10)
            value += t[i].digitValue() * scale;
    }
    // Text that starts with no digit, such as "abc" or "", leaves value at 0 and gives "0".
    if (negative)
        value = -value;
    // Rounds to the nearest integer, with ties to even under the default rounding mode: 2.5 gives
    // 2 and 3.5 gives 4.
    const double whole = std::nearbyint(value);
    // Negatives become 0 and large values become max; e.g. "300" with max 255 gives "255", and
    // "-7" gives "0".
    const std::int64_t clamped = whole < 0 ? 0 : whole > double(max) ? max : std::int64_t(whole);
    return QString::number(clamped);
}

// Only builds the widgets, each box starting at "0"; the EEPROM is read later, by Form_Activate.
frmEEPROMvers::frmEEPROMvers(std::int16_t busIndex, QWidget *parent) : QDialog(parent), m_index(busIndex)
{
    setWindowTitle(QStringLiteral(" BMI identification..."));
    auto *layout = new QVBoxLayout(this);
    auto addBox = [this, layout](const char *label, int maxLength) {
        layout->addWidget(new QLabel(QString::fromLatin1(label), this));
        auto *box = new QLineEdit(QStringLiteral("0"), this);
        box->setMaxLength(maxLength);
        // The dialog filters each box, so that eventFilter sees the box's focus changes.
        box->installEventFilter(this);
        layout->addWidget(box);
        return box;
    };
    txtHwCode = addBox("BMI article number:", 9);
    txtIFBvers = addBox("IFB version:", 3);
    txtMechVers = addBox("Mechanical version:", 3);
    txtElectrVers = addBox("Electronic circuit version:", 3);
    txtHVswVers = addBox("HV controller software version:", 3);
    txtBootldrVers = addBox("Bootloader software version:", 3);

    cmdWrite = new QPushButton(QStringLiteral("&Write"), this);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdWrite);
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdOk);
    layout->addLayout(buttons);

    connect(cmdWrite, &QPushButton::clicked, this, &frmEEPROMvers::cmdWrite_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmEEPROMvers::cmdCancel_Click);
    connect(cmdOk, &QPushButton::clicked, this, &frmEEPROMvers::cmdOk_Click);
}

QLineEdit *frmEEPROMvers::versionBox(int i) const
{
    QLineEdit *const boxes[5] = {txtIFBvers, txtMechVers, txtElectrVers, txtHVswVers, txtBootldrVers};
    // i must be 0..4; the order matches the version arguments of the EEPROM read and write calls.
    return boxes[i];
}

bool frmEEPROMvers::eventFilter(QObject *watched, QEvent *event)
{
    auto *box = qobject_cast<QLineEdit *>(watched);
    if (box && event->type() == QEvent::FocusIn) {
        // After the click that gave the focus has placed the caret.
        QTimer::singleShot(0, box, &QLineEdit::selectAll);
    } else if (box && event->type() == QEvent::FocusOut) {
        // On focus loss the article box is clamped to 0..999999999 and every other box to 0..255.
        box->setText(NormaliseBoxText(box->text(), box == txtHwCode ? kCodeMax : kVersionMax));
    }
    // The event is passed on, so the boxes still get their own focus handling.
    return QDialog::eventFilter(watched, event);
}

void frmEEPROMvers::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // After the base show. The read has already run from RunIdentificationDialog, so this normally
    // returns at once.
    Form_Activate();
}

void frmEEPROMvers::unloadSelf()
{
    // RunIdentificationDialog checks this flag to skip showing a dialog that closed during its
    // first read.
    m_unloaded = true;
    reject();
}

void frmEEPROMvers::normaliseAll()
{
    txtHwCode->setText(NormaliseBoxText(txtHwCode->text(), kCodeMax));
    for (int i = 0; i < 5; ++i)
        versionBox(i)->setText(NormaliseBoxText(versionBox(i)->text(), kVersionMax));
}

void frmEEPROMvers::Form_Activate()
{
    if (!m_readPending)
        return;
    // Cleared before the reads, so a failed read is not tried again on a later show.
    m_readPending = false;

    std::uint8_t status = 0;
    std::uint8_t v[5] = {};
    // A false return means the exchange itself failed, as opposed to an EEPROM status; the dialog
    // closes.
    if (!withHourglass([&] { return BmiReadEepromVersions(m_index, status, v[0], v[1], v[2], v[3], v[4]); })) {
        MsgBox(QStringLiteral("This BMI software is not able to read EEPROM versions!"), MsgIcon::Error);
        unloadSelf();
        return;
    }
    // Statuses 1 and 2 keep the dialog open with zeros, so the user can write first values; any
    // other status closes it.
    switch (status) {
    case kEepromDone: break;
    case kEepromFirstOrPresent:
        MsgBox(QStringLiteral("EEPROM version have to be inserted for the first time."), MsgIcon::Information);
        std::fill(v, v + 5, 0);
        break;
    case kEepromError:
        MsgBox(QStringLiteral("Error on reading EEPROM while getting version numbers!"), MsgIcon::Error);
        std::fill(v, v + 5, 0);
        break;
    default:
        MsgBox(QStringLiteral("Invalid return status while getting version numbers!"), MsgIcon::Error);
        unloadSelf();
        return;
    }
    for (int i = 0; i < 5; ++i)
        versionBox(i)->setText(QString::number(v[i]));
    cmdOk->setFocus();

    // The code record is read only after the version record gave a usable status.
    status = 0;
    std::uint32_t code = 0;
    if (!withHourglass([&] { return BmiReadEepromCode(m_index, status, code); })) {
        MsgBox(QStringLiteral("This BMI software is not able to read EEPROM code!"), MsgIcon::Error);
        unloadSelf();
        return;
    }
    switch (status) {
    case kEepromDone: break;
    case kEepromFirstOrPresent:
        MsgBox(QStringLiteral("EEPROM code has to be inserted for the first time."), MsgIcon::Information);
        code = 0;
        break;
    case kEepromError:
        MsgBox(QStringLiteral("Error on reading EEPROM while getting code number!"), MsgIcon::Error);
        code = 0;
        break;
    default:
        MsgBox(QStringLiteral("Invalid return status while getting code number!"), MsgIcon::Error);
        unloadSelf();
        return;
    }
    txtHwCode->setText(QString::number(code));
    cmdOk->setFocus();
}

void frmEEPROMvers::cmdWrite_Click()
{
    // Level 1 needs the lock, level 2 writes; anything below 1 (logged out
    // included) may not write.
    if (AccessLevel < 1) {
        MsgBox(QStringLiteral("Function not available at this level!"), MsgIcon::Error);
        return;
    }
    // The boxes show the numbers that will be written before the user
    // confirms them (a box still focused has not been normalised yet).
    normaliseAll();
    if (MsgBox(QStringLiteral("Do you confirm to write data into EEPROM?"), MsgIcon::Question, MsgButtons::YesNo,
               MsgAnswer::Yes) != MsgAnswer::Yes)
        return;
    // After the confirmation, level 1 must pass the service password lock; levels above 1 write
    // without it.
    if (AccessLevel == 1 && !RunServiceLock(kDynPwdPlain, this)) {
        MsgBox(QStringLiteral("Wrong password!"), MsgIcon::Error);
        return;
    }

    // All boxes were just normalised, so each version value lies in 0..255 and fits its byte.
    std::uint8_t v[5];
    for (int i = 0; i < 5; ++i)
        v[i] = std::uint8_t(boxNumber(versionBox(i), kVersionMax));
    std::uint8_t status = 0;
    if (!withHourglass([&] { return BmiWriteEepromVersions(m_index, v[0], v[1], v[2], v[3], v[4], status); })) {
        MsgBox(QStringLiteral("Version numbers: error while performing write function!"), MsgIcon::Error);
        return;
    }
    // Every status is only reported. Only a failed exchange returns before the code record is
    // written.
    switch (status) {
    case kEepromFirstOrPresent:
        MsgBox(QStringLiteral("Version numbers: EEPROM data already present."), MsgIcon::Information);
        break;
    case kEepromError: MsgBox(QStringLiteral("Version numbers: error on writing EEPROM!"), MsgIcon::Error); break;
    case kEepromDone:
        MsgBox(QStringLiteral("Version numbers: EEPROM correctly written!") + kTurnOnIgnition, MsgIcon::Information);
        break;
    default: MsgBox(QStringLiteral("Version numbers: invalid return status!"), MsgIcon::Error); break;
    }

    // Clamped to 999999999, which fits in 32 bits.
    const auto code = std::uint32_t(boxNumber(txtHwCode, kCodeMax));
    status = 0;
    if (!withHourglass([&] { return BmiWriteEepromCode(m_index, code, status); })) {
        MsgBox(QStringLiteral("Code number: error while performing write function!"), MsgIcon::Error);
        return;
    }
    switch (status) {
    case kEepromFirstOrPresent:
        MsgBox(QStringLiteral("Code number: EEPROM code already present."), MsgIcon::Information);
        break;
    case kEepromError: MsgBox(QStringLiteral("Code number: error on writing EEPROM!"), MsgIcon::Error); break;
    case kEepromDone:
        MsgBox(QStringLiteral("Code number: EEPROM correctly written!") + kTurnOnIgnition, MsgIcon::Information);
        break;
    default: MsgBox(QStringLiteral("Code number: invalid return status!"), MsgIcon::Error); break;
    }
}

void RunIdentificationDialog(std::int16_t busIndex, QWidget *parent)
{
    const bool wasBusy = CommBusy;
    // Held across the reads, the user's session and the writes; the earlier value comes back
    // afterwards, so a caller that was already busy stays busy.
    CommBusy = true;
    {
        frmEEPROMvers dialog(busIndex, parent);
        dialog.Form_Activate();
        if (!dialog.Unloaded())
            DialogSeam().execDialog(dialog);
    }
    CommBusy = wasBusy;
}

} // namespace tarvo
