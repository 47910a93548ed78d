#pragma once
// Start-up: Main and its steps.
//
// Main runs the steps in order; each step that may end the program answers
// false (or ConfigLoopExit::Ended) once the orderly shut-down has run, and
// Main then returns at once. In the program the shut-down never returns (the
// process ends); the steps are separate so that each can be driven on its own.
//
//   StartEarly            single instance, title, user-event log, the
//                         configuration file, the acquisition folders and
//                         limits, the windows, the crypto self-test
//   RunConfigurationLoop  configuration dialog, adapter and system type,
//                         library check, link, dictionary, log-in at level 1
//   ScanConnectedBmis     ACTIVEBMI, the bus scan with the automatic store
//   FinishStartup         window geometry, the main window enabled

#include "core/fixed4.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace tarvo {

// ---- Values of the configuration file ------------------------------------------------

// [Setup] SynchTime: the nearest whole number clamped to 10..10000 ms; 1000
// when the key is unset or holds no number.
std::int16_t SynchTimeOfIni(const QString &text);
// [Acquisition] DataSpace in megabytes; nothing when the key is unset, holds
// no number or a negative one.
std::optional<Fixed4> DataSpaceOfIni(const QString &text);
// The space acquisitions may fill: the free whole megabytes of the data drive
// less 10, never below 0, and at most DataSpace (30 when it is unset).
Fixed4 DataSpaceLimitOf(std::optional<Fixed4> dataSpace, Fixed4 freeMB);

// ---- Main and its steps ------------------------------------------------------------------

enum class ConfigLoopExit {
    Granted,         // link open, level 1 granted
    RefusedGoOn,     // link open, log-in refused, the user chose to go on
    LinkNotOpened,   // the link did not open
    DialogCancelled, // the configuration dialog was not confirmed
    Ended,           // the program ended (a fatal error)
};

void Main();
bool StartEarly();
ConfigLoopExit RunConfigurationLoop();
// Runs only after a loop that did not end in a cancelled dialog.
bool ScanConnectedBmis();
void FinishStartup();

// How the last configuration loop ended.
ConfigLoopExit LastConfigLoopExit();

// The automatic store of the scanned batteries through the storage port
// (the main window's tree runs it after the start-up scan).
void AutoStoreScannedBatteries();

// ---- What start-up asks of the machine -----------------------------------------------------

struct StartupProbes {
    // Self-test of the hash and cipher library (default: CryptoSelfTest).
    std::function<bool()> cryptoSelfTest;
    // Free megabytes of the volume holding a folder (default: the volume's
    // free space).
    std::function<Fixed4(const QString &folder)> freeSpaceMB;
};
// Members left empty use the defaults.
void SetStartupProbes(StartupProbes probes);

} // namespace tarvo
