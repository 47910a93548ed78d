#pragma once
// A private secrets file for the lock's tests: a placeholder key text and
// five test master passwords of their own (hashed with few iterations).

#include "core/secrets.h"
#include "core/utilities.h"

#include <QFile>
#include <QStringList>

namespace tarvo::test {

inline const QString kTestKeyText = QStringLiteral("ABCDEF");
inline const QStringList kTestMasters = {QStringLiteral("TESTMA1"), QStringLiteral("TESTMB22"),
                                         QStringLiteral("TESTMC333"), QStringLiteral("TESTMD4444"),
                                         QStringLiteral("TESTME55555")};

// Writes the secrets file into the program folder; without a key text when
// `withKey` is false.
inline void WriteLockSecrets(bool withKey = true, const QByteArray &more = QByteArray())
{
    QByteArray body = "[ServiceLock]\n";
    if (withKey)
        body += "KeyText=" + kTestKeyText.toLatin1() + "\n";
    for (int i = 0; i < kTestMasters.size(); ++i)
        body += QStringLiteral("Master%1=%2\n").arg(i + 1).arg(HashSecret(kTestMasters[i], 1000)).toLatin1();
    body += more;
    QFile f(ProgramPath(QStringLiteral("TARVOmonitor.secrets")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    f.write(body);
    f.close();
    QFile::setPermissions(f.fileName(), QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace tarvo::test
