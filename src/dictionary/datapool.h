#pragma once
// The variable dictionary: fourteen ordered keyed lists of definitions, built
// once per configuration pass and released at shut-down.

#include "model/varlist.h"

#include <QString>

#include <memory>

namespace tarvo {

using VarListPtr = std::shared_ptr<BmiVarList>;

inline VarListPtr colRealTime;
inline VarListPtr colSetup;
inline VarListPtr colLifeData;
inline VarListPtr colParameters;
inline VarListPtr colMonitoring;
inline VarListPtr colIOTesting;
inline VarListPtr colDiagnostic;
inline VarListPtr colOther;
inline VarListPtr colMonitoringUI;
inline VarListPtr colMonitoringTemp;
inline VarListPtr colMonitoringMisc;
inline VarListPtr colErrorStack;
inline VarListPtr colDatabaseV20Vars;
inline VarListPtr colBatteryDataVars;

// Creates the fourteen lists (releasing those of an earlier build) and fills
// them in index order.
void InitDataPool();
// Empties and drops every list that exists and clears CurrentBMIvar. Safe on
// an unbuilt or already released dictionary.
void ReleaseDataPool();
bool DataPoolBuilt();

// The list of a page key ("REALTIME" ... "ERRORSTACK"), honouring the
// monitoring view flags; nullptr for an unknown key or an unbuilt dictionary.
VarListPtr ListForPageKey(const QString &pageKey);
// The list of a page number 1..9 (5 is always the full monitoring list).
VarListPtr ListForPageNumber(int page);
// Page keys by number 1..9; empty outside.
QString PageKey(int page);

// The text of a BMI error code: the name of item n of the diagnostic list;
// empty for codes without a text (0, 170 and above, or an unbuilt dictionary).
QString BmiErrorCodeText(int code);

// The fillers, one per list; each appends its rows to its (empty) list.
void LoadRealTimeVars();
void LoadSetupVars();
void LoadLifeDataVars();
void LoadParametersVars();
void LoadMonitoringVars();
void LoadIOTestingVars();
void LoadDiagnosticVars();
void LoadOtherVars();
void LoadMonitoringUIVars();
void LoadMonitoringTempVars();
void LoadMonitoringMiscVars();
void LoadErrorStackVars();
void LoadServiceDbVars();
void LoadBatteryDataVars();

} // namespace tarvo
