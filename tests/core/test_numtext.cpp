/*
 * Fixes the text form of numbers and times and their parsing against tables, each under a
 * ScopedLocale so separators are known: US English uses '.' for decimals and ',' for groups,
 * German the reverse. Fixed4 holds values in ten-thousandths, so fromUnits(-125000) is -12.5.
 */
#include "core/numtext.h"

#include "common/testsupport.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {
const QLocale kUs(QLocale::English, QLocale::UnitedStates);
const QLocale kDe(QLocale::German, QLocale::Germany);
} // namespace

TEST(GeneralNumberText, MatchesPercent15G)
{
    test::ScopedLocale pin(kUs);
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {0, "0"},          {0.5, "0.5"},        {-0.5, "-0.5"},       {12.30, "12.3"},
        {1e15, "1E+15"},   {1.5e-7, "1.5E-07"}, {123456789012345.0, "123456789012345"},
        {0.0001, "0.0001"}, {1.0 / 3, "0.333333333333333"}, {-0.0, "0"},
        {0.15 / 0.00001, "15000"},
    };
    // Traced: 1e15 has exponent 15, which equals the 15-digit precision, so it switches to E form,
    // while 123456789012345 stays plain; 1.5e-7 is below 1e-4 and gets a two-digit exponent; -0.0
    // prints as "0" with no sign.
    for (const auto &c : cases)
        EXPECT_EQ(GeneralNumberText(c.value), QString::fromLatin1(c.text)) << c.value;
}

TEST(GeneralNumberText, UsesRegionalSeparatorAndFixedPoint)
{
    test::ScopedLocale pin(kDe);
    EXPECT_EQ(GeneralNumberText(12.5), QStringLiteral("12,5"));
    EXPECT_EQ(GeneralNumberText(Fixed4::fromUnits(-125000)), QStringLiteral("-12,5"));
    // 12345678901230 units is 1234567890.1230; the trailing zero is dropped, giving three
    // decimals.
    EXPECT_EQ(GeneralNumberText(Fixed4::fromUnits(12345678901230)), QStringLiteral("1234567890,123"));
    EXPECT_EQ(GeneralNumberText(Fixed4(7)), QStringLiteral("7"));
}

TEST(FormatPattern, NumberPatterns)
{
    test::ScopedLocale pin(kUs);
    const struct {
        double value;
        const char *pattern;
        const char *text;
    } cases[] = {
        {0.04, "#0.0", "0.0"},          {12.25, "#0.0", "12.3"},       {-3, "#0.0", "-3.0"},
        {12345.6, "#0.0", "12345.6"},   {42, "#00000", "00042"},       {1234567, "#00000", "1234567"},
        {7, "00", "07"},                {123, "00", "123"},            {12345, "00 000", "12 345"},
        {7, "00 000", "00 007"},        {12345.67, "#,#,#0.0", "12,345.7"}, {2.5, "#0", "3"},
        {-2.5, "#0", "-3"},             {0.125, "#0.00", "0.13"},      {1.005, "#0.00", "1.01"},
        {-12.5, "000.0", "-012.5"},     {9.99, "#0.0", "10.0"},        {5, "0000", "0005"},
        {3.25, "#0.##", "3.25"},        {3.2, "#0.##", "3.2"},         {-0.04, "#0.0", "0.0"},
    };
    // Halves round away from zero (2.5 to "3", -2.5 to "-3"); 1.005, stored as a double just below
    // 1.005, still gives "1.01"; -0.04 rounds to "0.0" with no minus sign.
    for (const auto &c : cases)
        EXPECT_EQ(FormatPattern(c.value, QString::fromLatin1(c.pattern)), QString::fromLatin1(c.text))
            << c.value << " " << c.pattern;
}

TEST(FormatPattern, RegionalSeparators)
{
    test::ScopedLocale pin(kDe);
    EXPECT_EQ(FormatPattern(12345.67, QStringLiteral("#,##0.0")), QStringLiteral("12.345,7"));
    EXPECT_EQ(FormatPattern(0.5, QStringLiteral("#0.00")), QStringLiteral("0,50"));
}

TEST(FormatDateTime, TokenRules)
{
    test::ScopedLocale pin(kUs);
    const QDateTime t(QDate(2012, 5, 7), QTime(9, 4, 3));
    const struct {
        const char *pattern;
        const char *text;
    } cases[] = {
        {"hh:nn:ss", "09:04:03"},
        {"hh:mm:ss", "09:04:03"},     // "mm" right after an hour token is minutes
        {"dd/mm/yyyy", "07/05/2012"}, // otherwise the month
        {"yyyymmdd_HHmmss", "20120507_090403"},
        {"dd-mm-yy", "07-05-12"},
        {"hh-mm", "09-04"},
        {"HH.nn x", "09.04 x"},
    };
    // In "yyyymmdd_HHmmss" the first mm follows yyyy and is the month, the second follows HH and
    // is minutes; "x" is copied as it stands.
    for (const auto &c : cases)
        EXPECT_EQ(FormatDateTime(t, QString::fromLatin1(c.pattern)), QString::fromLatin1(c.text)) << c.pattern;
    const QDateTime evening(QDate(2012, 5, 7), QTime(23, 59, 0));
    EXPECT_EQ(FormatDateTime(evening, QStringLiteral("hh:nn")), QStringLiteral("23:59"));
}

TEST(ReadNumber, RegionalFormat)
{
    test::ScopedLocale pin(kUs);
    EXPECT_EQ(ReadNumber(QStringLiteral(" 12.5 ")), 12.5);
    EXPECT_EQ(ReadNumber(QStringLiteral("-3")), -3.0);
    EXPECT_EQ(ReadNumber(QStringLiteral("+7")), 7.0);
    // Exponents, the US group separator "12,5" and signs or dots without digits are all refused.
    for (const char *bad : {"", " ", "-", ".", "12a", "1.2.3", "12,5", "1e5"})
        EXPECT_FALSE(ReadNumber(QString::fromLatin1(bad)).has_value()) << bad;
    // Nested inside pin; destroyed first, so the US locale returns before pin restores the
    // original.
    test::ScopedLocale de(kDe);
    EXPECT_EQ(ReadNumber(QStringLiteral("12,5")), 12.5);
    EXPECT_FALSE(ReadNumber(QStringLiteral("12.5")).has_value());
}

TEST(WholeNumbers, HalfToEvenWithRangeError)
{
    // Half to even: 2.5 gives 2, 3.5 gives 4; 32767.5 would round to 32768, past the int16 range,
    // so it gives nothing.
    EXPECT_EQ(ToInt16(2.5), std::int16_t(2));
    EXPECT_EQ(ToInt16(3.5), std::int16_t(4));
    EXPECT_EQ(ToInt16(-2.5), std::int16_t(-2));
    EXPECT_EQ(ToInt16(32767.4), std::int16_t(32767));
    EXPECT_FALSE(ToInt16(32767.5).has_value());
    EXPECT_FALSE(ToInt16(-32768.6).has_value());
    EXPECT_EQ(ToByte(255.49), std::uint8_t(255));
    EXPECT_FALSE(ToByte(-0.6).has_value());
    // -0.4 rounds to 0 and fits, while -0.6 rounds to -1, below the byte range.
    EXPECT_EQ(ToByte(-0.4), std::uint8_t(0));
    EXPECT_FALSE(ToInt32(2147483648.0).has_value());
    EXPECT_FALSE(ToInt32(std::nan("")).has_value());
}

TEST(Fixed4, ExactDecimals)
{
    // The quotient is not exactly 15000 as a double, yet it gives 150000000 units, i.e.
    // 15000.0000.
    EXPECT_EQ(Fixed4::fromDouble(0.15 / 0.00001)->units(), 150000000);
    EXPECT_EQ(Fixed4::fromDouble(1.23456)->units(), 12346);
    EXPECT_EQ(Fixed4::fromDouble(-1.23454)->units(), -12345);
    EXPECT_FALSE(Fixed4::fromDouble(1e300).has_value());
    EXPECT_EQ(Fixed4(3).toDouble(), 3.0);
}
