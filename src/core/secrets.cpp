#include "core/secrets.h"

#include "core/ini.h"
#include "core/utilities.h"

#include <QFile>
#include <QFileInfo>

#include <gcrypt.h>

#include <sys/stat.h>

namespace tarvo {

namespace {

bool initCrypto()
{
    static const bool ready = [] {
        if (!gcry_check_version(GCRYPT_VERSION))
            return false;
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    return ready;
}

bool derive(const QByteArray &password, const QByteArray &salt, unsigned long iterations, QByteArray &out)
{
    if (!initCrypto())
        return false;
    out.resize(32);
    return gcry_kdf_derive(password.constData(), size_t(password.size()), GCRY_KDF_PBKDF2, GCRY_MD_SHA256,
                           salt.constData(), size_t(salt.size()), iterations, size_t(out.size()), out.data()) == 0;
}

bool constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QString SecretsFilePath() { return ProgramPath(QStringLiteral("TARVOmonitor.secrets")); }

QString SecretsFileProblem()
{
    const QString path = SecretsFilePath();
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("The secrets file %1 is missing.").arg(path);
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        return QStringLiteral("The secrets file %1 may be read by other users and is not used. "
                              "Restrict it with: chmod 600 %1")
            .arg(path);
    return QString();
}

std::optional<QString> ReadSecret(const QString &section, const QString &key)
{
    if (!SecretsFileProblem().isEmpty())
        return std::nullopt;
    const QString value = ProfileRead(section, key, QString(), SecretsFilePath());
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

bool VerifySecret(const QString &section, const QString &key, const QString &typed)
{
    const std::optional<QString> entry = ReadSecret(section, key);
    return entry && VerifyHash(*entry, typed);
}

QString HashSecret(const QString &password, int iterations)
{
    if (!initCrypto())
        return QString();
    QByteArray salt(16, '\0');
    gcry_randomize(salt.data(), size_t(salt.size()), GCRY_STRONG_RANDOM);
    QByteArray hash;
    if (!derive(password.toUtf8(), salt, unsigned(iterations), hash))
        return QString();
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(hash.toHex()));
}

bool VerifyHash(const QString &entry, const QString &typed)
{
    const QStringList parts = entry.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    const unsigned long iterations = parts[1].toULong(&ok);
    if (!ok || iterations == 0 || iterations > 10000000)
        return false;
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromHex(parts[3].toLatin1());
    if (salt.isEmpty() || expected.size() != 32)
        return false;
    QByteArray actual;
    if (!derive(typed.toUtf8(), salt, iterations, actual))
        return false;
    return constantTimeEqual(actual, expected);
}

bool CryptoSelfTest()
{
    if (!initCrypto())
        return false;
    // PBKDF2-HMAC-SHA256 of "password"/"salt", 1 iteration (RFC 7914 vector).
    QByteArray out;
    if (!derive("password", "salt", 1, out))
        return false;
    return out.toHex() == "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b";
}

} // namespace tarvo
