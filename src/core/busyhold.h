#pragma once
// Holds the communication-busy flag for a scope and gives back the value it
// found, so the windows' refreshes stay off the bus meanwhile and a caller
// that held the flag still holds it afterwards.

#include "core/globals.h"

namespace tarvo {

class CommBusyHold {
public:
    CommBusyHold() : m_was(CommBusy) { CommBusy = true; }
    ~CommBusyHold() { CommBusy = m_was; }
    CommBusyHold(const CommBusyHold &) = delete;
    CommBusyHold &operator=(const CommBusyHold &) = delete;

private:
    bool m_was;
};

} // namespace tarvo
