// The live-page lists of the variable dictionary: the
// real-time list, the three monitoring views and the full monitoring list.
//
// Each test builds the lists it needs itself (a fresh list per global, then
// the filler), so it depends on no other list's filler; the globals are put
// back as they were afterwards.
#include "core/globals.h"
#include "dictionary/datapool.h"

#include <QSet>
#include <QString>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tarvo {
namespace {

// ---------------------------------------------------------------------------
// Helpers

// One definition as the documentation gives it.
struct Expected {
    // Handle that ExpectDefinition checks against BMIvarHandle and, through clsBMIvar::HandleKey,
    // against the row's key. It is also the number that HandleKey turns into "H" plus four digits.
    std::int32_t handle;
    // Compared via QString::fromUtf8, so the literal must be exact UTF-8 down to every blank.
    // Trailing blanks and doubled blanks in a name make the row differ.
    const char *name;
    // Compared as a plain number. Rows 728 and 709 give 8 and 10 here, and
    // MonitoringIrregularRanges expects BmiTypeS32 and BmiTypeU32 for them. Both tests pass only
    // while those constants keep those values.
    std::int16_t type;
    // ListedAt counts a row at level L when 0 <= read <= L. A negative read level keeps the row
    // out at every level.
    std::int16_t read;
    // The tests treat a row as writable when this is >= 0. Every row of the tables uses -1 for
    // rows nobody may write.
    std::int16_t write;
    const char *unit;
    // A divisor of 0 marks a row without that scaling; MonitoringFigures skips zeros when it
    // tallies divisors. Row 440 has 1000, and RawToEng turns raw 1000 into 64.6.
    double divTo;
    // Multiplier paired with divTo; 0 marks no multiplier, and MonitoringFigures skips it the same
    // way.
    double mulTo;
    // Lower bound. When both bounds are exactly 0, MonitoringFigures counts the row as unranged;
    // otherwise the upper bound must be strictly greater.
    double lower;
    double upper;
    // Display format, compared as an exact string. The empty string is a value in its own right
    // here, counted separately in MonitoringFigures.
    const char *format;
    bool password;
    // Compared exactly, trailing blanks included. For example, 625's tooltip ends in a blank, and
    // 751's realtime tooltip differs from the full list's.
    const char *tooltip;
};

// Compares every field of one definition with a table row. The ASSERT stops only this helper on a
// null pointer, so the calling test goes on to report its other failures. Doubles are compared
// with exact equality, so each literal must match the stored value bit for bit.
void ExpectDefinition(const BmiVarPtr &v, const Expected &e)
{
    ASSERT_NE(v, nullptr) << "handle " << e.handle;
    // Adds the handle to each failure reported below, so a mismatch in a long table names its row.
    SCOPED_TRACE("handle " + std::to_string(e.handle));
    EXPECT_EQ(v->BMIvarHandle, e.handle);
    EXPECT_EQ(v->BMIvarName, QString::fromUtf8(e.name));
    EXPECT_EQ(v->BMIvarType, e.type);
    EXPECT_EQ(v->BMIvarReadLevel, e.read);
    EXPECT_EQ(v->BMIvarWriteLevel, e.write);
    EXPECT_EQ(v->BMIvarUnit, QString::fromUtf8(e.unit));
    EXPECT_EQ(v->BMIvarDivTo, e.divTo);
    EXPECT_EQ(v->BMIvarMulTo, e.mulTo);
    EXPECT_EQ(v->BMIvarLowerRange, e.lower);
    EXPECT_EQ(v->BMIvarUpperRange, e.upper);
    EXPECT_EQ(v->BMIvarFormat, QString::fromUtf8(e.format));
    EXPECT_EQ(v->BMIdynPassword, e.password);
    // No live-page definition in these tables carries a second handle; each is expected with
    // BMIvarNhandle 0.
    EXPECT_EQ(v->BMIvarNhandle, 0);
    EXPECT_EQ(v->BMIvarTooltip, QString::fromUtf8(e.tooltip));
    // The key must be derived from the handle, or lookups by key in other lists would miss the
    // row.
    EXPECT_EQ(v->Key(), clsBMIvar::HandleKey(e.handle));
}

// Checks the definition at a 1-based position and under its key.
void ExpectAt(const BmiVarList &list, int position, const Expected &e)
{
    // Ties a table row both to its place in list order and to its key.
    SCOPED_TRACE("position " + std::to_string(position));
    const BmiVarPtr byPos = list.Item(position);
    ExpectDefinition(byPos, e);
    // Pointer identity, not just equal values: the positional and keyed lookups must reach the
    // same object.
    EXPECT_EQ(list.Item(clsBMIvar::HandleKey(e.handle)), byPos);
}

// The handles in list order.
std::vector<int> Handles(const BmiVarList &list)
{
    // Used to compare the whole order of a list against a literal vector.
    std::vector<int> out;
    for (const BmiVarPtr &v : list)
        out.push_back(v->BMIvarHandle);
    return out;
}

// Rows listed at an access level (0 <= read level <= level).
int ListedAt(const BmiVarList &list, int level)
{
    // Counts are cumulative. In colRealTime, 16 rows are at level 0, five more at level 1 give 21,
    // and one at level 2 gives 22.
    int n = 0;
    for (const BmiVarPtr &v : list)
        if (v->BMIvarReadLevel >= 0 && v->BMIvarReadLevel <= level)
            ++n;
    return n;
}

// Applies the predicate to the object itself, so the lambdas in the tests read fields directly.
int CountIf(const BmiVarList &list, const std::function<bool(const clsBMIvar &)> &pred)
{
    int n = 0;
    for (const BmiVarPtr &v : list)
        if (pred(*v))
            ++n;
    return n;
}

// Returns a set, so the comparisons in the tests ignore list order and fail only on a missing or
// extra handle.
std::set<int> HandlesIf(const BmiVarList &list, const std::function<bool(const clsBMIvar &)> &pred)
{
    std::set<int> out;
    for (const BmiVarPtr &v : list)
        if (pred(*v))
            out.insert(v->BMIvarHandle);
    return out;
}

// Every key is "H" and four digits, each key is the handle's, none twice, and
// every item is found under its key.
void ExpectKeysWellFormed(const BmiVarList &list)
{
    // Collects the keys seen so far to catch a repeat.
    QSet<QString> keys;
    // Walks by 1-based position instead of range-for, so the positional Item is exercised too.
    for (int i = 1; i <= list.Count(); ++i) {
        const BmiVarPtr v = list.Item(i);
        ASSERT_NE(v, nullptr);
        const QString key = v->Key();
        // Five characters means the handle fits in four digits. Handle 463 gives "H0463"; a handle
        // of 10000 would give "H10000" and fail here.
        EXPECT_EQ(key.size(), 5) << key.toStdString();
        // arg with width 4, base 10 and fill '0' pads the handle on the left. This is the form
        // HandleKey is expected to produce.
        EXPECT_EQ(key, QStringLiteral("H%1").arg(v->BMIvarHandle, 4, 10, QLatin1Char('0')));
        // The keyed lookup must return this very object, not another definition with the same
        // handle.
        EXPECT_EQ(list.Item(key), v) << key.toStdString();
        EXPECT_FALSE(keys.contains(key)) << "duplicate " << key.toStdString();
        keys.insert(key);
        EXPECT_EQ(v->BMIvarNhandle, 0);
    }
    // If any key repeated, the set would hold fewer entries than Count.
    EXPECT_EQ(keys.size(), list.Count());
}

// Builds fresh lists for the five live-page globals (and for nothing else),
// restoring every global afterwards.
class LiveLists : public ::testing::Test {
protected:
    // Copies the shared pointers of the five globals. The saved copy keeps each original list
    // alive while Build replaces the global, and TearDown puts it back.
    void SetUp() override
    {
        m_saved = {{&colRealTime, colRealTime},
                   {&colMonitoring, colMonitoring},
                   {&colMonitoringUI, colMonitoringUI},
                   {&colMonitoringTemp, colMonitoringTemp},
                   {&colMonitoringMisc, colMonitoringMisc}};
        m_savedCurrent = CurrentBMIvar;
        // Starting from null lets Build tell whether a filler itself left CurrentBMIvar set.
        CurrentBMIvar.reset();
    }
    // Restores every saved global and CurrentBMIvar, so later tests see the dictionary as it was
    // before this one.
    void TearDown() override
    {
        for (auto &[slot, previous] : m_saved)
            *slot = previous;
        CurrentBMIvar = m_savedCurrent;
    }

    // A new empty list in the global, then the filler; returns the list.
    static const BmiVarList &Build(VarListPtr &slot, void (*filler)())
    {
        // A new empty list on each call keeps counts from piling up across builds in one test. The
        // assignment drops the previous list unless something else still owns it, so a reference
        // returned earlier for the same slot must not be used after the slot is built again.
        slot = std::make_shared<BmiVarList>();
        // Fillers take no arguments and fill their global. That is why the global is replaced
        // before the call.
        filler();
        // EXPECT, not ASSERT, so the list is still returned and the caller's checks still run.
        EXPECT_EQ(CurrentBMIvar, nullptr) << "a filler must leave CurrentBMIvar empty";
        return *slot;
    }

    // Each accessor pairs one global with its filler. The five slots are distinct, so lists built
    // for different views in one test stay valid together.
    const BmiVarList &RealTime() { return Build(colRealTime, &LoadRealTimeVars); }
    const BmiVarList &Monitoring() { return Build(colMonitoring, &LoadMonitoringVars); }
    const BmiVarList &MonitoringUI() { return Build(colMonitoringUI, &LoadMonitoringUIVars); }
    const BmiVarList &MonitoringTemp() { return Build(colMonitoringTemp, &LoadMonitoringTempVars); }
    const BmiVarList &MonitoringMisc() { return Build(colMonitoringMisc, &LoadMonitoringMiscVars); }

private:
    // Pairs the address of each global with the list it held at SetUp.
    std::vector<std::pair<VarListPtr *, VarListPtr>> m_saved;
    // CurrentBMIvar as it was before the test, restored in TearDown.
    BmiVarPtr m_savedCurrent;
};

// ---------------------------------------------------------------------------
// colRealTime

TEST_F(LiveLists, RealTimeCountOrderAndKeys)
{
    const BmiVarList &l = RealTime();
    // ASSERT, so the positional lookups below never run past a shorter list.
    ASSERT_EQ(l.Count(), 22);
    // The full order, so any reordering of the filler shows up here, not as a mismatch at some row
    // position later.
    EXPECT_EQ(Handles(l), (std::vector<int>{463, 521, 522, 523, 518, 705, 625, 520, 519, 487, 405,
                                            406, 407, 488, 592, 593, 403, 404, 546, 678, 679, 751}));
    ExpectKeysWellFormed(l);
    // The first row's key is the padded form of handle 463.
    EXPECT_EQ(l.Item(1)->Key(), QStringLiteral("H0463"));
    EXPECT_EQ(l.Item(QStringLiteral("H0463")), l.Item(1));
    // A further handle of a composite is in no list.
    EXPECT_FALSE(l.Exists(QStringLiteral("H0369")));
}

// The positions follow the order checked in RealTimeCountOrderAndKeys. For example, position 10 is
// the tenth handle there, 487, and position 22 is the last, 751.
TEST_F(LiveLists, RealTimeRowsFieldByField)
{
    const BmiVarList &l = RealTime();
    ASSERT_EQ(l.Count(), 22);
    ExpectAt(l, 1, {463, "Battery temp. mean", 4, 0, -1, "°C", 10, 0, -400, 4000, "#0.0", false,
                    "if T1 and T2 valid and Tmean not=> check errors set"});
    ExpectAt(l, 6, {705, "Battery Current used to compute SOC", 8, 1, -1, "A", 10000, 0, 0, 0, "#0.0000", false,
                    "Battery curent plus offset"});
    ExpectAt(l, 7, {625, "Battery current Raw (from HV micro)", 4, 2, -1, "A", 10, 0, -3000, 4000, "#0.0", false,
                    "Battery current from HV micro "});
    // 487 is the only password row of this list, and it is writable from level 1.
    ExpectAt(l, 10, {487, "SOC", 4, 0, 1, "%", 10, 0, 0, 1000, "#0.00", true, "SOC"});
    ExpectAt(l, 11, {405, "SOC (LDM copy 1)", 2, 1, -1, "%", 0, 0, 0, 100, "", false, "SOC (LDM copy 1)"});
    ExpectAt(l, 15, {592, "Actual battery capacity", 10, 0, -1, "Ah", 36000, 0, 0, 0, "#0.0", false,
                     "Actual battery capacity"});
    ExpectAt(l, 17, {403, "Capacity fullcharged", 2, 0, 2, "Ah", 0, 0, 0, 0, "", false, "Capacity fullcharged"});
    ExpectAt(l, 19, {546, "Nameplate capacity of one string only ", 4, 0, -1, "Ah", 0, 0, 0, 0, "", false,
                     "Nameplate capacity per one string"});
    ExpectAt(l, 21, {679, "Regen braking exceeded limits (ONLY FOR SPECIAL BMI's SW)", 0, 0, 2, "", 0, 0, 0, 255,
                     "BOOL", false, "Regen braking exceeded limits (ONLY FOR SPECIAL BMI's SW)"});
    ExpectAt(l, 22, {751, "SOC(Current+100mA/s): SOC integral", 4, 0, -1, "%", 10, 0, 0, 1000, "#0.00", false,
                     "computed with real current, without offset DPH_RI_SOC_INTEGRAL "});
}

TEST_F(LiveLists, RealTimeLevelsAndWrites)
{
    const BmiVarList &l = RealTime();
    // 16 + 5 (the level-1 set below) + 1 (625) = 22. Every row has a read level between 0 and 2.
    EXPECT_EQ(ListedAt(l, 0), 16);
    EXPECT_EQ(ListedAt(l, 1), 21);
    EXPECT_EQ(ListedAt(l, 2), 22);
    EXPECT_EQ(HandlesIf(l, [](const clsBMIvar &v) { return v.BMIvarReadLevel == 1; }),
              (std::set<int>{705, 405, 406, 407, 593}));
    EXPECT_EQ(HandlesIf(l, [](const clsBMIvar &v) { return v.BMIvarReadLevel == 2; }), (std::set<int>{625}));
    // 487 is writable from level 1; 403 and 679 from level 2.
    EXPECT_EQ(HandlesIf(l, [](const clsBMIvar &v) { return v.BMIvarWriteLevel >= 0; }),
              (std::set<int>{487, 403, 679}));
    EXPECT_EQ(HandlesIf(l, [](const clsBMIvar &v) { return v.BMIdynPassword; }), (std::set<int>{487}));
}

// ---------------------------------------------------------------------------
// colMonitoringUI

TEST_F(LiveLists, MonitoringUICountOrderAndKeys)
{
    const BmiVarList &l = MonitoringUI();
    // ASSERT, so ExpectKeysWellFormed and the counts below always see a complete list.
    ASSERT_EQ(l.Count(), 48);
    ExpectKeysWellFormed(l);
    EXPECT_EQ(CountIf(l, [](const clsBMIvar &v) { return v.BMIvarType == BmiTypeBit; }), 27);
    // No row of this view has read level 1, so the counts at levels 0 and 1 are both 42. The six
    // level-2 rows then give 48.
    EXPECT_EQ(ListedAt(l, 0), 42);
    EXPECT_EQ(ListedAt(l, 1), 42);
    EXPECT_EQ(ListedAt(l, 2), 48);
    EXPECT_EQ(HandlesIf(l, [](const clsBMIvar &v) { return v.BMIvarReadLevel == 2; }),
              (std::set<int>{617, 591, 486, 559, 560, 561}));
    EXPECT_EQ(HandlesIf(l, [](const clsBMIvar &v) { return v.BMIvarWriteLevel >= 0; }),
              (std::set<int>{816, 591, 486}));
    // All three writable rows of this view need level 2.
    EXPECT_EQ(CountIf(l, [](const clsBMIvar &v) { return v.BMIvarWriteLevel == 2; }), 3);
    EXPECT_EQ(CountIf(l, [](const clsBMIvar &v) { return v.BMIdynPassword; }), 0);
}

// Positions refer to this view's own order, which differs from the full list's. Handle 440 is row
// 7 here and row 25 in colMonitoring.
TEST_F(LiveLists, MonitoringUIRowsFieldByField)
{
    const BmiVarList &l = MonitoringUI();
    ASSERT_EQ(l.Count(), 48);
    ExpectAt(l, 1, {550, "System enable from MBS", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, "System enable from MBS"});
    ExpectAt(l, 3, {442, "AC voltage", 4, 0, -1, "V", 0, 0, 0, 290, "NO32767", false, "AC voltage"});
    // divTo 1000 and mulTo 64.6 are the scaling pair that MonitoringUIScalingPairs converts.
    ExpectAt(l, 7, {440, "UB voltage (pin 11)", 4, 0, -1, "V", 1000, 64.6, 0, 500, "#0.0", false,
                    "UB voltage (pin 11)"});
    ExpectAt(l, 20, {616, "Battery current X100", 4, 0, -1, "A", 100, 0, -30000, 40000, "NO32768", false,
                     "Battery current X100"});
    ExpectAt(l, 22, {619, "Cumulated integral offset", 10, 0, -1, "Ah", 36000, 0, 0, 9180000, "#0.000", false,
                     "Cumulated integral offset"});
    ExpectAt(l, 23, {557, "Battery charge request (from charge CAN bus / NLGx)", 0, 0, -1, "", 0, 0, 0, 0, "BOOL",
                     false, "Battery charge request"});
    ExpectAt(l, 24, {831, "Battery charge request (from CAN bus of battery test equipment)", 0, 0, -1, "", 0, 0, 0, 0,
                     "BOOL", false, "Battery charge request from the CAN bus of the battery test equipment"});
    // Format "#0" here against "#0.0" in the full list: the one format difference listed for this
    // view.
    ExpectAt(l, 27, {504, "PWM for battery charger (BC-T-3)", 6, 0, -1, "%", 1023, 100, 0, 100, "#0", false,
                     "PWM for battery charger (BC-T-3)"});
    ExpectAt(l, 33, {816, "End of consec. first charge not followed by a second EOC", 2, 0, 2, "", 0, 0, 0, 0, "",
                     false, "Keep AC on after EOC if it reaches 7"});
    // Needs level 2 both to read and to write.
    ExpectAt(l, 41, {591, "Capacity discharged after fastcharge", 10, 2, 2, "Ah", 36000, 0, 0, 9180000, "#0.0",
                     false, "Capacity discharged after fastcharge"});
    ExpectAt(l, 48, {561, "Mains current max reduced to MBS", 0, 2, -1, "", 0, 0, 0, 0, "BOOL", false,
                     "Mains current max reduced to MBS"});
}

TEST_F(LiveLists, MonitoringUIScalingPairs)
{
    const BmiVarList &l = MonitoringUI();
    // Raw 1000 of 440 is 64.6 V (times 64.6, divided by 1000).
    double v = 1000;
    // RawToEng reports success and converts the value in place. The ASSERT keeps a failed
    // conversion from being checked as a number.
    ASSERT_TRUE(l.Item(QStringLiteral("H0440"))->RawToEng(v));
    EXPECT_NEAR(v, 64.6, 1e-9);
    // Raw 1023 of 504 is 100 % (times 100, divided by 1023).
    v = 1023;
    // Same check for the second scaling pair of this view, this time with a multiplier of 100.
    ASSERT_TRUE(l.Item(QStringLiteral("H0504"))->RawToEng(v));
    EXPECT_NEAR(v, 100.0, 1e-9);
}

// ---------------------------------------------------------------------------
// colMonitoringTemp

TEST_F(LiveLists, MonitoringTempCountOrderAndKeys)
{
    const BmiVarList &l = MonitoringTemp();
    // ASSERT, so the checks below always see all 30 rows.
    ASSERT_EQ(l.Count(), 30);
    ExpectKeysWellFormed(l);
    EXPECT_EQ(CountIf(l, [](const clsBMIvar &v) { return v.BMIvarType == BmiTypeBit; }), 13);
    // 22 at level 0, the seven level-1 handles below give 29, and 530 at level 2 gives 30.
    EXPECT_EQ(ListedAt(l, 0), 22);
    EXPECT_EQ(ListedAt(l, 1), 29);
    EXPECT_EQ(ListedAt(l, 2), 30);
    EXPECT_EQ(HandlesIf(l, [](const clsBMIvar &v) { return v.BMIvarReadLevel == 1; }),
              (std::set<int>{464, 524, 525, 526, 527, 528, 529}));
    EXPECT_EQ(HandlesIf(l, [](const clsBMIvar &v) { return v.BMIvarReadLevel == 2; }), (std::set<int>{530}));
    // Nothing in this view is writable at any level.
    EXPECT_EQ(CountIf(l, [](const clsBMIvar &v) { return v.BMIvarWriteLevel >= 0; }), 0);
}

TEST_F(LiveLists, MonitoringTempRowsFieldByField)
{
    const BmiVarList &l = MonitoringTemp();
    ASSERT_EQ(l.Count(), 30);
    // A row whose name and tooltip match the full list; the temp view differs from the full list
    // only in five names.
    ExpectAt(l, 1, {579, "Ambient temperature", 4, 0, -1, "°C", 10, 0, -128, 128, "NO32767", false,
                    "Ambient temperature"});
    ExpectAt(l, 5, {473, "DC heater status", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, "DC heater status"});
    ExpectAt(l, 6, {531, "Measured DC heater current", 4, 0, -1, "A", 100, 0, 0, 1000, "#0.00", false,
                    "Measured DC heater current"});
    // "ONOFF" is one of the two such formats counted in MonitoringFigures.
    ExpectAt(l, 8, {583, "DC heater active", 0, 0, -1, "", 0, 0, 0, 0, "ONOFF", false, "DC heater active"});
    ExpectAt(l, 15, {467, "PWM for AC heater (reduced power)", 6, 0, -1, "%", 0, 0, 0, 100, "", false,
                     "PWM for AC heater (reduced power)"});
    // Readable from level 1; its unit is one of the eight "°C/min" rows.
    ExpectAt(l, 18, {464, "Battery temp gradient", 4, 1, -1, "°C/min", 10, 0, 0, 500, "", false,
                     "Battery temp gradient"});
    // The only level-2 row of this view.
    ExpectAt(l, 25, {530, "BMI temp gradient", 4, 2, -1, "°C/min", 0, 0, 0, 500, "", false, "BMI temp gradient"});
    ExpectAt(l, 30, {446, "BMI reset", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, "BMI reset"});
}

// ---------------------------------------------------------------------------
// colMonitoringMisc

TEST_F(LiveLists, MonitoringMiscCountOrderAndKeys)
{
    const BmiVarList &l = MonitoringMisc();
    // ASSERT, so the checks below always see all 43 rows.
    ASSERT_EQ(l.Count(), 43);
    ExpectKeysWellFormed(l);
    EXPECT_EQ(CountIf(l, [](const clsBMIvar &v) { return v.BMIvarType == BmiTypeBit; }), 24);
    // 25 at level 0, plus the 12 level-1 handles gives 37, plus the six level-2 handles gives 43.
    EXPECT_EQ(ListedAt(l, 0), 25);
    EXPECT_EQ(ListedAt(l, 1), 37);
    EXPECT_EQ(ListedAt(l, 2), 43);
    EXPECT_EQ(HandlesIf(l, [](const clsBMIvar &v) { return v.BMIvarReadLevel == 1; }),
              (std::set<int>{438, 470, 492, 501, 513, 515, 532, 533, 534, 535, 563, 565}));
    EXPECT_EQ(HandlesIf(l, [](const clsBMIvar &v) { return v.BMIvarReadLevel == 2; }),
              (std::set<int>{589, 506, 551, 538, 444, 445}));
    // 357 and 332 are writable from level 1. 589 is among the level-2 writers and also needs level
    // 2 to be read.
    EXPECT_EQ(HandlesIf(l, [](const clsBMIvar &v) { return v.BMIvarWriteLevel == 1; }), (std::set<int>{357, 332}));
    EXPECT_EQ(HandlesIf(l, [](const clsBMIvar &v) { return v.BMIvarWriteLevel == 2; }),
              (std::set<int>{491, 589, 482, 445}));
    EXPECT_EQ(CountIf(l, [](const clsBMIvar &v) { return v.BMIdynPassword; }), 0);
}

TEST_F(LiveLists, MonitoringMiscRowsFieldByField)
{
    const BmiVarList &l = MonitoringMisc();
    ASSERT_EQ(l.Count(), 43);
    ExpectAt(l, 1, {549, "ISO test enable from MBS", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false,
                    "ISO test enable from MBS"});
    ExpectAt(l, 2, {727, "ISO test enable from TarvoMonitor", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false,
                    "ISO test enable from TarvoMonitor"});
    // Bounds of 10 and 1000 match the tooltip's range. Because the lower bound is nonzero,
    // MonitoringFigures counts this row as ranged.
    ExpectAt(l, 6, {357, "Minimum ISO res measured", 4, 0, 1, "kOhm", 0, 0, 10, 1000, "", false,
                    "Stored into BMI EEPROM, min of value in range 10K..1000K"});
    // Five blanks before the symbol name.
    ExpectAt(l, 7, {332, "Number of ISO errors removed after verification", 6, 0, 1, "", 0, 0, 0, 65000, "", false,
                    "Number of ISO errors removed after verification;     DPH_NTW_CNT_REMOVED_ISO_ERROR"});
    // The tooltip differs from the full list's, which is one of this view's four named
    // differences.
    ExpectAt(l, 8, {491, "Cumulated capacity in RAM _ continuosly updated", 10, 0, 2, "Ah", 0, 0, 0, 650250, "",
                    false, "Cumulated capacity in RAM, zeroed at reset "});
    ExpectAt(l, 18, {506, "Batt being discharged for OCV meas", 0, 2, -1, "", 10, 0, 0, 0, "BOOL", false,
                     "Batt being discharged for OCV meas"});
    ExpectAt(l, 33, {538, "HV uC supply voltage", 4, 2, -1, "V", 100, 0, 0, 0, "#0.00", false,
                     "HV uC supply voltage"});
    // Read level 2 here, but 1 in the full list at row 124: the "read" difference of this view.
    ExpectAt(l, 35, {445, "HV uC reset counter", 6, 2, 2, "", 0, 0, 0, 20, "", false, "HV uC reset counter"});
    ExpectAt(l, 41, {781, "Open Circuit Measure in Progress during charge", 0, 0, -1, "", 0, 0, 0, 1, "BOOL", false,
                     "OCV measure "});
    // Format "HEX", one of the six such rows in the full list.
    ExpectAt(l, 42, {784, "Temperature in right window for each condition", 2, 0, -1, "", 0, 0, 0, 255, "HEX", false,
                     "bit3=FCH bit2=CH bit1=DCDC bit0=Dch"});
    ExpectAt(l, 43, {430, "reduction factor for temperature", 2, 0, -1, "", 0, 0, 0, 255, "", false,
                     "100 = no reduction, 20 = max reduction"});
    // A value written to 332 from this view may be at most 65000 (raw).
    EXPECT_TRUE(l.Item(7)->InRange(65000));
    // Position 7 is 332, whose upper bound is 65000 in this view. The same handle in the full list
    // accepts 65535, as MonitoringIrregularRanges shows.
    EXPECT_FALSE(l.Item(7)->InRange(65001));
}

// ---------------------------------------------------------------------------
// colMonitoring

TEST_F(LiveLists, MonitoringCountEndsAndKeys)
{
    const BmiVarList &l = Monitoring();
    // ASSERT, so positions up to 168 below are always in the list.
    ASSERT_EQ(l.Count(), 168);
    ExpectKeysWellFormed(l);
    EXPECT_EQ(l.Item(1)->Key(), QStringLiteral("H0550"));
    EXPECT_EQ(l.Item(165)->BMIvarHandle, 810);
    EXPECT_EQ(l.Item(166)->BMIvarHandle, 811);
    EXPECT_EQ(l.Item(167)->BMIvarHandle, 812);
    EXPECT_EQ(l.Item(168)->BMIvarHandle, 456);
    EXPECT_EQ(l.Item(168)->Key(), QStringLiteral("H0456"));
    // Both ends of the range are reached: 326 is row 89 and 837 exists. So these bounds are the
    // list's actual extremes.
    for (const BmiVarPtr &v : l) {
        EXPECT_GE(v->BMIvarHandle, 326);
        EXPECT_LE(v->BMIvarHandle, 837);
    }
    EXPECT_TRUE(l.Exists(QStringLiteral("H0837")));
    EXPECT_FALSE(l.Exists(QStringLiteral("H0369")));
}

TEST_F(LiveLists, MonitoringRowsFieldByField)
{
    const BmiVarList &l = Monitoring();
    ASSERT_EQ(l.Count(), 168);
    // The full list starts with the same definition as the UI view.
    ExpectAt(l, 1, {550, "System enable from MBS", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false, "System enable from MBS"});
    // Upper bound 65535 here, against 65000 in the misc view.
    ExpectAt(l, 9, {332, "Number of ISO errors removed after verification", 6, 0, 1, "", 0, 0, 0, 65535, "", false,
                    "Number of ISO errors removed after verification;     DPH_NTW_CNT_REMOVED_ISO_ERROR"});
    ExpectAt(l, 24, {712, "EXT Ub voltage (Pin 10)", 4, 0, -1, "V", 10, 0, 0, 500, "#0.0", false,
                     "EXT Ub voltage (Pin 10) DPH_RI_EXTDC_VOLTAGE_dA "});
    ExpectAt(l, 25, {440, "UB voltage (pin 11)", 4, 0, -1, "V", 1000, 64.6, 0, 500, "#0.0", false,
                     "UB voltage (pin 11)"});
    ExpectAt(l, 26, {710, "BMI will be powered by Ub even if ignition = 0", 0, 0, -1, "", 0, 0, 0, 1, "#0", false,
                     "BMI powered by 12-24V batt. also if key off; DPH_RB_SHALT_STATUS"});
    ExpectAt(l, 36, {831, "Battery charge request (from CAN bus of battery test equipment)", 0, 0, -1, "", 0, 0, 0, 0,
                     "BOOL", false, "Battery charge request from the CAN bus of the battery test equipment"});
    ExpectAt(l, 47, {504, "PWM for battery charger (BC-T-3)", 6, 0, -1, "%", 1023, 100, 0, 100, "#0.0", false,
                     "PWM for battery charger (BC-T-3)"});
    ExpectAt(l, 48, {506, "Batt being discharged for OCV meas", 0, 2, -1, "", 10, 0, 0, 0, "BOOL", false,
                     "Batt being discharged for OCV meas"});
    // Two blanks inside the name.
    ExpectAt(l, 50, {335, "OCV results;  Double Click on Var to Show complete Status", 2, 0, -1, "", 0, 0, 0, 255,
                     "HEX", false, "Dbl_Click on Var to Show complete Status; DPH_NTUC_OCV_DEBUG_PURPOSE"});
    ExpectAt(l, 61, {677, "Predicted DC heater current", 8, 0, -1, "mA", 10, 0, 0, 0, "#0.00", false,
                     "Predicted DC heater current"});
    ExpectAt(l, 80, {359, "Type of T anomalies(high nibble) - N° of T anomalies (low nibble)", 2, 0, 1, "", 0, 0, 0,
                     255, "HEX", false, "Type anomalies: 1..4(T1); 5..8(T2); 9..C(DELTA)"});
    // The trailing blank in the name and the different tooltip are the two differences from the UI
    // view's 619.
    ExpectAt(l, 86, {619, "Cumulated integral offset RAM ", 10, 0, -1, "Ah", 36000, 0, 0, 9180000, "#0.000", false,
                     "DPH_RDW_CUMULATED_INTEGRAL_OFFSET"});
    // Writable from level 2 although both bounds are 0; MonitoringIrregularRanges checks this
    // pattern too.
    ExpectAt(l, 87, {726, "Cumulated integral offset time in RAM / continuosly updated", 10, 0, 2, "hh:mm:ss", 1000,
                     20, 0, 0, "TIME24", false, "DPH_RDW_INT_OFFSET_TIME / continuosly updated"});
    ExpectAt(l, 89, {326, "Cumulated integral offset time in EEPROM BMS / value stored only at EOC-95%98%", 10, 0, 2,
                     "hh:mm:ss", 1000, 20, 0, 0, "TIME24", false,
                     "DPH_NTDW_INT_OFFSET_TIME / value stored only at EOC-95%98%"});
    ExpectAt(l, 92, {484, "SOC(Current+100mA/s): SOC integral (stored at last -1 EOC)", 4, 0, -1, "%", 10, 0, 0, 1000,
                     "#0.00", false, "SOC(Current+100mA/s)@EOC(-1);   DPH_RI_SOC_TRUE_BEFORE_EOC_PREV "});
    ExpectAt(l, 100, {798, "SOC at beginning of last -1 charge", 4, 0, -1, "%", 10, 0, 0, 1000, "#0.00", false,
                      "SOC at beginning of last -1  charge;   DPH_RI_SOC_BEFORE_START_CHARGE_M1"});
    ExpectAt(l, 108, {816, "End of consec. first charge not followed by a second EOC", 2, 0, 2, "", 0, 0, 0, 0, "",
                      false, "Keep AC on after EOC if it reaches 7"});
    ExpectAt(l, 109, {803, "N° of charge retry (charge started after EOC even if AC remaine plugged)", 4, 0, -1, "", 0,
                      0, 0, 100, "", false, "DPH_RI_RETRY_FOR_EOC zeroed when AC removed"});
    ExpectAt(l, 110, {804, "counter forcing EOC (..180mOhm/Cell for the required time)", 4, 0, -1, "", 0, 0, 0, 32767,
                      "", false, "STARTS FROM ->720 (normal Ch) -> 28800 (Floating Ch):: RI_EOC_COUNT "});
    ExpectAt(l, 124, {445, "HV uC reset counter", 6, 1, 2, "", 0, 0, 0, 20, "", false, "HV uC reset counter"});
    ExpectAt(l, 146, {685, "Shunt-Relay: Temperature 0,001°C (BMI>= V3B5R7) Energy A^^2min (BMI< V3B5R7)", 10, 0, -1,
                      "A^2min", 60, 0, 0, 6534000, "#0.0", false,
                      "200A max continuos/ 350A x 1min current protection"});
    // 4294967295 is 2^32 - 1, the largest unsigned 32-bit value. The double literal keeps it
    // exact.
    ExpectAt(l, 150, {709, "DoubleWord for debug (OcvReduction) or (dmOhm/C avrg)", 10, 2, 2, "", 0, 0, 0, 4294967295.0,
                      "#000000", false, "DoubleWord for debug DPH_RDW_DEBUG_POURPOSE"});
    // The bounds are ±(2^31 - 1), so the lower bound is one above the smallest signed 32-bit
    // value.
    ExpectAt(l, 152, {728, "Long 1 for debug (dmOhm/C ist)or(dV)", 8, 2, 2, "", 0, 0, -2147483647.0, 2147483647.0,
                      "#000000", false, "Long 1 for debug DPH_RL_DEBUG_POURPOSE_ADD1"});
    ExpectAt(l, 155, {336, "Recovery charge:[8]=only up to EOC [4]=disabled [2]=forced [1]=selected automatically", 2,
                      0, -1, "", 0, 0, 0, 8, "HEX", false,
                      "[bit3,2 and 1]=written by TarvoMonitor [bit0]=automatically computed by sw;  "
                      "DPH_NTUC_CH_SELECTION_OLD"});
    ExpectAt(l, 156, {337, "SW version info hex)year_(hex)month_(hex)day_(hex)swver_swrev", 10, 0, -1, "", 0, 0, 0,
                      4294967295.0, "HEX", false,
                      "after reset charged with::(hex)year_(hex)month_(hex)day_(hex)swver_swrev:: if BMI sw >= "
                      "18.01.06"});
    // The only password row of the full list. Its multiplier of 5 with no divisor is the single 5
    // in the multiplier tally.
    ExpectAt(l, 157, {340, "Max Delta FC exceeded for minutes ...", 6, 0, 1, "min", 0, 5, 0, 65500, "", true,
                      "Updated only each 5 min"});
    ExpectAt(l, 158, {780, "Max Temperature to allow charge", 4, 0, -1, "°C", 10, 0, -400, 4000, "#0.0", false,
                      "Tmax < (this temperature-1,5°C) to allow charge -> DPH_RI_TEMP_CH_MAX"});
    ExpectAt(l, 165, {810, "Batt Voltage Value when Short Circuit ", 4, 0, -1, "V", 10, 0, 0, 8000, "#0.0", false,
                      "DPH_RI_VOLT_SHORT_VAL"});
    ExpectAt(l, 166, {811, "Batt Voltage Value before long deviation volt max", 4, 0, -1, "V", 10, 0, 0, 8000, "#0.0",
                      false, "DPH_RI_VOLT_LONGCHDEV_PREV_VAL"});
    // The last row, kept after 812 instead of in handle order.
    ExpectAt(l, 168, {456, "Power limitation on display", 0, 0, -1, "", 0, 0, 0, 0, "BOOL", false,
                      "The Power limitation message is showed on display"});
}

TEST_F(LiveLists, MonitoringIrregularRanges)
{
    const BmiVarList &l = Monitoring();
    // Looks up by key, so the checks below do not depend on where these handles sit in the list.
    auto at = [&](int h) { return l.Item(clsBMIvar::HandleKey(h)); };
    for (int h : {728, 729}) {
        EXPECT_EQ(at(h)->BMIvarType, BmiTypeS32);
        EXPECT_EQ(at(h)->BMIvarLowerRange, -2147483647.0);
        EXPECT_EQ(at(h)->BMIvarUpperRange, 2147483647.0);
    }
    for (int h : {709, 730, 337}) {
        EXPECT_EQ(at(h)->BMIvarType, BmiTypeU32);
        EXPECT_EQ(at(h)->BMIvarLowerRange, 0.0);
        EXPECT_EQ(at(h)->BMIvarUpperRange, 4294967295.0);
    }
    // 9180000 is the same upper bound the UI view gives 619.
    EXPECT_EQ(at(619)->BMIvarUpperRange, 9180000.0);
    // Writable from level 2 with both bounds 0.
    for (int h : {726, 326, 816}) {
        EXPECT_EQ(at(h)->BMIvarWriteLevel, 2);
        EXPECT_EQ(at(h)->BMIvarLowerRange, 0.0);
        EXPECT_EQ(at(h)->BMIvarUpperRange, 0.0);
    }
    // 816 shares the level-2, zero-bounds pattern with 726 and 326, and its type is the unsigned
    // 8-bit one.
    EXPECT_EQ(at(816)->BMIvarType, BmiTypeU8);
    // 332 from the full list takes up to 65535.
    EXPECT_TRUE(at(332)->InRange(65535));
    // The full list's 440 converts like the UI view's, since their divTo and mulTo match.
    double v = 1000;
    ASSERT_TRUE(at(440)->RawToEng(v));
    EXPECT_NEAR(v, 64.6, 1e-9);
}

// The documented figures of the whole list.
TEST_F(LiveLists, MonitoringFigures)
{
    const BmiVarList &l = Monitoring();
    ASSERT_EQ(l.Count(), 168);

    // Each map tallies rows per distinct value. The totals of types, reads, formats and units each
    // add up to 168.
    std::map<int, int> types, reads;
    std::map<QString, int> formats, units;
    std::map<double, int> divs, muls;
    int ranged = 0, zeroRanged = 0, tooltipIsName = 0, emptyTooltip = 0;
    for (const BmiVarPtr &v : l) {
        ++types[v->BMIvarType];
        ++reads[v->BMIvarReadLevel];
        ++formats[v->BMIvarFormat];
        ++units[v->BMIvarUnit];
        // Rows with a zero divisor or multiplier are left out. The divisor tally covers 67 rows
        // and the multiplier tally covers 6.
        if (v->BMIvarDivTo != 0)
            ++divs[v->BMIvarDivTo];
        if (v->BMIvarMulTo != 0)
            ++muls[v->BMIvarMulTo];
        // Only both bounds at exactly 0 count as unranged. A row with bounds 0 and 1 counts as
        // ranged and must have upper > lower.
        if (v->BMIvarLowerRange == 0 && v->BMIvarUpperRange == 0) {
            ++zeroRanged;
        } else {
            ++ranged;
            EXPECT_GT(v->BMIvarUpperRange, v->BMIvarLowerRange) << v->BMIvarHandle;
        }
        if (v->BMIvarTooltip == v->BMIvarName)
            ++tooltipIsName;
        if (v->BMIvarTooltip.isEmpty())
            ++emptyTooltip;
    }
    // 69 + 16 + 62 + 6 + 3 + 12 = 168, so no other type code occurs.
    EXPECT_EQ(types, (std::map<int, int>{{0, 69}, {2, 16}, {4, 62}, {6, 6}, {8, 3}, {10, 12}}));
    EXPECT_EQ(reads, (std::map<int, int>{{0, 131}, {1, 20}, {2, 17}}));
    // Cumulative: 131, then 131 + 20 = 151, then 151 + 17 = 168.
    EXPECT_EQ(ListedAt(l, 0), 131);
    EXPECT_EQ(ListedAt(l, 1), 151);
    EXPECT_EQ(ListedAt(l, 2), 168);
    EXPECT_EQ(formats, (std::map<QString, int>{{"BOOL", 66},
                                               {"", 29},
                                               {"#0.0", 26},
                                               {"#0.00", 22},
                                               {"HEX", 6},
                                               {"NO32767", 6},
                                               {"#000000", 4},
                                               {"TIME24", 3},
                                               {"#0", 2},
                                               {"ONOFF", 2},
                                               {"#0.000", 1},
                                               {"NO32768", 1}}));
    EXPECT_EQ(units, (std::map<QString, int>{{"", 88},
                                             {"%", 26},
                                             {"V", 16},
                                             {"A", 11},
                                             {QString::fromUtf8("°C/min"), 8},
                                             {"Ah", 5},
                                             {QString::fromUtf8("°C"), 5},
                                             {"hh:mm:ss", 3},
                                             {"kOhm", 2},
                                             {"A^2min", 1},
                                             {"Ws", 1},
                                             {"mA", 1},
                                             {"min", 1}}));
    // Double keys are matched exactly, so 64.6 here must equal the literal stored for 440.
    EXPECT_EQ(divs, (std::map<double, int>{{10, 50}, {100, 5}, {1000, 4}, {36000, 3}, {5, 3}, {1023, 1}, {60, 1}}));
    EXPECT_EQ(muls, (std::map<double, int>{{20, 3}, {100, 1}, {5, 1}, {64.6, 1}}));
    // 98 + 70 = 168, so every row falls into exactly one of the two bound groups.
    EXPECT_EQ(ranged, 98);
    EXPECT_EQ(zeroRanged, 70);
    EXPECT_EQ(tooltipIsName, 101);
    EXPECT_EQ(emptyTooltip, 0);

    // 149 + 4 + 15 = 168, so -1, 1 and 2 are the only write levels in the list.
    EXPECT_EQ(CountIf(l, [](const clsBMIvar &v) { return v.BMIvarWriteLevel == -1; }), 149);
    EXPECT_EQ(HandlesIf(l, [](const clsBMIvar &v) { return v.BMIvarWriteLevel == 1; }),
              (std::set<int>{357, 332, 359, 340}));
    EXPECT_EQ(HandlesIf(l, [](const clsBMIvar &v) { return v.BMIvarWriteLevel == 2; }),
              (std::set<int>{726, 326, 816, 491, 589, 482, 591, 486, 445, 679, 750, 709, 730, 728, 729}));
    EXPECT_EQ(HandlesIf(l, [](const clsBMIvar &v) { return v.BMIdynPassword; }), (std::set<int>{340}));
}

// LoadMonitoringVars appends to whatever the list holds: on an empty list it
// gives the 168 rows once, and its rows are new objects at every build.
TEST_F(LiveLists, MonitoringBuildsFreshDefinitions)
{
    // Holding a pointer to row 1 keeps that object alive after the next build drops the first
    // list. The pointer comparison is therefore between two live objects.
    const BmiVarPtr first = Monitoring().Item(1);
    const BmiVarList &again = Monitoring();
    ASSERT_EQ(again.Count(), 168);
    // Distinct objects with equal content: each build creates new definitions and does not reuse
    // the old ones.
    EXPECT_NE(again.Item(1), first);
    EXPECT_EQ(again.Item(1)->BMIvarHandle, first->BMIvarHandle);
}

// ---------------------------------------------------------------------------
// The views against the full list

// The fields of a definition that are compared across lists.
std::vector<std::pair<int, std::string>> Differences(const BmiVarList &view, const BmiVarList &full)
{
    // Output follows view order, then the fixed field order below. The expected vectors in the
    // tests depend on both; for example, 619 yields "name" before "tooltip". BMIvarNhandle and Key
    // are not compared.
    std::vector<std::pair<int, std::string>> out;
    for (const BmiVarPtr &v : view) {
        const BmiVarPtr f = full.Item(v->Key());
        // A view row without a counterpart is reported once as "missing", and its fields are not
        // compared.
        if (!f) {
            out.push_back({v->BMIvarHandle, "missing"});
            continue;
        }
        const int h = v->BMIvarHandle;
        if (v->BMIvarName != f->BMIvarName) out.push_back({h, "name"});
        if (v->BMIvarTooltip != f->BMIvarTooltip) out.push_back({h, "tooltip"});
        if (v->BMIvarType != f->BMIvarType) out.push_back({h, "type"});
        if (v->BMIvarReadLevel != f->BMIvarReadLevel) out.push_back({h, "read"});
        if (v->BMIvarWriteLevel != f->BMIvarWriteLevel) out.push_back({h, "write"});
        if (v->BMIvarUnit != f->BMIvarUnit) out.push_back({h, "unit"});
        if (v->BMIvarDivTo != f->BMIvarDivTo) out.push_back({h, "divTo"});
        if (v->BMIvarMulTo != f->BMIvarMulTo) out.push_back({h, "mulTo"});
        if (v->BMIvarLowerRange != f->BMIvarLowerRange) out.push_back({h, "lower"});
        if (v->BMIvarUpperRange != f->BMIvarUpperRange) out.push_back({h, "upper"});
        if (v->BMIvarFormat != f->BMIvarFormat) out.push_back({h, "format"});
        if (v->BMIdynPassword != f->BMIdynPassword) out.push_back({h, "password"});
    }
    return out;
}

using Diffs = std::vector<std::pair<int, std::string>>;

TEST_F(LiveLists, ViewsAreSubsetsOfTheFullListWithTheNamedDifferences)
{
    // Four distinct slots, so all four references stay valid together.
    const BmiVarList &full = Monitoring();
    const BmiVarList &ui = MonitoringUI();
    const BmiVarList &temp = MonitoringTemp();
    const BmiVarList &misc = MonitoringMisc();

    for (const BmiVarList *view : {&ui, &temp, &misc})
        for (const BmiVarPtr &v : *view) {
            EXPECT_TRUE(full.Exists(v->Key())) << v->Key().toStdString();
            // Same key but separate objects, so changing a view's definition leaves the full
            // list's untouched.
            EXPECT_NE(full.Item(v->Key()), v); // objects of their own
        }

    // Entries follow view order. In the misc view, 727, 332, 491 and 445 sit at positions 2, 7, 8
    // and 35.
    EXPECT_EQ(Differences(ui, full), (Diffs{{619, "name"}, {619, "tooltip"}, {504, "format"}}));
    EXPECT_EQ(Differences(temp, full), (Diffs{{473, "name"}, {474, "name"}, {583, "name"}, {472, "name"}, {480, "name"}}));
    EXPECT_EQ(Differences(misc, full), (Diffs{{727, "tooltip"}, {332, "upper"}, {491, "tooltip"}, {445, "read"}}));

    // The voltage and current view and the miscellaneous view share four
    // handles, with the same attributes in both.
    std::set<int> shared;
    // Handles of the UI view that the misc view also holds.
    for (const BmiVarPtr &v : ui)
        if (misc.Exists(v->Key()))
            shared.insert(v->BMIvarHandle);
    EXPECT_EQ(shared, (std::set<int>{509, 672, 510, 618}));
    // Builds a list of the misc view's definitions for those handles and diffs it against the UI
    // view. An empty result means both views describe them identically.
    BmiVarList sharedOnly;
    for (int h : shared)
        sharedOnly.Add(misc.Item(clsBMIvar::HandleKey(h)), clsBMIvar::HandleKey(h));
    EXPECT_EQ(sharedOnly.Count(), 4);
    EXPECT_TRUE(Differences(sharedOnly, ui).empty());

    // 121 definitions of 117 distinct handles.
    std::set<int> distinct;
    for (const BmiVarList *view : {&ui, &temp, &misc})
        for (const BmiVarPtr &v : *view)
            distinct.insert(v->BMIvarHandle);
    // 48 + 30 + 43 = 121. Keys are unique within each view, so the four repeats are exactly the
    // four UI/misc handles, and the temp view shares no handle with the other two.
    EXPECT_EQ(ui.Count() + temp.Count() + misc.Count(), 121);
    EXPECT_EQ(distinct.size(), 117u);
}

TEST_F(LiveLists, RealTimeSharesThreeHandlesWithTheFullList)
{
    const BmiVarList &full = Monitoring();
    const BmiVarList &rt = RealTime();
    std::set<int> shared;
    // Handles of the realtime list that also appear in the full list.
    for (const BmiVarPtr &v : rt)
        if (full.Exists(v->Key()))
            shared.insert(v->BMIvarHandle);
    EXPECT_EQ(shared, (std::set<int>{678, 679, 751}));
    BmiVarList sharedOnly;
    for (int h : shared)
        sharedOnly.Add(rt.Item(clsBMIvar::HandleKey(h)), clsBMIvar::HandleKey(h));
    // The realtime definitions are diffed against the full list. 679 matches completely, while 678
    // and 751 differ only in tooltip.
    EXPECT_EQ(Differences(sharedOnly, full), (Diffs{{678, "tooltip"}, {751, "tooltip"}}));
}

// ---------------------------------------------------------------------------
// The five lists within the whole dictionary: InitDataPool
// creates and fills them with the other nine; a second build gives the same.

class LiveListsInDataPool : public ::testing::Test {
protected:
    // Saves all fourteen list globals, because InitDataPool replaces the other nine as well as the
    // five live lists. CurrentBMIvar is not cleared here, so the null check after InitDataPool
    // relies on InitDataPool itself.
    void SetUp() override
    {
        for (VarListPtr *slot : AllSlots())
            m_saved.push_back({slot, *slot});
        m_savedCurrent = CurrentBMIvar;
        // Saved because MonitoringPageKeyFollowsTheViewFlags changes all three flags.
        m_flags = {MonitoringUIOn, MonitoringTempOn, MonitoringMiscOn};
    }
    void TearDown() override
    {
        for (auto &[slot, previous] : m_saved)
            *slot = previous;
        CurrentBMIvar = m_savedCurrent;
        MonitoringUIOn = m_flags[0];
        MonitoringTempOn = m_flags[1];
        MonitoringMiscOn = m_flags[2];
    }
    static std::vector<VarListPtr *> AllSlots()
    {
        return {&colRealTime,   &colSetup,          &colLifeData,       &colParameters,     &colMonitoring,
                &colIOTesting,  &colDiagnostic,     &colOther,          &colMonitoringUI,   &colMonitoringTemp,
                &colMonitoringMisc, &colErrorStack, &colDatabaseV20Vars, &colBatteryDataVars};
    }
    // The ASSERT on null globals returns from this helper only; the test continues after it.
    static void ExpectLiveCounts()
    {
        ASSERT_TRUE(colRealTime && colMonitoring && colMonitoringUI && colMonitoringTemp && colMonitoringMisc);
        EXPECT_EQ(colRealTime->Count(), 22);
        EXPECT_EQ(colMonitoring->Count(), 168);
        EXPECT_EQ(colMonitoringUI->Count(), 48);
        EXPECT_EQ(colMonitoringTemp->Count(), 30);
        EXPECT_EQ(colMonitoringMisc->Count(), 43);
        // InitDataPool must leave no current definition behind, as each filler must.
        EXPECT_EQ(CurrentBMIvar, nullptr);
    }

private:
    std::vector<std::pair<VarListPtr *, VarListPtr>> m_saved;
    BmiVarPtr m_savedCurrent;
    std::array<bool, 3> m_flags{};
};

TEST_F(LiveListsInDataPool, BuildAndRebuild)
{
    // Builds the whole dictionary, then checks the five live lists inside it.
    InitDataPool();
    ExpectLiveCounts();
    EXPECT_EQ(colRealTime->Item(1)->Key(), QStringLiteral("H0463"));
    EXPECT_EQ(colRealTime->Item(10)->BMIvarHandle, 487);
    EXPECT_TRUE(colRealTime->Item(10)->BMIdynPassword);
    EXPECT_EQ(colRealTime->Item(22)->BMIvarHandle, 751);
    EXPECT_EQ(colMonitoring->Item(1)->Key(), QStringLiteral("H0550"));
    EXPECT_EQ(colMonitoring->Item(168)->Key(), QStringLiteral("H0456"));
    // Every row of the three views must have a key in the full list, as in the stand-alone subset
    // test.
    for (const VarListPtr &view : {colMonitoringUI, colMonitoringTemp, colMonitoringMisc})
        for (const BmiVarPtr &v : *view)
            EXPECT_TRUE(colMonitoring->Exists(v->Key())) << v->Key().toStdString();

    // A second build replaces the lists and yields the same, not twice as many.
    const VarListPtr oldMonitoring = colMonitoring;
    // oldMonitoring still owns the first full list, so the inequality below compares two live
    // lists.
    InitDataPool();
    // The same counts after a second build show the lists are replaced, not appended to.
    ExpectLiveCounts();
    EXPECT_NE(colMonitoring, oldMonitoring);
    // Key shape and uniqueness are rechecked on the rebuilt lists.
    ExpectKeysWellFormed(*colRealTime);
    ExpectKeysWellFormed(*colMonitoring);
    ExpectKeysWellFormed(*colMonitoringUI);
    ExpectKeysWellFormed(*colMonitoringTemp);
    ExpectKeysWellFormed(*colMonitoringMisc);
}

TEST_F(LiveListsInDataPool, MonitoringPageKeyFollowsTheViewFlags)
{
    InitDataPool();
    // With all three flags off, the monitoring page resolves to the full list itself.
    MonitoringUIOn = MonitoringTempOn = MonitoringMiscOn = false;
    EXPECT_EQ(ListForPageKey(QStringLiteral("MONITORING")), colMonitoring);
    EXPECT_EQ(ListForPageKey(QStringLiteral("MONITORING"))->Count(), 168);
    // Each step turns exactly one flag on, and the count then matches that view (30, 48, 43).
    // Which view wins with several flags on is not exercised.
    MonitoringTempOn = true;
    EXPECT_EQ(ListForPageKey(QStringLiteral("MONITORING"))->Count(), 30);
    MonitoringTempOn = false;
    MonitoringUIOn = true;
    EXPECT_EQ(ListForPageKey(QStringLiteral("MONITORING"))->Count(), 48);
    MonitoringUIOn = false;
    MonitoringMiscOn = true;
    EXPECT_EQ(ListForPageKey(QStringLiteral("MONITORING"))->Count(), 43);
    // Page 5 is always the full list, which holds the views' keys.
    EXPECT_EQ(ListForPageNumber(5), colMonitoring);
    EXPECT_TRUE(ListForPageNumber(5)->Exists(QStringLiteral("H0504")));
    // Page key "REALTIME" resolves to the realtime global itself.
    EXPECT_EQ(ListForPageKey(QStringLiteral("REALTIME")), colRealTime);
}

} // namespace
} // namespace tarvo
