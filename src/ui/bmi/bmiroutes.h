#pragma once
// The main window's routes to the BMI commands of the active BMI window:
// "Reset faults" (and the toolbar's RESET on a BMI window), "Update
// constants" (and FLASH; refused over the TCP/IP gateway) and "BMI
// identification". Each shows its status text while it runs.

#include <QString>

#include <functional>

namespace tarvo {

class frmMain;

// The commands a BMI window offers to the routes.
class BmiCommandTarget {
public:
    virtual ~BmiCommandTarget() = default;
    virtual void DoResetFault() = 0;
    virtual void DoUpdateConst() = 0;
    virtual void DoEEPROMvers() = 0;
};

// Finds the active BMI window (nullptr when the active child is none).
using ActiveBmiWindowFinder = std::function<BmiCommandTarget *()>;

// The active child's BMI window: the window registered under the number of
// the active child's tag ("BMI" and two digits), when it offers the commands.
BmiCommandTarget *ActiveBmiCommandTarget(const frmMain &frame);

// Installs the handlers of mnBMIresetFaults, mnBMIupdateConst and
// mnBMIEEPROMvers on the frame. Without a finder the frame's active child
// decides (ActiveBmiCommandTarget).
void InstallBmiCommandRoutes(frmMain &frame, ActiveBmiWindowFinder finder = {});

} // namespace tarvo
