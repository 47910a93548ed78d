// The system commands in the program against the bench: System Enable from
// its node until the node, the exit ends it; the BMI reset of the chosen
// BMIs; each BMI's isolation test by its software; a hardware test's command
// as the BMI takes it.

#include "appfixture.h"

#include "bmi/hwtests.h"
#include "dictionary/datapool.h"
#include "ui/dialogs/frmselectbmis.h"
#include "ui/main/systemcommands.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTreeWidget>

namespace tarvo::test {
namespace {

class SystemOnBench : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        SetShutdownHooks({});
        SysEnableActive = false;
        SysEnableMask = 0;
        logInOnBench();
        if (HasFatalFailure())
            return;
        main = &MainForm();
        main->SetAutoStoreHandler([] {});
        main->PopolaTreeView(false, QStringLiteral("1-2-3"));
        main->SetCommandHandler(QStringLiteral("mnSystemRescan"), [this] { ++rescans; });
        bench->clearSeen();
    }
    void TearDown() override
    {
        UnloadSelectBMIsForm();
        SysEnableActive = false;
        SysEnableMask = 0;
        ProgramTest::TearDown();
    }
    std::vector<bmisim::SimBmi> Bmis() override
    {
        bmisim::SimBmi old = IdentityBmi(3, 45);
        old.variables[550] = bmisim::SimVariable{0, 1, 0, 2}; // System Enable on
        return {IdentityBmi(1), IdentityBmi(2), old};
    }

    QTreeWidgetItem *node(const QString &key) { return FindTreeNode(main->treeBMI, key); }
    // The selection dialog ticks these BMIs and confirms.
    void choose(std::vector<int> numbers)
    {
        dialogs->onDialog = [numbers](QDialog &d) {
            auto &dlg = dynamic_cast<frmSelectBMIs &>(d);
            for (QCheckBox *box : dlg.chkBMI)
                box->setChecked(false);
            for (int n : numbers)
                dlg.chkBMI[std::size_t(n - 1)]->setChecked(true);
            dlg.cmdOk->click();
            return 1;
        };
    }
    // What one BMI of the bench took of the System Enable frames, once the
    // bench has seen `atLeast` of them.
    bmisim::SimRecord record(int index, int atLeast = 0)
    {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const bmisim::SimRecord r = bench->bmi(index)->record;
            if (r.sysEnableFrames >= atLeast || waited.elapsed() > 2000)
                return r;
            ::poll(nullptr, 0, 5);
        }
    }

    frmMain *main = nullptr;
    int rescans = 0;
};

TEST_F(SystemOnBench, SystemEnableKeepsTheChosenBmisUntilTheNodeAndTheExit)
{
    dialogs->answers = {MsgAnswer::Yes};
    choose({1, 3});
    emit main->treeBMI->itemClicked(node(QStringLiteral("SYSENABLE")), 0);
    ASSERT_TRUE(SysEnableActive);
    EXPECT_EQ(SysEnableMask, 0b101);

    for (int cycle = 0; cycle < 3; ++cycle) {
        WaitMs(301);
        tmrSysEnab_Timer();
    }
    EXPECT_EQ(record(0, 3).sysEnableFrames, 3);
    EXPECT_EQ(record(2, 3).lastSysEnable, (std::array<std::uint8_t, 3>{0, 0, 1}));
    EXPECT_EQ(record(1).sysEnableFrames, 0);

    // The node again: the disable frames.
    emit main->treeBMI->itemClicked(node(QStringLiteral("SYSENABLE")), 0);
    EXPECT_FALSE(SysEnableActive);
    EXPECT_EQ(record(0, 4).lastSysEnable, (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(TreeNodeImage(node(QStringLiteral("SYSENABLE"))), "SYSDISABLE");

    // On again, then the exit ends it.
    dialogs->answers = {MsgAnswer::Yes};
    choose({2});
    emit main->treeBMI->itemClicked(node(QStringLiteral("SYSENABLE")), 0);
    ASSERT_TRUE(SysEnableActive);
    WaitMs(301);
    tmrSysEnab_Timer();
    ASSERT_EQ(record(1, 1).lastSysEnable[2], 1);
    ExitApplication();
    EXPECT_EQ(ends, std::vector<int>{0});
    EXPECT_FALSE(SysEnableActive);
    EXPECT_EQ(record(1, 2).lastSysEnable, (std::array<std::uint8_t, 3>{0, 0, 0}));
}

TEST_F(SystemOnBench, ResetOfTheChosenBmisThenTheRescan)
{
    dialogs->answers = {MsgAnswer::Yes};
    choose({2, 3});
    emit main->treeBMI->itemClicked(node(QStringLiteral("RST")), 0);
    QElapsedTimer waited;
    waited.start();
    while ((bench->bmi(1)->record.bmiResets < 1 || bench->bmi(2)->record.bmiResets < 1) && waited.elapsed() < 2000)
        ::poll(nullptr, 0, 5);
    EXPECT_EQ(bench->bmi(0)->record.bmiResets, 0);
    EXPECT_EQ(bench->bmi(1)->record.bmiResets, 1);
    EXPECT_EQ(bench->bmi(2)->record.bmiResets, 1);
    EXPECT_EQ(rescans, 1);
    QStringList events;
    for (const QString &line : ReadTextFile(ProgramPath(QStringLiteral("UserEvents.log"))))
        events << line.mid(9);
    EXPECT_EQ(events, (QStringList{"BMI2:BMI has been reset ", "BMI3:BMI has been reset "}));
}

TEST_F(SystemOnBench, EachBmiGetsTheIsolationTestOfItsSoftware)
{
    // BMI 3 (software 45): the four phases.
    dialogs->answers = {MsgAnswer::Yes};
    emit main->treeBMI->itemClicked(node(QStringLiteral("BMI03_PAG12")), 0);
    const bmisim::SimRecord old = record(2, 30);
    EXPECT_GE(old.sysEnableFrames, 30);
    EXPECT_EQ(old.lastSysEnable[1], 0); // ends with the flag off
    EXPECT_FALSE(CommBusy);

    // BMI 1 (current software): its own request, 727 := 1.
    bench->setVariable(0, 727, bmisim::SimVariable{0, 0, 0, 1});
    dialogs->answers = {MsgAnswer::Yes};
    emit main->treeBMI->itemClicked(node(QStringLiteral("BMI01_PAG12")), 0);
    EXPECT_EQ(bench->variable(0, 727)->value, 1);
    EXPECT_EQ(dialogs->texts().last(), "Isolation test result can be checked!");
}

TEST_F(SystemOnBench, HardwareTestCommandsReachTheBmi)
{
    bench->setVariable(1, 757, bmisim::SimVariable{0, 0, 0, 1});
    RunPwmHeaterTest(1, 1);
    const auto commands = bench->bmi(1)->record.hwCommands;
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), (std::pair<std::uint16_t, std::int64_t>{757, 1}));
    EXPECT_TRUE(dialogs->shown.empty());
}

} // namespace
} // namespace tarvo::test
