// The dialog seam when the program is ending: the real message boxes and
// modal dialogs open at that moment are closed as Cancel, innermost first, a
// dialog's own way out (its close box) is taken where it has one and a
// dialog without one is ended as rejected; every box or dialog asked for
// afterwards answers Cancel at once, unshown, with its text in the log.

#include "core/eventlog.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "common/testsupport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// A dialog whose close box does something of its own before it closes, or
// (`refuses`) nothing at all, as a dialog without Cancel.
class ClosingDialog : public QDialog {
public:
    bool refuses = false;
    QStringList *trace = nullptr;
    QString name;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (trace)
            *trace << name + QStringLiteral(" close box");
        if (refuses) {
            event->ignore();
            return;
        }
        // Its own way out: a result of its own.
        event->ignore();
        done(7);
    }

public:
    void reject() override
    {
        if (!refuses)
            QDialog::reject();
    }
};

class DialogsForExit : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDialogSeam(nullptr); // the real boxes and dialogs
        OpenUserEventsLog();
    }
    void TearDown() override
    {
        AllowDialogsAgain();
        SetDialogSeam(nullptr);
    }
    // Runs `request` once the event loop of the innermost window runs; a
    // window still open after 3 s is closed by the test, so that a failure
    // never hangs the run.
    void whenOpen(std::function<void()> request)
    {
        QTimer::singleShot(50, &m_scope, std::move(request));
        QTimer::singleShot(3000, &m_scope, [] {
            while (QWidget *w = QApplication::activeModalWidget())
                if (auto *d = qobject_cast<QDialog *>(w))
                    d->QDialog::done(99);
                else
                    break;
        });
    }

    TempProgramDir dir;
    // The test's timers end with the test.
    QObject m_scope;
};

TEST_F(DialogsForExit, OpenBoxesAndDialogsCloseInnermostFirstThenLaterOnesAnswerAtOnce)
{
    struct Case {
        const char *name;
        bool refuses;      // the dialog has no way out of its own
        int dialogResult;  // what its exec gives back
    };
    const Case cases[] = {
        {"dialog with a close box of its own", false, 7},
        {"dialog without Cancel", true, QDialog::Rejected},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AllowDialogsAgain();
        QStringList trace;
        ClosingDialog dialog;
        dialog.refuses = c.refuses;
        dialog.trace = &trace;
        dialog.name = QStringLiteral("dialog");
        MsgAnswer inner = MsgAnswer::Ok;
        int openDuringBox = 0;
        // The dialog opens a question box from its own event loop; the
        // request comes while both are open.
        QTimer::singleShot(20, &dialog, [&] {
            whenOpen([&] {
                openDuringBox = OpenDialogCount();
                CancelDialogsForExit();
            });
            inner = MsgBox(QStringLiteral("Go on?"), MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::Yes);
            trace << QStringLiteral("box returned");
        });
        QElapsedTimer took;
        took.start();
        const int result = DialogSeam().execDialog(dialog);
        trace << QStringLiteral("dialog returned");

        EXPECT_LT(took.elapsed(), 2000);
        EXPECT_EQ(openDuringBox, 2);
        EXPECT_EQ(OpenDialogCount(), 0);
        // A YesNo box answers neither Yes nor No.
        EXPECT_EQ(inner, MsgAnswer::Cancel);
        EXPECT_EQ(result, c.dialogResult);
        EXPECT_EQ(trace, QStringList({"dialog close box", "box returned", "dialog returned"}));

        // Asked for afterwards: answered at once, nothing shown.
        ClosingDialog later;
        took.restart();
        EXPECT_EQ(MsgBox(QStringLiteral("Line one\nline two"), MsgIcon::Warning), MsgAnswer::Cancel);
        EXPECT_EQ(CaptionedMsgBox(QStringLiteral("Caption"), QStringLiteral("Captioned"), MsgIcon::Error,
                                  MsgButtons::RetryCancel, MsgAnswer::Retry),
                  MsgAnswer::Cancel);
        EXPECT_EQ(DialogSeam().execDialog(later), int(QDialog::Rejected));
        EXPECT_FALSE(later.isVisible());
        EXPECT_LT(took.elapsed(), 500);
        EXPECT_TRUE(UserEventTexts().contains(QStringLiteral("Not shown, the program is ending: Line one line two")))
            << UserEventTexts();
        EXPECT_TRUE(UserEventTexts().contains(QStringLiteral("Not shown, the program is ending: Captioned")));
    }

    // Allowed again (a start-up anew in the same process): a box shows and
    // takes its answer.
    AllowDialogsAgain();
    whenOpen([] {
        if (QWidget *w = QApplication::activeModalWidget())
            QTest::keyClick(w, Qt::Key_Return);
    });
    EXPECT_EQ(MsgBox(QStringLiteral("Shown again"), MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::Yes),
              MsgAnswer::Yes);
}

// A box a dialog opens by itself, outside the seam (as Qt's file dialog asks
// before it overwrites), is ended too, before the dialog under it.
TEST_F(DialogsForExit, ABoxOutsideTheSeamOverAnOpenDialogIsEndedToo)
{
    QDialog dialog;
    int boxResult = -1;
    QTimer::singleShot(20, &dialog, [&] {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Save"), QStringLiteral("Overwrite?"),
                        QMessageBox::Yes | QMessageBox::No, &dialog);
        whenOpen([] { CancelDialogsForExit(); });
        boxResult = box.exec();
    });
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(DialogSeam().execDialog(dialog), int(QDialog::Rejected));
    EXPECT_LT(took.elapsed(), 2000);
    EXPECT_EQ(boxResult, int(QDialog::Rejected));
}

// A test's own seam shows nothing, but its calls count as open, so that the
// program waits for them to return before it ends.
TEST_F(DialogsForExit, CallsOfAnInstalledSeamCountAsOpen)
{
    ScopedDialogs scripted;
    int during = -1;
    scripted->onDialog = [&during](QDialog &) {
        during = OpenDialogCount();
        return int(QDialog::Accepted);
    };
    QDialog dialog;
    EXPECT_EQ(DialogSeam().execDialog(dialog), int(QDialog::Accepted));
    EXPECT_EQ(during, 1);
    EXPECT_EQ(OpenDialogCount(), 0);

    CancelDialogsForExit();
    during = -1;
    EXPECT_EQ(DialogSeam().execDialog(dialog), int(QDialog::Rejected));
    EXPECT_EQ(MsgBox(QStringLiteral("Gone")), MsgAnswer::Cancel);
    EXPECT_EQ(during, -1);
    EXPECT_TRUE(scripted->shown.empty());
}

} // namespace
} // namespace tarvo::test
