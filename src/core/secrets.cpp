/*
 * Stores and checks password hashes kept in a private secrets file beside the program.
 * readSecretsFile opens the file once, checks the open descriptor for type, owner and permissions,
 * and returns either its lines or a problem text; ReadSecret looks a key up in those lines.
 * HashSecret writes entries of the form pbkdf2-sha256$iterations$salt$hash using libgcrypt's
 * PBKDF2-SHA256, and VerifyHash parses that form strictly, derives the key again from the typed
 * password and compares in constant time. libgcrypt is initialised once, on the first use.
 */
#include "core/secrets.h"

#include "core/eventlog.h"
#include "core/ini.h"
#include "core/utilities.h"

#include <QFile>

#include <gcrypt.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo {

namespace {

bool initCrypto()
{
    // libgcrypt requires the version check before any other call and the initialisation-finished
    // control after the setup, so the order of these steps matters. The static makes them run only
    // once.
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
    // A 32-byte key, the SHA-256 size, which VerifyHash also requires of the stored hash.
    out.resize(32);
    return gcry_kdf_derive(password.constData(), size_t(password.size()), GCRY_KDF_PBKDF2, GCRY_MD_SHA256,
                           salt.constData(), size_t(salt.size()), iterations, size_t(out.size()), out.data()) == 0;
}

// The most PBKDF2 iterations an entry may ask for: a hostile entry must not
// hold the program for minutes.
constexpr unsigned long kMaxIterations = 1000000;

// The secrets file, opened once and checked on the open descriptor (so that
// what is checked is what is read): no symbolic link, a regular file, owned
// by the effective user and closed to group and others. Empty lines and the
// problem text when it cannot be used.
struct SecretsFile {
    QStringList lines;
    QString problem;
};

SecretsFile readSecretsFile()
{
    const QString path = SecretsFilePath();
    SecretsFile result;
    const QString notPrivate = QStringLiteral("The secrets file %1 may be read by other users and is not used. "
                                              "Restrict it with: chmod 600 %1")
                                   .arg(path);
    // O_NONBLOCK: a FIFO at the path must not hold the open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Only a missing file gets its own text. Every other failure to open gets the permissions
        // text, including O_NOFOLLOW refusing a symbolic link.
        result.problem = errno == ENOENT ? QStringLiteral("The secrets file %1 is missing.").arg(path) : notPrivate;
        return result;
    }
    struct stat st {};
    // The checks are made on the descriptor that was opened, not on the path. A mode such as 0640
    // fails the group and other bits, while 0600 passes.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IRWXG | S_IRWXO))) {
        ::close(fd);
        result.problem = notPrivate;
        return result;
    }
    QFile f;
    // With AutoCloseHandle the QFile closes the descriptor, so only a failed open closes it here.
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        result.problem = notPrivate;
        return result;
    }
    const QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        result.problem = notPrivate;
        return result;
    }
    result.lines = TextLines(data);
    return result;
}

// Digits only, no sign or blank; empty on anything else or above the limit.
std::optional<unsigned long> strictIterations(const QString &text)
{
    // The seven-digit limit keeps the value far below any overflow; "1000001" passes the length
    // test but fails the limit below, and "0" is refused too.
    if (text.isEmpty() || text.size() > 7)
        return std::nullopt;
    unsigned long value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + unsigned(c.unicode() - '0');
    }
    if (value == 0 || value > kMaxIterations)
        return std::nullopt;
    return value;
}

// Hexadecimal digit pairs only; empty on anything else.
std::optional<QByteArray> strictHex(const QString &text)
{
    // The checks guarantee that every character pairs into a byte, so 64 digits give 32 bytes.
    if (text.isEmpty() || text.size() % 2 != 0)
        return std::nullopt;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return std::nullopt;
    }
    return QByteArray::fromHex(text.toLatin1());
}

bool constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Every byte is compared, so the time taken does not depend on where the first difference
    // lies; only a difference in length returns early.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QString SecretsFilePath() { return ProgramPath(QStringLiteral("TARVOmonitor.secrets")); }

// Reads the file again on every call; the text is empty when the file can be used.
QString SecretsFileProblem() { return readSecretsFile().problem; }

std::optional<QString> ReadSecret(const QString &section, const QString &key)
{
    const SecretsFile file = readSecretsFile();
    if (!file.problem.isEmpty())
        return std::nullopt;
    const QString value = ProfileLookup(file.lines, section, key, QString());
    // An empty value counts as no secret.
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

bool VerifySecret(const QString &section, const QString &key, const QString &typed)
{
    const std::optional<QString> entry = ReadSecret(section, key);
    // False when the file cannot be used, the key is absent or the hash does not match.
    return entry && VerifyHash(*entry, typed);
}

QString HashSecret(const QString &password, int iterations)
{
    if (!initCrypto())
        return QString();
    // A fresh 16-byte random salt for each hash, so the same password gives different entries.
    QByteArray salt(16, '\0');
    gcry_randomize(salt.data(), size_t(salt.size()), GCRY_STRONG_RANDOM);
    QByteArray hash;
    if (!derive(password.toUtf8(), salt, unsigned(iterations), hash))
        return QString();
    // VerifyHash reads entries back only with 1 to 1000000 iterations, a 16-byte salt in 32 hex
    // digits and a 32-byte hash in 64 hex digits.
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(hash.toHex()));
}

bool VerifyHash(const QString &entry, const QString &typed)
{
    const QStringList parts = entry.split(QLatin1Char('$'));
    // Exactly four parts, so a '$' anywhere else makes the entry invalid.
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    const std::optional<unsigned long> iterations = strictIterations(parts[1]);
    const std::optional<QByteArray> salt = strictHex(parts[2]);
    const std::optional<QByteArray> expected = strictHex(parts[3]);
    if (!iterations || !salt || !expected || expected->size() != 32)
        return false;
    QByteArray actual;
    if (!derive(typed.toUtf8(), *salt, *iterations, actual))
        return false;
    return constantTimeEqual(actual, *expected);
}

bool CryptoSelfTest()
{
    if (!initCrypto())
        return false;
    // PBKDF2-HMAC-SHA256 of "password"/"salt", 1 iteration (RFC 7914 vector).
    QByteArray out;
    if (!derive("password", "salt", 1, out))
        return false;
    // Confirms that the libgcrypt in use derives as expected before any secret is trusted to it.
    return out.toHex() == "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b";
}

} // namespace tarvo
