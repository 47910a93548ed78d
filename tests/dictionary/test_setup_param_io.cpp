// The setup, parameters and I/O-testing page variable lists: each filler is run on a list of its own, so these tests do not
// depend on the other fillers of the dictionary.
#include "core/globals.h"
#include "dictionary/datapool.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QString>

#include <map>
#include <set>
#include <vector>

namespace tarvo {
namespace {

// Converts a UTF-8 literal into a QString, so expected texts holding "°" or "±" compare equal to
// the names, units and tooltips the fillers store.
QString U(const char *s) { return QString::fromUtf8(s); }

// One expected row, in the columns of.
struct Expected {
    // The variable's numeric handle; the list key is derived from it through KeyOf, so a wrong
    // handle also breaks the key lookups in ByHandle.
    int handle;
    const char *name;
    int type;
    // Lowest access level at which the row is listed; Listed counts a row only when this is
    // between zero and the level asked for.
    int read;
    // Lowest access level at which the row may be written; -1 marks a row that Writable never
    // counts at any level.
    int write;
    const char *unit;
    // Divisor and multiplier for scaling the raw value; both are zero on most rows, and
    // ParametersStatistics counts every distinct value of each.
    double div;
    double mul;
    double lower;
    double upper;
    const char *format;
    // True on rows whose writing is guarded by a password; PasswordHandles collects exactly these
    // rows.
    bool password;
    // Nonzero on composite rows; in the setup list only four rows (368, 373, 375, 637) have it,
    // and no parameter or I/O-testing row does.
    int nhandle;
    const char *tooltip;
};

// Compares every column of one stored row with an expected row. The ASSERT_NE only returns from
// this helper, so a missing row skips its field checks while the calling test goes on to its next
// row.
void ExpectRow(const BmiVarPtr &v, const Expected &e)
{
    ASSERT_NE(v, nullptr) << "handle " << e.handle;
    // Tags every failure below with the handle, because the column names alone do not show which
    // of many rows failed.
    SCOPED_TRACE(testing::Message() << "handle " << e.handle);
    EXPECT_EQ(v->BMIvarHandle, e.handle);
    EXPECT_EQ(v->BMIvarName, U(e.name));
    EXPECT_EQ(v->BMIvarType, e.type);
    EXPECT_EQ(v->BMIvarReadLevel, e.read);
    EXPECT_EQ(v->BMIvarWriteLevel, e.write);
    EXPECT_EQ(v->BMIvarUnit, U(e.unit));
    EXPECT_DOUBLE_EQ(v->BMIvarDivTo, e.div);
    EXPECT_DOUBLE_EQ(v->BMIvarMulTo, e.mul);
    EXPECT_DOUBLE_EQ(v->BMIvarLowerRange, e.lower);
    EXPECT_DOUBLE_EQ(v->BMIvarUpperRange, e.upper);
    EXPECT_EQ(v->BMIvarFormat, U(e.format));
    EXPECT_EQ(v->BMIdynPassword, e.password);
    EXPECT_EQ(v->BMIvarNhandle, e.nhandle);
    EXPECT_EQ(v->BMIvarTooltip, U(e.tooltip));
    // A freshly loaded row must not carry a reading yet, so its last value reports zero units.
    EXPECT_EQ(v->BMIvarLastValue.units(), 0);
}

// Builds the list key: "H" and the handle padded with zeros to four digits, e.g. 7 gives "H0007"
// and 351 gives "H0351". A handle of five digits would give a longer key, which
// ExpectKeysConsistent rejects by size.
QString KeyOf(int handle) { return QStringLiteral("H%1").arg(handle, 4, 10, QLatin1Char('0')); }

// The row of a handle, looked up by key.
BmiVarPtr ByHandle(const VarListPtr &list, int handle) { return list->Item(KeyOf(handle)); }

// Counts the rows shown at an access level. In the setup list 37 rows have read level 0 and 5 have
// level 2, so levels 0 and 1 give 37 and level 2 gives 42.
int Listed(const VarListPtr &list, int level)
{
    // Counter of matching rows; it stays zero for an empty list.
    int n = 0;
    for (const auto &v : *list)
        n += (v->BMIvarReadLevel >= 0 && v->BMIvarReadLevel <= level) ? 1 : 0;
    return n;
}

// Counts the rows writable at an access level; rows with write level -1 are left out at every
// level. In the setup list 8 rows have level 1 and 2 have level 2, so level 1 gives 8 and level 2
// gives 10.
int Writable(const VarListPtr &list, int level)
{
    int n = 0;
    for (const auto &v : *list)
        n += (v->BMIvarWriteLevel >= 0 && v->BMIvarWriteLevel <= level) ? 1 : 0;
    return n;
}

// Handles in the list's iteration order, so comparing with a vector checks membership and order
// together.
std::vector<int> Handles(const VarListPtr &list)
{
    std::vector<int> h;
    for (const auto &v : *list)
        h.push_back(v->BMIvarHandle);
    return h;
}

// Handles of the password rows, kept in list order, so the expected vectors must follow the load
// order too.
std::vector<int> PasswordHandles(const VarListPtr &list)
{
    std::vector<int> h;
    for (const auto &v : *list)
        if (v->BMIdynPassword)
            h.push_back(v->BMIvarHandle);
    return h;
}

// Builds a histogram of one integer column. The tests pass capture-free lambdas, which convert to
// this function pointer. Because std::map is ordered, the result can be compared with a literal
// map whatever the row order.
std::map<int, int> CountBy(const VarListPtr &list, int (*field)(const clsBMIvar &))
{
    std::map<int, int> m;
    // Operator [] inserts a zero count on first sight of a value before incrementing it.
    for (const auto &v : *list)
        ++m[field(*v)];
    return m;
}

// Keys are "H" and four digits, distinct, and each key finds the item of
// its position.
void ExpectKeysConsistent(const VarListPtr &list, int count)
{
    // The count is asserted first, so a short or long list stops the check before positions are
    // read.
    ASSERT_EQ(list->Count(), count);
    QSet<QString> keys;
    // Positions are 1-based: Item(1) is the first row loaded and Item(Count()) the last.
    for (int i = 1; i <= list->Count(); ++i) {
        const BmiVarPtr v = list->Item(i);
        ASSERT_NE(v, nullptr);
        const QString key = v->Key();
        // Five characters: "H" and four digits, which holds for handles 0 to 9999.
        EXPECT_EQ(key.size(), 5) << key.toStdString();
        EXPECT_EQ(key, KeyOf(v->BMIvarHandle));
        // A key seen at an earlier position would mean two rows share a handle.
        EXPECT_FALSE(keys.contains(key)) << key.toStdString();
        keys.insert(key);
        // The key lookup must return the same shared pointer as the positional lookup, not a copy
        // or another row.
        EXPECT_EQ(list->Item(key), v) << key.toStdString();
        EXPECT_EQ(v->BMIvarLastValue.units(), 0);
    }
    // The set must end with one key per row, which confirms again that no two keys collide.
    EXPECT_EQ(keys.size(), count);
}

// The fillers write into the global lists colSetup, colParameters and colIOTesting. The fixture
// gives each one a fresh empty list before a test and drops it afterwards, so no test sees rows
// left by another.
class SetupParamIoListsTest : public testing::Test {
protected:
    void SetUp() override
    {
        colSetup = std::make_shared<BmiVarList>();
        colParameters = std::make_shared<BmiVarList>();
        colIOTesting = std::make_shared<BmiVarList>();
        // Starting with no current variable lets a test check that loading leaves CurrentBMIvar
        // null, rather than seeing a pointer left by an earlier test.
        CurrentBMIvar.reset();
    }
    void TearDown() override
    {
        // Releasing the globals here keeps the rows of one test from staying alive into the next.
        colSetup.reset();
        colParameters.reset();
        colIOTesting.reset();
        CurrentBMIvar.reset();
    }
};

// ---------------------------------------------------------------- setup ----

TEST_F(SetupParamIoListsTest, SetupCountKeysAndSlot)
{
    // Fills only colSetup; the other two lists must stay empty.
    LoadSetupVars();
    EXPECT_EQ(CurrentBMIvar, nullptr);
    // Forty-two setup rows, each keyed by its handle with no duplicate key.
    ExpectKeysConsistent(colSetup, 42);
    EXPECT_EQ(colSetup->Item(1)->Key(), QStringLiteral("H0351"));
    // Position 15 holds handle 98, the fifteenth entry of the order checked in SetupOrder.
    EXPECT_EQ(colSetup->Item(15)->Key(), QStringLiteral("H0098"));
    EXPECT_EQ(colSetup->Item(42)->Key(), QStringLiteral("H0754"));
    EXPECT_EQ(colSetup->Item(QStringLiteral("H0351")), colSetup->Item(1));
    // Handle 369 is not a setup row, so its key is absent.
    EXPECT_FALSE(colSetup->Exists(QStringLiteral("H0369")));
    // The other lists stay untouched.
    EXPECT_EQ(colParameters->Count(), 0);
    // Loading one list must append nothing to the others.
    EXPECT_EQ(colIOTesting->Count(), 0);
}

TEST_F(SetupParamIoListsTest, SetupOrder)
{
    LoadSetupVars();
    // The load order of the setup rows, three lines of 14 handles each; it is not sorted by
    // handle.
    const std::vector<int> expected = {351, 378, 342, 353, 345, 346, 347, 352, 752, 389, 753, 379, 380, 327,
                                       98,  368, 626, 373, 375, 415, 416, 350, 383, 620, 317, 331, 637, 767,
                                       801, 802, 833, 475, 640, 713, 763, 765, 764, 766, 768, 341, 99,  754};
    EXPECT_EQ(Handles(colSetup), expected);
}

TEST_F(SetupParamIoListsTest, SetupFirstAndLastRows)
{
    LoadSetupVars();
    // The first row has write level 1 and a range of 0 to 16.
    ExpectRow(colSetup->Item(1),
              {351, "Battery address", 2, 0, 1, "", 0, 0, 0, 16, "", false, 0, "Battery address"});
    // The last row uses the "BOOL" format with a range of 0 to 1; its tooltip keeps its double
    // blank.
    ExpectRow(colSetup->Item(42), {754, "Extra Connector for Chain*Monitoring*Unit", 2, 0, -1, "", 0, 0, 0, 1, "BOOL",
                                   false, 0, "0= is expected not present; 1= is expected  present"});
}

TEST_F(SetupParamIoListsTest, SetupCompositesAndPassword)
{
    LoadSetupVars();
    // Composite rows: handle 368 has Nhandle 4, 373 has 1, and the two date rows 375 and 637 have
    // 2 with unit "dd/mm/yy" and a range of 1 to 31.
    ExpectRow(ByHandle(colSetup, 368), {368, "Battery ID", 2, 0, -1, "", 0, 0, 0, 99, "", false, 4, "Battery ID"});
    ExpectRow(ByHandle(colSetup, 373),
              {373, "Battery serial number", 2, 0, -1, "", 0, 0, 0, 255, "", false, 1, "Battery serial number"});
    ExpectRow(ByHandle(colSetup, 375),
              {375, "Delivery date", 2, 0, -1, "dd/mm/yy", 0, 0, 1, 31, "", false, 2, "Delivery date"});
    ExpectRow(ByHandle(colSetup, 637),
              {637, "BMI SW Release Date", 2, 0, -1, "dd/mm/yy", 0, 0, 1, 31, "", false, 2, "BMI SW Release Date"});
    // The only setup row that needs a password; it is writable at level 1 and shown in "HEX".
    ExpectRow(ByHandle(colSetup, 389),
              {389, "T1-T2 sensor usage details (flange EEPROM sector) >>DblClick For More Info", 2, 0, 1, "", 0, 0, 0,
               255, "HEX", true, 0, "bit:(6)swapT1-T2;(5,4)TfoundBroken;(3,2)TforcedNotUsed;(1,0)=T1-T2position"});
    EXPECT_EQ(PasswordHandles(colSetup), std::vector<int>{389});
    // Counts the rows with a nonzero Nhandle; the four checked above must be all of them.
    int composites = 0;
    for (const auto &v : *colSetup)
        composites += v->BMIvarNhandle != 0 ? 1 : 0;
    EXPECT_EQ(composites, 4);
}

TEST_F(SetupParamIoListsTest, SetupIrregularRows)
{
    LoadSetupVars();
    // Unit "W" on the debug trap reason; the only writable row of read level 2.
    ExpectRow(ByHandle(colSetup, 353),
              {353, "Reason of last debug trap", 6, 2, 2, "W", 0, 0, 0, 65535, "HEX", false, 0, ""});
    // A byte with a raw range above 255 and a leading blank in its tooltip.
    ExpectRow(ByHandle(colSetup, 475),
              {475, "Configuration of same limitations", 2, 0, -1, "", 0, 0, 0, 65535, "HEX", false, 0,
               " 0=default values; 1=no DCh below 5%; 2=no DCh below 5% and no max reduction below 10%"});
    // Trailing blanks of name and tooltip.
    ExpectRow(ByHandle(colSetup, 331), {331, "BMI SW (internal) REVISION ", 2, 0, -1, "", 0, 0, 0, 255, "", false, 0,
                                        "BMI SW (internal) REVISION;     DPH_NTUC_SW_INTERNALREV "});
    // A run of blanks in the name.
    ExpectRow(ByHandle(colSetup, 753), {753, "Duty Cycle for DC heater PWM         (period 16s)", 2, 0, -1, "", 0, 0,
                                        0, 255, "", false, 0, "if >= 100% or = 0% set then used as 0%"});
    // The tooltip that holds "|", given under the table; doubled ")" in the name.
    ExpectRow(ByHandle(colSetup, 833),
              {833, "BMI SW compiled: Full list of setting (MSBit page2 LSBit))", 6, 0, -1, "", 0, 0, 0, 65535, "HEX",
               false, 0, "IX20|ENISO|DLY||EURP|OCVDIS|FLT|SOC_DSPL||BANCH|FC2|DISAC|CHGAC||ACV|PIN3|STZCHG|STZDISCH"});
    // The page1 companion of row 833, with a tooltip of words separated by blanks.
    ExpectRow(ByHandle(colSetup, 802),
              {802, "BMI SW compiled: Full list of setting (MSBit page1 LSBit)", 6, 0, -1, "", 0, 0, 0, 65535, "HEX",
               false, 0, "H/EV LWPK VGI FCH-TRAP DBG DFDLY HTLS*ADC INS-CL PWR PRLT-READ TST DSCH LWRGN)"});
    // Range above the 16-bit type; 16-bit row with a byte range.
    ExpectRow(ByHandle(colSetup, 763), {763, "_MBS Sw Release Date", 6, 0, -1, "", 0, 0, 0, 2097151, "WORD_DATE", false,
                                        0, "only month and day; year on VCAN 0x300"});
    // A type-6 row whose range only reaches 255, with its own format name.
    ExpectRow(ByHandle(colSetup, 766), {766, "_MBS Compilation Parameters", 6, 0, -1, "", 0, 0, 0, 255, "MBS_PARAM",
                                        false, 0, "MBS's compiled with parameters..."});
    // Bit row without range.
    ExpectRow(ByHandle(colSetup, 620),
              {620, "IX20 calibration state", 0, 0, -1, "", 0, 0, 0, 0, "ONOFF", false, 0, "IX20 calibration state"});
    // One of the two setup rows with write level 2; the other is 353.
    ExpectRow(ByHandle(colSetup, 327),
              {327, "BMI with strong thrystor", 0, 0, 2, "", 0, 0, 0, 1, "BOOL", false, 0, "BMI with strong thrystor"});
    // "°" and "->"; password explicitly False.
    ExpectRow(ByHandle(colSetup, 341), {341, "BMI->MBS max n° batteries disconnectable for multi balancing", 2, 0, 1,
                                        "", 0, 0, 0, 15, "", false, 0,
                                        "MBS can disconnect max n° of battery for balancing"});
    // Tooltips are stored as given, not copied from the name: this one drops the blank after "AC".
    ExpectRow(ByHandle(colSetup, 380), {380, "AC heater/charger on the same phase", 2, 0, 1, "", 0, 0, 0, 1, "BOOL",
                                        false, 0, "ACheater/Charger on the same phase"});
    // The format may be a single ".", stored unchanged.
    ExpectRow(ByHandle(colSetup, 713), {713, "_MBS Sw Version.Revision", 2, 0, -1, "", 0, 0, 0, 255, ".", false, 0,
                                        "MBS SW VERSION . MBS_SW_REV_VER "});
    ExpectRow(ByHandle(colSetup, 764), {764, "_MBS Compiled for System Configuaration", 2, 0, -1, "", 0, 0, 0, 255,
                                        "MBS_COMPIL", false, 0, "MBS's sw compiled for.."});
    // Double blank inside the tooltip, kept as given.
    ExpectRow(ByHandle(colSetup, 98), {98, "Cooling system type", 2, 0, -1, "", 0, 0, 0, 255, "", false, 0,
                                       "0= standard; 1= T21 improved  (from Battery ID)"});
}

TEST_F(SetupParamIoListsTest, SetupStatistics)
{
    LoadSetupVars();
    // Types 0, 2 and 6 only: 2 + 28 + 12 = 42 rows.
    EXPECT_EQ(CountBy(colSetup, [](const clsBMIvar &v) { return int(v.BMIvarType); }),
              (std::map<int, int>{{0, 2}, {2, 28}, {6, 12}}));
    // Read levels 0 and 2 only, which is why Listed gives the same count for levels 0 and 1.
    EXPECT_EQ(CountBy(colSetup, [](const clsBMIvar &v) { return int(v.BMIvarReadLevel); }),
              (std::map<int, int>{{0, 37}, {2, 5}}));
    // Write levels -1, 1 and 2: 32 + 8 + 2 = 42.
    EXPECT_EQ(CountBy(colSetup, [](const clsBMIvar &v) { return int(v.BMIvarWriteLevel); }),
              (std::map<int, int>{{-1, 32}, {1, 8}, {2, 2}}));
    // No setup row is scaled: divisor and multiplier are zero on every row.
    for (const auto &v : *colSetup) {
        EXPECT_EQ(v->BMIvarDivTo, 0) << v->BMIvarHandle;
        EXPECT_EQ(v->BMIvarMulTo, 0) << v->BMIvarHandle;
    }
    // Access levels.
    EXPECT_EQ(Listed(colSetup, 0), 37);
    EXPECT_EQ(Listed(colSetup, 1), 37);
    EXPECT_EQ(Listed(colSetup, 2), 42);
    // No row has write level 0, so nothing is writable at level 0.
    EXPECT_EQ(Writable(colSetup, 0), 0);
    EXPECT_EQ(Writable(colSetup, 1), 8);
    EXPECT_EQ(Writable(colSetup, 2), 10);
}

// ----------------------------------------------------------- parameters ----

TEST_F(SetupParamIoListsTest, ParametersCountKeysAndSlot)
{
    // Fills only colParameters; the setup and I/O-testing lists stay empty.
    LoadParametersVars();
    EXPECT_EQ(CurrentBMIvar, nullptr);
    // 128 rows with distinct keys.
    ExpectKeysConsistent(colParameters, 128);
    // Handle 0 gets key "H0000" and stands third, after 94 and 732.
    EXPECT_EQ(colParameters->Item(3)->Key(), QStringLiteral("H0000"));
    EXPECT_EQ(colParameters->Item(4)->Key(), QStringLiteral("H0001"));
    EXPECT_EQ(colParameters->Item(2)->Key(), QStringLiteral("H0732"));
    // Position 65 is the first handle of the fourth line of the order in ParametersOrder: the
    // first three lines hold 22 + 22 + 20 = 64 handles.
    EXPECT_EQ(colParameters->Item(65)->Key(), QStringLiteral("H0014"));
    EXPECT_EQ(colParameters->Item(128)->Key(), QStringLiteral("H0460"));
    EXPECT_EQ(colSetup->Count(), 0);
    EXPECT_EQ(colIOTesting->Count(), 0);
}

TEST_F(SetupParamIoListsTest, ParametersOrder)
{
    LoadParametersVars();
    // The load order of all 128 parameter rows, not sorted by handle.
    const std::vector<int> expected = {
        94,  732, 0,   1,   107, 108, 5,   79,  105, 106, 63,  84,  111, 64,  3,   2,   110, 23,  18,  31,  34,  49,
        26,  27,  28,  567, 566, 71,  72,  586, 587, 568, 569, 570, 80,  81,  82,  83,  571, 343, 575, 85,  93,  572,
        576, 87,  573, 577, 89,  86,  92,  574, 78,  578, 4,   112, 6,   7,   8,   9,   10,  11,  12,  13,
        14,  15,  16,  17,  344, 19,  20,  21,  22,  24,  25,  29,  30,  32,  33,  35,  36,  37,  38,  39,  40,  41,
        42,  43,  44,  109, 48,  50,  51,  52,  53,  54,  55,  57,  58,  59,  113, 61,  65,  77,  60,  62,  66,  67,
        68,  69,  70,  73,  74,  75,  76,  95,  96,  97,  114, 115, 116, 330, 333, 336, 432, 434, 435, 460};
    EXPECT_EQ(Handles(colParameters), expected);
}

TEST_F(SetupParamIoListsTest, ParametersFirstAndLastRows)
{
    LoadParametersVars();
    ExpectRow(colParameters->Item(1),
              {94, "PT1000 variation       (stored in BMI eeprom / to detect change of BMI-Battery)", 4, 0, -1,
               "position", 0, 0, 0, 1, "#0", false, 0,
               "0=only in centre [just after download or for centre], 1 or 2=[mix or all front] "});
    // Handles 13 and 14 stand at positions 64 and 65; both are read at level 2 and written at
    // level 2.
    ExpectRow(colParameters->Item(64),
              {13, "Upper range for temp meas", 4, 2, 2, "°C", 10, 0, 0, 4000, "#0.0", false, 0,
               "Upper range for temp meas"});
    ExpectRow(colParameters->Item(65),
              {14, "Max temp diff (T1 > T2)", 4, 2, 2, "°C", 10, 0, 0, 500, "#0.0", false, 0,
               "Max temp diff (T1 > T2)"});
    // The last row, handle 460, is not writable (write level -1).
    ExpectRow(colParameters->Item(128),
              {460, "Power limitation threshold3", 4, 0, -1, "A", 10, 0, 0, 4000, "#0.0", false, 0,
               "Threshold of current to cancel power limitation on display"});
}

TEST_F(SetupParamIoListsTest, ParametersPasswordRows)
{
    LoadParametersVars();
    // Twelve password rows, in load order.
    EXPECT_EQ(PasswordHandles(colParameters), (std::vector<int>{5, 79, 23, 18, 34, 26, 27, 28, 78, 4, 51, 336}));
    // A byte row with unit "°/.." and a password.
    ExpectRow(ByHandle(colParameters, 5), {5, "PWM step for battery charger (0,1% unit)", 2, 0, 1, "°/..", 0, 0, 0, 100,
                                           "", true, 0, "PWM step for battery charger"});
    // Lower range 1, upper range 10; the unit keeps its trailing blank.
    ExpectRow(ByHandle(colParameters, 79),
              {79, "PWM 1/Kp for Delta pwm (at I-V limits) for battery charger", 4, 0, 1, "1/Kp ", 0, 0, 1, 10, "",
               true, 0, "default=4; 3..to increase delta; 4..to reduce delta; max 10"});
    // Both ends of the range are nonzero: 2500 to 3400 with divisor 10.
    ExpectRow(ByHandle(colParameters, 27),
              {27, "Temp cooling @100% low for dicharge", 4, 0, 1, "°C", 10, 0, 2500, 3400, "#0.0", true, 0,
               "Temp cooling @100% low for dicharge, MUST BE > 'Temp cooling @100% for discharge'"});
    // The FLASH row needs a password and is capped at 600, while its RAM twin 574 below has
    // neither the password nor that cap.
    ExpectRow(ByHandle(colParameters, 78),
              {78, "Cell curr max regen braking *in FLASH; only for QL3 cells used*", 4, 0, 2, "A", 10, 0, 0, 600,
               "#0.0", true, 0, "in FLASH; used only for QL3; since 20.06.09"});
    ExpectRow(ByHandle(colParameters, 574),
              {574, "Cell curr max regen braking *in RAM stored*", 4, 0, 2, "A", 10, 0, 0, 4000, "#0.0", false, 0,
               "in RAM; can be lost after reset"});
    // Password set on a row with write level -1; the tooltip is joined from two literals.
    ExpectRow(ByHandle(colParameters, 336),
              {336, "Recovery charge selez: [8]= only up to EOC [4]=disabled [2]=forced [1]=selected automatically", 2,
               0, -1, "", 0, 0, 0, 8, "HEX", true, 0,
               "Recovery charge is at max 2,85V/c and 2,5A/s(QL3) 2,0A/s(QL6) 1,6A/s(QL8) not change in charge "
               "DPH_NTUC_CH_SELECTION_OLD"});
    ExpectRow(ByHandle(colParameters, 51),
              {51, "Max percent of failed cells", 2, 0, 1, "%", 0, 0, 0, 20, "", true, 0,
               "Max percent of failed cells"});
}

// Scaling pairs as stored. The multiplier 64.52 appears on three rows, two of them here (63 and
// 84), and 64.6 on three, one of them handle 3.
TEST_F(SetupParamIoListsTest, ParametersScalingPairs)
{
    LoadParametersVars();
    ExpectRow(ByHandle(colParameters, 63), {63, "12V recharge voltage", 4, 0, 1, "V", 1000, 64.52, 0, 500, "#0.0",
                                            false, 0, "12V recharge voltage"});
    ExpectRow(ByHandle(colParameters, 84), {84, "12V recharge voltage for cold Tamb", 4, 0, 1, "V", 1000, 64.52, 0, 500,
                                            "#0.0", false, 0, "12V recharge voltage"});
    ExpectRow(ByHandle(colParameters, 3), {3, "DC supply min (pin 10)", 4, 0, 2, "V", 1000, 64.6, 0, 500, "#0.0",
                                           false, 0, "DC supply min (pin 10)"});
    // Divisor 1000 with multiplier 250 goes with the "TIME24" format on this row and on 73.
    ExpectRow(ByHandle(colParameters, 64), {64, "DC/DC operation time", 4, 0, 1, "hh:mm:ss", 1000, 250, 0, 10000,
                                            "TIME24", false, 0, "DC/DC operation time"});
    ExpectRow(ByHandle(colParameters, 7),
              {7, "Switch off time max", 4, 0, 2, "s", 1000, 20, 0, 1000, "", false, 0, "Switch off time max"});
    ExpectRow(ByHandle(colParameters, 8), {8, "Precharge time (charge)", 2, 0, 2, "s", 1000, 20, 0, 200, "#0.0", false,
                                           0, "Precharge time (charge)"});
    // Divisor 0 with multiplier 3, on a type-6 row shown in "SECONDS".
    ExpectRow(ByHandle(colParameters, 43), {43, "Time max for AC heater = ON", 6, 2, 2, "yy ddd hh:mm:ss", 0, 3, 0,
                                            65535, "SECONDS", false, 0, "Time max for AC heater = ON"});
    ExpectRow(ByHandle(colParameters, 44), {44, "Time ref for T1 rise (AC heating)", 6, 2, 2, "hh:mm:ss", 0, 3, 0, 4000,
                                            "TIME24", false, 0, "Time ref for T1 rise (AC heating)"});
    ExpectRow(ByHandle(colParameters, 73), {73, "Time limit for EOC detection", 4, 2, 2, "hh:mm:ss", 1000, 250, 0,
                                            4000, "TIME24", false, 0, "Time limit for EOC detection"});
    // The only row with multiplier 0.00001, as the histogram in ParametersStatistics requires.
    ExpectRow(ByHandle(colParameters, 69), {69, "OCV cell temp correction", 4, 2, 2, "mV/°C", 0, 0.00001, 0, 32767,
                                            "#0.000", false, 0, "OCV cell temp correction"});
    // The only row with divisor 5; row 92 below is the only one with divisor 1.
    ExpectRow(ByHandle(colParameters, 61), {61, "Mains current max available", 2, 0, 1, "A", 5, 0, 0, 255, "#0.0",
                                            false, 0, "Mains current max available"});
    ExpectRow(ByHandle(colParameters, 92),
              {92, "'iSocRegen' computation: current managed with this factor, in discharge", 4, 0, 2, "", 1, 0, 0,
               100, "#0.0", false, 0, "iSocRegen reduced with this factor when discharge"});
    // Lower ranges may be negative: -200 here, -400 on handle 12.
    ExpectRow(ByHandle(colParameters, 105), {105, "Temp amb min (heating setpoint)", 4, 0, 1, "°C", 10, 0, -200, 500,
                                             "#0.0", false, 0, "Temp amb min (heating setpoint)"});
    ExpectRow(ByHandle(colParameters, 12), {12, "Lower range for temp meas", 4, 2, 2, "°C", 10, 0, -400, 0, "#0.0",
                                            false, 0, "Lower range for temp meas"});
}

TEST_F(SetupParamIoListsTest, ParametersByteRowsWithWideRanges)
{
    LoadParametersVars();
    // A byte row whose upper range of 4000 exceeds what one byte holds.
    ExpectRow(ByHandle(colParameters, 343),
              {343, "Cell curr max discharge used on VCAN in single mode ", 2, 0, 1, "A", 10, 0, 0, 4000, "#0.0", false,
               0, "MUST BE LOWER THEN 'Cell current max discharge'"});
    ExpectRow(ByHandle(colParameters, 6), {6, "Time for delayed switch off", 2, 0, 2, "s", 0, 0.5, 0, 600, "", false, 0,
                                           "Time for delayed switch off"});
    ExpectRow(ByHandle(colParameters, 11), {11, "Lower SOC for DC heating", 2, 0, 2, "%", 10, 0, 0, 1000, "#0.0",
                                            false, 0, "Lower SOC for DC heating"});
    ExpectRow(ByHandle(colParameters, 344),
              {344, "Temp gradient (among T1 & T2)to start limitation on Curr Max Disch on VCAN in single system", 2, 0,
               1, "°C/min", 10, 0, 0, 500, "#0.0", false, 0, "MUST BE LOWER THEN 'Max temp gradient'"});
    // Collects every row of type BmiTypeU8 with an upper range above 255; the expected result is
    // the four type-2 rows above, in load order.
    std::vector<int> wide;
    for (const auto &v : *colParameters)
        if (v->BMIvarType == BmiTypeU8 && v->BMIvarUpperRange > 255)
            wide.push_back(v->BMIvarHandle);
    EXPECT_EQ(wide, (std::vector<int>{343, 6, 11, 344}));
}

TEST_F(SetupParamIoListsTest, ParametersTextsWithBlanks)
{
    LoadParametersVars();
    // The name keeps its run of blanks and the tooltip its unbalanced "]".
    ExpectRow(ByHandle(colParameters, 732),
              {732, "PT1000 position        (from flange obtained / actual Battery)", 4, 0, -1, "position", 0, 0, 0, 2,
               "#0", false, 0, "[0]=All centre [1]=Mix [2]=All front]"});
    // A name with a trailing blank and the "DECtoHEX" format, the only parameter row using it.
    ExpectRow(ByHandle(colParameters, 0),
              {0, "Cell size-granule of battery stored in BMI ", 2, 0, -1, "", 0, 0, 0, 255, "DECtoHEX", false, 0,
               "to detect if BMI applied on battery with different cell type"});
    ExpectRow(ByHandle(colParameters, 38), {38, "Hysteresis for cooling", 4, 2, 2, "°C", 10, 0, 0, 100, "#0.0", false,
                                            0, "Hysteresis for cooling "});
    ExpectRow(ByHandle(colParameters, 77),
              {77, "Temp min for battery operation in discharge", 4, 0, 2, "°C", 10, 0, 0, 4000, "#0.0", false, 0,
               "Temp min to allow drive "});
    // The tooltip is stored as given, even where it names a different case than the name.
    ExpectRow(ByHandle(colParameters, 67), {67, "Temp max for charge", 4, 0, 2, "°C", 10, 0, 0, 4000, "#0.0", false, 0,
                                            "Temp max for discharge"});
    ExpectRow(ByHandle(colParameters, 114),
              {114, "min SOC to start strongly reduction of regen braking ", 4, 0, 2, "%", 10, 0, 0, 1000, "#0", false,
               0, "min SOC to start strongly reduction of regen braking  (SPECIAL SW) DPH_CI_SOC_REGEN_RED_START"});
    // Blanks inside the tooltip are kept in their runs.
    ExpectRow(ByHandle(colParameters, 330),
              {330, "Which strategy to power the BMI when ignition OFF? (turn on the key after change)", 2, 0, 1, "", 0,
               0, 0, 3, "#0", false, 0, "2= by 12-24V batt;  1=by Tarvo batt;    0=BMI's HW version dependant;"});
    ExpectRow(ByHandle(colParameters, 333),
              {333, "Management of OCV extrapolation", 2, 0, 1, "", 0, 0, 0, 3, "#0", false, 0,
               "OCV extraplolation in charge:: 0=Disable; 1,2,3=Enable and start storing table 1,2,3"});
    // A long unit text with a comma is stored whole.
    ExpectRow(ByHandle(colParameters, 50),
              {50, "Isolation resistance", 2, 0, 2, "10 ohm/V, for BMI's ver < V4B1 is ohm/V", 0, 0, 0, 255, "", false,
               0, "Isolation resistance"});
}

TEST_F(SetupParamIoListsTest, ParametersStatistics)
{
    LoadParametersVars();
    // Types 2, 4 and 6: 23 + 99 + 6 = 128.
    EXPECT_EQ(CountBy(colParameters, [](const clsBMIvar &v) { return int(v.BMIvarType); }),
              (std::map<int, int>{{2, 23}, {4, 99}, {6, 6}}));
    EXPECT_EQ(CountBy(colParameters, [](const clsBMIvar &v) { return int(v.BMIvarReadLevel); }),
              (std::map<int, int>{{0, 91}, {2, 37}}));
    // Write levels: 23 + 23 + 82 = 128.
    EXPECT_EQ(CountBy(colParameters, [](const clsBMIvar &v) { return int(v.BMIvarWriteLevel); }),
              (std::map<int, int>{{-1, 23}, {1, 23}, {2, 82}}));
    // Histograms keyed by exact double and by format text; every distinct value must be listed.
    std::map<double, int> divs, muls;
    std::map<QString, int> formats;
    int below118 = 0, below118Writable = 0;
    for (const auto &v : *colParameters) {
        ++divs[v->BMIvarDivTo];
        ++muls[v->BMIvarMulTo];
        ++formats[v->BMIvarFormat];
        // Every parameter row has a strictly increasing range, unlike the I/O-testing bit rows,
        // whose ranges are 0 to 0.
        EXPECT_GT(v->BMIvarUpperRange, v->BMIvarLowerRange) << v->BMIvarHandle;
        EXPECT_EQ(v->BMIvarNhandle, 0);
        // Handles below 118: 103 rows, of which 99 are writable.
        if (v->BMIvarHandle < 118) {
            ++below118;
            below118Writable += v->BMIvarWriteLevel >= 0 ? 1 : 0;
        }
    }
    // 30 + 1 + 1 + 75 + 21 = 128 divisors.
    EXPECT_EQ(divs, (std::map<double, int>{{0, 30}, {1, 1}, {5, 1}, {10, 75}, {1000, 21}}));
    // 111 + 1 + 1 + 4 + 2 + 3 + 3 + 3 = 128 multipliers.
    EXPECT_EQ(muls, (std::map<double, int>{{0, 111}, {0.00001, 1}, {0.5, 1}, {3, 4}, {20, 2}, {64.52, 3}, {64.6, 3},
                                           {250, 3}}));
    // 19 + 81 + 9 + 8 + 6 + 2 + 1 + 1 + 1 = 128 formats, the first key being the rows with no
    // format.
    EXPECT_EQ(formats, (std::map<QString, int>{{QString(), 19},
                                               {U("#0.0"), 81},
                                               {U("#0.00"), 9},
                                               {U("#0"), 8},
                                               {U("TIME24"), 6},
                                               {U("#0.000"), 2},
                                               {U("DECtoHEX"), 1},
                                               {U("SECONDS"), 1},
                                               {U("HEX"), 1}}));
    EXPECT_EQ(below118, 103);
    EXPECT_EQ(below118Writable, 99);
    // Access levels.
    EXPECT_EQ(Listed(colParameters, 0), 91);
    // No row has read level 1, so level 1 lists the same 91 rows as level 0.
    EXPECT_EQ(Listed(colParameters, 1), 91);
    EXPECT_EQ(Listed(colParameters, 2), 128);
    EXPECT_EQ(Writable(colParameters, 0), 0);
    EXPECT_EQ(Writable(colParameters, 1), 23);
    // 23 rows writable at level 1 plus 82 at level 2 gives 105.
    EXPECT_EQ(Writable(colParameters, 2), 105);
}

// ----------------------------------------------------------- I/O testing ----

TEST_F(SetupParamIoListsTest, IOTestingCountKeysAndSlot)
{
    // Fills only colIOTesting.
    LoadIOTestingVars();
    EXPECT_EQ(CurrentBMIvar, nullptr);
    // Fifty-five rows with distinct keys.
    ExpectKeysConsistent(colIOTesting, 55);
    EXPECT_EQ(colIOTesting->Item(1)->Key(), QStringLiteral("H0437"));
    EXPECT_EQ(colIOTesting->Item(12)->Key(), QStringLiteral("H0119"));
    // Positions 18 to 31 hold the consecutive handles 734 to 747: i = 18 gives 734 and i = 31
    // gives 747.
    for (int i = 18; i <= 31; ++i)
        EXPECT_EQ(colIOTesting->Item(i)->Key(), KeyOf(734 + i - 18));
    // Handle 830 closes the third line of the order (42 = 14 × 3); the last 13 positions run from
    // 431 to 829.
    EXPECT_EQ(colIOTesting->Item(42)->Key(), QStringLiteral("H0830"));
    EXPECT_EQ(colIOTesting->Item(55)->Key(), QStringLiteral("H0829"));
    EXPECT_EQ(colIOTesting->Item(QStringLiteral("H0119"))->BMIvarName, QStringLiteral("Emergency"));
    // Handle 833 is a setup row, so its key is absent from this list.
    EXPECT_FALSE(colIOTesting->Exists(QStringLiteral("H0833")));
    EXPECT_EQ(colSetup->Count(), 0);
    EXPECT_EQ(colParameters->Count(), 0);
}

TEST_F(SetupParamIoListsTest, IOTestingOrder)
{
    LoadIOTestingVars();
    // Load order of the 55 rows: three lines of 14 and a last one of 13.
    const std::vector<int> expected = {437, 832, 831, 835, 836, 834, 447, 448, 449, 450, 479, 119, 471, 443,
                                       675, 676, 733, 734, 735, 736, 737, 738, 739, 740, 741, 742, 743, 744,
                                       745, 746, 747, 748, 749, 760, 761, 762, 774, 590, 775, 800, 776, 830,
                                       431, 319, 819, 820, 821, 822, 823, 824, 825, 826, 827, 828, 829};
    EXPECT_EQ(Handles(colIOTesting), expected);
}

TEST_F(SetupParamIoListsTest, IOTestingFirstAndLastRows)
{
    LoadIOTestingVars();
    // A bit row (type 0) with a range of 0 to 0 and the "ONOFF" format.
    ExpectRow(colIOTesting->Item(1), {437, "Ignition Key", 0, 0, -1, "", 0, 0, 0, 0, "ONOFF", false, 0, "Ignition Key"});
    // The cell-voltage rows 819 to 829 share the "#00000" format and a range of 0 to 65535.
    ExpectRow(colIOTesting->Item(55), {829, "Voltage [mV] of cell in chain 11 (CMU test)", 6, 0, -1, "", 0, 0, 0, 65535,
                                       "#00000", false, 0, "DPH_RW_BOXFC_VOLT_CHAIN_x in mV"});
}

TEST_F(SetupParamIoListsTest, IOTestingIrregularRows)
{
    LoadIOTestingVars();
    // The power command 830 is the only password row.
    EXPECT_EQ(PasswordHandles(colIOTesting), std::vector<int>{830});
    // Name with trailing blanks; writable at level 1.
    ExpectRow(ByHandle(colIOTesting, 830), {830, "Command to power the Chain*Monitoring*Unit  ", 0, 0, 1, "", 0, 0, 0, 0,
                                            "BOOL", true, 0, "1_start; 0_not start; no other tests must be on"});
    // Names with a leading blank are kept as given.
    ExpectRow(ByHandle(colIOTesting, 431),
              {431, " Chain*Monitoring*Unit status", 2, 0, -1, "", 0, 0, 0, 255, "HEX", false, 0,
               "bit_5:Vnotvalid _4:V>Vmax(2,817) _3:V<Vmin(2,40) _2:PowerSupply _1:80%test _0:cmdTM"});
    ExpectRow(ByHandle(colIOTesting, 319),
              {319, " last previous CMU final status test result ", 2, 0, -1, "", 0, 0, 0, 255, "HEX", false, 0,
               "bit_5:Vnotvalid _4:V>Vmax _3:V<Vmin _2:PowerSupply _1:at80%test _0:cmdTM"});
    ExpectRow(ByHandle(colIOTesting, 836), {836, "Supplementary charge enable via CAN bus", 0, 0, -1, "", 0, 0, 0, 0,
                                            "BOOL", false, 0, " battery charge allowed only if it is true"});
    ExpectRow(ByHandle(colIOTesting, 774),
              {774, "'START HEAT LOSS TEST Request cmd'(AC voltage on and AC hetaer off is required)", 0, 2, 2, "", 0, 0,
               0, 0, "BOOL", false, 0, "REMAIND: start test only if Temperature average is in window Tsetpoint ± Hysteresi"});
    // A byte row with a range of 0 to 0, read and written at level 2.
    ExpectRow(ByHandle(colIOTesting, 590), {590, "Number of cycles for Heat loss test", 2, 2, 2, "", 0, 0, 0, 0, "#0",
                                            false, 0, "more cycles for better approssimations'"});
    // The only row with a divisor (10); it has a unit and a negative lower range.
    ExpectRow(ByHandle(colIOTesting, 775),
              {775, "Temperature threshold at the beginning of the test for heat loss", 4, 2, -1, "°C", 10, 0, -400,
               4000, "#0.0", false, 0,
               "REMAIND: at the end of the test AC heater disabled, out pin 13 set to show test's end"});
    // Together with 775, one of the two I/O-testing rows with a unit.
    ExpectRow(ByHandle(colIOTesting, 776), {776, "Time lenght of the heat loss test", 4, 2, -1, "min", 0, 0, 0, 3000, "",
                                            false, 0, "REMAIND: to re-enable AC heater, the comand has to be reset !"});
    // The only row with read level 1, which is why level 1 lists one row more than level 0.
    ExpectRow(ByHandle(colIOTesting, 733),
              {733, "Check PWM out1 for charger, (USED ONLY IN CERTAIN OLD BMI's SW)", 0, 1, 1, "", 0, 0, 0, 0, "BOOL",
               false, 0, "If dutycycle>=95%-> (PWM out voltage > Vthreshold?)"});
    ExpectRow(ByHandle(colIOTesting, 119),
              {119, "Emergency", 0, 0, -1, "", 0, 0, 0, 0, "NORMEM", false, 0, "Emergency"});
    // A type-6 row with an empty tooltip and a range of 0 to 0.
    ExpectRow(ByHandle(colIOTesting, 734),
              {734, "ADC channel 0, AC level", 6, 0, -1, "", 0, 0, 0, 0, "HEX", false, 0, ""});
    ExpectRow(ByHandle(colIOTesting, 819), {819, "Voltage [mV] of cell in chain 1 (CMU test)", 6, 0, -1, "", 0, 0, 0,
                                            65535, "#00000", false, 0, "DPH_RW_BOXFC_VOLT_CHAIN_1 in mV"});
    ExpectRow(ByHandle(colIOTesting, 832),
              {832, "Ignition can message", 0, 0, -1, "", 0, 0, 0, 0, "ONOFF", false, 0, "Ignition canmessage"});
}

TEST_F(SetupParamIoListsTest, IOTestingStatistics)
{
    LoadIOTestingVars();
    // Types 0, 2, 4 and 6: 23 + 5 + 2 + 25 = 55.
    EXPECT_EQ(CountBy(colIOTesting, [](const clsBMIvar &v) { return int(v.BMIvarType); }),
              (std::map<int, int>{{0, 23}, {2, 5}, {4, 2}, {6, 25}}));
    std::map<QString, int> formats;
    for (const auto &v : *colIOTesting) {
        ++formats[v->BMIvarFormat];
        EXPECT_EQ(v->BMIvarMulTo, 0) << v->BMIvarHandle;
        EXPECT_EQ(v->BMIvarNhandle, 0) << v->BMIvarHandle;
        // Every handle is at least 118.
        EXPECT_GE(v->BMIvarHandle, 118);
        // Only handle 775 has a divisor; every other row has zero.
        EXPECT_EQ(v->BMIvarDivTo, v->BMIvarHandle == 775 ? 10 : 0) << v->BMIvarHandle;
        // A unit appears exactly on handles 775 and 776.
        EXPECT_EQ(v->BMIvarUnit.isEmpty(), v->BMIvarHandle != 775 && v->BMIvarHandle != 776) << v->BMIvarHandle;
    }
    // 16 + 13 + 11 + 5 + 4 + 3 + 1 + 1 + 1 = 55 formats.
    EXPECT_EQ(formats, (std::map<QString, int>{{U("HEX"), 16},
                                               {U("BOOL"), 13},
                                               {U("#00000"), 11},
                                               {U("OPENCLOSE"), 5},
                                               {U("ONOFF"), 4},
                                               {U("#0"), 3},
                                               {U("NORMEM"), 1},
                                               {U("#0.0"), 1},
                                               {QString(), 1}}));
    // Access levels.
    EXPECT_EQ(Listed(colIOTesting, 0), 50);
    // Row 733 is the only one added at level 1.
    EXPECT_EQ(Listed(colIOTesting, 1), 51);
    EXPECT_EQ(Listed(colIOTesting, 2), 55);
    EXPECT_EQ(Writable(colIOTesting, 0), 0);
    // Writable at level 1: 830 and 733; level 2 adds 774 and 590.
    EXPECT_EQ(Writable(colIOTesting, 1), 2);
    EXPECT_EQ(Writable(colIOTesting, 2), 4);
}

// ------------------------------------------------------------ rebuilding ----

TEST_F(SetupParamIoListsTest, RebuildOnFreshListsGivesSameCounts)
{
    // Two passes of all three fillers. Each pass replaces the globals with new empty lists, so
    // equal counts show that a second load builds the same rows as the first.
    for (int pass = 0; pass < 2; ++pass) {
        colSetup = std::make_shared<BmiVarList>();
        colParameters = std::make_shared<BmiVarList>();
        colIOTesting = std::make_shared<BmiVarList>();
        // Setup, parameters and I/O testing are filled one after another into their own lists.
        LoadSetupVars();
        LoadParametersVars();
        LoadIOTestingVars();
        EXPECT_EQ(colSetup->Count(), 42);
        EXPECT_EQ(colParameters->Count(), 128);
        EXPECT_EQ(colIOTesting->Count(), 55);
        // Loading all three lists in turn still leaves no current variable.
        EXPECT_EQ(CurrentBMIvar, nullptr);
    }
}

} // namespace
} // namespace tarvo
