#pragma once
// The service password lock: a challenge of ten symbols shown to the user,
// who passes it to the battery supplier and types back the answer. The
// answer is the challenge encrypted with the supplier's key text (MD5 of the
// key, its first five bytes and eleven zero bytes as a 128-bit RC4 key, the
// way a 40-bit base-provider key is salted), uuencoded and stripped to the
// capital letters and the digits 1 to 9. Five master passwords pass too.
//
// The key text is the value `[ServiceLock] KeyText` of the secrets file; the
// master passwords are the hashes `Master1` ... `Master5` there. Without a
// key text only a master password passes, and the dialog says so. Nothing of
// the lock but the challenge is ever shown; nothing of it is logged.
//
// Guarded writes call RunServiceLock with their context code and go on only
// when it answers true.

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvo {

// The context codes that select the challenge's prefix.
enum DynPwdContextCode : std::int16_t {
    kDynPwdPlain = 0, // ten random symbols
    kDynPwdSoc = 1,   // "SOC": state-of-charge write
    kDynPwdRis = 2,   // "RIS": fault reset with the internal isolation fault active
    kDynPwdCmu = 3,   // "CMU": fault reset with the chain monitoring fault active, or variable 830
};

// ---- The cipher and its texts ----------------------------------------------------

// RC4 of `input` with `key` as it is (a fresh keystream on every call, no
// bytes dropped). Empty when the cipher library fails.
QByteArray Rc4Crypt(const QByteArray &input, const QByteArray &key);
// RC4 of `input` keyed from the MD5 digest of `keyText`; as many bytes as the
// input. Empty for an empty input or when the cipher library fails.
QByteArray LockEncrypt(const QByteArray &input, const QByteArray &keyText);
// Three bytes to four characters of 6 bits each (value + 32, 0 as "`"); a
// last group of one or two bytes gives two or three characters.
QString UUEncode(const QByteArray &input);
// The expected answer to a challenge: at most 14 characters of A-Z and 1-9.
// Empty when the key text is empty or the cipher fails.
QString ComputeResponse(const QString &challenge, const QString &keyText);

// ---- The challenge -----------------------------------------------------------------

// The two symbol sets the random symbols alternate between, the first set
// first.
inline constexpr char kChallengeSet22[] = "ABCDEFGHJKLMNPQRSTUVWX";
inline constexpr char kChallengeSet9[] = "123456789";

// A whole number from lower to upper, uniformly, from the system's
// cryptographic random source.
int GetRandomNumber(int upper, int lower);
// `length` symbols, alternating between the set of 22 and the set of 9.
QString GenerateKey(int length);
// "SOC", "RIS" or "CMU" and seven symbols for contexts 1, 2, 3; ten symbols
// for any other context.
QString BuildChallenge(std::int16_t context);

// ---- The secrets -----------------------------------------------------------------

// The key text of the secrets file, or nothing when it is absent.
std::optional<QString> ServiceLockKeyText();
// True when the typed text (upper-cased by the caller) is the expected
// answer or one of the master passwords. An empty text or an empty expected
// answer never matches; every master password is checked every time.
bool ServiceLockAccepts(const QString &typed, const QString &expected);

// ---- The dialog -------------------------------------------------------------------

class frmDynPwd : public QDialog {
    Q_OBJECT

public:
    // Draws the challenge for the context and computes its expected answer.
    explicit frmDynPwd(std::int16_t context, QWidget *parent = nullptr);

    // "OK" after a confirmed match, else "ERROR" (also before any
    // confirmation).
    QString Outcome() const { return m_outcome; }
    QString Challenge() const;
    // True when no key text is configured (only the master passwords pass).
    bool MastersOnly() const { return m_expected.isEmpty(); }

    // Upper-cases the typed text, decides the outcome and closes.
    void cmdConfirm_Click();

    QLabel *Label2 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *lblMastersOnly = nullptr;
    QLabel *Label7 = nullptr;
    QLineEdit *txtPwdInserita = nullptr;
    QPushButton *cmdConfirm = nullptr;

private:
    QString m_expected;
    QString m_outcome = QStringLiteral("ERROR");
};

// Shows the lock for a context through the dialog seam; true only when the
// user confirmed a matching answer.
bool RunServiceLock(std::int16_t context, QWidget *parent = nullptr);

} // namespace tarvo
