// The life-data, diagnostic-faults, diagnostic-values and error-stack lists of
// the variable dictionary and the error texts of
// the BMI error codes (BmiErrorCodeText). The expected texts below are copied
// from the documented tables by hand, independently of the generated tables.
#include "core/globals.h"
#include "dictionary/datapool.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tarvo {
namespace {

// Turns QString into std::string so that gtest prints readable values when a comparison fails.
std::string S(const QString &s) { return s.toStdString(); }

// Every field that a row of the documented tables gives.
struct Expected {
    // The field order must match the positional brace rows used in the tests: handle, name, type,
    // read, write, unit, div, mul, lower, upper, format, password, tooltip. Neighbouring fields of
    // the same type, such as div and mul, would swap without a compile error.
    int handle;
    const char *name;
    int type;
    int read;
    int write;
    const char *unit;
    double div;
    double mul;
    double lower;
    double upper;
    const char *format;
    bool password;
    const char *tooltip;
};

// Checks one row at a 1-based position against every table field, and also checks that lookup by
// the item's key gives the same item back. It expects no composite (BMIvarNhandle 0) and a default
// last value, as all rows in these four lists have.
void ExpectRow(const BmiVarList &list, int position, const Expected &e)
{
    // Each failure inside the helper reports the position and handle, since the same EXPECT lines
    // run for every row.
    SCOPED_TRACE("position " + std::to_string(position) + ", handle " + std::to_string(e.handle));
    const BmiVarPtr v = list.Item(position);
    // A fatal assertion here returns only from ExpectRow, so the calling test goes on with its
    // next row.
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->BMIvarHandle, e.handle);
    // The stored key must equal the key made from the handle, for example 421 gives "H0421", as
    // checked in LifeDataCountKeysAndOrder.
    EXPECT_EQ(S(v->Key()), S(clsBMIvar::HandleKey(e.handle)));
    EXPECT_EQ(list.Item(v->Key()), v);
    EXPECT_EQ(S(v->BMIvarName), std::string(e.name));
    EXPECT_EQ(v->BMIvarType, e.type);
    EXPECT_EQ(v->BMIvarReadLevel, e.read);
    EXPECT_EQ(v->BMIvarWriteLevel, e.write);
    EXPECT_EQ(S(v->BMIvarUnit), std::string(e.unit));
    EXPECT_EQ(v->BMIvarDivTo, e.div);
    EXPECT_EQ(v->BMIvarMulTo, e.mul);
    EXPECT_EQ(v->BMIvarLowerRange, e.lower);
    EXPECT_EQ(v->BMIvarUpperRange, e.upper);
    EXPECT_EQ(S(v->BMIvarFormat), std::string(e.format));
    EXPECT_EQ(v->BMIdynPassword, e.password);
    EXPECT_EQ(S(v->BMIvarTooltip), std::string(e.tooltip));
    EXPECT_EQ(v->BMIvarNhandle, 0);
    EXPECT_EQ(v->BMIvarLastValue, Fixed4());
}

// The BMI window's listing and writing rules.
bool Listed(const clsBMIvar &v, int level) { return v.BMIvarReadLevel >= 0 && v.BMIvarReadLevel <= level; }
// Both rules reject a negative level, so a write level of -1 is never writable at any user level;
// otherwise an item counts when its level does not exceed the given level.
bool Writable(const clsBMIvar &v, int level) { return v.BMIvarWriteLevel >= 0 && v.BMIvarWriteLevel <= level; }

int CountListed(const BmiVarList &list, int level)
{
    int n = 0;
    for (const BmiVarPtr &v : list)
        n += Listed(*v, level) ? 1 : 0;
    return n;
}

// Keeps the list order, so comparing against a literal vector checks both which items can be
// written and their order.
std::vector<int> WritableHandles(const BmiVarList &list, int level)
{
    std::vector<int> handles;
    for (const BmiVarPtr &v : list)
        if (Writable(*v, level))
            handles.push_back(v->BMIvarHandle);
    return handles;
}

std::vector<int> Handles(const BmiVarList &list)
{
    std::vector<int> handles;
    for (const BmiVarPtr &v : list)
        handles.push_back(v->BMIvarHandle);
    return handles;
}

// Keys are distinct, five characters long, and each finds its own item.
void ExpectKeysUnique(const BmiVarList &list)
{
    // insert().second is false for a key already seen, and that reports the duplicate.
    std::set<std::string> keys;
    // Goes through the 1-based positions from 1 to Count inclusive, the same positions that
    // ExpectRow uses.
    for (int i = 1; i <= list.Count(); ++i) {
        const BmiVarPtr v = list.Item(i);
        ASSERT_NE(v, nullptr);
        const QString key = v->Key();
        EXPECT_EQ(key.size(), 5) << S(key);
        EXPECT_TRUE(keys.insert(S(key)).second) << "duplicate key " << S(key);
        EXPECT_EQ(list.Item(key), v) << S(key);
    }
    // With no duplicates, the number of distinct keys equals the item count.
    EXPECT_EQ(int(keys.size()), list.Count());
}

// Builds the four lists of this test fresh, without the other fillers, and
// puts back whatever the globals held before.
class LifeDataDiagTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The slots of m_saved are filled in a fixed order, and TearDown reads them back by the
        // same indexes.
        m_saved = {colLifeData, colDiagnostic, colOther, colErrorStack};
        Build();
    }
    void TearDown() override
    {
        colLifeData = m_saved[0];
        colDiagnostic = m_saved[1];
        colOther = m_saved[2];
        colErrorStack = m_saved[3];
        // Clears any current definition a test left behind, as the filler test does.
        CurrentBMIvar.reset();
    }
    // Each list gets a new empty object before its filler runs, so calling Build again gives the
    // same counts and does not add a second copy of the rows.
    static void Build()
    {
        colLifeData = std::make_shared<BmiVarList>();
        colDiagnostic = std::make_shared<BmiVarList>();
        colOther = std::make_shared<BmiVarList>();
        colErrorStack = std::make_shared<BmiVarList>();
        LoadLifeDataVars();
        LoadDiagnosticVars();
        LoadOtherVars();
        LoadErrorStackVars();
    }

private:
    // Holds colLifeData, colDiagnostic, colOther and colErrorStack, in that order.
    std::array<VarListPtr, 4> m_saved;
};

// ---------------------------------------------------------------- fillers

TEST_F(LifeDataDiagTest, FillersLeaveCurrentEmptyAndRebuildGivesSameCounts)
{
    EXPECT_EQ(CurrentBMIvar, nullptr);
    EXPECT_EQ(colLifeData->Count(), 44);
    EXPECT_EQ(colDiagnostic->Count(), 169);
    EXPECT_EQ(colOther->Count(), 32);
    EXPECT_EQ(colErrorStack->Count(), 40);

    // Set on purpose so the rebuild can show that the fillers reset it to null.
    CurrentBMIvar = std::make_shared<clsBMIvar>();
    Build();
    EXPECT_EQ(CurrentBMIvar, nullptr);
    EXPECT_EQ(colLifeData->Count(), 44);
    EXPECT_EQ(colDiagnostic->Count(), 169);
    EXPECT_EQ(colOther->Count(), 32);
    EXPECT_EQ(colErrorStack->Count(), 40);
}

// ---------------------------------------------------------------- life data

TEST_F(LifeDataDiagTest, LifeDataCountKeysAndOrder)
{
    const BmiVarList &l = *colLifeData;
    ASSERT_EQ(l.Count(), 44);
    ExpectKeysUnique(l);
    EXPECT_EQ(S(l.Item(1)->Key()), "H0421");
    EXPECT_EQ(S(l.Item(15)->Key()), "H0420");
    for (int i = 19; i <= 28; ++i)
        EXPECT_EQ(l.Item(i)->BMIvarHandle, 390 + (i - 19));
    EXPECT_EQ(S(l.Item(44)->Key()), "H0354");
    ASSERT_NE(l.Item(QStringLiteral("H0420")), nullptr);
    EXPECT_EQ(S(l.Item(QStringLiteral("H0420"))->BMIvarName), "Cumulated operating time");

    // The full handle order of the life-data page; it is not sorted, and handle 414 also appears
    // in colOther.
    const std::vector<int> order = {421, 422, 339, 423, 424, 425, 418, 817, 401, 402, 384, 409, 411, 426, 420,
                                    408, 417, 382, 390, 391, 392, 393, 394, 395, 396, 397, 398, 399, 388, 813,
                                    419, 413, 769, 770, 771, 772, 773, 814, 815, 414, 485, 489, 490, 354};
    EXPECT_EQ(Handles(l), order);
}

TEST_F(LifeDataDiagTest, LifeDataRowsFieldByField)
{
    const BmiVarList &l = *colLifeData;
    ASSERT_EQ(l.Count(), 44);
    // First and last rows.
    ExpectRow(l, 1, {421, "Temp. sensor 1 max", 6, 0, 2, "°C", 10, 0, 0, 4000, "", false, "Temp. sensor 1 max"});
    ExpectRow(l, 44, {354, "N° of communication error with the flange", 6, 0, 1, "", 0, 0, 0, 65535, "", false,
                      "DPH_NTW_LDM_ERR_COUNTER - updated every 5 minute, stored in EEPROM, kept at BMI reset"});
    // Irregular rows.
    ExpectRow(l, 3, {339, "Temp. BMS max (stored in BMI's EEPROM, not in flange)", 2, 0, 1, "°C", 0, 0, 0, 255, "",
                     false, "Temp, in BMS electronic of BMI, max"});
    // One of the three rows with password set, together with 417 and 382.
    ExpectRow(l, 6, {425, "First internal Iso Error", 6, 0, 1, "Days", 0, 0, 0, 65535, "ONLY DAYS", true,
                     "First internal Iso Error"});
    ExpectRow(l, 7, {418, "Cyles at full nameplate capacity", 6, 0, 2, "", 0, 0, 0, 65535, "", false,
                     "Kept for compatibility - at 100% Nameplate capacity"});
    // A read-only row (write level -1) whose div 80, mul 100 and format "#0" differ from the zero
    // defaults of most rows.
    ExpectRow(l, 8, {817, "Cyles at 80% nameplate capacity", 6, 0, -1, "", 80, 100, 0, 65535, "#0", false,
                     "Execute an Ignition Key cycle to update, in case cycles changed with TM"});
    ExpectRow(l, 14, {426, "Number of regen braking", 6, 0, 2, "", 0, 10, 0, 65535, "", false,
                      "Number of regen braking"});
    ExpectRow(l, 17, {417, "N° of failed cells per string (<- OCV at 80% after depolarization)", 2, 0, 1, "", 0, 0, 0,
                      40, "", true, "using OCV measured at 80% after depol. with DC heater"});
    ExpectRow(l, 18, {382, "N° of failed cells per string (<- OCV during charge with simultaneous eqz)", 2, 0, 1, "", 0,
                      0, 0, 40, "", true, "using OCV measured each 1% of charge"});
    ExpectRow(l, 19, {390, "Date of first cell failure", 2, 0, 2, "Days", 0, 0, 0, 255, "WEEKS", false,
                      "Date of first cell failure"});
    ExpectRow(l, 29, {388, "Warranty status", 2, 0, -1, "", 0, 0, 0, 255, "WARRANT", false,
                      "has been lost warranty due to long time with high delta failed cell?"});
    ExpectRow(l, 30, {813, "Usage below 20% SOC counter", 6, 0, 2, "", 0, 0, 0, 65535, "", false,
                      "n° of time with SOC below 20% coming from SOC above 30%"});
    ExpectRow(l, 37, {773, "SOCeoc - SOCknee last stored - 4", 4, 0, -1, "%", 0, 0, 0, 255, "#0.00", false,
                      "aging rating of the battery (EOC - OCVknee)"});
    ExpectRow(l, 40, {414, "Last reset: automatically done=>0; manually done=>1 (stored in LDM)", 2, 0, -1, "", 0, 0, 0,
                      1, "", false, "Manual Reasons= TM, pin2, pin10procedure"});
    // 4294967295.0 is 2^32 - 1, and a double holds it exactly, so the exact EXPECT_EQ on the upper
    // range holds.
    ExpectRow(l, 41, {485, "Communication frames exchanged properly", 10, 0, -1, "", 0, 0, 0, 4294967295.0, "", false,
                      "DPH_RDW_LDM_DATAOK_CNT - Counter of communication frame exchanged properly"});
}

TEST_F(LifeDataDiagTest, LifeDataLevelsTypesAndPasswords)
{
    const BmiVarList &l = *colLifeData;
    ASSERT_EQ(l.Count(), 44);
    // Read level 0 everywhere: the whole page is listed at every level.
    for (int level = 0; level <= 2; ++level)
        EXPECT_EQ(CountListed(l, level), 44) << "level " << level;
    EXPECT_TRUE(WritableHandles(l, 0).empty());
    // Exactly five rows have write level 1, and they come in list order.
    EXPECT_EQ(WritableHandles(l, 1), (std::vector<int>{339, 425, 417, 382, 354}));
    // 33 = the 5 rows of level 1 + the 28 rows of level 2 counted below; the other 11 rows are the
    // read-only ones, and 33 + 11 = 44.
    EXPECT_EQ(WritableHandles(l, 2).size(), 33u);

    std::vector<int> readOnly, password;
    std::map<int, int> types;
    int write2 = 0;
    for (const BmiVarPtr &v : l) {
        if (v->BMIvarWriteLevel == -1)
            readOnly.push_back(v->BMIvarHandle);
        if (v->BMIvarWriteLevel == 2)
            ++write2;
        if (v->BMIdynPassword)
            password.push_back(v->BMIvarHandle);
        ++types[v->BMIvarType];
        EXPECT_EQ(v->BMIvarNhandle, 0);
    }
    EXPECT_EQ(write2, 28);
    EXPECT_EQ(readOnly, (std::vector<int>{817, 388, 769, 770, 771, 772, 773, 414, 485, 489, 490}));
    EXPECT_EQ(password, (std::vector<int>{425, 417, 382}));
    // Type counts 17 + 5 + 19 + 3 = 44, one type per row.
    EXPECT_EQ(types, (std::map<int, int>{{2, 17}, {4, 5}, {6, 19}, {10, 3}}));
}

// ---------------------------------------------------------------- diagnostic

TEST_F(LifeDataDiagTest, DiagnosticPositionHandleAndCode)
{
    const BmiVarList &d = *colDiagnostic;
    ASSERT_EQ(d.Count(), 169);
    ExpectKeysUnique(d);
    for (int n = 1; n <= 169; ++n) {
        const BmiVarPtr v = d.Item(n);
        ASSERT_NE(v, nullptr);
        // Position n holds handle 118 + n, for example n = 1 gives 119 ("H0119") and n = 169 gives
        // 287 ("H0287").
        EXPECT_EQ(v->BMIvarHandle, 118 + n) << "position " << n;
        EXPECT_EQ(S(v->Key()), S(clsBMIvar::HandleKey(118 + n)));
        // The text of error code n equals the name of diagnostic position n;
        // ErrorCodeTextsWithoutDictionary shows that the text depends on colDiagnostic.
        EXPECT_EQ(S(BmiErrorCodeText(n)), S(v->BMIvarName)) << "code " << n;
        // The eight properties and the untouched defaults.
        EXPECT_EQ(v->BMIvarType, 0);
        EXPECT_EQ(v->BMIvarReadLevel, 0);
        EXPECT_EQ(v->BMIvarWriteLevel, -1);
        EXPECT_EQ(S(v->BMIvarFormat), "FAULTNORM");
        EXPECT_EQ(v->BMIvarDivTo, 0);
        EXPECT_EQ(v->BMIvarMulTo, 0);
        EXPECT_EQ(v->BMIvarLowerRange, 0);
        EXPECT_EQ(v->BMIvarUpperRange, 0);
        EXPECT_FALSE(v->BMIdynPassword);
        EXPECT_EQ(v->BMIvarNhandle, 0);
        EXPECT_FALSE(v->BMIvarName.isEmpty());
    }
    EXPECT_EQ(S(d.Item(1)->Key()), "H0119");
    EXPECT_EQ(S(d.Item(41)->Key()), "H0159");
    EXPECT_EQ(S(d.Item(84)->Key()), "H0202");
    EXPECT_EQ(S(d.Item(85)->Key()), "H0203");
    EXPECT_EQ(S(d.Item(169)->Key()), "H0287");
    // Read level 0 lists all 169 rows at every level, and write level -1 leaves none writable.
    for (int level = 0; level <= 2; ++level) {
        EXPECT_EQ(CountListed(d, level), 169);
        EXPECT_TRUE(WritableHandles(d, level).empty());
    }
}

TEST_F(LifeDataDiagTest, DiagnosticRowsFieldByField)
{
    const BmiVarList &d = *colDiagnostic;
    ASSERT_EQ(d.Count(), 169);
    // Fills the fields that every diagnostic row shares, so that only handle, name, unit and
    // tooltip vary from row to row.
    auto row = [](int handle, const char *name, const char *unit, const char *tooltip) {
        return Expected{handle, name, 0, 0, -1, unit, 0, 0, 0, 0, "FAULTNORM", false, tooltip};
    };
    // The unit "SW OFF " has a trailing blank here and at position 5, but not at position 2; the
    // two spellings are separate values, counted apart below.
    ExpectRow(d, 1, row(119, "Emergency", "SW OFF ", "Ignition reset"));
    ExpectRow(d, 2, row(120, "Crash", "SW OFF", "PC reset"));
    ExpectRow(d, 5, row(123, "Main switch supply", "SW OFF ", "Ignition reset"));
    ExpectRow(d, 6, row(124, "Main switch wrong seq. 1", "SW OFF", "Ignition reset"));
    ExpectRow(d, 22, row(140, "Battery temp. > (360°C or 340°C)", "NOTICE", "Reset Immediate"));
    ExpectRow(d, 23, row(141, "Disc.Relay open due to Tbatt.low (<210°C Typ)", "NOTICE", "Reset Immediate"));
    ExpectRow(d, 41, row(159, "Internal ISO", "SW OFF", "PC reset"));
    ExpectRow(d, 42, row(160, "External ISO", "DELAYED SW OFF",
                         "Reset Immediate since 18.01.06 delayed sw off (5min increased at 9min if first del_sw_off) "));
    ExpectRow(d, 61, row(179, "Meas DC heater curr not avaiable", "NOTICE", "Ignition reset"));
    ExpectRow(d, 84, row(202, "Meas temp. timeout", "NOTICE", "Ignition reset"));
    ExpectRow(d, 85, row(203, "Vehicle/battery CAN bus off", "NOTICE", "Reset Immediate"));
    ExpectRow(d, 89, row(207,
                         "Voltage < 2,3V/c for 1h with AC applied or All switches open: BMI is reset and DISCON is kept "
                         "open",
                         "NOTICE", "PC reset"));
    ExpectRow(d, 92, row(210, "Vehicle emergency", "SW OFF", "Ignition reset"));
    ExpectRow(d, 94, row(212, "SOC too high: Warning Check SOC consistency!  (Typ. 103,8)", "NOTICE", "PC reset"));
    ExpectRow(d, 95, row(213, "SOC too high: Reset BMI and then Discon. relay kept open (Typ. 103,9%)",
                         "DELAYED SW OFF", "PC reset"));
    ExpectRow(d, 100, row(218, "Chain*Monitoring*Unit detected problems", "SW OFF", "PC reset"));
    ExpectRow(d, 139, row(257, "OCV meas: TimeOut (60 min)OR constant SOC in 15 min ", "NOTICE", "PC reset"));
    ExpectRow(d, 147, row(265, "DC heater out of control", "NOTICE", "Reset Immediate"));
    ExpectRow(d, 158, row(276, "Charger not provide current (2A)even if PWM > 90%", "NOTICE", "Ignition reset"));
    ExpectRow(d, 160, row(278, "main switch on positive pole could be melted ", "NOTICE", "Reset Immediate"));
    ExpectRow(d, 165, row(283, "Please check number of failed cells: it is too high->could stop the batt.", "NOTICE",
                          "Reset Immediate"));
    ExpectRow(d, 169, row(287, "MBS asks to block discharge to reach EOC (24h expired);", "SW OFF", "Reset Immediate"));

    // Text lengths that the documentation names (in characters).
    EXPECT_EQ(d.Item(139)->BMIvarName.size(), 52);
    EXPECT_EQ(d.Item(94)->BMIvarName.size(), 58);
    EXPECT_EQ(d.Item(160)->BMIvarName.size(), 45);
    // 7 characters including the trailing blank, against 6 for the plain "SW OFF" at position 92.
    EXPECT_EQ(d.Item(5)->BMIvarUnit.size(), 7);
    EXPECT_EQ(d.Item(92)->BMIvarUnit.size(), 6);
}

TEST_F(LifeDataDiagTest, DiagnosticClassAndResetKindCounts)
{
    const BmiVarList &d = *colDiagnostic;
    ASSERT_EQ(d.Count(), 169);
    std::map<std::string, int> units, tooltips, units2, tooltips2;
    std::vector<int> swOffBlank, longNames;
    for (int n = 1; n <= 169; ++n) {
        const clsBMIvar &v = *d.Item(n);
        ++units[S(v.BMIvarUnit)];
        ++tooltips[S(v.BMIvarTooltip)];
        // units2 and tooltips2 count only positions 85 to 169, the second part of the table.
        if (n >= 85) {
            ++units2[S(v.BMIvarUnit)];
            ++tooltips2[S(v.BMIvarTooltip)];
        }
        if (v.BMIvarUnit == QStringLiteral("SW OFF "))
            swOffBlank.push_back(v.BMIvarHandle);
        if (v.BMIvarName.size() > 36)
            longNames.push_back(n);
    }
    const std::string longKind =
        "Reset Immediate since 18.01.06 delayed sw off (5min increased at 9min if first del_sw_off) ";
    // 71 + 52 + 2 + 27 + 17 = 169, so every row has one of these five unit texts.
    EXPECT_EQ(units, (std::map<std::string, int>{
                         {"NOTICE", 71}, {"SW OFF", 52}, {"SW OFF ", 2}, {"STATISTIC", 27}, {"DELAYED SW OFF", 17}}));
    // 106 + 37 + 25 + 1 = 169; the single long tooltip is the one at position 42.
    EXPECT_EQ(tooltips, (std::map<std::string, int>{
                            {"Ignition reset", 106}, {"Reset Immediate", 37}, {"PC reset", 25}, {longKind, 1}}));
    // 32 + 23 + 15 + 15 = 85, the number of rows from 85 to 169; the blank-ended "SW OFF " does
    // not occur there.
    EXPECT_EQ(units2, (std::map<std::string, int>{
                          {"NOTICE", 32}, {"STATISTIC", 23}, {"SW OFF", 15}, {"DELAYED SW OFF", 15}}));
    // 40 + 30 + 15 = 85 for the same rows, so the long tooltip at position 42 lies in the first
    // part.
    EXPECT_EQ(tooltips2,
              (std::map<std::string, int>{{"Ignition reset", 40}, {"Reset Immediate", 30}, {"PC reset", 15}}));
    // Only handles 119 and 123, at positions 1 and 5, carry the unit with the trailing blank.
    EXPECT_EQ(swOffBlank, (std::vector<int>{119, 123}));
    // 25 names are longer than the 36 characters of the BatteryData text
    // column, two of them in rows 1 to 84 (positions 23 and 43).
    EXPECT_EQ(longNames.size(), 25u);
    // Ensures three entries exist before longNames[2] is read below.
    ASSERT_GE(longNames.size(), 3u);
    EXPECT_EQ(longNames[0], 23);
    EXPECT_EQ(longNames[1], 43);
    EXPECT_GE(longNames[2], 85);
}

// ---------------------------------------------------------------- error texts

TEST_F(LifeDataDiagTest, ErrorCodeTexts)
{
    EXPECT_EQ(S(BmiErrorCodeText(1)), "Emergency");
    EXPECT_EQ(S(BmiErrorCodeText(2)), "Crash");
    EXPECT_EQ(S(BmiErrorCodeText(41)), "Internal ISO");
    EXPECT_EQ(S(BmiErrorCodeText(42)), "External ISO");
    EXPECT_EQ(S(BmiErrorCodeText(84)), "Meas temp. timeout");
    EXPECT_EQ(S(BmiErrorCodeText(100)), "Chain*Monitoring*Unit detected problems");
    EXPECT_EQ(S(BmiErrorCodeText(169)), "MBS asks to block discharge to reach EOC (24h expired);");
    // Codes without a text.
    EXPECT_TRUE(BmiErrorCodeText(0).isEmpty());
    EXPECT_TRUE(BmiErrorCodeText(170).isEmpty());
    EXPECT_TRUE(BmiErrorCodeText(255).isEmpty());
    EXPECT_TRUE(BmiErrorCodeText(-1).isEmpty());
    EXPECT_TRUE(BmiErrorCodeText(256).isEmpty());
    // Every code from 170 up to 255 is checked, not only the two ends.
    for (int code = 170; code <= 255; ++code)
        EXPECT_TRUE(BmiErrorCodeText(code).isEmpty()) << code;
    for (int code = 1; code <= 169; ++code)
        EXPECT_FALSE(BmiErrorCodeText(code).isEmpty()) << code;
}

TEST_F(LifeDataDiagTest, ErrorCodeTextsWithoutDictionary)
{
    // With no diagnostic list the lookup gives an empty text; TearDown puts the saved list back.
    colDiagnostic.reset();
    EXPECT_TRUE(BmiErrorCodeText(1).isEmpty());
    EXPECT_TRUE(BmiErrorCodeText(0).isEmpty());
    // An empty list gives no text either, even for code 1.
    colDiagnostic = std::make_shared<BmiVarList>();
    EXPECT_TRUE(BmiErrorCodeText(1).isEmpty());
}

// ---------------------------------------------------------------- diagnostic values

TEST_F(LifeDataDiagTest, OtherCountKeysAndOrder)
{
    const BmiVarList &o = *colOther;
    ASSERT_EQ(o.Count(), 32);
    ExpectKeysUnique(o);
    EXPECT_EQ(o.Item(QStringLiteral("H0318")), o.Item(1));
    EXPECT_EQ(o.Item(QStringLiteral("H0358")), o.Item(32));
    // Handle 297 belongs to the error stack, so colOther does not find it.
    EXPECT_EQ(o.Item(QStringLiteral("H0297")), nullptr);
    const std::vector<int> order = {318, 414, 428, 429, 433, 436, 818, 290, 289, 293, 291, 292, 294, 295, 296, 320,
                                    321, 322, 323, 324, 325, 714, 715, 716, 717, 718, 719, 720, 721, 722, 723, 358};
    EXPECT_EQ(Handles(o), order);
}

TEST_F(LifeDataDiagTest, OtherRowsFieldByField)
{
    const BmiVarList &o = *colOther;
    ASSERT_EQ(o.Count(), 32);
    ExpectRow(o, 1, {318, "Reason for last DIS open", 2, 0, 2, "", 0, 0, 0, 10, "DISOPEN", false,
                     "Reason for last DIS open"});
    ExpectRow(o, 32, {358, "N° of times errors has been cleared with CAN message", 6, 0, 2, "", 0, 0, 0, 65535, "",
                      false, "cleared with errors sw_off or delay_sw_off or notice active"});
    // Type 0 with a zero upper range, the only type-0 row of this page.
    ExpectRow(o, 7, {818, "PWM->Zero because delay sw off will open the switches(10s later)", 0, 0, 2, "", 0, 0, 0, 0,
                     "", false, "PWM for charge zeroed 10 sec before del switch off opens the switches"});
    // Read level 2 means it is listed only at level 2; write level -1 means it is never writable.
    ExpectRow(o, 8, {290, "Battery voltage error code", 2, 2, -1, "", 0, 0, 0, 100, "", false,
                     "Battery voltage error code"});
    ExpectRow(o, 16, {320, "S1 Switching cycle - mechanical", 10, 0, 2, "", 0, 0, 0, 500000, "", false,
                      "S1 Switching cycle - mechanical"});
    ExpectRow(o, 22, {714, "LAST Warning-BATTERY ALMOST EMPTY- set at SOC1 equal to ", 4, 0, -1, "", 10, 0, 0, 100000,
                      "#0.00", false, "Soc at -1 yellow threshold        DPH_RI_SOC_YELLOW_1"});
    ExpectRow(o, 23, {715, "-2° Warning -BATTERY ALMOST EMPTY- set at SOC1 equal to ", 4, 0, -1, "", 10, 0, 0, 100000,
                      "#0.00", false, "Soc at -2 yellow threshold        DPH_RI_SOC_YELLOW_2"});
    ExpectRow(o, 31, {723, "FIRST Warn.-BATTERY ALMOST EMPTY- set at SOC1 equal to ", 4, 0, -1, "", 10, 0, 0, 100000,
                      "#0.00", false, "Soc at -10 yellow threshold        DPH_RI_SOC_YELLOW_LAST"});
    // Eight blanks between "threshold" and the identifier.
    for (int i = 22; i <= 31; ++i) {
        const QString tip = o.Item(i)->BMIvarTooltip;
        EXPECT_TRUE(tip.contains(QStringLiteral("threshold        DPH_"))) << S(tip);
        EXPECT_FALSE(tip.contains(QStringLiteral("threshold         "))) << S(tip);
        EXPECT_TRUE(o.Item(i)->BMIvarName.endsWith(QStringLiteral("equal to "))) << i;
    }
}

TEST_F(LifeDataDiagTest, OtherLevelsAndTypes)
{
    const BmiVarList &o = *colOther;
    ASSERT_EQ(o.Count(), 32);
    // 24 rows are listed at levels 0 and 1, because the 8 rows with read level 2 (see read2)
    // appear only at level 2, and 24 + 8 = 32.
    EXPECT_EQ(CountListed(o, 0), 24);
    EXPECT_EQ(CountListed(o, 1), 24);
    EXPECT_EQ(CountListed(o, 2), 32);
    EXPECT_TRUE(WritableHandles(o, 0).empty());
    EXPECT_TRUE(WritableHandles(o, 1).empty());
    // Level 2 can write only these nine rows; the others have write level -1.
    EXPECT_EQ(WritableHandles(o, 2), (std::vector<int>{318, 818, 320, 321, 322, 323, 324, 325, 358}));
    std::map<int, int> types;
    std::vector<int> read2;
    for (const BmiVarPtr &v : o) {
        ++types[v->BMIvarType];
        if (v->BMIvarReadLevel == 2)
            read2.push_back(v->BMIvarHandle);
        EXPECT_TRUE(v->BMIvarUnit.isEmpty());
        EXPECT_EQ(v->BMIvarMulTo, 0);
        EXPECT_FALSE(v->BMIdynPassword);
    }
    // 1 + 14 + 10 + 1 + 6 = 32 rows, one type each.
    EXPECT_EQ(types, (std::map<int, int>{{0, 1}, {2, 14}, {4, 10}, {6, 1}, {10, 6}}));
    EXPECT_EQ(read2, (std::vector<int>{290, 289, 293, 291, 292, 294, 295, 296}));
}

TEST_F(LifeDataDiagTest, Handle414IsTheSameInLifeDataAndOther)
{
    const BmiVarPtr a = colLifeData->Item(QStringLiteral("H0414"));
    const BmiVarPtr b = colOther->Item(QStringLiteral("H0414"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The two pointers differ, yet the fields compared below match, so changing one table row
    // without the other would break this test.
    EXPECT_NE(a, b); // each list has a definition of its own
    EXPECT_EQ(a->BMIvarName, b->BMIvarName);
    EXPECT_EQ(a->BMIvarTooltip, b->BMIvarTooltip);
    EXPECT_EQ(a->BMIvarType, b->BMIvarType);
    EXPECT_EQ(a->BMIvarReadLevel, b->BMIvarReadLevel);
    EXPECT_EQ(a->BMIvarWriteLevel, b->BMIvarWriteLevel);
    EXPECT_EQ(a->BMIvarLowerRange, b->BMIvarLowerRange);
    EXPECT_EQ(a->BMIvarUpperRange, b->BMIvarUpperRange);
}

// ---------------------------------------------------------------- error stack

TEST_F(LifeDataDiagTest, ErrorStackRows)
{
    const BmiVarList &e = *colErrorStack;
    ASSERT_EQ(e.Count(), 40);
    ExpectKeysUnique(e);
    // Rows come in pairs: the odd position 2k - 1 holds handle 296 + k, and the even position 2k
    // holds handle 595 + k. For example k = 1 gives handles 297 and 596 at positions 1 and 2, and
    // k = 20 gives 316 and 615 at positions 39 and 40.
    for (int k = 1; k <= 20; ++k) {
        ExpectRow(e, 2 * k - 1, {296 + k, "", 2, 0, 2, "", 0, 0, 0, 255, "", false, ""});
        ExpectRow(e, 2 * k, {595 + k, "", 6, 0, 2, "", 0, 0, 0, 65535, "DAYS", false, ""});
    }
    EXPECT_EQ(S(e.Item(1)->Key()), "H0297");
    EXPECT_EQ(S(e.Item(2)->Key()), "H0596");
    EXPECT_EQ(S(e.Item(3)->Key()), "H0298");
    EXPECT_EQ(S(e.Item(39)->Key()), "H0316");
    EXPECT_EQ(S(e.Item(40)->Key()), "H0615");
    for (int level = 0; level <= 2; ++level)
        EXPECT_EQ(CountListed(e, level), 40);
    EXPECT_TRUE(WritableHandles(e, 0).empty());
    EXPECT_TRUE(WritableHandles(e, 1).empty());
    // All 40 rows have write level 2, so level 2 can write every one of them.
    EXPECT_EQ(WritableHandles(e, 2).size(), 40u);
}

} // namespace
} // namespace tarvo
