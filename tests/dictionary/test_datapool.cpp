// The dictionary as a whole: its fourteen lists, their keys, the page keys and
// the life cycle (build, rebuild, release).
#include "core/globals.h"
#include "dictionary/datapool.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Returns the fourteen global lists in one fixed order; the count comparison below depends on this
// order, so a list added or moved here must also be added or moved in the expected vector.
std::vector<VarListPtr> allLists()
{
    return {colRealTime,   colSetup,          colLifeData,       colParameters,     colMonitoring,
            colIOTesting,  colDiagnostic,     colOther,          colMonitoringUI,   colMonitoringTemp,
            colMonitoringMisc, colErrorStack, colDatabaseV20Vars, colBatteryDataVars};
}

// Each test builds the pool itself; TearDown undoes it so that the next test starts with no lists
// and with all three monitoring view flags off.
class DataPool : public ::testing::Test {
protected:
    void TearDown() override
    {
        ReleaseDataPool();
        // A test may leave a view flag set, as PageKeysAndNumbers does with MonitoringUIOn;
        // clearing all three here keeps that out of later page lookups.
        MonitoringUIOn = MonitoringTempOn = MonitoringMiscOn = false;
    }
};

} // namespace

TEST_F(DataPool, BuildsFourteenListsInIndexOrder)
{
    InitDataPool();
    // Item counts per list, in allLists order; they add up to
    // 22+42+44+128+168+55+169+32+48+30+43+40+46+132 = 999, the total checked below.
    const std::vector<int> expected = {22, 42, 44, 128, 168, 55, 169, 32, 48, 30, 43, 40, 46, 132};
    std::vector<int> counts;
    int total = 0;
    QSet<int> handles;
    for (const VarListPtr &list : allLists()) {
        ASSERT_TRUE(list);
        counts.push_back(list->Count());
        total += list->Count();
        QSet<QString> keys;
        int position = 0;
        // Iteration visits the items in position order, and positions start at 1, so the first
        // item is Item(1) and not Item(0).
        for (const BmiVarPtr &v : *list) {
            ++position;
            handles.insert(v->BMIvarHandle);
            const QString key = v->Key();
            EXPECT_EQ(key.size(), 5) << key.toStdString();
            EXPECT_FALSE(keys.contains(key)) << key.toStdString();
            keys.insert(key);
            EXPECT_EQ(list->Item(key), v); // found again by key
            EXPECT_EQ(list->Item(position), v);
        }
    }
    EXPECT_EQ(counts, expected);
    EXPECT_EQ(total, 999);
    // The 999 entries carry only 693 distinct handles, so many handles appear in more than one
    // list.
    EXPECT_EQ(handles.size(), 693);
    EXPECT_EQ(colRealTime->Item(1)->Key(), QStringLiteral("H0463"));
    // Building the pool leaves no current definition behind.
    EXPECT_EQ(CurrentBMIvar, nullptr);
}

TEST_F(DataPool, CompositesAndSharedHandles)
{
    InitDataPool();
    // Further handles of a composite have no definition anywhere.
    for (const VarListPtr &list : allLists())
        for (const char *key : {"H0369", "H0372", "H0374", "H0376", "H0638"})
            EXPECT_FALSE(list->Exists(QString::fromLatin1(key))) << key;
    // These three lists hold the composite definitions, and each one has the same BMIvarNhandle in
    // all of them.
    for (const VarListPtr &list : {colSetup, colDatabaseV20Vars, colBatteryDataVars}) {
        EXPECT_EQ(list->Item(QStringLiteral("H0368"))->BMIvarNhandle, 4);
        EXPECT_EQ(list->Item(QStringLiteral("H0373"))->BMIvarNhandle, 1);
        EXPECT_EQ(list->Item(QStringLiteral("H0375"))->BMIvarNhandle, 2);
        EXPECT_EQ(list->Item(QStringLiteral("H0637"))->BMIvarNhandle, 2);
    }
    // The same handle in two lists is two independent definitions.
    const BmiVarPtr a = colRealTime->Item(QStringLiteral("H0679"));
    const BmiVarPtr b = colMonitoring->Item(QStringLiteral("H0679"));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    // Writing the value through one definition leaves the other at its default of Fixed4(0), which
    // shows the two are separate objects.
    a->BMIvarLastValue = Fixed4(7);
    EXPECT_EQ(b->BMIvarLastValue, Fixed4(0));
}

TEST_F(DataPool, PageKeysAndNumbers)
{
    InitDataPool();
    const struct {
        int page;
        const char *key;
        VarListPtr list;
    } pages[] = {{1, "REALTIME", colRealTime},   {2, "SETUP", colSetup},         {3, "LIFEDATA", colLifeData},
                 {4, "PARAMETERS", colParameters}, {5, "MONITORING", colMonitoring}, {6, "IOTESTING", colIOTesting},
                 {7, "DIAGNOSTIC", colDiagnostic}, {8, "OTHER", colOther},       {9, "ERRORSTACK", colErrorStack}};
    for (const auto &p : pages) {
        EXPECT_EQ(PageKey(p.page), QString::fromLatin1(p.key));
        EXPECT_EQ(ListForPageKey(QString::fromLatin1(p.key)), p.list) << p.key;
        EXPECT_EQ(ListForPageNumber(p.page), p.list) << p.page;
    }
    // Key lookup is case-sensitive, so a lower-case key finds nothing, and an unknown key gives
    // null.
    EXPECT_EQ(ListForPageKey(QStringLiteral("realtime")), nullptr);
    EXPECT_EQ(ListForPageKey(QStringLiteral("NONE")), nullptr);
    // Only page numbers 1 to 9 map to a list; 0 and 10 give null, and PageKey of an unknown number
    // gives an empty string.
    EXPECT_EQ(ListForPageNumber(0), nullptr);
    EXPECT_EQ(ListForPageNumber(10), nullptr);
    EXPECT_EQ(PageKey(10), QString());

    // A view flag changes the page list, never page number 5.
    const BmiVarPtr viewVar = colMonitoringTemp->Item(1);
    MonitoringTempOn = true;
    // With the flag on, the MONITORING key gives the view list, while page number 5 still gives
    // colMonitoring.
    EXPECT_EQ(ListForPageKey(QStringLiteral("MONITORING")), colMonitoringTemp);
    EXPECT_EQ(ListForPageNumber(5), colMonitoring);
    EXPECT_TRUE(ListForPageNumber(5)->Exists(viewVar->Key()));
    MonitoringTempOn = false;
    MonitoringMiscOn = true;
    EXPECT_EQ(ListForPageKey(QStringLiteral("MONITORING")), colMonitoringMisc);
    MonitoringMiscOn = false;
    // Left on at the end of the test; TearDown clears it.
    MonitoringUIOn = true;
    EXPECT_EQ(ListForPageKey(QStringLiteral("MONITORING")), colMonitoringUI);
}

TEST_F(DataPool, ReleaseEmptiesListsHeldElsewhere)
{
    // Release before any build only clears the current definition.
    CurrentBMIvar = std::make_shared<clsBMIvar>();
    ReleaseDataPool();
    EXPECT_EQ(CurrentBMIvar, nullptr);
    EXPECT_FALSE(DataPoolBuilt());
    EXPECT_EQ(ListForPageKey(QStringLiteral("SETUP")), nullptr);
    // With no dictionary built there is no error text at all, not even for code 1.
    EXPECT_EQ(BmiErrorCodeText(1), QString());

    InitDataPool();
    const VarListPtr kept = colSetup;
    const VarListPtr first = colParameters;
    // The rebuild puts new list objects into the globals, so pointers taken before it still point
    // at the lists of the first build.
    InitDataPool(); // a rebuild replaces every list
    EXPECT_NE(colParameters, first);
    EXPECT_EQ(colParameters->Count(), 128);
    ReleaseDataPool();
    for (const VarListPtr &list : allLists())
        EXPECT_EQ(list, nullptr);
    // Release empties only the lists that the globals held at that moment; the list replaced by
    // the rebuild still has its 42 items.
    EXPECT_EQ(kept->Count(), 42); // the list of the first build was replaced, not released
    ReleaseDataPool();            // twice is safe

    InitDataPool();
    const VarListPtr held = colDiagnostic;
    const std::weak_ptr<clsBMIvar> item = colDiagnostic->Item(1);
    ReleaseDataPool();
    // Release clears the list object itself and does not only drop the global pointer, so another
    // holder of the pointer sees zero items.
    EXPECT_EQ(held->Count(), 0);  // a window holding the list finds it empty
    // Once the list drops its items, the definition expires, because the test keeps only a weak
    // pointer to it.
    EXPECT_TRUE(item.expired());  // and its definitions are gone
}
