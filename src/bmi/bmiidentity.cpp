/*
 * Reads one BMI's identity over the link and builds display texts from the stored results.
 * BmiReadIdentity reads, in order, the compiled-for type, the software version, the internal
 * revision, the multi-battery version (only while MbsSwVersion is 0), the three date bytes and
 * then three identity variables. Each read goes through BmiReadVar and fills per-BMI slot arrays
 * indexed by BmiIndexOfNumber. One `abort` flag, set by Esc, is passed through every step, and
 * once it is set every later read is skipped. The text functions below only read those slots, so
 * they show whatever the last identity read left.
 */
#include "bmi/bmiidentity.h"

#include "core/busyhold.h"
#include "core/globals.h"
#include "core/numtext.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "bmi/bmiframe.h"
#include "bmi/bmivaraccess.h"
#include "can/canlink.h"
#include "dictionary/datapool.h"
#include "model/bmivar.h"
#include "model/codesets.h"

#include <QDate>
#include <QRegularExpression>

#include <array>
#include <cstdlib>

namespace tarvo {

namespace {

// A value counts as Failed only after three reads in a row fail, and Esc is checked before each of
// them.
constexpr int kTries = 3;
constexpr std::int16_t kHandleCompiledFor = 802;
constexpr std::int16_t kHandleSwVersion = 317;
constexpr std::int16_t kHandleSwIntRev = 331;
constexpr std::int16_t kHandleMbsSwVersion = 713;
// Read in this order, these give day, month and two-digit year, which are formatted as
// "dd/mm/20yy".
constexpr std::array<std::int16_t, 3> kHandlesSwDate = {637, 638, 639};
// Read in this order; readIdentityVariable stores 368 into BatteryIdText, 373 into BatterySerial
// and any other handle, here 350, into BmiSerial.
constexpr std::array<std::int16_t, 3> kIdentityHandles = {368, 373, 350};

// A function-local static exists before its first use, so a handler can be installed at any point
// during start-up; it stays empty until SetExitApplicationHandler is called.
std::function<void()> &exitHandler()
{
    static std::function<void()> handler;
    return handler;
}

void exitApplication()
{
    if (exitHandler()) {
        exitHandler()();
        return;
    }
    // Reached only when no handler is installed; an installed handler that returns lets the caller
    // go on.
    std::exit(0);
}


// Aborted means Esc was seen before a try, and `abort` has been set; Failed means every try was
// made and none was read.
enum class TryResult { Read, Failed, Aborted };

// Up to three tries of a read, the Esc key tested before every try.
TryResult readWithTries(std::int16_t index, std::int16_t handle, bool &abort, Fixed4 &value)
{
    for (int t = 0; t < kTries; ++t) {
        if (EscPressed()) {
            abort = true;
            return TryResult::Aborted;
        }
        std::uint8_t type = 0;
        // The type byte of the answer is not used by any caller of this helper.
        if (BmiReadVar(index, handle, type, value))
            return TryResult::Read;
    }
    return TryResult::Failed;
}

void showError(const QString &text) { MsgBox(text, MsgIcon::Error); }

QString numberText(int bmiNumber) { return QString::number(bmiNumber); }


// Reads one identity variable with its further handles into its slot.
void readIdentityVariable(std::int16_t index, std::int16_t handle, bool &abort)
{
    const VarListPtr setup = colSetup;
    // The definition is stored in the global CurrentBMIvar so that the read decoder can take its
    // type when a BMI answers code 253 for this handle outside the life-data memory. When no
    // definition exists, the function returns and the slot keeps its old text.
    CurrentBMIvar = setup ? setup->Item(clsBMIvar::HandleKey(handle)) : nullptr;
    if (!CurrentBMIvar)
        return;
    const clsBMIvar &def = *CurrentBMIvar;

    bool partsRead = true;
    if (def.BMIvarNhandle > 0) {
        // Part j is read from handle + j into MultiPartValue[j], and slot 0 is never written. The
        // count is capped so the array cannot overrun: with BMIvarNhandle 3 and an array of size
        // 3, only parts 1 and 2 are read.
        const int parts = std::min<int>(def.BMIvarNhandle, int(MultiPartValue.size()) - 1);
        for (int j = 1; j <= parts; ++j) {
            // Esc does not stop the read of the current part; the loop breaks only after that
            // read.
            if (EscPressed())
                abort = true;
            std::uint8_t type = 0;
            Fixed4 part;
            const bool ok = BmiReadVar(index, std::int16_t(handle + j), type, part);
            if (ok)
                MultiPartValue[std::size_t(j)] = part;
            if (!ok || abort) {
                // A failed part stops the loop with partsRead false. Esc during the last part,
                // after a good read, leaves it true, but the main read is still skipped because
                // `abort` is set.
                partsRead = ok && j == parts;
                break;
            }
        }
        CanFlush(false);
    }

    if (!abort && partsRead) {
        if (EscPressed())
            abort = true;
        std::uint8_t type = 0;
        Fixed4 value;
        // The main value gets a single try, with no retries. It is stored only when BuildOutput
        // returns a text.
        if (BmiReadVar(index, handle, type, value) && !abort) {
            if (const std::optional<QString> text = def.BuildOutput(value)) {
                switch (handle) {
                case 368: BatteryIdText[std::size_t(index)] = *text; break;
                // A numeric serial shorter than five digits gets leading zeros.
                case 373: BatterySerial[std::size_t(index)] = PadSerialText(*text); break;
                default: BmiSerial[std::size_t(index)] = PadSerialText(*text); break;
                }
            }
        }
    }
    CanFlush(false);
}

// Software release date from the three date bytes.
void readSoftwareDate(std::int16_t index, int bmiNumber, bool &abort)
{
    std::array<std::uint8_t, 3> bytes{};
    // An Esc stops the loop between bytes; the bytes not yet read stay 0.
    for (std::size_t k = 0; k < kHandlesSwDate.size() && !abort; ++k) {
        bytes[k] = 0;
        Fixed4 value;
        const TryResult r = readWithTries(index, kHandlesSwDate[k], abort, value);
        if (r == TryResult::Read) {
            bytes[k] = ValueLowByte(value);
        } else if (r == TryResult::Failed) {
            showError(QStringLiteral("Cannot read BMI") + numberText(bmiNumber) + QStringLiteral(" software date!") +
                      QLatin1Char('\n') + QStringLiteral("BMI software will be considered old."));
            // On the first failed byte the remaining bytes are not read, and the slot is marked
            // with BmiNoDate.
            BmiSwDate[std::size_t(index)] = BmiNoDate();
            return;
        }
    }
    // For example, bytes 5, 3 and 21 give "05/03/2021". A byte above 99 gives three digits, which
    // does not fit the dd/mm/yyyy shape, so it ends as no date.
    const QString text = FormatPattern(bytes[0], QStringLiteral("00")) + QLatin1Char('/') +
                         FormatPattern(bytes[1], QStringLiteral("00")) + QStringLiteral("/20") +
                         FormatPattern(bytes[2], QStringLiteral("00"));
    const QDate date = DayFirstDate(text);
    if (date.isValid()) {
        BmiSwDate[std::size_t(index)] = date;
    } else {
        BmiSwDate[std::size_t(index)] = BmiNoDate();
        showError(QStringLiteral("Wrong BMI") + numberText(bmiNumber) + QStringLiteral(" software date!") +
                  QLatin1Char('\n') + QStringLiteral("BMI software will be considered old."));
    }
}

} // namespace

void SetExitApplicationHandler(std::function<void()> handler) { exitHandler() = std::move(handler); }

void RunExitApplication() { exitApplication(); }

void BmiReadIdentity(std::int32_t number, bool &abort)
{
    // Numbers above 16 have no slot, so the function returns before marking the link busy or
    // touching any slot.
    if (number > 16)
        return; // no such BMI, and no identity slot to fill
    // The busy mark lasts until the function returns, including through the final question.
    CommBusyHold busy;
    CommError = false;
    CanFlush(false);
    const int idx = BmiIndexOfNumber(number);
    const auto index = std::int16_t(idx);
    // One-based BMI number, used only in message texts.
    const int bmiNumber = idx + 1;
    const std::size_t slot = std::size_t(idx);
    FormatBmiIndex = index;
    // These defaults stay when a read fails or is aborted. Version 16 is below
    // kFirstCurrentSwVersion 21, so an unread version always leads to the old-software question at
    // the end.
    BmiSwVersion[slot] = kUnreadSwVersion;
    BmiSwIntRev[slot] = 0;

    Fixed4 value;
    // The value read here is not stored; only a failed read is reported.
    if (!abort && readWithTries(index, kHandleCompiledFor, abort, value) == TryResult::Failed)
        showError(QStringLiteral("Cannot read system type the BMI sw ") + numberText(bmiNumber) +
                  QStringLiteral(" was compiled for!") + QLatin1Char('\n') +
                  QStringLiteral("BMI sw will be considered for real application."));

    if (!abort) {
        const TryResult r = readWithTries(index, kHandleSwVersion, abort, value);
        if (r == TryResult::Read) {
            BmiSwVersion[slot] = ValueLowByte(value);
        } else if (r == TryResult::Failed) {
            BmiSwVersion[slot] = kUnreadSwVersion;
            showError(QStringLiteral("Cannot read BMI") + numberText(bmiNumber) +
                      QStringLiteral(" software version!") + QLatin1Char('\n') +
                      QStringLiteral("BMI software will be considered old."));
        }
    }

    if (!abort) {
        const TryResult r = readWithTries(index, kHandleSwIntRev, abort, value);
        if (r == TryResult::Read) {
            BmiSwIntRev[slot] = ValueLowByte(value);
        } else if (r == TryResult::Failed) {
            BmiSwIntRev[slot] = 0;
            showError(QStringLiteral("Cannot read BMI") + numberText(bmiNumber) +
                      QStringLiteral(" software internal version!") + QLatin1Char('\n') +
                      QStringLiteral("software int rev will be considered int rev 00"));
        }
    }

    // The first BMI that tells the multi-battery software version sets it
    // for the whole system.
    if (!abort && MbsSwVersion == 0) {
        const TryResult r = readWithTries(index, kHandleMbsSwVersion, abort, value);
        if (r == TryResult::Read) {
            MbsSwVersion = ValueLowByte(value);
        } else if (r == TryResult::Failed) {
            // The version stays 0, so the next BMI read tries again. Only BMI index 0 of a
            // multi-BMI system reports the failure.
            MbsSwVersion = 0;
            if (MultiBmiSystem && index == 0)
                MsgBox(QStringLiteral("MBS software version is not provided from BMI #") + QStringLiteral("1") +
                       QStringLiteral("!"));
        }
    }

    if (!abort)
        readSoftwareDate(index, bmiNumber, abort);

    // Esc is checked before each variable, and an abort inside readIdentityVariable stops the
    // remaining ones.
    for (const std::int16_t handle : kIdentityHandles) {
        if (EscPressed())
            abort = true;
        if (abort)
            break;
        readIdentityVariable(index, handle, abort);
    }
    // Cleared so that later reads do not take a type from this identity definition.
    CurrentBMIvar.reset();

    // This runs even after an abort, so an aborted read with the version unread still asks the
    // question.
    if (BmiSwVersion[slot] >= kFirstCurrentSwVersion) {
        OldBmiSoftware = false;
    } else {
        OldBmiSoftware = true;
        const MsgAnswer answer =
            MsgBox(QStringLiteral("BMI") + numberText(bmiNumber) + QStringLiteral(" - ") +
                       QStringLiteral("Warning: you are using a new version of TARVOmonitor with an old version of "
                                      "BMI software.") +
                       QStringLiteral("\r\n") +
                       QStringLiteral("Some functions could not work proprerly. Do you want to continue?"),
                   MsgIcon::Question, MsgButtons::YesNo);
        if (answer == MsgAnswer::No)
            exitApplication();
    }
}

// ---- Value texts -------------------------------------------------------------------

QString PadSerialText(const QString &text)
{
    // For example, "123" becomes "00123". A text that is not a number is returned unchanged.
    const std::optional<double> number = ReadNumber(text);
    if (!number)
        return text;
    return FormatPattern(*number, QStringLiteral("00000"));
}

QString BmiDescription(std::int16_t number)
{
    if (number > 16)
        return QString();
    const std::size_t i = std::size_t(BmiIndexOfNumber(number));
    // BMI numbers of 0 or less are shown as BMI1.
    const int shown = number <= 0 ? 1 : number;
    const std::uint8_t sw = BmiSwVersion[i];
    // A date never read is the zero date of the program's date type.
    const QDate date = BmiSwDate[i].isValid() ? BmiSwDate[i] : QDate(1899, 12, 30);
    // The version byte is split into its two nibbles: byte 21 (0x15) is shown as "1.5" followed by
    // the internal revision.
    return QStringLiteral(" BMI") + QString::number(shown) + QStringLiteral(" -s/n ") + BmiSerial[i] +
           QStringLiteral(", sw ") + QString::number(sw >> 4) + QLatin1Char('.') + QString::number(sw & 0x0F) +
           QLatin1Char('.') + QString::number(BmiSwIntRev[i]) + QStringLiteral(" with date ") +
           FormatDateTime(QDateTime(date, QTime(0, 0)), QStringLiteral("dd/mm/yyyy")) +
           QStringLiteral(" -Battery ID ") + BatteryIdText[i] + QStringLiteral(", s/n ") + BatterySerial[i] +
           QLatin1Char(' ');
}

QString BatteryTag(std::int16_t number)
{
    if (number > 16)
        return QString();
    const std::size_t i = std::size_t(BmiIndexOfNumber(number));
    const QString &id = BatteryIdText[i];
    // An ID starting "80" keeps its first 9 characters. Any other ID keeps its first 8 characters
    // plus the two characters after position 9, joined by underscores.
    const QString tag = id.left(2) == QLatin1String("80")
                            ? id.left(9) + QLatin1Char('_') + BatterySerial[i]
                            : id.left(8) + QLatin1Char('_') + id.mid(9, 2) + QLatin1Char('_') + BatterySerial[i];
    // An empty ID and an empty serial give "_" + "" + "_" + "", which is "__", so that case is
    // returned as an empty tag.
    return tag == QLatin1String("__") ? QString() : tag;
}

QString LdmItemName(std::int32_t item)
{
    static const char *const names[] = {
        "BATTERY ID", "BATTERY ID", "BATTERY ID", "BATTERY ID", "BATTERY ID",
        "BATT SERIAL NUMBER LOW", "BATT SERIAL NUMBER HIGH", "DELIVERY DATE DAY", "DELIVERY DATE MONTH",
        "DELIVERY DATE YEAR", "CHARGER VERS", "DCDC FUNCTION ACTIVATED", "MAINS CURRENT REDUCTION",
        "CAPACITY_FULLCHARGED_HIGH", "NUM_CELL_FAILED_PER_STRING_SMLT_EQZ", "BMI SERIAL NUMBER",
        "COUNTER FOR BMI CHANGES", "AC_HEATER_RES_MIN", "DC_HEATER_POWER", "CELL_TYPE", "BATT_WARRANTY",
        "BATT SUPPL INFO", "1ST CELL FAILED", "2ND CELL FAILED", "3RD CELL FAILED", "4TH CELL FAILED",
        "5TH CELL FAILED", "6TH CELL FAILED", "7TH CELL FAILED", "8TH CELL FAILED", "9TH CELL FAILED",
        "10TH CELL FAILED", "RATED CYCLES OLD", "CUMUL CAPACITY 270 285", "CUMUL CAPACITY 285 310",
        "CAPACITY FULLCHARGED", "BATTERY NAMEPLATE CAPACITY", "SOC", "SOC MIRROR", "SOC PREV", "THERMAL CYCLES",
        "N\u00b0 OF END OF CHARGE DETECTIONS", "N\u00b0 OF FASTCHARGE CYCLES OLD", "N\u00b0 OF SECOND EOC",
        "CUMULATED OPERATING TIME OLD", "COUNTER BELOW 3 PERCENT", "TYPE OF LAST RESET_AUTO-MANUAL",
        nullptr, // 47 has no name
        "N\u00b0 STRING", "TOTAL NUM CELL PER STRING", "N\u00b0 CELL FAILED PER STRING", "RATED CYCLES",
        "COUNTER BELOW 10 PERCENT", "CUMULATED OPERATING TIME", "T1 MAX", "T2 MAX", "CURRENT DISCHARGE MAX",
        "VOLTAGE MIN", "FIRST INT ISO ERROR", "N\u00b0 OF REGEN BRAKING", "BATTERY NAMEPLATE CAPACITY HIGH",
        "BATT_PT1000_ROM", "DC HEATER PWM", "BOXFC PRESENT", "LMUC_NOT_USED_14", "LMUC_NOT_USED_15",
        "COUNTER BELOW 20 PERCENT",
    };
    // Keeps the table at 67 entries, matching the 0..66 range accepted by SpecialValueText for
    // handle 634.
    static_assert(std::size(names) == 67);
    // Negative items, items past the table and the unnamed entry 47 all give the same placeholder.
    if (item < 0 || item >= std::int32_t(std::size(names)) || !names[item])
        return QStringLiteral("(not defined)");
    return QString::fromUtf8(names[item]);
}

void SpecialValueText(std::int32_t handle, QString &text)
{
    switch (handle) {
    case 634: {
        // "255" is checked before any number parsing, so it never reaches the item-name lookup.
        if (text == QLatin1String("255")) {
            text = QStringLiteral("NO LDM ERRORS");
            return;
        }
        const std::optional<double> n = ReadNumber(text);
        const std::optional<std::int16_t> item = n ? ToInt16(*n) : std::nullopt;
        // A number that does not convert to int16, or is outside 0..66, leaves the text as it was.
        if (item && *item >= 0 && *item <= 66)
            text = LdmItemName(*item);
        return;
    }
    case 635:
        // Only the exact texts "12" and "24" are kept as voltages; any other text, including
        // "12.0", becomes NOT AVAILABLE.
        if (text == QLatin1String("12"))
            text = QStringLiteral("12V");
        else if (text == QLatin1String("24"))
            text = QStringLiteral("24V");
        else
            text = QStringLiteral("NOT AVAILABLE");
        return;
    case 636:
        if (text == QLatin1String("1"))
            text = QStringLiteral("NO LIMIT");
        else if (text == QLatin1String("2"))
            text = QStringLiteral("I LIMIT");
        else if (text == QLatin1String("3"))
            text = QStringLiteral("U LIMIT");
        else
            text = QStringLiteral("UNKNOWN");
        return;
    case 378:
        // A text that is not a number is passed to ChargerTypeText as 0.
        text = ChargerTypeText(ReadNumber(text).value_or(0));
        return;
    default: return;
    }
}

const QDate &BmiNoDate()
{
    // A valid date, so it differs from a default-constructed invalid QDate, which BmiDescription
    // would replace with the zero date.
    static const QDate d(1900, 1, 1);
    return d;
}

// The whole part is taken first and then its low 8 bits: 300.7 becomes 300 and then 44, and -1
// becomes 255.
std::uint8_t ValueLowByte(Fixed4 value) { return std::uint8_t(std::uint64_t(value.truncated()) & 0xFF); }

QDate DayFirstDate(const QString &text)
{
    // Compiled once. It requires exactly two digits for day and month and four for the year, with
    // nothing around them.
    static const QRegularExpression shape(QStringLiteral("^(\\d{2})/(\\d{2})/(\\d{4})$"));
    const QRegularExpressionMatch m = shape.match(text);
    if (!m.hasMatch())
        return QDate();
    // The captures are passed as year, month, day. An impossible date such as "31/02/2021" gives
    // an invalid QDate.
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

} // namespace tarvo
