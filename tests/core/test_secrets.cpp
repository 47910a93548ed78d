/*
 * Tests the secrets module, which stores passwords as entries of the form scheme, iteration count,
 * salt and hash joined by '$', and reads an INI-style secrets file at SecretsFilePath inside a
 * temporary program folder. VerifyHash has to refuse any entry it cannot parse exactly.
 * SecretsFileProblem decides whether the file may be used: ReadSecret and VerifySecret find
 * nothing while it reports a problem, and read the file once it returns an empty text. Each
 * refused file case is removed before the next one is created.
 */
#include "core/secrets.h"

#include "core/ini.h"

#include "common/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace tarvo;

namespace {
// Writes the bytes first and sets the permissions only after closing, so the mode under test is
// the final one. If the open fails, the ASSERT returns from this helper and the calling test then
// checks a file that does not exist.
void writeSecrets(const QString &path, const QByteArray &data, QFile::Permissions perms)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    QFile::setPermissions(path, perms);
}
} // namespace

TEST(Secrets, HashVerifiesOnlyTheRightPassword)
{
    // 1000 iterations keeps the derivation fast in tests, and the count is written plainly into
    // the entry text.
    const QString entry = HashSecret(QStringLiteral("TECH"), 1000);
    ASSERT_TRUE(entry.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
    EXPECT_TRUE(VerifyHash(entry, QStringLiteral("TECH")));
    EXPECT_FALSE(VerifyHash(entry, QStringLiteral("tech")));
    // An empty password fails against a real entry rather than matching anything.
    EXPECT_FALSE(VerifyHash(entry, QString()));
    // Hashing the same password twice gives different entries, so each hash carries its own salt.
    EXPECT_NE(HashSecret(QStringLiteral("TECH"), 1000), entry); // salted
    // Each entry is refused: an empty text, a salt and hash that do not match, an unknown scheme,
    // and an iteration count that is not a number.
    for (const char *bad : {"", "pbkdf2-sha256$1000$00$00", "md5$1$aa$bb", "pbkdf2-sha256$x$aa$bb"})
        EXPECT_FALSE(VerifyHash(QString::fromLatin1(bad), QStringLiteral("TECH"))) << bad;
    EXPECT_TRUE(CryptoSelfTest());
}

TEST(Secrets, FileIsUsedOnlyWhenPrivate)
{
    test::TempProgramDir dir;
    // With no file present, the problem text names the missing file and lookups give no value.
    EXPECT_TRUE(SecretsFileProblem().contains(QStringLiteral("missing")));
    EXPECT_FALSE(ReadSecret(QStringLiteral("Database"), QStringLiteral("Password")).has_value());

    const QByteArray body = "[Database]\nPassword=s3cret\n[Access]\nLevel2=" +
                            HashSecret(QStringLiteral("TECH"), 1000).toLatin1() + "\n";
    // Mode 640 lets the group read the file, so it is refused. The problem text must name the path
    // and the chmod 600 that would fix it.
    writeSecrets(SecretsFilePath(), body, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const QString problem = SecretsFileProblem();
    EXPECT_TRUE(problem.contains(SecretsFilePath()));
    EXPECT_TRUE(problem.contains(QStringLiteral("chmod 600")));
    EXPECT_FALSE(ReadSecret(QStringLiteral("Database"), QStringLiteral("Password")).has_value());
    EXPECT_FALSE(VerifySecret(QStringLiteral("Access"), QStringLiteral("Level2"), QStringLiteral("TECH")));

    // Owner read and write only (600) is the mode that is accepted.
    QFile::setPermissions(SecretsFilePath(), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(SecretsFileProblem().isEmpty());
    // Section and key are matched regardless of case here, because "database"/"PASSWORD" finds the
    // value stored as Database/Password.
    EXPECT_EQ(ReadSecret(QStringLiteral("database"), QStringLiteral("PASSWORD")), QStringLiteral("s3cret"));
    EXPECT_FALSE(ReadSecret(QStringLiteral("Database"), QStringLiteral("Other")).has_value());
    EXPECT_TRUE(VerifySecret(QStringLiteral("Access"), QStringLiteral("Level2"), QStringLiteral("TECH")));
    EXPECT_FALSE(VerifySecret(QStringLiteral("Access"), QStringLiteral("Level2"), QStringLiteral("WRONG")));
    // A key that is not in the file fails verification even though the password is right.
    EXPECT_FALSE(VerifySecret(QStringLiteral("Access"), QStringLiteral("Level1"), QStringLiteral("TECH")));
}

TEST(Secrets, EntriesAreParsedStrictly)
{
    const QString entry = HashSecret(QStringLiteral("TECH"), 1000);
    // An entry has exactly four '$'-separated fields: scheme, iterations, salt and hash.
    const QStringList p = entry.split(QLatin1Char('$'));
    ASSERT_EQ(p.size(), 4);
    const auto join = [&](const QString &iterations, const QString &salt, const QString &hash) {
        return QStringList({p[0], iterations, salt, hash}).join(QLatin1Char('$'));
    };
    ASSERT_TRUE(VerifyHash(join(p[1], p[2], p[3]), QStringLiteral("TECH")));
    // Letters in the salt and hash are accepted in either case.
    ASSERT_TRUE(VerifyHash(join(p[1], p[2].toUpper(), p[3].toUpper()), QStringLiteral("TECH")));
    // Each of these holds the right salt and hash for a lax reader.
    const QString refused[] = {
        join(QStringLiteral(" 1000"), p[2], p[3]),
        join(QStringLiteral("1000 "), p[2], p[3]),
        join(QStringLiteral("+1000"), p[2], p[3]),
        join(QStringLiteral("1e3"), p[2], p[3]),
        join(p[1], p[2].left(4) + QLatin1Char(' ') + p[2].mid(4), p[3]),
        join(p[1], p[2] + QLatin1Char(':'), p[3]),
        join(p[1], p[2], p[3].left(10) + QStringLiteral("zz") + p[3].mid(10)),
        join(p[1], p[2], QLatin1Char(' ') + p[3]),
        join(p[1], p[2], p[3] + QLatin1Char('-')),
        join(p[1], QString(), p[3]),
        join(QStringLiteral("0"), p[2], p[3]),
    };
    // The variants add blanks, a sign, an exponent, stray characters or an empty salt, or set zero
    // iterations. Each must fail even though the salt and hash inside could be read.
    for (const QString &bad : refused)
        EXPECT_FALSE(VerifyHash(bad, QStringLiteral("TECH"))) << bad.toStdString();

    // More than 1,000,000 iterations is refused before any work is done.
    const QString tooMany = HashSecret(QStringLiteral("TECH"), 1000001);
    ASSERT_TRUE(tooMany.startsWith(QStringLiteral("pbkdf2-sha256$1000001$")));
    // 1000001 is one above the limit, so a well-formed entry that HashSecret itself produced is
    // still refused.
    EXPECT_FALSE(VerifyHash(tooMany, QStringLiteral("TECH")));
    QElapsedTimer timer;
    timer.start();
    // The count check must run before any key derivation; otherwise four billion rounds would blow
    // the 1000 ms bound checked below.
    EXPECT_FALSE(VerifyHash(join(QStringLiteral("4000000000"), p[2], p[3]), QStringLiteral("TECH")));
    EXPECT_LT(timer.elapsed(), 1000);
}

TEST(Secrets, OnlyThePrivateRegularFileOfTheUserIsOpened)
{
    test::TempProgramDir dir;
    const QByteArray body = "[Database]\nPassword=s3cret\n";
    // The real private file lives under another name, so the link case has a valid target.
    const QString target = dir.file(QStringLiteral("elsewhere.secrets"));
    writeSecrets(target, body, QFile::ReadOwner | QFile::WriteOwner);
    // After checking the refusal, the lambda removes whatever now sits at the path (file, link,
    // FIFO or folder) so that the next case can be created.
    const auto refused = [&](const char *what) {
        const QString problem = SecretsFileProblem();
        EXPECT_TRUE(problem.contains(QStringLiteral("chmod 600"))) << what << ": " << problem.toStdString();
        EXPECT_FALSE(ReadSecret(QStringLiteral("Database"), QStringLiteral("Password")).has_value()) << what;
        QFile::remove(SecretsFilePath());
        QDir(SecretsFilePath()).removeRecursively();
    };

    // The target is itself mode 600, so only the link can be the reason for the refusal.
    ASSERT_TRUE(QFile::link(target, SecretsFilePath())); // a private file, but reached through a link
    refused("symbolic link");
    // A FIFO with no writer would block a reader, so the check has to reject it without opening it
    // for reading.
    ASSERT_EQ(::mkfifo(QFile::encodeName(SecretsFilePath()).constData(), 0600), 0); // must not hang
    refused("FIFO");
    // A folder of the secrets name with owner-only mode 700 must be refused too.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("TARVOmonitor.secrets")));
    ::chmod(QFile::encodeName(SecretsFilePath()).constData(), 0700);
    refused("folder");
    // Mode 604 adds only other-read, which is enough to refuse the file.
    writeSecrets(SecretsFilePath(), body, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    refused("readable by others");
    writeSecrets(SecretsFilePath(), body, QFile::ReadOwner | QFile::WriteOwner);
    // Only root may chown, so the case for another owner runs only under root.
    if (::geteuid() == 0) { // root can give the file away
        ASSERT_EQ(::chown(QFile::encodeName(SecretsFilePath()).constData(), 65534, 65534), 0);
        refused("owned by another user");
        writeSecrets(SecretsFilePath(), body, QFile::ReadOwner | QFile::WriteOwner);
    }
    // After every refused case, a plain private file at the path is accepted, which also shows
    // that the cleanup left nothing behind.
    EXPECT_TRUE(SecretsFileProblem().isEmpty());
    EXPECT_EQ(ReadSecret(QStringLiteral("Database"), QStringLiteral("Password")), QStringLiteral("s3cret"));
}
