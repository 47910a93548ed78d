#pragma once
// frmBMI, the window of one BMI: a BmiWindow widget inside a QMdiSubWindow of
// the main window's child area. A nine-tab strip picks the page, a three-
// column list shows the page's variables (name, unit, value) and the button
// row holds Update, Print, the error-stack buttons, the MONITORING view boxes
// and the progress bar of a read.
//
// Its tag "BMInn" (the key of its tree node) is its identity; while it is
// loaded it stands in BmiWindows (n) as the BmiWindowPort through which the
// tree, the menus and the access-level change reach it. The tree creates it
// through the factory that InstallBmiWindowFactory puts in place.
//
// The page is listed by access level (CaricaVars), read once per refresh
// (DoUpdate: one request per variable over a local adapter, request batches
// over the Teq gateway), re-read about every 11 s while REALTIME shows in the
// active window, and on DIAGNOSTIC, while "Show only active faults" is
// ticked, rebuilt with the active faults only.
//
// What later work adds reaches the window through its public members (row
// and cell access, the exchange lock, one-row reads) and through named hooks
// (SetBmiWindowHook): the value edit (Enter and double click), Print, the
// error-stack read and its two buttons. A hook that is not installed leaves
// a line in the user-event log.

#include "dictionary/datapool.h"
#include "ui/main/bmitree.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QProgressBar;
class QPushButton;
class QTabBar;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace tarvo {

class BmiWindow;
class clsDictionary;

// Names of the hooks a later part installs; each gets the window it runs for.
inline const QString kHookEditSelectedValue = QStringLiteral("EditSelectedValue"); // Enter, double click
inline const QString kHookPrint = QStringLiteral("cmdPrint_Click");
inline const QString kHookSaveErrors = QStringLiteral("cmdSave_Click");
inline const QString kHookResetErrors = QStringLiteral("cmdResetStack_Click");
// The ERRORSTACK page's reads, run inside the exchange lock by DoUpdate.
inline const QString kHookReadErrorStackDirect = QStringLiteral("ReadErrorStackDirect");
inline const QString kHookReadErrorStackGateway = QStringLiteral("ReadErrorStackGateway");

using BmiWindowHook = std::function<void(BmiWindow &)>;
// Installs (or, with an empty hook, removes) a hook for all BMI windows.
void SetBmiWindowHook(const QString &name, BmiWindowHook hook);

// Puts the BMI window maker in place for the tree (SetBmiWindowFactory).
void InstallBmiWindowFactory();

class BmiWindow : public QWidget, public BmiWindowPort {
    Q_OBJECT

public:
    // Form_Load: builds the controls, places the window in the main window's
    // child area (counting it in BmiWindowCount) and wraps it in its
    // QMdiSubWindow; not shown yet.
    explicit BmiWindow(QWidget *parent = nullptr);
    ~BmiWindow() override;

    // ---- Identity ---------------------------------------------------------------
    // "BMI" and the number in two digits; set once, before the window shows.
    void SetTag(const QString &tag);
    QString Tag() const { return m_tag; }
    // 1..16 (the last two characters of the tag) and the bus index, n - 1.
    int BmiNumber() const;
    std::int16_t BmiIndex() const;
    QMdiSubWindow *SubWindow() const { return m_sub; }
    // Shows the sub-window (not modal) and makes it the active child.
    void ShowWindow();

    // ---- BmiWindowPort -------------------------------------------------------------
    void TimerOff() override;
    void TimerOn() override;
    void CaricaVars() override;
    bool DoUpdate(bool loadVars = true) override;
    QString SelectedPageKey() const override;
    void Unload() override;
    int SelectedPageIndex() const override;
    void SelectPage(int page) override;
    void Focus() override;

    // True from Unload on: the window is going and takes no more work.
    bool Closing() const { return m_closing; }

    // ---- Pages and rows ------------------------------------------------------------
    // The variable list of the selected page (MONITORING honours the view
    // flags); null for no page. The list the page walks of later parts use.
    VarListPtr SelectPageVars();
    VarListPtr PageVars() const { return m_pageVars; }
    // The row with a tag ("H0463"); null when none.
    QTreeWidgetItem *RowByTag(const QString &tag) const;
    // The current row of the list and its tag (null / "" when none).
    QTreeWidgetItem *SelectedRow() const;
    QString SelectedTag() const;
    // Reads one listed row again over a local adapter, as a direct pass reads
    // it (texts, state, raw values, BMIvarLastValue); the caller holds the
    // exchange lock. True when the value was read.
    bool ReadRow(QTreeWidgetItem *row);

    // ---- The exchange lock -------------------------------------------------------
    // Shows the CAN activity; false while an exchange runs. Otherwise
    // disables the main window, the tab strip and Update, lets pending events
    // run and answers true when no exchange began meanwhile (if one did, it
    // enables them again before answering false).
    bool BeginExchange();
    // Enables Update, the tab strip and the main window and clears the CAN
    // activity panel. Only after BeginExchange answered true.
    void EndExchange();

    // ---- Reads (inside the lock) ---------------------------------------------------
    // The active faults of the DIAGNOSTIC list into the emptied list, by the
    // adapter (the fault reset reads through this).
    void ReadActiveFaults();
    // Whole seconds of the program clock at which the last read pass began.
    std::int64_t LastReadStart() const { return m_lastReadStart; }

    // ---- Handlers --------------------------------------------------------------------
    void Form_Activate();
    void Form_Deactivate();
    void tabPagine_Click();
    void tabPagine_MouseUp();
    void chkUI_Click();
    void chkTemp_Click();
    void chkMisc_Click();
    void cmdUpdate_Click();
    void cmdPrint_Click();
    void cmdSave_Click();
    void cmdResetStack_Click();
    void tmrUpdate_Timer();
    // Enter and double click on the list (the value edit).
    void EditSelectedValue();
    // The layout; the resize lays out with new column widths.
    void ArrangeControls(bool resizeColumns = false);

    // An exchange pass of the window from its start to its end: the busy
    // mark, the hourglass and the progress bar over `rows` steps, given back
    // on every way out (the receive queue emptied, the current variable
    // released). The busy mark goes back to the value the pass found, so a
    // pass run inside a command keeps the command's mark.
    class PassScope {
    public:
        PassScope(BmiWindow *w, int rows);
        ~PassScope();
        // One step on; the bar stops at its end.
        void advance();
        PassScope(const PassScope &) = delete;
        PassScope &operator=(const PassScope &) = delete;

    private:
        BmiWindow *m_w;
        bool m_wasBusy;
    };

    // ---- Controls --------------------------------------------------------------------
    QTabBar *tabPagine = nullptr;
    QTreeWidget *lstvwValori = nullptr;
    QPushButton *cmdUpdate = nullptr;
    QPushButton *cmdPrint = nullptr;
    QPushButton *cmdSave = nullptr;
    QPushButton *cmdResetStack = nullptr;
    QCheckBox *chkUI = nullptr;
    QCheckBox *chkTemp = nullptr;
    QCheckBox *chkMisc = nullptr;
    QProgressBar *progMsg = nullptr;
    QTimer *tmrUpdate = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class HandlerScope;
    friend class HandlerScope;

    void EnableBmiCommands();
    void DisableBmiCommands();
    void viewBoxClicked(QCheckBox *box);
    void pageMenus();
    bool keyPress(int key, const QString &text);
    bool keyUp(int key, Qt::KeyboardModifiers mods);
    void listMouse(QEvent *event);
    void startDrag();
    void showContextMenu();
    void queryUnload();
    void runHook(const QString &name);
    bool onlyActiveFaults() const;
    bool gateway() const;
    int tabClientWidthTwips() const;
    void setColumnWidths(int widthTwips);

    // The reads.
    void ReadPageDirect();
    void ReadPageGateway();
    void ReadRequestBatch(clsDictionary &requests, int firstRow, int lastRow, int &failures, int &noResponses);
    void ReadActiveFaultsDirect();
    void ReadActiveFaultsGateway();
    void addFaultRow(const clsBMIvar &var, Fixed4 raw);
    void noteActiveFault(const clsBMIvar &var);
    void showRead(QTreeWidgetItem *row, const clsBMIvar &var, Fixed4 raw, const std::vector<Fixed4> &parts);

    QString m_tag;
    QPointer<QMdiSubWindow> m_sub;
    VarListPtr m_pageVars;
    bool m_firstActivation = true;
    bool m_active = false;
    bool m_dragArmed = false;
    bool m_closing = false;
    bool m_deleteWhenIdle = false;
    int m_handlerDepth = 0;
    std::int64_t m_lastReadStart = 0;
};

} // namespace tarvo
