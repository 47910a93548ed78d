#pragma once
// The orderly shut-down, the one way out of the program.

#include <QString>

#include <functional>

namespace tarvo {

// System enable off, the battery databases packed, the BMI windows closed,
// the BMIs logged out and the link closed (only when it is open), the
// dictionary freed, the windows closed, the process ended. Each step acts only
// on what exists. It does not return in the program.
void ExitApplication();

// The exit the user asks for (the main window's Quit and close box). While an
// exchange with the BMIs is running (the program is inside one of its waits)
// the shut-down is put off until the exchange is over.
void RequestExitFromUser();
// The end asked for from outside, with nobody to answer (a termination
// signal, a session that ends): every open message box and modal dialog is
// closed as Cancel and every later one answered Cancel at once (seams.h); the
// shut-down runs as soon as they have returned to their commands and no
// exchange with the BMIs is running. A command that held CommBusy only to
// wait for its dialog ends with the dialog, so the wait is for an exchange
// actually under way.
void RequestTermination();
// True while a shut-down asked for waits for an exchange or for closed
// dialogs to return.
bool ExitDeferred();

// Steps of the shut-down that belong to windows the program adds later. Without
// switchOffSysEnab the main window's own SwitchOffSysEnab runs while System
// Enable is on.
struct ShutdownHooks {
    std::function<bool()> sysEnableActive;     // system enable is on
    std::function<void()> switchOffSysEnab;    // switch it off
    std::function<void()> unloadChildWindows;  // the all-BMIs and acquisition set-up windows
};
void SetShutdownHooks(ShutdownHooks hooks);

} // namespace tarvo
