// The last-20-errors page over the Teq gateway (the bench's gateway on a
// pseudo-terminal): the page is read in two long messages of 30 and 11
// requests; when the first one brings no answers every slot still lands in its
// own row and nothing is written past row 20.

#include "gatewayfixture.h"

#include "can/gatewayteq.h"
#include "dictionary/datapool.h"
#include "ui/bmi/frmbmi.h"
#include "ui/bmi/valuecell.h"

#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>

namespace tarvo::test {
namespace {

// Records in a long message: identifier (2 bytes), length, data; then 00 00.
int recordsIn(const std::vector<std::uint8_t> &message)
{
    int n = 0;
    for (std::size_t at = 0; at + 3 <= message.size(); at += 3 + message[at + 2]) {
        if (message[at] == 0 && message[at + 1] == 0)
            break;
        ++n;
    }
    return n;
}

class ErrorStackGateway : public GatewayProgramTest {
protected:
    std::vector<bmisim::SimBmi> Bmis() override
    {
        std::vector<bmisim::SimBmi> bmis = GatewayProgramTest::Bmis();
        bmisim::SimBmi &b = bmis[0];
        b.variables[420] = {bmisim::kTypeU16, 500, 0, 2};
        for (int k = 1; k <= 20; ++k) {
            b.variables[std::uint16_t(296 + k)] = {bmisim::kTypeU8, k, 0, 2};
            b.variables[std::uint16_t(595 + k)] = {bmisim::kTypeU16, 500 - k, 0, 2};
        }
        return bmis;
    }
    void SetUp() override
    {
        GatewayProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        storeSerialGateway();
        answerStartUpDialogs();
        Main();
        ASSERT_TRUE(ends.empty());
        ASSERT_EQ(CanHardwareType, 102);
    }
    std::vector<int> longMessages() const
    {
        std::vector<int> out;
        for (const auto &r : gateway.received())
            if (r.type == TeqWireType::Long)
                out.push_back(recordsIn(r.payload));
        return out;
    }

};

TEST_F(ErrorStackGateway, AFirstMessageWithoutAnswersKeepsEverySlotInItsRow)
{
    frmMain &main = MainForm();
    FindTreeNode(main.treeBMI, QStringLiteral("BMI01"))->setExpanded(true);
    main.treeBMI_NodeClick(FindTreeNode(main.treeBMI, QStringLiteral("BMI01_PAG09")));
    auto *w = dynamic_cast<BmiWindow *>(BmiWindows[1]);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->lstvwValori->topLevelItemCount(), 40);
    const auto name = [w](int r) { return w->lstvwValori->topLevelItem(r - 1)->text(kUnitColumn); };
    const auto date = [w](int r) { return w->lstvwValori->topLevelItem(r - 1)->text(kValueColumn); };

    std::atomic<int> messages{0};
    gateway.setLongHook([&messages](const std::vector<std::uint8_t> &, std::vector<std::uint8_t> &answer) {
        if (++messages != 1)
            return false;
        answer = {0, 0}; // the first one is answered with no record at all
        return true;
    });
    gateway.clearReceived();
    w->cmdUpdate->click();
    // The day counter and rows 1..29's entries, then rows 30..40's.
    EXPECT_EQ(longMessages(), (std::vector<int>{30, 11}));
    const QString failure = date(1);
    EXPECT_TRUE(failure.startsWith(QLatin1Char('['))) << failure;
    for (int k = 1; k <= 20; ++k) {
        SCOPED_TRACE(k);
        // Slots 16..20 came with the second message: their names, and no
        // date without the day counter.
        EXPECT_EQ(name(k).trimmed(), k >= 16 ? BmiErrorCodeText(k) : QString());
        EXPECT_EQ(date(k), failure);
        EXPECT_EQ(CellState(w->lstvwValori->topLevelItem(k - 1)), ValueState::Error);
    }
    for (int r = 21; r <= 40; ++r) {
        EXPECT_EQ(name(r).trimmed(), QString()) << r;
        EXPECT_EQ(date(r), QString()) << r;
    }
    EXPECT_FALSE(CommBusy);
    EXPECT_TRUE(dialogs->texts().isEmpty()) << dialogs->texts();

    // Answered again: every slot with its name and its date, in black.
    w->cmdUpdate->click();
    for (int k = 1; k <= 20; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(name(k), BmiErrorCodeText(k));
        EXPECT_EQ(date(k), ClockSeam().now().date().addDays(-k).toString(QStringLiteral("dd/MM/yyyy")));
        EXPECT_EQ(CellState(w->lstvwValori->topLevelItem(k - 1)), ValueState::Normal);
    }
}

} // namespace
} // namespace tarvo::test
