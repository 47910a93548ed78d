/*
 * Manages the fourteen shared variable lists and maps page numbers and page keys onto them.
 * InitDataPool gives every global list a fresh empty object before any filler runs, because each
 * filler appends through its list pointer. ReleaseDataPool empties the lists and drops them again.
 * The lookups only read the globals, so before a build or after a release they return nullptr or
 * an empty string. CurrentBMIvar is reset at the end of a build and both before and after a
 * release.
 */
#include "dictionary/datapool.h"

#include "core/globals.h"

#include <array>

namespace tarvo {

namespace {

// The fourteen lists in index order.
std::array<VarListPtr *, 14> listsInIndexOrder()
{
    return {&colRealTime,     &colSetup,          &colLifeData,       &colParameters,      &colMonitoring,
            &colIOTesting,    &colDiagnostic,     &colOther,          &colMonitoringUI,    &colMonitoringTemp,
            &colMonitoringMisc, &colErrorStack,   &colDatabaseV20Vars, &colBatteryDataVars};
}

const char *const kPageKeys[9] = {"REALTIME", "SETUP",     "LIFEDATA",   "PARAMETERS", "MONITORING",
                                  "IOTESTING", "DIAGNOSTIC", "OTHER", "ERRORSTACK"};

} // namespace

void InitDataPool()
{
    // Replacing a pointer drops this module's hold on the list from an earlier build; any other
    // holder keeps the old object.
    for (VarListPtr *slot : listsInIndexOrder())
        *slot = std::make_shared<BmiVarList>();
    // The fillers run only after all fourteen lists exist.
    LoadRealTimeVars();
    LoadSetupVars();
    LoadLifeDataVars();
    LoadParametersVars();
    LoadMonitoringVars();
    LoadIOTestingVars();
    LoadDiagnosticVars();
    LoadOtherVars();
    LoadMonitoringUIVars();
    LoadMonitoringTempVars();
    LoadMonitoringMiscVars();
    LoadErrorStackVars();
    LoadServiceDbVars();
    LoadBatteryDataVars();
    CurrentBMIvar.reset();
}

void ReleaseDataPool()
{
    CurrentBMIvar.reset();
    // Emptied before dropped, so a window still holding a list finds it empty.
    const std::array<VarListPtr *, 14> releaseOrder = {
        &colRealTime,    &colSetup,        &colLifeData,     &colParameters,      &colMonitoring,
        &colIOTesting,   &colDiagnostic,   &colOther,        &colErrorStack,      &colMonitoringUI,
        &colMonitoringTemp, &colMonitoringMisc, &colDatabaseV20Vars, &colBatteryDataVars};
    for (VarListPtr *slot : releaseOrder) {
        // Null slots are skipped, so a release before any build, or a second release, leaves them
        // alone.
        if (*slot) {
            (*slot)->Clear();
            slot->reset();
        }
    }
    CurrentBMIvar.reset();
}

// Only colRealTime is tested; it is the first list set in a build and the first reset in a
// release.
bool DataPoolBuilt() { return colRealTime != nullptr; }

QString PageKey(int page)
{
    if (page < 1 || page > 9)
        return QString();
    // For example, page 9 gives "ERRORSTACK", while 0 or 10 returned an empty string above.
    return QString::fromLatin1(kPageKeys[page - 1]);
}

VarListPtr ListForPageKey(const QString &pageKey)
{
    if (pageKey == QLatin1String("MONITORING")) {
        // The first set flag wins, in the order UI, temperature, miscellaneous; with no flag set,
        // the full monitoring list is returned.
        if (MonitoringUIOn)
            return colMonitoringUI;
        if (MonitoringTempOn)
            return colMonitoringTemp;
        if (MonitoringMiscOn)
            return colMonitoringMisc;
        return colMonitoring;
    }
    // Keys are compared case-sensitively: "SETUP" finds page 2, but "setup" falls through to
    // nullptr.
    for (int page = 1; page <= 9; ++page)
        if (pageKey == QLatin1String(kPageKeys[page - 1]))
            return ListForPageNumber(page);
    return nullptr;
}

VarListPtr ListForPageNumber(int page)
{
    switch (page) {
    case 1: return colRealTime;
    case 2: return colSetup;
    case 3: return colLifeData;
    case 4: return colParameters;
    case 5: return colMonitoring;
    case 6: return colIOTesting;
    case 7: return colDiagnostic;
    case 8: return colOther;
    case 9: return colErrorStack;
    default: return nullptr;
    }
}

QString BmiErrorCodeText(int code)
{
    // The code is used as a position from 1 to Count; with 20 items, both 0 and 21 give an empty
    // string.
    if (!colDiagnostic || code < 1 || code > colDiagnostic->Count())
        return QString();
    return colDiagnostic->Item(code)->BMIvarName;
}

} // namespace tarvo
