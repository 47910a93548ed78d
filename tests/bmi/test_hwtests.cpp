// The hardware tests against a scripted BMI that keeps its variables: the
// frames written and their timing, the failed starts, the DC heater's
// conditions and expected current, and the verdict reads.

#include "bmi_fixture.h"

#include "bmi/bmibatch.h"
#include "bmi/hwtests.h"
#include "ui/dialogs/frmattesa.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <map>
#include <set>

namespace tarvo::test {
namespace {

// Watches what the tests show instead of the wait window.
class RecordingDisplay : public WaitDisplay {
public:
    // The bar handed to the code under test. Its range and final value are checked after a run,
    // e.g. maximum 28000 for a 28 s wait.
    QProgressBar progress;
    // Every text passed to setAction, in order, so a test can compare the first and the last text
    // shown during a run.
    QStringList actions;
    // Counted so a test can check the window opened and closed once per run, even when nothing is
    // sent on the bus.
    int opens = 0;
    int closes = 0;
    void open() override { ++opens; }
    void setAction(const QString &text) override { actions << text; }
    QProgressBar *bar() override { return &progress; }
    void close() override { ++closes; }
};

// Records the main window's enabled state as asked for.
class EnableUi : public RecordingUi {
public:
    // Each call is appended, so {false, true} shows the main window was disabled for the operation
    // and enabled again afterwards.
    std::vector<bool> enabled;
    void setMainEnabled(bool e) override { enabled.push_back(e); }
};

// One written value as seen on the bus. atMs is kept for timing checks but left out of operator==,
// so expected lists put 0 there and only handle and value are compared.
struct Write {
    int handle;
    std::int64_t value;
    std::int64_t atMs;
    bool operator==(const Write &o) const { return handle == o.handle && value == o.value; }
};
// Lets gtest print a Write as handle:=value when a comparison of write lists fails.
std::ostream &operator<<(std::ostream &os, const Write &w) { return os << w.handle << ":=" << w.value; }

class HwTests : public BmiTest {
protected:
    void SetUp() override
    {
        BmiTest::SetUp();
        // Routes the wait window to `display` so no real form opens.
        // TestsShowThemselvesInTheWaitWindow clears this seam to watch the real form instead.
        SetWaitDisplaySeam(&display);
        SetLinkUiSeam(&enableUi);
        // A BMI whose DC heater may be tested.
        values = {{442, 0},    {471, 0},   {459, 1},   {487, 600}, {463, 2500}, {462, 0},
                  {479, 1},    {265, 0},   {567, 2000}, {520, 5200}, {531, 385}, {474, 1},
                  {760, 0},    {761, 1},   {762, 0}};
        // Scripted BMI. Request id 0x520+index selects BMI 0..15, and any other id gets no answer.
        // A two-byte request is a read, answered with type 6 and the stored value unless the
        // handle is in `unreadable`. A longer request is a write of data[3], or 0 when that byte
        // is absent. It is stored and echoed with the request's own type byte, unless `refuse`
        // says no, in which case nothing is stored or answered.
        peer->respond = [this](const BusFrame &req) -> std::vector<BusFrame> {
            // E.g. id 0x523 gives index 3, the BMI addressed by RaiseSwitchOffError(3).
            const int index = req.id - 0x520;
            if (index < 0 || index > 15)
                return {};
            const int handle = HandleOf(req);
            BusFrame a;
            if (req.data.size() == 2) {
                if (unreadable.count(handle))
                    return {};
                a = ValueAnswer(index, std::uint16_t(handle), 6, values[handle]);
            } else {
                const std::int64_t v = req.data.size() > 3 ? req.data[3] : 0;
                if (refuse && refuse(handle, v))
                    return {};
                // Storing accepted writes lets later reads see them, so a read of a command handle
                // after its write returns the new value.
                values[handle] = v;
                a = ValueAnswer(index, std::uint16_t(handle), req.data[2], v);
            }
            // Each answer arrives 3 ms after its request, so every exchange moves the fake clock
            // forward.
            a.delayMs = 3;
            return {a};
        };
    }
    void TearDown() override
    {
        SetWaitDisplaySeam(nullptr);
        BmiTest::TearDown();
    }

    // The writes sent, in order.
    std::vector<Write> writes() const
    {
        // Frames longer than two bytes are writes; a write without a fourth byte counts as value
        // 0, the same rule the scripted BMI applies.
        std::vector<Write> out;
        for (const BusFrame &f : peer->sent)
            if (f.data.size() > 2)
                out.push_back({HandleOf(f), f.data.size() > 3 ? f.data[3] : 0, f.atMs});
        return out;
    }
    // The handles of the requests, reads and writes alike, in order.
    std::vector<int> requests() const
    {
        // Reads and writes are mixed here, so a handle that is read and then written appears
        // twice.
        std::vector<int> out;
        for (const BusFrame &f : peer->sent)
            out.push_back(HandleOf(f));
        return out;
    }
    // The texts of all message boxes shown, in order, without icons or buttons.
    QStringList messages()
    {
        QStringList out;
        for (const auto &m : dialogs->shown)
            out << m.text;
        return out;
    }

    // Handle to current value of the scripted BMI. Reads return it, accepted writes overwrite it,
    // and tests change entries to break single DC heater conditions.
    std::map<int, std::int64_t> values;
    // Handles whose reads get no answer; writes to them are still answered.
    std::set<int> unreadable;
    // When set and returning true for a write, that write gets no answer and its value is not
    // stored.
    std::function<bool(int handle, std::int64_t value)> refuse;
    RecordingDisplay display;
    EnableUi enableUi;
};

// ---- Switch-off error and isolation request ------------------------------------------

TEST_F(HwTests, SwitchOffAndIsolationRequestWriteTheirBitAndTellTheOutcome)
{
    struct Case {
        const char *name;
        void (*run)(std::int16_t);
        int handle;
        bool refused;
        MsgIcon icon;
        const char *text;
        std::int64_t minMs, maxMs;
    };
    // Each operation runs once accepted and once refused. An accepted switch-off ends within 1 s
    // and an accepted isolation request waits 6 to 7 s. A refused one ends within 5 s with an
    // error message.
    const Case cases[] = {
        {"switch-off", RaiseSwitchOffError, 676, false, MsgIcon::Information, "Switch-off error raised!", 0, 999},
        {"switch-off refused", RaiseSwitchOffError, 676, true, MsgIcon::Error,
         "Error while raising the switch-off error!", 0, 5000},
        {"isolation", RequestIsolationTest, 727, false, MsgIcon::Information, "Isolation test result can be checked!",
         6000, 6999},
        {"isolation refused", RequestIsolationTest, 727, true, MsgIcon::Error,
         "Error while raising the isolation test request!", 0, 5000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        peer->sent.clear();
        dialogs->shown.clear();
        enableUi.enabled.clear();
        // Capturing the case lets the scripted BMI refuse or accept according to the case being
        // run.
        refuse = [&c](int, std::int64_t) { return c.refused; };
        // The answer a refused case's BMI still owes is given up two frame
        // waits after its request: each case starts after that.
        clock->ms += 2 * SynchTimeMs;
        const std::int64_t t0 = now();
        c.run(3);
        // Exactly one write of 1 to the case's handle, sent with id 0x523 because the operation
        // was run for BMI 3.
        ASSERT_EQ(writes(), (std::vector<Write>{{c.handle, 1, 0}}));
        EXPECT_EQ(peer->sent.front().id, 0x523);
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0].text, QString::fromLatin1(c.text));
        EXPECT_EQ(dialogs->shown[0].icon, c.icon);
        EXPECT_GE(now() - t0, c.minMs);
        EXPECT_LE(now() - t0, c.maxMs);
        // The main window is disabled during the operation and enabled again afterwards, refused
        // or not; the wait window is never opened.
        EXPECT_EQ(enableUi.enabled, (std::vector<bool>{false, true}));
        EXPECT_EQ(display.opens, 0);
    }
}

// ---- Fan test -----------------------------------------------------------------------------

TEST_F(HwTests, FanTestAnsweredNoSendsNothing)
{
    // The confirmation is answered No, so the test must end before anything goes on the bus.
    dialogs->answers = {MsgAnswer::No};
    RunFanTest(0);
    EXPECT_TRUE(peer->sent.empty());
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, "Do you confirm the Fan test execution?");
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Question);
    EXPECT_EQ(dialogs->shown[0].buttons, MsgButtons::YesNo);
    // The wait window still opens with the fan text and closes once, and less than a second
    // passes.
    EXPECT_EQ(display.actions, QStringList{"Fan test in progress..."});
    EXPECT_EQ(display.opens, 1);
    EXPECT_EQ(display.closes, 1);
    EXPECT_LT(now(), 1000);
}

TEST_F(HwTests, FanTestPulsesTheCommandAndWaitsForTheRun)
{
    dialogs->answers = {MsgAnswer::Yes};
    RunFanTest(2);
    const auto w = writes();
    // One write of 1 to handle 675, then three writes of 0, all on id 0x522 because the test was
    // run for BMI 2.
    ASSERT_EQ(w, (std::vector<Write>{{675, 1, 0}, {675, 0, 0}, {675, 0, 0}, {675, 0, 0}}));
    for (const BusFrame &f : peer->sent)
        EXPECT_EQ(f.id, 0x522);
    // The command stays on for a second, then the BMI runs for 28 s.
    EXPECT_GE(w[1].atMs - w[0].atMs, 1000);
    EXPECT_LT(w[1].atMs - w[0].atMs, 1200);
    // The 28 s run is counted from the last write. The bar spans 0..28000 ms and is near its end
    // when the test returns.
    EXPECT_GE(now() - w[3].atMs, 28000);
    EXPECT_EQ(display.progress.minimum(), 0);
    EXPECT_EQ(display.progress.maximum(), 28000);
    EXPECT_GE(display.progress.value(), 27000);
    EXPECT_EQ(messages(), QStringList{"Do you confirm the Fan test execution?"});
    EXPECT_EQ(display.closes, 1);
}

// A refused start is followed by two writes of 0 instead of three. A refused stop still gives all
// four writes. Both show the error message and skip the 28 s run.
TEST_F(HwTests, RefusedFanWritesClearTheCommandAndSkipTheRun)
{
    struct Case {
        const char *name;
        std::function<bool(int, std::int64_t)> refuse;
        std::vector<Write> expected;
    };
    const Case cases[] = {
        {"start refused", [](int, std::int64_t v) { return v == 1; }, {{675, 1, 0}, {675, 0, 0}, {675, 0, 0}}},
        {"stop refused", [](int, std::int64_t v) { return v == 0; },
         {{675, 1, 0}, {675, 0, 0}, {675, 0, 0}, {675, 0, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        peer->sent.clear();
        dialogs->shown.clear();
        dialogs->answers = {MsgAnswer::Yes};
        refuse = c.refuse;
        const std::int64_t t0 = now();
        RunFanTest(0);
        EXPECT_EQ(writes(), c.expected);
        EXPECT_EQ(messages(),
                  (QStringList{"Do you confirm the Fan test execution?", "Error while executing the Fan test!"}));
        EXPECT_EQ(dialogs->shown.back().icon, MsgIcon::Error);
        EXPECT_LT(now() - t0, 28000);
    }
}

// ---- PWM tests -----------------------------------------------------------------------------

TEST_F(HwTests, PwmTestsStartTheirOutputAndWaitForTheRun)
{
    struct Case {
        std::int16_t kind;
        int handle;
        const char *text;
    };
    // Kinds 1 and 2 write handles 757 and 758; the test is run for BMI 1, so frames use id 0x521.
    const Case cases[] = {
        {1, 757, "pin 12 test run...PWM 50% (10s)-> PWM 100% (10s) -> PWM 0% (10s)"},
        {2, 758, "pin 13 test run...PWM 50% (10s)-> PWM 100% (10s) -> PWM 0% (10s)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        peer->sent.clear();
        display.actions.clear();
        RunPwmHeaterTest(1, c.kind);
        const auto w = writes();
        ASSERT_EQ(w, (std::vector<Write>{{c.handle, 1, 0}}));
        EXPECT_EQ(peer->sent.front().id, 0x521);
        // After the single write the test waits between 28 and 29 s and shows no message box.
        EXPECT_GE(now() - w[0].atMs, 28000);
        EXPECT_LT(now() - w[0].atMs, 29000);
        EXPECT_EQ(display.actions, QStringList{QString::fromLatin1(c.text)});
        EXPECT_EQ(display.progress.maximum(), 28000);
        EXPECT_TRUE(dialogs->shown.empty());
    }
    // One open and one close per run, two runs.
    EXPECT_EQ(display.opens, 2);
    EXPECT_EQ(display.closes, 2);
}

TEST_F(HwTests, TestsShowThemselvesInTheWaitWindow)
{
    // Without the seam the real wait form is used, so its label, bar and visibility can be read
    // while the test runs.
    SetWaitDisplaySeam(nullptr);
    QString textAtStart;
    int maxAtStart = 0;
    bool visible = false;
    // Wraps the scripted BMI. At the write to 758 it captures the form's state, then answers as
    // before.
    auto bmi = peer->respond;
    peer->respond = [&, bmi](const BusFrame &req) {
        if (HandleOf(req) == 758 && req.data.size() > 2) {
            textAtStart = WaitForm().lblDoing->text();
            maxAtStart = WaitForm().progbarDoing->maximum();
            visible = WaitForm().isVisible();
        }
        return bmi(req);
    };
    RunPwmHeaterTest(0, 2);
    EXPECT_EQ(textAtStart, "pin 13 test run...PWM 50% (10s)-> PWM 100% (10s) -> PWM 0% (10s)");
    EXPECT_EQ(maxAtStart, 28000);
    EXPECT_TRUE(visible);
    // The form is unloaded again once the test returns.
    EXPECT_FALSE(WaitFormLoaded());
}

TEST_F(HwTests, FailedStartWritesTheCommandBackToZero)
{
    // Every write of 1 is refused. Each kind, the DC heater 759 included (its conditions pass with
    // the base values), then writes 0 back and shows one error without waiting the run.
    refuse = [](int, std::int64_t v) { return v == 1; };
    for (auto [kind, handle] : {std::pair{1, 757}, std::pair{2, 758}, std::pair{3, 759}}) {
        SCOPED_TRACE(kind);
        peer->sent.clear();
        dialogs->shown.clear();
        const std::int64_t t0 = now();
        RunPwmHeaterTest(0, std::int16_t(kind));
        const auto w = writes();
        ASSERT_EQ(w, (std::vector<Write>{{handle, 1, 0}, {handle, 0, 0}}));
        EXPECT_EQ(messages(), QStringList{"Error while executing the PWM or DCheater test!"});
        EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);
        EXPECT_LT(now() - t0, 28000);
    }
}

TEST_F(HwTests, UnknownKindOnlyShowsTheWaitWindow)
{
    // Kind 4 matches no output: nothing is sent and no message is shown, but the wait window still
    // opens and closes.
    RunPwmHeaterTest(0, 4);
    EXPECT_TRUE(peer->sent.empty());
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(display.opens, 1);
    EXPECT_EQ(display.closes, 1);
}

// ---- DC heater --------------------------------------------------------------------------------

TEST(HwTestTexts, ExpectedCurrentIsPowerOverVoltsRoundedToFourDecimals)
{
    struct Case {
        int power, voltageRaw;
        std::int64_t units; // ten-thousandths of an ampere
    };
    // The raw voltage counts tenths of a volt: 2000 / 520.0 = 3.846153… gives 38462, and 1000 /
    // 400.0 = 2.5 gives 25000. 1 / 6.4 = 0.15625 rounds down to the even 1562, while 3 / 6.4 =
    // 0.46875 rounds up to the even 4688.
    const Case cases[] = {
        {2000, 5200, 38462}, // 3.846153...
        {1000, 4000, 25000},
        {1, 64, 1562},       // 0.15625: a half goes to the even neighbour
        {3, 64, 4688},       // 0.46875
        {0, 3000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.power);
        const auto a = ExpectedHeaterCurrent(Fixed4(c.power), Fixed4(c.voltageRaw));
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->units(), c.units);
    }
    // A zero voltage gives no expected current at all rather than a division by zero.
    EXPECT_FALSE(ExpectedHeaterCurrent(Fixed4(2000), Fixed4(0)).has_value());
}

TEST_F(HwTests, DcHeaterRefusalsNameTheFirstReason)
{
    struct Case {
        std::map<int, std::int64_t> change;
        const char *reason;
    };
    // Each case changes the base values so one or more conditions fail. With several failures only
    // the first in the listed order is named. E.g. 442 at 80 with 487 at 10 names AC voltage, and
    // 459 at 0 with 487 at 50 names the heating reason rather than SOC.
    const Case cases[] = {
        {{{442, 80}}, "Disconnect AC voltage"},
        {{{442, 80}, {487, 10}}, "Disconnect AC voltage"},
        {{{471, 1}}, "Cooling_fan must be not active"},
        {{{459, 0}, {487, 50}}, "heating not possible, e.g. temperature not available.."},
        {{{487, 50}}, "DC heater disabled if SOC <= 5%"},
        {{{487, 50}, {265, 1}}, "DC heater disabled if SOC <= 5%"},
        {{{463, 2350}}, "DC heater disabled if Batt Temp too low"},
        {{{462, 1}}, "DC heater disabled if Batt voltage too low"},
        {{{479, 0}}, "DC heater disabled if Disconnection relay open"},
        {{{265, 1}}, "DC heater not active because of with error"},
        // Outside the listed reasons: refused without a second message.
        {{{479, 2}}, nullptr},
    };
    // Each case starts from the base values, so changes from one case do not carry into the next.
    const auto base = values;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason ? c.reason : "no reason");
        values = base;
        for (auto [h, v] : c.change)
            values[h] = v;
        peer->sent.clear();
        dialogs->shown.clear();
        RunPwmHeaterTest(0, 3);
        // A refusal writes nothing. The general message comes first and the reason second, all
        // with the error icon.
        EXPECT_TRUE(writes().empty());
        QStringList expected{"Conditions to activate DC heater test not verified"};
        if (c.reason)
            expected << QString::fromLatin1(c.reason);
        EXPECT_EQ(messages(), expected);
        for (const auto &m : dialogs->shown)
            EXPECT_EQ(m.icon, MsgIcon::Error);
    }
}

TEST_F(HwTests, DcHeaterReadsInOrderStartsAndMonitorsFor28Seconds)
{
    RunPwmHeaterTest(0, 3);
    const auto req = requests();
    ASSERT_GE(req.size(), 14u);
    // Power 567 and voltage 520 are read first for the expected current, then the conditions 442
    // to 265. Two requests to 759 follow, one of them the only write, and then the loop's reads.
    EXPECT_EQ(std::vector<int>(req.begin(), req.begin() + 14),
              (std::vector<int>{567, 520, 442, 471, 459, 487, 463, 462, 479, 265, 759, 759, 531, 474}));
    // One start, never written back: the BMI ends the test itself.
    const auto w = writes();
    ASSERT_EQ(w, (std::vector<Write>{{759, 1, 0}}));
    // The loop reads the current and the command state until the run is over.
    int loopReads = 0;
    // From the twelfth request on, the loop alternates the current 531 at even positions with the
    // command state 474 at odd ones.
    for (std::size_t i = 12; i < req.size(); ++i) {
        EXPECT_EQ(req[i], i % 2 == 0 ? 531 : 474);
        ++loopReads;
    }
    EXPECT_GT(loopReads, 10);
    // sent[2] is the read of 442, the first condition.
    const std::int64_t start = peer->sent[2].atMs; // the clock was taken before the first condition read
    EXPECT_GE(now() - start, 28000);
    // The last loop read falls within 28.1 s of that start.
    EXPECT_LT(peer->sent.back().atMs - start, 28100);
    EXPECT_FALSE(CommError);
    EXPECT_TRUE(dialogs->shown.empty());
    ASSERT_GE(display.actions.size(), 2);
    // 2000 / 520.0 gives 3.8462A. The current read 385 is shown as 3.85A, so 531 counts hundredths
    // of an ampere.
    EXPECT_EQ(display.actions.front(), "DC heater test in progress...3.8462A expected in DCheater");
    EXPECT_EQ(display.actions.back(),
              "DC heater test in progress...3.8462A expected in DCheater; measured = 3.85A");
    EXPECT_GT(display.progress.value(), 27000);
    EXPECT_LE(display.progress.value(), 28000);
    EXPECT_EQ(display.closes, 1);
}

TEST_F(HwTests, DcHeaterCommandOffShowsZeroExpected)
{
    // With the command state read as 0 the expected part reads " 0A", and a current of 7 shows as
    // 0.07A.
    values[474] = 0;
    values[531] = 7;
    RunPwmHeaterTest(0, 3);
    EXPECT_EQ(display.actions.back(), "DC heater test in progress... 0A expected in DCheater; measured = 0.07A");
}

TEST_F(HwTests, DcHeaterWithoutExpectedCurrentAsksToCheckIt)
{
    struct Case {
        const char *name;
        int unreadableHandle;
        std::int64_t voltage;
        bool commError;
    };
    // "voltage not read" and "power not read" leave a read unanswered and set CommError. A zero
    // voltage gives no expected current without a comm error. Handle -1 matches no request.
    const Case cases[] = {
        {"voltage not read", 520, 5200, true},
        {"power not read", 567, 5200, true},
        {"voltage zero", -1, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        peer->sent.clear();
        display.actions.clear();
        unreadable = {c.unreadableHandle};
        values[520] = c.voltage;
        RunPwmHeaterTest(0, 3);
        EXPECT_EQ(CommError, c.commError);
        ASSERT_GE(display.actions.size(), 2);
        EXPECT_EQ(display.actions.front(), "DC heater test in progress...check consistency of DCheater current");
        EXPECT_EQ(display.actions.back(),
                  "DC heater test in progress...check consistency of DCheater current; measured = 3.85A");
        // Without an expected current the command state is not read.
        const auto req = requests();
        // Without an expected current 474 is never read, but the start write to 759 still happens.
        EXPECT_EQ(std::count(req.begin(), req.end(), 474), 0);
        EXPECT_EQ(writes(), (std::vector<Write>{{759, 1, 0}}));
    }
}

TEST_F(HwTests, DcHeaterWithUnreadConditionsAsksBeforeStarting)
{
    // The question lists each unread condition with its handle, in the order the conditions are
    // read.
    const QString question = QStringLiteral(
        "Conditions not read: battery temperature (463), disconnection relay (479)\n"
        "Start the DC heater test without verified conditions?");
    struct Case {
        const char *name;
        std::map<int, std::int64_t> change;
        MsgAnswer answer;
        QStringList messages;
        bool started;
    };
    const Case cases[] = {
        {"answered No", {}, MsgAnswer::No, {question}, false},
        {"answered Yes", {}, MsgAnswer::Yes, {question}, true},
        // A condition read and not met refuses before any question.
        {"read one not met", {{442, 230}}, MsgAnswer::Yes,
         {"Conditions to activate DC heater test not verified", "Disconnect AC voltage"}, false},
    };
    const auto base = values;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        values = base;
        for (auto [h, v] : c.change)
            values[h] = v;
        unreadable = {463, 479};
        peer->sent.clear();
        dialogs->shown.clear();
        dialogs->answers = {c.answer};
        RunPwmHeaterTest(0, 3);
        EXPECT_EQ(messages(), c.messages);
        // The question, when asked, offers Yes and No with No as the default.
        if (!c.messages.isEmpty() && c.messages[0] == question) {
            EXPECT_EQ(dialogs->shown[0].buttons, MsgButtons::YesNo);
            EXPECT_EQ(dialogs->shown[0].defaultAnswer, MsgAnswer::No);
        }
        EXPECT_EQ(writes(), c.started ? (std::vector<Write>{{759, 1, 0}}) : std::vector<Write>{});
    }
}

TEST_F(HwTests, DcHeaterLoopReadsEvery200Ms)
{
    // Set beforehand as if a caller held the bus; it must still be set afterwards.
    CommBusy = true; // a caller's exchange
    RunPwmHeaterTest(0, 3);
    const auto req = requests();
    const auto count = [&req](int h) { return std::count(req.begin(), req.end(), h); };
    // 28 s at one pass every 200 ms is 140 passes; the bounds allow a few passes either way.
    EXPECT_GE(count(531), 135);
    EXPECT_LE(count(531), 142);
    EXPECT_EQ(count(474), count(531));
    EXPECT_TRUE(CommBusy);

    // Without an expected current the current alone, at the same pace.
    peer->sent.clear();
    CommBusy = false;
    // A zero voltage removes the expected current, so the loop reads only 531.
    values[520] = 0;
    RunPwmHeaterTest(0, 3);
    const auto req2 = requests();
    EXPECT_GE(std::count(req2.begin(), req2.end(), 531), 135);
    EXPECT_LE(std::count(req2.begin(), req2.end(), 531), 142);
    EXPECT_EQ(std::count(req2.begin(), req2.end(), 474), 0);
    EXPECT_FALSE(CommBusy);
}

TEST_F(HwTests, TestsHoldTheBusyFlagAndGiveItBack)
{
    for (bool before : {false, true}) {
        SCOPED_TRACE(before);
        CommBusy = before;
        bool during = false;
        auto bmi = peer->respond;
        // Records CommBusy at every request, so `during` shows whether the flag was held while the
        // bus was used.
        peer->respond = [&during, bmi](const BusFrame &req) {
            during = CommBusy;
            return bmi(req);
        };
        // Both the PWM test and the switch-off error hold the flag while they talk and leave it as
        // they found it.
        RunPwmHeaterTest(0, 1);
        EXPECT_TRUE(during);
        EXPECT_EQ(CommBusy, before);
        during = false;
        RaiseSwitchOffError(0);
        EXPECT_TRUE(during);
        EXPECT_EQ(CommBusy, before);
        peer->respond = bmi;
    }
}

TEST_F(HwTests, DcHeaterLoopEndsWhenTheLinkIsDown)
{
    // Once the test has started, every send fails at once: the loop still
    // lets time pass and ends after the run.
    auto bmi = peer->respond;
    // Once the read of 759 has been answered, the link status vbTransmit is set to 1 for good.
    peer->respond = [this, bmi](const BusFrame &req) {
        auto answers = bmi(req);
        if (HandleOf(req) == 759 && req.data.size() == 2)
            peer->status.always("vbTransmit", 1);
        return answers;
    };
    RunPwmHeaterTest(0, 3);
    EXPECT_EQ(writes(), (std::vector<Write>{{759, 1, 0}}));
    // The loop ends with the first pass after the 28 s, one pass (200 ms)
    // at most later.
    EXPECT_GE(now(), 28000);
    EXPECT_LE(now(), 28300);
    // Nothing was read in the loop: the command state and the current stay 0.
    EXPECT_EQ(display.actions.back(), "DC heater test in progress... 0A expected in DCheater; measured = 0A");
    EXPECT_EQ(display.closes, 1);
}

// ---- Verdicts --------------------------------------------------------------------------

TEST_F(HwTests, VerdictsAreReadOneByOneOnDirectAdapters)
{
    values[760] = 0;
    values[761] = 2;
    unreadable = {762};
    // On direct adapters the three verdicts 760, 761 and 762 are read one request each on id
    // 0x524. The unanswered 762 gives an empty slot and sets CommError.
    const auto r = ReadHwTestResults(4);
    EXPECT_EQ(requests(), (std::vector<int>{760, 761, 762}));
    EXPECT_EQ(peer->sent.front().id, 0x524);
    ASSERT_TRUE(r[0] && r[1]);
    // Value 0 reads "False" and a nonzero value reads "True" (2 here, 5 in the gateway test).
    EXPECT_EQ(HwVerdictText(*r[0]), "False");
    EXPECT_EQ(HwVerdictText(*r[1]), "True");
    EXPECT_FALSE(r[2].has_value());
    EXPECT_TRUE(CommError);

    peer->sent.clear();
    // ReadHwTestResult(4, 2) reads only the second verdict, handle 761, and a successful read
    // clears CommError.
    const auto one = ReadHwTestResult(4, 2);
    EXPECT_EQ(requests(), (std::vector<int>{761}));
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(*one, Fixed4(2));
    EXPECT_FALSE(CommError);
}

TEST_F(HwTests, VerdictsComeInOneBatchOverTheGateway)
{
    // Hardware type 102 sends the verdict reads through the batch hook instead of single frames,
    // so nothing reaches the peer.
    CanHardwareType = 102;
    std::vector<QString> keys;
    BmiBatchHooks hooks;
    // Answers every request of the batch but 761. The keys show the BMI index in two digits
    // followed by the handle, e.g. "01760".
    hooks.readBatch = [&keys](clsDictionary &requests) {
        for (int i = 1; i <= requests.Count(); ++i) {
            keys.push_back(*requests.Key(i));
            const DicMsgPtr r = requests.Item(i);
            // 761 stays unanswered.
            if (r->var() != 761) {
                r->setRisposta(true);
                r->setVarValue(Fixed4(r->var() == 762 ? 5 : 0));
            }
        }
        return false;
    };
    SetBmiBatchHooks(hooks);
    const auto r = ReadHwTestResults(1);
    // Cleared so later tests do not run through the hook.
    SetBmiBatchHooks({});
    EXPECT_EQ(keys, (std::vector<QString>{"01760", "01761", "01762"}));
    EXPECT_TRUE(peer->sent.empty());
    ASSERT_TRUE(r[0] && r[2]);
    EXPECT_EQ(HwVerdictText(*r[0]), "False");
    EXPECT_FALSE(r[1].has_value());
    EXPECT_EQ(HwVerdictText(*r[2]), "True");
}

} // namespace
} // namespace tarvo::test
