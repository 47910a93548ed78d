// The access-level exchange: log-in granted, refused, unanswered, answered by
// two BMIs or too late, log-out, and access patterns that are not configured.

#include "bmi_fixture.h"

#include "bmi/bmicommands.h"
#include "bmi/bmivaraccess.h"
#include "model/codesets.h"

#include <QFile>

namespace tarvo::test {
namespace {

// Tests the log-in exchange run by BmiSetAccessLevel against a scripted peer. Each level's
// eight-byte pattern comes from the secrets file written in SetUp and goes out in one frame with
// id 0x500, and the peer answers on id 0x510 with a one-byte level. grantMatching installs the
// peer's reply function, and patternAppearsAnywhere searches the CAN_BMI.log file and the monitor
// lines for pieces of the patterns. The globals the tests check (AccessLevel, IgnoreAccessAnswers,
// CommBusy, the ui records) carry over between calls, so each case resets the ones it checks
// before calling.
const Bytes kPattern0 = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
const Bytes kPattern1 = {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
const Bytes kPattern2 = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
// The hex texts match kPattern0, kPattern1 and kPattern2 byte for byte, so a granted log-in shows
// the file was read into those bytes; level 1 is written in lower case and level 2 in upper case.
const QByteArray kSecrets = "[Bus]\nAccessPattern0=0011223344556677\n"
                            "AccessPattern1=8899aabbccddeeff\nAccessPattern2=0123456789ABCDEF\n";

class Access : public BmiTest {
protected:
    void SetUp() override
    {
        BmiTest::SetUp();
        // Rewritten before every test, so a test that writes a broken file with writeSecrets
        // affects only itself.
        writeSecrets(kSecrets);
        peer->msPerEmptyReceive = 1;
        // Starting at level 0 lets a refused log-in be seen to leave the level unchanged.
        AccessLevel = 0;
    }
    // BMIs that grant the level whose pattern they receive, each answer
    // `delays` milliseconds after the request (one answer per entry).
    void grantMatching(std::vector<std::int64_t> delays = {0}, int answerLevelOffset = 0)
    {
        // Frames with any other id get no answer, and so does a pattern that matches no level,
        // such as the eight zeros of a log-out.
        peer->respond = [delays, answerLevelOffset](const BusFrame &req) -> std::vector<BusFrame> {
            if (req.id != 0x500)
                return {};
            int level = -1;
            if (req.data == kPattern0)
                level = 0;
            else if (req.data == kPattern1)
                level = 1;
            else if (req.data == kPattern2)
                level = 2;
            if (level < 0)
                return {};
            std::vector<BusFrame> out;
            // One answer per entry of delays, each carrying level + answerLevelOffset; with an
            // offset of -1, a request for level 1 is answered with level 0.
            for (const std::int64_t d : delays)
                out.push_back(BusFrame{0x510, {std::uint8_t(level + answerLevelOffset)}, d});
            return out;
        };
    }
    // Returns true if any piece of kPattern1 or kPattern2, written with or without a space,
    // appears in the log file or the monitor lines, in any letter case.
    bool patternAppearsAnywhere() const
    {
        const QString log = ReadTextFile(ProgramPath(QStringLiteral("CAN_BMI.log"))).join(QLatin1Char('\n'));
        const QString monitor = ui.lines.join(QLatin1Char('\n'));
        for (const QString &text : {log, monitor})
            for (const char *needle : {"AA BB", "aa bb", "AABB", "aabb", "88 99", "CC DD", "89 AB", "89AB"})
                if (text.contains(QLatin1String(needle), Qt::CaseInsensitive))
                    return true;
        return false;
    }
};

TEST_F(Access, LevelsAreGrantedForTheirPatterns)
{
    grantMatching();
    for (const std::int16_t level : {0, 1, 2}) {
        SCOPED_TRACE(level);
        // Cleared for each level so the checks below see only this call's frames, level reports
        // and busy changes.
        peer->sent.clear();
        ui.levels.clear();
        ui.busy.clear();
        EXPECT_TRUE(BmiSetAccessLevel(level, false));
        EXPECT_EQ(AccessLevel, level);
        EXPECT_EQ(ui.levels, std::vector<std::int16_t>{level});
        // The busy mark is shown once as set and once as cleared for each log-in.
        EXPECT_EQ(ui.busy, (std::vector<bool>{true, false}));
        // A granted log-in leaves IgnoreAccessAnswers set, while a refused log-in or a log-out
        // clears it, as the tests below check.
        EXPECT_TRUE(IgnoreAccessAnswers);
        EXPECT_FALSE(CommBusy);
        const Bytes &pattern = level == 0 ? kPattern0 : level == 1 ? kPattern1 : kPattern2;
        // Exactly one frame goes out, holding only the pattern of the requested level.
        EXPECT_EQ(peer->sent, (std::vector<BusFrame>{{0x500, pattern}}));
        EXPECT_EQ(AccessAnswerId, 0x510);
        EXPECT_EQ(AccessAnswerLen, 1);
    }
    EXPECT_TRUE(logEntries().isEmpty());
    // The pattern is not kept in the frame buffer (which holds the one-byte
    // answer), the log or the monitor.
    EXPECT_EQ(CanData, (std::array<std::uint8_t, 8>{2}));
    EXPECT_FALSE(patternAppearsAnywhere());
}

TEST_F(Access, NoStatusLeavesThePanelAlone)
{
    grantMatching();
    // With true as the second argument the level still changes, but nothing is reported to the
    // panel.
    EXPECT_TRUE(BmiSetAccessLevel(2, true));
    EXPECT_EQ(AccessLevel, 2);
    EXPECT_TRUE(ui.levels.empty());
}

TEST_F(Access, RefusedOrUnansweredLogInFailsAfterTenSeconds)
{
    struct Case {
        const char *name;
        int answerLevelOffset; // the BMI answers another level
        bool answers;
    };
    // The first case asks for level 1 and is answered with level 0; the second gets no answer at
    // all.
    for (const Case c : {Case{"another level answered", -1, true}, Case{"no answer", 0, false}}) {
        SCOPED_TRACE(c.name);
        if (c.answers)
            grantMatching({0}, c.answerLevelOffset);
        else
            peer->respond = nullptr;
        AccessLevel = 0;
        // Set beforehand so the check below shows that the failure clears it.
        IgnoreAccessAnswers = true;
        ui.levels.clear();
        CanLogInit(); // a new log for each case: a repeated line would be folded
        // Only lines added after this index are compared, so each case sees its own log line.
        const int logBefore = logEntries().size();
        const std::int64_t start = now();

        EXPECT_FALSE(BmiSetAccessLevel(1, false));

        // The wait is at least ten seconds and ends before three more SynchTimeMs periods have
        // passed.
        EXPECT_GE(now() - start, 10000);
        EXPECT_LT(now() - start, 10000 + 3 * SynchTimeMs);
        EXPECT_EQ(AccessLevel, 0);
        EXPECT_TRUE(ui.levels.empty());
        EXPECT_FALSE(IgnoreAccessAnswers);
        EXPECT_FALSE(CommBusy);
        EXPECT_EQ(logEntries().mid(logBefore), QStringList{QStringLiteral("0000H BMI: access denied")});
    }
}

// The exchange holds the busy mark while it runs and gives back the value it
// found: a caller that held the mark (a pass, a command) still holds it after
// a log-in, a refused log-in or a log-out.
TEST_F(Access, GivesBackTheBusyMarkItFound)
{
    struct Case {
        const char *name;
        std::int16_t level;
        bool grants;
    };
    for (const bool heldBefore : {false, true}) {
        // Only kPattern2 is answered, so a request for level 1 is refused. The log-out (level -1)
        // sends zeros that get no answer and still returns true.
        for (const Case c : {Case{"granted", 2, true}, Case{"refused", 1, false}, Case{"log-out", -1, true}}) {
            SCOPED_TRACE(testing::Message() << c.name << (heldBefore ? ", held before" : ", free before"));
            std::vector<bool> busyAtRequest;
            // Records CommBusy at each request, which shows that the mark is held while the
            // exchange runs whatever its value was before.
            peer->respond = [&busyAtRequest, &c](const BusFrame &req) -> std::vector<BusFrame> {
                busyAtRequest.push_back(CommBusy);
                if (req.id != 0x500 || !c.grants || req.data != kPattern2)
                    return {};
                return {BusFrame{0x510, {2}, 0}};
            };
            CommBusy = heldBefore;
            EXPECT_EQ(BmiSetAccessLevel(c.level, false), c.grants);
            EXPECT_EQ(busyAtRequest, std::vector<bool>{true});
            EXPECT_EQ(CommBusy, heldBefore);
        }
    }
    // Cleared so the next test does not start with the mark held.
    CommBusy = false;
}

TEST_F(Access, SecondAnsweringBmiNeverReachesALaterRead)
{
    // Two BMIs grant the level, the second a little later; a third answer
    // comes long after the exchange.
    grantMatching({0, 20, 5000});
    ASSERT_TRUE(BmiSetAccessLevel(1, false));
    // All three answers have been taken out of the receive buffer by the time the call returns,
    // including the one 5000 ms late.
    EXPECT_EQ(unreadFrames(), 0);

    peer->respond = nullptr;
    peer->msPerEmptyReceive = 0;
    // A 6000 ms wait is longer than the 5000 ms delay of the third answer, yet the read still ends
    // with no response, so no 0x510 answer is taken as the variable's reply.
    SynchTimeMs = 6000;
    std::uint8_t type = 0;
    Fixed4 value;
    EXPECT_FALSE(BmiReadVar(0, 463, type, value));
    EXPECT_EQ(BmiLastError, BmiErrNoResponse);
}

TEST_F(Access, AnswerAfterAFailedLogInReachesTheRing)
{
    SynchTimeMs = 2000;
    // The answer comes at 13000 ms, after the ten-second log-in wait has already failed.
    grantMatching({13000});
    ASSERT_FALSE(BmiSetAccessLevel(1, false));

    peer->respond = nullptr;
    std::uint8_t type = 0;
    Fixed4 value;
    EXPECT_FALSE(BmiReadVar(0, 463, type, value));
    // The late 0x510 frame is still in the ring when the read runs, and the read reports it as an
    // id out of the BMI range.
    EXPECT_EQ(BmiLastErrorText(), QStringLiteral("[received BMI ID out of range]"));
}

TEST_F(Access, LogOutSendsZerosAndWaitsForNothing)
{
    // Set beforehand so the check at the end shows that a log-out clears it.
    IgnoreAccessAnswers = true;
    const std::int64_t start = now();
    EXPECT_TRUE(BmiSetAccessLevel(-1, false));
    EXPECT_EQ(peer->sent, (std::vector<BusFrame>{{0x500, Bytes(8, 0)}}));
    // A log-out does not wait at all: the injected clock has not moved.
    EXPECT_EQ(now(), start);
    EXPECT_EQ(AccessLevel, -1);
    EXPECT_EQ(ui.levels, std::vector<std::int16_t>{-1});
    EXPECT_FALSE(IgnoreAccessAnswers);
}

TEST_F(Access, PatternNotConfiguredFailsLikeARefusal)
{
    struct Case {
        const char *name;
        QByteArray secrets;
        QFile::Permissions perms;
    };
    // Only the owner may read or write. The last case adds read rights for group and others and is
    // refused even though its contents are good.
    const QFile::Permissions priv = QFile::ReadOwner | QFile::WriteOwner;
    const Case cases[] = {
        {"key missing", "[Bus]\nAccessPattern1=8899aabbccddeeff\n", priv},
        {"too short", "[Bus]\nAccessPattern2=0123456789ABCDE\n", priv},
        {"not hexadecimal", "[Bus]\nAccessPattern2=0123456789ABCDEG\n", priv},
        {"file readable by others", kSecrets, priv | QFile::ReadGroup | QFile::ReadOther},
    };
    grantMatching();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeSecrets(c.secrets, c.perms);
        peer->sent.clear();
        // Starting at level 1 shows that a pattern that is not configured leaves the current level
        // unchanged.
        AccessLevel = 1;
        const int logBefore = logEntries().size();
        const std::int64_t start = now();

        EXPECT_FALSE(BmiSetAccessLevel(2, false));

        // Nothing is sent when the pattern cannot be read, and the call returns at once.
        EXPECT_TRUE(peer->sent.empty());
        EXPECT_EQ(now(), start);
        EXPECT_EQ(AccessLevel, 1);
        EXPECT_FALSE(CommBusy);
        EXPECT_EQ(logEntries().mid(logBefore),
                  (QStringList{QStringLiteral("0000H BMI: access pattern of level 2 not configured"),
                               QStringLiteral("0000H BMI: access denied")}));
    }
    // Even the lines about a pattern that is not configured carry no piece of a pattern.
    EXPECT_FALSE(patternAppearsAnywhere());
}

TEST_F(Access, FailedSendIsADeniedLogIn)
{
    grantMatching();
    // Only the first transmit fails. The log-in then ends at once as denied, without waiting for
    // an answer.
    peer->status.queue("vbTransmit", {kVbTxFailed});
    const std::int64_t start = now();
    EXPECT_FALSE(BmiSetAccessLevel(1, false));
    EXPECT_EQ(now(), start);
    EXPECT_EQ(logEntries().last(), QStringLiteral("0000H BMI: access denied"));
}

} // namespace
} // namespace tarvo::test
