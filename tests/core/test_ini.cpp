#include "core/eventlog.h"
#include "core/ini.h"

#include "common/testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {
QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
void writeRaw(const QString &path, const QByteArray &data)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
}
} // namespace

TEST(Ini, ReadsWithProfileRules)
{
    test::TempProgramDir dir;
    const QString ini = dir.file(QStringLiteral("t.ini"));
    writeRaw(ini, "; comment\n[Setup]\nSynchTime =  500  \nsynchtime=700\n[can_hw]\r\nType=PeakUSB\r\n"
                  "TeqConnection=COM3,23480,\nStars=***\nEmpty=\n[Setup]\nSystem=Multi-BMI\n");
    const struct {
        const char *section, *key, *expected;
    } cases[] = {
        {"Setup", "SynchTime", "500"},          // trimmed; the first occurrence wins
        {"SETUP", "SYNCHTIME", "500"},          // names match without regard to case
        {"CAN_HW", "type", "PeakUSB"},          // CR LF and LF both read
        {"CAN_HW", "TeqConnection", "COM3,23480,"}, // commas stay in the value
        {"CAN_HW", "Stars", "dflt"},            // "***" reads as the default
        {"CAN_HW", "Empty", "dflt"},            // so does an empty value
        {"CAN_HW", "Missing", "dflt"},
        {"Nowhere", "Type", "dflt"},
        {"Setup", "System", "dflt"},            // only the first section of a name counts
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReadIniString(QString::fromLatin1(c.section), QString::fromLatin1(c.key), QStringLiteral("dflt"), ini),
                  QString::fromLatin1(c.expected))
            << c.section << "/" << c.key;
    EXPECT_EQ(ReadIniString(QStringLiteral("Setup"), QStringLiteral("X"), QStringLiteral("d"), dir.file("none.ini")),
              QStringLiteral("d"));
}

TEST(Ini, LongValuesAreCutAt254)
{
    test::TempProgramDir dir;
    const QString ini = dir.file(QStringLiteral("t.ini"));
    const QString longValue(300, QLatin1Char('x'));
    WriteIniString(QStringLiteral("A"), QStringLiteral("K"), longValue, ini);
    EXPECT_EQ(ReadIniString(QStringLiteral("A"), QStringLiteral("K"), QString(), ini), longValue.left(254));
}

TEST(Ini, WritesKeepOtherLinesAndAppendMissingOnes)
{
    test::TempProgramDir dir;
    const QString ini = dir.file(QStringLiteral("t.ini"));
    writeRaw(ini, "; keep me\n[Setup]\nSynchTime=1000\n\n[GUI]\nMainWindowState=0\n");
    WriteIniString(QStringLiteral("setup"), QStringLiteral("SYNCHTIME"), QStringLiteral("300"), ini);
    WriteIniString(QStringLiteral("Setup"), QStringLiteral("System"), QStringLiteral("Multi-BMI"), ini);
    WriteIniString(QStringLiteral("Vehicle"), QStringLiteral("Km"), QStringLiteral("12,5"), ini);
    EXPECT_EQ(readAll(ini), QByteArray("; keep me\r\n[Setup]\r\nSYNCHTIME=300\r\nSystem=Multi-BMI\r\n\r\n[GUI]\r\n"
                                       "MainWindowState=0\r\n\r\n[Vehicle]\r\nKm=12,5\r\n"));
    EXPECT_EQ(ReadIniString(QStringLiteral("Vehicle"), QStringLiteral("Km"), QString(), ini), QStringLiteral("12,5"));
}

TEST(Ini, WriteCreatesMissingFileInLatin1)
{
    test::TempProgramDir dir;
    const QString ini = dir.file(QStringLiteral("new.ini"));
    WriteIniString(QStringLiteral("Acquisition"), QStringLiteral("DataPath"), QStringLiteral("/tmp/d\u00e9"), ini);
    EXPECT_EQ(readAll(ini), QByteArray("[Acquisition]\r\nDataPath=/tmp/d\xe9\r\n"));
    EXPECT_EQ(ReadIniString(QStringLiteral("Acquisition"), QStringLiteral("DataPath"), QString(), ini),
              QStringLiteral("/tmp/d\u00e9"));
}
