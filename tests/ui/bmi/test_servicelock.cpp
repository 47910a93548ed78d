// The service password lock: the cipher and its answer texts against known
// vectors, the shape of the challenges, and the dialog's verdicts on typed
// answers and master passwords.
#include "ui/bmi/servicelock.h"

#include "common/testsupport.h"
#include "ui/bmi/lock_secrets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

TEST(LockCipher, KnownVectors)
{
    // The stream cipher alone. The library refuses keys below 40 bits, but
    // RC4 repeats its key over the schedule, so "Key" five times keys it as
    // "Key" does.
    EXPECT_EQ(Rc4Crypt("Plaintext", "KeyKeyKeyKeyKey").toHex(), QByteArray("bbf316e8d940af0ad3"));
    // A challenge enciphered under a key text gives a fixed byte vector, and empty input gives
    // empty output.
    EXPECT_EQ(LockEncrypt("SOC1234567", "ABCDEF").toHex(), QByteArray("11fcc73eb16c1f3752d8"));
    EXPECT_TRUE(LockEncrypt(QByteArray(), "ABCDEF").isEmpty());

    // Each case pairs a key text and a challenge with the answer the user must type. The answers
    // differ in length, from 6 to 9 symbols here.
    const struct {
        const char *key, *challenge, *answer;
    } cases[] = {{"ABCDEF", "SOC1234567", "SKLS2V"},
                 {"ABCDEF", "RIS7A3B9C2", "K7L3LGW"},
                 {"QWERTY", "CMU5K2P8R4", "XFFVYOPI9"},
                 {"QWERTY", "A1B2C3D4E5", "X6AXBUIP"}};
    for (const auto &c : cases)
        EXPECT_EQ(ComputeResponse(QString::fromLatin1(c.challenge), QString::fromLatin1(c.key)),
                  QString::fromLatin1(c.answer))
            << c.challenge;
    // Without a key text no answer is computed; the dialog tests below show that this empty answer
    // is never accepted.
    EXPECT_TRUE(ComputeResponse(QStringLiteral("SOC1234567"), QString()).isEmpty());
}

TEST(LockCipher, UUEncodeGroups)
{
    // Three bytes make one group of four symbols, and a six-bit value of zero is written as a
    // backquote. No length symbol or line end is added.
    EXPECT_EQ(UUEncode(QByteArray(3, '\0')), QStringLiteral("````"));
    // One byte gives two symbols: the top six bits of 0xFF are 63, and 63 + 32 = 95; its last two
    // bits padded with zeros are 48, and 48 + 32 = 80.
    EXPECT_EQ(UUEncode(QByteArray(1, '\xFF')), QString(QChar(95)) + QChar(80));
    // Two bytes give three symbols, the last one padded.
    EXPECT_EQ(UUEncode(QByteArray("\x01\x02", 2)), QStringLiteral("`0("));
    EXPECT_EQ(UUEncode(QByteArray()), QString());
}

TEST(LockChallenge, ShapeByContext)
{
    // The sizes are asserted first, so a changed set fails here and not somewhere inside the loop.
    const QString set22 = QString::fromLatin1(kChallengeSet22);
    const QString set9 = QString::fromLatin1(kChallengeSet9);
    ASSERT_EQ(set22.size(), 22);
    ASSERT_EQ(set9.size(), 9);
    const struct {
        std::int16_t context;
        const char *prefix;
    } cases[] = {{0, ""}, {1, "SOC"}, {2, "RIS"}, {3, "CMU"}, {5, ""}};
    for (const auto &c : cases) {
        // Challenges are random, so each context is built 50 times.
        for (int round = 0; round < 50; ++round) {
            const QString challenge = BuildChallenge(c.context);
            const QString prefix = QString::fromLatin1(c.prefix);
            // The length is always 10: behind a three-letter prefix, seven random symbols follow.
            ASSERT_EQ(challenge.size(), 10) << challenge.toStdString();
            ASSERT_TRUE(challenge.startsWith(prefix));
            // The alternation starts afresh behind the prefix.
            for (qsizetype i = prefix.size(); i < challenge.size(); ++i) {
                // Even offsets behind the prefix draw from the 22-symbol set and odd offsets from
                // the 9-symbol set. With "SOC", index 3 uses the 22-symbol set and index 4 the
                // 9-symbol set.
                const QString &set = (i - prefix.size()) % 2 == 0 ? set22 : set9;
                ASSERT_TRUE(set.contains(challenge.at(i))) << challenge.toStdString() << " at " << i;
            }
        }
    }
}

TEST(LockChallenge, AnswersUseOnlyAllowedSymbols)
{
    for (int round = 0; round < 200; ++round) {
        // round % 4 runs through contexts 0 to 3, so challenges with and without a prefix are both
        // covered.
        const QString challenge = BuildChallenge(std::int16_t(round % 4));
        const QString answer = ComputeResponse(challenge, QStringLiteral("QWERTY"));
        // An answer has at most 14 symbols, and these are only capital letters and the digits 1 to
        // 9, never 0.
        ASSERT_LE(answer.size(), 14);
        for (QChar c : answer)
            ASSERT_TRUE((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('1') && c <= QLatin1Char('9')))
                << answer.toStdString();
    }
}

TEST(LockChallenge, RandomNumbersStayInRange)
{
    // Indexed by the drawn number itself; entry 0 stays unused.
    bool seen[10] = {};
    for (int i = 0; i < 500; ++i) {
        // The upper bound is passed first. Every value from 1 to 9 has to turn up within 500
        // draws.
        const int r = GetRandomNumber(9, 1);
        ASSERT_GE(r, 1);
        ASSERT_LE(r, 9);
        seen[r] = true;
    }
    for (int r = 1; r <= 9; ++r)
        EXPECT_TRUE(seen[r]) << r;
}

// Each test gets its own program directory for the lock secrets, and a dialog hook that drives the
// lock instead of showing it.
class LockDialog : public ::testing::Test {
protected:
    // Shows the lock with `typed` confirmed in it; answers the outcome.
    QString confirm(std::int16_t context, const std::function<QString(const QString &challenge)> &typed)
    {
        QString outcome;
        // The hook writes into outcome by reference, and confirm reads it after RunServiceLock
        // returns.
        dialogs->onDialog = [&](QDialog &d) {
            auto *lock = dynamic_cast<frmDynPwd *>(&d);
            if (!lock)
                return 0;
            // Outcome starts as ERROR, so a lock that is closed without a confirmation counts as
            // refused.
            EXPECT_EQ(lock->Outcome(), QStringLiteral("ERROR")); // before any confirmation
            lock->txtPwdInserita->setText(typed(lock->Challenge()));
            lock->cmdConfirm_Click();
            outcome = lock->Outcome();
            // Returning the dialog's own result lets RunServiceLock see acceptance or rejection as
            // if the user had closed it.
            return lock->result();
        };
        const bool passed = RunServiceLock(context);
        // The verdict returned by RunServiceLock and the outcome text must agree.
        EXPECT_EQ(passed, outcome == QLatin1String("OK"));
        return outcome;
    }

    TempProgramDir dir;
    ScopedDialogs dialogs;
};

TEST_F(LockDialog, RightAnswerInEitherCasePassesBlanksDoNot)
{
    // Writes the secrets with a key text; with false the key text is left out, as the test below
    // shows.
    WriteLockSecrets();
    auto answer = [](const QString &c) { return ComputeResponse(c, kTestKeyText); };
    // Answers are compared without regard to case but untrimmed: one leading or trailing blank
    // fails.
    EXPECT_EQ(confirm(1, answer), QStringLiteral("OK"));
    EXPECT_EQ(confirm(0, [&](const QString &c) { return answer(c).toLower(); }), QStringLiteral("OK"));
    EXPECT_EQ(confirm(3, [&](const QString &c) { return QLatin1Char(' ') + answer(c); }), QStringLiteral("ERROR"));
    EXPECT_EQ(confirm(2, [&](const QString &c) { return answer(c) + QLatin1Char(' '); }), QStringLiteral("ERROR"));
    EXPECT_EQ(confirm(0, [](const QString &) { return QStringLiteral("WRONG1"); }), QStringLiteral("ERROR"));
    EXPECT_EQ(confirm(0, [](const QString &) { return QString(); }), QStringLiteral("ERROR"));
}

TEST_F(LockDialog, EveryMasterPasswordPassesInEitherCase)
{
    WriteLockSecrets();
    for (const QString &master : kTestMasters) {
        // Each master password passes in every context tried, typed as stored or in lower case.
        EXPECT_EQ(confirm(1, [&](const QString &) { return master; }), QStringLiteral("OK")) << master.toStdString();
        EXPECT_EQ(confirm(0, [&](const QString &) { return master.toLower(); }), QStringLiteral("OK"));
    }
}

TEST_F(LockDialog, WithoutKeyTextOnlyMastersPassAndTheDialogSaysSo)
{
    WriteLockSecrets(false);
    dialogs->onDialog = [](QDialog &d) {
        auto *lock = dynamic_cast<frmDynPwd *>(&d);
        // Without a key text the dialog is in masters-only mode and says so in a label.
        EXPECT_TRUE(lock && lock->MastersOnly());
        EXPECT_FALSE(lock->lblMastersOnly->text().isEmpty());
        // The empty expected answer is never matched, not even by nothing.
        lock->txtPwdInserita->clear();
        lock->cmdConfirm_Click();
        return lock->result();
    };
    EXPECT_FALSE(RunServiceLock(1));
    // Even a correct computed answer fails, because the program has no key text to compute the
    // expected one.
    EXPECT_EQ(confirm(1, [](const QString &c) { return ComputeResponse(c, kTestKeyText); }), QStringLiteral("ERROR"));
    EXPECT_EQ(confirm(1, [](const QString &) { return kTestMasters[2]; }), QStringLiteral("OK"));
    // An empty typed answer against an empty expected answer is refused.
    EXPECT_FALSE(ServiceLockAccepts(QString(), QString()));
}

TEST_F(LockDialog, ClosingWithoutConfirmingRefuses)
{
    WriteLockSecrets();
    dialogs->onDialog = [](QDialog &d) {
        auto *lock = dynamic_cast<frmDynPwd *>(&d);
        lock->txtPwdInserita->setText(ComputeResponse(lock->Challenge(), kTestKeyText));
        return 0; // closed by its title bar or Esc
    };
    EXPECT_FALSE(RunServiceLock(0));
}

TEST_F(LockDialog, EnterConfirmsAndOnlyTheChallengeIsShown)
{
    WriteLockSecrets();
    // Built directly for context 3, without running it, so its widgets can be inspected.
    frmDynPwd lock(3);
    EXPECT_TRUE(lock.Challenge().startsWith(QStringLiteral("CMU")));
    EXPECT_TRUE(lock.cmdConfirm->isDefault());
    const QString expected = ComputeResponse(lock.Challenge(), kTestKeyText);
    // No label may show the expected answer, only the challenge.
    for (QLabel *label : lock.findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains(expected)) << label->text().toStdString();
    EXPECT_TRUE(lock.txtPwdInserita->text().isEmpty());
}

} // namespace
