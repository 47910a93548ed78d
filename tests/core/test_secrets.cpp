#include "core/secrets.h"

#include "core/ini.h"

#include "common/testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {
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
    const QString entry = HashSecret(QStringLiteral("TECH"), 1000);
    ASSERT_TRUE(entry.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
    EXPECT_TRUE(VerifyHash(entry, QStringLiteral("TECH")));
    EXPECT_FALSE(VerifyHash(entry, QStringLiteral("tech")));
    EXPECT_FALSE(VerifyHash(entry, QString()));
    EXPECT_NE(HashSecret(QStringLiteral("TECH"), 1000), entry); // salted
    for (const char *bad : {"", "pbkdf2-sha256$1000$00$00", "md5$1$aa$bb", "pbkdf2-sha256$x$aa$bb"})
        EXPECT_FALSE(VerifyHash(QString::fromLatin1(bad), QStringLiteral("TECH"))) << bad;
    EXPECT_TRUE(CryptoSelfTest());
}

TEST(Secrets, FileIsUsedOnlyWhenPrivate)
{
    test::TempProgramDir dir;
    EXPECT_TRUE(SecretsFileProblem().contains(QStringLiteral("missing")));
    EXPECT_FALSE(ReadSecret(QStringLiteral("Database"), QStringLiteral("Password")).has_value());

    const QByteArray body = "[Database]\nPassword=s3cret\n[Access]\nLevel2=" +
                            HashSecret(QStringLiteral("TECH"), 1000).toLatin1() + "\n";
    writeSecrets(SecretsFilePath(), body, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const QString problem = SecretsFileProblem();
    EXPECT_TRUE(problem.contains(SecretsFilePath()));
    EXPECT_TRUE(problem.contains(QStringLiteral("chmod 600")));
    EXPECT_FALSE(ReadSecret(QStringLiteral("Database"), QStringLiteral("Password")).has_value());
    EXPECT_FALSE(VerifySecret(QStringLiteral("Access"), QStringLiteral("Level2"), QStringLiteral("TECH")));

    QFile::setPermissions(SecretsFilePath(), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(SecretsFileProblem().isEmpty());
    EXPECT_EQ(ReadSecret(QStringLiteral("database"), QStringLiteral("PASSWORD")), QStringLiteral("s3cret"));
    EXPECT_FALSE(ReadSecret(QStringLiteral("Database"), QStringLiteral("Other")).has_value());
    EXPECT_TRUE(VerifySecret(QStringLiteral("Access"), QStringLiteral("Level2"), QStringLiteral("TECH")));
    EXPECT_FALSE(VerifySecret(QStringLiteral("Access"), QStringLiteral("Level2"), QStringLiteral("WRONG")));
    EXPECT_FALSE(VerifySecret(QStringLiteral("Access"), QStringLiteral("Level1"), QStringLiteral("TECH")));
}
