// The run window's texts and the bar of the space used.

#include "acquisition/acqdisplay.h"

#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tarvo;

TEST(AcqDisplay, ElapsedTimeCountsCalendarDaysAndHoursIndependently)
{
    struct Case {
        QDate start, today;
        std::int64_t ms;
        const char *text;
    };
    const Case cases[] = {
        // 31 Dec 23:00 to 1 Jan 01:00: one midnight, two hours.
        {QDate(2026, 12, 31), QDate(2027, 1, 1), 2 * 3600 * 1000, "1 days 02:00:00"},
        // 30 hours after a 10:00 start: the hours are not reduced.
        {QDate(2026, 5, 4), QDate(2026, 5, 5), 30LL * 3600 * 1000, "1 days 30:00:00"},
        {QDate(2026, 5, 4), QDate(2026, 5, 4), 59999, "0 days 00:00:59"},
        {QDate(2026, 5, 4), QDate(2026, 5, 4), 3599999, "0 days 00:59:59"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AcqElapsedText(c.start, c.today, c.ms), QString::fromLatin1(c.text)) << c.text;
    EXPECT_EQ(AcqElapsedInitialText(), QStringLiteral("0 days, 00:00:00"));
    EXPECT_EQ(AcqDataStatusInitialText(), QStringLiteral("0 samples - 0 Kb"));
}

TEST(AcqDisplay, DataStatusInBytesOnARemovableTargetAndKilobytesOnADisk)
{
    EXPECT_EQ(AcqDataStatusText(3, 12345, true), QStringLiteral("3 samples - 12,345 byte"));
    EXPECT_EQ(AcqDataStatusText(0, 86, true), QStringLiteral("0 samples - 86 byte"));
    EXPECT_EQ(AcqDataStatusText(5, 1264128, false), QStringLiteral("5 samples - 1,234.5 Kb"));
    EXPECT_EQ(AcqDataStatusText(1, 42, false), QStringLiteral("1 samples - 0.0 Kb"));
}

TEST(AcqDisplay, BarMaximumFollowsTheUnitOfTheLimit)
{
    struct Case {
        Fixed4 limit;
        bool removable;
        std::int64_t maximum;
    };
    const Case cases[] = {
        {Fixed4(1457664), true, 145766}, // units of 10 bytes
        {Fixed4(36), false, 36864},      // kilobytes up to 36 MB
        {Fixed4(37), false, 37},         // megabytes above
        {Fixed4::fromUnits(365000), false, 36}, // 36.5 MB is above 36: megabytes, 36.5 to the even 36
        {Fixed4(0), false, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AcqSpaceBarMaximum(c.limit, c.removable), c.maximum) << c.limit.toDouble();
}

TEST(AcqDisplay, SpaceUsedValueAndTooltip)
{
    const AcqSpaceBar kb = AcqSpaceUsed(1264128, Fixed4(36), false);
    EXPECT_EQ(kb.maximum, 36864);
    EXPECT_EQ(kb.value, 1234); // 1234.5 kilobytes: a half goes to the even neighbour
    EXPECT_EQ(kb.tooltip, QStringLiteral("1,234.5 Kb of 36 Mb"));

    const AcqSpaceBar mb = AcqSpaceUsed(5 * 1024 * 1024 + 600 * 1024, Fixed4(37), false);
    EXPECT_EQ(mb.maximum, 37);
    EXPECT_EQ(mb.value, 6);
    EXPECT_EQ(mb.tooltip, QStringLiteral("5,720.0 Kb of 37 Mb"));

    const AcqSpaceBar bytes = AcqSpaceUsed(12345, Fixed4(1457664), true);
    EXPECT_EQ(bytes.maximum, 145766);
    EXPECT_EQ(bytes.value, 1234);
    EXPECT_EQ(bytes.tooltip, QStringLiteral("12,345 byte of 1,457,664 byte"));
}

TEST(AcqDisplay, ABarBeyondTheIntRangeIsScaledByOnePowerOfTen)
{
    constexpr std::int64_t intMax = std::numeric_limits<int>::max();
    // A 4 TB removable volume: 4e11 units of 10 bytes, brought down by 1000.
    const AcqSpaceBar removable = AcqSpaceUsed(2'000'000'000'000LL, Fixed4(std::int64_t(4'000'000'000'000LL)), true);
    EXPECT_EQ(removable.maximum, 400'000'000);
    EXPECT_EQ(removable.value, 200'000'000);
    EXPECT_EQ(removable.tooltip, QStringLiteral("2,000,000,000,000 byte of 4,000,000,000,000 byte"));

    // A disk limit of 3e9 MB: divided by 10.
    const std::int64_t used = std::int64_t(1'500'000'000) * 1024 * 1024;
    const AcqSpaceBar disk = AcqSpaceUsed(used, Fixed4(std::int64_t(3'000'000'000LL)), false);
    EXPECT_EQ(disk.maximum, 300'000'000);
    EXPECT_EQ(disk.value, 150'000'000);
    EXPECT_LE(disk.maximum, intMax);

    // Just inside the range: unchanged.
    const AcqSpaceBar edge = AcqSpaceUsed(0, Fixed4(intMax), false);
    EXPECT_EQ(edge.maximum, intMax);
}

TEST(AcqDisplay, LimitInBytesAndTheEstimate)
{
    EXPECT_EQ(AcqLimitBytes(Fixed4(10000), true), 10000);
    EXPECT_EQ(AcqLimitBytes(Fixed4(30), false), 30LL * 1024 * 1024);
    EXPECT_EQ(AcqLimitBytes(Fixed4::fromUnits(5), false), 524); // half a thousandth of a megabyte, whole bytes
    EXPECT_EQ(AcqLimitBytes(Fixed4(std::int64_t(4'000'000'000'000LL)), false),
              std::int64_t(4'000'000'000'000LL) * 1024 * 1024);

    // (10000 − 128) bytes left × (1000 + 20) ms per 42 bytes: 239.76 s.
    EXPECT_EQ(AcqEstimateSeconds(10000, 128, 1000, 20, 42), 240.0);
    EXPECT_EQ(AcqEstimateSeconds(10000, 128, 0, 21, 42), 5.0); // 4.936 s
    EXPECT_FALSE(AcqEstimateSeconds(10000, 128, 1000, 20, 0).has_value());
}
