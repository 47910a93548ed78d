// The acquisition set-up window in the main window against the bench:
// opening from the tree, the commands it governs while active, the period's
// texts and its stored value, the BMI windows moved aside (or left alone
// during the life-data-memory report), drops, the file name that outlives
// the window, and Start through the comment, target and run windows.
#include "allbmis_fixture.h"
#include "droponlist.h"
#include "startscript.h"

#include "acquisition/acqdatafile.h"
#include "acquisition/acqperiod.h"
#include "acquisition/acqstate.h"
#include "acquisition/volumes.h"
#include "core/ini.h"
#include "ui/acquisition/frmacquisizione.h"
#include "ui/dialogs/frmselectbmis.h"
#include "ui/dialogs/twips.h"

#include "acquisition/acqsim.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTreeView>

#include <stdexcept>

namespace tarvo::test {
namespace {

// Fixture for the acquisition window on the bench. After the base set-up it installs the window
// and resets the run state, then saves the globals the tests change so that TearDown can put them
// back.
class AcqWindow : public AllBmisTest {
protected:
    void SetUp() override
    {
        AllBmisTest::SetUp();
        // A fatal failure in the base set-up leaves nothing to install, so the rest of the set-up
        // is skipped.
        if (HasFatalFailure())
            return;
        InstallAcquisitionWindow();
        ResetAcqRunState();
        LdmDumpActive = false;
        // The index order is data folder, last file, start comment, end comment; TearDown restores
        // them by the same indices.
        m_saved = {AcqDataDir, LastAcqFile, AcqStartComment, AcqEndComment};
        m_limit = DataSpaceLimit;
        m_removable = AcqToRemovable;
    }
    void TearDown() override
    {
        // The form is unloaded and its deferred deletion flushed before its host and the volumes
        // source are detached.
        UnloadAcqForm();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetListWindowHost(ListWindow::Acquisition, nullptr);
        SetMountedVolumesSource(nullptr);
        LdmDumpActive = false;
        AcqDataDir = m_saved[0];
        LastAcqFile = m_saved[1];
        AcqStartComment = m_saved[2];
        AcqEndComment = m_saved[3];
        DataSpaceLimit = m_limit;
        AcqToRemovable = m_removable;
        AllBmisTest::TearDown();
    }

    // Opens the window as the tree's ACQ node does.
    frmAcquisizione &openAcq()
    {
        // A click on the tree's ACQ node opens the window, or activates the one already open.
        main->treeBMI_NodeClick(FindTreeNode(main->treeBMI, QStringLiteral("ACQ")));
        frmAcquisizione *form = AcqForm();
        EXPECT_NE(form, nullptr);
        return *form;
    }
    void storePeriod(const QString &value)
    {
        // The window reads this Frequency key when it opens and again each time it is activated,
        // as the period tests below show.
        WriteIniString(QStringLiteral("Acquisition"), QStringLiteral("Frequency"), value, IniFilePath());
    }
    QString ini(const char *key) const
    {
        // The "(none)" default makes a missing key distinguishable from a key stored empty.
        return ProfileRead(QStringLiteral("Acquisition"), QString::fromLatin1(key), QStringLiteral("(none)"),
                           IniFilePath());
    }
    bool enabled(const char *button) const { return main->ToolButton(QString::fromLatin1(button))->isEnabled(); }
    // Gives Start a volume rooted at the fixture's "disk" folder.
    void fakeDisk() { UseFakeDisk(dir.file(QStringLiteral("disk"))); }

private:
    std::array<QString, 4> m_saved;
    Fixed4 m_limit;
    bool m_removable = false;
};

TEST_F(AcqWindow, TheAcqNodeOpensOneWindowAndItsCommandsFollowItsActivation)
{
    frmAcquisizione &w = openAcq();
    EXPECT_EQ(w.objectName(), QStringLiteral("frmAcquisizione"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral(" Data acquisition"));
    EXPECT_EQ(w.ColumnKeys(), (QStringList{"COL_NAME", "COL_UNIT", "COL_BMI01", "COL_BMI04", "COL_BMI09"}));
    EXPECT_TRUE(AcqWindowOpen);
    EXPECT_TRUE(ListWindows().IsOpen(ListWindow::Acquisition));
    EXPECT_EQ(AcqCommands(), &w);
    EXPECT_EQ(ActiveListWindow(), &w);
    EXPECT_TRUE(w.Active());
    for (const char *key : {"LISTCLEAR", "LISTLOAD", "LISTSAVE", "DELVAL", "TARGETBMI", "CALLEXCEL"})
        EXPECT_TRUE(enabled(key)) << key;
    EXPECT_TRUE(main->mnDataAcquisition->menuAction()->isEnabled());
    EXPECT_EQ(TreeNodeKey(main->treeBMI->currentItem()), QStringLiteral("ACQ"));
    // CanHardwareType is 3 here, so the box stays hidden.
    EXPECT_FALSE(w.chkRow->isVisibleTo(&w)) << "only over the gateway";

    // Another child active: the commands go off.
    main->treeBMI_NodeClick(FindTreeNode(main->treeBMI, QStringLiteral("ALL")));
    EXPECT_FALSE(w.Active());
    EXPECT_FALSE(enabled("CALLEXCEL"));
    EXPECT_FALSE(main->mnDataAcquisition->menuAction()->isEnabled());

    // The node again: the same window, active.
    main->treeBMI_NodeClick(FindTreeNode(main->treeBMI, QStringLiteral("ACQ")));
    EXPECT_EQ(AcqForm(), &w);
    EXPECT_TRUE(w.Active());
    EXPECT_TRUE(enabled("CALLEXCEL"));

    // Over the gateway the "Row by row" box shows at activation.
    CanHardwareType = 103;
    main->treeBMI_NodeClick(FindTreeNode(main->treeBMI, QStringLiteral("ALL")));
    main->treeBMI_NodeClick(FindTreeNode(main->treeBMI, QStringLiteral("ACQ")));
    EXPECT_TRUE(w.chkRow->isVisibleTo(&w));
    CanHardwareType = 3;

    w.SubWindow()->close();
    // The closed window is deleted through the event queue, so the queue is flushed before
    // checking that AcqForm is null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(AcqForm(), nullptr);
    EXPECT_FALSE(AcqWindowOpen);
    EXPECT_EQ(AcqCommands(), nullptr);
    EXPECT_FALSE(main->mnDataAcquisition->menuAction()->isEnabled());
}

TEST_F(AcqWindow, TheMenuAndTheToolbarChooseItsBmiColumns)
{
    frmAcquisizione &w = openAcq();
    ASSERT_TRUE(w.CaricaItem(QStringLiteral("H0463"), 1));
    QStringList enabled;
    QString status;
    std::vector<int> choice{1, 9};
    // For each of the 16 boxes the handler records whether it is enabled and checks it if its BMI
    // number (i + 1) is in choice. It also keeps the status text shown while the dialog is up,
    // then confirms with Ok.
    dialogs->onDialog = [&](QDialog &d) {
        auto &dialog = dynamic_cast<frmSelectBMIs &>(d);
        status = main->sbStato->panel(kPanelApp)->text();
        enabled.clear();
        for (int i = 0; i < 16; ++i) {
            if (dialog.chkBMI[std::size_t(i)]->isEnabled())
                enabled << QString::number(i + 1);
            dialog.chkBMI[std::size_t(i)]->setChecked(std::count(choice.begin(), choice.end(), i + 1) > 0);
        }
        dialog.cmdOk->click();
        return int(QDialog::Accepted);
    };
    main->RunCommand(QStringLiteral("mnAcqSelectBMIs"));
    EXPECT_EQ(status, QStringLiteral("Selecting target BMIs..."));
    // Only the BMIs that are present (1, 4 and 9) are offered.
    EXPECT_EQ(enabled, (QStringList{"1", "4", "9"}));
    // The choice {1, 9} gives the BMI01 and BMI09 columns, and the loaded row is kept.
    EXPECT_EQ(w.ColumnKeys(), (QStringList{"COL_NAME", "COL_UNIT", "COL_BMI01", "COL_BMI09"}));
    EXPECT_EQ(w.RowCount(), 1);

    choice = {4};
    main->tbStrumenti_ButtonClick(QStringLiteral("TARGETBMI"));
    EXPECT_EQ(w.ColumnKeys(), (QStringList{"COL_NAME", "COL_UNIT", "COL_BMI04"}));
    // The status panel is cleared once the selection ends.
    EXPECT_TRUE(main->sbStato->panel(kPanelApp)->text().isEmpty());
}

TEST_F(AcqWindow, TheStoredPeriodIsTakenWhenItLiesWithinOneToAnHour)
{
    // Stored values from 1 to 3600 whole seconds are taken as they are; 0, 3601, a negative
    // number, a non-number, an empty value and a fraction all give 3 seconds.
    const std::vector<std::pair<QString, int>> cases{
        {"17", 17}, {"3600", 3600}, {"0", 3}, {"3601", 3}, {"-5", 3}, {"x", 3}, {"", 3}, {"1.5", 3}};
    for (const auto &[stored, seconds] : cases) {
        SCOPED_TRACE(stored.toStdString());
        storePeriod(stored);
        frmAcquisizione &w = openAcq();
        EXPECT_EQ(w.sldAcqFreq->value(), seconds);
        EXPECT_EQ(w.txtAcqFreq->text(), AcqPeriodText(seconds));
        // Each case unloads and flushes the window, so the next openAcq builds a new one that
        // reads the newly stored value.
        UnloadAcqForm();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(AcqWindow, APeriodTextIsTakenOnlyWithinItsFieldsAndTheSlidersRange)
{
    frmAcquisizione &w = openAcq();
    w.sldAcqFreq->setValue(3600);
    EXPECT_EQ(w.txtAcqFreq->text(), QStringLiteral("01:00:00"));
    w.sldAcqFreq->setValue(3);
    EXPECT_EQ(w.txtAcqFreq->text(), QStringLiteral("00:00:03"));

    // The cases run in order on one window, and a refused text leaves the slider at the value the
    // case before it set. For example, "00:01:40" gives 1·60 + 40 = 100, and the next three cases
    // stay at 100. "00a02b05" reads its fields as 0, 2 and 5, giving 2·60 + 5 = 125.
    const std::vector<std::pair<QString, int>> cases{
        {"00:00:00", 0},   // the slider's range starts at 0
        {"01:00:00", 3600},
        {"00:01:40", 100},
        {"01:00:01", 100}, // 3601 is past the range: the slider's value stays
        {"02:00:00", 100}, // hours above 1
        {"00:61:00", 100}, // minutes above 59
        {"00:00:60", 100},
        {"0:00:07", 100},  // seven characters
        {"00a02b05", 125}, // the separators are not looked at
        {"0x:00:05", 125}, // a field that is no number
    };
    for (const auto &[text, seconds] : cases) {
        SCOPED_TRACE(text.toStdString());
        w.txtAcqFreq->setText(text);
        w.txtAcqFreq_LostFocus();
        EXPECT_EQ(w.sldAcqFreq->value(), seconds);
        // Whether or not the text is taken, the box is rewritten from the slider's value.
        EXPECT_EQ(w.txtAcqFreq->text(), AcqPeriodText(seconds));
    }

    // Typed keys meet the mask; a whole selection is replaced.
    w.txtAcqFreq->setFocus();
    w.txtAcqFreq->selectAll();
    // The mask refuses the letters and steps over its own colons, so only the digits land, in
    // field order.
    QTest::keyClicks(w.txtAcqFreq, QStringLiteral("0a0:0x0:45"));
    EXPECT_EQ(w.txtAcqFreq->text(), QStringLiteral("00:00:45"));
}

TEST_F(AcqWindow, AnotherActivationPutsBackTheStoredPeriod)
{
    storePeriod(QStringLiteral("20"));
    frmAcquisizione &w = openAcq();
    // This moved but unstored 50 is dropped when the window is activated again, which reloads the
    // stored 20.
    w.sldAcqFreq->setValue(50);
    main->treeBMI_NodeClick(FindTreeNode(main->treeBMI, QStringLiteral("ALL")));
    main->treeBMI_NodeClick(FindTreeNode(main->treeBMI, QStringLiteral("ACQ")));
    EXPECT_EQ(w.sldAcqFreq->value(), 20);
    EXPECT_EQ(w.txtAcqFreq->text(), QStringLiteral("00:00:20"));
}

TEST_F(AcqWindow, BmiWindowsMakeRoomUnlessTheLifeDataReportRuns)
{
    // Two BMI windows 5000 twips wide, one of them maximized, which the acquisition window must
    // push aside when it opens.
    FakeBmiWindow plain(*main, 1, 5000);
    FakeBmiWindow maximized(*main, 4, 5000);
    maximized.sub->showMaximized();
    frmAcquisizione &w = openAcq();
    // Opening the window narrows each BMI window to about 2000 twips (±20), and un-maximizes the
    // maximized one.
    EXPECT_NEAR(plain.widthTwips(), 2000, 20);
    EXPECT_FALSE(maximized.sub->isMaximized());
    EXPECT_NEAR(maximized.widthTwips(), 2000, 20);
    w.SubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NEAR(plain.widthTwips(), 5000, 20);
    EXPECT_FALSE(maximized.sub->isMaximized()) << "only wider, not maximized again";
    EXPECT_NEAR(maximized.widthTwips(), 5000, 20);

    // While the life-data-memory report runs, opening and unloading leave the BMI widths alone,
    // and unloading still clears AcqWindowOpen.
    LdmDumpActive = true;
    openAcq();
    EXPECT_NEAR(plain.widthTwips(), 5000, 20);
    UnloadAcqForm();
    EXPECT_NEAR(plain.widthTwips(), 5000, 20);
    EXPECT_FALSE(AcqWindowOpen);
}

TEST_F(AcqWindow, DroppedRowsJoinTheListAndItsFileNameOutlivesTheWindow)
{
    frmAcquisizione &w = openAcq();
    // Rows dragged from the REALTIME page; each text carries an "n - " prefix that the list drops,
    // so row 1 shows "Temp. sensor 1".
    DraggedRows rows{QStringLiteral("REALTIME"),
                     {{QStringLiteral("1 - Battery temp. mean"), QStringLiteral("H0463"), {}, {}, {}},
                      {QStringLiteral("2 - Temp. sensor 1"), QStringLiteral("H0521"), {}, {}, {}}}};
    EXPECT_TRUE(DragAndDropRows(w.lstvwValori, rows));
    ASSERT_EQ(w.RowCount(), 2);
    EXPECT_EQ(w.List().Row(1).text, QStringLiteral("Temp. sensor 1"));

    // Through the port, and nothing from the last-20-errors page.
    ListWindows().Drop(ListWindow::Acquisition, DraggedRows{QStringLiteral("ERRORSTACK"),
                                                            {{QStringLiteral("x"), QStringLiteral("H0297"), {}, {}, {}}}});
    EXPECT_EQ(w.RowCount(), 2);

    // Only the list's file name survives an unload and reopen; the reopened window holds no rows.
    w.SetFileListName(QStringLiteral("/some/list.tvd"));
    UnloadAcqForm();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(openAcq().FileListName(), QStringLiteral("/some/list.tvd"));
    EXPECT_EQ(AcqForm()->RowCount(), 0);
}

TEST_F(AcqWindow, StartWithoutRowsSaysNoValuesAndACancelledTargetWritesNothing)
{
    // storePeriod sets 7, which the cancelled run below must leave in the ini.
    fakeDisk();
    storePeriod(QStringLiteral("7"));
    frmAcquisizione &w = openAcq();
    StartScript script;
    ScriptStart(*dialogs, script);
    w.cmdStart_Click();
    // With no rows loaded, Start shows only "No values!" and the Tag stays "ACQ".
    EXPECT_EQ(dialogs->texts(), QStringList{"No values!"});
    EXPECT_EQ(w.Tag, QStringLiteral("ACQ"));

    ASSERT_TRUE(w.CaricaItem(QStringLiteral("H0463"), 1));
    w.sldAcqFreq->setValue(42);
    // An empty target name cancels the target dialog. Nothing is then stored: the slider's 42
    // never reaches Frequency, LastFile stays absent, no run window opens and Start is enabled
    // again.
    script.targetName.clear();
    w.cmdStart_Click();
    EXPECT_EQ(ini("Frequency"), QStringLiteral("7"));
    EXPECT_EQ(ini("LastFile"), QStringLiteral("(none)"));
    EXPECT_EQ(script.runsShown, 0);
    EXPECT_TRUE(w.cmdStart->isEnabled());
}

TEST_F(AcqWindow, StartStoresAZeroPeriodAndSamplesTheListOnTheBench)
{
    fakeDisk();
    frmAcquisizione &w = openAcq();
    ASSERT_TRUE(w.CaricaItem(QStringLiteral("H0463"), 1));
    ASSERT_TRUE(w.CaricaItem(QStringLiteral("H0521"), 1));
    w.txtAcqFreq->setText(QStringLiteral("00:00:00"));
    // A typed zero is taken, because the slider's range starts at 0.
    w.txtAcqFreq_LostFocus();
    ASSERT_EQ(w.sldAcqFreq->value(), 0);
    // With Refresh checked, the list shows the sampled values during the run.
    main->mnAcqRefresh->setChecked(true);

    StartScript script;
    ScriptStart(*dialogs, script);
    bool startDisabledInRun = false;
    // The script's handler is wrapped so that, while the sampling dialog is up, the test can see
    // whether Start is disabled, then the script's handler runs on.
    const auto onDialog = dialogs->onDialog;
    dialogs->onDialog = [&](QDialog &d) {
        if (dynamic_cast<frmSampling *>(&d))
            startDisabledInRun = !w.cmdStart->isEnabled();
        return onDialog(d);
    };
    w.cmdStart_Click();
    EXPECT_EQ(script.runsShown, 1);
    EXPECT_TRUE(startDisabledInRun);
    EXPECT_TRUE(w.cmdStart->isEnabled());
    EXPECT_EQ(w.Tag, QStringLiteral("STOP"));
    // The zero is stored as it is, even though reading it back gives 3, as the end of this test
    // shows.
    EXPECT_EQ(ini("Frequency"), QStringLiteral("0"));
    EXPECT_EQ(ini("LastFile"), QStringLiteral("bench run.txt"));
    EXPECT_EQ(script.runTargetLabel, QStringLiteral("bench run.txt"));

    const QByteArray file = ReadFileBytes(AcqDataDir + QStringLiteral("bench run.txt"));
    const QList<QByteArray> lines = DataLines(file);
    ASSERT_GE(lines.size(), 3);
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        ASSERT_EQ(fields.size(), 1 + 6 + 1) << line.toStdString(); // stamp, 2 x 3 cells, line end
        EXPECT_EQ(fields.last(), QByteArray("\r"));
    }
    // The file holds a "hello" line set between CRLFs and ends with a "bye" line followed by an
    // empty line.
    EXPECT_TRUE(file.contains("\r\nhello\r\n"));
    EXPECT_TRUE(file.endsWith("\r\nbye\r\n\r\n"));
    // Refresh on: the list shows the last sample.
    EXPECT_EQ(w.List().Cell(0, 1).text, QStringLiteral("4.3")); // BMI 4, handle 463: 40 + 3
    EXPECT_EQ(w.List().Cell(1, 2).text, QStringLiteral("9.1")); // BMI 9, handle 521: 90 + 1

    // The next activation reads the stored 0 back as 3 seconds.
    main->treeBMI_NodeClick(FindTreeNode(main->treeBMI, QStringLiteral("ALL")));
    main->treeBMI_NodeClick(FindTreeNode(main->treeBMI, QStringLiteral("ACQ")));
    EXPECT_EQ(w.sldAcqFreq->value(), 3);
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

TEST_F(AcqWindow, AStartLeftByAnExceptionGivesTheButtonBack)
{
    frmAcquisizione &w = openAcq();
    ASSERT_TRUE(w.CaricaItem(QStringLiteral("H0463"), 1));
    int starts = 0;
    // The first call throws and the second returns Cancelled, so the second click shows whether
    // the first run still blocks Start.
    w.startRunner = [&starts](const AcqStartRequest &) -> AcqStartOutcome {
        if (++starts == 1)
            throw std::runtime_error("run window lost");
        return AcqStartOutcome::Cancelled;
    };
    // The exception leaves cmdStart_Click, and Start is enabled again afterwards.
    EXPECT_THROW(w.cmdStart_Click(), std::runtime_error);
    EXPECT_TRUE(w.cmdStart->isEnabled());
    w.cmdStart_Click();
    EXPECT_EQ(starts, 2) << "a second Start was refused as if the first still ran";
    // With no run in progress, Unload succeeds.
    EXPECT_TRUE(w.Unload());
}

} // namespace
} // namespace tarvo::test
