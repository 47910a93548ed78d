/*
 * Turns what a user types into raw values for a BMI write, and builds the texts a value editor
 * starts from. Display texts of the duration formats are first turned into fixed-column edit
 * texts. The user then edits them under a mask that MaskFilter enforces key by key through
 * MaskedKeyPress. The result goes back through the fixed-position parsers inside
 * clsBMIvar::BuildValue. EditedValueInRange gates the write by building the value and checking it
 * against the data type and the definition's bounds. Composite variables also leave their further
 * parts in the global MultiPartValue, which the next build overwrites.
 */
#include "model/edit.h"

#include "core/globals.h"
#include "core/numtext.h"
#include "model/bmivar.h"
#include "model/codesets.h"

#include <QApplication>
#include <QDate>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>

#include <cmath>
#include <cstdint>

namespace tarvo {

namespace {

// Characters start..start+length-1 (0-based); empty beyond the end.
QString part(const QString &text, qsizetype start, qsizetype length)
{
    // A start at or past the end gives an empty field, so a short text leaves its later fields
    // empty instead of slicing into another field.
    return start >= text.size() ? QString() : text.mid(start, length);
}

// Reads a number and keeps it only when ToInt32 accepts it, handing the whole value back as a
// double.
std::optional<double> wholePart(const QString &text)
{
    const auto n = ReadNumber(text);
    if (!n)
        return std::nullopt;
    const auto w = ToInt32(*n);
    if (!w)
        return std::nullopt;
    return double(*w);
}

std::optional<Fixed4> fixedPart(const QString &text)
{
    const auto n = ReadNumber(text);
    return n ? Fixed4::fromDouble(*n) : std::nullopt;
}

// The number written in front of the word found at wordPos: from the blank
// before it, or from the start of the text.
std::optional<double> numberBefore(const QString &text, qsizetype wordPos)
{
    qsizetype start = 0;
    // Searches back from the character before the word for the blank that opens the number;
    // lastIndexOf gives -1 when there is none, so start becomes 0. In "1 year 5 days", the " day"
    // at 8 finds the blank at 6 and reads "5".
    if (wordPos > 0)
        start = text.lastIndexOf(QLatin1Char(' '), wordPos - 1) + 1;
    return ReadNumber(text.mid(start, wordPos - start));
}

// Minutes and seconds of a time text lie in 0..59, hours are not negative.
bool timePartsFit(double hours, double minutes, double seconds)
{
    return hours >= 0 && minutes >= 0 && minutes <= 59 && seconds >= 0 && seconds <= 59;
}

// The number of bytes a value of the type takes on the bus (0: a bit).
int typeBytes(std::int16_t type)
{
    switch (type) {
    case BmiTypeU8: return 1;
    case BmiTypeS16:
    case BmiTypeU16: return 2;
    case BmiTypeS32:
    case BmiTypeU32: return 4;
    default: return 0;
    }
}

// Hexadecimal digits as the bit pattern of a value of the type: a pattern
// wider than the type is refused, the signed types read their sign bit.
// Empty text is 0.
std::optional<double> hexOfType(const QString &text, std::int16_t type)
{
    const QString t = text.trimmed();
    // Eight hex digits are the widest 32-bit pattern, so the 64-bit accumulator below cannot
    // overflow.
    if (t.size() > 8)
        return std::nullopt;
    std::uint64_t v = 0;
    for (QChar c : t) {
        const char16_t k = c.unicode();
        std::uint32_t digit;
        if (k >= u'0' && k <= u'9')
            digit = k - u'0';
        else if (k >= u'A' && k <= u'F')
            digit = k - u'A' + 10;
        else if (k >= u'a' && k <= u'f')
            digit = k - u'a' + 10;
        else
            return std::nullopt;
        v = v * 16 + digit;
    }
    const int bytes = typeBytes(type);
    // The limit is 2 to the power of 8·bytes, or 2 for the bit type and any type not listed, which
    // admits only 0 and 1.
    const std::uint64_t limit = bytes == 0 ? 2 : std::uint64_t(1) << (8 * bytes);
    if (v >= limit)
        return std::nullopt;
    // A signed pattern with its top bit set is read as two's complement: "FFFF" for S16 gives
    // 65535, which is at least 32768, so 65535 − 65536 = −1.
    if ((type == BmiTypeS16 || type == BmiTypeS32) && v >= limit / 2)
        return double(std::int64_t(v) - std::int64_t(limit));
    return double(v);
}

bool acceptedFor(QChar maskChar, QChar c)
{
    const char16_t k = c.unicode();
    switch (maskChar.unicode()) {
    case u'#':
        return k >= u'0' && k <= u'9';
    case u'@':
        return (k >= u'A' && k <= u'Z') || (k >= u'a' && k <= u'z');
    case u'+':
        return k == u'-' || k == u'+';
    case u'$':
        return (k >= u'0' && k <= u'9') || (k >= u'A' && k <= u'F') || (k >= u'a' && k <= u'f');
    default:
        // Any other mask character is a literal the user must type exactly, such as ":" in
        // "##:##:##".
        return c == maskChar;
    }
}

} // namespace

// ---- Parsers -------------------------------------------------------------------

std::optional<double> Time24ToSeconds(const QString &text)
{
    // Hours sit at columns 0–1, minutes at 3–4, and seconds in the last two characters; "12:34:56"
    // gives 12·3600 + 34·60 + 56 = 45296.
    const auto h = wholePart(part(text, 0, 2));
    const auto m = wholePart(part(text, 3, 2));
    const auto s = wholePart(text.right(2));
    if (!h || !m || !s || !timePartsFit(*h, *m, *s))
        return std::nullopt;
    return *h * 3600 + *m * 60 + *s;
}

std::optional<double> DurationToSeconds(const QString &text)
{
    // Years sit at 0–1, days at 3–5, hours at 7–8, minutes at 10–11, and seconds in the last two;
    // "01 002 03:04:05" gives 31536000 + 172800 + 10800 + 240 + 5 = 31719845 seconds.
    const auto years = ReadNumber(part(text, 0, 2));
    const auto days = ReadNumber(part(text, 3, 3));
    const auto hours = ReadNumber(part(text, 7, 2));
    const auto minutes = ReadNumber(part(text, 10, 2));
    const auto seconds = ReadNumber(text.right(2));
    if (!years || !days || !hours || !minutes || !seconds || *years < 0 || *days < 0 ||
        !timePartsFit(*hours, *minutes, *seconds))
        return std::nullopt;
    return *days * 86400 + *years * 365 * 86400 + *hours * 3600 + *minutes * 60 + *seconds;
}

std::optional<double> HoursTextToHours(const QString &text)
{
    // "002 05" gives 2·24 + 5 = 53 hours.
    const auto days = ReadNumber(part(text, 0, 3));
    const auto hours = ReadNumber(text.right(2));
    if (!days || !hours || *days < 0 || *hours < 0)
        return std::nullopt;
    return *days * 24 + *hours;
}

std::optional<double> WeeksTextToValue(const QString &text)
{
    const auto days = ReadNumber(text);
    if (!days || *days < 0)
        return std::nullopt;
    // 28 days give 2; the value counts units of 14 days and need not be whole.
    return *days / 14;
}

std::optional<double> DaysTextToDays(const QString &text)
{
    const auto years = ReadNumber(part(text, 0, 2));
    const auto days = ReadNumber(text.right(3));
    if (!years || !days || *years < 0 || *days < 0)
        return std::nullopt;
    // The days are truncated before the years are added, and the sum is truncated again, so "01
    // 100" gives 465.
    return std::trunc(std::trunc(*days) + *years * 365);
}

// ---- Starting texts ------------------------------------------------------------

std::optional<QString> DurationToEditText(const QString &text)
{
    double years = 0;
    double days = 0;
    // A missing " year" or " day" leaves that part at 0; the searches also match " years" and "
    // days".
    const qsizetype yearPos = text.indexOf(QLatin1String(" year"));
    if (yearPos >= 0) {
        const auto y = numberBefore(text, yearPos);
        if (!y)
            return std::nullopt;
        years = *y;
    }
    const qsizetype dayPos = text.indexOf(QLatin1String(" day"));
    if (dayPos >= 0) {
        const auto d = numberBefore(text, dayPos);
        if (!d)
            return std::nullopt;
        days = *d;
    }
    // The last eight characters are the "hh:mm:ss" of SecondsToDuration, so "1 year 5 days
    // 01:02:03" becomes "01 005 01:02:03".
    return FormatPattern(years, QStringLiteral("00")) + QLatin1Char(' ') + FormatPattern(days, QStringLiteral("000"))
        + QLatin1Char(' ') + text.right(8);
}

std::optional<QString> HoursToEditText(const QString &text)
{
    double days = 0;
    std::optional<double> hours;
    const qsizetype p = text.indexOf(QLatin1String(" hh:mm"));
    if (p >= 0) {
        // Fewer than five characters before the marker leave no room for the "hh.mm" field.
        if (p < 5)
            return std::nullopt;
        // HoursToText writes "hh.mm" with a plain "."; read it in the
        // regional format like every other number.
        QString hoursText = text.mid(p - 5, 4);
        hoursText.replace(QLatin1Char('.'), RegionalDecimalSeparator());
        // The field read is the four characters starting five before the marker, so for "2 days
        // 02.30 hh:mm" it is "02.3"; only whole hours go into the edit text.
        hours = ReadNumber(hoursText);
        // The last " day" before the hours gives the day count; without one, days stay 0.
        const qsizetype dayPos = text.lastIndexOf(QLatin1String(" day"));
        if (dayPos >= 0) {
            const auto d = numberBefore(text, dayPos);
            if (!d)
                return std::nullopt;
            days = *d;
        }
    } else {
        // A text without the marker loses its last character before it is read.
        hours = ReadNumber(text.left(text.size() - 1));
    }
    if (!hours)
        return std::nullopt;
    const auto wholeHours = ToInt16(*hours);
    if (!wholeHours)
        return std::nullopt;
    return FormatPattern(days, QStringLiteral("000")) + QLatin1Char(' ') + FormatPattern(*wholeHours, QStringLiteral("00"));
}

QString DaysToEditText(const QString &text) { return text; }

std::optional<QString> EditTextToValue(const QString &text, const QString &mask)
{
    // The mask becomes a FormatPattern pattern: "#" a digit place "0", "," the point ".", "+"
    // nothing, "$" an "@", and any other character itself. For example, "+###,#" gives "000.0".
    QString pattern;
    for (QChar c : mask) {
        switch (c.unicode()) {
        case u'#': pattern += QLatin1Char('0'); break;
        case u',': pattern += QLatin1Char('.'); break;
        case u'+': break;
        case u'$': pattern += QLatin1Char('@'); break;
        default: pattern += c; break;
        }
    }

    QString value = text;
    // Handles 378 and 318 show coded texts, and such a text is turned back into its code so the
    // editor starts from a number. A text that is not in its table stays as it is.
    if (CurrentBMIvar) {
        std::optional<int> code;
        if (CurrentBMIvar->BMIvarHandle == 378)
            code = ChargerTypeCode(value);
        else if (CurrentBMIvar->BMIvarHandle == 318)
            code = DisconnectionReasonCode(value);
        if (code)
            value = QString::number(*code);
    }

    // A cell that shows a failed read starts the edit at 0.
    const QString errorText = BmiLastErrorText();
    if (!errorText.isEmpty() && value.startsWith(errorText))
        value = QStringLiteral("0");

    const auto number = ReadNumber(value);
    if (!number)
        return std::nullopt;
    return FormatPattern(*number, pattern);
}

// ---- Key filter ----------------------------------------------------------------

void MaskedKeyPress(const QString &mask, int &key, QLineEdit *box)
{
    if (!box)
        return;
    // The BOOL mask ignores which key was typed: every key flips the text between TRUE and FALSE
    // and is consumed.
    if (mask == QLatin1String("BOOL")) {
        key = 0;
        box->setText(box->text() == QLatin1String("FALSE") ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        box->selectAll();
        return;
    }
    // Backspace keeps key at 8, so the caller lets the box handle it.
    if (key == 8)
        return;

    const QChar typed = QChar(char16_t(key));
    // From here on the key is always consumed: it is either inserted below by hand or refused.
    key = 0;

    QString text = box->text();
    // When everything is selected, the typed character replaces the whole text, starting at
    // position 0.
    if (box->selectedText().size() == text.size()) {
        box->clear();
        box->setCursorPosition(0);
        text.clear();
    }
    // Refusing a full text also keeps caret below mask.size(), since caret cannot pass the text's
    // length, so mask.at(caret) stays in range.
    if (text.size() >= mask.size()) {
        QApplication::beep();
        return;
    }
    // With a selection, the character is checked against and placed at the selection's start.
    const int caret = box->hasSelectedText() ? box->selectionStart() : box->cursorPosition();
    if (!acceptedFor(mask.at(caret), typed)) {
        QApplication::beep();
        return;
    }
    // The text is set by hand and the caret placed after the new character; key = 0 stops the box
    // from inserting it a second time.
    text.insert(caret, typed);
    box->setText(text);
    box->setCursorPosition(caret + 1);
}

// Parenting to the box makes the box delete the filter along with itself.
MaskFilter::MaskFilter(const QString &mask, QLineEdit *box) : QObject(box), m_mask(mask), m_box(box)
{
    if (box)
        box->installEventFilter(this);
}

bool MaskFilter::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on the watched box are filtered; every other event takes the default path.
    if (watched != m_box || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *keyEvent = static_cast<QKeyEvent *>(event);

    // Each key press becomes a character code: 8 for Backspace, 22 for paste, 24 for cut, and
    // otherwise the first character typed.
    int code = 0;
    if (keyEvent->key() == Qt::Key_Backspace) {
        code = 8;
    } else if (keyEvent->matches(QKeySequence::Paste)) {
        code = 22;
    } else if (keyEvent->matches(QKeySequence::Cut)) {
        code = 24;
    } else {
        const QString typed = keyEvent->text();
        if (typed.isEmpty() || (keyEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        code = typed.at(0).unicode();
        // Tab, line feed, Return, Escape and Delete (127) go to the box and the dialog unfiltered.
        if (code == 9 || code == 10 || code == 13 || code == 27 || code == 127)
            return false;
    }
    MaskedKeyPress(m_mask, code, m_box);
    // Returning true consumes the event; MaskedKeyPress leaves code non-zero only for Backspace.
    return code == 0;
}

// ---- Edit text to raw value ------------------------------------------------------

std::optional<Fixed4> clsBMIvar::BuildValue(const QString &text) const
{
    // Composite variables split the edit text into parts: part 0 is returned and further parts go
    // into the global MultiPartValue from index 1 up, with no scaling.
    if (BMIvarNhandle > 0) {
        switch (BMIvarHandle) {
        case 373: { // battery serial number: low byte here, high byte in part 1
            const auto n = ReadNumber(text);
            if (!n)
                return std::nullopt;
            const auto whole = ToInt32(*n);
            if (!whole || *whole < 0 || *whole > 0xFFFF)
                return std::nullopt;
            // 4660 (hex 1234) puts 18 (hex 12) into part 1 and returns 52 (hex 34).
            const std::uint16_t word = std::uint16_t(std::uint32_t(*whole) & 0xFFFFu);
            MultiPartValue[1] = Fixed4(int(word >> 8));
            return Fixed4(int(word & 0xFFu));
        }
        case 368: { // battery ID "aaXbccdd.ee"
            // Reads columns 0–1, 3, 4–5, 6–7 and the last two; the characters at 2 and 8 (the "X"
            // and the ".") are skipped.
            const auto a = fixedPart(part(text, 0, 2));
            const auto b = fixedPart(part(text, 3, 1));
            const auto c = fixedPart(part(text, 4, 2));
            const auto d = fixedPart(part(text, 6, 2));
            const auto e = fixedPart(text.right(2));
            if (!a || !b || !c || !d || !e)
                return std::nullopt;
            MultiPartValue[1] = *b;
            MultiPartValue[2] = *c;
            MultiPartValue[3] = *d;
            MultiPartValue[4] = *e;
            return *a;
        }
        case 375: // dates "dd/mm/yy"
        case 637: {
            const auto day = fixedPart(part(text, 0, 2));
            const auto month = fixedPart(part(text, 3, 2));
            const auto year = fixedPart(text.right(2));
            if (!day || !month || !year)
                return std::nullopt;
            MultiPartValue[1] = *month;
            MultiPartValue[2] = *year;
            return *day;
        }
        default:
            // Any other composite handle builds 0 and leaves MultiPartValue as it was.
            return Fixed4(0);
        }
    }

    const QString &f = BMIvarFormat;
    auto is = [&f](const char *keyword) { return f == QLatin1String(keyword); };

    std::optional<double> d;
    if (is("BOOL")) {
        // Any text other than "FALSE" counts as true.
        d = text == QLatin1String("FALSE") ? 0.0 : 1.0;
    } else if (is("TIME24")) {
        d = Time24ToSeconds(text);
    } else if (is("SECONDS")) {
        d = DurationToSeconds(text);
    } else if (is("HOURS")) {
        d = HoursTextToHours(text);
    } else if (is("WEEKS")) {
        d = WeeksTextToValue(text);
    } else if (is("DAYS")) {
        d = DaysTextToDays(text);
    } else if (is("ONLY DAYS")) {
        d = ReadNumber(text);
    } else if (is("HEX")) {
        // HEX reads the bit pattern in the variable's own type, so the sign comes from that type.
        d = hexOfType(text, BMIvarType);
    } else {
        // An empty text of a plain number format is taken as 0.
        d = ReadNumber(text.isEmpty() ? QStringLiteral("0") : text);
    }
    if (!d)
        return std::nullopt;

    double raw = *d;
    // EngToRaw turns the engineering value back into a raw value in place; if it fails, the text
    // is refused.
    if (!EngToRaw(raw))
        return std::nullopt;
    return Fixed4::fromDouble(raw);
}

// ---- Range of an edited value -----------------------------------------------------

bool ValueFitsType(std::int16_t type, Fixed4 raw)
{
    // With this rounding, 254.5 becomes 254 and 255.5 becomes 256, so 255.5 fails U8.
    const double whole = std::nearbyint(raw.toDouble()); // the write rounds halves to even
    switch (type) {
    case BmiTypeBit: return whole >= 0 && whole <= 1;
    case BmiTypeU8: return whole >= 0 && whole <= 255;
    case BmiTypeS16: return whole >= -32768 && whole <= 32767;
    case BmiTypeU16: return whole >= 0 && whole <= 65535;
    case BmiTypeS32: return whole >= -2147483648.0 && whole <= 2147483647.0;
    case BmiTypeU32: return whole >= 0 && whole <= 4294967295.0;
    default: return true;
    }
}

bool RawValueInRange(const clsBMIvar &var, Fixed4 raw, std::int16_t type)
{
    return ValueFitsType(type, raw) && var.InRange(raw.toDouble());
}

std::optional<Fixed4> EditedValueInRange(const clsBMIvar &var, const QString &text)
{
    if (var.BMIvarNhandle > 0) {
        // Dates must be real calendar days in 2000 plus the two-digit year, so "29/02/24" passes
        // and "29/02/23" fails. Fractional parts and years outside 0–99 fail too.
        if (var.BMIvarHandle == 375 || var.BMIvarHandle == 637) {
            const auto day = ReadNumber(part(text, 0, 2));
            const auto month = ReadNumber(part(text, 3, 2));
            const auto year = ReadNumber(text.right(2));
            if (!day || !month || !year || !QDate(2000 + int(*year), int(*month), int(*day)).isValid() ||
                *day != std::trunc(*day) || *month != std::trunc(*month) || *year != std::trunc(*year) ||
                *year < 0 || *year > 99)
                return std::nullopt;
        }
        // Composites are checked against the type only, not against the definition's bounds.
        const auto raw = var.BuildValue(text);
        if (!raw || !ValueFitsType(var.BMIvarType, *raw))
            return std::nullopt;
        // Every part travels with the variable's type as well.
        for (int i = 1; i <= var.BMIvarNhandle && i < int(MultiPartValue.size()); ++i)
            if (!ValueFitsType(var.BMIvarType, MultiPartValue[std::size_t(i)]))
                return std::nullopt;
        return raw;
    }
    // Plain variables are checked against their own type and, through InRange, against the
    // definition's bounds.
    const auto raw = var.BuildValue(text);
    if (!raw || !RawValueInRange(var, *raw))
        return std::nullopt;
    return raw;
}

} // namespace tarvo
