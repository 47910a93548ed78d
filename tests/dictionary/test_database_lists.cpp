// The two database column lists of the dictionary: counts, order, keys and the irregular rows, checked
// field by field against the documented tables.

#include "core/globals.h"
#include "dictionary/datapool.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QString>

#include <map>
#include <string>
#include <memory>
#include <vector>

namespace tarvo {
namespace {

// The fields the documented tables give.
struct Expected {
    // 1-based position in the list, as Item(int) counts from 1.
    int position;
    // "H" followed by the handle padded to four digits, for example handle 63 gives "H0063".
    const char *key;
    int handle;
    const char *name;
    int type;
    // Number of further handles that a composite value spans. For example, Battery ID at 368 with
    // 4 has no entries of its own for 369 to 372.
    int nhandle;
    // Divisor in the scaling; 0 skips the division. Raw 255 with divTo 10 gives 25.5.
    double divTo;
    // Multiplier in the scaling, applied before the division; 0 skips it. Raw 81 with mulTo 100
    // and divTo 80 gives 101.25.
    double mulTo;
    // Display format tag such as "#0.0", "WEEKS" or "ONLY DAYS"; RawToEng does not apply it.
    const char *format;
};

// Fetches the entry by position, then checks that lookup by its key returns the same pointer and
// that every field matches the expected row. The password flag must be set exactly when the handle
// is 425.
void ExpectRow(const BmiVarList &list, const Expected &e)
{
    // Each failure report names the position and key of the row that failed.
    SCOPED_TRACE(testing::Message() << "position " << e.position << " " << e.key);
    const BmiVarPtr v = list.Item(e.position);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Key().toStdString(), std::string(e.key));
    // Lookup by key must return the same shared definition, not a copy with equal fields.
    EXPECT_EQ(list.Item(QString::fromLatin1(e.key)), v);
    EXPECT_EQ(v->BMIvarHandle, e.handle);
    // Compared as std::string so that a failure prints the texts readably.
    EXPECT_EQ(v->BMIvarName.toStdString(), std::string(e.name));
    EXPECT_EQ(v->BMIvarType, e.type);
    EXPECT_EQ(v->BMIvarNhandle, e.nhandle);
    EXPECT_EQ(v->BMIvarDivTo, e.divTo);
    EXPECT_EQ(v->BMIvarMulTo, e.mulTo);
    EXPECT_EQ(v->BMIvarFormat.toStdString(), std::string(e.format));
    EXPECT_EQ(v->BMIdynPassword, e.handle == 425);
}

// Raw value through the definition's scaling.
double Eng(const BmiVarPtr &v, double raw)
{
    // RawToEng rewrites the value in place and reports success; a false return fails the test.
    double d = raw;
    EXPECT_TRUE(v->RawToEng(d));
    return d;
}

// The loaders fill the global lists, so each test first installs fresh empty lists and then loads
// them. TearDown drops them so that no test sees another test's definitions.
class DatabaseLists : public testing::Test {
protected:
    void SetUp() override
    {
        // Cleared first, so the tests can check that loading leaves no current definition behind.
        CurrentBMIvar.reset();
        colDatabaseV20Vars = std::make_shared<BmiVarList>();
        LoadServiceDbVars();
        colBatteryDataVars = std::make_shared<BmiVarList>();
        LoadBatteryDataVars();
    }
    void TearDown() override
    {
        colDatabaseV20Vars.reset();
        colBatteryDataVars.reset();
        CurrentBMIvar.reset();
    }
};

// Walks positions 1 to Count and checks that each key is five characters long, derives from the
// handle, is unique and finds the same item. The final size check confirms that no key was
// repeated.
void ExpectKeysWellFormedAndDistinct(const BmiVarList &list)
{
    QSet<QString> keys;
    for (int k = 1; k <= list.Count(); ++k) {
        const BmiVarPtr v = list.Item(k);
        ASSERT_NE(v, nullptr);
        const QString key = v->Key();
        EXPECT_EQ(key.size(), 5) << k;
        // arg(handle, 4, 10, '0') pads to four digits, so 425 gives "H0425".
        EXPECT_EQ(key.toStdString(), QStringLiteral("H%1").arg(v->BMIvarHandle, 4, 10, QLatin1Char('0')).toStdString()) << k;
        EXPECT_FALSE(keys.contains(key)) << "repeated key " << key.toStdString();
        keys.insert(key);
        // The list finds the item under the key it was added with.
        EXPECT_EQ(list.Item(key), v) << k;
    }
    // Equal only when every entry had a distinct key.
    EXPECT_EQ(keys.size(), list.Count());
}

// ---------------------------------------------------------------------------
// Service database.

TEST_F(DatabaseLists, ServiceDbCountFirstAndLast)
{
    const BmiVarList &list = *colDatabaseV20Vars;
    // The first and last rows anchor the list's order at both ends.
    ASSERT_EQ(list.Count(), 46);
    ExpectRow(list, {1, "H0351", 351, "Battery address", 2, 0, 0, 0, ""});
    ExpectRow(list, {46, "H0817", 817, "Cyles at 80% nameplate capacity", 6, 0, 80, 100, ""});
    // Loading must not leave any definition selected.
    EXPECT_EQ(CurrentBMIvar, nullptr);
}

TEST_F(DatabaseLists, ServiceDbIrregularRows)
{
    const BmiVarList &list = *colDatabaseV20Vars;
    ASSERT_EQ(list.Count(), 46);
    // Only rows that have a format, a scaling, a composite width or an unusual type or name are
    // listed here.
    const Expected rows[] = {
        {2, "H0368", 368, "Battery ID", 2, 4, 0, 0, ""},
        {3, "H0373", 373, "Battery serial number", 2, 1, 0, 0, ""},
        {4, "H0375", 375, "Delivery date", 2, 2, 0, 0, ""},
        {6, "H0379", 379, "DC/DC function active", 2, 0, 0, 0, "BOOL"},
        {7, "H0350", 350, "BMI serial number", 6, 0, 0, 0, ""},
        {8, "H0637", 637, "BMI SW Release Date", 2, 2, 0, 0, ""},
        {9, "H0317", 317, "BMI SW Version", 2, 0, 0, 0, "."},
        {11, "H0421", 421, "Temp. sensor 1 max", 6, 0, 10, 0, ""},
        {14, "H0424", 424, "Battery voltage min", 6, 0, 10, 0, ""},
        {15, "H0425", 425, "First internal Iso Error", 6, 0, 0, 0, "ONLY DAYS"},
        {16, "H0418", 418, "Cyles at Nameplate capacity", 6, 0, 0, 0, ""},
        {17, "H0401", 401, "Cum cap.(Uch < Ubat < Ufch)", 6, 0, 0, 0, ""},
        {22, "H0426", 426, "Number of regen braking", 6, 0, 0, 10, ""},
        {23, "H0420", 420, "Cumulated operating time", 6, 0, 0, 0, "ONLY DAYS"},
        {27, "H0382", 382, "Number of cell failed per string (<- OCV during charge with simultaneous eqz)", 2, 0, 0, 0, ""},
        {28, "H0390", 390, "Date of first cell failure", 2, 0, 0, 0, "WEEKS"},
        {37, "H0399", 399, "Date of tenth cell failure", 2, 0, 0, 0, "WEEKS"},
        {38, "H0320", 320, "S1 Switching cycle - mechanical", 10, 0, 0, 0, ""},
        {43, "H0325", 325, "S3 Switching cycle - electrical", 10, 0, 0, 0, ""},
        {44, "H0813", 813, "Usage below 20% SOC counter", 6, 0, 0, 0, ""},
        {45, "H0411", 411, "Number of end of Second charge detections", 6, 0, 0, 0, ""},
    };
    for (const Expected &e : rows)
        ExpectRow(list, e);
}

TEST_F(DatabaseLists, ServiceDbKeysDistinctAndOrdered)
{
    const BmiVarList &list = *colDatabaseV20Vars;
    ExpectKeysWellFormedAndDistinct(list);
    // List order, not sorted.
    const std::vector<int> handles = {351, 368, 373, 375, 378, 379, 350, 637, 317, 403, 421, 422,
                                      423, 424, 425, 418, 401, 402, 384, 409, 419, 426, 420, 413,
                                      408, 417, 382, 390, 391, 392, 393, 394, 395, 396, 397, 398,
                                      399, 320, 321, 322, 323, 324, 325, 813, 411, 817};
    // The count must match before the loop, or handles[k - 1] would read past the end.
    ASSERT_EQ(list.Count(), int(handles.size()));
    for (int k = 1; k <= list.Count(); ++k)
        EXPECT_EQ(list.Item(k)->BMIvarHandle, handles[k - 1]) << "position " << k;
}

TEST_F(DatabaseLists, ServiceDbAggregates)
{
    const BmiVarList &list = *colDatabaseV20Vars;
    // Counts types and collects the scaled positions, the composite positions and the password
    // handles in one pass.
    std::map<int, int> perType;
    std::vector<int> scaled, composites, password;
    for (int k = 1; k <= list.Count(); ++k) {
        const BmiVarPtr v = list.Item(k);
        ++perType[v->BMIvarType];
        // An entry counts as scaled if either factor is nonzero.
        if (v->BMIvarDivTo != 0 || v->BMIvarMulTo != 0)
            scaled.push_back(k);
        if (v->BMIvarNhandle != 0)
            composites.push_back(k);
        if (v->BMIdynPassword)
            password.push_back(v->BMIvarHandle);
        // Levels, texts and range are not given by the list: class defaults.
        EXPECT_EQ(v->BMIvarReadLevel, -1) << k;
        EXPECT_EQ(v->BMIvarWriteLevel, -1) << k;
        EXPECT_TRUE(v->BMIvarTooltip.isEmpty()) << k;
        EXPECT_TRUE(v->BMIvarUnit.isEmpty()) << k;
        EXPECT_EQ(v->BMIvarLowerRange, 0) << k;
        EXPECT_EQ(v->BMIvarUpperRange, 0) << k;
        // Every handle of this list lies in 317 to 817.
        EXPECT_GE(v->BMIvarHandle, 317) << k;
        EXPECT_LE(v->BMIvarHandle, 817) << k;
    }
    // 23 items of type 2, 17 of type 6 and 6 of type 10.
    EXPECT_EQ(perType, (std::map<int, int>{{2, 23}, {6, 17}, {10, 6}}));
    // Only items 11 to 14, 22 and 46 are scaled.
    EXPECT_EQ(scaled, (std::vector<int>{11, 12, 13, 14, 22, 46}));
    // Positions 2, 3, 4 and 8 hold the composites 368, 373, 375 and 637.
    EXPECT_EQ(composites, (std::vector<int>{2, 3, 4, 8}));
    EXPECT_EQ(password, (std::vector<int>{425}));
    // The further handles of the composites have no entry of their own.
    for (const char *key : {"H0369", "H0370", "H0371", "H0372", "H0374", "H0376", "H0377", "H0638", "H0639"})
        EXPECT_FALSE(list.Exists(QString::fromLatin1(key))) << key;
}

TEST_F(DatabaseLists, ServiceDbScalingExamples)
{
    const BmiVarList &list = *colDatabaseV20Vars;
    // Item 11 divides by 10: 255 / 10 = 25.5. Item 22 multiplies by 10: 8 x 10 = 80. Item 46 gives
    // 81 x 100 / 80 = 101.25.
    EXPECT_DOUBLE_EQ(Eng(list.Item(11), 255), 25.5);
    EXPECT_DOUBLE_EQ(Eng(list.Item(22), 8), 80);
    EXPECT_DOUBLE_EQ(Eng(list.Item(46), 81), 101.25);
    EXPECT_DOUBLE_EQ(Eng(list.Item(28), 3), 3); // "WEEKS" multiplies by 14 itself
}

// ---------------------------------------------------------------------------
// Battery-data database.

TEST_F(DatabaseLists, BatteryDataCountFirstAndLast)
{
    const BmiVarList &list = *colBatteryDataVars;
    // The battery list repeats the service list's first and last rows, at positions 1 and 132.
    ASSERT_EQ(list.Count(), 132);
    ExpectRow(list, {1, "H0351", 351, "Battery address", 2, 0, 0, 0, ""});
    ExpectRow(list, {132, "H0817", 817, "Cyles at 80% nameplate capacity", 6, 0, 80, 100, ""});
    EXPECT_EQ(CurrentBMIvar, nullptr);
}

TEST_F(DatabaseLists, BatteryDataIrregularRows)
{
    const BmiVarList &list = *colBatteryDataVars;
    ASSERT_EQ(list.Count(), 132);
    // Rows 89, 90, 127 and 128 with empty names belong to the error pairs checked in
    // BatteryDataErrorStackPairs.
    const Expected rows[] = {
        {2, "H0368", 368, "Battery ID", 2, 4, 0, 0, ""},
        {3, "H0373", 373, "Battery serial number", 2, 1, 0, 0, ""},
        {4, "H0375", 375, "Delivery date", 2, 2, 0, 0, ""},
        {8, "H0637", 637, "BMI SW Release Date", 2, 2, 0, 0, ""},
        {9, "H0317", 317, "BMI SW Version", 2, 0, 0, 0, "."},
        {14, "H0620", 620, "IX20 calibration state", 0, 0, 0, 0, "ONOFF"},
        {18, "H0592", 592, "Actual battery capacity", 10, 0, 36000, 0, "#0.0"},
        {23, "H0448", 448, "S2 -> Battery -", 0, 0, 0, 0, "OPENCLOSE"},
        {24, "H0449", 449, "S3 -> Battery +", 0, 0, 0, 0, "OPENCLOSE"},
        {27, "H0318", 318, "Reason for last DIS open", 2, 0, 0, 0, "DISOPEN"},
        {28, "H0119", 119, "Emergency", 0, 0, 0, 0, "NORMEM"},
        {30, "H0442", 442, "AC voltage", 4, 0, 0, 0, "NO32767"},
        {32, "H0440", 440, "UB voltage (pin 11)", 4, 0, 1000, 64.6, "#0.0"},
        {33, "H0063", 63, "12/24V recharge voltage", 4, 0, 1000, 64.52, "#0.0"},
        {34, "H0084", 84, "12/24V recharge voltage for cold Tamb", 4, 0, 1000, 64.52, "#0.0"},
        {35, "H0064", 64, "DC/DC operation time", 4, 0, 1000, 250, "TIME24"},
        {37, "H0061", 61, "Mains current max available", 2, 0, 5, 0, "#0.0"},
        {41, "H0616", 616, "Battery current X100", 4, 0, 100, 0, "NO32768"},
        {42, "H0619", 619, "Cumulated integral offset", 10, 0, 36000, 0, "#0.000"},
        {44, "H0507", 507, "Voltage min discharge", 4, 0, 10, 0, "#0.0"},
        {45, "H0504", 504, "PWM for battery charger (BC-T-3)", 6, 0, 1023, 100, "#0"},
        {47, "H0588", 588, "SOC when EOC was detected", 4, 0, 10, 0, ""},
        {48, "H0517", 517, "ISO res measured", 4, 0, 0, 0, ""},
        {51, "H0531", 531, "Measured DC heater current", 4, 0, 100, 0, "#0.00"},
        {66, "H0425", 425, "First internal Iso Error", 6, 0, 0, 0, "ONLY DAYS"},
        {73, "H0426", 426, "Number of regen braking", 6, 0, 0, 10, ""},
        {77, "H0417", 417, "Number of cell failed per string (<- OCV at 80% after depolarization)", 2, 0, 0, 0, ""},
        {78, "H0382", 382, "Number of cell failed per string (<- OCV during charge with simultaneous eqz)", 2, 0, 0, 0, ""},
        {88, "H0399", 399, "Date of tenth cell failure", 2, 0, 0, 0, "WEEKS"},
        {89, "H0297", 297, "", 2, 0, 0, 0, ""},
        {90, "H0596", 596, "", 6, 0, 0, 0, "ONLY DAYS"},
        {127, "H0316", 316, "", 2, 0, 0, 0, ""},
        {128, "H0615", 615, "", 6, 0, 0, 0, "ONLY DAYS"},
        {129, "H0707", 707, "Actual battery capacity -> SOC", 10, 0, 36000, 0, "#0.0"},
        {130, "H0813", 813, "Usage below 20% SOC counter", 6, 0, 0, 0, ""},
        {131, "H0411", 411, "Number of end of Second charge detections", 6, 0, 0, 0, ""},
    };
    for (const Expected &e : rows)
        ExpectRow(list, e);
}

TEST_F(DatabaseLists, BatteryDataErrorStackPairs)
{
    const BmiVarList &list = *colBatteryDataVars;
    ASSERT_EQ(list.Count(), 132);
    // Pair j has its code at 87 + 2j and its stamp at 88 + 2j. For j = 1 these are position 89
    // with handle 297 and position 90 with handle 596; for j = 20 they are 127 with 316 and 128
    // with 615.
    for (int j = 1; j <= 20; ++j) {
        SCOPED_TRACE(testing::Message() << "error " << j);
        const BmiVarPtr code = list.Item(87 + 2 * j);
        const BmiVarPtr stamp = list.Item(88 + 2 * j);
        ASSERT_NE(code, nullptr);
        ASSERT_NE(stamp, nullptr);
        EXPECT_EQ(code->BMIvarHandle, 296 + j);
        EXPECT_TRUE(code->BMIvarName.isEmpty());
        EXPECT_EQ(code->BMIvarType, 2);
        EXPECT_EQ(code->BMIvarDivTo, 0);
        EXPECT_EQ(code->BMIvarMulTo, 0);
        EXPECT_TRUE(code->BMIvarFormat.isEmpty());
        EXPECT_EQ(stamp->BMIvarHandle, 595 + j);
        EXPECT_TRUE(stamp->BMIvarName.isEmpty());
        EXPECT_EQ(stamp->BMIvarType, 6);
        EXPECT_EQ(stamp->BMIvarDivTo, 0);
        EXPECT_EQ(stamp->BMIvarMulTo, 0);
        EXPECT_EQ(stamp->BMIvarFormat.toStdString(), "ONLY DAYS");
    }
    // Forty entries with an empty name, and no others.
    int unnamed = 0;
    // 20 pairs give 40 unnamed entries, so an unnamed entry anywhere else would raise the count.
    for (int k = 1; k <= list.Count(); ++k)
        unnamed += list.Item(k)->BMIvarName.isEmpty() ? 1 : 0;
    EXPECT_EQ(unnamed, 40);
}

TEST_F(DatabaseLists, BatteryDataKeysDistinctAndOrdered)
{
    const BmiVarList &list = *colBatteryDataVars;
    ExpectKeysWellFormedAndDistinct(list);
    // Entries 1 to 88 in list order, not sorted.
    const std::vector<int> handles = {
        351, 368, 373, 375, 378, 379, 350, 637, 317, 463, 521, 522, 523, 620, 518, 520, 487, 592,
        403, 404, 437, 447, 448, 449, 450, 479, 318, 119, 550, 442, 439, 440, 63,  84,  64,  380,
        61,  95,  509, 510, 616, 619, 508, 507, 504, 502, 588, 517, 505, 473, 531, 474, 583, 536,
        537, 472, 480, 539, 540, 499, 542, 421, 422, 423, 424, 425, 418, 401, 402, 384, 409, 419,
        426, 420, 413, 408, 417, 382, 390, 391, 392, 393, 394, 395, 396, 397, 398, 399};
    // Guards the literal list, so the loop below never reads past its end.
    ASSERT_EQ(handles.size(), 88u);
    for (int k = 1; k <= 88; ++k)
        EXPECT_EQ(list.Item(k)->BMIvarHandle, handles[k - 1]) << "position " << k;
    // Entries 128 to 132, which have no column.
    const std::vector<int> tail = {615, 707, 813, 411, 817};
    // Position 128 is also the last error stamp, so this tail overlaps the pair range.
    for (int k = 128; k <= 132; ++k)
        EXPECT_EQ(list.Item(k)->BMIvarHandle, tail[k - 128]) << "position " << k;
}

TEST_F(DatabaseLists, BatteryDataAggregates)
{
    const BmiVarList &list = *colBatteryDataVars;
    std::vector<int> composites, password;
    for (int k = 1; k <= list.Count(); ++k) {
        const BmiVarPtr v = list.Item(k);
        if (v->BMIvarNhandle != 0)
            composites.push_back(k);
        if (v->BMIdynPassword)
            password.push_back(v->BMIvarHandle);
        // The documentation gives no levels, texts or range for this list: defaults.
        EXPECT_EQ(v->BMIvarReadLevel, -1) << k;
        EXPECT_EQ(v->BMIvarWriteLevel, -1) << k;
        EXPECT_TRUE(v->BMIvarTooltip.isEmpty()) << k;
        EXPECT_TRUE(v->BMIvarUnit.isEmpty()) << k;
        EXPECT_EQ(v->BMIvarLowerRange, 0) << k;
        EXPECT_EQ(v->BMIvarUpperRange, 0) << k;
        // Every handle of this list lies in 61 to 817.
        EXPECT_GE(v->BMIvarHandle, 61) << k;
        EXPECT_LE(v->BMIvarHandle, 817) << k;
        // No entry uses "HEX".
        EXPECT_NE(v->BMIvarFormat.toStdString(), "HEX") << k;
    }
    // The composites sit at the same positions as in the service list.
    EXPECT_EQ(composites, (std::vector<int>{2, 3, 4, 8}));
    EXPECT_EQ(password, (std::vector<int>{425}));
    for (const char *key : {"H0369", "H0370", "H0371", "H0372", "H0374", "H0376", "H0377", "H0638", "H0639"})
        EXPECT_FALSE(list.Exists(QString::fromLatin1(key))) << key;
}

TEST_F(DatabaseLists, BatteryDataScalingExamples)
{
    const BmiVarList &list = *colBatteryDataVars;
    // Entry 45: 1023 x 100 / 1023 = 100.
    EXPECT_DOUBLE_EQ(Eng(list.Item(45), 1023), 100);
    // Entry 32 multiplies by 64.6 before it divides by 1000.
    EXPECT_DOUBLE_EQ(Eng(list.Item(32), 1000), 64.6);
    // 36000 / 36000 = 1, with no multiplier.
    EXPECT_DOUBLE_EQ(Eng(list.Item(18), 36000), 1);
    // The last entry scales like the service list's item 46: 81 x 100 / 80 = 101.25.
    EXPECT_DOUBLE_EQ(Eng(list.Item(132), 81), 101.25);
}

// ---------------------------------------------------------------------------
// Both lists.

TEST_F(DatabaseLists, DefinitionsAreOwnedPerList)
{
    // The same handle in the two lists is two separate definitions.
    const BmiVarPtr a = colDatabaseV20Vars->Item(QStringLiteral("H0425"));
    // Both lists have an entry under H0425, yet the two pointers must differ.
    const BmiVarPtr b = colBatteryDataVars->Item(QStringLiteral("H0425"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
}

TEST_F(DatabaseLists, RefillIntoNewListsGivesSameCounts)
{
    // As a second InitDataPool pass does: new empty lists, filled again.
    colDatabaseV20Vars = std::make_shared<BmiVarList>();
    // The loaders fill whichever list object the global holds, so replacing it first keeps the new
    // counts from adding to the old ones.
    LoadServiceDbVars();
    colBatteryDataVars = std::make_shared<BmiVarList>();
    LoadBatteryDataVars();
    EXPECT_EQ(colDatabaseV20Vars->Count(), 46);
    EXPECT_EQ(colBatteryDataVars->Count(), 132);
    // The reload must also leave no definition selected.
    EXPECT_EQ(CurrentBMIvar, nullptr);
}

} // namespace
} // namespace tarvo
