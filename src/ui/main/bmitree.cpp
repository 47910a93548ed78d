// The BMI tree: the scan of the bus, the BMI and page nodes, the command
// nodes, and the automatic store that follows the start-up scan.
#include "ui/main/bmitree.h"

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "ui/config/configdecode.h"
#include "bmi/bmibatch.h"
#include "bmi/bmicommands.h"
#include "bmi/bmiidentity.h"
#include "can/linkui.h"
#include "ui/dialogs/frmattesa.h"
#include "can/canlink.h"
#include "ui/main/systemcommands.h"
#include "ui/main/frmmain.h"
#include "ui/main/listcommands.h"

#include <QAction>
#include <QDataStream>
#include <QIODevice>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QLabel>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>

namespace tarvo {

namespace {

// Set through MarkExitStarted; the scan checks it after each identity read and returns at once
// when it is set.
bool g_exitStarted = false;

// Hardware types 102 and 103 take the batch scan and the batch identity reads.
bool gatewayAdapter() { return CanHardwareType == 102 || CanHardwareType == 103; }

// Bit n marks BMI n present, for n from 0 to 16; other numbers change nothing. BMI 5 sets 0x20.
void setPresent(std::int32_t n)
{
    if (n >= 0 && n <= 16)
        PresentBmiMask |= std::uint32_t(1) << n;
}

// Key, image name and tag live in column 0's data roles. An empty tag is not stored, so
// TreeNodeTag reads an empty string.
QTreeWidgetItem *makeNode(const QString &key, const QString &text, const QString &image, const QString &tag,
                          const QIcon &icon)
{
    auto *node = new QTreeWidgetItem;
    node->setText(0, text);
    node->setData(0, kTreeKeyRole, key);
    node->setData(0, kTreeImageRole, image);
    if (!tag.isEmpty())
        node->setData(0, kTreeTagRole, tag);
    node->setIcon(0, icon);
    return node;
}

} // namespace

// ---- BMI windows ---------------------------------------------------------------

bool BmiFormExists(int n) { return n >= 1 && n <= 16 && BmiWindows[std::size_t(n)] != nullptr; }

void UnloadBmiWindow(int n)
{
    if (!BmiFormExists(n))
        return;
    // The slot is cleared after Unload, so BmiFormExists turns false.
    BmiWindowPort *window = BmiWindows[std::size_t(n)];
    window->Unload();
    BmiWindows[std::size_t(n)] = nullptr;
}

BmiWindowFactory &windowFactory()
{
    static BmiWindowFactory factory;
    return factory;
}

void SetBmiWindowFactory(BmiWindowFactory factory) { windowFactory() = std::move(factory); }
bool BmiWindowFactoryInstalled() { return bool(windowFactory()); }

BmiWindowPort *OpenBmiWindow(int n, int page)
{
    if (n < 1 || n > 16)
        return nullptr;
    // An open window is returned as it is, and the page argument is then not used.
    if (BmiFormExists(n))
        return BmiWindows[std::size_t(n)];
    if (!windowFactory()) {
        LogUserEvent(QStringLiteral("BMI window not available in this version: ") + BmiNodeKey(n));
        return nullptr;
    }
    // A copy: the window's first read lets events run.
    const BmiWindowFactory factory = windowFactory();
    return factory(n, page);
}

// ---- The all-BMIs and acquisition windows ---------------------------------------

namespace {

QString listWindowName(ListWindow which)
{
    return which == ListWindow::AllBmis ? QStringLiteral("all-BMIs window") : QStringLiteral("acquisition window");
}

// Until the two windows exist: closed, and opening one is only logged.
class NoListWindows : public ListWindowsPort {
public:
    // Every call is a no-op except Show, which only logs the window's name.
    bool IsOpen(ListWindow) const override { return false; }
    void Show(ListWindow which) override
    {
        LogUserEvent(QStringLiteral("Not available in this version: ") + listWindowName(which));
    }
    void Focus(ListWindow) override {}
    void ShowNormal(ListWindow) override {}
    void Unload(ListWindow) override {}
    void Drop(ListWindow, const DraggedRows &) override {}
};

ListWindowsPort *g_listWindows = nullptr;

} // namespace

ListWindowsPort &ListWindows()
{
    static NoListWindows none;
    // The fallback also serves after SetListWindowsPort(nullptr); the port given is not owned
    // here.
    return g_listWindows ? *g_listWindows : none;
}

void SetListWindowsPort(ListWindowsPort *port) { g_listWindows = port; }

bool AnyListWindowOpen()
{
    return ListWindows().IsOpen(ListWindow::AllBmis) || ListWindows().IsOpen(ListWindow::Acquisition);
}

QByteArray PackDraggedRows(const DraggedRows &rows)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    // The layout is the magic string, the page key and the row count, then five strings per row;
    // the fixed stream version keeps packing and unpacking in step.
    out << QStringLiteral("TARVOROWS1") << rows.pageKey << quint32(rows.rows.size());
    for (const DraggedRow &r : rows.rows)
        out << r.text << r.tag << r.toolTip << r.unit << r.unitToolTip;
    return data;
}

bool UnpackDraggedRows(const QByteArray &data, DraggedRows &rows)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_0);
    QString magic;
    quint32 count = 0;
    DraggedRows out;
    in >> magic >> out.pageKey >> count;
    // A short read, a different magic or a count over 100000 fails before any row is read.
    if (in.status() != QDataStream::Ok || magic != QLatin1String("TARVOROWS1") || count > 100000)
        return false;
    for (quint32 i = 0; i < count; ++i) {
        DraggedRow r;
        in >> r.text >> r.tag >> r.toolTip >> r.unit >> r.unitToolTip;
        // Rows are gathered in a local value, so `rows` is left untouched by any failure.
        if (in.status() != QDataStream::Ok)
            return false;
        out.rows.push_back(std::move(r));
    }
    rows = std::move(out);
    return true;
}

// ---- Lists and nodes ------------------------------------------------------------

std::vector<std::int32_t> ParseBmiList(const QString &list)
{
    std::vector<std::int32_t> out;
    // Empty parts and parts that are not numbers are dropped, and the rest is not range-checked:
    // "1--x-99" gives 1 and 99.
    for (const QString &entry : list.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = entry.trimmed().toInt(&ok);
        if (ok)
            out.push_back(n);
    }
    return out;
}

QString TreeNodeKey(const QTreeWidgetItem *node) { return node ? node->data(0, kTreeKeyRole).toString() : QString(); }
QString TreeNodeTag(const QTreeWidgetItem *node) { return node ? node->data(0, kTreeTagRole).toString() : QString(); }
QString TreeNodeImage(const QTreeWidgetItem *node)
{
    return node ? node->data(0, kTreeImageRole).toString() : QString();
}

QTreeWidgetItem *FindTreeNode(const QTreeWidget *tree, const QString &key)
{
    if (!tree)
        return nullptr;
    // The walk is depth-first over every item, and the first node with the key wins. The cast only
    // satisfies the iterator's constructor.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it)
        if (TreeNodeKey(*it) == key)
            return *it;
    return nullptr;
}

// The number takes two digits with a leading zero, so BMI 7 gives "BMI07" and the last two
// characters of a key give back the number.
QString BmiNodeKey(int n) { return QStringLiteral("BMI") + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

void MarkExitStarted(bool started) { g_exitStarted = started; }
bool ExitStarted() { return g_exitStarted; }

// ---- The main window's tree members ----------------------------------------------

void frmMain::SetAutoStoreHandler(AutoStoreHandler handler) { m_autoStore = std::move(handler); }

void frmMain::AddBmiNode(std::int16_t n)
{
    // The scan tests this count to tell whether any BMI answered.
    ++BmiNodeCount;
    const QString key = BmiNodeKey(n);
    QTreeWidgetItem *bmi = makeNode(key, QStringLiteral("BMI ") + QString::number(n), QStringLiteral("BMI"),
                                    QStringLiteral("ON"), imglstTree.icon(QStringLiteral("BMI")));
    treeBMI->addTopLevelItem(bmi);
    for (const TreePageNode &page : kTreePageNodes) {
        const QString image = QString::fromLatin1(page.image);
        // Each page node's key is the BMI key plus the page suffix; a click reads its page number
        // from the key's last two characters.
        bmi->addChild(makeNode(key + QString::fromLatin1(page.suffix), QString::fromLatin1(page.text), image,
                               QString(), imglstTree.icon(image)));
    }
    treeBMI->update();
}

void frmMain::PopolaTreeView(bool saveDb, const QString &sSelectedBMIs)
{
    // 1. A fresh scan.
    BmiSwVersion.fill(0);
    BmiNodeCount = 0;
    PresentBmiMask = 0;
    ShowCanActivity(true, false);

    // 2. The wait window, unless the caller shows it already.
    frmAttesa &wait = WaitForm();
    // When doRescan already shows the window, its range, value and label are kept.
    if (!wait.isVisible()) {
        wait.progbarDoing->setRange(0, 100);
        wait.progbarDoing->setValue(0);
        wait.show();
        wait.Refresh();
    }
    // Each step adds 3, and a value past the bar's maximum is refused, so from 0 with the range 0
    // to 100 the bar stops at 99.
    const auto advance = [&wait] { wait.SetProgress(wait.progbarDoing->value() + 3); };
    const auto breakDetected = [&wait] {
        wait.lblDoing->setText(QStringLiteral("...break detected."));
        wait.Refresh();
        // The message stays on screen for a second before the method goes on.
        WaitMs(1000);
    };

    // 3. The scan, by system kind.
    bool escape = false;
    if (MultiBmiSystem) {
        std::vector<std::int32_t> list = ParseBmiList(sSelectedBMIs);
        WaitMs(250);
        if (gatewayAdapter()) {
            // The batch path scans the whole list first, then reads each identity; entries of 0 or
            // less are skipped.
            if (BmiScanBatch(list, escape)) {
                for (const std::int32_t n : list) {
                    if (n <= 0)
                        continue;
                    BmiReadIdentityBatch(n, escape);
                    // An exit during the read leaves at once, without the steps below.
                    if (ExitStarted())
                        return;
                    // A break skips this BMI's node. The loop still visits the remaining entries,
                    // and the message comes once after it.
                    if (!escape) {
                        setPresent(n);
                        AddBmiNode(std::int16_t(n));
                    }
                }
            }
            if (escape)
                breakDetected();
        } else if (BmiScan(list, escape)) {
            for (const std::int32_t n : list) {
                // The bar advances for every entry, skipped ones included, and the first break
                // ends the loop.
                advance();
                if (n < 0)
                    continue;
                if (!escape) {
                    BmiReadIdentity(n, escape);
                    if (ExitStarted())
                        return;
                    if (!escape) {
                        setPresent(n);
                        AddBmiNode(std::int16_t(n));
                    }
                }
                if (escape) {
                    breakDetected();
                    break;
                }
            }
        }
    } else {
        // A single-BMI system asks address 0 and shows it as BMI 1, with only bit 0 in the mask.
        WaitMs(250);
        advance();
        if (BmiIsPresent(0, escape) && !escape) {
            if (gatewayAdapter())
                BmiReadIdentityBatch(0, escape);
            else
                BmiReadIdentity(0, escape);
            if (ExitStarted())
                return;
            if (!escape) {
                PresentBmiMask = 1;
                AddBmiNode(1);
            }
        }
        if (escape)
            breakDetected();
    }

    // 4.
    ShowCanActivity(false, false);

    // 5. Nobody answered.
    if (BmiNodeCount == 0) {
        // The tree then has no command nodes, and the method ends before the store and the
        // re-enabling.
        MsgBox(QStringLiteral("No BMI connected to TARVOmonitor!"), MsgIcon::Error, MsgButtons::Ok);
        DisableLevelFunctions();
        return;
    }

    // 6. The command nodes after the BMI nodes.
    const auto command = [this](const char *key, const char *text, const char *image, const char *tag) {
        const QString imageKey = QString::fromLatin1(image);
        treeBMI->addTopLevelItem(makeNode(QString::fromLatin1(key), QString::fromLatin1(text), imageKey,
                                          QString::fromLatin1(tag), imglstTree.icon(imageKey)));
    };
    command("ALL", "ALL BMIs", "ALL_BMI", "ON");
    command("ACQ", "Data acquisition", "DATA_ACQ", "");
    command("RST", "Reset BMIs", "RESET", "");
    if (MultiBmiSystem)
        command("SYSENABLE", "System Enable", "SYSDISABLE", "");
    FitDockToTree();

    // 7. The BMI identified last runs old software.
    if (OldBmiSoftware) {
        // Either answer ends the method here, so the automatic store and the re-enabling below are
        // skipped; No also runs the exit hook.
        const MsgAnswer answer = MsgBox(
            QStringLiteral("Warning: you are using a new version of TARVOmonitor with an old version of BMI software.") +
                QStringLiteral("\r\n") + QStringLiteral("Some functions could not work proprerly. Do you want to continue?"),
            MsgIcon::Question, MsgButtons::YesNo);
        if (answer == MsgAnswer::No)
            RunExitHook();
        return;
    }

    // 8. The automatic store.
    if (saveDb) {
        wait.lblDoing->setText(QStringLiteral("Storing information. Wait please..."));
        wait.Refresh();
        if (m_autoStore)
            m_autoStore();
        else
            LogUserEvent(QStringLiteral("Automatic store of the scanned batteries not available in this version"));
        if (ExitStarted())
            return;
    }

    // 9.
    setEnabled(true);
    activateWindow();
    setFocus();
}

// ---- Node events ------------------------------------------------------------------------

namespace {

// A BMI node is top-level, tagged ON and has a key starting with BMI. The ALL node is also tagged
// ON, but its key keeps it out.
bool isBmiNode(const QTreeWidgetItem *node) { return node && !node->parent() && TreeNodeTag(node) == QLatin1String("ON") && TreeNodeKey(node).startsWith(QLatin1String("BMI")); }

// The number of a BMI node, or of the BMI node above a page node.
int nodeBmiNumber(const QTreeWidgetItem *node)
{
    // A page node is read through its parent: "BMI07" gives 7.
    const QTreeWidgetItem *bmi = node->parent() ? node->parent() : node;
    return TreeNodeKey(bmi).right(2).toInt();
}

void showListWindow(ListWindow which)
{
    ListWindowsPort &lists = ListWindows();
    // An open all-BMIs window is first restored to normal size; the acquisition window is only
    // focused.
    if (lists.IsOpen(which)) {
        if (which == ListWindow::AllBmis)
            lists.ShowNormal(which);
        lists.Focus(which);
    } else {
        lists.Show(which);
    }
}

} // namespace

void frmMain::treeBMI_Expand(QTreeWidgetItem *node)
{
    if (!isBmiNode(node))
        return;
    // Expanding a BMI node opens its window, or focuses it when it is already open; collapsing the
    // node unloads it.
    const int n = TreeNodeKey(node).right(2).toInt();
    if (BmiFormExists(n))
        BmiWindows[std::size_t(n)]->Focus();
    else
        OpenBmiWindow(n);
}

void frmMain::treeBMI_Collapse(QTreeWidgetItem *node)
{
    if (!isBmiNode(node))
        return;
    UnloadBmiWindow(TreeNodeKey(node).right(2).toInt());
}

void frmMain::treeBMI_NodeClick(QTreeWidgetItem *node)
{
    if (!node)
        return;
    const QString key = TreeNodeKey(node);
    if (!node->parent()) {
        if (key == QLatin1String("ALL")) {
            showListWindow(ListWindow::AllBmis);
        } else if (key == QLatin1String("ACQ")) {
            showListWindow(ListWindow::Acquisition);
        } else if (key == QLatin1String("RST") || key == QLatin1String("SYSENABLE")) {
            // The BMI reset and System Enable nodes.
            SystemNodeClick(node);
        } else if (isBmiNode(node)) {
            const int n = nodeBmiNumber(node);
            if (BmiFormExists(n))
                BmiWindows[std::size_t(n)]->Focus();
        }
        return;
    }
    // Page nodes.
    if (TreeNodeTag(node->parent()) != QLatin1String("ON"))
        return;
    const int n = nodeBmiNumber(node);
    const int page = key.right(2).toInt();
    // Pages 1 to 9 only select a page in an open window; with no window, nothing happens.
    if (page >= 1 && page <= 9) {
        if (BmiFormExists(n)) {
            BmiWindowPort *window = BmiWindows[std::size_t(n)];
            window->Focus();
            // Focus can let events run that unload or replace the window, so the slot is checked
            // again before the page is chosen.
            if (BmiFormExists(n) && BmiWindows[std::size_t(n)] == window)
                window->SelectPage(page);
        }
        return;
    }
    // Pages 10 to 12: the hardware test, the switch-off error and the
    // isolation test.
    SystemNodeClick(node);
}

// ---- Rescan ---------------------------------------------------------------------------------

void frmMain::mnSystemRescan_Click()
{
    // Nothing happens while a communication is running.
    if (CommBusy)
        return;
    SetStatusText(QStringLiteral("Rescanning the BMI system [keep pressed ESC to break]..."));
    if (MsgBox(QStringLiteral("Confirm the system rescanning?"), MsgIcon::Question, MsgButtons::YesNo,
               MsgAnswer::Yes) == MsgAnswer::Yes) {
        // All BMI windows and the acquisition window go before the rescan; the all-BMIs window is
        // left open.
        for (int n = 1; n <= 16; ++n)
            UnloadBmiWindow(n);
        if (ListWindows().IsOpen(ListWindow::Acquisition))
            ListWindows().Unload(ListWindow::Acquisition);
        RescanTreeView(true, kAllBmiNumbers);
    }
    SetStatusText(QString());
}

void frmMain::doRescan(bool fullRestart, const QString &sSelectedBMIs)
{
    // 1. The main window comes back on every way out.
    setEnabled(false);
    struct Enable {
        frmMain *m;
        // The destructor re-enables the window on every return, including the early one after an
        // exit.
        ~Enable() { m->setEnabled(true); }
    } enableAtEnd{this};

    // 2.-4.
    if (DriverOpenFailed || BmiAccessDenied)
        fullRestart = true;
    if (SysEnableActive)
        SwitchOffSysEnab();
    // A negative access level is restored as 0.
    const std::int16_t savedLevel = AccessLevel < 0 ? std::int16_t(0) : AccessLevel;

    // 5.-6.
    std::array<bool, 17> wasOpen{};
    // Indexed by BMI number from 1 to 16; slot 0 is unused.
    std::array<int, 17> tab{};
    for (int n = 1; n <= 16; ++n) {
        if (BmiFormExists(n)) {
            tab[std::size_t(n)] = BmiWindows[std::size_t(n)]->SelectedPageIndex();
            UnloadBmiWindow(n);
            wasOpen[std::size_t(n)] = true;
        }
    }
    ListWindowsPort &lists = ListWindows();
    const bool allBmisOpen = lists.IsOpen(ListWindow::AllBmis);
    if (allBmisOpen)
        lists.Unload(ListWindow::AllBmis);
    const bool acqOpen = lists.IsOpen(ListWindow::Acquisition);
    if (acqOpen)
        lists.Unload(ListWindow::Acquisition);

    // 7.
    treeBMI->clear();
    treeBMI->repaint();

    // 8.
    frmAttesa &wait = WaitForm();
    wait.progbarDoing->setRange(0, 100);
    wait.progbarDoing->setValue(0);
    wait.lblDoing->setText(QStringLiteral("Rescanning the BMI system [keep pressed ESC to break]..."));
    // The window is shown here so that PopolaTreeView finds it visible and keeps this label and
    // range.
    wait.show();
    wait.Refresh();

    // 9.
    if (fullRestart) {
        DriverOpenFailed = false;
        BmiAccessDenied = false;
        CanClose();
        WaitMs(250);
        // Settings changed in the configuration dialog are checked as at
        // start-up: an unusable gateway value is named, not just refused.
        if (!RefuseGatewayConfiguration() && CanOpen()) {
            DriverOpenFailed = false;
            BmiAccessDenied = false;
            EnableLevelFunctions();
            WaitMs(250);
        } else {
            // A refused configuration or a failed open sets both flags and disables the level
            // functions.
            DriverOpenFailed = true;
            BmiAccessDenied = true;
            DisableLevelFunctions();
        }
    }

    // 10.
    if (DriverOpenFailed || BmiAccessDenied) {
        // A refused access alone gives no message.
        if (DriverOpenFailed)
            MsgBox(QStringLiteral("Cannot rescan the system!"), MsgIcon::Error, MsgButtons::Ok);
    } else {
        // The level is set to -1 first, then back to the saved one; only the second result is
        // checked.
        BmiSetAccessLevel(-1, false);
        if (!BmiSetAccessLevel(savedLevel, false)) {
            MsgBox(QStringLiteral("Cannot set BMI access level!"), MsgIcon::Error, MsgButtons::Ok);
        } else {
            PopolaTreeView(false, sSelectedBMIs);
            // An exit leaves the wait window and the pointer as they are; only enableAtEnd still
            // runs.
            if (ExitStarted())
                return;
            wait.progbarDoing->setValue(100);
            wait.lblDoing->setText(QStringLiteral("Rescanning complete."));
            wait.Refresh();
            WaitMs(250);
        }
    }

    // 11.
    SetDefaultPointer();
    UnloadWaitForm();

    // 12. The windows come back for the listed BMIs that still answer.
    const std::vector<std::int32_t> listed = ParseBmiList(sSelectedBMIs);
    for (int n = 1; n <= 16; ++n) {
        // A window comes back only when it was open, its BMI is in the list and the BMI answers
        // again; it reopens at the page it showed.
        if (!wasOpen[std::size_t(n)] || std::find(listed.begin(), listed.end(), n) == listed.end())
            continue;
        bool escape = false;
        if (BmiIsPresent(std::int16_t(n), escape))
            OpenBmiWindow(n, tab[std::size_t(n)]);
    }

    // 13.
    if (allBmisOpen) {
        lists.Show(ListWindow::AllBmis);
        // With both windows open, the values list is reloaded twice.
        ReloadValuesList();
    }
    if (acqOpen) {
        lists.Show(ListWindow::Acquisition);
        ReloadValuesList();
    }
    // 14. (enableAtEnd)
}

} // namespace tarvo
