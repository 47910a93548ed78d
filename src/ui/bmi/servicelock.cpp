/*
 * Implements the service lock: a dialog shows a random challenge, the user obtains a password for
 * it from the battery supplier, and Confirm accepts either the response computed here or one of
 * the stored master passwords. The response is the challenge encrypted with RC4 through libgcrypt,
 * keyed from an MD5 digest of a stored key text, then UU-encoded and filtered down to capital
 * letters and the digits 1 to 9. The key text and the masters come from the ServiceLock secrets
 * section. RunServiceLock builds frmDynPwd, runs it modally and reports whether its outcome is
 * "OK".
 */
#include "ui/bmi/servicelock.h"

#include "core/seams.h"
#include "core/secrets.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include <gcrypt.h>

#include <array>

namespace tarvo {

namespace {

// The key the base provider derives from a digest without flags: 40 bits of
// the digest and 88 bits of zero salt, 128 bits in all. RC4 repeats a shorter
// key, so the five bytes alone would give another keystream.
constexpr std::size_t kDigestKeyBytes = 5;
constexpr std::size_t kRc4KeyBytes = 16;
// Masters are looked up as Master1 to Master5.
constexpr int kMasterCount = 5;
const QString kLockSection = QStringLiteral("ServiceLock");

bool cryptoReady()
{
    // A static local is initialized once, so later calls return the first result without touching
    // the library again.
    static const bool ready = [] {
        if (!gcry_check_version(GCRYPT_VERSION))
            return false;
        // The library is set up only when its initialization is not yet finished; secure memory is
        // disabled before initialization is declared finished.
        if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
        return true;
    }();
    return ready;
}

bool constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    // The lengths may differ; the loop still runs over the longer text.
    const qsizetype n = std::max(a.size(), b.size());
    // A length difference alone makes the texts unequal: "AB" and "AB" plus a zero byte give equal
    // padded bytes but a diff of 1.
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= unsigned(x ^ y);
    }
    return diff == 0;
}

QFont lockFont()
{
    // Courier New 12 pt when it matches exactly; otherwise the system's fixed font, also set to 12
    // pt.
    QFont font(QStringLiteral("Courier New"), 12);
    if (!QFontInfo(font).exactMatch()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(12);
    }
    return font;
}

} // namespace

// ---- The cipher and its texts ------------------------------------------------------

QByteArray Rc4Crypt(const QByteArray &input, const QByteArray &key)
{
    // Empty input, an empty key or an unusable library give an empty result, which callers see as
    // failure.
    if (input.isEmpty() || key.isEmpty() || !cryptoReady())
        return QByteArray();
    gcry_cipher_hd_t handle = nullptr;
    if (gcry_cipher_open(&handle, GCRY_CIPHER_ARCFOUR, GCRY_CIPHER_MODE_STREAM, 0) != 0)
        return QByteArray();
    QByteArray out(input.size(), '\0');
    // In stream mode the output has the input's length, and the same call both encrypts and
    // decrypts.
    const bool ok = gcry_cipher_setkey(handle, key.constData(), std::size_t(key.size())) == 0 &&
                    gcry_cipher_encrypt(handle, out.data(), std::size_t(out.size()), input.constData(),
                                        std::size_t(input.size())) == 0;
    gcry_cipher_close(handle);
    // Any failure of the key or the encryption also gives an empty result.
    return ok ? out : QByteArray();
}

QByteArray LockEncrypt(const QByteArray &input, const QByteArray &keyText)
{
    if (input.isEmpty() || !cryptoReady())
        return QByteArray();
    std::array<unsigned char, 16> digest{};
    // The 16-byte MD5 digest of the key text; of it, only the first kDigestKeyBytes are used
    // below.
    gcry_md_hash_buffer(GCRY_MD_MD5, digest.data(), keyText.constData(), std::size_t(keyText.size()));
    QByteArray key(int(kRc4KeyBytes), '\0');
    // The remaining bytes of the 16-byte key stay zero.
    std::copy_n(digest.begin(), kDigestKeyBytes, key.begin());
    const QByteArray out = Rc4Crypt(input, key);
    // The local copies of the key and the digest are zeroed after use.
    key.fill('\0');
    digest.fill(0);
    return out;
}

QString UUEncode(const QByteArray &input)
{
    // A 6-bit value becomes a character: 0 becomes 96, any other v becomes v + 32, so 1 is '!' and
    // 33 is 'A'.
    auto symbol = [](unsigned v) { return QChar(char16_t(v == 0 ? 96 : v + 32)); };
    QString out;
    // Each group of three bytes becomes four symbols; a final group of one or two bytes gives two
    // or three symbols, with no padding. Bytes 0x41 0x42 0x43 give 16, 20, 9 and 3, that is
    // "04)#".
    for (qsizetype i = 0; i < input.size(); i += 3) {
        const qsizetype left = input.size() - i;
        const unsigned b0 = static_cast<unsigned char>(input[i]);
        const unsigned b1 = left > 1 ? static_cast<unsigned char>(input[i + 1]) : 0;
        const unsigned b2 = left > 2 ? static_cast<unsigned char>(input[i + 2]) : 0;
        out += symbol(b0 / 4);
        out += symbol(((b0 * 16) & 0x30) | ((b1 / 16) & 0x0F));
        if (left > 1)
            out += symbol(((b1 * 4) & 0x3C) | ((b2 / 64) & 0x03));
        if (left > 2)
            out += symbol(b2 & 0x3F);
    }
    return out;
}

QString ComputeResponse(const QString &challenge, const QString &keyText)
{
    // Without a key text there is no response, which the dialog treats as "masters only".
    if (keyText.isEmpty())
        return QString();
    const QString coded = UUEncode(LockEncrypt(challenge.toLatin1(), keyText.toLatin1()));
    QString answer;
    for (QChar c : coded) {
        const char16_t k = c.unicode();
        // Only A to Z and 1 to 9 are kept, so the response is usually shorter than the encoded
        // text, and its length depends on the challenge.
        if ((k >= u'A' && k <= u'Z') || (k >= u'1' && k <= u'9'))
            answer += c;
    }
    return answer;
}

// ---- The challenge ---------------------------------------------------------------

int GetRandomNumber(int upper, int lower)
{
    // Reversed bounds return `lower`; otherwise upper + 1 is passed because bounded excludes its
    // upper limit, which makes the range inclusive.
    if (upper < lower)
        return lower;
    return int(QRandomGenerator::system()->bounded(qint64(lower), qint64(upper) + 1));
}

QString GenerateKey(int length)
{
    static const QString set22 = QString::fromLatin1(kChallengeSet22);
    static const QString set9 = QString::fromLatin1(kChallengeSet9);
    QString out;
    for (int i = 0; i < length; ++i) {
        const QString &set = i % 2 == 0 ? set22 : set9;
        // The number runs from 1 to the set's size, so minus one it is a valid index. Even
        // positions draw from set22, odd positions from set9.
        out += set.at(GetRandomNumber(int(set.size()), 1) - 1);
    }
    return out;
}

QString BuildChallenge(std::int16_t context)
{
    switch (context) {
    // The three known contexts give a three-letter prefix plus 7 random characters; any other
    // context gives 10 random characters, so each challenge is 10 characters long.
    case kDynPwdSoc: return QStringLiteral("SOC") + GenerateKey(7);
    case kDynPwdRis: return QStringLiteral("RIS") + GenerateKey(7);
    case kDynPwdCmu: return QStringLiteral("CMU") + GenerateKey(7);
    default: return GenerateKey(10);
    }
}

// ---- The secrets ---------------------------------------------------------------

std::optional<QString> ServiceLockKeyText()
{
    return ReadSecret(kLockSection, QStringLiteral("KeyText"));
}

bool ServiceLockAccepts(const QString &typed, const QString &expected)
{
    // An empty entry is refused before anything is compared.
    if (typed.isEmpty())
        return false;
    // An empty expected response never matches, leaving only the masters.
    bool accepted = !expected.isEmpty() && constantTimeEqual(typed.toUtf8(), expected.toUtf8());
    for (int i = 1; i <= kMasterCount; ++i)
        accepted = VerifySecret(kLockSection, QStringLiteral("Master%1").arg(i), typed) || accepted;
    return accepted;
}

// ---- The dialog ------------------------------------------------------------------

frmDynPwd::frmDynPwd(std::int16_t context, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral(" Password..."));
    const QFont fixed = lockFont();

    Label2 = new QLabel(QStringLiteral("1. Please contact the Battery supplier giving the following code:"), this);
    Label1 = new QLabel(this);
    Label1->setFont(fixed);
    Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblMastersOnly = new QLabel(this);
    lblMastersOnly->setWordWrap(true);
    Label7 = new QLabel(QStringLiteral("2. Insert then the returned password and confirm:"), this);
    txtPwdInserita = new QLineEdit(this);
    txtPwdInserita->setFont(fixed);
    cmdConfirm = new QPushButton(QStringLiteral("&Confirm"), this);
    cmdConfirm->setDefault(true);
    cmdConfirm->setAutoDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdConfirm);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label2);
    layout->addWidget(Label1);
    layout->addWidget(lblMastersOnly);
    layout->addWidget(Label7);
    layout->addWidget(txtPwdInserita);
    layout->addLayout(buttons);

    // The challenge is set first so that the expected response is computed from exactly the text
    // shown.
    Label1->setText(BuildChallenge(context));
    if (const auto key = ServiceLockKeyText())
        m_expected = ComputeResponse(Label1->text(), *key);
    lblMastersOnly->setText(m_expected.isEmpty()
                                ? QStringLiteral("No answer can be computed for this code here: "
                                                 "only a master password is accepted.")
                                : QString());
    // The note is shown only when no response could be computed.
    lblMastersOnly->setVisible(m_expected.isEmpty());

    connect(cmdConfirm, &QPushButton::clicked, this, &frmDynPwd::cmdConfirm_Click);
    txtPwdInserita->setFocus();
}

QString frmDynPwd::Challenge() const { return Label1->text(); }

void frmDynPwd::cmdConfirm_Click()
{
    // The entry is upper-cased in the box before the check, since a computed response holds only
    // capital letters and digits.
    txtPwdInserita->setText(txtPwdInserita->text().toUpper());
    m_outcome = ServiceLockAccepts(txtPwdInserita->text(), m_expected) ? QStringLiteral("OK")
                                                                       : QStringLiteral("ERROR");
    // Both accept and reject close the dialog, so a wrong password ends it rather than allowing
    // another try.
    if (m_outcome == QLatin1String("OK"))
        accept();
    else
        reject();
}

bool RunServiceLock(std::int16_t context, QWidget *parent)
{
    frmDynPwd lock(context, parent);
    // The result of exec is not used; only the outcome set by Confirm decides.
    DialogSeam().execDialog(lock);
    return lock.Outcome() == QLatin1String("OK");
}

} // namespace tarvo
