// Variable reads, writes and data-table requests against a scripted peer:
// the answer decoding with its error kinds and log entries, the resend and
// verdict rules, the write verification and the table-answer layouts.

#include "bmi_fixture.h"

#include "bmi/bmivaraccess.h"
#include "model/bmivar.h"
#include "model/codesets.h"

#include <map>

namespace tarvo::test {
namespace {

// Dereferences what Fixed4::fromDouble returns, so it is used only with values that convert; the
// tests also use it for marker outputs such as -7 that show an output was left untouched.
Fixed4 F(double v) { return *Fixed4::fromDouble(v); }

class VarAccess : public BmiTest {
protected:
    // A BMI of `index` holding variables (handle -> type, value): reads are
    // answered with the value, writes store the value as the variable's type
    // keeps it and answer with it.
    struct Var {
        std::uint8_t type;
        std::int64_t value;
    };
    // Replaces the whole store, then installs a responder that captures this and index, so it
    // reads the current store on every request. Requests on another BMI's id get no answer, and an
    // unknown handle gets code 254. A request longer than two bytes is taken as a write. The type
    // byte (byte 2) is ignored, and the variable keeps the type it was given here.
    void playBmi(int index, std::map<std::uint16_t, Var> vars)
    {
        store = std::move(vars);
        peer->respond = [this, index](const BusFrame &req) -> std::vector<BusFrame> {
            // 0x520 + index is the request id of the BMI with that index, so index 1 listens on
            // 0x521.
            if (req.id != 0x520 + index)
                return {};
            // Handle bytes are little-endian: 0xCF, 0x01 is 0x01CF = 463, the handle that most
            // tests use.
            const std::uint16_t h = HandleOf(req);
            auto it = store.find(h);
            if (it == store.end())
                return {CodeAnswer(index, h, 254)};
            // A read request carries only the two handle bytes, so anything longer is a write.
            if (req.data.size() > 2) {
                std::int64_t v = 0;
                // Value bytes from byte 3 on are put together low byte first, with no sign
                // extension. For example, {0xCF, 0x01, 6, 0xD2, 0x04} stores 0x04D2 = 1234, and a
                // type-8 write of -5 sent as four bytes stores 0xFFFFFFFB.
                for (std::size_t i = 3; i < req.data.size(); ++i)
                    v |= std::int64_t(req.data[i]) << (8 * (i - 3));
                it->second.value = v;
            }
            return {ValueAnswer(index, h, it->second.type, it->second.value)};
        };
    }
    // Kept as a fixture member so that tests can check after a write what the peer stored.
    std::map<std::uint16_t, Var> store;
};

// ---- Read: answer decoding ------------------------------------------------------

TEST_F(VarAccess, ReadDecodesEveryTypeAndAnswerCode)
{
    // One answer frame and what the read must leave behind: the result, the decoded type and
    // value, the error kind in BmiLastError, and the single log entry it adds (empty means none).
    struct Case {
        const char *name;
        BusFrame answer;
        bool ok;
        std::uint8_t type;
        std::int64_t value;
        std::int32_t kind;
        QString logEntry;
    };
    // Types 0 to 10 decode as values, and type 10 is checked above 2^31-1 so it is not read as
    // signed. Answer codes 254, 255 and 12 fail, each with its own kind and log line. The ids
    // 0x510 and 0x582 lie outside the answer range and fail without a log entry, even though the
    // 0x582 frame carries handle 463's bytes.
    const Case cases[] = {
        {"bit", ValueAnswer(2, 463, 0, 1), true, 0, 1, -1, {}},
        {"u8", ValueAnswer(2, 463, 2, 200), true, 2, 200, -1, {}},
        {"s16", ValueAnswer(2, 463, 4, -2), true, 4, -2, -1, {}},
        {"u16", ValueAnswer(2, 463, 6, 65535), true, 6, 65535, -1, {}},
        {"s32", ValueAnswer(2, 463, 8, -100000), true, 8, -100000, -1, {}},
        {"u32 above 2^31-1", ValueAnswer(2, 463, 10, 4000000000LL), true, 10, 4000000000LL, -1, {}},
        {"invalid handle", CodeAnswer(2, 463, 254), false, 0, 0, BmiErrInvalidHandle,
         QStringLiteral("00FEH BMI: invalid variable handle response")},
        {"no access", CodeAnswer(2, 463, 255), false, 0, 0, BmiErrAccessDenied,
         QStringLiteral("00FFH BMI: no read/write access response")},
        {"unused type", CodeAnswer(2, 463, 12), false, 0, 0, BmiErrOther,
         QStringLiteral("000CH BMI: type not used response")},
        {"access answer id", BusFrame{0x510, {1}}, false, 0, 0, BmiErrIdOutOfRange, {}},
        {"constants answer id", BusFrame{0x582, {0xCF, 0x01, 2, 5}}, false, 0, 0, BmiErrIdOutOfRange, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before every case, because a success must leave -1 in place and the expectation
        // checks exactly that.
        BmiLastError = -1;
        // answerInTurn gives, group by group, the frames the peer sends back to successive
        // requests; here a single group with the case's answer.
        answerInTurn({{c.answer}});
        // The marker values 99 and -7 show whether a failing read writes its outputs.
        std::uint8_t type = 99;
        Fixed4 value = F(-7);
        // Only entries added by this read are compared, so earlier cases do not affect this one.
        const int logBefore = logEntries().size();

        EXPECT_EQ(BmiReadVar(2, 463, type, value), c.ok);

        if (c.ok) {
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(value, Fixed4(c.value));
            EXPECT_EQ(BmiLastError, -1); // a success leaves the kind alone
        } else {
            EXPECT_EQ(type, 99);        // outputs untouched
            EXPECT_EQ(value, F(-7));
            EXPECT_EQ(BmiLastError, c.kind);
        }
        const QStringList added = logEntries().mid(logBefore);
        if (c.logEntry.isEmpty())
            EXPECT_TRUE(added.isEmpty()) << added.join(QLatin1Char('|')).toStdString();
        else
            EXPECT_EQ(added, QStringList{c.logEntry});
    }
}

TEST_F(VarAccess, LdmCodeIsAnErrorOnlyForLifeDataMemoryHandles)
{
    // The current definition is for handle 463 with type U16, which is the type a 253 answer
    // outside the life-data memory is expected to report.
    auto def = std::make_shared<clsBMIvar>();
    def->BMIvarHandle = 463;
    def->BMIvarType = BmiTypeU16;
    CurrentBMIvar = def;

    struct Case {
        std::int16_t handle;
        bool ok;
        std::uint8_t type;
    };
    // 463 is outside the life-data memory: a good answer with the type of the
    // current definition; 400 and 813 are inside: "[LDM error]".
    for (const Case c : {Case{463, true, BmiTypeU16}, Case{400, false, 0}, Case{813, false, 0}}) {
        SCOPED_TRACE(c.handle);
        answerInTurn({{CodeAnswer(0, std::uint16_t(c.handle), 253)}});
        std::uint8_t type = 99;
        Fixed4 value = F(-7);
        CanLogInit(); // a new log for each case: a repeated line would be folded
        const int logBefore = logEntries().size();
        EXPECT_EQ(BmiReadVar(0, c.handle, type, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(value, Fixed4(0)); // the value bytes are not read
            EXPECT_EQ(logEntries().size(), logBefore);
        } else {
            EXPECT_EQ(BmiLastErrorText(), QStringLiteral("[LDM error]"));
            EXPECT_EQ(logEntries().mid(logBefore),
                      QStringList{QStringLiteral("00FDH BMI: Life Data Memory communication error")});
        }
    }
}

TEST_F(VarAccess, LdmCodeOutsideWithoutMatchingDefinitionReportsType2)
{
    // No current definition, and one that belongs to another variable (the
    // presence read does not set it): the type is 2, never a failure.
    auto other = std::make_shared<clsBMIvar>();
    other->BMIvarHandle = 999;
    other->BMIvarType = BmiTypeS32;
    // Both a null definition and one for handle 999 are tried; neither matches 351, and both are
    // expected to give BmiTypeU8.
    for (const std::shared_ptr<clsBMIvar> &current : {std::shared_ptr<clsBMIvar>(), other}) {
        CurrentBMIvar = current;
        answerInTurn({{CodeAnswer(0, 351, 253)}});
        std::uint8_t type = 99;
        Fixed4 value = F(-7);
        ASSERT_TRUE(BmiReadVar(0, 351, type, value));
        EXPECT_EQ(type, BmiTypeU8);
    }
}

TEST_F(VarAccess, ShortAnswerReadsMissingBytesAsZero)
{
    // A type-6 answer that carries only its low byte: the high byte is not
    // taken from an earlier frame.
    CanData = {0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    // A four-byte answer: handle 463, type 6 and only the low byte 5.
    answerInTurn({{BusFrame{0x530, {0xCF, 0x01, 6, 0x05}}}});
    std::uint8_t type = 0;
    Fixed4 value;
    ASSERT_TRUE(BmiReadVar(0, 463, type, value));
    EXPECT_EQ(value, Fixed4(5));
}

// ---- Read: resends and verdict ------------------------------------------------------

TEST_F(VarAccess, NoAnswerWithoutRetriesWaitsOnceAndSaysNoResponse)
{
    // With no retries exactly one request goes out, and the read then waits for the full synch
    // time.
    BmiRetries = 0;
    const std::int64_t start = now();
    std::uint8_t type = 0;
    Fixed4 value;
    EXPECT_FALSE(BmiReadVar(1, 463, type, value));
    EXPECT_EQ(peer->sent.size(), 1u);
    EXPECT_EQ(peer->sent[0], (BusFrame{0x521, {0xCF, 0x01}}));
    // The fixture clock must advance by exactly SynchTimeMs + 1 ms for the single wait.
    EXPECT_EQ(now() - start, SynchTimeMs + 1);
    EXPECT_EQ(BmiLastErrorText(), QStringLiteral("[no CAN response]"));
}

TEST_F(VarAccess, ResendRules)
{
    // The good answer is from BMI 3 for handle 463 with value 42; the other two differ only in
    // handle or in BMI index.
    const BusFrame good = ValueAnswer(3, 463, 6, 42);
    const BusFrame otherHandle = ValueAnswer(3, 464, 6, 1);
    const BusFrame otherIndex = ValueAnswer(4, 463, 6, 1);
    struct Case {
        const char *name;
        int retries;
        std::vector<std::vector<BusFrame>> answers;
        std::size_t requests;
        bool ok;
        std::int32_t kind;
    };
    // Each row gives the retry count, the answer groups, how many requests must go out, the
    // verdict and the kind left in BmiLastError. A wrong handle from the right BMI is asked again,
    // while the right handle from another BMI ends the read at once. When a read succeeds after a
    // failed attempt, the failed attempt's kind is still expected. The kind of the last answer
    // decides a failure, as in the row whose last answer has an out-of-range id.
    const Case cases[] = {
        {"silent, two retries", 2, {{}}, 3, false, BmiErrNoResponse},
        {"other handle, then right", 2, {{otherHandle}, {good}}, 2, true, -1},
        {"other handle without retries", 0, {{otherHandle}}, 1, false, BmiErrIdMismatch},
        {"other handle every time", 2, {{otherHandle}}, 3, false, BmiErrIdMismatch},
        // The right handle from another BMI ends the resends.
        {"other index, right handle", 3, {{otherIndex}, {good}}, 1, false, BmiErrIdMismatch},
        // The failed attempt's kind stays behind the read that succeeded.
        {"answer code, then right", 1, {{CodeAnswer(3, 463, 254)}, {good}}, 2, true, BmiErrInvalidHandle},
        {"right, then silent", 1, {{}, {good}}, 2, true, -1},
        {"out-of-range id last", 1, {{otherHandle}, {BusFrame{0x510, {1}}}}, 2, false, BmiErrIdOutOfRange},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // sent, BmiRetries and BmiLastError are reset per case because the counts and the kind are
        // compared exactly.
        peer->sent.clear();
        BmiRetries = std::int16_t(c.retries);
        BmiLastError = -1;
        answerInTurn(c.answers);
        std::uint8_t type = 0;
        Fixed4 value;
        EXPECT_EQ(BmiReadVar(3, 463, type, value), c.ok);
        EXPECT_EQ(peer->sent.size(), c.requests);
        // Every resend must be the same two-byte read request on 0x523.
        for (const BusFrame &f : peer->sent)
            EXPECT_EQ(f, (BusFrame{0x523, {0xCF, 0x01}}));
        EXPECT_EQ(BmiLastError, c.kind);
        if (c.ok) {
            EXPECT_EQ(value, Fixed4(42));
        }
    }
}

TEST_F(VarAccess, HandleZeroIsRepeatedLikeAnyOther)
{
    // A silent peer with one retry must produce two requests; handle 0 gets no special treatment.
    BmiRetries = 1;
    std::uint8_t type = 0;
    Fixed4 value;
    EXPECT_FALSE(BmiReadVar(0, 0, type, value));
    EXPECT_EQ(peer->sent.size(), 2u);
}

TEST_F(VarAccess, RingIsEmptiedAfterAnAnswerThatDoesNotEndTheRead)
{
    // The first request gets a wrong answer and, behind it, a stale right
    // one; the stale one must not be taken as the answer of the resend.
    BmiRetries = 1;
    // The first group holds a wrong-handle answer followed by a stale right one with value 111;
    // the resend's answer is 222.
    answerInTurn({{ValueAnswer(0, 464, 6, 1), ValueAnswer(0, 463, 6, 111)}, {ValueAnswer(0, 463, 6, 222)}});
    std::uint8_t type = 0;
    Fixed4 value;
    ASSERT_TRUE(BmiReadVar(0, 463, type, value));
    EXPECT_EQ(value, Fixed4(222));
    // The stale frame must have been dropped, not just skipped.
    EXPECT_EQ(unreadFrames(), 0);
}

TEST_F(VarAccess, RingIsEmptiedAfterEveryAnswerTakenByAResend)
{
    // The resend's answer ends the read; what came behind it is dropped too.
    BmiRetries = 1;
    // The trailing frame for handle 500 arrives behind the resend's answer and must be dropped as
    // well.
    answerInTurn({{ValueAnswer(0, 464, 6, 1)}, {ValueAnswer(0, 463, 6, 222), ValueAnswer(0, 500, 6, 3)}});
    std::uint8_t type = 0;
    Fixed4 value;
    ASSERT_TRUE(BmiReadVar(0, 463, type, value));
    EXPECT_EQ(value, Fixed4(222));
    EXPECT_EQ(unreadFrames(), 0);
}

TEST_F(VarAccess, AnswerThatEndsTheReadAtOnceLeavesTheRingAlone)
{
    BmiRetries = 2;
    // The right answer comes first, so the read ends at once and the frame behind it is still
    // expected in the ring.
    answerInTurn({{ValueAnswer(0, 463, 6, 7), ValueAnswer(0, 500, 6, 8)}});
    std::uint8_t type = 0;
    Fixed4 value;
    ASSERT_TRUE(BmiReadVar(0, 463, type, value));
    EXPECT_EQ(value, Fixed4(7));
    // One frame is left unread; compare the two tests above, where a resend empties the ring.
    EXPECT_EQ(unreadFrames(), 1);
}

TEST_F(VarAccess, FailedFirstSendSaysTransmissionErrorWithoutWaiting)
{
    // The first transmit fails, so with three retries allowed the read still ends at once, with no
    // wait and nothing sent.
    peer->status.queue("vbTransmit", {kVbTxFailed});
    BmiRetries = 3;
    const std::int64_t start = now();
    std::uint8_t type = 0;
    Fixed4 value;
    EXPECT_FALSE(BmiReadVar(0, 463, type, value));
    EXPECT_EQ(BmiLastErrorText(), QStringLiteral("[CAN trasmission error]"));
    EXPECT_EQ(now(), start);
    EXPECT_TRUE(peer->sent.empty());
}

// ---- Write ------------------------------------------------------------------------

TEST_F(VarAccess, WriteWithoutVerifyReportsTheSend)
{
    const std::int64_t start = now();
    // With noVerify set, the write returns once the frame is sent. 1234 = 0x04D2 goes out low byte
    // first as two bytes for type 6.
    EXPECT_TRUE(BmiWriteVar(1, 463, 6, F(1234), true));
    EXPECT_EQ(peer->sent, (std::vector<BusFrame>{{0x521, {0xCF, 0x01, 6, 0xD2, 0x04}}}));
    EXPECT_EQ(now(), start); // nothing awaited

    // The same write counts as failed when the transmit fails.
    peer->status.queue("vbTransmit", {kVbTxFailed});
    EXPECT_FALSE(BmiWriteVar(1, 463, 6, F(1234), true));
}

TEST_F(VarAccess, WriteWithVerifyReadsBack)
{
    struct Case {
        const char *name;
        std::uint8_t type;
        double value;
        bool ok;
        std::int64_t stored;
    };
    // In these rows 2.5 as type 2 is stored as 2, while 100.7 as type 10 is stored as 100 and the
    // write is reported failed. Also 3000000000 fits type 10, and -5 as type 8 is sent as four
    // bytes that the peer keeps as 0xFFFFFFFB, with the write still verified.
    const Case cases[] = {
        {"plain", 6, 1234, true, 1234},
        {"half to even", 2, 2.5, true, 2},
        {"fraction dropped", 10, 100.7, false, 100},
        {"unsigned 32 above 2^31-1", 10, 3000000000.0, true, 3000000000LL},
        {"signed 32 negative", 8, -5, true, 0xFFFFFFFBLL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        playBmi(0, {{463, {c.type, 0}}});
        peer->sent.clear();
        EXPECT_EQ(BmiWriteVar(0, 463, c.type, F(c.value), false), c.ok);
        EXPECT_EQ(store[463].value, c.stored);
        // Exactly one read-back follows the write: a two-byte read request.
        ASSERT_EQ(peer->sent.size(), 2u); // the write and one read-back
        EXPECT_EQ(peer->sent[1].data.size(), 2u);
        // The read-back goes out at least 30 ms after the write, measured by the frames' atMs
        // stamps.
        EXPECT_GE(peer->sent[1].atMs - peer->sent[0].atMs, 30);
    }
}

TEST_F(VarAccess, WriteFailuresLeaveTheLastErrorAlone)
{
    struct Case {
        const char *name;
        std::vector<BusFrame> ack;
        QString logEntry;
    };
    // Each case is an acknowledgement that must fail the write: none at all, the wrong BMI, the
    // wrong handle, one of three answer codes, or an id outside the answer range. Only the codes
    // and the out-of-range id add a log line.
    const Case cases[] = {
        {"no acknowledgement", {}, {}},
        {"from another BMI", {ValueAnswer(1, 463, 6, 5)}, {}},
        {"for another handle", {ValueAnswer(0, 464, 6, 5)}, {}},
        {"no access", {CodeAnswer(0, 463, 255)}, QStringLiteral("00FFH BMI: no read/write access response")},
        {"invalid handle", {CodeAnswer(0, 463, 254)}, QStringLiteral("00FEH BMI: invalid variable handle response")},
        {"unused type", {CodeAnswer(0, 463, 12)}, QStringLiteral("000CH BMI: type not used response")},
        {"outside the answer range", {BusFrame{0x510, {2}}}, QStringLiteral("0000H BMI: bad ID response")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answerInTurn({c.ack});
        peer->sent.clear();
        // 8 is a marker value; every failure here must leave it unchanged.
        BmiLastError = 8;
        const int logBefore = logEntries().size();
        EXPECT_FALSE(BmiWriteVar(0, 463, 6, F(5), false));
        // A failed acknowledgement means there is no read-back, so only the write itself was sent.
        EXPECT_EQ(peer->sent.size(), 1u); // no read-back
        EXPECT_EQ(BmiLastError, 8);
        const QStringList added = logEntries().mid(logBefore);
        EXPECT_EQ(added, c.logEntry.isEmpty() ? QStringList{} : QStringList{c.logEntry});
    }
}

TEST_F(VarAccess, AValueOutsideItsTypeIsNeverSent)
{
    struct Case {
        std::uint8_t type;
        double value;
    } const cases[] = {{2, 300}, {2, -1}, {4, 32768}, {6, 99999}, {0, 2}, {10, -1}};
    for (const Case &c : cases) {
        // The range check must act before anything is sent, whether or not the write is verified.
        for (const bool noVerify : {false, true}) {
            SCOPED_TRACE(testing::Message() << int(c.type) << " " << c.value << " noVerify " << noVerify);
            playBmi(0, {{463, {c.type, 7}}});
            peer->sent.clear();
            BmiLastError = 8;
            EXPECT_FALSE(BmiWriteVar(0, 463, c.type, F(c.value), noVerify));
            EXPECT_TRUE(peer->sent.empty());
            EXPECT_EQ(store[463].value, 7);
            EXPECT_EQ(BmiLastError, 8);
            // The whole log is searched because only the phrase is fixed, not the whole line.
            EXPECT_TRUE(logEntries().join(QLatin1Char('|')).contains(QStringLiteral("value out of the range")));
        }
    }
}

TEST_F(VarAccess, WriteAcknowledgedWithLdmCodeOutsideIsVerifiedByReadBack)
{
    // Code 253 for handle 463, outside the life-data memory, is not a failed acknowledgement: the
    // read-back still goes out and its value 5 verifies the write.
    answerInTurn({{CodeAnswer(0, 463, 253)}, {ValueAnswer(0, 463, 6, 5)}});
    EXPECT_TRUE(BmiWriteVar(0, 463, 6, F(5), false));
    EXPECT_EQ(peer->sent.size(), 2u);
}

TEST_F(VarAccess, FailedReadBackSetsItsKind)
{
    // The acknowledgement is good, but the read-back is answered with code 255.
    answerInTurn({{ValueAnswer(0, 463, 6, 5)}, {CodeAnswer(0, 463, 255)}});
    EXPECT_FALSE(BmiWriteVar(0, 463, 6, F(5), false));
    // The read-back's own kind is what remains in BmiLastError.
    EXPECT_EQ(BmiLastError, BmiErrAccessDenied);
}

TEST_F(VarAccess, WriteOfUnknownTypeSendsNoData)
{
    // Type 12 is the unused type from the read cases; the write sends a frame with no data bytes
    // at all, yet returns true.
    EXPECT_TRUE(BmiWriteVar(0, 463, 12, F(5), true));
    ASSERT_EQ(peer->sent.size(), 1u);
    EXPECT_TRUE(peer->sent[0].data.empty());
}

// ---- Data-table requests ----------------------------------------------------------

TEST_F(VarAccess, TableSelectAndClearCodesReturnAtOnce)
{
    // These codes select or clear a table. Each is sent as {code, 0, 0} and returns false at once
    // with no wait, even when the send fails. v1 is set to 0, and BmiLastError keeps -1.
    for (const std::int16_t code : {230, 231, 232, 235}) {
        for (const bool sendFails : {false, true}) {
            SCOPED_TRACE(testing::Message() << code << (sendFails ? " send fails" : ""));
            peer->sent.clear();
            if (sendFails)
                peer->status.queue("vbTransmit", {kVbTxFailed});
            BmiLastError = -1;
            std::uint8_t type = 99;
            Fixed4 v1 = F(5);
            Fixed4 v2 = F(6);
            const std::int64_t start = now();
            EXPECT_FALSE(BmiReadTableEntry(0, code, type, v1, v2, 0));
            EXPECT_EQ(v1, Fixed4(0));
            EXPECT_EQ(BmiLastError, -1);
            EXPECT_EQ(now(), start);
            if (!sendFails) {
                EXPECT_EQ(peer->sent, (std::vector<BusFrame>{{0x520, {std::uint8_t(code), 0, 0}}}));
            }
        }
    }
}

TEST_F(VarAccess, TableRequestCarriesTheLayoutFlag)
{
    // Byte 2 of the request is 1 for kinds 1 and 3 and 0 for kinds 0 and 2. A silent peer then
    // gives BmiErrNoResponse.
    for (const std::uint8_t kind : {0, 1, 2, 3}) {
        peer->sent.clear();
        answerInTurn({{}});
        std::uint8_t type = 0;
        Fixed4 v1;
        Fixed4 v2;
        EXPECT_FALSE(BmiReadTableEntry(2, 111, type, v1, v2, kind));
        EXPECT_EQ(peer->sent, (std::vector<BusFrame>{{0x522, {111, 0, std::uint8_t(kind == 1 || kind == 3)}}}));
        EXPECT_EQ(BmiLastError, BmiErrNoResponse);
    }
}

TEST_F(VarAccess, TableAnswerLayouts)
{
    struct Case {
        const char *name;
        std::uint8_t kind;
        Bytes data; // bytes of the answer on 0x530, handle 333
        bool ok;
        std::int64_t v1;
        std::int64_t v2;
        std::int32_t errKind;
    };
    // Table answers carry handle 333 (0x014D, low byte first) whatever code was asked; the read
    // here asks for code 120.
    const Bytes h = {0x4D, 0x01};
    auto with = [&h](Bytes rest) {
        Bytes d = h;
        d.insert(d.end(), rest.begin(), rest.end());
        return d;
    };
    // Each row name gives the frame length n, then the kind and byte 3. With n = 5, any kind reads
    // byte 3 and byte 4 as one signed value: 0xFFFE = -2. With n = 6, byte 3 must be 0 for kind 0
    // or 1 for kind 1, and kind 2 fails. With n = 8, kind 3 and kind 1 need byte 3 = 1 and kind 2
    // needs 0. In that case v1 is bytes 4 and 5 and v2 is bytes 6 and 7, so 0x8020 gives -32736.
    // Frames of 7 bytes, type 6 and code 254 fail.
    const Case cases[] = {
        {"n5 any selector", 3, with({4, 0xFE, 0xFF}), true, -2, 0, -1},
        {"n6 kind0 b3=0", 0, with({4, 0, 0x10, 0x00}), true, 16, 0, -1},
        {"n6 kind1 b3=1", 1, with({4, 1, 0xFF, 0xFF}), true, -1, 0, -1},
        {"n6 kind1 b3=0", 1, with({4, 0, 0x10, 0x00}), false, 0, 0, BmiErrOther},
        {"n6 kind2", 2, with({4, 0, 0x10, 0x00}), false, 0, 0, BmiErrOther},
        {"n8 kind2 b3=0", 2, with({4, 0, 0x10, 0x00, 0x20, 0x80}), true, 16, -32736, -1},
        {"n8 kind3 b3=0", 3, with({4, 0, 0x10, 0x00, 0x20, 0x00}), false, 0, 0, BmiErrOther},
        {"n8 kind3 b3=1", 3, with({4, 1, 0x10, 0x00, 0x20, 0x00}), true, 16, 32, -1},
        {"n8 kind1 b3=1", 1, with({4, 1, 0x01, 0x00, 0x02, 0x00}), true, 1, 2, -1},
        {"n7", 2, with({4, 0, 0x10, 0x00, 0x20}), false, 0, 0, BmiErrOther},
        {"type 6", 0, with({6, 0x10, 0x00}), false, 0, 0, BmiErrOther},
        {"invalid handle code", 0, with({254}), false, 0, 0, BmiErrInvalidHandle},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answerInTurn({{BusFrame{0x530, c.data}}});
        BmiLastError = -1;
        std::uint8_t type = 99;
        Fixed4 v1 = F(5);
        Fixed4 v2 = F(6);
        EXPECT_EQ(BmiReadTableEntry(0, 120, type, v1, v2, c.kind), c.ok);
        EXPECT_EQ(BmiLastError, c.errKind);
        if (c.ok) {
            EXPECT_EQ(type, 4);
            EXPECT_EQ(v1, Fixed4(c.v1));
            EXPECT_EQ(v2, Fixed4(c.v2));
        } else {
            // On failure v1 is set to 0 while v2 keeps its marker 6.
            EXPECT_EQ(v1, Fixed4(0));
            EXPECT_EQ(v2, F(6));
        }
    }
}

TEST_F(VarAccess, TableResendsUntilHandle333)
{
    BmiRetries = 2;
    const BusFrame good{0x531, {0x4D, 0x01, 4, 0x07, 0x00}};
    // The first answer is an ordinary read answer for handle 463, which is resent. The second, on
    // 0x531 with handle 333 and value 7, is accepted.
    answerInTurn({{ValueAnswer(1, 463, 4, 1)}, {good}});
    std::uint8_t type = 0;
    Fixed4 v1;
    Fixed4 v2;
    ASSERT_TRUE(BmiReadTableEntry(1, 5, type, v1, v2, 0));
    EXPECT_EQ(v1, Fixed4(7));
    EXPECT_EQ(peer->sent.size(), 2u);

    // Handle 333 from another BMI ends the resends with a mismatch.
    peer->sent.clear();
    // Handle 333 on 0x532 comes from BMI 2, not BMI 1, so the read ends after one request with a
    // mismatch.
    answerInTurn({{BusFrame{0x532, {0x4D, 0x01, 4, 0x07, 0x00}}}});
    EXPECT_FALSE(BmiReadTableEntry(1, 5, type, v1, v2, 0));
    EXPECT_EQ(BmiLastError, BmiErrIdMismatch);
    EXPECT_EQ(peer->sent.size(), 1u);
}

TEST_F(VarAccess, TableCodeOutsideOneByteIsNotSent)
{
    std::uint8_t type = 0;
    Fixed4 v1 = F(3);
    Fixed4 v2;
    // Codes 256 and -1 do not fit the one code byte, so nothing is sent, and v1 is still set to 0.
    EXPECT_FALSE(BmiReadTableEntry(0, 256, type, v1, v2, 0));
    EXPECT_FALSE(BmiReadTableEntry(0, -1, type, v1, v2, 0));
    EXPECT_EQ(v1, Fixed4(0));
    EXPECT_TRUE(peer->sent.empty());
}

} // namespace
} // namespace tarvo::test
