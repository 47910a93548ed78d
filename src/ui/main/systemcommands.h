#pragma once
// The main window's commands that act on whole BMIs: the System Enable
// keep-alive, the BMI reset and the isolation-test sequences of BMIs whose
// software has no test request of its own; the one gate that decides who may
// start a command from the tree or a menu; and the clicks on the tree's RST
// and SYSENABLE nodes and on the test page nodes 10 to 12 of a BMI.
//
// System Enable: while it is on, `tmrSysEnab` (100 ms) sends every BMI of
// SysEnableMask the enable frame once a cycle is due (the monotonic clock
// past the last cycle + 300 ms), so about every 400 ms, and blinks the
// SYS_ENAB panel. It ends through SwitchOffSysEnab only: from the node, the
// BMI reset, the rescan and the shut-down.
//
// The reset and the isolation tests hold CommBusy for their whole run and
// give it back the value they found, so a caller's exchange stays busy.

#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>

class QTreeWidgetItem;

namespace tarvo {

// ---- System Enable state ---------------------------------------------------------

inline bool SysEnableActive = false;
// Bit i: bus index i gets the keep-alive.
inline std::uint16_t SysEnableMask = 0;
// Monotonic milliseconds of the last keep-alive cycle.
inline std::int64_t SysEnableLastRound = 0;
// Cycle counter 1, 2, 3, 0: the panel shows its picture on even counts.
inline std::int16_t SysEnableBlinkCount = 0;

// The spacing of keep-alive cycles: a cycle is due when more than this has
// passed since the last one.
constexpr int kSysEnableCycleMs = 300;
// The pause after the disable frames before the node shows the state.
constexpr int kSysEnableOffWaitMs = 2000;

// ---- The command gate ------------------------------------------------------------

// Who may run a command: at least `minLevel` (a level below shows "Function
// not available at this level!") and, with `localOnly`, not over the TCP/IP
// gateway ("Function not available using a remote connection!"). The level
// is tested first. False after showing the refusal.
bool CommandAllowed(int minLevel, bool localOnly);
bool LevelAllowed(int minLevel);
bool LocalConnectionAllowed();

// ---- System Enable ---------------------------------------------------------------------

// The selection dialog for the System Enable BMIs (the BMI nodes of the tree
// are offered, none ticked); on "OK" SysEnableMask becomes the choice. The
// dialog stays loaded for the caller, which reads its Tag.
void SelezionaBMIsysEnable();
// The node's activation after the user's Yes: the choice, and on "OK" the
// MBS warning, the node image, the first cycle time and the timer.
void SystemEnableActivate();
// One tick of tmrSysEnab.
void tmrSysEnab_Timer();
// The disable frame to every BMI of the mask, results not looked at.
void SystemEnableOFF();
// Ends System Enable: timer, state, disable frames, mask, 2 s wait, node
// image and panel.
void SwitchOffSysEnab();

// ---- BMI reset ------------------------------------------------------------------------

// The question, the BMI choice, the reset of each chosen BMI and the rescan.
void SelezionaBMIreset();
// The reset of BMI number n (0 in a single-BMI system) with a wait of 10 s,
// or 15 s with longerWait; true when the reset frame was sent. The frame
// follows the software version of the BMI at n, or `sw` when given (a BMI
// just renumbered to n).
bool ResetBMIs(std::int16_t n, bool longerWait = false, std::optional<std::uint8_t> sw = std::nullopt);

constexpr int kResetWaitMs = 10000;
constexpr int kResetLongWaitMs = 15000;
constexpr int kResetGatewayExtraMs = 1500;

// ---- Isolation tests -------------------------------------------------------------------

enum class IsoTestKind { Request, Timed, Pulsed };
// Above 48 the BMI's own request; 46 to 48 released on or after 2003-12-04
// the timed test; otherwise the four-phase test.
IsoTestKind ChooseIsolationTest(std::uint8_t swVersion, const QDate &swDate);
// Four phases on 2 s, off 3 s, on 2 s, off 3 s, a frame about every 275 ms.
void IsoTestPulsed(std::int16_t n);
// One frame on, 6 s, one frame off, 1 s.
void IsoTestTimed(std::int16_t n);

constexpr int kIsoPulseSpacingMs = 275;
constexpr int kIsoTimedMs = 6000;

// ---- Tree nodes ----------------------------------------------------------------------------

// A click on the RST or SYSENABLE node or on page node 10, 11 or 12 of a BMI:
// the gate, the confirmation and the command. False for any other node.
bool SystemNodeClick(const QTreeWidgetItem *node);

} // namespace tarvo
