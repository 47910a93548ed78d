#pragma once
// The fault reset and the constants update of one BMI, as the BMI window
// runs them between its BeginExchange and EndExchange: with their service
// password lock, wait window, message boxes and user-event lines. Both hold
// CommBusy for their whole run and give it back as they found it.
//
// The BMI address is the BMI number in a multi-BMI system, 0 in a single-BMI
// system.

#include <QString>

#include <cstdint>
#include <functional>

namespace tarvo {

// What the active-faults read of the DIAGNOSTIC page found: whether fault 159
// or 218 is active, and the lock's context code for it (2 or 3, else 0).
struct ActiveFaultsFound {
    bool critical = false;
    std::int16_t context = 0;
};
using ActiveFaultsReader = std::function<ActiveFaultsFound()>;

// Resets the faults of a BMI. Below access level 2 the active faults are read
// first, and a critical fault among them needs the lock. After an answered
// reset the active faults are read again and "Faults reset done for
// <caption>" is logged; otherwise "BMI fault reset error!". True when the
// reset was answered.
bool RunFaultReset(std::int16_t address, const QString &caption, const ActiveFaultsReader &readActiveFaults);

// Asks a BMI to store its constants, with the wait window, one user-event
// line and one message for the outcome; a stored update clears the BMI's
// ConstantsChanged mark. True when the BMI stored them.
bool RunConstantsUpdate(std::int16_t address);

} // namespace tarvo
