// The acquisition's comment and target dialogs, the target dialog on a fake
// list of volumes.

#include "acquisition/acqdatafile.h"
#include "acquisition/acqstate.h"
#include "acquisition/volumes.h"
#include "core/globals.h"
#include "core/ini.h"
#include "core/utilities.h"
#include "ui/acquisition/frmacqcomment.h"
#include "ui/acquisition/frmselecttargets.h"

#include "common/testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QDeadlineTimer>
#include <QTreeView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Bytes in one Mb, in which the disk volumes' sizes are given.
constexpr qint64 kMB = 1024 * 1024;

// ---- Comment dialog -----------------------------------------------------------------

class AcqCommentTest : public ::testing::Test {
protected:
    // The two comments are saved here and restored in the destructor, so the cases cannot leak
    // into other tests.
    AcqCommentTest() : m_start(AcqStartComment), m_end(AcqEndComment) {}
    ~AcqCommentTest() override
    {
        AcqStartComment = m_start;
        AcqEndComment = m_end;
    }
    ScopedDialogs dialogs;

private:
    QString m_start, m_end;
};

} // namespace

TEST_F(AcqCommentTest, OkStoresTheCommentAskedForAndCancelLeavesItEmpty)
{
    struct Case {
        bool endComment;
        bool ok;
        const char *typed;
        const char *start; // the comments afterwards
        const char *end;
    };
    // Each case starts from "old start"/"old end". Ok stores the typed text in the comment asked
    // for, Cancel empties it, and the other comment is untouched; AskAcqComment returns the asked
    // comment's new value.
    const Case cases[] = {
        {false, true, "first run", "first run", "old end"},
        {false, false, "dropped", "", "old end"},
        {true, true, "all fine", "old start", "all fine"},
        {true, false, "dropped", "old start", ""},
    };
    for (const Case &c : cases) {
        AcqStartComment = QStringLiteral("old start");
        AcqEndComment = QStringLiteral("old end");
        // The handler checks that the dialog opens with its title and an empty box, types the
        // case's text, and clicks Confirm or Cancel.
        dialogs->onDialog = [&c](QDialog &d) {
            auto &dlg = dynamic_cast<frmAcqComment &>(d);
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral(" Acquisition notes..."));
            EXPECT_TRUE(dlg.txtComment->text().isEmpty());
            QTest::keyClicks(dlg.txtComment, QString::fromLatin1(c.typed));
            QTest::mouseClick(c.ok ? dlg.cmdConfirm : dlg.cmdCancel, Qt::LeftButton);
            return dlg.result();
        };
        const QString got = AskAcqComment(c.endComment);
        EXPECT_EQ(AcqStartComment, QString::fromLatin1(c.start)) << c.typed;
        EXPECT_EQ(AcqEndComment, QString::fromLatin1(c.end)) << c.typed;
        EXPECT_EQ(got, QString::fromLatin1(c.endComment ? c.end : c.start));
    }
}

TEST_F(AcqCommentTest, ACommentHoldsAtMost500Characters)
{
    frmAcqComment dlg;
    dlg.txtComment->setText(QString(600, QLatin1Char('x')));
    // 600 characters are set, and the box keeps 500.
    EXPECT_EQ(dlg.txtComment->text().size(), 500);
    EXPECT_TRUE(dlg.cmdConfirm->isDefault());
}

// ---- Target dialog ------------------------------------------------------------------

namespace {

class TargetTest : public ::testing::Test {
protected:
    // A disk volume with "acq" and "other" folders, 500 of 2000 Mb free, and a removable volume of
    // 1457664 free of 1474560 bytes. The data folder is disk/acq/ and the limit is 30 Mb.
    TargetTest()
    {
        m_saved = {AcqDataDir, LastAcqFile};
        m_limit = DataSpaceLimit;
        m_removable = AcqToRemovable;
        QDir root(dir.path());
        root.mkpath(QStringLiteral("disk/acq"));
        root.mkpath(QStringLiteral("disk/other"));
        root.mkpath(QStringLiteral("usb"));
        disk.root = dir.file(QStringLiteral("disk"));
        disk.fsType = QStringLiteral("ext4");
        disk.bytesFree = 500 * kMB;
        disk.bytesTotal = 2000 * kMB;
        usb.root = dir.file(QStringLiteral("usb"));
        usb.fsType = QStringLiteral("vfat");
        usb.removable = true;
        usb.bytesFree = 1457664;
        usb.bytesTotal = 1474560;
        listed = {disk, usb};
        // The source returns the current contents of listed on each call, so a test that edits
        // listed after building the dialog changes what setDrive finds.
        SetMountedVolumesSource([this] { return listed; });
        AcqDataDir = dir.file(QStringLiteral("disk/acq/"));
        DataSpaceLimit = Fixed4(30);
    }
    ~TargetTest() override
    {
        SetMountedVolumesSource(nullptr);
        AcqDataDir = m_saved[0];
        LastAcqFile = m_saved[1];
        DataSpaceLimit = m_limit;
        AcqToRemovable = m_removable;
    }

    static void touch(const QString &path)
    {
        QFile f(path);
        // A failed open ends only this helper, not the test, since ASSERT returns from the void
        // function it is in.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    QString ini(const char *key) const
    {
        return ProfileRead(QStringLiteral("Acquisition"), QString::fromLatin1(key), QStringLiteral("(none)"),
                           IniFilePath());
    }

    TempProgramDir dir;
    ScopedDialogs dialogs;
    MountedVolume disk, usb;
    std::vector<MountedVolume> listed;

private:
    std::array<QString, 2> m_saved;
    Fixed4 m_limit;
    bool m_removable = false;
};

} // namespace

TEST_F(TargetTest, ADiskTargetShowsMegabytesLessTheReserveAndTheStoredLimit)
{
    DataSpaceLimit = Fixed4(1000); // shown as stored, even above the free space
    frmSelectTargets dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral(" Select targets..."));
    EXPECT_EQ(dlg.drvTarget->count(), 2);
    EXPECT_EQ(dlg.drvTarget->currentIndex(), 0);
    EXPECT_EQ(dlg.folderPath(), dir.file(QStringLiteral("disk/acq")));
    // 500 Mb free less a 10 Mb reserve shows as 490 Mb.
    EXPECT_EQ(dlg.lblDiskFree->text(), QStringLiteral("490 Mb"));
    EXPECT_EQ(dlg.lblDiskTotal->text(), QStringLiteral("2000 Mb"));
    EXPECT_EQ(dlg.lblUnit->text(), QStringLiteral("Mb"));
    EXPECT_EQ(dlg.txtDiskSpace->text(), QStringLiteral("1000"));
    EXPECT_EQ(dlg.txtDiskSpace->maxLength(), 6);
    EXPECT_TRUE(dlg.txtDiskSpace->isEnabled());
    EXPECT_FALSE(AcqToRemovable);
    // okTag is "ON", but Ok stays off until a name is typed.
    EXPECT_EQ(dlg.okTag, QStringLiteral("ON"));
    EXPECT_FALSE(dlg.cmdOk->isEnabled());

    // Leaving the limit box cuts the limit to the free space.
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.txtDiskSpace->setFocus();
    dlg.txtTargetFile->setFocus();
    // The stored 1000 is cut to the 490 free.
    EXPECT_EQ(dlg.txtDiskSpace->text(), QStringLiteral("490"));
    QTest::qWait(1); // the focus goes back to the box that was cut
    EXPECT_TRUE(dlg.txtDiskSpace->hasFocus());

    QTest::keyClicks(dlg.txtTargetFile, QStringLiteral("run1"));
    EXPECT_TRUE(dlg.cmdOk->isEnabled());
    QTest::mouseClick(dlg.cmdOk, Qt::LeftButton);
    EXPECT_EQ(dlg.Tag, QStringLiteral("OK"));
    // ".txt" is added to the typed name.
    EXPECT_EQ(LastAcqFile, QStringLiteral("run1.txt"));
    EXPECT_EQ(AcqDataDir, dir.file(QStringLiteral("disk/acq/")));
    EXPECT_EQ(DataSpaceLimit, Fixed4(490));
    EXPECT_EQ(ini("DataSpace"), QStringLiteral("490"));
    EXPECT_EQ(ini("DataPath"), AcqDataDir);
    // A valid disk target raises no message box.
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(TargetTest, OkAlsoCutsTheLimitAndAnEmptyBoxTakesTheLastValidOne)
{
    struct Case {
        const char *typed; // into the emptied limit box, without leaving it
        std::int64_t limit;
    };
    // Each value is typed without leaving the box, so it is checked at Ok: 9999 is cut to 490
    // free, an empty box takes the last valid 30, and 25 is kept.
    const Case cases[] = {{"9999", 490}, {"", 30}, {"25", 25}};
    for (const Case &c : cases) {
        DataSpaceLimit = Fixed4(30);
        frmSelectTargets dlg;
        dlg.txtDiskSpace->clear();
        QTest::keyClicks(dlg.txtDiskSpace, QString::fromLatin1(c.typed));
        dlg.txtTargetFile->setText(QStringLiteral("run"));
        QTest::mouseClick(dlg.cmdOk, Qt::LeftButton);
        EXPECT_EQ(DataSpaceLimit, Fixed4(c.limit)) << c.typed;
        EXPECT_EQ(ini("DataSpace"), QString::number(c.limit)) << c.typed;
    }
}

TEST_F(TargetTest, ARemovableTargetTakesTheWholeFreeSpaceInBytes)
{
    frmSelectTargets dlg;
    // Drive 1 is the removable volume. The data folder moves to its root, and the whole free space
    // in bytes becomes the locked limit, in a box up to 12 characters long.
    dlg.setDrive(1);
    EXPECT_EQ(AcqDataDir, dir.file(QStringLiteral("usb/")));
    EXPECT_EQ(dlg.folderPath(), dir.file(QStringLiteral("usb")));
    EXPECT_TRUE(AcqToRemovable);
    EXPECT_EQ(dlg.lblUnit->text(), QStringLiteral("byte"));
    EXPECT_EQ(dlg.lblDiskFree->text(), QStringLiteral("1457664 byte"));
    EXPECT_EQ(dlg.lblDiskTotal->text(), QStringLiteral("1474560 byte"));
    EXPECT_EQ(dlg.txtDiskSpace->text(), QStringLiteral("1457664"));
    EXPECT_FALSE(dlg.txtDiskSpace->isEnabled());
    EXPECT_EQ(dlg.txtDiskSpace->maxLength(), 12);

    dlg.txtTargetFile->setText(QStringLiteral("field test"));
    QTest::mouseClick(dlg.cmdOk, Qt::LeftButton);
    EXPECT_EQ(dlg.Tag, QStringLiteral("OK"));
    EXPECT_EQ(LastAcqFile, QStringLiteral("field test.txt"));
    EXPECT_EQ(DataSpaceLimit, Fixed4(1457664));
    // For a removable target the ini's DataPath is the program folder and no DataSpace is written,
    // while the limit in memory is the free 1457664 bytes.
    EXPECT_EQ(ini("DataPath"), ProgramDir());
    EXPECT_EQ(ini("DataSpace"), QStringLiteral("(none)"));
}

TEST_F(TargetTest, TenMegabytesOrLessLeaveOkOff)
{
    // 10.5 Mb free less the 10 Mb reserve is 0.5 Mb, shown as 0. okTag is therefore "OFF", and
    // neither a name nor a click enables Ok or sets the Tag.
    listed[0].bytesFree = 10 * kMB + kMB / 2;
    frmSelectTargets dlg;
    EXPECT_EQ(dlg.lblDiskFree->text(), QStringLiteral("0 Mb"));
    EXPECT_EQ(dlg.okTag, QStringLiteral("OFF"));
    dlg.txtTargetFile->setText(QStringLiteral("run"));
    EXPECT_FALSE(dlg.cmdOk->isEnabled());
    QTest::mouseClick(dlg.cmdOk, Qt::LeftButton);
    EXPECT_TRUE(dlg.Tag.isEmpty());
}

TEST_F(TargetTest, AVolumeThatIsNoLongerReadyIsRefused)
{
    frmSelectTargets dlg;
    listed.pop_back(); // the stick was pulled after the dialog listed it
    dlg.setDrive(1);
    // A volume no longer listed is refused with this warning.
    ASSERT_EQ(dialogs->texts(),
              QStringList{QStringLiteral("Unit is not ready. However, only hard-disk or floppy-disk units\n"
                                         "can be selected for data acquisition!")});
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
    // Back on the data folder's volume, at its root.
    EXPECT_EQ(dlg.drvTarget->currentIndex(), 0);
    EXPECT_EQ(dlg.folderPath(), disk.root);
    EXPECT_EQ(AcqDataDir, disk.root + QLatin1Char('/'));
    EXPECT_FALSE(AcqToRemovable);
    EXPECT_EQ(dlg.lblUnit->text(), QStringLiteral("Mb"));
}

TEST_F(TargetTest, NameBoxRefusesWhatAFileNameMayNotHold)
{
    frmSelectTargets dlg;
    dlg.show();
    // "/", "." and "*" are dropped as typed, while letters, digits, "_", "(", ")", space and "-"
    // are kept.
    QTest::keyClicks(dlg.txtTargetFile, QStringLiteral("a/b.c*d_(1) -x"));
    EXPECT_EQ(dlg.txtTargetFile->text(), QStringLiteral("abcd_(1) -x"));
    // Pasted text is taken whole or not at all.
    dlg.txtTargetFile->clear();
    // "/" and "." make the whole pasted path refused, while "Run 2" contains only allowed
    // characters.
    dlg.txtTargetFile->insert(QStringLiteral("../../etc/passwd"));
    EXPECT_TRUE(dlg.txtTargetFile->text().isEmpty());
    dlg.txtTargetFile->insert(QStringLiteral("Run 2"));
    EXPECT_EQ(dlg.txtTargetFile->text(), QStringLiteral("Run 2"));

    dlg.txtDiskSpace->clear();
    QTest::keyClicks(dlg.txtDiskSpace, QStringLiteral("1a2-3.4"));
    // Only digits are kept; the left() cut keeps the expected text within whatever maximum length
    // the box has.
    EXPECT_EQ(dlg.txtDiskSpace->text(), QStringLiteral("1234").left(dlg.txtDiskSpace->maxLength()));
}

TEST_F(TargetTest, FoldersAndFilesOfTheChosenVolume)
{
    // Only the two .txt files are to be listed, in name order; the .csv file is not.
    touch(dir.file(QStringLiteral("disk/other/day1.txt")));
    touch(dir.file(QStringLiteral("disk/other/notes.csv")));
    touch(dir.file(QStringLiteral("disk/other/day2.txt")));
    frmSelectTargets dlg;
    dlg.txtTargetFile->setText(QStringLiteral("typed"));
    dlg.setFolder(dir.file(QStringLiteral("disk/other")));
    // Changing the folder clears the name typed before.
    EXPECT_TRUE(dlg.txtTargetFile->text().isEmpty()); // a new folder empties the name
    ASSERT_EQ(dlg.fileTarget->count(), 2);
    EXPECT_EQ(dlg.fileTarget->item(0)->text(), QStringLiteral("day1.txt"));
    QTest::mouseClick(dlg.fileTarget->viewport(), Qt::LeftButton, {},
                      dlg.fileTarget->visualItemRect(dlg.fileTarget->item(1)).center());
    // Clicking day2.txt puts its name without the extension in the box.
    EXPECT_EQ(dlg.txtTargetFile->text(), QStringLiteral("day2"));

    // The volume's root folder: one "/" between folder and name.
    dlg.setFolder(disk.root);
    dlg.txtTargetFile->setText(QStringLiteral("top"));
    QTest::mouseClick(dlg.cmdOk, Qt::LeftButton);
    // At the volume root, folder and name are joined by a single "/", with no doubled separator.
    EXPECT_EQ(AcqDataDir + LastAcqFile, disk.root + QStringLiteral("/top.txt"));
}

TEST_F(TargetTest, AnExistingFileIsOverwrittenOnlyAfterYes)
{
    touch(dir.file(QStringLiteral("disk/acq/run.txt")));
    frmSelectTargets dlg;
    // The queued answer is No for the overwrite question.
    dialogs->answers = {MsgAnswer::No};
    dlg.txtTargetFile->setText(QStringLiteral("run"));
    QTest::mouseClick(dlg.cmdOk, Qt::LeftButton);
    ASSERT_EQ(dialogs->texts(), QStringList{QStringLiteral("The file already exists. Do you want to overwrite it?")});
    EXPECT_EQ(dialogs->shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::None);
    EXPECT_TRUE(dlg.Tag.isEmpty());
    // After No, both the Tag and the name box are empty, so the user must type or pick the name
    // again.
    EXPECT_TRUE(dlg.txtTargetFile->text().isEmpty());

    dialogs->answers = {MsgAnswer::Yes};
    dlg.txtTargetFile->setText(QStringLiteral("run"));
    QTest::mouseClick(dlg.cmdOk, Qt::LeftButton);
    EXPECT_EQ(dlg.Tag, QStringLiteral("OK"));
    EXPECT_EQ(LastAcqFile, QStringLiteral("run.txt"));
}

TEST_F(TargetTest, ALinkOrAFolderUnderTheNameIsRefused)
{
    touch(dir.file(QStringLiteral("outside.txt")));
    // A symbolic link in the data folder that points at a file outside it.
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("outside.txt")), dir.file(QStringLiteral("disk/acq/link.txt"))));
    // A folder whose name looks like the target file's.
    QDir(dir.path()).mkpath(QStringLiteral("disk/acq/folder.txt"));
    for (const char *name : {"link", "folder"}) {
        dialogs->shown.clear();
        frmSelectTargets dlg;
        dlg.txtTargetFile->setText(QString::fromLatin1(name));
        QTest::mouseClick(dlg.cmdOk, Qt::LeftButton);
        EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("Invalid target file!")}) << name;
        EXPECT_TRUE(dlg.Tag.isEmpty()) << name;
        // A refused target writes nothing to the ini.
        EXPECT_EQ(ini("DataPath"), QStringLiteral("(none)")) << name;
    }
}

TEST_F(TargetTest, CancelPutsTheDataFolderBackAndWritesNothing)
{
    frmSelectTargets dlg;
    dlg.setDrive(1);
    EXPECT_EQ(AcqDataDir, dir.file(QStringLiteral("usb/")));
    dlg.txtTargetFile->setText(QStringLiteral("run"));
    QTest::mouseClick(dlg.cmdCancel, Qt::LeftButton);
    // Cancel puts back the data folder that setDrive had moved to the removable volume, and the
    // ini file is never created.
    EXPECT_EQ(dlg.Tag, QStringLiteral("CANCEL"));
    EXPECT_EQ(AcqDataDir, dir.file(QStringLiteral("disk/acq/")));
    EXPECT_FALSE(QFile::exists(IniFilePath()));
}

TEST_F(TargetTest, AMissingDataFolderIsMadeAndAnUnusableOneFallsBackToTheProgramFolder)
{
    // A data folder whose parent exists is created when the dialog opens.
    AcqDataDir = dir.file(QStringLiteral("disk/new/"));
    {
        frmSelectTargets dlg;
        EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("disk/new"))).isDir());
        EXPECT_EQ(dlg.folderPath(), dir.file(QStringLiteral("disk/new")));
    }
    // Two levels missing: not made; the program folder, on no listed
    // volume, leaves the dialog without a target and Ok off.
    AcqDataDir = dir.file(QStringLiteral("disk/a/b/"));
    frmSelectTargets dlg;
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("disk/a"))));
    dlg.txtTargetFile->setText(QStringLiteral("run"));
    EXPECT_FALSE(dlg.cmdOk->isEnabled());
}

// ---- Names ------------------------------------------------------------------------

namespace {

void clickListed(frmSelectTargets &dlg, const QString &name)
{
    const QList<QListWidgetItem *> items = dlg.fileTarget->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << name.toStdString();
    QTest::mouseClick(dlg.fileTarget->viewport(), Qt::LeftButton, {},
                      dlg.fileTarget->visualItemRect(items[0]).center());
}

} // namespace

TEST_F(TargetTest, ANameTooLongForTheFolderIsRefusedAtOk)
{
    // The longest file name the temporary folder's file system allows; a value of zero or less
    // means there is no limit to test.
    const long max = ::pathconf(QFile::encodeName(dir.path()).constData(), _PC_NAME_MAX);
    if (max <= 0)
        GTEST_SKIP() << "the file system sets no limit to names";
    struct Case {
        const char *what;
        int drive;
        long stem; // characters of the name typed
        bool taken;
    };
    // ".txt" on a disk; on a removable volume also the copy's temporary
    // name beside the target, ".txt.part99" at the longest.
    const Case cases[] = {
        {"disk, longest", 0, max - 4, true},
        {"disk, one more", 0, max - 3, false},
        {"removable, longest", 1, max - 11, true},
        {"removable, one more", 1, max - 10, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dialogs->shown.clear();
        // The ini is removed for each case, so that a refused case can check it was never written.
        QFile::remove(IniFilePath());
        AcqDataDir = dir.file(QStringLiteral("disk/acq/"));
        frmSelectTargets dlg;
        dlg.setDrive(c.drive);
        const QString name(int(c.stem), QLatin1Char('a'));
        dlg.txtTargetFile->setText(name);
        QTest::mouseClick(dlg.cmdOk, Qt::LeftButton);
        if (c.taken) {
            EXPECT_TRUE(dialogs->shown.empty());
            EXPECT_EQ(dlg.Tag, QStringLiteral("OK"));
            EXPECT_EQ(LastAcqFile, name + QStringLiteral(".txt"));
            // The files a run makes of it can be made: the data file in the
            // target folder, or in the program folder and the copy.
            AcqDataFile file;
            // The run's data file goes in the target folder, or in the program folder for a
            // removable target, from which it is then copied to the target.
            EXPECT_TRUE(file.open(AcqToRemovable ? ProgramPath(LastAcqFile) : AcqDataDir + LastAcqFile));
            file.close();
            if (AcqToRemovable)
                EXPECT_TRUE(CopyDataFile(ProgramPath(LastAcqFile), AcqDataDir + LastAcqFile));
            continue;
        }
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
        EXPECT_EQ(dialogs->shown[0].text,
                  QStringLiteral("The target file name is too long for the chosen folder!\n"
                                 "It may hold at most %1 characters.")
                      .arg(c.stem - 1));
        EXPECT_TRUE(dlg.Tag.isEmpty());
        EXPECT_EQ(dlg.txtTargetFile->text(), name); // kept, to be shortened
        EXPECT_FALSE(QFile::exists(IniFilePath()));
    }
}

TEST_F(TargetTest, AListedNameWithDotsIsTakenUpToItsLastDotAndCheckedAtOk)
{
    touch(dir.file(QStringLiteral("disk/acq/run.v2.txt")));
    frmSelectTargets dlg;
    dlg.show();
    clickListed(dlg, QStringLiteral("run.v2.txt"));
    // The listed name up to its last dot, so "run.v2.txt" gives "run.v2".
    EXPECT_EQ(dlg.txtTargetFile->text(), QStringLiteral("run.v2"));
    // The keys still add only name characters; the dot taken from the list
    // stays.
    dlg.txtTargetFile->end(false);
    QTest::keyClicks(dlg.txtTargetFile, QStringLiteral(".b*"));
    // Of ".b*", only "b" is added; the dot already in the name stays.
    EXPECT_EQ(dlg.txtTargetFile->text(), QStringLiteral("run.v2b"));
    QTest::keyClick(dlg.txtTargetFile, Qt::Key_Backspace);
    EXPECT_EQ(dlg.txtTargetFile->text(), QStringLiteral("run.v2"));
    QTest::mouseClick(dlg.cmdOk, Qt::LeftButton);
    // The file exists, so the overwrite question is asked.
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("The file already exists. Do you want to overwrite it?")});
    EXPECT_EQ(dlg.Tag, QStringLiteral("OK"));
    EXPECT_EQ(LastAcqFile, QStringLiteral("run.v2.txt"));

    // A listed name that fits the volume but not the copy's temporary name
    // beside it is refused at Ok like a typed one.
    const long max = ::pathconf(QFile::encodeName(dir.path()).constData(), _PC_NAME_MAX);
    if (max <= 0)
        return;
    // A stem of max - 10 plus ".txt" fits the volume, but plus ".txt.part99" it comes to max + 1.
    const QString longName(int(max - 10), QLatin1Char('b'));
    touch(dir.file(QStringLiteral("usb/") + longName + QStringLiteral(".txt")));
    dialogs->shown.clear();
    frmSelectTargets usbDlg;
    usbDlg.show();
    usbDlg.setDrive(1);
    clickListed(usbDlg, longName + QStringLiteral(".txt"));
    EXPECT_EQ(usbDlg.txtTargetFile->text(), longName);
    QTest::mouseClick(usbDlg.cmdOk, Qt::LeftButton);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(dialogs->shown[0].text.startsWith(QStringLiteral("The target file name is too long")));
    EXPECT_TRUE(usbDlg.Tag.isEmpty());
}

// ---- The folder view ------------------------------------------------------------------

TEST_F(TargetTest, TheFolderViewOpensOnTheDataFolder)
{
    // A data folder two levels down, among enough folders that it lies out
    // of sight unless the view scrolls to it.
    QDir root(dir.path());
    // 60 siblings at each level keep the target folder out of sight unless the view scrolls to it.
    for (int i = 0; i < 60; ++i) {
        root.mkpath(QStringLiteral("disk/f%1").arg(i, 2, 10, QLatin1Char('0')));
        root.mkpath(QStringLiteral("disk/m/a%1").arg(i, 2, 10, QLatin1Char('0')));
        root.mkpath(QStringLiteral("disk/m/n/z%1").arg(i, 2, 10, QLatin1Char('0')));
    }
    root.mkpath(QStringLiteral("disk/m/n/x"));
    const QString target = dir.file(QStringLiteral("disk/m/n/x"));
    AcqDataDir = target + QLatin1Char('/');

    frmSelectTargets dlg;
    auto *model = qobject_cast<QFileSystemModel *>(dlg.dirTarget->model());
    ASSERT_NE(model, nullptr);
    // The folders that list the way down, each loaded by the model's own
    // thread, and the model's sort after the last of them.
    QStringList pending = {disk.root, dir.file(QStringLiteral("disk/m")), dir.file(QStringLiteral("disk/m/n"))};
    bool sortedAfter = false;
    QObject::connect(model, &QFileSystemModel::directoryLoaded, &dlg, [&](const QString &path) {
        pending.removeAll(path);
        // A later load clears the flag, so only a re-sort after the last load counts.
        sortedAfter = false;
    });
    QObject::connect(model, &QFileSystemModel::layoutChanged, &dlg, [&] { sortedAfter = true; });
    dlg.resize(500, 400);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // Waits on the events (no fixed sleep), a few seconds at most.
    const QDeadlineTimer deadline(5000);
    // Wait for events until all three folders are loaded and sorted, for at most 5 seconds.
    while (!(pending.isEmpty() && sortedAfter) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    ASSERT_TRUE(pending.isEmpty()) << pending.join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(sortedAfter);
    // What the dialog queued on the last of them.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();

    // The data folder is current and selected, its parents are expanded, and its row lies inside
    // the viewport.
    const QModelIndex current = dlg.dirTarget->currentIndex();
    EXPECT_EQ(model->filePath(current), target);
    EXPECT_TRUE(dlg.dirTarget->selectionModel()->isSelected(current));
    for (const char *above : {"disk/m", "disk/m/n"})
        EXPECT_TRUE(dlg.dirTarget->isExpanded(model->index(dir.file(QString::fromLatin1(above))))) << above;
    const QRect shown = dlg.dirTarget->visualRect(current);
    EXPECT_TRUE(dlg.dirTarget->viewport()->rect().contains(shown))
        << shown.y() << " in " << dlg.dirTarget->viewport()->height();
    EXPECT_EQ(dlg.folderPath(), target);
}
