#pragma once
// The program's own state beside the shared globals: its identity, the
// acquisition folders and limits start-up prepares, the single-instance lock
// and the way the process ends.

#include "core/globals.h"

#include <QString>

#include <functional>

namespace tarvo {

// ---- Identity --------------------------------------------------------------------

inline constexpr int kVersionMajor = 2;
inline constexpr int kVersionMinor = 7;
inline constexpr int kVersionRevision = 6;

// "TARVOmonitor v2.7.6": the caption of every message box.
QString ApplicationTitle();

// ---- Acquisition folders and limits ------------------------------------------------

// True once start-up has prepared the acquisition root: from then on the
// shut-down takes care of the battery databases kept there.
inline bool AcqFoldersReady = false;

// ---- Single instance -------------------------------------------------------------------

// Takes the lock file TARVOmonitor.lock in the program folder. False when
// another running instance holds it (a lock left by a process that is gone is
// taken over).
bool TakeInstanceLock();
bool HoldsInstanceLock();
void ReleaseInstanceLock();

// ---- End of the process -------------------------------------------------------------------

// Ends the process with an exit code. The default ends it at once (after
// flushing the standard streams); tests install one that records the end and
// returns, and then the callers return as far as their caller.
void EndProcess(int code);
void SetProcessTerminator(std::function<void(int code)> terminator);

// Puts the program's state back as it is before Main runs, so that Main can
// run again in the same process: unloads the windows, releases the lock,
// the dictionary and the link, clears the flags.
void ResetApplicationState();

} // namespace tarvo
