#pragma once
// The BMI tree of the main window and the BMI windows it stands for.
//
// The tree `treeBMI` holds one root node per BMI found on the bus, with the
// twelve page nodes under it, then the command nodes of the system. Each node
// carries its key, its tag and the key of its picture (see the roles below).
// frmMain::PopolaTreeView (defined with this file) scans the bus and builds
// the tree; the automatic store of the scanned batteries that follows the
// start-up scan is whatever handler the program installed with
// frmMain::SetAutoStoreHandler.
//
// The BMI windows register themselves in `BmiWindows` under their BMI
// number while they are loaded, through the small interface below, so that
// the main window and the program's frame can stop, restart, refresh and
// unload them without knowing the window itself.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace tarvo {

// ---- BMI windows ---------------------------------------------------------------

// What the rest of the program asks of a loaded BMI window.
class BmiWindowPort {
public:
    virtual ~BmiWindowPort() = default;
    // Its periodic refresh off / on (on only where the window allows it).
    virtual void TimerOff() = 0;
    virtual void TimerOn() = 0;
    // Lists the selected page again for the current access level.
    virtual void CaricaVars() = 0;
    // Lists the page again (when asked) and reads its values once.
    virtual bool DoUpdate(bool loadVars = true) = 0;
    // The key of the page shown ("REALTIME" ... "ERRORSTACK").
    virtual QString SelectedPageKey() const = 0;
    // Unloaded by the program (no question); the window empties its own
    // entry of BmiWindows.
    virtual void Unload() = 0;
};

// The loaded BMI windows by BMI number 1..16 (entry 0 unused); empty entries
// are null. Not owned here.
inline std::array<BmiWindowPort *, 17> BmiWindows{};

// True when entry n of BmiWindows holds a window; false for numbers outside
// 1..16.
bool BmiFormExists(int n);
// Unloads the BMI window of number n when there is one, and empties its entry
// even if the window did not.
void UnloadBmiWindow(int n);

// ---- Scan results ----------------------------------------------------------------

// Bit n set for each BMI number n that answered and was identified (bit 0 for
// the one BMI of a single-BMI system).
inline std::uint32_t PresentBmiMask = 0;
// BMI nodes in the tree.
inline int BmiNodeCount = 0;

// The list of BMI numbers the start-up scan covers.
inline const QString kAllBmiNumbers = QStringLiteral("1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16");

// The numbers of a "-" separated list, in order; entries that are not whole
// numbers are left out.
std::vector<std::int32_t> ParseBmiList(const QString &list);

// ---- Tree nodes --------------------------------------------------------------------

// Item data roles of a tree node (column 0).
inline constexpr int kTreeKeyRole = 0x0100 + 1;   // "BMI03", "BMI03_PAG07", "ALL", ...
inline constexpr int kTreeTagRole = 0x0100 + 2;   // "ON" for live BMIs and the all-BMIs node
inline constexpr int kTreeImageRole = 0x0100 + 3; // key of the picture in imglstTree

QString TreeNodeKey(const QTreeWidgetItem *node);
QString TreeNodeTag(const QTreeWidgetItem *node);
QString TreeNodeImage(const QTreeWidgetItem *node);
// The node with that key anywhere in the tree; nullptr when there is none.
QTreeWidgetItem *FindTreeNode(const QTreeWidget *tree, const QString &key);

// The key of BMI number n's node: "BMI" and n in two digits.
QString BmiNodeKey(int n);

// The twelve page nodes under every BMI node: key suffix, text and picture.
struct TreePageNode {
    const char *suffix;
    const char *text;
    const char *image;
};
inline constexpr std::array<TreePageNode, 12> kTreePageNodes{{
    {"_PAG01", "Battery real-time", "REALTIME"},
    {"_PAG02", "Battery setup", "SETUP"},
    {"_PAG03", "Battery lifedata", "LIFEDATA"},
    {"_PAG04", "Battery parametrization", "PARAMETERS"},
    {"_PAG05", "Monitoring", "MONITORING"},
    {"_PAG06", "I/O Testing", "IOTESTING"},
    {"_PAG07", "Diagnostic faults", "DIAGNOSTIC"},
    {"_PAG08", "Diagnostic values", "OTHER"},
    {"_PAG09", "Last 20 errors detected", "ERRORSTACK"},
    {"_PAG10", "BMI's HW test facilities", "BMIHWTEST"},
    {"_PAG11", "Manual switch-off error", "MANSWOFF"},
    {"_PAG12", "Isolation Test", "ISOTEST"},
}};

// ---- Program end -----------------------------------------------------------------------

// Set once the orderly shut-down has begun; long sequences (the scan) stop
// when they see it.
void MarkExitStarted(bool started = true);
bool ExitStarted();

} // namespace tarvo
