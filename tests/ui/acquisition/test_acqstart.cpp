// Start of an acquisition: comment, target, the stored period and file name,
// and the run window, on a fake volume and a fake sampler.

#include "acquisition/acqstate.h"
#include "acquisition/volumes.h"
#include "core/globals.h"
#include "core/ini.h"
#include "ui/acquisition/acqstart.h"
#include "ui/acquisition/frmacqcomment.h"
#include "ui/acquisition/frmsampling.h"
#include "ui/acquisition/frmselecttargets.h"

#include "acquisition/acqsim.h"
#include "common/testsupport.h"
#include "ui/acquisition/startscript.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class AcqStartTest : public ::testing::Test {
protected:
    AcqStartTest()
    {
        // The four globals are saved here and written back in the destructor by index, so the
        // order in this list must match the order in the destructor.
        m_saved = {AcqDataDir, LastAcqFile, AcqStartComment, AcqEndComment};
        m_limit = DataSpaceLimit;
        // The fake volume lives in the "disk" folder of the temporary program directory, which is
        // why the stored DataPath is expected under disk/acq/.
        UseFakeDisk(dir.file(QStringLiteral("disk")));
        // A period of 0 is what the cancelled-comment test expects to find stored as Frequency
        // "0".
        request.periodSeconds = 0;
        request.presentMask = 1;
        // One row name and one BMI give a single data column, headed "BMI 1-Vbat" in the written
        // file.
        request.layout = AcqLayout{{QStringLiteral("Vbat")}, {1}};
        request.drainLink = [] {};
        // The factory counts its calls, so a test can prove that a refused or cancelled start
        // never built a sampler.
        request.makeSampler = [this] {
            ++samplersMade;
            return std::make_unique<FakeSampler>();
        };
    }
    ~AcqStartTest() override
    {
        // The volumes source is cleared so the fake disk does not carry over into the next test.
        SetMountedVolumesSource(nullptr);
        AcqDataDir = m_saved[0];
        LastAcqFile = m_saved[1];
        AcqStartComment = m_saved[2];
        AcqEndComment = m_saved[3];
        DataSpaceLimit = m_limit;
    }

    // Answers the dialogs: the start comment (Ok or Cancel), the target (Ok
    // or Cancel) and the run window (three samples, then Stop).
    void script(bool commentOk, bool targetOk)
    {
        // A cancelled target is scripted by clearing the target name in the answers, not by a
        // separate flag.
        answers.commentOk = commentOk;
        if (!targetOk)
            answers.targetName.clear();
        ScriptStart(*dialogs, answers);
    }
    QString ini(const char *key) const
    {
        // The "(none)" default tells a key that was never written apart from one written with an
        // empty value.
        return ProfileRead(QStringLiteral("Acquisition"), QString::fromLatin1(key), QStringLiteral("(none)"),
                           IniFilePath());
    }

    TempProgramDir dir;
    ScopedDialogs dialogs;
    AcqStartRequest request;
    int samplersMade = 0;
    StartScript answers;

private:
    std::array<QString, 4> m_saved;
    Fixed4 m_limit;
};

} // namespace

TEST_F(AcqStartTest, AListWithoutRowsSaysNoValues)
{
    // With no row names there is nothing to sample, so the start must stop before any other
    // dialog: the only message is the warning, and no sampler is made.
    request.layout.rowNames.clear();
    script(true, true);
    EXPECT_EQ(RunAcquisitionStart(request), AcqStartOutcome::NoValues);
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("No values!")});
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Warning);
    EXPECT_EQ(samplersMade, 0);
}

TEST_F(AcqStartTest, ACancelledTargetWritesNothingAndStartsNoRun)
{
    // The comment is accepted, so its text is stored before the target dialog is cancelled.
    script(true, false);
    EXPECT_EQ(RunAcquisitionStart(request), AcqStartOutcome::Cancelled);
    EXPECT_EQ(ini("Frequency"), QStringLiteral("(none)"));
    EXPECT_EQ(ini("LastFile"), QStringLiteral("(none)"));
    EXPECT_EQ(samplersMade, 0);
    EXPECT_EQ(answers.runsShown, 0);
    EXPECT_EQ(AcqStartComment, QStringLiteral("hello")); // kept until the next Start
}

TEST_F(AcqStartTest, ACancelledCommentStillStartsTheRunWithAnEmptyComment)
{
    // The comment dialog is cancelled but the target is given, so the run window still opens once
    // and the period, file name and data path are stored.
    script(false, true);
    EXPECT_EQ(RunAcquisitionStart(request), AcqStartOutcome::Ran);
    EXPECT_EQ(answers.runsShown, 1);
    EXPECT_EQ(ini("Frequency"), QStringLiteral("0"));
    EXPECT_EQ(ini("LastFile"), QStringLiteral("bench run.txt"));
    EXPECT_EQ(ini("DataPath"), dir.file(QStringLiteral("disk/acq/")));

    QFile file(dir.file(QStringLiteral("disk/acq/bench run.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Splitting on '\n' leaves the '\r' of each CRLF ending on every line, and the final newline
    // leaves an empty last element.
    const QList<QByteArray> lines = file.readAll().split('\n');
    // At least 12 lines are needed so the fixed header indexes and the end-comment lines counted
    // from the back can all be read.
    ASSERT_GE(lines.size(), 12);
    EXPECT_TRUE(lines[0].startsWith("TARVOmonitor - Data acquisition -     Start acquisition date -> "));
    EXPECT_EQ(lines[1], QByteArray("\r"));
    EXPECT_EQ(lines[2], QByteArray("\r")); // the empty start comment
    EXPECT_EQ(lines[3], QByteArray("\r"));
    EXPECT_TRUE(lines[4].startsWith(" BMI1 -s/n "));
    EXPECT_EQ(lines[6], QByteArray("Time\tBMI 1-Vbat\t\r"));
    // 12.5 is the value the fake sampler returns, written as the first data line's only cell.
    EXPECT_TRUE(lines[7].endsWith("\t12.5\t\r"));
    // The end comment, then an empty line.
    EXPECT_EQ(lines[lines.size() - 3], QByteArray("bye\r"));
    EXPECT_EQ(lines[lines.size() - 2], QByteArray("\r"));
    EXPECT_TRUE(lines.last().isEmpty());
}
