// Answers that come after their wait, against a scripted peer on a manual
// clock: every answer carries the number of the request it answers, so a
// late answer taken for a later request shows. Reads, table entries, writes
// (verified or not) and EEPROM reads of a BMI answering one and a half frame
// waits late, with and without resends; a BMI that answers in time beside a
// late one; and the gateway's batch answer whose wait Esc cut short.

#include "bmi_fixture.h"

#include "bmi/bmibatch.h"
#include "bmi/bmicommands.h"
#include "bmi/bmivaraccess.h"
#include "can/gatewaybinding.h"
#include "model/bmivar.h"
#include "model/codesets.h"

#include <deque>
#include <optional>

namespace tarvo::test {
namespace {

constexpr std::uint16_t kHandle = 463;

class LateAnswers : public BmiTest {
protected:
    void SetUp() override
    {
        BmiTest::SetUp();
        SynchTimeMs = 200;
        peer->respond = [this](const BusFrame &req) { return answer(req); };
    }

    // The answer to a request: its number on the bus (1, 2, ...) as value,
    // `delayMs[index]` after it.
    std::vector<BusFrame> answer(const BusFrame &req)
    {
        const int index = req.id - 0x520;
        const auto n = std::int64_t(peer->sent.size());
        BusFrame a;
        if (req.data.size() == 3 && req.data[0] == 0xF0 && req.data[1] == 0xFF) // EEPROM versions
            a = BusFrame{req.id + 0x10, {0xF0, 0xFF, 0, std::uint8_t(n), 0, 0, 0, 0}};
        else if (req.data.size() == 3) // table entry, flag 1: two values
            a = BusFrame{req.id + 0x10, {333 & 0xFF, 333 >> 8, 4, 1, std::uint8_t(n), 0, std::uint8_t(n), 0}};
        else if (req.data.size() == 2)
            a = ValueAnswer(index, HandleOf(req), BmiTypeU16, n);
        else // a write is acknowledged with the request's number, too
            a = ValueAnswer(index, HandleOf(req), req.data[2], n);
        a.delayMs = delayMs[std::size_t(index)];
        return {a};
    }

    std::array<std::int64_t, 16> delayMs{};
};

// One exchange that gives a value, after an optional first step.
struct Exchange {
    const char *name;
    void (*before)(); // sent ahead of the exchange, its outcome not looked at
    std::optional<std::int64_t> (*run)();
};

std::optional<std::int64_t> readVar()
{
    std::uint8_t type = 0;
    Fixed4 value;
    if (!BmiReadVar(0, kHandle, type, value))
        return std::nullopt;
    return value.truncated();
}

const Exchange kExchanges[] = {
    {"read", nullptr, readVar},
    {"table entry", nullptr,
     [] {
         std::uint8_t type = 0;
         Fixed4 v1;
         Fixed4 v2;
         if (!BmiReadTableEntry(0, 120, type, v1, v2, 1))
             return std::optional<std::int64_t>();
         EXPECT_EQ(v1, v2);
         return std::optional<std::int64_t>(v1.truncated());
     }},
    {"read after a verified write", [] { BmiWriteVar(0, kHandle, BmiTypeU16, Fixed4(7), false); }, readVar},
    {"read after a write without verification", [] { BmiWriteVar(0, kHandle, BmiTypeU16, Fixed4(7), true); },
     readVar},
    {"EEPROM versions", nullptr,
     [] {
         std::uint8_t status = 9;
         std::array<std::uint8_t, 5> v{};
         if (!BmiReadEepromVersions(0, status, v[0], v[1], v[2], v[3], v[4]))
             return std::optional<std::int64_t>();
         return std::optional<std::int64_t>(v[0]);
     }},
};

// A BMI answering 1.5 frame waits late: a value is the answer to a request
// of its own exchange or nothing. Without resends every wait ends before its
// answer; with resends the first request's answer comes in the resend's wait.
TEST_F(LateAnswers, AnAnswerAfterItsWaitNeverCountsForALaterRequest)
{
    delayMs[0] = 300;
    for (const Exchange &e : kExchanges) {
        for (const std::int16_t retries : {0, 1, 3}) {
            SCOPED_TRACE(std::string(e.name) + ", retries " + std::to_string(retries));
            BmiRetries = retries;
            // EEPROM exchanges are never repeated.
            const bool resent = retries > 0 && std::string(e.name) != "EEPROM versions";
            for (int k = 0; k < 4; ++k) {
                if (e.before)
                    e.before();
                const std::size_t first = peer->sent.size();
                const std::optional<std::int64_t> v = e.run();
                const std::size_t last = peer->sent.size();
                if (v) {
                    EXPECT_GT(*v, std::int64_t(first)) << "exchange " << k;
                    EXPECT_LE(*v, std::int64_t(last)) << "exchange " << k;
                }
                EXPECT_EQ(v.has_value(), resent) << "exchange " << k;
            }
        }
    }
}

// A BMI that answers in time (here after 0.6 of a frame wait) reads its own
// values with one request each, while the late answers of another BMI come
// in during its waits.
TEST_F(LateAnswers, ABmiAnsweringInTimeIsNotDisturbedByALateOne)
{
    delayMs[0] = 300;
    delayMs[1] = 120;
    for (const std::int16_t retries : {0, 2}) {
        SCOPED_TRACE(retries);
        BmiRetries = retries;
        for (int k = 0; k < 4; ++k) {
            std::uint8_t type = 0;
            Fixed4 value;
            BmiReadVar(0, kHandle, type, value);
            const std::size_t first = peer->sent.size();
            ASSERT_TRUE(BmiReadVar(1, kHandle, type, value)) << "read " << k;
            EXPECT_EQ(value, Fixed4(std::int64_t(first + 1)));
            EXPECT_EQ(peer->sent.size(), first + 1);
        }
    }
}

// A BMI that answers in time waits for nothing after its answers either,
// also after a write whose answer nobody awaits: the next request goes out
// as soon as that answer is in, long before a frame wait has passed (the
// manual clock moves in the waits' slices of 50 ms).
TEST_F(LateAnswers, AnAnswerInTimeLeavesNothingToWaitFor)
{
    delayMs[0] = 3;
    BmiRetries = 2;
    for (int k = 0; k < 3; ++k) {
        BmiWriteVar(0, kHandle, BmiTypeU16, Fixed4(7), true);
        std::uint8_t type = 0;
        Fixed4 value;
        const std::int64_t start = now();
        ASSERT_TRUE(BmiReadVar(0, kHandle, type, value));
        EXPECT_EQ(value, Fixed4(std::int64_t(peer->sent.size())));
        EXPECT_LE(now() - start, 100);
    }
}

// ---- The gateway's batches -----------------------------------------------------------

// A gateway whose long answer to the n-th message (n from 1) comes `delayMs`
// after it and gives every request the value n.
class LateGateway : public GatewayBinding {
public:
    ManualClock *clock = nullptr;
    std::int64_t delayMs = 0;
    int messages = 0;

    bool available() override { return true; }
    bool open(std::int32_t &status) override
    {
        status = 0;
        return true;
    }
    bool isOpen() const override { return true; }
    bool sendLong(const std::uint8_t *data, int length, std::int32_t &status) override
    {
        status = 0;
        ++messages;
        Bytes answer;
        for (int pos = 0; pos + 5 <= length && (data[pos] || data[pos + 1]); pos += 5)
            answer.insert(answer.end(), {std::uint8_t(data[pos] + 0x10), data[pos + 1], 4, data[pos + 3],
                                         data[pos + 4], BmiTypeU8, std::uint8_t(messages)});
        answer.insert(answer.end(), {0, 0});
        pending.push_back({clock->ms + delayMs, answer});
        return true;
    }
    void pollLong() override
    {
        while (!pending.empty() && pending.front().first <= clock->ms) {
            CanRxPut(0, int(pending.front().second.size()), pending.front().second.data(), true);
            pending.pop_front();
        }
    }

private:
    std::deque<std::pair<std::int64_t, Bytes>> pending;
};

class LateBatches : public ::testing::Test {
protected:
    void SetUp() override
    {
        CanHardwareType = 103;
        SynchTimeMs = 200;
        CommBusy = false;
        gateway->clock = &*clock;
        gateway->delayMs = 2000;
        SetGatewayBindingSeam(gateway);
        SetKeySeam(keys);
        ASSERT_TRUE(CanOpen());
    }
    void TearDown() override
    {
        CanClose();
        SetGatewayBindingSeam(nullptr);
        SetKeySeam(nullptr);
        CanHardwareType = 0;
    }
    // One batch of BMI 1's handle 463: its value, or nothing.
    std::optional<std::int64_t> batch()
    {
        clsDictionary requests;
        AddBmiRequest(requests, 0, kHandle);
        const DicMsgPtr r = requests.Item(BmiRequestKey(0, kHandle));
        if (!BmiReadBatch(requests) || !r->Risposta())
            return std::nullopt;
        return r->varValue().truncated();
    }

    TempProgramDir dir;
    ScopedClock clock;
    std::shared_ptr<FakeKeys> keys = std::make_shared<FakeKeys>();
    std::shared_ptr<LateGateway> gateway = std::make_shared<LateGateway>();
};

// Esc ends a batch's wait before its answer: the next batch of the same
// request waits for that answer first and then gets its own. While Esc is
// still held the next batch is not sent and counts as unanswered.
TEST_F(LateBatches, AnAnswerWhoseWaitEscCutShortIsNotTakenForTheNextBatch)
{
    keys->escDown = true;
    EXPECT_EQ(batch(), std::nullopt);
    EXPECT_EQ(BmiLastError, BmiErrNoResponse);
    EXPECT_EQ(batch(), std::nullopt);
    EXPECT_EQ(gateway->messages, 1);
    keys->escDown = false;
    EXPECT_EQ(batch(), 2);
    EXPECT_EQ(batch(), 3);
    EXPECT_EQ(gateway->messages, 3);
}

// A batch answered within its wait leaves nothing owed: the next one goes
// out at once.
TEST_F(LateBatches, AnAnsweredBatchLeavesNothingToWaitFor)
{
    gateway->delayMs = 5;
    EXPECT_EQ(batch(), 1);
    const std::int64_t start = clock->ms;
    EXPECT_EQ(batch(), 2);
    EXPECT_LE(clock->ms - start, 100);
}

} // namespace
} // namespace tarvo::test
