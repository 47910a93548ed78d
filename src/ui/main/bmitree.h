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

#include "acquisition/draggedrows.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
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
    // entry of BmiWindows. Unloading a window that is already closing does
    // nothing, and the window is deleted later, never under a caller.
    virtual void Unload() = 0;

    // The number 1..9 of the page shown (0 when none is).
    virtual int SelectedPageIndex() const { return 0; }
    // Selects tab `page` (1..9), which lists and reads that page as the
    // user's click on the tab would.
    virtual void SelectPage(int page) { (void)page; }
    // Shows the window and gives it the focus.
    virtual void Focus() {}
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

// Creates, loads and tags the window of BMI n, stores it in BmiWindows (n)
// and shows it; before it is shown, `page` (1..9, 0: none) is selected.
// The program installs the maker at start-up (the window lives above this
// library); without one nothing opens and the attempt is logged.
using BmiWindowFactory = std::function<BmiWindowPort *(int n, int page)>;
void SetBmiWindowFactory(BmiWindowFactory factory);
bool BmiWindowFactoryInstalled();
// The window of n: the one open, else a new one through the factory; null
// when none could be made.
BmiWindowPort *OpenBmiWindow(int n, int page = 0);

// ---- The all-BMIs and acquisition windows ----------------------------------------

// The two list windows that take variables from BMI windows. The tree, the
// rescan and a BMI window's drag reach them only through this interface; the
// windows install their implementation (SetListWindowsPort) when they exist.
// Until then the default reports them closed and not available: opening one
// writes a line to the user-event log, and a drag never arms.
enum class ListWindow { AllBmis, Acquisition };

// The private MIME type of a drag of rows (acquisition/draggedrows.h) and
// its packing.
inline const QString kBmiRowsMimeType = QStringLiteral("application/x-tarvomonitor-bmi-rows");
QByteArray PackDraggedRows(const DraggedRows &rows);
// False when the data is not a packing of PackDraggedRows.
bool UnpackDraggedRows(const QByteArray &data, DraggedRows &rows);

class ListWindowsPort {
public:
    virtual ~ListWindowsPort() = default;
    // The window is loaded (AllBmisWindowOpen, AcqWindowOpen).
    virtual bool IsOpen(ListWindow which) const = 0;
    // Loads (when needed) and shows it.
    virtual void Show(ListWindow which) = 0;
    virtual void Focus(ListWindow which) = 0;
    // Back to the normal window state (from minimised or maximised).
    virtual void ShowNormal(ListWindow which) = 0;
    virtual void Unload(ListWindow which) = 0;
    // Takes dropped rows of a BMI window (the window under the drop).
    virtual void Drop(ListWindow which, const DraggedRows &rows) = 0;
};
// The port in force; the default one while nothing is installed. Installing
// nullptr restores the default.
ListWindowsPort &ListWindows();
void SetListWindowsPort(ListWindowsPort *port);
// True while one of the two windows is open (a BMI window's drag may arm).
bool AnyListWindowOpen();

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
