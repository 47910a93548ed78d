// Edit texts back to raw values, the duration parsers and the starting texts
// of the value editor.
#include "model/edit.h"

#include "core/globals.h"
#include "model/bmivar.h"
#include "model/codesets.h"
#include "model/formats.h"
#include "common/testsupport.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// The code under test reads and writes the shared MultiPartValue, CurrentBMIvar and BmiLastError.
// SetUp saves them and then clears them, and TearDown puts the saved values back, so no test sees
// another's leftovers whatever the run order.
class EditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_parts = MultiPartValue;
        m_current = CurrentBMIvar;
        m_lastError = BmiLastError;
        MultiPartValue.fill(Fixed4(0));
        CurrentBMIvar.reset();
        BmiLastError = 0;
    }
    void TearDown() override
    {
        MultiPartValue = m_parts;
        CurrentBMIvar = m_current;
        BmiLastError = m_lastError;
    }

private:
    // There are six part slots. The composite tests use slots 1 to 5.
    std::array<Fixed4, 6> m_parts{};
    std::shared_ptr<clsBMIvar> m_current;
    std::int32_t m_lastError = 0;
};

// One conversion row: a format keyword, a type, scaling factors, the edit text and the expected
// raw value. An empty raw means BuildValue must refuse the text.
struct ValueCase {
    const char *format;
    std::int16_t type;
    double mul, div;
    const char *text;
    std::optional<double> raw; // empty: conversion error
};

// Lets gtest print a failing parameter as readable fields rather than raw bytes.
std::ostream &operator<<(std::ostream &os, const ValueCase &c)
{
    return os << '"' << c.format << "\" type " << c.type << " mul " << c.mul << " div " << c.div << " text \""
              << c.text << '"';
}

// Builds a definition from only the given format, type and factors and converts `text` through
// BuildValue. By default the type is U8 and no scaling is applied.
std::optional<Fixed4> value(const char *format, const QString &text, std::int16_t type = BmiTypeU8, double mul = 0,
                            double div = 0)
{
    clsBMIvar v;
    v.BMIvarFormat = QString::fromLatin1(format);
    v.BMIvarType = type;
    v.BMIvarMulTo = mul;
    v.BMIvarDivTo = div;
    return v.BuildValue(text);
}

class BuildValueCases : public EditTest, public ::testing::WithParamInterface<ValueCase> {};

// The expected raw goes through Fixed4::fromDouble, so it is rounded to four decimals the same way
// as the result. For example, 43 ÷ 14 is expected as 3.0714.
TEST_P(BuildValueCases, Convert)
{
    const auto c = GetParam();
    const auto raw = value(c.format, QString::fromLatin1(c.text), c.type, c.mul, c.div);
    if (c.raw) {
        ASSERT_TRUE(raw.has_value());
        EXPECT_EQ(*raw, *Fixed4::fromDouble(*c.raw)) << raw->toDouble();
    } else {
        // gtest evaluates the streamed message only when the expectation fails, which is when
        // `raw` holds a value. So the dereference never touches an empty optional.
        EXPECT_FALSE(raw.has_value()) << raw->toDouble();
    }
}

// Short names for the rows below: U8 as the default type, and Error as the empty expected value.
constexpr std::int16_t U8 = BmiTypeU8;
const std::optional<double> Error;

// Traced: TIME24 "01:30:00" is 5400 s, and with factors 250/1000 that becomes raw 5400 × 1000 ÷
// 250 = 21600. Each field needs two digits, so "1:30:00" fails. HOURS "001 05" is 24 + 5 = 29.
// DAYS "01 005" is 365 + 5 = 370. SECONDS "01 002 03:04:05" adds a 31536000 s year, two days and
// 3:04:05, and keeps ".5" as 0.5. WEEKS "0042" gives 42 ÷ 14 = 3.
INSTANTIATE_TEST_SUITE_P(
    Durations, BuildValueCases,
    ::testing::Values(
        ValueCase{"TIME24", U8, 0, 0, "01:30:00", 5400}, ValueCase{"TIME24", U8, 250, 1000, "01:30:00", 21600},
        ValueCase{"TIME24", U8, 0, 0, "99:59:59", 359999},
        ValueCase{"TIME24", U8, 0, 0, "00:00:.5", 0},   // each part to a whole number, half to even
        ValueCase{"TIME24", U8, 0, 0, "00:0x:00", Error}, ValueCase{"TIME24", U8, 0, 0, "1:30:00", Error},
        ValueCase{"TIME24", U8, 0, 0, "01", Error},
        // Minutes and seconds stay within 0..59 and no part is negative.
        ValueCase{"TIME24", U8, 0, 0, "00:60:00", Error}, ValueCase{"TIME24", U8, 0, 0, "00:00:60", Error},
        ValueCase{"TIME24", U8, 0, 0, "-1:00:00", Error}, ValueCase{"TIME24", U8, 0, 0, "00:-1:00", Error},
        ValueCase{"SECONDS", U8, 0, 0, "00 000 00:75:00", Error},
        ValueCase{"SECONDS", U8, 0, 0, "-1 000 00:00:00", Error},
        ValueCase{"DAYS", U8, 0, 0, "-1 005", Error}, ValueCase{"WEEKS", U8, 0, 0, "-014", Error},
        ValueCase{"TIME24", U8, 0, 0, "", Error},
        ValueCase{"SECONDS", U8, 0, 0, "01 002 03:04:05", 31536000.0 + 2 * 86400 + 3 * 3600 + 4 * 60 + 5},
        ValueCase{"SECONDS", U8, 0, 0, "00 000 00:00:.5", 0.5}, ValueCase{"SECONDS", U8, 0, 0, "01 002", Error},
        ValueCase{"HOURS", U8, 0, 0, "001 05", 29}, ValueCase{"HOURS", U8, 0, 0, "000 -1", Error},
        ValueCase{"HOURS", U8, 0, 0, "0x1 05", Error},
        ValueCase{"WEEKS", U8, 0, 0, "0042", 3}, ValueCase{"WEEKS", U8, 0, 0, "0043", 3.0714},
        ValueCase{"WEEKS", U8, 0, 0, "", Error},
        ValueCase{"DAYS", U8, 0, 0, "01 005", 370}, ValueCase{"DAYS", U8, 0, 0, "00 000", 0},
        ValueCase{"DAYS", U8, 0, 0, "1 5", Error},
        ValueCase{"ONLY DAYS", U8, 0, 0, "00123", 123}, ValueCase{"ONLY DAYS", U8, 0, 0, "", Error}));

// BOOL yields 0 only for exactly "FALSE". Every other text, including "false" and empty, yields 1.
// HEX accepts lower case, reads empty as 0, and for signed types reads the top bit as the sign:
// S16 "8000" → -32768. A pattern wider than the type, such as U8 "100", is refused.
INSTANTIATE_TEST_SUITE_P(
    BoolAndHex, BuildValueCases,
    ::testing::Values(
        ValueCase{"BOOL", U8, 0, 0, "FALSE", 0}, ValueCase{"BOOL", U8, 0, 0, "TRUE", 1},
        ValueCase{"BOOL", U8, 0, 0, "false", 1}, ValueCase{"BOOL", U8, 0, 0, "", 1},
        ValueCase{"HEX", BmiTypeU8, 0, 0, "00FF", 255}, ValueCase{"HEX", BmiTypeS16, 0, 0, "00FF", 255},
        ValueCase{"HEX", BmiTypeU16, 0, 0, "00FF", 255}, ValueCase{"HEX", BmiTypeS32, 0, 0, "00FF", 255},
        ValueCase{"HEX", BmiTypeU32, 0, 0, "00FF", 255}, ValueCase{"HEX", BmiTypeU8, 0, 0, "ff", 255},
        ValueCase{"HEX", BmiTypeU8, 0, 0, "", 0},
        // The digits are the bit pattern of the type: the signed types read
        // their sign bit, a pattern wider than the type is refused.
        ValueCase{"HEX", BmiTypeU16, 0, 0, "FFFF", 65535}, ValueCase{"HEX", BmiTypeS16, 0, 0, "FFFF", -1},
        ValueCase{"HEX", BmiTypeS16, 0, 0, "8000", -32768}, ValueCase{"HEX", BmiTypeU16, 0, 0, "8000", 32768},
        ValueCase{"HEX", BmiTypeU32, 0, 0, "FFFFFFFF", 4294967295.0},
        ValueCase{"HEX", BmiTypeS32, 0, 0, "FFFFFFFF", -1},
        ValueCase{"HEX", BmiTypeU32, 0, 0, "80000000", 2147483648.0},
        ValueCase{"HEX", BmiTypeS32, 0, 0, "0000FFFF", 65535}, ValueCase{"HEX", BmiTypeU32, 0, 0, "FFFF", 65535},
        ValueCase{"HEX", BmiTypeU8, 0, 0, "FFFF", Error}, ValueCase{"HEX", BmiTypeU8, 0, 0, "100", Error},
        ValueCase{"HEX", BmiTypeU16, 0, 0, "10000", Error}, ValueCase{"HEX", BmiTypeS16, 0, 0, "10000", Error},
        ValueCase{"HEX", BmiTypeS32, 0, 0, "80000000", -2147483648.0},
        ValueCase{"HEX", BmiTypeU16, 0, 0, "G1", Error}, ValueCase{"HEX", BmiTypeU32, 0, 0, "123456789", Error}));

// Plain numbers are multiplied by the divisor and divided by the multiplier: "12.5" with divisor
// 10 → 125, and "1" with 250/1000 → 1000 ÷ 250 = 4. Surrounding blanks are ignored, and an empty
// text gives 0. With 1e-308/1e308, 10 × 1e308 overflows, and 1e15 lies beyond the fixed-point
// range.
INSTANTIATE_TEST_SUITE_P(
    Numbers, BuildValueCases,
    ::testing::Values(
        ValueCase{"", U8, 0, 0, "", 0}, ValueCase{"#0.0", U8, 0, 10, "", 0},
        ValueCase{"", U8, 0, 10, "12.5", 125}, ValueCase{"#0.0", U8, 0, 10, "-3.2", -32},
        ValueCase{"", U8, 250, 1000, "1", 4}, ValueCase{"", U8, 0, 0, " 7 ", 7},
        ValueCase{"", U8, 0, 0, "1.23456", 1.2346},  // rounded at the fourth decimal
        ValueCase{"DISOPEN", U8, 0, 0, "9", 9},         // other keywords read a number
        ValueCase{"", U8, 0, 0, "-", Error}, ValueCase{"", U8, 0, 0, ".", Error},
        ValueCase{"", U8, 0, 0, "abc", Error}, ValueCase{"", U8, 0, 0, "1.2.3", Error},
        ValueCase{"", U8, 0, 0, "12,5", Error},
        ValueCase{"", U8, 1e-308, 1e308, "10", Error},        // scaling overflow
        ValueCase{"", U8, 0, 0, "1000000000000000", Error})); // beyond the fixed-point range

// With a German locale in place, the comma becomes the decimal separator and the point is refused,
// the reverse of "12,5" failing in the Numbers rows.
TEST_F(EditTest, RegionalDecimalSeparator)
{
    test::ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(value("", QStringLiteral("12,5"), U8, 0, 10), Fixed4(125));
    EXPECT_FALSE(value("", QStringLiteral("12.5"), U8, 0, 10).has_value());
}

// ---- Composites --------------------------------------------------------------

clsBMIvar compositeVar(std::int32_t handle, std::int16_t parts)
{
    // The handle selects the kind of composite and BMIvarNhandle gives its number of extra parts.
    // The tests use 373 serial, 368 battery id and 375/637 dates, and anything else for the
    // fallback.
    clsBMIvar v;
    v.BMIvarHandle = handle;
    v.BMIvarNhandle = parts;
    v.BMIvarDivTo = 10; // composites are not scaled
    return v;
}

// Checks MultiPartValue from slot 1 onward. The first field of a composite is BuildValue's result,
// and the following fields fill slots 1, 2 and so on.
void expectParts(std::initializer_list<double> parts)
{
    int k = 1;
    for (double p : parts) {
        EXPECT_EQ(MultiPartValue[size_t(k)], *Fixed4::fromDouble(p)) << "part " << k;
        ++k;
    }
}

// The serial number splits into a low byte, which is returned, and a high byte in slot 1: 40000 =
// 156 × 256 + 64. "256.5" rounds half to even to 256, giving low 0 and high 1.
TEST_F(EditTest, SerialNumberSplitsIntoBytes)
{
    const auto v = compositeVar(373, 1);
    const struct {
        const char *text;
        int low, high;
    } cases[] = {{"40000", 64, 156}, {"255", 255, 0}, {"65535", 255, 255}, {"0", 0, 0},
                 {"256.5", 0, 1}}; // a whole number, half to even
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        MultiPartValue[1] = Fixed4(99);
        ASSERT_EQ(v.BuildValue(QString::fromLatin1(c.text)), Fixed4(c.low));
        EXPECT_EQ(MultiPartValue[1], Fixed4(c.high));
    }
    // Nothing outside 0..65535 is wrapped into the two bytes.
    for (const char *bad : {"abc", "", "2147483648", "65536", "70000", "-1"}) {
        // Slot 1 is set to 99 before each refused text, so the test shows a failure writes no high
        // byte.
        MultiPartValue[1] = Fixed4(99);
        EXPECT_FALSE(v.BuildValue(QString::fromLatin1(bad)).has_value()) << bad;
        EXPECT_EQ(MultiPartValue[1], Fixed4(99)) << bad;
    }
}

// "30X12008.77" splits as 30 | X | 1 | 20 | 08 | . | 77. The result is 30 and slots 1 to 4 receive
// 1, 20, 8 and 77.
TEST_F(EditTest, BatteryIdRoundTrip)
{
    const auto v = compositeVar(368, 4);
    ASSERT_EQ(v.BuildValue(QStringLiteral("30X12008.77")), Fixed4(30));
    expectParts({1, 20, 8, 77});
    // What BuildOutput shows for those parts is the same text.
    EXPECT_EQ(v.BuildOutput(Fixed4(30)), QStringLiteral("30X12008.77"));
}

// All five slots are preset to 51 to 55 before each malformed or short text. After the refusal
// they still hold those values, so no part is written unless the whole text parses.
TEST_F(EditTest, BatteryIdFailureWritesNoPart)
{
    const auto v = compositeVar(368, 4);
    for (const char *bad : {"30X1", "30XA2008.77", "30X12008.7x", "", "3"}) {
        SCOPED_TRACE(bad);
        for (int k = 1; k <= 5; ++k)
            MultiPartValue[size_t(k)] = Fixed4(50 + k);
        EXPECT_FALSE(v.BuildValue(QString::fromLatin1(bad)).has_value());
        expectParts({51, 52, 53, 54, 55});
    }
}

// Both date handles take "dd/mm/yy": the day is returned and the month and year go to slots 1 and
// 2. A refused text leaves the preset 77 and 78 in place.
TEST_F(EditTest, DatesRoundTrip)
{
    for (std::int32_t handle : {375, 637}) {
        SCOPED_TRACE(handle);
        const auto v = compositeVar(handle, 2);
        // The slots are cleared for each handle because the previous pass left its parts behind.
        MultiPartValue.fill(Fixed4(0));
        ASSERT_EQ(v.BuildValue(QStringLiteral("05/06/10")), Fixed4(5));
        expectParts({6, 10});
        EXPECT_EQ(v.BuildOutput(Fixed4(5)), QStringLiteral("05/06/10"));

        MultiPartValue[1] = Fixed4(77);
        MultiPartValue[2] = Fixed4(78);
        EXPECT_FALSE(v.BuildValue(QStringLiteral("05/x6/10")).has_value());
        EXPECT_FALSE(v.BuildValue(QStringLiteral("05")).has_value());
        expectParts({77, 78});
    }
}

// A composite handle with no known layout returns 0 for any text and leaves the parts untouched.
TEST_F(EditTest, OtherCompositeGivesZeroAndLeavesParts)
{
    const auto v = compositeVar(999, 2);
    MultiPartValue[1] = Fixed4(7);
    EXPECT_EQ(v.BuildValue(QStringLiteral("whatever")), Fixed4(0));
    EXPECT_EQ(MultiPartValue[1], Fixed4(7));
}

// ---- Range of an edited value -------------------------------------------------

TEST_F(EditTest, EditedValueMustFitTypeAndBounds)
{
    // EditedValueInRange converts through BuildValue, then requires the raw value to fit the type
    // and, when upper exceeds lower, the definition's bounds. Traced: S16 with divisor 10 and
    // bounds -400..1200: "120" → 1200 passes, while "120.1" → 1201 is refused. U8 with divisor 10:
    // "25.6" → 256 exceeds 255.
    const struct {
        std::int16_t type;
        double lower, upper, div;
        const char *format;
        const char *text;
        std::optional<double> raw;
    } cases[] = {
        {BmiTypeU8, 0, 0, 0, "", "255", 255},     {BmiTypeU8, 0, 0, 0, "", "256", Error},
        {BmiTypeU8, 0, 0, 0, "", "-1", Error},    {BmiTypeS16, 0, 0, 0, "", "-32768", -32768},
        {BmiTypeS16, 0, 0, 0, "", "32768", Error}, {BmiTypeU16, 0, 0, 0, "", "65535", 65535},
        {BmiTypeU16, 0, 0, 0, "", "65536", Error}, {BmiTypeU16, 0, 0, 0, "", "-1", Error},
        {BmiTypeU32, 0, 0, 0, "", "4294967295", 4294967295.0}, {BmiTypeU32, 0, 0, 0, "", "-1", Error},
        {BmiTypeS32, 0, 0, 0, "", "2147483648", Error},
        {BmiTypeU8, 0, 0, 0, "", "255.4", 255.4}, // the write rounds it to 255
        {BmiTypeU8, 0, 0, 10, "", "25.6", Error}, // 256 after scaling
        // The definition's bounds, in raw units, when upper exceeds lower.
        {BmiTypeS16, -400, 1200, 10, "", "120", 1200}, {BmiTypeS16, -400, 1200, 10, "", "120.1", Error},
        {BmiTypeS16, -400, 1200, 10, "", "-40", -400}, {BmiTypeS16, -400, 1200, 10, "", "-40.1", Error},
        {BmiTypeU8, 10, 10, 0, "", "200", 200},   // bounds not in use
        {BmiTypeU8, 0, 0, 0, "HEX", "FFFF", Error}, {BmiTypeU8, 0, 0, 0, "", "abc", Error},
        {BmiTypeU16, 0, 0, 0, "TIME24", "00:61:00", Error},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        clsBMIvar v;
        v.BMIvarType = c.type;
        v.BMIvarLowerRange = c.lower;
        v.BMIvarUpperRange = c.upper;
        v.BMIvarDivTo = c.div;
        v.BMIvarFormat = QString::fromLatin1(c.format);
        // Each row gets a fresh definition, so no field carries over from the previous case.
        const auto raw = EditedValueInRange(v, QString::fromLatin1(c.text));
        if (c.raw) {
            ASSERT_TRUE(raw.has_value());
            EXPECT_EQ(*raw, *Fixed4::fromDouble(*c.raw));
        } else {
            // As in Convert, the message is evaluated only on failure, when `raw` is present.
            EXPECT_FALSE(raw.has_value()) << raw->toDouble();
        }
    }
}

// For composites the parts are checked as well. A serial above 65535 is refused. A date must be a
// real calendar day: "29/02/24" passes, while "29/02/23", day 0, 31 April, month 13 and a negative
// day fail.
TEST_F(EditTest, EditedCompositesMustBeRealValues)
{
    const auto serial = compositeVar(373, 1);
    EXPECT_EQ(EditedValueInRange(serial, QStringLiteral("65535")), Fixed4(255));
    EXPECT_FALSE(EditedValueInRange(serial, QStringLiteral("70000")).has_value());
    for (std::int32_t handle : {375, 637}) {
        const auto date = compositeVar(handle, 2);
        EXPECT_EQ(EditedValueInRange(date, QStringLiteral("29/02/24")), Fixed4(29));
        for (const char *bad : {"29/02/23", "00/01/10", "31/04/10", "01/13/10", "-1/01/10"})
            EXPECT_FALSE(EditedValueInRange(date, QString::fromLatin1(bad)).has_value()) << bad;
    }
    // Every part travels with the variable's type, so each must fit it.
    auto id = compositeVar(368, 4);
    // With the bit type, every part must be 0 or 1. A 2 anywhere, as in "01X20000.00",
    // "01X10000.02" or "02X10000.00", refuses the whole text.
    id.BMIvarType = BmiTypeBit;
    EXPECT_EQ(EditedValueInRange(id, QStringLiteral("01X10001.01")), Fixed4(1));
    for (const char *bad : {"01X20000.00", "01X10000.02", "02X10000.00"})
        EXPECT_FALSE(EditedValueInRange(id, QString::fromLatin1(bad)).has_value()) << bad;
}

// ---- Starting texts ----------------------------------------------------------

TEST(StartingTexts, DurationToEditText)
{
    // The display text becomes the fixed edit layout of two year digits, three day digits and
    // hh:mm:ss, with zeros where years or days are absent. A year that is not a number gives
    // nothing.
    const struct {
        const char *display, *edit;
    } cases[] = {
        {"1 year 2 days 03:04:05", "01 002 03:04:05"}, {"2 days 03:04:05", "00 002 03:04:05"},
        {"1 year 00:00:05", "01 000 00:00:05"},         {"03:04:05", "00 000 03:04:05"},
        {"10 years 300 days 23:59:59", "10 300 23:59:59"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DurationToEditText(QString::fromLatin1(c.display)), QString::fromLatin1(c.edit)) << c.display;
    EXPECT_FALSE(DurationToEditText(QStringLiteral("x year 00:00:05")).has_value());
}

TEST(StartingTexts, DurationsSurviveTheEditRoundTrip)
{
    // Seconds go to display text, then to edit text, then back to seconds, and must arrive
    // unchanged. For example, 90061 = 1 day 01:01:01. The last value is 12 years, 364 days and
    // 23:59:59.
    for (double s : {0.0, 59.0, 90061.0, 31536005.0, 31536000.0 * 12 + 86400 * 364 + 86399})
        EXPECT_EQ(DurationToSeconds(*DurationToEditText(SecondsToDuration(s))), s) << s;
    for (double s : {0.0, 5400.0, 359999.0})
        EXPECT_EQ(Time24ToSeconds(*SecondsToTime24(s)), s) << s;
}

TEST(StartingTexts, HoursToEditText)
{
    // The edit text keeps the days in three digits and the whole hours in two, and drops the
    // minutes: "2 days 01.15 hh:mm" → "002 01".
    EXPECT_EQ(HoursToEditText(QStringLiteral("0 day 05.30 hh:mm")), QStringLiteral("000 05"));
    EXPECT_EQ(HoursToEditText(QStringLiteral("2 days 01.15 hh:mm")), QStringLiteral("002 01"));
    EXPECT_EQ(HoursToEditText(HoursToText(24 * 123 + 7.25)), QStringLiteral("123 07"));
    // Without " hh:mm" the text but its last character holds the hours.
    EXPECT_EQ(HoursToEditText(QStringLiteral("12h")), QStringLiteral("000 12"));
    EXPECT_FALSE(HoursToEditText(QStringLiteral("ab")).has_value());
    EXPECT_FALSE(HoursToEditText(QStringLiteral("5 hh:mm")).has_value());
    {
        test::ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
        // Under a German locale, HoursToText may write a comma, yet the edit text still comes out
        // as "000 05".
        EXPECT_EQ(HoursToEditText(HoursToText(5.5)), QStringLiteral("000 05"));
    }
    // DaysToEditText returns the display text unchanged.
    EXPECT_EQ(DaysToEditText(QStringLiteral("1 year 5 days")), QStringLiteral("1 year 5 days"));
}

// The text is padded to the mask's digit counts, with the mask's sign position keeping "-":
// "-12.5" with "+###.#" → "-012.5". Extra decimals are rounded, so "2.5" with "#" → "3". A longer
// integer part is not cut, so "99999" stays whole. In the mask, "," and "." both mark the
// decimals.
TEST_F(EditTest, EditTextToValue)
{
    const struct {
        const char *text, *mask, *expected;
    } cases[] = {
        {"-12.5", "+###.#", "-012.5"}, {"7", "###", "007"},     {"12.5", "###,##", "012.50"},
        {"3.14159", "#,##", "3.14"},   {"2.5", "#", "3"},        {"99999", "###", "99999"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EditTextToValue(QString::fromLatin1(c.text), QString::fromLatin1(c.mask)),
                  QString::fromLatin1(c.expected))
            << c.text << " / " << c.mask;
    EXPECT_FALSE(EditTextToValue(QStringLiteral("abc"), QStringLiteral("###")).has_value());
    EXPECT_FALSE(EditTextToValue(QStringLiteral(""), QStringLiteral("###")).has_value());
}

TEST_F(EditTest, EditTextToValueOfAFailedRead)
{
    // A text equal to BmiLastErrorText stands for 0, padded to the mask, so "[no CAN response]"
    // becomes "000".
    BmiLastError = BmiErrNoResponse;
    EXPECT_EQ(EditTextToValue(QStringLiteral("[no CAN response]"), QStringLiteral("###")), QStringLiteral("000"));
    // Only the last error's text counts.
    EXPECT_FALSE(EditTextToValue(QStringLiteral("[access denied]"), QStringLiteral("###")).has_value());
    // An error kind without text does not turn every value into 0.
    BmiLastError = -1;
    EXPECT_EQ(EditTextToValue(QStringLiteral("5"), QStringLiteral("###")), QStringLiteral("005"));
}

TEST_F(EditTest, EditTextToValueOfCodedTexts)
{
    // Coded texts depend on CurrentBMIvar's handle. Handle 378 takes charger texts and 318 takes
    // disconnection reasons, each turned into its code padded to the mask, as in "NLG5" → "05". A
    // handle such as 100 accepts neither list.
    CurrentBMIvar = std::make_shared<clsBMIvar>();
    CurrentBMIvar->BMIvarHandle = 378;
    EXPECT_EQ(EditTextToValue(QStringLiteral("NLG5"), QStringLiteral("##")), QStringLiteral("05"));
    EXPECT_EQ(EditTextToValue(QStringLiteral("Charge VCH on traction net without AC"), QStringLiteral("##")),
              QStringLiteral("08"));
    EXPECT_EQ(EditTextToValue(QStringLiteral("NO CHARGER"), QStringLiteral("##")), QStringLiteral("00"));
    EXPECT_FALSE(EditTextToValue(QStringLiteral("TARVO_MONITOR_RESET"), QStringLiteral("##")).has_value());

    CurrentBMIvar->BMIvarHandle = 318;
    EXPECT_EQ(EditTextToValue(QStringLiteral("TARVO_MONITOR_RESET"), QStringLiteral("##")), QStringLiteral("09"));
    EXPECT_EQ(EditTextToValue(QStringLiteral("NONE"), QStringLiteral("##")), QStringLiteral("00"));
    EXPECT_EQ(EditTextToValue(QStringLiteral("CHAIN-MONITORING-UNIT"), QStringLiteral("##")), QStringLiteral("13"));
    EXPECT_FALSE(EditTextToValue(QStringLiteral("NLG5"), QStringLiteral("##")).has_value());

    CurrentBMIvar->BMIvarHandle = 100;
    EXPECT_FALSE(EditTextToValue(QStringLiteral("NONE"), QStringLiteral("##")).has_value());
}

TEST_F(EditTest, EditTextToValueRegional)
{
    // Under a German locale the result always uses the comma, whichever decimal mark the mask has.
    test::ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(EditTextToValue(QStringLiteral("-12,5"), QStringLiteral("+###,#")), QStringLiteral("-012,5"));
    EXPECT_EQ(EditTextToValue(QStringLiteral("-12,5"), QStringLiteral("+###.#")), QStringLiteral("-012,5"));
}

} // namespace
