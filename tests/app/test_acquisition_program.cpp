// An acquisition in the program against the bench: the tree's ACQ node
// opens the set-up window, three rows dragged from a BMI window's real-time
// page land in it, Start with a target in a temporary folder runs three
// samples a second apart until Stop, the file holds three whole data lines,
// and CALLEXCEL hands that file to the spreadsheet program.

#include "listwindowprogram.h"

#include "acquisition/acqperiod.h"
#include "acquisition/acqstate.h"
#include "acquisition/volumes.h"
#include "dictionary/datapool.h"
#include "ui/acquisition/frmacquisizione.h"
#include "ui/acquisition/startscript.h"

#include "acquisition/acqsim.h"

#include <QAction>
#include <QDir>
#include <QMdiArea>
#include <QPushButton>
#include <QSlider>
#include <QTreeView>
#include <QTreeWidget>

namespace tarvo::test {
namespace {

class Programs : public ExternalPrograms {
public:
    QStringList started;
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        started << (program + QLatin1Char('|') + arguments.join(QLatin1Char('|')));
        return true;
    }
    bool openDocument(const QString &) override { return false; }
};

class AcquisitionProgram : public ListWindowProgram {
protected:
    void SetUp() override
    {
        ListWindowProgram::SetUp();
        if (HasFatalFailure())
            return;
        // A disk in the temporary folder is the only target.
        UseFakeDisk(dir.file(QStringLiteral("disk")));
        bench->clearSeen();
    }
    void resetWindowState() override
    {
        ResetAcqRunState();
        SetExternalProgramSeam(programs);
    }
    void installWindow() override { InstallAcquisitionWindow(); }
    void TearDown() override
    {
        UnloadAcqForm();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetMountedVolumesSource(nullptr);
        SetExternalProgramSeam(nullptr);
        SetListWindowHost(ListWindow::Acquisition, nullptr);
        ListWindowProgram::TearDown();
    }

    std::shared_ptr<Programs> programs = std::make_shared<Programs>();
};

TEST_F(AcquisitionProgram, RowsByDragAStartedRunAndTheLastFileInTheSpreadsheet)
{
    main->treeBMI_NodeClick(FindTreeNode(main->treeBMI, QStringLiteral("ACQ")));
    frmAcquisizione *acq = AcqForm();
    ASSERT_NE(acq, nullptr);
    EXPECT_TRUE(AcqWindowOpen);
    EXPECT_EQ(acq->ColumnKeys(), (QStringList{"COL_NAME", "COL_UNIT", "COL_BMI01", "COL_BMI02", "COL_BMI05"}));
    // Its title bar carries the picture of its tree node.
    const QImage nodePicture =
        main->imglstTree.icon(TreeNodeImage(FindTreeNode(main->treeBMI, QStringLiteral("ACQ")))).pixmap(16).toImage();
    EXPECT_FALSE(nodePicture.isNull());
    EXPECT_EQ(acq->SubWindow()->windowIcon().pixmap(16).toImage(), nodePicture);

    // A BMI window on its real-time page; three of its rows dragged over the
    // list, as the window packs them.
    ASSERT_NO_FATAL_FAILURE(dragRealTimeRows(acq->lstvwValori, 3));
    ASSERT_EQ(acq->RowCount(), 3);

    // A one-second period, Start, three samples, Stop.
    main->mdiArea->setActiveSubWindow(acq->SubWindow());
    ASSERT_TRUE(acq->Active());
    acq->sldAcqFreq->setValue(1);
    StartScript script;
    script.targetName = QStringLiteral("three");
    ScriptStart(*dialogs, script);
    bench->clearSeen();
    acq->cmdStart->click();
    EXPECT_EQ(script.runsShown, 1);
    EXPECT_EQ(script.samplesTaken, 3);
    EXPECT_EQ(LastAcqFile, QStringLiteral("three.txt"));
    EXPECT_EQ(ini("Acquisition", "LastFile"), QStringLiteral("three.txt"));
    EXPECT_EQ(ini("Acquisition", "Frequency"), QStringLiteral("1"));
    EXPECT_FALSE(CommBusy);

    const QString path = AcqDataDir + QStringLiteral("three.txt");
    const QByteArray file = ReadFileBytes(path);
    const QList<QByteArray> lines = DataLines(file);
    ASSERT_EQ(lines.size(), 3);
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        ASSERT_EQ(fields.size(), 1 + 9 + 1) << line.toStdString();
        EXPECT_EQ(fields.last(), QByteArray("\r"));
        for (int cell = 1; cell <= 9; ++cell)
            EXPECT_FALSE(fields[cell].startsWith('[')) << line.toStdString();
    }
    EXPECT_TRUE(file.endsWith("\r\nbye\r\n\r\n"));
    // Every cell of every sample asked its BMI: 3 rows x 3 samples on BMIs 1
    // and 5 (BMI 2's own window reads its page meanwhile).
    EXPECT_EQ(sentTo(0x520).size(), 9u);
    EXPECT_EQ(sentTo(0x524).size(), 9u);

    // The spreadsheet program gets the file just written.
    QFile excel(dir.file(QStringLiteral("excel")));
    ASSERT_TRUE(excel.open(QIODevice::WriteOnly));
    excel.close();
    excel.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ExcelAppPath = excel.fileName();
    ASSERT_TRUE(main->ToolButton(QStringLiteral("CALLEXCEL"))->isEnabled());
    main->tbStrumenti_ButtonClick(QStringLiteral("CALLEXCEL"));
    EXPECT_EQ(programs->started, QStringList{ExcelAppPath + QLatin1Char('|') + path});
}

TEST_F(AcquisitionProgram, TheTreesRescanShowsTheWindowAgainWithItsValuesListLoaded)
{
    QFile list(dir.file(QStringLiteral("acq.tvd")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("TARVO MONITOR\r\n01 H0463\r\n01 H0521\r\n");
    list.close();
    main->treeBMI_NodeClick(FindTreeNode(main->treeBMI, QStringLiteral("ACQ")));
    frmAcquisizione *before = AcqForm();
    ASSERT_NE(before, nullptr);
    before->SetFileListName(list.fileName());
    before->List().SetBmiColumns({2});
    ASSERT_TRUE(before->CaricaItem(QStringLiteral("H0522"), 1)); // by hand: gone after the rescan

    // The rescan of the configuration command (a full restart of the link).
    main->RescanTreeView(true, kAllBmiNumbers);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialogs->texts().isEmpty()) << dialogs->texts().join(QLatin1Char('|')).toStdString();
    frmAcquisizione *after = AcqForm();
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(after->Active());
    EXPECT_TRUE(AcqWindowOpen);
    // A column for every BMI of the new tree, the rows of the file.
    EXPECT_EQ(after->ColumnKeys(), (QStringList{"COL_NAME", "COL_UNIT", "COL_BMI01", "COL_BMI02", "COL_BMI05"}));
    ASSERT_EQ(after->RowCount(), 2);
    EXPECT_EQ(after->RowTag(0), QStringLiteral("H0463"));
    EXPECT_EQ(after->RowTag(1), QStringLiteral("H0521"));
    EXPECT_EQ(after->FileListName(), list.fileName());

    // The menu's Rescan closes it first, so it stays closed.
    main->mnSystemRescan_Click(); // "Confirm the system rescanning?" answered Yes
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(AcqForm(), nullptr);
    EXPECT_FALSE(AcqWindowOpen);
}

} // namespace
} // namespace tarvo::test
