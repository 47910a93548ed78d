// The batch paths over a scripted gateway with an injected clock: request
// keys, the request message, the decoding of long answers with partial
// answers and answer codes, resends, the 60 s time-out, the batch scan and
// the batch identity read.

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "bmi/bmibatch.h"
#include "bmi/bmiidentity.h"
#include "can/canlink.h"
#include "can/gatewaybinding.h"
#include "common/guardedbytes.h"
#include "common/testsupport.h"
#include "dictionary/datapool.h"
#include "model/bmivar.h"
#include "model/codesets.h"
#include "ui/dialogs/frmattesa.h"

#include <QProgressBar>

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace tarvo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A gateway that answers long messages from a script.
class ScriptedGateway : public GatewayBinding {
public:
    // An id of 0 makes pollLong deliver the bytes as a long message; any other id, such as 0x530
    // in the resend test, is delivered with that id and does not count as a long answer.
    struct Entry {
        std::int32_t id = 0; // 0: a long message; anything else is no long answer
        Bytes bytes;
    };
    // Every message handed to sendLong, in order, including the ones whose send is refused.
    std::vector<Bytes> sent;
    // Statuses handed out one per send, first to last; once the queue is empty every send reports
    // status 0.
    std::deque<std::int32_t> sendStatuses;
    // The entries that answer the n-th message sent (n from 0).
    std::function<std::vector<Entry>(const Bytes &message, int n)> respond;
    // Counts calls to open, so a test can see whether a failed send reopened the link.
    int opens = 0;

    bool available() override { return true; }
    bool open(std::int32_t &status) override
    {
        ++opens;
        status = 0;
        return true;
    }
    bool close(std::int32_t &status) override
    {
        status = 0;
        return true;
    }
    bool isOpen() const override { return true; }
    // Copies the message, takes the next queued status, and queues the scripted answer only when
    // the send succeeds, so a refused send never gets an answer.
    bool sendLong(const std::uint8_t *data, int length, std::int32_t &status) override
    {
        sent.emplace_back(data, data + length);
        status = 0;
        if (!sendStatuses.empty()) {
            status = sendStatuses.front();
            sendStatuses.pop_front();
        }
        if (status == 0 && respond)
            for (Entry &e : respond(sent.back(), int(sent.size()) - 1))
                pending.push_back(std::move(e));
        return status == 0;
    }
    // Hands every pending entry to CanRxPut with its id, length and bytes, then empties the queue.
    void pollLong() override
    {
        for (; !pending.empty(); pending.pop_front())
            CanRxPut(pending.front().id, int(pending.front().bytes.size()), pending.front().bytes.data(), true);
    }

private:
    std::deque<Entry> pending;
};

// Reports Escape as held while down is set; every other key always reads as up.
class EscKey : public KeyState {
public:
    bool down = false;
    bool isDown(int qtKey) override { return down && qtKey == Qt::Key_Escape; }
};

// ---- Records ---------------------------------------------------------------------

int valueBytesOf(std::uint8_t type) { return type <= 2 ? 1 : type <= 6 ? 2 : type <= 10 ? 4 : 0; }

// One answer record: the answer frame of a BMI, padded to `n` data bytes.
Bytes answerRecord(int index, std::uint16_t handle, std::uint8_t type, std::int64_t value, int n = 0)
{
    // Data of a record: the handle, low byte first, then the type byte, then the value bytes,
    // lowest first.
    Bytes data{std::uint8_t(handle), std::uint8_t(handle >> 8), type};
    // Types 0–2 take one value byte, 3–6 take two, 7–10 take four, and any other type takes none.
    // For example, type 6 with value 1234 adds 0xD2, 0x04.
    for (int i = 0; i < valueBytesOf(type); ++i)
        data.push_back(std::uint8_t(std::uint64_t(value) >> (8 * i)));
    // Pads with 0xEE up to n data bytes, so that records longer than their value can be tested.
    while (int(data.size()) < n)
        data.push_back(0xEE);
    // Header: 0x30 + index, 0x05, then the data length. Index 1, handle 463, type 2 gives 31 05 04
    // CF 01 02 followed by the value byte.
    Bytes rec{std::uint8_t(0x30 + index), 0x05, std::uint8_t(data.size())};
    rec.insert(rec.end(), data.begin(), data.end());
    return rec;
}

// Joins the records one after another; the two zero bytes of the end mark follow unless endMark is
// false.
Bytes longMessage(const std::vector<Bytes> &records, bool endMark = true)
{
    Bytes out;
    for (const Bytes &r : records)
        out.insert(out.end(), r.begin(), r.end());
    if (endMark)
        out.insert(out.end(), {0, 0});
    return out;
}

// A BMI index with the handle of a variable, as one request record carries them.
struct Request {
    int index;
    std::uint16_t handle;
    bool operator==(const Request &o) const { return index == o.index && handle == o.handle; }
};

// The requests of a request message; empty when it is not well formed.
std::vector<Request> requestsOf(const Bytes &m)
{
    std::vector<Request> out;
    std::size_t pos = 0;
    // A request record has five bytes: 0x20 + index, 0x05, 2, then the handle low byte and high
    // byte. The walk stops at the 00 00 end mark or when fewer than five bytes remain.
    for (; pos + 5 <= m.size() && !(m[pos] == 0 && m[pos + 1] == 0); pos += 5) {
        // A record with any other header makes the whole message count as malformed, and an empty
        // list is returned.
        if (m[pos + 1] != 0x05 || m[pos] < 0x20 || m[pos] > 0x2F || m[pos + 2] != 2)
            return {};
        out.push_back({m[pos] - 0x20, std::uint16_t(m[pos + 3] | m[pos + 4] << 8)});
    }
    // After the records, exactly the two end-mark bytes must remain; extra bytes or a missing mark
    // also give an empty list.
    if (pos + 2 != m.size() || m[pos] != 0 || m[pos + 1] != 0)
        return {};
    return out;
}

// Type and value of one variable as the scripted BMI answers it; a Model keys these by BMI index
// and handle.
struct Var {
    std::uint8_t type;
    std::int64_t value;
};
using Model = std::map<std::pair<int, std::uint16_t>, Var>;

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CanHardwareType = 103;
        MultiBmiSystem = true;
        BmiLastError = -1;
        CommBusy = false;
        CurrentBMIvar.reset();
        // The receive ring and its indexes are global, so they are emptied here to drop frames
        // left by an earlier test.
        for (CanRxSlot &slot : CanRxRing)
            slot = CanRxSlot{};
        CanRxRead = 0;
        CanRxWrite = 0;
        // The gateway and key seams are installed before CanOpen, which must succeed for the test
        // to go on.
        SetGatewayBindingSeam(gateway);
        SetKeySeam(keys);
        ASSERT_TRUE(CanOpen());
    }
    void TearDown() override
    {
        CanClose();
        SetGatewayBindingSeam(nullptr);
        SetKeySeam(nullptr);
        CurrentBMIvar.reset();
        // Only the scan tests load the wait form, so it is unloaded only when it is loaded.
        if (WaitFormLoaded())
            UnloadWaitForm();
    }
    // The gateway answers every request the model knows, in one long message.
    void answerFrom(Model model, int padTo = 0)
    {
        // Only requests found in the model get a record. The answer is always one long message
        // with an end mark, so a malformed request message or an empty model gets just the two
        // zero bytes.
        gateway->respond = [model, padTo](const Bytes &m, int) {
            std::vector<Bytes> records;
            for (const Request &r : requestsOf(m))
                if (const auto it = model.find({r.index, r.handle}); it != model.end())
                    records.push_back(answerRecord(r.index, r.handle, it->second.type, it->second.value, padTo));
            return std::vector<ScriptedGateway::Entry>{{0, longMessage(records)}};
        };
    }
    // Adds the requests to the dictionary and returns their records in request order, looked up
    // with BmiRequestKey, so tests can check them afterwards.
    static std::vector<DicMsgPtr> add(clsDictionary &d, const std::vector<Request> &requests)
    {
        std::vector<DicMsgPtr> out;
        for (const Request &r : requests) {
            AddBmiRequest(d, std::int16_t(r.index), std::int16_t(r.handle));
            out.push_back(d.Item(BmiRequestKey(std::int16_t(r.index), std::int16_t(r.handle))));
        }
        return out;
    }
    // Skips the first three lines of the log file and any blank line, and drops the first 11
    // characters of each line kept.
    QStringList logEntries() const
    {
        QStringList out;
        const QStringList all = ReadTextFile(ProgramPath(QStringLiteral("CAN_BMI.log")));
        for (int i = 3; i < all.size(); ++i)
            if (!all[i].isEmpty())
                out << all[i].mid(11);
        return out;
    }
    QStringList shownTexts()
    {
        QStringList out;
        for (const auto &s : dialogs->shown)
            out << s.text;
        return out;
    }
    // Time in milliseconds of the injected clock, which moves only as the code under test waits.
    std::int64_t now() { return clock->ms; }

    TempProgramDir dir;
    ScopedClock clock;
    ScopedDialogs dialogs;
    std::shared_ptr<ScriptedGateway> gateway = std::make_shared<ScriptedGateway>();
    std::shared_ptr<EscKey> keys = std::make_shared<EscKey>();
};

// ---- Requests ----------------------------------------------------------------------

TEST_F(BatchTest, RequestKeysAndNewRecords)
{
    clsDictionary d;
    const struct {
        std::int16_t index, handle;
        const char *key;
    } cases[] = {{0, 463, "00463"}, {12, 351, "12351"}, {9, 5, "095"}, {15, 0, "150"}};
    for (const auto &c : cases) {
        AddBmiRequest(d, c.index, c.handle);
        ASSERT_TRUE(d.Exists(QString::fromLatin1(c.key))) << c.key;
        const DicMsgPtr r = d.Item(QString::fromLatin1(c.key));
        EXPECT_EQ(r->BMI(), c.index);
        EXPECT_EQ(r->var(), c.handle);
        // A new record starts unanswered, with type, value and error kind all zero.
        EXPECT_FALSE(r->Risposta());
        EXPECT_EQ(r->varType(), 0);
        EXPECT_EQ(r->varValue(), Fixed4(0));
        EXPECT_EQ(r->BMIerrCode(), 0);
    }
    // The same key again, and indexes that name no BMI, add nothing.
    AddBmiRequest(d, 0, 463);
    AddBmiRequest(d, -1, 463);
    AddBmiRequest(d, 16, 463);
    // The duplicate key and the indexes -1 and 16 leave only the four records of the table.
    EXPECT_EQ(d.Count(), 4);
}

// ---- Batch read ----------------------------------------------------------------------

TEST_F(BatchTest, ThreeRequestsInOneMessageTwoAnswered)
{
    // (0, 463) answers type 6 with value 1234, and (1, 463) answers type 4 with value -5; (2, 500)
    // is not in the model and gets no record.
    answerFrom({{{0, 463}, {6, 1234}}, {{1, 463}, {4, -5}}});
    clsDictionary d;
    const auto r = add(d, {{0, 463}, {1, 463}, {2, 500}});
    EXPECT_TRUE(BmiReadBatch(d));

    ASSERT_EQ(gateway->sent.size(), 1u);
    // Three 5-byte requests (463 is 0x01CF and 500 is 0x01F4, low byte first) plus the 00 00 end
    // mark make 17 bytes.
    EXPECT_EQ(gateway->sent[0], (Bytes{0x20, 0x05, 0x02, 0xCF, 0x01, 0x21, 0x05, 0x02, 0xCF, 0x01, 0x22, 0x05, 0x02,
                                       0xF4, 0x01, 0x00, 0x00}));
    EXPECT_TRUE(r[0]->Risposta());
    EXPECT_EQ(r[0]->varType(), 6);
    EXPECT_EQ(r[0]->varValue(), Fixed4(1234));
    EXPECT_TRUE(r[1]->Risposta());
    EXPECT_EQ(r[1]->varValue(), Fixed4(-5));
    // A request whose record is missing from an answer that did arrive stays unanswered, with no
    // error kind.
    EXPECT_FALSE(r[2]->Risposta());
    EXPECT_EQ(r[2]->BMIerrCode(), 0);
    EXPECT_EQ(BmiLastError, -1); // a success leaves it alone
}

TEST_F(BatchTest, ValuesOfEveryType)
{
    // Limits of each type as the expected values show them: types 0, 2, 6 and 10 are unsigned,
    // types 4 and 8 are signed, and they use one, two or four value bytes.
    const std::vector<std::pair<Var, std::int64_t>> cases = {
        {{0, 1}, 1},
        {{2, 255}, 255},
        {{4, -32768}, -32768},
        {{6, 65535}, 65535},
        {{8, -2147483648LL}, -2147483648LL},
        {{10, 4294967295LL}, 4294967295LL},
    };
    Model model;
    std::vector<Request> requests;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Handles 700 and up give each case its own key in one batch.
        model[{0, std::uint16_t(700 + i)}] = cases[i].first;
        requests.push_back({0, std::uint16_t(700 + i)});
    }
    answerFrom(model);
    clsDictionary d;
    const auto r = add(d, requests);
    ASSERT_TRUE(BmiReadBatch(d));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_TRUE(r[i]->Risposta()) << i;
        EXPECT_EQ(r[i]->varType(), cases[i].first.type) << i;
        EXPECT_EQ(r[i]->varValue(), Fixed4(std::int64_t(cases[i].second))) << i;
    }
}

TEST_F(BatchTest, BatchesOfTwentyNineAndThirtyWithPartialAnswers)
{
    struct Case {
        int count;
        int skipEvery; // 0: all answered
        int padTo;     // data bytes of each answer record
        std::size_t answerBytes;
    };
    // Unsigned 32-bit answers take 7 data bytes (10 with the record header).
    for (const Case c : {Case{29, 3, 0, 19 * 10 + 2}, Case{30, 4, 0, 22 * 10 + 2}, Case{30, 0, 8, 30 * 11 + 2}}) {
        SCOPED_TRACE(c.count);
        gateway->sent.clear();
        Model model;
        std::vector<Request> requests;
        for (int i = 0; i < c.count; ++i) {
            // The index runs 0–15 in turn, and handle 600 + i keeps every key distinct.
            const Request req{i % 16, std::uint16_t(600 + i)};
            requests.push_back(req);
            if (c.skipEvery == 0 || i % c.skipEvery != 1)
                model[{req.index, req.handle}] = {10, 3000000000LL + i};
        }
        answerFrom(model, c.padTo);
        clsDictionary d;
        const auto r = add(d, requests);
        ASSERT_TRUE(BmiReadBatch(d));
        ASSERT_EQ(gateway->sent.size(), 1u);
        EXPECT_EQ(gateway->sent[0].size(), std::size_t(5 * c.count + 2));
        EXPECT_EQ(requestsOf(gateway->sent[0]), requests);
        // The whole long answer reached the decoder.
        EXPECT_EQ(std::size_t(CanRxRing[(CanRxRead + kCanRxSlots - 1) % kCanRxSlots].Length), c.answerBytes);
        for (int i = 0; i < c.count; ++i) {
            const bool answered = c.skipEvery == 0 || i % c.skipEvery != 1;
            EXPECT_EQ(r[std::size_t(i)]->Risposta(), answered) << i;
            if (answered) {
                EXPECT_EQ(r[std::size_t(i)]->varValue(), Fixed4(std::int64_t(3000000000LL + i))) << i;
            }
        }
    }
}

TEST_F(BatchTest, AnswerCodesGiveTheirKindsAndLogLines)
{
    auto def = std::make_shared<clsBMIvar>();
    def->BMIvarHandle = 465;
    def->BMIvarType = BmiTypeU16;
    // The current variable's handle is 465, and the expectations below show that code 253 for that
    // handle is taken as a value of type 6 equal to zero rather than as an error.
    CurrentBMIvar = def;
    gateway->respond = [](const Bytes &, int) {
        return std::vector<ScriptedGateway::Entry>{
            {0, longMessage({answerRecord(0, 463, 254, 0), answerRecord(0, 464, 255, 0), answerRecord(0, 400, 253, 0),
                             answerRecord(0, 465, 253, 0), answerRecord(0, 467, 6, 77), answerRecord(0, 466, 12, 0),
                             // a value shorter than its type needs
                             Bytes{0x30, 0x05, 0x04, 0xD4, 0x01, 0x06, 0x01}})}};
    };
    clsDictionary d;
    // Order of r: 463 (254), 464 (255), 400 (253), 465 (253, the current variable), 466 (type 12),
    // 467 (value 77) and 468 (type 6 with only one value byte).
    const auto r = add(d, {{0, 463}, {0, 464}, {0, 400}, {0, 465}, {0, 466}, {0, 467}, {0, 468}});
    EXPECT_TRUE(BmiReadBatch(d));

    struct Expect {
        bool answered;
        std::int32_t kind;
        std::uint8_t type;
    };
    const Expect expected[] = {{false, 5, 254}, {false, 6, 255}, {false, 7, 253}, {true, 0, 6},
                               {false, 8, 12},  {true, 0, 6},    {false, 8, 6}};
    for (std::size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i]->Risposta(), expected[i].answered) << i;
        EXPECT_EQ(r[i]->BMIerrCode(), expected[i].kind) << i;
        EXPECT_EQ(r[i]->varType(), expected[i].type) << i;
    }
    EXPECT_EQ(r[3]->varValue(), Fixed4(0));
    EXPECT_EQ(r[5]->varValue(), Fixed4(77));
    // BmiLastError keeps the kind of the last failing record, 8 for handle 468.
    EXPECT_EQ(BmiLastError, 8);
    // The log line gives the code in hex; the current variable's record and the value that is too
    // short add no line.
    EXPECT_EQ(logEntries(), (QStringList{"00FEH BMI: invalid variable handle response",
                                         "00FFH BMI: no read/write access response",
                                         "00FDH BMI: Life Data Memory communication error",
                                         "000CH BMI: type not used response"}));
}

TEST_F(BatchTest, NoAnswerWithinSixtySecondsMarksEveryRecord)
{
    // With Escape held the 60 s wait ends within 100 ms; without it the wait ends between 60000
    // and 60200 ms.
    for (const bool esc : {false, true}) {
        SCOPED_TRACE(esc);
        gateway->sent.clear();
        keys->down = esc;
        clsDictionary d;
        const auto r = add(d, {{0, 463}, {1, 463}, {2, 463}});
        const std::int64_t start = now();
        EXPECT_FALSE(BmiReadBatch(d));
        // A time-out is not repeated.
        EXPECT_EQ(gateway->sent.size(), 1u);
        if (esc) {
            EXPECT_LT(now() - start, 100);
        } else {
            EXPECT_GT(now() - start, 60000);
            EXPECT_LT(now() - start, 60200);
        }
        // Every record of the batch gets the no-response kind, not only some of them.
        for (const DicMsgPtr &rec : r) {
            EXPECT_EQ(rec->BMIerrCode(), BmiErrNoResponse);
            EXPECT_FALSE(rec->Risposta());
        }
        EXPECT_EQ(BmiLastError, BmiErrNoResponse);
    }
}

TEST_F(BatchTest, AnAnswerThatIsNoLongMessageIsSentAgain)
{
    struct Case {
        int badAnswers; // entries that are no long message before a good one
        bool result;
        std::size_t sends;
    };
    // Ten bad answers followed by a good one take 11 sends and succeed, while eleven bad answers
    // fail after 11 sends, so a message is sent at most ten more times.
    for (const Case c : {Case{2, true, 3}, Case{10, true, 11}, Case{11, false, 11}}) {
        SCOPED_TRACE(c.badAnswers);
        gateway->sent.clear();
        gateway->respond = [c](const Bytes &m, int n) {
            if (n < c.badAnswers)
                return std::vector<ScriptedGateway::Entry>{{0x530, Bytes{0x30, 0x05, 0x00}}};
            std::vector<Bytes> records;
            for (const Request &r : requestsOf(m))
                records.push_back(answerRecord(r.index, r.handle, 2, 9));
            return std::vector<ScriptedGateway::Entry>{{0, longMessage(records)}};
        };
        clsDictionary d;
        const auto r = add(d, {{0, 463}, {4, 12}});
        const std::int64_t start = now();
        EXPECT_EQ(BmiReadBatch(d), c.result);
        ASSERT_EQ(gateway->sent.size(), c.sends);
        // Every resend repeats the first message unchanged.
        for (const Bytes &m : gateway->sent)
            EXPECT_EQ(m, gateway->sent[0]);
        // Each resend comes 3 ms after the answer before it.
        EXPECT_GE(now() - start, std::int64_t(3 * (c.sends - 1)));
        for (const DicMsgPtr &rec : r) {
            EXPECT_EQ(rec->Risposta(), c.result);
            // After the last resend fails, every record gets the id-out-of-range kind.
            EXPECT_EQ(rec->BMIerrCode(), c.result ? 0 : BmiErrIdOutOfRange);
            rec->setBMIerrCode(0);
        }
        if (!c.result) {
            EXPECT_EQ(BmiLastError, BmiErrIdOutOfRange);
        }
    }
}

TEST_F(BatchTest, RefusedSendFailsEveryRecordAlsoAfterAReopen)
{
    for (const std::int32_t status : {1005, 3005}) {
        SCOPED_TRACE(status);
        gateway->sent.clear();
        // Status 1005 is a refused send; the comment below ties 3005 to a link failure, which
        // reopens the link.
        gateway->sendStatuses = {status};
        answerFrom({{{0, 463}, {6, 1}}});
        const int opens = gateway->opens;
        clsDictionary d;
        const auto r = add(d, {{0, 463}});
        const std::int64_t start = now();
        EXPECT_FALSE(BmiReadBatch(d));
        EXPECT_EQ(gateway->sent.size(), 1u);
        EXPECT_EQ(r[0]->BMIerrCode(), BmiErrTransmit);
        EXPECT_FALSE(r[0]->Risposta());
        EXPECT_EQ(BmiLastError, BmiErrTransmit);
        // No wait for an answer; a link failure reopens the link.
        EXPECT_EQ(gateway->opens, opens + (status == 3005 ? 1 : 0));
        // The reopen after 3005 may take up to a second; a plain refusal returns within 10 ms.
        EXPECT_LT(now() - start, status == 3005 ? 1000 : 10);
    }
}

TEST_F(BatchTest, EmptyBatchSendsTheEndMarkAndWaitsForItsAnswer)
{
    answerFrom({});
    clsDictionary d;
    // An empty dictionary still sends a message that holds only the end mark, and returns true
    // once its empty answer arrives.
    EXPECT_TRUE(BmiReadBatch(d));
    ASSERT_EQ(gateway->sent.size(), 1u);
    EXPECT_EQ(gateway->sent[0], (Bytes{0, 0}));
}

TEST_F(BatchTest, TheAnswerWalkStopsAtTheEndMarkOrAnOverrun)
{
    const Bytes good = answerRecord(0, 463, 2, 7);
    const Bytes late = answerRecord(1, 463, 2, 8);
    struct Case {
        const char *name;
        Bytes answer;
    };
    for (const Case &c : {
             // The end mark stops the walk, so the record for index 1 after it is never applied.
             Case{"records after the end mark", longMessage({good, {0, 0}, late})},
             Case{"a record running past the end", longMessage({good, {0x31, 0x05, 0x09, 0xCF, 0x01, 0x02, 0x08}},
                                                               false)},
             Case{"no end mark", longMessage({good, {0x31, 0x05}}, false)},
             // Records from outside the answer range or without a type byte.
             Case{"foreign records", longMessage({{0x40, 0x05, 0x04, 0xCF, 0x01, 0x02, 0x08},
                                                  {0x31, 0x05, 0x02, 0xCF, 0x01}, good})},
         }) {
        SCOPED_TRACE(c.name);
        gateway->respond = [&c](const Bytes &, int) { return std::vector<ScriptedGateway::Entry>{{0, c.answer}}; };
        clsDictionary d;
        const auto r = add(d, {{0, 463}, {1, 463}});
        EXPECT_TRUE(BmiReadBatch(d));
        EXPECT_TRUE(r[0]->Risposta());
        EXPECT_EQ(r[0]->varValue(), Fixed4(7));
        EXPECT_FALSE(r[1]->Risposta());
    }
}

TEST_F(BatchTest, AValueAtTheEndOfTheAnswerIsReadWithinIt)
{
    // Records of 1, 2 and 4 value bytes as the last bytes of an answer
    // without an end mark, which ends where a readable page ends.
    struct Case {
        std::uint8_t type;
        std::int64_t value;
    };
    for (const Case c : {Case{0, 1}, Case{2, 0xAB}, Case{4, -2}, Case{6, 0x0201}, Case{8, -100000},
                         Case{10, 4000000000LL}}) {
        SCOPED_TRACE(int(c.type));
        clsDictionary d;
        // Index 15 with handle 65535 uses the highest header byte 0x3F and the handle bytes FF FF.
        const auto r = add(d, {{15, 65535}});
        const GuardedBytes answer(answerRecord(15, 65535, c.type, c.value));
        // The decoder is called directly with the answer bytes, without the gateway.
        BmiApplyBatchAnswer(d, answer.data(), int(answer.size()));
        EXPECT_TRUE(r[0]->Risposta());
        EXPECT_EQ(r[0]->varValue(), Fixed4(c.value));
    }
}

TEST_F(BatchTest, ALaterRecordForARequestDecidesItsWholeState)
{
    // Two records for one request in one answer: whatever the order, the
    // request ends either answered without an error kind or failed with
    // one, by the last record.
    const Bytes value7 = answerRecord(0, 463, 2, 7);
    const Bytes value9 = answerRecord(0, 463, 2, 9);
    // Type 0x63 has no value bytes, type 6 is missing both of its value bytes, and 0xFE is the
    // invalid-handle code.
    const Bytes unusedType{0x30, 0x05, 0x03, 0xCF, 0x01, 0x63};
    const Bytes tooShort{0x30, 0x05, 0x03, 0xCF, 0x01, 0x06};
    const Bytes invalidHandle{0x30, 0x05, 0x03, 0xCF, 0x01, 0xFE};
    struct Case {
        const char *name;
        std::vector<Bytes> records;
        bool answered;
        std::int32_t kind;
        std::int64_t value;
    };
    for (const Case &c : {
             // A failure after a value clears the answered flag but keeps the value 7 in the
             // record.
             Case{"value, then a type not used", {value7, unusedType}, false, 8, 7},
             Case{"value, then a value too short", {value7, tooShort}, false, 8, 7},
             Case{"value, then an invalid handle", {value7, invalidHandle}, false, 5, 7},
             Case{"type not used, then a value", {unusedType, value7}, true, 0, 7},
             Case{"two values", {value7, value9}, true, 0, 9},
         }) {
        SCOPED_TRACE(c.name);
        clsDictionary d;
        const auto r = add(d, {{0, 463}});
        const Bytes answer = longMessage(c.records);
        BmiApplyBatchAnswer(d, answer.data(), int(answer.size()));
        EXPECT_EQ(r[0]->Risposta(), c.answered);
        EXPECT_EQ(r[0]->BMIerrCode(), c.kind);
        EXPECT_EQ(r[0]->varValue(), Fixed4(c.value));
    }
}

TEST_F(BatchTest, MoreThanFiftyNineRequestsGoInSeveralMessages)
{
    Model model;
    std::vector<Request> requests;
    for (int i = 0; i < 70; ++i) {
        requests.push_back({i % 16, std::uint16_t(100 + i)});
        model[{i % 16, std::uint16_t(100 + i)}] = {2, i};
    }
    answerFrom(model);
    clsDictionary d;
    const auto r = add(d, requests);
    EXPECT_TRUE(BmiReadBatch(d));
    ASSERT_EQ(gateway->sent.size(), 2u);
    // 59 requests fill the first message (59 * 5 + 2 = 297 bytes), and the other 11 go in the
    // second.
    EXPECT_EQ(gateway->sent[0].size(), 59u * 5 + 2);
    EXPECT_EQ(gateway->sent[1].size(), 11u * 5 + 2);
    for (int i = 0; i < 70; ++i)
        EXPECT_EQ(r[std::size_t(i)]->varValue(), Fixed4(i)) << i;
}

TEST_F(BatchTest, AMessageThatFailsLeavesRequestsAnsweredByAnotherAnswered)
{
    // The answer to the first message also answers a request of the second,
    // which then gets no answer: that request stays answered, with no kind.
    gateway->respond = [](const Bytes &, int n) {
        // Only the first message is answered; the second gets nothing.
        if (n > 0)
            return std::vector<ScriptedGateway::Entry>{};
        return std::vector<ScriptedGateway::Entry>{
            {0, longMessage({answerRecord(0, 100, 2, 5), answerRecord(11, 159, 2, 9)})}};
    };
    std::vector<Request> requests;
    for (int i = 0; i < 60; ++i)
        requests.push_back({i % 16, std::uint16_t(100 + i)});
    clsDictionary d;
    const auto r = add(d, requests);
    EXPECT_FALSE(BmiReadBatch(d));
    ASSERT_EQ(gateway->sent.size(), 2u);
    EXPECT_TRUE(r[0]->Risposta());
    EXPECT_EQ(r[0]->BMIerrCode(), 0);
    EXPECT_TRUE(r[59]->Risposta());
    EXPECT_EQ(r[59]->BMIerrCode(), 0);
    EXPECT_EQ(r[59]->varValue(), Fixed4(9));
    // Request 1 was in the first message, whose answer arrived without its record, so it has no
    // error kind.
    EXPECT_FALSE(r[1]->Risposta());
    EXPECT_EQ(r[1]->BMIerrCode(), 0);
    // The whole call fails because the second message got no answer.
    EXPECT_EQ(BmiLastError, BmiErrNoResponse);
}

// ---- Batch scan ------------------------------------------------------------------------

TEST_F(BatchTest, ScanListsTheNumbersThatAnswered)
{
    frmAttesa &wait = WaitForm();
    wait.progbarDoing->setRange(0, 100);
    wait.progbarDoing->setValue(10);
    // Handle 351 answers with type 2 values 1, 2, 5 and 40 from indexes 0, 1, 4 and 15; index 2
    // gives no record.
    answerFrom({{{0, 351}, {2, 1}}, {{1, 351}, {2, 2}}, {{4, 351}, {2, 5}}, {{15, 351}, {2, 40}}});
    // Each number is one above the BMI index it asks, as the requests checked below show.
    std::vector<std::int32_t> list{1, 2, 3, 5, 16};
    bool esc = false;
    EXPECT_TRUE(BmiScanBatch(list, esc));
    EXPECT_FALSE(esc);
    // 40 names no BMI and is left out.
    EXPECT_EQ(list, (std::vector<std::int32_t>{1, 2, 5}));
    ASSERT_EQ(gateway->sent.size(), 1u);
    EXPECT_EQ(requestsOf(gateway->sent[0]),
              (std::vector<Request>{{0, 351}, {1, 351}, {2, 351}, {4, 351}, {15, 351}}));
    // The bar moves 3 for each of the five numbers: 10 + 15 = 25.
    EXPECT_EQ(wait.progbarDoing->value(), 10 + 5 * 3);
    // The answer has been taken out of the ring, so the slot at the read index is no longer full.
    EXPECT_FALSE(CanRxRing[CanRxRead].Full);

    // A bar near its end stops there; the scan goes on.
    wait.progbarDoing->setValue(95);
    list = {1, 2, 3, 5, 16};
    EXPECT_TRUE(BmiScanBatch(list, esc));
    // 95 + 15 would pass the maximum, and the bar stops at 100.
    EXPECT_EQ(wait.progbarDoing->value(), 100);
    EXPECT_EQ(list, (std::vector<std::int32_t>{1, 2, 5}));
}

TEST_F(BatchTest, ScanWithoutAnswersKeepsTheList)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        bool esc;
        std::size_t sends;
    };
    for (const Case &c : {
             Case{"nobody answers", [this] { answerFrom({}); }, false, 1},
             Case{"no long answer in time", [this] { gateway->respond = nullptr; }, false, 1},
             Case{"send refused", [this] { gateway->sendStatuses = {1005}; }, false, 1},
             Case{"Esc held", [this] { keys->down = true; }, true, 0},
         }) {
        SCOPED_TRACE(c.name);
        gateway->sent.clear();
        keys->down = false;
        c.arrange();
        std::vector<std::int32_t> list{1, 2, 3};
        bool esc = false;
        EXPECT_FALSE(BmiScanBatch(list, esc));
        EXPECT_EQ(esc, c.esc);
        // A scan that fails leaves the list as it was.
        EXPECT_EQ(list, (std::vector<std::int32_t>{1, 2, 3}));
        EXPECT_EQ(gateway->sent.size(), c.sends);
    }
}

// ---- Batch identity --------------------------------------------------------------------

class BatchIdentity : public BatchTest {
protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        InitDataPool();
        // Counts each request to quit the program, so a test can check whether the orderly
        // shut-down ran.
        SetExitApplicationHandler([this] { ++exits; });
        MbsSwVersion = 0;
        BmiSwVersion.fill(0);
        BmiSwIntRev.fill(0);
        BmiSwDate.fill(QDate());
        // Every slot starts with an "old" text, so a test can see which slots a read overwrites.
        BatteryIdText.fill(QStringLiteral("old id"));
        BatterySerial.fill(QStringLiteral("old serial"));
        BmiSerial.fill(QStringLiteral("old bmi serial"));
    }
    void TearDown() override
    {
        SetExitApplicationHandler(nullptr);
        ReleaseDataPool();
        BatchTest::TearDown();
    }
    // Software 3.1 rev 5, MBS 1.2, date 04/12/2003, battery ID 80 123 04 05 6,
    // battery serial 12345, BMI serial 42; `without` handles give no answer.
    static Model goodBmi(int index, std::vector<std::uint16_t> without = {})
    {
        const std::map<std::uint16_t, Var> vars{{317, {2, 0x31}}, {331, {2, 5}},   {713, {2, 0x12}}, {637, {2, 4}},
                                                {638, {2, 12}},   {639, {2, 3}},   {368, {2, 80}},   {369, {2, 123}},
                                                {370, {2, 4}},    {371, {2, 5}},   {372, {2, 6}},    {373, {2, 57}},
                                                {374, {2, 48}},   {350, {6, 42}}};
        Model m;
        // Every handle named in without is left out of the model, so its request gets no record.
        for (const auto &[h, v] : vars)
            if (std::find(without.begin(), without.end(), h) == without.end())
                m[{index, h}] = v;
        return m;
    }
    // The question shown when a BMI's software counts as old; n is the BMI number shown to the
    // user.
    static QString oldQuestion(int n)
    {
        return QStringLiteral("BMI%1 - Warning: you are using a new version of TARVOmonitor with an old version of "
                              "BMI software.\r\nSome functions could not work proprerly. Do you want to continue?")
            .arg(n);
    }
    int exits = 0;
};

TEST_F(BatchIdentity, OneBatchFillsEverySlot)
{
    answerFrom(goodBmi(1));
    bool abort = false;
    // BMI number 2 is read through index 1, as every request below shows.
    BmiReadIdentityBatch(2, abort);

    EXPECT_FALSE(abort);
    EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(gateway->sent.size(), 1u);
    std::vector<std::uint16_t> handles;
    for (const Request &r : requestsOf(gateway->sent[0])) {
        EXPECT_EQ(r.index, 1);
        handles.push_back(r.handle);
    }
    // All fourteen identity handles go in one message, in this order.
    EXPECT_EQ(handles, (std::vector<std::uint16_t>{317, 331, 713, 637, 638, 639, 369, 370, 371, 372, 368, 374, 373,
                                                   350}));
    EXPECT_EQ(BmiSwVersion[1], 0x31);
    EXPECT_EQ(BmiSwIntRev[1], 5);
    EXPECT_EQ(MbsSwVersion, 0x12);
    // Handles 637, 638 and 639 hold 4, 12 and 3, read as day, month and year: 4 December 2003.
    EXPECT_EQ(BmiSwDate[1], QDate(2003, 12, 4));
    // The digits of 368–372 (80, 123, 4, 5, 6) are joined with 4 and 5 written as two digits:
    // "8012304056".
    EXPECT_EQ(BatteryIdText[1], QStringLiteral("8012304056"));
    EXPECT_EQ(BatterySerial[1], QStringLiteral("1234512"));
    // Handle 350 with value 42 is written as five digits.
    EXPECT_EQ(BmiSerial[1], QStringLiteral("00042"));
    EXPECT_FALSE(OldBmiSoftware);
    EXPECT_FALSE(CommBusy);
    EXPECT_EQ(FormatBmiIndex, 1);
    // The read leaves FormatBmiIndex at the BMI's index and clears CurrentBMIvar.
    EXPECT_FALSE(CurrentBMIvar);

    // The batch reader takes the multi-battery version of every BMI.
    Model second = goodBmi(2);
    // The second BMI answers 713 with 0x99, and MbsSwVersion takes it, so each read overwrites it.
    second[{2, 713}] = {2, 0x99};
    answerFrom(second);
    BmiReadIdentityBatch(3, abort);
    EXPECT_EQ(MbsSwVersion, 0x99);
}

TEST_F(BatchIdentity, MissingAnswersAreGatheredIntoOneBox)
{
    answerFrom(goodBmi(0, {317, 331, 713, 638, 639, 370, 374}));
    bool abort = false;
    BmiReadIdentityBatch(1, abort);

    const QString old = QStringLiteral("BMI software will be considered old.");
    const QString gathered = QStringLiteral("Cannot read BMI1 software version!\n") + old + "\r\n\r\n" +
                             "Cannot read BMI1 software internal version!\nsoftware int rev will be considered int "
                             "rev 00\r\n\r\n" +
                             "MBS software version is not provided from BMI #1!\r\n\r\n" +
                             "Cannot read BMI1 software date!\n" + old + "\r\n\r\n" +
                             "Cannot read BMI1 software date!\n" + old;
    // Every missing part is gathered into one error box, followed by the old-software question,
    // with no box per failed request.
    ASSERT_EQ(shownTexts(), (QStringList{gathered, oldQuestion(1)}));
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);
    EXPECT_EQ(dialogs->shown[1].icon, MsgIcon::Question);
    // A version that cannot be read falls back to 16, and a date that cannot be read falls back to
    // 1 January 1900.
    EXPECT_EQ(BmiSwVersion[0], 16);
    EXPECT_EQ(BmiSwIntRev[0], 0);
    EXPECT_EQ(MbsSwVersion, 0);
    EXPECT_EQ(BmiSwDate[0], QDate(1900, 1, 1));
    // An incomplete battery ID or serial number leaves its slot alone.
    EXPECT_EQ(BatteryIdText[0], QStringLiteral("old id"));
    EXPECT_EQ(BatterySerial[0], QStringLiteral("old serial"));
    // Handle 350 still answered, so only this serial number is filled in.
    EXPECT_EQ(BmiSerial[0], QStringLiteral("00042"));
    EXPECT_TRUE(OldBmiSoftware);
    EXPECT_EQ(exits, 0); // the user said yes
}

TEST_F(BatchIdentity, ABatchThatFailsAsAWholeGivesTheDateMessageAndTheQuestion)
{
    gateway->sendStatuses = {1005};
    // Ok closes the date box, and No answers the question.
    dialogs->answers = {MsgAnswer::Ok, MsgAnswer::No};
    bool abort = false;
    BmiReadIdentityBatch(5, abort);
    // When the batch fails as a whole, only the wrong-date message and the question appear, not a
    // message per missing value.
    EXPECT_EQ(shownTexts(), (QStringList{"Wrong BMI5 software date!\nBMI software will be considered old.",
                                         oldQuestion(5)}));
    EXPECT_EQ(BmiSwVersion[4], 16);
    EXPECT_EQ(BmiSwDate[4], QDate(1900, 1, 1));
    EXPECT_EQ(BatteryIdText[4], QStringLiteral("old id"));
    // No: the orderly shut-down runs.
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(abort);
    EXPECT_FALSE(CommBusy);
}

TEST_F(BatchIdentity, SoftwareByteTwentyAsksTwentyOneDoesNot)
{
    // With the software byte at 20 the question is asked and OldBmiSoftware is set; at 21 neither
    // happens.
    for (const auto &[byte, asked] : {std::pair{20, true}, std::pair{21, false}}) {
        SCOPED_TRACE(byte);
        dialogs->shown.clear();
        Model m = goodBmi(3);
        m[{3, 317}] = {2, byte};
        answerFrom(m);
        bool abort = false;
        BmiReadIdentityBatch(4, abort);
        EXPECT_EQ(shownTexts(), asked ? QStringList{oldQuestion(4)} : QStringList{});
        EXPECT_EQ(OldBmiSoftware, asked);
    }
}

} // namespace
} // namespace tarvo::test
