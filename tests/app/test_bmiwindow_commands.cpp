// The BMI commands run through the real window from the main window's menu:
// the fault reset (its active-faults read and the service lock inside the
// command's busy mark), the constants update and the identification dialog,
// each refused while another exchange runs.

#include "bmiwindowfixture.h"

#include "bmi/bmiidentity.h"
#include "ui/bmi/bmiwindowedit.h"
#include "ui/bmi/frmidentification.h"
#include "ui/bmi/frminput.h"
#include "ui/bmi/lock_secrets.h"
#include "ui/bmi/servicelock.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

#include <algorithm>

namespace tarvo::test {
namespace {

// Message boxes that also note the busy mark and the main window's state.
class StateDialogs : public RecordingDialogs {
public:
    std::vector<std::pair<bool, bool>> busyAndEnabled;
    MsgAnswer messageBox(MsgIcon icon, const QString &text, MsgButtons buttons, MsgAnswer defaultAnswer) override
    {
        busyAndEnabled.emplace_back(CommBusy, MainFormLoaded() && MainForm().isEnabled());
        return RecordingDialogs::messageBox(icon, text, buttons, defaultAnswer);
    }
};

class BmiWindowCommands : public BmiWindowTest {
protected:
    void SetUp() override
    {
        stateDialogs = std::make_shared<StateDialogs>();
        BmiWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        dialogs = stateDialogs;
        SetDialogSeam(dialogs);
        // The lock's key beside the access passwords.
        QFile secrets(SecretsFilePath());
        ASSERT_TRUE(secrets.open(QIODevice::Append));
        secrets.write("[ServiceLock]\nKeyText=" + kTestKeyText.toLatin1() + "\n");
        secrets.close();
        InstallBmiWindowEdit(*main);
        main->mnBMIonlyActive->setChecked(true);
        OpenUserEventsLog();
    }

    // What the program's state was while a dialog showed.
    struct Seen {
        bool busy;
        bool mainEnabled;
        bool timerOn;
    };
    Seen now() const
    {
        const BmiWindow *w = window(3);
        return {CommBusy, main->isEnabled(), w && w->tmrUpdate->isActive()};
    }

    std::shared_ptr<StateDialogs> stateDialogs;

    // Frames of the fault reset and of the EEPROM reads of BMI 3.
    int faultResets() const { return int(sentTo(0x583).size()); }
    QString lastUserEvent() const
    {
        const QStringList lines = userEvents();
        return lines.isEmpty() ? QString() : lines.last();
    }
    int eepromRequests() const
    {
        int n = 0;
        for (const can_frame &f : sentTo(0x522))
            if (f.can_dlc >= 2 && f.data[1] == 0xFF)
                ++n;
        return n;
    }
};

TEST_F(BmiWindowCommands, TheFaultResetKeepsTheBusyMarkWhileTheLockAsks)
{
    setValue(2, 218, 0, 1); // a critical fault: level 1 needs the lock
    BmiWindow *w = open(3);
    ASSERT_NE(w, nullptr);
    w->SelectPage(7);
    ASSERT_NE(w->RowByTag(QStringLiteral("H0218")), nullptr);
    ASSERT_EQ(AccessLevel, 1);

    std::vector<Seen> atLock;
    QStringList challenges;
    dialogs->onDialog = [&](QDialog &d) {
        auto *lock = dynamic_cast<frmDynPwd *>(&d);
        if (!lock)
            return int(QDialog::Rejected);
        atLock.push_back(now());
        challenges << lock->Challenge();
        lock->txtPwdInserita->setText(ComputeResponse(lock->Challenge(), kTestKeyText));
        lock->cmdConfirm_Click();
        return lock->result();
    };
    bench->clearSeen();
    main->RunCommand(QStringLiteral("mnBMIresetFaults"));

    ASSERT_EQ(atLock.size(), 1u);
    EXPECT_TRUE(atLock[0].busy) << "the lock was shown with the busy mark cleared";
    EXPECT_FALSE(atLock[0].mainEnabled);
    ASSERT_EQ(challenges.size(), 1);
    EXPECT_TRUE(challenges[0].startsWith(QStringLiteral("CMU"))) << challenges[0];
    EXPECT_EQ(faultResets(), 1);
    EXPECT_TRUE(dialogs->texts().isEmpty()) << dialogs->texts();
    EXPECT_EQ(lastUserEvent(), QStringLiteral("Faults reset done for ") + BmiDescription(3).trimmed());
    // Read again after the reset: the fault is still active on the bench.
    EXPECT_NE(w->RowByTag(QStringLiteral("H0218")), nullptr);
    EXPECT_FALSE(CommBusy);
    EXPECT_TRUE(main->isEnabled());
    EXPECT_TRUE(w->tabPagine->isEnabled());

    // A wrong answer resets nothing and says so.
    dialogs->onDialog = [&](QDialog &d) {
        auto *lock = dynamic_cast<frmDynPwd *>(&d);
        if (!lock)
            return int(QDialog::Rejected);
        atLock.push_back(now());
        lock->txtPwdInserita->setText(QStringLiteral("WRONG99"));
        lock->cmdConfirm_Click();
        return lock->result();
    };
    bench->clearSeen();
    main->RunCommand(QStringLiteral("mnBMIresetFaults"));
    ASSERT_EQ(atLock.size(), 2u);
    EXPECT_TRUE(atLock[1].busy);
    EXPECT_EQ(faultResets(), 0);
    EXPECT_EQ(dialogs->texts().last(), QStringLiteral("BMI fault reset error!"));
    EXPECT_FALSE(CommBusy);
    EXPECT_TRUE(main->isEnabled());
}

TEST_F(BmiWindowCommands, TheConstantsUpdateLocksTheProgramUntilItsMessage)
{
    BmiWindow *w = open(3);
    ASSERT_NE(w, nullptr);
    ConstantsChanged[3] = true;
    const auto shownBefore = dialogs->shown.size();
    bench->clearSeen();
    main->RunCommand(QStringLiteral("mnBMIupdateConst"));
    ASSERT_EQ(dialogs->shown.size(), shownBefore + 1) << dialogs->texts();
    EXPECT_EQ(dialogs->shown.back().text, QStringLiteral("BMI costants correctly updated!"));
    // The message comes while the wait window shows, the program still locked.
    EXPECT_EQ(dialogs->waitLines.last(), QStringLiteral("Updating BMI constants..."));
    EXPECT_EQ(stateDialogs->busyAndEnabled.back(), std::make_pair(true, false));
    EXPECT_EQ(sentTo(0x581).size(), 1u);
    EXPECT_FALSE(ConstantsChanged[3]);
    EXPECT_EQ(lastUserEvent(), QStringLiteral("BMI 3 - BMI constants updated"));
    EXPECT_FALSE(CommBusy);
    EXPECT_TRUE(main->isEnabled());
    EXPECT_TRUE(w->cmdUpdate->isEnabled());

    // While another exchange runs the command does nothing at all.
    ConstantsChanged[3] = true;
    bench->clearSeen();
    CommBusy = true;
    main->RunCommand(QStringLiteral("mnBMIupdateConst"));
    CommBusy = false;
    EXPECT_TRUE(sentTo(0x581).empty());
    EXPECT_TRUE(ConstantsChanged[3]);
    EXPECT_EQ(dialogs->shown.size(), shownBefore + 1);
}

TEST_F(BmiWindowCommands, TheIdentificationTalksToTheWindowsBmiUnlessAnExchangeRuns)
{
    BmiWindow *w = open(3);
    ASSERT_NE(w, nullptr);
    std::vector<int> indices;
    std::vector<Seen> atDialog;
    dialogs->onDialog = [&](QDialog &d) {
        if (auto *id = dynamic_cast<frmEEPROMvers *>(&d)) {
            indices.push_back(id->BusIndex());
            atDialog.push_back(now());
        }
        return int(QDialog::Rejected);
    };
    bench->clearSeen();
    main->RunCommand(QStringLiteral("mnBMIEEPROMvers"));
    EXPECT_EQ(indices, std::vector<int>{2});
    EXPECT_EQ(eepromRequests(), 2); // the versions and the code
    ASSERT_EQ(atDialog.size(), 1u);
    EXPECT_FALSE(atDialog[0].timerOn);
    EXPECT_TRUE(w->tmrUpdate->isActive()); // back on after the dialog
    EXPECT_FALSE(CommBusy);

    // During another exchange (a BMI reset's wait) nothing is read or shown.
    bench->clearSeen();
    CommBusy = true;
    main->RunCommand(QStringLiteral("mnBMIEEPROMvers"));
    CommBusy = false;
    EXPECT_EQ(indices.size(), 1u);
    EXPECT_EQ(eepromRequests(), 0);
}

// ---- A new BMI number through the window's edit -----------------------------------------------------

TEST_F(BmiWindowCommands, ANewNumberResetsTheBmiThereWithItsOwnVersionThenRescansTwoSecondsLater)
{
    ASSERT_TRUE(BmiSetAccessLevel(2, false));
    ASSERT_GE(BmiSwVersion[2], 21); // BMI 3 runs new software
    ASSERT_EQ(BmiSwVersion[6], 0);  // nobody was scanned at 7
    BmiWindow *w = open(3);
    ASSERT_NE(w, nullptr);
    w->SelectPage(2);
    QTreeWidgetItem *row = w->RowByTag(QStringLiteral("H0351"));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(CellState(row), ValueState::Normal);
    w->lstvwValori->setCurrentItem(row);

    std::vector<std::pair<std::int64_t, QString>> rescans;
    main->SetRescanHandler([&](bool full, const QString &list) {
        rescans.emplace_back(ClockSeam().monotonicMs(), QStringLiteral("%1 ").arg(full) + list);
    });
    dialogs->onDialog = [](QDialog &d) {
        auto *input = dynamic_cast<frmInput *>(&d);
        if (!input)
            return int(QDialog::Rejected);
        input->txtVal->setText(QStringLiteral("7"));
        input->cmdWrite_Click();
        return input->result();
    };
    bench->clearSeen();
    w->EditSelectedValue();
    const std::int64_t handlerEnd = ClockSeam().monotonicMs();

    // The reset went to number 7 on the new identifiers of BMI 3's software.
    const auto resetTo7 = [](const std::vector<can_frame> &frames) {
        return std::count_if(frames.begin(), frames.end(), [](const can_frame &f) {
            return f.can_dlc == 2 && f.data[0] == 0xFF && f.data[1] == 7;
        });
    };
    EXPECT_EQ(resetTo7(sentTo(0x581)), 1);
    EXPECT_EQ(resetTo7(sentTo(0x081)), 0);
    // The rescan waits for the handler's end, then 2 s.
    EXPECT_TRUE(rescans.empty());
    QElapsedTimer waited;
    waited.start();
    while (rescans.empty() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(rescans.size(), 1u);
    EXPECT_GE(rescans[0].first - handlerEnd, 2000);
    EXPECT_EQ(rescans[0].second, QStringLiteral("1 ") + kAllBmiNumbers);
    EXPECT_TRUE(MultiBmiSystem);
    main->SetRescanHandler(nullptr);
}

} // namespace
} // namespace tarvo::test
