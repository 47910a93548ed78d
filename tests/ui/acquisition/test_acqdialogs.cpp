// The acquisition's comment and target dialogs, the target dialog on a fake
// list of volumes.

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
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

constexpr qint64 kMB = 1024 * 1024;

// ---- Comment dialog -----------------------------------------------------------------

class AcqCommentTest : public ::testing::Test {
protected:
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
    const Case cases[] = {
        {false, true, "first run", "first run", "old end"},
        {false, false, "dropped", "", "old end"},
        {true, true, "all fine", "old start", "all fine"},
        {true, false, "dropped", "old start", ""},
    };
    for (const Case &c : cases) {
        AcqStartComment = QStringLiteral("old start");
        AcqEndComment = QStringLiteral("old end");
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
    EXPECT_EQ(dlg.txtComment->text().size(), 500);
    EXPECT_TRUE(dlg.cmdConfirm->isDefault());
}

// ---- Target dialog ------------------------------------------------------------------

namespace {

class TargetTest : public ::testing::Test {
protected:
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
    EXPECT_EQ(dlg.lblDiskFree->text(), QStringLiteral("490 Mb"));
    EXPECT_EQ(dlg.lblDiskTotal->text(), QStringLiteral("2000 Mb"));
    EXPECT_EQ(dlg.lblUnit->text(), QStringLiteral("Mb"));
    EXPECT_EQ(dlg.txtDiskSpace->text(), QStringLiteral("1000"));
    EXPECT_EQ(dlg.txtDiskSpace->maxLength(), 6);
    EXPECT_TRUE(dlg.txtDiskSpace->isEnabled());
    EXPECT_FALSE(AcqToRemovable);
    EXPECT_EQ(dlg.okTag, QStringLiteral("ON"));
    EXPECT_FALSE(dlg.cmdOk->isEnabled());

    // Leaving the limit box cuts the limit to the free space.
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.txtDiskSpace->setFocus();
    dlg.txtTargetFile->setFocus();
    EXPECT_EQ(dlg.txtDiskSpace->text(), QStringLiteral("490"));
    QTest::qWait(1); // the focus goes back to the box that was cut
    EXPECT_TRUE(dlg.txtDiskSpace->hasFocus());

    QTest::keyClicks(dlg.txtTargetFile, QStringLiteral("run1"));
    EXPECT_TRUE(dlg.cmdOk->isEnabled());
    QTest::mouseClick(dlg.cmdOk, Qt::LeftButton);
    EXPECT_EQ(dlg.Tag, QStringLiteral("OK"));
    EXPECT_EQ(LastAcqFile, QStringLiteral("run1.txt"));
    EXPECT_EQ(AcqDataDir, dir.file(QStringLiteral("disk/acq/")));
    EXPECT_EQ(DataSpaceLimit, Fixed4(490));
    EXPECT_EQ(ini("DataSpace"), QStringLiteral("490"));
    EXPECT_EQ(ini("DataPath"), AcqDataDir);
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(TargetTest, OkAlsoCutsTheLimitAndAnEmptyBoxTakesTheLastValidOne)
{
    struct Case {
        const char *typed; // into the emptied limit box, without leaving it
        std::int64_t limit;
    };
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
    EXPECT_EQ(ini("DataPath"), ProgramDir());
    EXPECT_EQ(ini("DataSpace"), QStringLiteral("(none)"));
}

TEST_F(TargetTest, TenMegabytesOrLessLeaveOkOff)
{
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
    QTest::keyClicks(dlg.txtTargetFile, QStringLiteral("a/b.c*d_(1) -x"));
    EXPECT_EQ(dlg.txtTargetFile->text(), QStringLiteral("abcd_(1) -x"));
    // Pasted text is taken whole or not at all.
    dlg.txtTargetFile->clear();
    dlg.txtTargetFile->insert(QStringLiteral("../../etc/passwd"));
    EXPECT_TRUE(dlg.txtTargetFile->text().isEmpty());
    dlg.txtTargetFile->insert(QStringLiteral("Run 2"));
    EXPECT_EQ(dlg.txtTargetFile->text(), QStringLiteral("Run 2"));

    dlg.txtDiskSpace->clear();
    QTest::keyClicks(dlg.txtDiskSpace, QStringLiteral("1a2-3.4"));
    EXPECT_EQ(dlg.txtDiskSpace->text(), QStringLiteral("1234").left(dlg.txtDiskSpace->maxLength()));
}

TEST_F(TargetTest, FoldersAndFilesOfTheChosenVolume)
{
    touch(dir.file(QStringLiteral("disk/other/day1.txt")));
    touch(dir.file(QStringLiteral("disk/other/notes.csv")));
    touch(dir.file(QStringLiteral("disk/other/day2.txt")));
    frmSelectTargets dlg;
    dlg.txtTargetFile->setText(QStringLiteral("typed"));
    dlg.setFolder(dir.file(QStringLiteral("disk/other")));
    EXPECT_TRUE(dlg.txtTargetFile->text().isEmpty()); // a new folder empties the name
    ASSERT_EQ(dlg.fileTarget->count(), 2);
    EXPECT_EQ(dlg.fileTarget->item(0)->text(), QStringLiteral("day1.txt"));
    QTest::mouseClick(dlg.fileTarget->viewport(), Qt::LeftButton, {},
                      dlg.fileTarget->visualItemRect(dlg.fileTarget->item(1)).center());
    EXPECT_EQ(dlg.txtTargetFile->text(), QStringLiteral("day2"));

    // The volume's root folder: one "/" between folder and name.
    dlg.setFolder(disk.root);
    dlg.txtTargetFile->setText(QStringLiteral("top"));
    QTest::mouseClick(dlg.cmdOk, Qt::LeftButton);
    EXPECT_EQ(AcqDataDir + LastAcqFile, disk.root + QStringLiteral("/top.txt"));
}

TEST_F(TargetTest, AnExistingFileIsOverwrittenOnlyAfterYes)
{
    touch(dir.file(QStringLiteral("disk/acq/run.txt")));
    frmSelectTargets dlg;
    dialogs->answers = {MsgAnswer::No};
    dlg.txtTargetFile->setText(QStringLiteral("run"));
    QTest::mouseClick(dlg.cmdOk, Qt::LeftButton);
    ASSERT_EQ(dialogs->texts(), QStringList{QStringLiteral("The file already exists. Do you want to overwrite it?")});
    EXPECT_EQ(dialogs->shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::None);
    EXPECT_TRUE(dlg.Tag.isEmpty());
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
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("outside.txt")), dir.file(QStringLiteral("disk/acq/link.txt"))));
    QDir(dir.path()).mkpath(QStringLiteral("disk/acq/folder.txt"));
    for (const char *name : {"link", "folder"}) {
        dialogs->shown.clear();
        frmSelectTargets dlg;
        dlg.txtTargetFile->setText(QString::fromLatin1(name));
        QTest::mouseClick(dlg.cmdOk, Qt::LeftButton);
        EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("Invalid target file!")}) << name;
        EXPECT_TRUE(dlg.Tag.isEmpty()) << name;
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
    EXPECT_EQ(dlg.Tag, QStringLiteral("CANCEL"));
    EXPECT_EQ(AcqDataDir, dir.file(QStringLiteral("disk/acq/")));
    EXPECT_FALSE(QFile::exists(IniFilePath()));
}

TEST_F(TargetTest, AMissingDataFolderIsMadeAndAnUnusableOneFallsBackToTheProgramFolder)
{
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
