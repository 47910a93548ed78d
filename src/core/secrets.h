#pragma once
// TARVOmonitor.secrets: passwords and keys kept out of code, the INI file,
// the logs and the screen. INI syntax, read by the profile layer's rules, and
// only used when it is a regular file (no symbolic link) of the effective
// user that nobody else may read (mode 0600). It is opened once and checked
// on the open descriptor, so what was checked is what is read.

#include <QString>

#include <optional>

namespace tarvo {

QString SecretsFilePath();

// Why the secrets file cannot be used, or an empty text when it can. The text
// names the file and the chmod fix.
QString SecretsFileProblem();

// A stored value (a key the program must send or use). Empty when the file is
// unusable or the key is absent.
std::optional<QString> ReadSecret(const QString &section, const QString &key);

// Verifies a typed password against a stored "pbkdf2-sha256$iter$salt$hash"
// entry in constant time. False when the entry is missing or malformed.
bool VerifySecret(const QString &section, const QString &key, const QString &typed);

// Makes a stored hash entry for a password (used by tools and tests).
QString HashSecret(const QString &password, int iterations = 100000);
// Verifies a password against a hash entry text. The entry is read strictly:
// iterations in plain digits (1 to 1,000,000), salt and hash in hexadecimal
// digits only (the hash 64 of them); anything else is false.
bool VerifyHash(const QString &entry, const QString &typed);

// Self-test of the hash and cipher library; false when it is unusable.
bool CryptoSelfTest();

} // namespace tarvo
