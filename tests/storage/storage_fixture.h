#pragma once
// Shared set-up of the battery-database tests: a temporary program folder
// with the secrets file and the acquisition root, scripted message boxes,
// and the sqlcipher shell to look at the files from outside.

#include "core/secrets.h"
#include "core/utilities.h"
#include "common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <unistd.h>

namespace tarvo::test {

inline const QByteArray kServiceKey = "svc-test-key";
inline const QByteArray kBatteryKey = "qzk";

// Writes the secrets file with the two database passwords (or only those
// given) and creates the acquisition root.
inline void WriteDatabaseSecrets(const QByteArray &service = kServiceKey, const QByteArray &battery = kBatteryKey)
{
    QFile f(SecretsFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray text = "[Database]\n";
    if (!service.isEmpty())
        text += "ServiceDatabasePassword=" + service + "\n";
    if (!battery.isEmpty())
        text += "BatteryDataPassword=" + battery + "\n";
    f.write(text);
    f.close();
    QFile::setPermissions(f.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    QDir().mkpath(AcqRootDir());
}

struct ShellResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs SQL through the sqlcipher shell (or another SQLite shell) on a file;
// an empty key sends no key at all.
inline ShellResult RunSqlShell(const QString &program, const QString &db, const QByteArray &key, const QString &sql)
{
    QProcess p;
    p.start(program, {QStringLiteral("-batch"), QStringLiteral("-bail"), db});
    QByteArray input;
    if (!key.isEmpty())
        input += "PRAGMA key = '" + key + "';\n";
    input += sql.toUtf8() + "\n";
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

inline ShellResult Sqlcipher(const QString &db, const QByteArray &key, const QString &sql)
{
    return RunSqlShell(QStringLiteral("sqlcipher"), db, key, sql);
}

// Lines of the shell's answer, trailing empty ones dropped.
inline QStringList Lines(const QString &out)
{
    QStringList l = out.split(QLatin1Char('\n'));
    while (!l.isEmpty() && l.back().isEmpty())
        l.removeLast();
    return l;
}

// Rows of a table, as counted by the shell; -1 when it cannot be read.
inline int ShellRowCount(const QString &db, const QByteArray &key, const QString &table)
{
    const ShellResult r = Sqlcipher(db, key, QStringLiteral("SELECT count(*) FROM \"%1\";").arg(table));
    bool ok = false;
    const int n = r.out.trimmed().toInt(&ok);
    return r.exitCode == 0 && ok ? n : -1;
}

// Runs a program and gives its exit code and standard output.
inline ShellResult RunTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Runs the code of a scope as a user whom permissions bind. The tests run as
// root in CI, and root writes into any folder: for the life of the object
// the effective user becomes "nobody" (seteuid; the real and saved ones stay
// root, so the end of the scope takes root back). Run as another user,
// nothing changes. Give() hands a file or folder to that user beforehand.
class AsUnprivilegedUser {
public:
    static constexpr uid_t kNobody = 65534;
    AsUnprivilegedUser()
    {
        if (::geteuid() != 0)
            return;
        m_switched = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
        m_failed = !m_switched;
    }
    ~AsUnprivilegedUser()
    {
        if (m_switched) {
            [[maybe_unused]] const int u = ::seteuid(0);
            [[maybe_unused]] const int g = ::setegid(0);
        }
    }
    AsUnprivilegedUser(const AsUnprivilegedUser &) = delete;
    AsUnprivilegedUser &operator=(const AsUnprivilegedUser &) = delete;
    // True when permissions bind the process now.
    bool active() const { return !m_failed && ::geteuid() != 0; }
    static bool Give(const QString &path)
    {
        return ::geteuid() != 0 || ::chown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0;
    }

private:
    bool m_switched = false;
    bool m_failed = false;
};

} // namespace tarvo::test
