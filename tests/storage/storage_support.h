#pragma once
// Helpers of the storage tests: file bytes, the XML checker and readable
// texts in failure messages.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tarvo::test {

inline QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Offset of the first byte above 0x7E, or -1.
inline qsizetype FirstNonAsciiByte(const QByteArray &bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) > 0x7E)
            return i;
    return -1;
}

// xmllint --noout on a file: empty when it accepts the file, else its report.
inline QString XmlLintProblems(const QString &path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (tool.isEmpty())
        return QStringLiteral("xmllint is not installed (scripts/deps.sh installs libxml2-utils)");
    QProcess p;
    p.start(tool, {QStringLiteral("--noout"), path});
    if (!p.waitForFinished(60000))
        return QStringLiteral("xmllint did not finish");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromLocal8Bit(p.readAllStandardError());
    return QString();
}

} // namespace tarvo::test
