/*
 * Builds the acquisition set-up child window from the shared list-window parts and keeps its
 * period slider and "hh:mm:ss" box in step, both holding the period in whole seconds. One instance
 * is tracked in g_form: ShowAcqForm creates it when needed, and Unload or the destructor clear it;
 * while it exists, the main window's acquisition commands point at it. Activation and
 * deactivation, followed through FollowActiveChild, switch the toolbar buttons and menu on or off
 * and, after the first activation, restore the stored period. Start packs the list and controls
 * into an AcqStartRequest for RunAcquisitionStart, with m_starting blocking a second Start and any
 * unload while it runs.
 */
#include "ui/acquisition/frmacquisizione.h"

#include "acquisition/acqperiod.h"
#include "acquisition/acqsamplers.h"
#include "can/canlink.h"
#include "core/globals.h"
#include "core/ini.h"
#include "core/utilities.h"
#include "model/edit.h"
#include "ui/acquisition/listwindowparts.h"
#include "ui/acquisition/listwindows.h"
#include "ui/dialogs/twips.h"
#include "ui/main/bmitree.h"
#include "ui/main/frmmain.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// Design sizes of the bottom row's own controls, in twips.
constexpr double kResizeWidth = 1200;
constexpr double kPeriodBoxWidth = 975;
constexpr double kPeriodBoxHeight = 315;

// The toolbar buttons the window governs.
constexpr const char *kButtons[] = {"LISTCLEAR", "LISTLOAD", "LISTSAVE", "DELVAL", "TARGETBMI", "CALLEXCEL"};

// Set by the constructor; cleared only by the window it still names, so an old window being
// destroyed cannot clear a newer one.
frmAcquisizione *g_form = nullptr;

// What outlives the window: the values-list file it was last loaded from.
QString &fileListName()
{
    // A function-local static built on first use, so the name outlives every window; only
    // ResetAcqRunState clears it.
    static QString name;
    return name;
}

// Decides whether chkRow is shown and whether the period slider starts after it or at the left
// margin.
bool gatewayAdapter() { return CanFamilyOf(CanHardwareType) == CanFamily::Gateway; }

} // namespace

frmAcquisizione::frmAcquisizione(frmMain &main) : ListWindowParts(main, ListKind::Acquisition, fileListName())
{
    setObjectName(QStringLiteral("frmAcquisizione"));
    setWindowTitle(QStringLiteral(" Data acquisition"));

    lstvwValori = new BmiRowsListView(m_list, [this](const DraggedRows &rows) { DropRows(rows); }, this);
    connect(lstvwValori, &QWidget::customContextMenuRequested, this, [this] { ShowContextMenu(); });

    sldResize = NewColumnWidthSlider(this);
    connect(sldResize, &QSlider::valueChanged, this, [this](int v) { sldResize_Change(v); });

    sldAcqFreq = new QSlider(Qt::Horizontal, this);
    sldAcqFreq->setObjectName(QStringLiteral("sldAcqFreq"));
    // The slider's value is the period in seconds, from 0 to kAcqPeriodMax; a page step is one
    // minute.
    sldAcqFreq->setRange(0, kAcqPeriodMax);
    sldAcqFreq->setSingleStep(1);
    sldAcqFreq->setPageStep(60);
    sldAcqFreq->setToolTip(QStringLiteral("allows to set the acquisition frequency"));
    connect(sldAcqFreq, &QSlider::valueChanged, this, [this](int v) { sldAcqFreq_Change(v); });

    txtAcqFreq = new QLineEdit(this);
    txtAcqFreq->setObjectName(QStringLiteral("txtAcqFreq"));
    txtAcqFreq->setMaxLength(8);
    txtAcqFreq->setToolTip(QStringLiteral("shows and allows to set the acquisition frequency"));
    // The mask holds the box to the "##:##:##" shape; the window's event filter selects the text
    // on focus and takes the value on focus loss.
    new MaskFilter(QStringLiteral("##:##:##"), txtAcqFreq);
    txtAcqFreq->installEventFilter(this);

    cmdStart = new QPushButton(QStringLiteral("&Start"), this);
    cmdStart->setObjectName(QStringLiteral("cmdStart"));
    cmdStart->setToolTip(QStringLiteral("starts or stops data acquisition"));
    connect(cmdStart, &QPushButton::clicked, this, [this] { cmdStart_Click(); });

    chkRow = NewRowByRowBox(this);
    // Each load starts with the box clear, whatever an earlier window held.
    chkRow->setChecked(false);

    // Load.
    m_list.SetBmiColumns(TreeBmiNumbers());
    m_sub = AddListSubWindow(main, this, kWidthTwips, kMinWidthTwips, kMinHeightTwips, QStringLiteral("ACQ"));
    ShowStoredPeriod();
    AcqWindowOpen = true;
    m_firstActivation = true;
    // The same LdmDumpActive test guards the opposite shift in Unload.
    if (!LdmDumpActive)
        ShiftBmiWindows(-kBmiWindowShiftTwips, true);

    // A modal dialog over the main window (Start's own) leaves the active
    // child as it is: no deactivation, no activation after it.
    FollowActiveChild(main, this, m_sub, m_active, m_unloaded, [this] { Activated(); }, [this] { Deactivated(); });
    // The window becomes the one AcqForm returns only once it is fully built and placed.
    g_form = this;
    SetAcqCommands(this);
}

frmAcquisizione::~frmAcquisizione()
{
    // After Unload, g_form is already null, so this does nothing and the commands are not handed
    // back twice.
    if (g_form == this) {
        g_form = nullptr;
        SetAcqCommands(nullptr);
        AcqWindowOpen = false;
    }
}

// ---- Public members ----------------------------------------------------------------------

void frmAcquisizione::SelezionaBMI()
{
    // Layout runs again only when the column choice returns true.
    if (ChooseBmiColumns(m_list))
        Layout();
}

// ---- The list, for the main window -------------------------------------------------------------

void frmAcquisizione::FocusList() { lstvwValori->setFocus(); }

void frmAcquisizione::DropRows(const DraggedRows &rows)
{
    m_list.DropRows(rows);
    // Focus moves to the list only when something was dropped.
    if (!rows.rows.empty())
        lstvwValori->setFocus();
}

// ---- Period ---------------------------------------------------------------------------------

void frmAcquisizione::ShowStoredPeriod()
{
    // When the ini file has no Frequency, the text "3" is used; AcqStoredPeriod turns the stored
    // text into seconds.
    const int seconds = AcqStoredPeriod(
        ReadIniString(QStringLiteral("Acquisition"), QStringLiteral("Frequency"), QStringLiteral("3"), IniFilePath()));
    sldAcqFreq->setValue(seconds);
    txtAcqFreq->setText(AcqPeriodText(seconds));
}

// Slider moves rewrite the box, but the box updates the slider only on focus loss, so partial
// typing never moves the slider.
void frmAcquisizione::sldAcqFreq_Change(int value) { txtAcqFreq->setText(AcqPeriodText(value)); }

void frmAcquisizione::txtAcqFreq_LostFocus()
{
    // Text that AcqPeriodFromText cannot read leaves the slider unchanged, and the box is then
    // rewritten from the slider, so an unreadable entry turns back into the last good period.
    if (const std::optional<int> seconds = AcqPeriodFromText(txtAcqFreq->text()))
        sldAcqFreq->setValue(*seconds);
    txtAcqFreq->setText(AcqPeriodText(sldAcqFreq->value()));
}

// ---- Start -----------------------------------------------------------------------------------

void frmAcquisizione::cmdStart_Click()
{
    // A second click while Start's own modal dialogs run does nothing.
    if (m_starting)
        return;
    // A period typed and not yet taken counts as the box's focus loss.
    if (txtAcqFreq->hasFocus())
        txtAcqFreq_LostFocus();
    // The Tag stays "ACQ" after a cancel or "No values!"; it becomes "STOP" only when the run
    // window was shown.
    Tag = QStringLiteral("ACQ");
    AcqStartRequest request;
    request.periodSeconds = sldAcqFreq->value();
    // A main window without the refresh menu item counts as no refresh.
    request.refresh = m_main.mnAcqRefresh && m_main.mnAcqRefresh->isChecked();
    request.presentMask = PresentBmiMask;
    request.layout = AcqLayoutOfList(m_list);
    const bool rowByRow = chkRow->isChecked();
    // rowByRow is captured at the click, and the sampler is made only when RunAcquisitionStart
    // asks for it after the target is confirmed.
    request.makeSampler = [this, rowByRow] { return MakeAcqSampler(m_list, rowByRow); };
    request.parent = &m_main;

    const AcqStartOutcome outcome = [&] {
        // m_starting and the re-enabling of Start are tied to this scope, so the button comes back
        // and the unload block lifts however the call ends.
        const ListCommandScope command(m_starting, [this] { cmdStart->setEnabled(true); });
        cmdStart->setEnabled(false);
        // When startRunner is set, it receives the request in place of RunAcquisitionStart.
        return startRunner ? startRunner(request) : RunAcquisitionStart(request);
    }();
    if (outcome == AcqStartOutcome::Ran)
        Tag = QStringLiteral("STOP");
}

// ---- Activation and commands ------------------------------------------------------------------

void frmAcquisizione::Activated()
{
    m_active = true;
    if (m_firstActivation) {
        // m_firstActivation is still true here, so sldResize_Change ignores this value and the
        // column widths are not rewritten on the first activation.
        sldResize->setValue(int(std::lround(BmiColumnWidth)));
        m_firstActivation = false;
    } else {
        // Later activations replace a period changed but not used by a Start with the one stored
        // in the ini file.
        ShowStoredPeriod();
    }
    // The hardware type is checked on each activation, so the box shows or hides with the current
    // adapter.
    chkRow->setVisible(gatewayAdapter());
    Layout();
    EnableAcqCommands();
}

void frmAcquisizione::Deactivated()
{
    m_active = false;
    DisableAcqCommands();
}

void frmAcquisizione::EnableAcqCommands()
{
    for (const char *key : kButtons)
        if (QAction *button = m_main.ToolButton(QString::fromLatin1(key)))
            button->setEnabled(true);
    m_main.mnDataAcquisition->menuAction()->setEnabled(true);
    // Signals are blocked so that selecting the ACQ node does not run the tree's own selection
    // slots.
    if (QTreeWidgetItem *node = FindTreeNode(m_main.treeBMI, QStringLiteral("ACQ"))) {
        const QSignalBlocker block(m_main.treeBMI);
        m_main.treeBMI->setCurrentItem(node);
    }
}

void frmAcquisizione::DisableAcqCommands()
{
    for (const char *key : kButtons)
        if (QAction *button = m_main.ToolButton(QString::fromLatin1(key)))
            button->setEnabled(false);
    m_main.mnDataAcquisition->menuAction()->setEnabled(false);
}

void frmAcquisizione::ShowContextMenu()
{
    lstvwValori->setFocus();
    // The context menu is the main window's Data acquisition menu, shown at the cursor after focus
    // is moved to the list.
    m_main.mnDataAcquisition->exec(QCursor::pos());
}

bool frmAcquisizione::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_sub) {
        // A close that Unload refuses, while Start runs, is ignored and swallowed, so the
        // sub-window stays open.
        if (event->type() == QEvent::Close && !Unload()) {
            event->ignore();
            return true;
        }
        return false;
    }
    if (watched == txtAcqFreq) {
        if (event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, txtAcqFreq, [box = txtAcqFreq] { box->selectAll(); });
        else if (event->type() == QEvent::FocusOut)
            txtAcqFreq_LostFocus();
    }
    // The box's own events always pass on to the box.
    return false;
}

// ---- Unload --------------------------------------------------------------------------------------

bool frmAcquisizione::Unload()
{
    // Repeated calls return true without undoing anything twice.
    if (m_unloaded)
        return true;
    if (m_starting)
        return false;
    m_unloaded = true;
    DisableAcqCommands();
    m_active = false;
    AcqWindowOpen = false;
    if (g_form == this) {
        g_form = nullptr;
        SetAcqCommands(nullptr);
    }
    // Minimized BMI windows are passed over: widening one would restore it.
    if (!LdmDumpActive)
        ShiftBmiWindows(kBmiWindowShiftTwips, false);
    // The sub-window is closed last, after the commands, globals and BMI windows have been handed
    // back.
    CloseListSubWindow(m_sub, this);
    return true;
}

// ---- Layout and columns -------------------------------------------------------------------------

void frmAcquisizione::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A minimized window is not laid out, so its controls keep their last placement.
    if (m_sub && m_sub->isMinimized())
        return;
    Layout();
}

void frmAcquisizione::Layout()
{
    using L = ListWindowLayout;
    const L layout(this, kMinWidthTwips, kMinHeightTwips);
    const double centre = layout.centre;
    layout.place(cmdStart, layout.buttonLeft, layout.buttonTop, L::kButtonWidth, L::kButtonHeight);
    // Controls are placed right to left from Start: for example, with buttonLeft 5000, resizeLeft
    // is 5000 - 60 - 1200 = 3740 and boxLeft is 3740 - 120 - 975 = 2645; without chkRow,
    // periodLeft is 120 and the period slider is 2645 - 60 - 120 = 2465 twips wide.
    const double resizeLeft = layout.buttonLeft - 60 - kResizeWidth;
    layout.place(sldResize, resizeLeft, centre - L::kSliderHeight / 2, kResizeWidth, L::kSliderHeight);
    const double boxLeft = resizeLeft - 120 - kPeriodBoxWidth;
    layout.place(txtAcqFreq, boxLeft, centre - kPeriodBoxHeight / 2, kPeriodBoxWidth, kPeriodBoxHeight);
    layout.place(chkRow, 120, centre - L::kCheckHeight / 2, L::kCheckWidth, L::kCheckHeight);
    const double periodLeft = gatewayAdapter() ? 120 + L::kCheckWidth : 120;
    double periodWidth = boxLeft - 60 - periodLeft;
    // A space of 60 twips or less gives the slider a fixed 30 twips instead of a zero or negative
    // width.
    if (periodWidth <= 60)
        periodWidth = 30;
    layout.place(sldAcqFreq, periodLeft, centre - L::kSliderHeight / 2, periodWidth, L::kSliderHeight);
    layout.placeList(lstvwValori, m_list.BmiColumnCount());
}

void frmAcquisizione::sldResize_Change(int value)
{
    // This skips the value set by the first activation, which comes from BmiColumnWidth already.
    if (m_firstActivation)
        return;
    // With no BMI columns the shared width keeps its value, though the widths are still applied.
    if (m_list.BmiColumnCount() > 0)
        BmiColumnWidth = float(value);
    ApplyListColumnWidths(lstvwValori, m_list.BmiColumnCount());
}

// ---- The one window ---------------------------------------------------------------------------------

frmAcquisizione *AcqForm() { return g_form; }

frmAcquisizione &ShowAcqForm()
{
    // The window is created on first demand; later calls show the existing one.
    frmAcquisizione *form = g_form ? g_form : new frmAcquisizione(MainForm());
    ShowListSubWindow(form->SubWindow());
    return *form;
}

void UnloadAcqForm()
{
    if (g_form)
        g_form->Unload();
}

void ResetAcqRunState() { fileListName().clear(); }

void InstallAcquisitionWindow()
{
    // One static host serves the whole run and is registered each time this is called.
    static OneListWindowHost<frmAcquisizione, AcqForm, ShowAcqForm, UnloadAcqForm> host;
    SetListWindowHost(ListWindow::Acquisition, &host);
}

} // namespace tarvo
