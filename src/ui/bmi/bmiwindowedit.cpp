/*
 * Gives every BMI window its value edit and its three commands, and ties them to the main window.
 * The edit copies the selected row's tag and cell state into an EditRow and runs EditSelectedValue
 * against a WindowEditHost, which turns each host request into an action on the window's widgets,
 * timer and exchange. Reset and constants update run inside the window's BeginExchange/EndExchange
 * pair; the identification dialog instead checks CommBusy and stops the window's timer.
 * InstallBmiWindowEdit registers the edit hook and routes the menu commands through one shared
 * WindowCommands object, whose window pointer is reset to the active BMI window on every lookup.
 */
#include "ui/bmi/bmiwindowedit.h"

#include "core/globals.h"
#include "core/utilities.h"
#include "ui/bmi/bmicommandrun.h"
#include "ui/bmi/bmiroutes.h"
#include "ui/bmi/bmiwindowlogic.h"
#include "ui/bmi/frmbmi.h"
#include "ui/bmi/frmidentification.h"
#include "ui/bmi/valuecell.h"
#include "ui/bmi/valueedit.h"
#include "ui/main/bmitree.h"
#include "ui/main/frmmain.h"
#include "ui/main/menurouting.h"
#include "ui/main/systemcommands.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace tarvo {

namespace {

// Before the rescan the BMIs settle.
constexpr int kRescanPauseMs = 2000;

// In a single-BMI system every command goes to address 0, whatever the window's number; in a
// multi-BMI system it goes to the window's number.
std::int16_t commandAddress(const BmiWindow &window) { return std::int16_t(MultiBmiSystem ? window.BmiNumber() : 0); }

// Built on the stack for one edit and holds the window by reference, so it lives only for one
// EditSelectedValue call. m_tag is the edited row's tag, used to find that row again when the
// result is shown.
class WindowEditHost : public EditHost {
public:
    explicit WindowEditHost(BmiWindow &window, QString tag) : m_w(window), m_tag(std::move(tag)) {}

    int BmiNumber() const override { return m_w.BmiNumber(); }
    QString PageKey() const override { return m_w.SelectedPageKey(); }
    BmiVarPtr PageVar(const QString &key) const override
    {
        const VarListPtr list = m_w.SelectPageVars();
        return list ? list->Item(key) : nullptr;
    }
    std::vector<int> BmiNodeNumbers() const override
    {
        std::vector<int> out;
        // Only top-level tree nodes that have children count. The number is the node text's last
        // two characters, trimmed, so a text ending in " 7" gives 7.
        QTreeWidget *tree = MainForm().treeBMI;
        for (int i = 0; tree && i < tree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *node = tree->topLevelItem(i);
            if (node->childCount() > 0)
                out.push_back(node->text(0).right(2).trimmed().toInt());
        }
        return out;
    }
    QWidget *DialogParent() override { return &m_w; }
    void TimerOff() override { m_w.TimerOff(); }
    void TimerOn() override { m_w.TimerOn(); }
    bool BeginExchange() override { return m_w.BeginExchange(); }
    void EndExchange() override { m_w.EndExchange(); }
    void SetEditedCell(const QString &text, const QString &tooltip, bool, Fixed4 raw,
                       const std::vector<Fixed4> &parts) override
    {
        // The row is looked up by tag each time rather than kept, so nothing is shown if it is
        // gone. The boolean argument is not used.
        if (QTreeWidgetItem *row = m_w.RowByTag(m_tag))
            ShowCellValue(row, text, raw, parts, tooltip);
    }
    void SetRowCell(const QString &tag, const QString &text, const QString &tooltip, Fixed4 raw) override
    {
        if (QTreeWidgetItem *row = m_w.RowByTag(tag))
            ShowCellValue(row, text, raw, {}, tooltip);
    }
    void WaitWithProgressBar(int ms) override
    {
        // The bar's range is the wait in milliseconds, so it fills over the wait.
        m_w.progMsg->setRange(0, ms);
        WaitWithProgress(ms, m_w.progMsg);
    }
    void RefreshPage() override { m_w.DoUpdate(true); }
    void FocusList() override { SafeSetFocus(m_w.lstvwValori); }
    void ResetBMIs(int number, bool addWait, std::uint8_t sw) override
    {
        tarvo::ResetBMIs(std::int16_t(number), addWait, sw);
    }
    void ShowSysConf() override { tarvo::ShowSysConf(); }
    void RequestRescan() override
    {
        // After the edit's handler has returned: the rescan closes this window.
        QTimer::singleShot(0, &MainForm(), [] {
            WaitMs(kRescanPauseMs);
            MainForm().RescanTreeView(true, kAllBmiNumbers);
        });
    }

private:
    BmiWindow &m_w;
    QString m_tag;
};

class WindowCommands : public BmiCommandTarget {
public:
    // A QPointer turns null when the window is destroyed, so a command routed to a closed window
    // does nothing.
    QPointer<BmiWindow> window;
    void DoResetFault() override
    {
        if (window)
            tarvo::DoResetFault(*window);
    }
    void DoUpdateConst() override
    {
        if (window)
            tarvo::DoUpdateConst(*window);
    }
    void DoEEPROMvers() override
    {
        if (window)
            tarvo::DoEEPROMvers(*window);
    }
};

} // namespace

void EditSelectedValueOf(BmiWindow &window)
{
    if (window.lstvwValori->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem *selected = window.SelectedRow();
    if (!selected)
        return;
    EditRow row;
    row.tag = RowTag(selected);
    row.cellText = selected->text(kValueColumn);
    const ValueState state = CellState(selected);
    // A cell counts as filled in every state except Unfilled, and as black only in Normal.
    row.cellFilled = state != ValueState::Unfilled;
    row.cellBlack = state == ValueState::Normal;
    WindowEditHost host(window, row.tag);
    EditSelectedValue(host, row);
}

void DoResetFault(BmiWindow &window)
{
    // When the window cannot begin an exchange, the command is dropped silently.
    if (!window.BeginExchange())
        return;
    const QString caption = window.SubWindow() ? window.SubWindow()->windowTitle() : window.windowTitle();
    // The guard turns null if the window is destroyed during RunFaultReset. In that case the
    // callback skips the fault read and EndExchange is not called on a destroyed window.
    QPointer<BmiWindow> guard(&window);
    RunFaultReset(commandAddress(window), caption, [guard] {
        // Cleared before each read, so the returned result reflects only this read.
        // ReadActiveFaults may set this flag and DynPwdContext.
        CriticalFaultActive = false;
        if (guard)
            guard->ReadActiveFaults();
        return ActiveFaultsFound{CriticalFaultActive, DynPwdContext};
    });
    if (guard)
        window.EndExchange();
}

void DoUpdateConst(BmiWindow &window)
{
    if (!window.BeginExchange())
        return;
    RunConstantsUpdate(commandAddress(window));
    window.EndExchange();
}

void DoEEPROMvers(BmiWindow &window)
{
    // Its reads must not run inside another exchange's waits (a BMI reset's).
    if (CommBusy)
        return;
    // The timer stays off while the modal dialog is open and is turned back on when it closes.
    window.TimerOff();
    RunIdentificationDialog(window.BmiIndex(), &window);
    window.TimerOn();
}

void InstallBmiWindowEdit(frmMain &main)
{
    SetBmiWindowHook(kHookEditSelectedValue, [](BmiWindow &window) { EditSelectedValueOf(window); });
    // One target is shared by every lookup. Its window is reassigned on each finder call, so a
    // returned pointer names the window found by the latest call. The shared_ptr keeps the target
    // alive as long as the route lambdas.
    auto commands = std::make_shared<WindowCommands>();
    InstallBmiCommandRoutes(main, [commands]() -> BmiCommandTarget * {
        // This looks the window up through ActiveBmiWindow, not through the tag check of
        // ActiveBmiCommandTarget.
        auto *window = dynamic_cast<BmiWindow *>(ActiveBmiWindow());
        if (!window)
            return nullptr;
        commands->window = window;
        return commands.get();
    });
}

} // namespace tarvo
