// Display texts of values: keywords, patterns, composites, failures.
#include "model/formats.h"

#include "core/globals.h"
#include "model/bmivar.h"
#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace tarvo;

namespace {

// Keeps the shared state the texts read in a known condition.
class FormatsTest : public ::testing::Test {
protected:
    // SetUp saves every global the formatting code reads and then sets known values. The MbsValues
    // suite relies on version 66, and MbsValuesNeedVersion66 lowers it. The composite helper
    // writes parts into MultiPartValue, and BatterySerialNumber writes BatteryIdText and
    // FormatBmiIndex, so clearing them here keeps one test's values out of the next.
    void SetUp() override
    {
        m_mbs = MbsSwVersion;
        m_parts = MultiPartValue;
        m_ids = BatteryIdText;
        m_index = FormatBmiIndex;
        MbsSwVersion = 66;
        MultiPartValue.fill(Fixed4(0));
        BatteryIdText.fill(QString());
        FormatBmiIndex = 0;
    }
    // Restores the saved globals even where a test changed them, so tests outside this fixture see
    // the values they had before.
    void TearDown() override
    {
        MbsSwVersion = m_mbs;
        MultiPartValue = m_parts;
        BatteryIdText = m_ids;
        FormatBmiIndex = m_index;
    }

private:
    // The copies have the same types and sizes as the globals they save (six parts, sixteen id
    // texts), so SetUp and TearDown can assign them whole.
    std::uint8_t m_mbs = 0;
    std::array<Fixed4, 6> m_parts{};
    std::array<QString, 16> m_ids{};
    std::int16_t m_index = 0;
};

// One row of a table. mul and div are the scaling given to BMIvarMulTo and BMIvarDivTo, and zero
// leaves that factor out. For example, div 10 turns raw 123 into 12.3, and mul 64.6 with div 1000
// turns raw 100 into 100 × 64.6 / 1000 = 6.46.
struct OutCase {
    const char *format;
    std::int16_t type;
    double mul, div;
    double raw;
    const char *expected; // nullptr: no text, an error to the caller
};

// Lets googletest print a failing case as its inputs, without the expected text.
std::ostream &operator<<(std::ostream &os, const OutCase &c)
{
    return os << '"' << c.format << "\" type " << c.type << " mul " << c.mul << " div " << c.div << " raw "
              << c.raw;
}

// Builds a fresh clsBMIvar with only format, type and scaling set, and returns BuildOutput's
// optional text. If Fixed4 cannot hold raw, the expectation fails and 0 is formatted instead, so
// the call still completes.
std::optional<QString> output(const char *format, double raw, std::int16_t type = BmiTypeU8, double mul = 0,
                              double div = 0)
{
    clsBMIvar v;
    v.BMIvarFormat = QString::fromLatin1(format);
    v.BMIvarType = type;
    v.BMIvarMulTo = mul;
    v.BMIvarDivTo = div;
    const auto f = Fixed4::fromDouble(raw);
    EXPECT_TRUE(f.has_value()) << raw;
    return v.BuildOutput(f.value_or(Fixed4(0)));
}

class KeywordTexts : public FormatsTest, public ::testing::WithParamInterface<OutCase> {};

TEST_P(KeywordTexts, Render)
{
    const auto c = GetParam();
    const auto text = output(c.format, c.raw, c.type, c.mul, c.div);
    // A null expected text means BuildOutput must return no value at all; an empty expected text
    // means it must return an empty string.
    if (c.expected) {
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, QString::fromUtf8(c.expected));
    } else {
        // googletest streams the message only when the expectation fails, which is exactly when
        // text holds a value, so the dereference is reached only then.
        EXPECT_FALSE(text.has_value()) << "got " << text->toStdString();
    }
}

// The type changes the text only for HEX, and the HEX rows name their types in full.
constexpr std::int16_t U8 = BmiTypeU8;

// With an empty format the scaled value is written in its shortest form, switching to an exponent
// for very large or small values: 1e12 × 1000 gives 1E+15 and 1.5 / 1e7 gives 1.5E-07. The two-way
// keywords test only whether the scaled value is zero. DISOPEN falls back to NONE for an unlisted
// code such as 14 or a fraction. NO32767 and NO32768 compare the raw value before scaling: raw
// 32767 with div 10 is NOT AVAIL, while 32766 scales to 3276.6.
INSTANTIATE_TEST_SUITE_P(
    PlainAndFlags, KeywordTexts,
    ::testing::Values(
        OutCase{"", U8, 0, 0, 12.5, "12.5"}, OutCase{"", U8, 0, 0, 0, "0"}, OutCase{"", U8, 0, 0, -0.5, "-0.5"},
        OutCase{"", U8, 0, 10, 123, "12.3"}, OutCase{"", U8, 64.6, 1000, 100, "6.46"},
        OutCase{"", U8, 1000, 0, 1e12, "1E+15"}, OutCase{"", U8, 0, 1e7, 1.5, "1.5E-07"},
        OutCase{"BOOL", U8, 0, 0, 0, "FALSE"}, OutCase{"BOOL", U8, 0, 0, 1, "TRUE"},
        OutCase{"BOOL", U8, 0, 0, -1, "TRUE"}, OutCase{"BOOL", U8, 0, 0, 0.5, "TRUE"},
        OutCase{"ONOFF", U8, 0, 0, 0, "OFF"}, OutCase{"ONOFF", U8, 0, 0, 0.5, "ON"},
        OutCase{"OPENCLOSE", U8, 0, 0, 0, "OPEN"}, OutCase{"OPENCLOSE", U8, 0, 0, -1, "CLOSE"},
        OutCase{"NORMEM", U8, 0, 0, 0, "NORMAL"}, OutCase{"NORMEM", U8, 0, 0, 1, "EMERGENCY"},
        OutCase{"FAULTNORM", U8, 0, 0, 0, ""}, OutCase{"FAULTNORM", U8, 0, 0, 0.5, "FAULT"},
        OutCase{"FAULTNORM", U8, 0, 10, 1, "FAULT"},  // the scaled value is tested, 0.1 is not 0
        OutCase{"bool", U8, 0, 0, 0, "bool"},          // keywords match case-sensitively
        OutCase{"DISOPEN", U8, 0, 0, 0, "NONE"}, OutCase{"DISOPEN", U8, 0, 0, 14, "NONE"},
        OutCase{"DISOPEN", U8, 0, 0, 9, "TARVO_MONITOR_RESET"}, OutCase{"DISOPEN", U8, 0, 0, 7, "SOC TOO HIGH (>106)"},
        OutCase{"DISOPEN", U8, 0, 0, 13, "CHAIN-MONITORING-UNIT"}, OutCase{"DISOPEN", U8, 0, 0, 1.5, "NONE"},
        OutCase{"NO32767", U8, 0, 10, 32767, "NOT AVAIL"}, OutCase{"NO32767", U8, 0, 10, -32767, "NOT AVAIL"},
        OutCase{"NO32767", U8, 0, 10, 32766, "3276.6"}, OutCase{"NO32767", U8, 0, 0, 32767, "NOT AVAIL"},
        OutCase{"NO32767", U8, 0, 0, 32768, "32768"}, OutCase{"NO32768", U8, 0, 100, -32768, "NOT AVAIL"},
        OutCase{"NO32768", U8, 0, 100, 32768, "NOT AVAIL"}, OutCase{"NO32768", U8, 0, 100, 1234, "12.34"},
        OutCase{"NO32768", U8, 0, 0, -32768, "NOT AVAIL"}, OutCase{"NO32768", U8, 0, 0, 32767, "32767"},
        OutCase{"BMI_COMPIL_APPL", U8, 0, 0, 0, "Pure Eletric Application"},
        OutCase{"BMI_COMPIL_APPL", U8, 0, 0, 1, "Hybrid Application"},
        OutCase{"BMI_COMPIL_APPL", U8, 0, 0, 2, "Generic application non defined"},
        OutCase{"BMI_COMPIL_APPL", U8, 0, 0, 0.5, "Generic application non defined"}));

// Scaling applies before the duration is split: 14400 × 250 / 1000 = 3600 s gives 01:00:00. TIME24
// hours run past 24, so 90000 s shows 25:00:00. The last TIME24 row needs 596524 × 3600 =
// 2147486400 s, above the largest signed 32-bit value, 2147483647; 596523 hours stay below it.
// SECONDS counts years of 31536000 s (365 days): 90061 = 86400 + 3661 gives 1 day 01:01:01. HOURS
// writes the fraction as minutes: 49.25 h gives 2 days 01.15. WEEKS shows fourteen times the
// value. DAYS says "day" for 0 and 1 and "days" from 2 on.
INSTANTIATE_TEST_SUITE_P(
    Durations, KeywordTexts,
    ::testing::Values(
        OutCase{"TIME24", U8, 0, 0, 3661, "01:01:01"}, OutCase{"TIME24", U8, 0, 0, 90000, "25:00:00"},
        OutCase{"TIME24", U8, 0, 0, 360000, "100:00:00"}, OutCase{"TIME24", U8, 0, 0, 0, "00:00:00"},
        OutCase{"TIME24", U8, 250, 1000, 14400, "01:00:00"},
        // Seconds round half to even; a remainder that goes up to 60 shows 60.
        OutCase{"TIME24", U8, 0, 0, 59.5, "00:00:60"}, OutCase{"TIME24", U8, 0, 0, 60.5, "00:01:00"},
        OutCase{"TIME24", U8, 0, 0, 61.5, "00:01:02"},
        OutCase{"TIME24", U8, 0, 0, 596523.0 * 3600, "596523:00:00"},
        OutCase{"TIME24", U8, 0, 0, 596524.0 * 3600, nullptr},  // hours x 3600 beyond 32 bits
        OutCase{"SECONDS", U8, 0, 0, 0, "00:00:00"}, OutCase{"SECONDS", U8, 0, 0, 59, "00:00:59"},
        OutCase{"SECONDS", U8, 0, 0, 90061, "1 day 01:01:01"},
        OutCase{"SECONDS", U8, 0, 0, 31536005, "1 year 00:00:05"},
        OutCase{"SECONDS", U8, 0, 0, 2 * 31536000.0 + 2 * 86400 + 3723, "2 years 2 days 01:02:03"},
        OutCase{"SECONDS", U8, 0, 0, 31536000.0 + 86400, "1 year 1 day 00:00:00"},
        OutCase{"HOURS", U8, 0, 0, 5.5, "0 day 05.30 hh:mm"}, OutCase{"HOURS", U8, 0, 0, 24, "1 day 00.00 hh:mm"},
        OutCase{"HOURS", U8, 0, 0, 49.25, "2 days 01.15 hh:mm"},
        OutCase{"WEEKS", U8, 0, 0, 3, "42"}, OutCase{"WEEKS", U8, 0, 0, 0.5, "7"},
        OutCase{"DAYS", U8, 0, 0, 0, "0 day"}, OutCase{"DAYS", U8, 0, 0, 1, "1 day"},
        OutCase{"DAYS", U8, 0, 0, 2, "2 days"}, OutCase{"DAYS", U8, 0, 0, 365, "1 year 0 day"},
        OutCase{"DAYS", U8, 0, 0, 370, "1 year 5 days"}, OutCase{"DAYS", U8, 0, 0, 730, "2 years 0 day"},
        OutCase{"ONLY DAYS", U8, 0, 0, 1234, "1234"}, OutCase{"ONLY DAYS", U8, 0, 10, 15, "1.5"}));

// The HEX width follows the type: two digits for U8, four for U16, eight for U32 and S32, one for
// Bit, and empty text for the unknown type 5. A value outside the type's range gives no text;
// 255.5 rounds half to even to 256 and fails. DECtoHEX writes no padding and no H and accepts 0 to
// 4294967295. "." writes the first hex digit and a dot; for two digits, the second follows in
// decimal (0x1A gives 1.10), and otherwise the remaining hex digits follow (0x1AB gives 1.AB). The
// last two rows overflow, since 1e10 × 1e300 is beyond any double.
INSTANTIATE_TEST_SUITE_P(
    HexAndVersions, KeywordTexts,
    ::testing::Values(
        OutCase{"HEX", BmiTypeU8, 0, 0, 10, "0AH"}, OutCase{"HEX", BmiTypeU16, 0, 0, 500, "01F4H"},
        OutCase{"HEX", BmiTypeS16, 0, 0, -1, "FFFFH"}, OutCase{"HEX", BmiTypeU32, 0, 0, 65536, "00010000H"},
        OutCase{"HEX", BmiTypeU32, 0, 0, 4294967295.0, "FFFFFFFFH"},
        OutCase{"HEX", BmiTypeS32, 0, 0, -1, "FFFFFFFFH"}, OutCase{"HEX", BmiTypeBit, 0, 0, 1, "1H"},
        OutCase{"HEX", 5, 0, 0, 10, ""},
        // A byte is taken half to even: 2.5 -> 2, 3.5 -> 4.
        OutCase{"HEX", BmiTypeU8, 0, 0, 2.5, "02H"}, OutCase{"HEX", BmiTypeU8, 0, 0, 3.5, "04H"},
        OutCase{"HEX", BmiTypeU8, 0, 0, 256, nullptr}, OutCase{"HEX", BmiTypeU8, 0, 0, -1, nullptr},
        OutCase{"HEX", BmiTypeU8, 0, 0, 255.5, nullptr},
        OutCase{"HEX", BmiTypeU16, 0, 0, 2147483648.0, nullptr},
        OutCase{"HEX", BmiTypeU32, 0, 0, 4294967296.0, nullptr},
        OutCase{"HEX", BmiTypeS32, 0, 0, -2147483649.0, nullptr},
        OutCase{"DECtoHEX", U8, 0, 0, 255, "FF"}, OutCase{"DECtoHEX", U8, 0, 0, 0, "0"},
        OutCase{"DECtoHEX", U8, 0, 0, 4294967295.0, "FFFFFFFF"}, OutCase{"DECtoHEX", U8, 0, 0, 2.5, "2"},
        OutCase{"DECtoHEX", U8, 0, 0, -1, nullptr}, OutCase{"DECtoHEX", U8, 0, 0, 4294967296.0, nullptr},
        OutCase{".", U8, 0, 0, 0x1A, "1.10"}, OutCase{".", U8, 0, 0, 0x1F, "1.15"},
        OutCase{".", U8, 0, 0, 0x23, "2.3"}, OutCase{".", U8, 0, 0, 0x10, "1.0"},
        OutCase{".", U8, 0, 0, 0x1AB, "1.AB"}, OutCase{".", U8, 0, 0, 5, "5."},
        OutCase{".", U8, 0, 0, 0xFFFFFFFF, "F.FFFFFFF"}, OutCase{".", U8, 0, 0, -1, nullptr},
        OutCase{".", U8, 0, 0, 4294967296.0, nullptr},
        OutCase{"WARRANT", U8, 0, 0, 0x1A, "WARRANTY NOT ACTIVE; LDM byte value is hex1A"},
        OutCase{"WARRANT", U8, 0, 0, 0x0A, "WARRANTY ACTIVE ; LDM byte value is hex0A"},
        OutCase{"WARRANT", U8, 0, 0, 0x1B, "WARRANTY ACTIVE, info not available from LDM"},
        OutCase{"WARRANT", U8, 0, 0, 256, nullptr}, OutCase{"WARRANT", U8, 0, 0, -1, nullptr},
        OutCase{"", U8, 1e300, 0, 1e10, nullptr},  // scaling overflow
        OutCase{"#0.0", U8, 1e300, 0, 1e10, nullptr}));

// WORD_DATE takes the month from the high byte and the day from the low byte, and 0 is NOT AVAIL.
// 0xFC1F shows the same mm=12 as 0x0C1F, so only part of the high byte counts. MBS_NBAT_EXP maps
// 16 to 0 and 17 to NOT AVAIL. In the MBS_PARAM rows, the balancing text follows the fourth hex
// digit from the right (0 to 5) and the Yes/No follows bit 0x0800, and 0x10800 reads the same as
// 0x0800.
INSTANTIATE_TEST_SUITE_P(
    MbsValues, KeywordTexts,  // with an MBS of version 66
    ::testing::Values(
        OutCase{"WORD_DATE", U8, 0, 0, 0, "NOT AVAIL"}, OutCase{"WORD_DATE", U8, 0, 0, 0x0C1F, "mm=12 dd=31"},
        OutCase{"WORD_DATE", U8, 0, 0, 0xFC1F, "mm=12 dd=31"}, OutCase{"WORD_DATE", U8, 0, 0, 0x0105, "mm=1 dd=5"},
        OutCase{"WORD_DATE", U8, 0, 0, 2147483648.0, nullptr},
        OutCase{"MBS_NBAT_EXP", U8, 0, 0, 17, "NOT AVAIL"}, OutCase{"MBS_NBAT_EXP", U8, 0, 0, 16, "0"},
        OutCase{"MBS_NBAT_EXP", U8, 0, 0, 15, "15"}, OutCase{"MBS_NBAT_EXP", U8, 0, 0, 0, "0"},
        OutCase{"MBS_NBAT_EXP", U8, 0, 0, -1, nullptr},
        OutCase{"MBS_COMPIL", U8, 0, 0, 16, "configuration unKnown"},
        OutCase{"MBS_COMPIL", U8, 0, 0, -1, "configuration unKnown"},
        OutCase{"MBS_COMPIL", U8, 0, 0, 2.5, "configuration unKnown"},
        OutCase{"MBS_PARAM", U8, 0, 0, 0x0800, "Standard balancing in discharge; IsoErrVerification in all=Yes"},
        OutCase{"MBS_PARAM", U8, 0, 0, 0x5000, "Balancing type is UnKnown; IsoErrVerification in all=No"},
        OutCase{"MBS_PARAM", U8, 0, 0, 0x1F00, "Balancing not active; IsoErrVerification in all=Yes"},
        OutCase{"MBS_PARAM", U8, 0, 0, 0x27FF, "Balancing only in charge; IsoErrVerification in all=No"},
        OutCase{"MBS_PARAM", U8, 0, 0, 0x3900, "Balancing at bus stop for EV; IsoErrVerification in all=Yes"},
        OutCase{"MBS_PARAM", U8, 0, 0, 0x4000, "Balancing only in discharge; IsoErrVerification in all=No"},
        OutCase{"MBS_PARAM", U8, 0, 0, 0x10800, "Standard balancing in discharge; IsoErrVerification in all=Yes"},
        OutCase{"MBS_PARAM", U8, 0, 0, 2147483648.0, nullptr}));

// A '0' forces a digit where '#' does not, and digits before the point grow as needed: 1234567
// with #00000 keeps all seven. Blanks in the pattern are copied: 12345 with "00 000" gives "12
// 345". Commas group thousands: 12345.67 with "#,#,#0.0" gives 12,345.7.
INSTANTIATE_TEST_SUITE_P(
    Patterns, KeywordTexts,
    ::testing::Values(
        OutCase{"#0.0", U8, 0, 0, 0.04, "0.0"}, OutCase{"#0.0", U8, 0, 0, 12.25, "12.3"},
        OutCase{"#0.0", U8, 0, 0, -3, "-3.0"}, OutCase{"#0.0", U8, 0, 0, 12345.6, "12345.6"},
        OutCase{"#00000", U8, 0, 0, 42, "00042"}, OutCase{"#00000", U8, 0, 0, 1234567, "1234567"},
        OutCase{"#000000", U8, 0, 0, 42, "000042"}, OutCase{"00", U8, 0, 0, 7, "07"},
        OutCase{"00", U8, 0, 0, 123, "123"}, OutCase{"#0.00", U8, 0, 100, 1234, "12.34"},
        OutCase{"#0.000", U8, 0, 0, 2.0005, "2.001"}, OutCase{"#0.0000", U8, 0, 100000, 123456, "1.2346"},
        // Patterns round a half away from zero, unlike the whole-number
        // conversions above.
        OutCase{"#0", U8, 0, 0, 2.5, "3"}, OutCase{"#0", U8, 0, 0, -2.5, "-3"},
        OutCase{"#0", U8, 0, 0, 3.5, "4"}, OutCase{"#0.0", U8, 0, 0, 0.25, "0.3"},
        OutCase{"00 000", U8, 0, 0, 12345, "12 345"}, OutCase{"00 000", U8, 0, 0, 7, "00 007"},
        OutCase{"#,#,#0.0", U8, 0, 0, 12345.67, "12,345.7"}));

// At version 65, even -1 and 2147483648, which fail at version 66, give NOT AVAIL. This shows the
// version is checked before any range.
TEST_F(FormatsTest, MbsValuesNeedVersion66)
{
    MbsSwVersion = 65;
    // Not even an out-of-range value is converted while the MBS is too old.
    for (const char *format : {"WORD_DATE", "MBS_NBAT_EXP", "MBS_COMPIL", "MBS_PARAM"})
        for (double raw : {0.0, 3.0, double(0x0C1F), -1.0, 2147483648.0})
            EXPECT_EQ(output(format, raw), QStringLiteral("NOT AVAIL")) << format << ' ' << raw;
}

// Every BMI_COMPIL value from 0 to 22 must have its own name after the 15-character prefix
// "Configuration: ". Any other value, including a fraction or a negative, falls back to the
// unknown text.
TEST_F(FormatsTest, ConfigurationNamesCoverTheirWholeValues)
{
    QSet<QString> bmiNames;
    for (int i = 0; i <= 22; ++i) {
        const auto text = output("BMI_COMPIL", i);
        ASSERT_TRUE(text.has_value());
        EXPECT_TRUE(text->startsWith(QStringLiteral("Configuration: "))) << text->toStdString();
        EXPECT_GT(text->size(), 15);
        EXPECT_NE(*text, QStringLiteral("Configuration: unKnown"));
        bmiNames.insert(*text);
    }
    // Twenty-three distinct texts for 23 values prove that no two values share a name.
    EXPECT_EQ(bmiNames.size(), 23);
    for (double other : {23.0, -1.0, 1.5, 1000.0})
        EXPECT_EQ(output("BMI_COMPIL", other), QStringLiteral("Configuration: unKnown")) << other;

    QSet<QString> mbsNames;
    int withIdWidth = 0;
    // MBS_COMPIL 0 to 15 must give sixteen distinct non-empty names, more than eight of which
    // mention 11 bit or 29 bit.
    for (int i = 0; i <= 15; ++i) {
        const auto text = output("MBS_COMPIL", i);
        ASSERT_TRUE(text.has_value());
        EXPECT_FALSE(text->isEmpty());
        EXPECT_NE(*text, QStringLiteral("configuration unKnown"));
        mbsNames.insert(*text);
        if (text->contains(QStringLiteral("11 bit")) || text->contains(QStringLiteral("29 bit")))
            ++withIdWidth;
    }
    EXPECT_EQ(mbsNames.size(), 16);
    EXPECT_GT(withIdWidth, 8);
}

// ---- Composites -------------------------------------------------------------

std::optional<QString> composite(std::int32_t handle, std::int16_t parts, double raw,
                                 std::initializer_list<double> further)
{
    // The further parts go into MultiPartValue from index 1, and raw is passed straight to
    // BuildOutput. With six entries, at most five further parts fit. fromDouble is dereferenced,
    // so every part must be representable.
    int k = 1;
    for (double p : further)
        MultiPartValue[size_t(k++)] = *Fixed4::fromDouble(p);
    clsBMIvar v;
    // The handle selects the composite, and BMIvarNhandle gives the number of further parts it
    // reads.
    v.BMIvarHandle = handle;
    v.BMIvarNhandle = parts;
    // Composites are built by handle: format and scaling do not apply.
    v.BMIvarFormat = QStringLiteral("HEX");
    v.BMIvarDivTo = 10;
    return v.BuildOutput(*Fixed4::fromDouble(raw));
}

// From these rows: a lead of 30 is followed by X and a dot before the last part; a lead of 80
// writes the parts with no dot and the last part unpadded; any other lead gets all parts and "
// WRONG ID". The first further part is written unpadded (1 stays 1), and the others are padded to
// two digits.
TEST_F(FormatsTest, BatteryId)
{
    EXPECT_EQ(composite(368, 4, 30, {12, 0, 85, 7}), QStringLiteral("30X120085.07"));
    EXPECT_EQ(composite(368, 4, 80, {12, 0, 85, 7}), QStringLiteral("801200857"));
    EXPECT_EQ(composite(368, 4, 31, {12, 0, 85, 7}), QStringLiteral("3112008507 WRONG ID"));
    EXPECT_EQ(composite(368, 4, 30, {1, 20, 8, 77}), QStringLiteral("30X12008.77"));
    EXPECT_EQ(composite(368, 4, 5, {1, 2, 3, 4}), QStringLiteral("051020304 WRONG ID"));
}

TEST_F(FormatsTest, BatterySerialNumber)
{
    // Raw is the low byte and the part is the high byte, written as five digits: 0x9C × 256 + 0x40
    // = 40000, and 0 × 256 + 7 gives 00007.
    EXPECT_EQ(composite(373, 1, 0x40, {0x9C}), QStringLiteral("40000"));
    EXPECT_EQ(composite(373, 1, 7, {0}), QStringLiteral("00007"));
    EXPECT_EQ(composite(373, 1, 255, {255}), QStringLiteral("65535"));

    // Two more characters follow the five digits only when the id text at FormatBmiIndex is of the
    // 80-led kind. The 30X id leaves the five digits alone.
    FormatBmiIndex = 5;
    BatteryIdText[5] = QStringLiteral("801200857");
    EXPECT_EQ(composite(373, 1, 0x40, {0x9C}), QStringLiteral("4000012"));
    BatteryIdText[5] = QStringLiteral("30X120085.07");
    EXPECT_EQ(composite(373, 1, 0x40, {0x9C}), QStringLiteral("40000"));

    // Each part must be a byte, and the BMI index must be one of the 16.
    FormatBmiIndex = 0;
    EXPECT_FALSE(composite(373, 1, 256, {0}).has_value());
    EXPECT_FALSE(composite(373, 1, 0, {256}).has_value());
    EXPECT_FALSE(composite(373, 1, -1, {0}).has_value());
    for (std::int16_t index : {std::int16_t(-1), std::int16_t(16)}) {
        FormatBmiIndex = index;
        EXPECT_FALSE(composite(373, 1, 0x40, {0x9C}).has_value()) << index;
    }
}

TEST_F(FormatsTest, DatesAndOtherComposites)
{
    // Handles 375 and 637 both write the raw value and two parts as two-digit fields joined by
    // "/".
    EXPECT_EQ(composite(375, 2, 5, {6, 10}), QStringLiteral("05/06/10"));
    EXPECT_EQ(composite(637, 2, 31, {12, 99}), QStringLiteral("31/12/99"));
    {
        // The "/" is written as is, not as the regional date separator.
        test::ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(composite(375, 2, 5, {6, 10}), QStringLiteral("05/06/10"));
    }
    // An unknown handle yields an empty text that is still a value, not a failure.
    EXPECT_EQ(composite(999, 1, 5, {6}), QString());
}

TEST_F(FormatsTest, RegionalDecimalSeparator)
{
    test::ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
    // In the German locale, plain, pattern and NO32767 texts all use a comma as the decimal point.
    EXPECT_EQ(output("", 12.5), QStringLiteral("12,5"));
    EXPECT_EQ(output("#0.0", 12.25), QStringLiteral("12,3"));
    EXPECT_EQ(output("NO32767", 32766, U8, 0, 10), QStringLiteral("3276,6"));
    // The hours and minutes of HoursToText are always separated by ".".
    EXPECT_EQ(output("HOURS", 5.5), QStringLiteral("0 day 05.30 hh:mm"));
}

TEST(DisplayHelpers, DirectCalls)
{
    EXPECT_EQ(SecondsToTime24(3661.0), QStringLiteral("01:01:01"));
    EXPECT_FALSE(SecondsToTime24(std::numeric_limits<double>::infinity()).has_value());
    EXPECT_EQ(SecondsToDuration(86400.0 * 2 + 0.25), QStringLiteral("2 days 00:00:00"));
    EXPECT_EQ(HoursToText(0), QStringLiteral("0 day 00.00 hh:mm"));
    EXPECT_EQ(WeeksToText(1.5), QStringLiteral("21"));
    EXPECT_EQ(DaysToText(366.7), QStringLiteral("1 year 1 day"));
}

} // namespace
