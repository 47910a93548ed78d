// The run window on the real event loop: its timers, its labels, Stop, the
// close box and the end comment.

#include "acquisition/acqstate.h"
#include "core/globals.h"
#include "ui/acquisition/frmacqcomment.h"
#include "ui/acquisition/frmsampling.h"
#include "ui/dialogs/twips.h"

#include "acquisition/acqsim.h"
#include "common/testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Waits on the event loop until the condition holds (at most 20 s).
template <class F>
bool waitFor(F condition)
{
    // Polls every 5 ms on the event loop, for at most 20 s.
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < 20000)
        QTest::qWait(5);
    // The condition is checked once more, so one that became true just at the deadline still
    // counts.
    return condition();
}

class RunWindowTest : public ::testing::Test {
protected:
    RunWindowTest()
    {
        m_comment = AcqEndComment;
        settings.filePath = dir.file(QStringLiteral("window run.txt"));
        // A 30 Mb space limit gives the size bar a maximum of 30 * 1024 Kb.
        settings.spaceLimit = Fixed4(30);
        settings.periodSeconds = 0;
        // One row on two BMIs gives two data columns, so the sampler is set to two cells.
        settings.layout = AcqLayout{{QStringLiteral("Vbat")}, {1, 2}};
        settings.drainLink = [] {};
        sampler.cells = 2;
    }
    ~RunWindowTest() override
    {
        AcqEndComment = m_comment;
        // The lock is freed so a test that fails mid-run does not leave it taken for the next.
        CommBusy = false;
    }

    // Shows the window modally; `whileShown` runs inside, the end-comment
    // dialog is answered with `endText`.
    void runWindow(frmSampling &window, const std::function<void()> &whileShown)
    {
        // The end-comment dialog is answered with endText; any other dialog (the run window) is
        // shown non-modally, whileShown runs inside it, and the handler waits until it is hidden.
        dialogs->onDialog = [&](QDialog &d) {
            if (auto *comment = dynamic_cast<frmAcqComment *>(&d)) {
                ++commentsAsked;
                comment->txtComment->setText(endText);
                QTest::mouseClick(comment->cmdConfirm, Qt::LeftButton);
                return comment->result();
            }
            d.show();
            whileShown();
            EXPECT_TRUE(waitFor([&] { return !d.isVisible(); }));
            return d.result();
        };
        window.ShowModal();
    }

    TempProgramDir dir;
    ScopedDialogs dialogs;
    AcqRunSettings settings;
    FakeSampler sampler;
    QString endText = QStringLiteral("end of run");
    int commentsAsked = 0;

private:
    QString m_comment;
};

} // namespace

TEST_F(RunWindowTest, StartsWhenShownSamplesOnItsTimersAndStops)
{
    frmSampling window(sampler, settings);
    EXPECT_EQ(window.windowTitle(), QStringLiteral(" Data acquisition in progress..."));
    EXPECT_EQ(window.lblTargetFile->text(), QStringLiteral("window run.txt"));
    EXPECT_EQ(window.lblElapsedTime->text(), QStringLiteral("0 days, 00:00:00"));
    EXPECT_EQ(window.lblDataStatus->text(), QStringLiteral("0 samples - 0 Kb"));
    EXPECT_EQ(window.progSize->maximum(), 30 * 1024);
    // Stop stays disabled and no run has started until the window is shown.
    EXPECT_FALSE(window.cmdStop->isEnabled());
    EXPECT_TRUE(window.cmdStop->isDefault());
    EXPECT_FALSE(window.run().started());
    for (QTimer *t : {&window.tmrPoll, &window.tmrDisplay, &window.tmrPeriod})
        EXPECT_EQ(t->timerType(), Qt::PreciseTimer);

    runWindow(window, [&] {
        ASSERT_TRUE(waitFor([&] { return window.run().samples() >= 3; }));
        EXPECT_TRUE(window.cmdStop->isEnabled());
        EXPECT_TRUE(window.tmrDisplay.isActive());
        EXPECT_EQ(window.tmrDisplay.interval(), 250);
        // A period of 0 selects the shortest period timer, 10 ms.
        EXPECT_EQ(window.tmrPeriod.interval(), 10); // period 0: the shortest timer
        EXPECT_FALSE(window.lblStartTime->text().isEmpty());
        EXPECT_TRUE(window.lblDataStatus->text().endsWith(QStringLiteral(" Kb")));
        EXPECT_TRUE(window.progSize->toolTip().endsWith(QStringLiteral(" Kb of 30 Mb")));
        // Esc does not end the run.
        QTest::keyClick(&window, Qt::Key_Escape);
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.run().running());
        QTest::mouseClick(window.cmdStop, Qt::LeftButton);
    });

    EXPECT_EQ(commentsAsked, 1);
    EXPECT_TRUE(window.run().ended());
    EXPECT_FALSE(window.tmrPoll.isActive());
    EXPECT_FALSE(window.tmrDisplay.isActive());
    EXPECT_FALSE(window.tmrPeriod.isActive());
    EXPECT_FALSE(CommBusy);
    const QByteArray file = ReadFileBytes(settings.filePath);
    // Each counted sample wrote exactly one data line.
    EXPECT_EQ(DataLines(file).size(), qsizetype(window.run().samples()));
    EXPECT_TRUE(file.contains("Time\tBMI 1-Vbat\tBMI 2-Vbat\t\r\n"));
    // The file ends with the last line of two 12.5 cells, the end comment, and an empty line.
    EXPECT_TRUE(file.endsWith("\t12.5\t12.5\t\r\nend of run\r\n\r\n"));
}

TEST_F(RunWindowTest, TheCloseBoxRunsStop)
{
    frmSampling window(sampler, settings);
    runWindow(window, [&] {
        ASSERT_TRUE(waitFor([&] { return window.run().samples() >= 1; }));
        // Closing the window must go through Stop, asking for the end comment once.
        window.close();
    });
    EXPECT_EQ(commentsAsked, 1);
    EXPECT_TRUE(ReadFileBytes(settings.filePath).endsWith("\r\nend of run\r\n\r\n"));
}

TEST_F(RunWindowTest, StopDuringASampleWaitsForItsLine)
{
    // A one-second period keeps a second sample from starting before the stop.
    settings.periodSeconds = 1;
    frmSampling *shown = nullptr;
    bool inSampleWhenAsked = true;
    // While the second cell of the first sample is being read, a Stop click is posted and the read
    // waits 50 ms so that the click is handled inside it.
    sampler.read = [&](int cell) {
        if (cell == 1 && sampler.starts.size() == 1) {
            // Stop pressed while the answer of the second cell is awaited.
            QTimer::singleShot(0, [&] { QTest::mouseClick(shown->cmdStop, Qt::LeftButton); });
            WaitMs(50);
            EXPECT_TRUE(shown->run().stopRequested());
            EXPECT_EQ(commentsAsked, 0);
        }
        return QStringLiteral("7");
    };
    frmSampling window(sampler, settings);
    shown = &window;
    dialogs->onDialog = [&](QDialog &d) {
        if (auto *comment = dynamic_cast<frmAcqComment *>(&d)) {
            ++commentsAsked;
            // Records whether a sample was still in progress when the end comment was asked.
            inSampleWhenAsked = window.run().sampling();
            QTest::mouseClick(comment->cmdConfirm, Qt::LeftButton);
            return comment->result();
        }
        d.show();
        EXPECT_TRUE(waitFor([&] { return !d.isVisible(); }));
        return d.result();
    };
    window.ShowModal();
    EXPECT_EQ(commentsAsked, 1);
    EXPECT_FALSE(inSampleWhenAsked);
    EXPECT_EQ(window.run().samples(), 0); // the stopped sample is not counted
    const QByteArray file = ReadFileBytes(settings.filePath);
    EXPECT_EQ(DataLines(file).size(), 1);
    // The cell read before the stop, the line's end, then the comment's line.
    EXPECT_TRUE(file.endsWith("\t7\t\r\n\r\n\r\n")) << file.toStdString();
}

TEST_F(RunWindowTest, AFailedStartClosesTheWindow)
{
    // The folder does not exist, so opening the data file fails and the window closes with an
    // error.
    settings.filePath = dir.file(QStringLiteral("no such folder/run.txt"));
    frmSampling window(sampler, settings);
    runWindow(window, [] {});
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("Error while starting acquisition!")});
    EXPECT_FALSE(window.tmrPoll.isActive());
    EXPECT_FALSE(window.tmrPeriod.isActive());
    EXPECT_EQ(commentsAsked, 0);
}

TEST_F(RunWindowTest, AWindowClosedBeforeItsStartNeverStarts)
{
    frmSampling window(sampler, settings);
    runWindow(window, [&] { window.close(); });
    QTest::qWait(50); // the start was queued when the window was shown
    EXPECT_FALSE(window.run().started());
    EXPECT_FALSE(QFile::exists(settings.filePath));
    EXPECT_FALSE(window.tmrPoll.isActive());
    EXPECT_FALSE(window.tmrPeriod.isActive());
}

TEST_F(RunWindowTest, TheWindowKeepsItsWidth)
{
    frmSampling window(sampler, settings);
    // Minimum and maximum width are both the fixed width converted from twips, so the window
    // cannot be resized horizontally.
    EXPECT_EQ(window.minimumWidth(), TwipsToPxX(&window, frmSampling::kWidthTwips));
    EXPECT_EQ(window.maximumWidth(), TwipsToPxX(&window, frmSampling::kWidthTwips));
    EXPECT_EQ(window.maximumHeight(), TwipsToPxY(&window, frmSampling::kMaxHeightTwips));
}
