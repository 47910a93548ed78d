// The BMI selection dialog and the wait window.

#include "ui/dialogs/frmattesa.h"
#include "ui/dialogs/frmselectbmis.h"
#include "ui/dialogs/twips.h"

#include "common/testsupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <set>

using namespace tarvo;

namespace {

// Tests the BMI selection dialog, the twips conversion helpers and the wait window by driving
// their widgets with simulated clicks and keys. Selection tests preset boxes through chkBMI, press
// Ok, Cancel or the select buttons, and then read SelectedBMIs and Tag. test::ScopedDialogs
// captures any message box raised along the way, and the tests check it through its shown list.
// Wait window tests compare its position with Placement and with twips converted at the widget's
// logical resolution. Tests that use the shared forms from SelectBMIsForm or WaitForm unload them
// before and after, so no state carries between tests. kAll16 is the list a dialog reports until
// an Ok or a failed Ok changes it.
const QString kAll16 = QStringLiteral("1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16");

void click(QPushButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Sets the enabled and checked state of the boxes for the given BMI numbers.
void enableBmis(frmSelectBMIs &dlg, std::initializer_list<int> numbers)
{
    // Numbers are 1-based, so BMI n is box n-1; each number must lie in 1..16 or the index runs
    // past chkBMI.
    for (int n : numbers)
        dlg.chkBMI[size_t(n - 1)]->setEnabled(true);
}
// Only sets the checked state; whether the box is enabled is left as it is, so a test can check a
// disabled box.
void checkBmis(frmSelectBMIs &dlg, std::initializer_list<int> numbers)
{
    for (int n : numbers)
        dlg.chkBMI[size_t(n - 1)]->setChecked(true);
}

// Walks all kBmiCount boxes in index order and converts each checked index back to its 1-based BMI
// number, so the set compares directly with the numbers the tests use.
std::set<int> checkedBmis(const frmSelectBMIs &dlg)
{
    std::set<int> out;
    for (int i = 0; i < frmSelectBMIs::kBmiCount; ++i)
        if (dlg.chkBMI[size_t(i)]->isChecked())
            out.insert(i + 1);
    return out;
}

} // namespace

// ---- Selection dialog: created state and layout ----------------------------

TEST(SelectBMIs, CreatedStateCaptionsAndButtons)
{
    frmSelectBMIs dlg;
    // The title keeps its leading space as part of the expected caption.
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral(" Select target BMIs..."));
    // Before any Ok the list already holds all sixteen numbers, although no box is checked.
    EXPECT_EQ(dlg.SelectedBMIs(), kAll16);
    EXPECT_TRUE(dlg.Tag.isEmpty());
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dlg.chkBMI[size_t(i)]->text(), QStringLiteral("BMI %1").arg(i + 1));
        EXPECT_FALSE(dlg.chkBMI[size_t(i)]->isEnabled());
        EXPECT_FALSE(dlg.chkBMI[size_t(i)]->isChecked());
    }
    EXPECT_EQ(dlg.cmdSelAll->text(), QStringLiteral("&Select all"));
    EXPECT_EQ(dlg.cmdDeselAll->text(), QStringLiteral("&Deselect all"));
    EXPECT_EQ(dlg.cmdOk->text(), QStringLiteral("&Ok"));
    EXPECT_EQ(dlg.cmdCancel->text(), QStringLiteral("&Cancel"));
    EXPECT_EQ(dlg.cmdOk->toolTip(), QStringLiteral("confirms the editing (also RETURN key)"));
    EXPECT_EQ(dlg.cmdCancel->toolTip(), QStringLiteral("leaves the editing (also ESC key)"));
    // Only Ok is the default button, which is why Return presses Ok in the key test below.
    EXPECT_TRUE(dlg.cmdOk->isDefault());
    EXPECT_FALSE(dlg.cmdCancel->isDefault());

    // The frame offers no close, minimise or maximise button, so Ok and Cancel are the only ways
    // out.
    const Qt::WindowFlags flags = dlg.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(dlg.isModal());
}

TEST(SelectBMIs, BoxesStandInFourColumnsOfFour)
{
    frmSelectBMIs dlg;
    dlg.show();
    // Layout geometry is only settled once the show events have been processed.
    QCoreApplication::processEvents();
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const QRect g = dlg.chkBMI[size_t(i)]->geometry();
        // Index 3, 7, 11 and 15 sit at the bottom of their column: for example, BMI 4 (index 3)
        // has no BMI 5 below it, because BMI 5 starts the next column.
        if (i % 4 != 3) {
            // The next number stands below in the same column.
            const QRect below = dlg.chkBMI[size_t(i + 1)]->geometry();
            EXPECT_EQ(below.left(), g.left());
            EXPECT_GT(below.top(), g.top());
        }
        // Only the first twelve boxes have a neighbour four numbers on; index 11 pairs with index
        // 15, and anything higher would run past the last box.
        if (i < 12) {
            // Four numbers on stands in the same row, one column to the right.
            const QRect right = dlg.chkBMI[size_t(i + 4)]->geometry();
            EXPECT_EQ(right.top(), g.top());
            EXPECT_GT(right.left(), g.right());
        }
    }
}

// ---- Selection dialog: Ok and Cancel ---------------------------------------

TEST(SelectBMIs, OkJoinsCheckedNumbersAscendingAndHides)
{
    struct Case {
        std::initializer_list<int> enabled;
        std::initializer_list<int> checked;
        const char *expected;
    };
    // Each case checks the boxes in a scrambled order to show that the joined list is always
    // ascending; for example, 12, 2, 5 becomes "2-5-12".
    const Case cases[] = {
        {{2, 5, 12}, {12, 2, 5}, "2-5-12"},
        {{16}, {16}, "16"},
        {{1, 10}, {10, 1}, "1-10"},
        // A checked box counts whether it is enabled or not.
        {{1, 2}, {2, 3, 14}, "2-3-14"},
        {{}, {7}, "7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        // A fresh capture for each case keeps one case's message boxes out of the next case's
        // shown list.
        test::ScopedDialogs dialogs;
        frmSelectBMIs dlg;
        // Ok replaces whatever tag the caller set, so a preset value proves the overwrite.
        dlg.Tag = QStringLiteral("RESETBMI");
        enableBmis(dlg, c.enabled);
        checkBmis(dlg, c.checked);
        dlg.show();
        click(dlg.cmdOk);
        EXPECT_EQ(dlg.SelectedBMIs(), QString::fromLatin1(c.expected));
        EXPECT_EQ(dlg.Tag, QStringLiteral("OK"));
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        // A successful Ok raises no message box.
        EXPECT_TRUE(dialogs->shown.empty());
    }
}

TEST(SelectBMIs, OkWithNothingCheckedWarnsAndStaysOpenThenCancel)
{
    test::ScopedDialogs dialogs;
    frmSelectBMIs dlg;
    enableBmis(dlg, {1, 2, 3});
    dlg.show();
    click(dlg.cmdOk);

    // Exactly one warning with a single Ok button is shown, and the dialog stays up waiting for a
    // correction.
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Select at least one BMI!"));
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
    EXPECT_EQ(dialogs->shown[0].buttons, MsgButtons::Ok);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.Tag.isEmpty());
    // The failed Ok still clears the stored list to an empty string, and the Cancel that follows
    // leaves it empty.
    EXPECT_EQ(dlg.SelectedBMIs(), QString());

    click(dlg.cmdCancel);
    EXPECT_EQ(dlg.Tag, QStringLiteral("CANCEL"));
    EXPECT_EQ(dlg.SelectedBMIs(), QString());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(dialogs->shown.size(), 1u);
}

TEST(SelectBMIs, CancelKeepsTheListAndOverwritesTheCallersTag)
{
    test::ScopedDialogs dialogs;
    frmSelectBMIs dlg;
    // ResetAll enables and checks all sixteen boxes, which the loop confirms box by box.
    dlg.ResetAll();
    for (QCheckBox *box : dlg.chkBMI) {
        EXPECT_TRUE(box->isEnabled());
        EXPECT_TRUE(box->isChecked());
    }
    dlg.Tag = QStringLiteral("SYSENABLE");
    dlg.show();
    click(dlg.cmdCancel);
    // Cancel reports the list from before the dialog opened, not the boxes that are checked now.
    EXPECT_EQ(dlg.SelectedBMIs(), kAll16);
    EXPECT_EQ(dlg.Tag, QStringLiteral("CANCEL"));
    EXPECT_FALSE(dlg.isVisible());

    // A list made by an earlier Ok also survives a later Cancel.
    dlg.chkBMI[0]->setChecked(false);
    dlg.chkBMI[15]->setChecked(false);
    dlg.show();
    click(dlg.cmdOk);
    dlg.show();
    dlg.chkBMI[4]->setChecked(false);
    click(dlg.cmdCancel);
    EXPECT_EQ(dlg.SelectedBMIs(), QStringLiteral("2-3-4-5-6-7-8-9-10-11-12-13-14-15"));
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST(SelectBMIs, KeysEnterPressesOkEscCancels)
{
    test::ScopedDialogs dialogs;
    frmSelectBMIs dlg;
    enableBmis(dlg, {3});
    checkBmis(dlg, {3});
    dlg.show();
    // Return goes to the default button, so the key behaves like clicking Ok, including the
    // requirement that at least one box is checked.
    QTest::keyClick(&dlg, Qt::Key_Return);
    EXPECT_EQ(dlg.Tag, QStringLiteral("OK"));
    EXPECT_EQ(dlg.SelectedBMIs(), QStringLiteral("3"));
    EXPECT_FALSE(dlg.isVisible());

    dlg.show();
    // Escape takes the Cancel path and keeps the list "3" made by the previous Ok.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_EQ(dlg.Tag, QStringLiteral("CANCEL"));
    EXPECT_EQ(dlg.SelectedBMIs(), QStringLiteral("3"));
    EXPECT_FALSE(dlg.isVisible());
}

TEST(SelectBMIs, ClosingFromTheFrameIsRefused)
{
    test::ScopedDialogs dialogs;
    frmSelectBMIs dlg;
    dlg.Tag = QStringLiteral("RESETBMI");
    dlg.show();
    // close() returns false when the close event is ignored; the window stays up and the caller's
    // tag is not touched.
    EXPECT_FALSE(dlg.close());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.Tag, QStringLiteral("RESETBMI"));
}

// ---- Selection dialog: Select all and Deselect all -------------------------

TEST(SelectBMIs, SelectAndDeselectAllLeaveDisabledBoxesAlone)
{
    // Enabled: 1, 2, 3, 9. Disabled but checked: 5, 16. Disabled and clear: the rest.
    frmSelectBMIs dlg;
    // BMI 2 is enabled and checked, while 5 and 16 are checked but disabled, so the outcome shows
    // which boxes the buttons may touch.
    enableBmis(dlg, {1, 2, 3, 9});
    checkBmis(dlg, {2, 5, 16});
    dlg.show();

    click(dlg.cmdSelAll);
    EXPECT_EQ(checkedBmis(dlg), (std::set<int>{1, 2, 3, 5, 9, 16}));
    click(dlg.cmdDeselAll);
    // Deselect all clears only enabled boxes; the disabled 5 and 16 stay checked.
    EXPECT_EQ(checkedBmis(dlg), (std::set<int>{5, 16}));
    click(dlg.cmdSelAll);
    EXPECT_EQ(checkedBmis(dlg), (std::set<int>{1, 2, 3, 5, 9, 16}));
    // Neither button enables a box.
    for (int n : {4, 6, 7, 8, 10, 11, 12, 13, 14, 15})
        EXPECT_FALSE(dlg.chkBMI[size_t(n - 1)]->isEnabled()) << n;
}

// ---- Selection dialog: the modal wait and the dialog's life ----------------

TEST(SelectBMIs, HidingEndsTheModalWait)
{
    // The real modal loop: Ok with nothing checked keeps it running, Ok with
    // a box checked ends it.
    test::ScopedDialogs dialogs;
    // The hook runs the real exec() loop instead of answering at once, so ShowModal blocks until
    // the dialog hides.
    dialogs->onDialog = [](QDialog &d) { return d.exec(); };
    frmSelectBMIs dlg;
    enableBmis(dlg, {4, 9});
    // A zero-delay timer fires only once the modal loop is running, so the clicks happen while
    // ShowModal is waiting.
    QTimer::singleShot(0, &dlg, [&] {
        click(dlg.cmdOk);
        // The failed Ok leaves the dialog visible, so the modal loop keeps running until the
        // second Ok.
        EXPECT_TRUE(dlg.isVisible());
        dlg.chkBMI[8]->setChecked(true);
        click(dlg.cmdOk);
    });
    EXPECT_EQ(dlg.ShowModal(), QDialog::Accepted);
    EXPECT_EQ(dlg.Tag, QStringLiteral("OK"));
    EXPECT_EQ(dlg.SelectedBMIs(), QStringLiteral("9"));
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Select at least one BMI!"));

    // The same dialog object can be shown modally again after it was hidden.
    QTimer::singleShot(0, &dlg, [&] { click(dlg.cmdCancel); });
    EXPECT_EQ(dlg.ShowModal(), QDialog::Rejected);
    EXPECT_EQ(dlg.Tag, QStringLiteral("CANCEL"));
}

TEST(SelectBMIs, HiddenDialogKeepsItsStateUnloadStartsAfresh)
{
    test::ScopedDialogs dialogs;
    // Clears any form left by an earlier test so this test starts from none loaded.
    UnloadSelectBMIsForm();
    EXPECT_FALSE(SelectBMIsFormLoaded());

    // The first reference creates the shared form, and later references return that same object
    // while it stays loaded.
    frmSelectBMIs &first = SelectBMIsForm();
    EXPECT_TRUE(SelectBMIsFormLoaded());
    enableBmis(first, {1, 6});
    checkBmis(first, {6});
    first.show();
    click(first.cmdOk);

    // Only hidden: the next reference finds the same boxes, list and tag.
    frmSelectBMIs &again = SelectBMIsForm();
    EXPECT_EQ(&again, &first);
    EXPECT_EQ(again.Tag, QStringLiteral("OK"));
    EXPECT_EQ(again.SelectedBMIs(), QStringLiteral("6"));
    EXPECT_EQ(checkedBmis(again), std::set<int>{6});
    EXPECT_TRUE(again.chkBMI[0]->isEnabled());

    // Unloaded: the next reference starts from the created state.
    UnloadSelectBMIsForm();
    EXPECT_FALSE(SelectBMIsFormLoaded());
    frmSelectBMIs &fresh = SelectBMIsForm();
    EXPECT_TRUE(fresh.Tag.isEmpty());
    EXPECT_EQ(fresh.SelectedBMIs(), kAll16);
    EXPECT_TRUE(checkedBmis(fresh).empty());
    for (QCheckBox *box : fresh.chkBMI)
        EXPECT_FALSE(box->isEnabled());
    // Leaves nothing loaded for later tests.
    UnloadSelectBMIsForm();
}

// ---- Twips ------------------------------------------------------------------

TEST(Twips, ConversionsAtAGivenResolution)
{
    struct Case {
        double twips, dpi, pixels;
    };
    // pixels = twips × dpi / 1440, because an inch has 1440 twips; for example, 7665 × 120 / 1440
    // = 638.75, and the reverse conversion must give back the exact twips.
    const Case cases[] = {
        {1440, 96, 96}, {15, 96, 1}, {7665, 96, 511}, {1515, 96, 101}, {7665, 120, 638.75}, {2167.5, 144, 216.75},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.twips);
        EXPECT_DOUBLE_EQ(TwipsToPixels(c.twips, c.dpi), c.pixels);
        EXPECT_DOUBLE_EQ(PixelsToTwips(c.pixels, c.dpi), c.twips);
    }
}

TEST(Twips, WidgetHelpersUseTheScreensLogicalResolution)
{
    QWidget w;
    const double dpiX = w.logicalDpiX();
    const double dpiY = w.logicalDpiY();
    // The integer helpers round to the nearest pixel: 1440 twips is one inch, which is
    // lround(dpiX) pixels.
    EXPECT_EQ(TwipsToPxX(&w, 1440), int(std::lround(dpiX)));
    EXPECT_EQ(TwipsToPxY(&w, 2880), int(std::lround(2 * dpiY)));
    // The reverse helpers are not rounded: half an inch of pixels gives exactly 720 twips.
    EXPECT_DOUBLE_EQ(PxToTwipsX(&w, dpiX / 2), 720);
    EXPECT_DOUBLE_EQ(PxToTwipsY(&w, dpiY * 3), 4320);
    // Without a widget the primary screen decides.
    EXPECT_EQ(TwipsToPxX(nullptr, 1440), int(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInchX())));
}

// ---- Wait window -------------------------------------------------------------

TEST(WaitWindow, PlacementCentresOverTheInnerWidth)
{
    struct Case {
        double inner, left;
    };
    // The left edge is (inner − 7665) / 2: for example, (12000 − 7665) / 2 = 2167.5; the top is
    // always 1000 twips and the size is always 7665 by 1515.
    const Case cases[] = {
        {12000, 2167.5},
        {7665, 0},
        {15665, 4000},
        // Narrower than the window: it reaches past the left edge.
        {5000, -1332.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.inner);
        const QRectF r = frmAttesa::Placement(c.inner);
        EXPECT_DOUBLE_EQ(r.left(), c.left);
        EXPECT_DOUBLE_EQ(r.top(), 1000);
        EXPECT_DOUBLE_EQ(r.width(), 7665);
        EXPECT_DOUBLE_EQ(r.height(), 1515);
    }
}

TEST(WaitWindow, CreatedStateAndLayout)
{
    QMainWindow main;
    frmAttesa w(&main);
    EXPECT_EQ(w.windowTitle(), QStringLiteral(" Wait please..."));
    EXPECT_TRUE(w.isWindow());
    EXPECT_EQ(w.parentWidget(), &main);
    const Qt::WindowFlags flags = w.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);

    ASSERT_NE(w.lblDoing, nullptr);
    ASSERT_NE(w.progbarDoing, nullptr);
    EXPECT_EQ(w.progbarDoing->minimum(), 0);
    EXPECT_EQ(w.progbarDoing->maximum(), 100);
    EXPECT_EQ(w.progbarDoing->value(), 0);

    w.lblDoing->setText(QStringLiteral("Updating BMI constants..."));
    w.show();
    // Refresh lets the label and the bar take their final positions before they are compared.
    w.Refresh();
    EXPECT_LT(w.lblDoing->geometry().bottom(), w.progbarDoing->geometry().top());
    // The fixed 7665 × 1515 twips size is converted at the window's own logical resolution.
    EXPECT_EQ(w.size(), QSize(TwipsToPxX(&w, 7665), TwipsToPxY(&w, 1515)));

    // Without a parent it is a window of its own.
    frmAttesa alone;
    EXPECT_TRUE(alone.isWindow());
    EXPECT_EQ(alone.parentWidget(), nullptr);
}

TEST(WaitWindow, PlacedOverTheMainWindowsInnerArea)
{
    // A tool bar on the left and a menu bar on top: the inner area is
    // narrower than the main window and starts right of and below its corner.
    QMainWindow main;
    auto *bar = new QToolBar;
    bar->addAction(QStringLiteral("Scan"));
    bar->setMinimumWidth(120);
    main.addToolBar(Qt::LeftToolBarArea, bar);
    main.menuBar()->addMenu(QStringLiteral("&File"));
    auto *inner = new QWidget;
    main.setCentralWidget(inner);
    main.setGeometry(40, 30, 900, 600);
    main.show();
    QCoreApplication::processEvents();
    // Offsets are measured from the central widget's global corner, not from the main window's
    // corner.
    const QPoint origin = inner->mapToGlobal(QPoint(0, 0));
    // These guards make sure the tool bar and menu bar really push the inner area in; otherwise
    // the test could not tell the two origins apart.
    ASSERT_GT(origin.x(), main.mapToGlobal(QPoint(0, 0)).x());
    ASSERT_GT(origin.y(), main.mapToGlobal(QPoint(0, 0)).y());

    // The inner width given in twips: 12000 wide, left edge at 2167.5.
    {
        frmAttesa w(&main, 12000.0);
        // A given inner width of 12000 twips places the left edge at 2167.5 twips, which is
        // converted and rounded at the window's logical DPI.
        EXPECT_EQ(w.pos().x() - origin.x(), int(std::lround(2167.5 * w.logicalDpiX() / 1440.0)));
        EXPECT_EQ(w.pos().y() - origin.y(), int(std::lround(1000.0 * w.logicalDpiY() / 1440.0)));
    }
    // Taken from the parent: centred over the central widget.
    {
        // With no width given, the width comes from the parent's central widget, and rounding at
        // each step allows the centre to differ by up to one pixel.
        frmAttesa w(&main);
        const double centre = w.pos().x() - origin.x() + w.width() / 2.0;
        EXPECT_NEAR(centre, inner->width() / 2.0, 1.0);
        EXPECT_EQ(w.pos().y() - origin.y(), TwipsToPxY(&w, 1000));
    }
}

TEST(WaitWindow, ProgressOutsideTheRangeIsRefused)
{
    frmAttesa w;
    struct Case {
        int min, max, value;
        bool taken;
    };
    // A value is taken only when min ≤ value ≤ max; a refused value leaves the bar where it was,
    // which is min here.
    const Case cases[] = {
        {0, 100, 100, true}, {0, 100, 101, false}, {0, 100, -1, false},
        {0, 28000, 28000, true}, {0, 28000, 28001, false}, {1, 16, 1, true}, {1, 16, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        w.progbarDoing->setRange(c.min, c.max);
        w.progbarDoing->setValue(c.min);
        EXPECT_EQ(w.SetProgress(c.value), c.taken);
        EXPECT_EQ(w.progbarDoing->value(), c.taken ? c.value : c.min);
    }
}

TEST(WaitWindow, UserCannotCloseIt)
{
    frmAttesa w;
    w.show();
    // As with the selection dialog, the close request is ignored and the window stays visible.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
}

TEST(WaitWindow, OneWindowLoadedOverTheHost)
{
    auto main = std::make_unique<QMainWindow>();
    main->setCentralWidget(new QWidget);
    // The host supplies the parent and the inner width in twips on each load; 12000 places the
    // window at the same 2167.5 twips edge as the Placement case above.
    SetWaitFormHost([&] { return main.get(); }, [] { return 12000.0; });
    UnloadWaitForm();
    EXPECT_FALSE(WaitFormLoaded());

    frmAttesa &w = WaitForm();
    EXPECT_TRUE(WaitFormLoaded());
    // Further calls return the same window while it stays loaded.
    EXPECT_EQ(&WaitForm(), &w);
    EXPECT_EQ(w.parentWidget(), main.get());
    const QPoint origin = main->centralWidget()->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(w.pos().x() - origin.x(), int(std::lround(2167.5 * w.logicalDpiX() / 1440.0)));
    w.lblDoing->setText(QStringLiteral("Scanning..."));
    w.progbarDoing->setRange(0, 28000);

    // Unloading and loading again starts from the created state.
    UnloadWaitForm();
    EXPECT_FALSE(WaitFormLoaded());
    frmAttesa &fresh = WaitForm();
    EXPECT_TRUE(fresh.lblDoing->text().isEmpty());
    EXPECT_EQ(fresh.progbarDoing->maximum(), 100);

    // The main window going away takes the wait window with it.
    main.reset();
    EXPECT_FALSE(WaitFormLoaded());

    // Without a host it is a window of its own.
    SetWaitFormHost({});
    frmAttesa &top = WaitForm();
    EXPECT_EQ(top.parentWidget(), nullptr);
    UnloadWaitForm();
}
