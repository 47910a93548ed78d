/*
 * Checks the profile reader and writer against real files in a TempProgramDir: section and key
 * lookup, case, line endings, Latin-1, ReadTextFile's report of why a file gave no lines and its
 * size limit, and WriteTextFile's replacement of a file behind a link. Test input is written as
 * raw bytes and results are read back as raw bytes, so CR LF and single-byte characters are
 * compared exactly. Failures come from the system itself (mode 0200 under a non-root effective
 * user, a FIFO, a link to /proc/self/mem, a zero file-size limit), and the tests then demand the
 * file's bytes unchanged.
 */
#include "core/eventlog.h"
#include "core/ini.h"

#include "common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace tarvo;

namespace {
// Opened without QIODevice::Text, so CR LF arrives untranslated; expected byte arrays below depend
// on that.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
// Writes the bytes exactly as given, so a test can feed the reader LF, CR LF or leading mark bytes
// on purpose.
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
    // The input mixes LF and CR LF lines, repeats SynchTime in other case and opens [Setup] twice;
    // each row below probes one of these.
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
    // Section and key are streamed into the failure message so the failing row is named.
    for (const auto &c : cases)
        EXPECT_EQ(ReadIniString(QString::fromLatin1(c.section), QString::fromLatin1(c.key), QStringLiteral("dflt"), ini),
                  QString::fromLatin1(c.expected))
            << c.section << "/" << c.key;
    // A file that does not exist yields the caller's default, as a missing key does.
    EXPECT_EQ(ReadIniString(QStringLiteral("Setup"), QStringLiteral("X"), QStringLiteral("d"), dir.file("none.ini")),
              QStringLiteral("d"));
}

TEST(Ini, LongValuesAreCutAt254)
{
    test::TempProgramDir dir;
    const QString ini = dir.file(QStringLiteral("t.ini"));
    // 300 characters go in and the reader yields the first 254, so a caller never sees a longer
    // value.
    const QString longValue(300, QLatin1Char('x'));
    WriteIniString(QStringLiteral("A"), QStringLiteral("K"), longValue, ini);
    EXPECT_EQ(ReadIniString(QStringLiteral("A"), QStringLiteral("K"), QString(), ini), longValue.left(254));
}

TEST(Ini, WritesKeepOtherLinesAndAppendMissingOnes)
{
    test::TempProgramDir dir;
    const QString ini = dir.file(QStringLiteral("t.ini"));
    writeRaw(ini, "; keep me\n[Setup]\nSynchTime=1000\n\n[GUI]\nMainWindowState=0\n");
    // Section and key match regardless of case, and the existing line is rewritten with the key as
    // spelled in this call, SYNCHTIME.
    WriteIniString(QStringLiteral("setup"), QStringLiteral("SYNCHTIME"), QStringLiteral("300"), ini);
    // A new key in an existing section lands after that section's last key, before the blank line
    // that precedes [GUI].
    WriteIniString(QStringLiteral("Setup"), QStringLiteral("System"), QStringLiteral("Multi-BMI"), ini);
    // A section that does not exist is appended at the end after a blank line.
    WriteIniString(QStringLiteral("Vehicle"), QStringLiteral("Km"), QStringLiteral("12,5"), ini);
    // Every line is written back with CR LF, including the comment and [GUI] lines that were read
    // with LF.
    EXPECT_EQ(readAll(ini), QByteArray("; keep me\r\n[Setup]\r\nSYNCHTIME=300\r\nSystem=Multi-BMI\r\n\r\n[GUI]\r\n"
                                       "MainWindowState=0\r\n\r\n[Vehicle]\r\nKm=12,5\r\n"));
    EXPECT_EQ(ReadIniString(QStringLiteral("Vehicle"), QStringLiteral("Km"), QString(), ini), QStringLiteral("12,5"));
}

TEST(Ini, WriteCreatesMissingFileInLatin1)
{
    test::TempProgramDir dir;
    const QString ini = dir.file(QStringLiteral("new.ini"));
    // The accented character must be stored as the single byte 0xE9, not as a two-byte UTF-8
    // sequence, and read back as the same character.
    WriteIniString(QStringLiteral("Acquisition"), QStringLiteral("DataPath"), QStringLiteral("/tmp/d\u00e9"), ini);
    EXPECT_EQ(readAll(ini), QByteArray("[Acquisition]\r\nDataPath=/tmp/d\xe9\r\n"));
    EXPECT_EQ(ReadIniString(QStringLiteral("Acquisition"), QStringLiteral("DataPath"), QString(), ini),
              QStringLiteral("/tmp/d\u00e9"));
}

namespace {
// Runs a block as an ordinary user where the tests run as root (who reads
// every file whatever its mode), so that a mode takes effect.
class AsOrdinaryUser {
public:
    // Switches only when the effective user is root; otherwise nothing changes. The folder is
    // handed to kNobody before the switch so the writer can still work in it; if chown or seteuid
    // fails, m_switched stays false.
    explicit AsOrdinaryUser(const QString &folder)
    {
        if (::geteuid() != 0)
            return;
        constexpr uid_t kNobody = 65534;
        if (::chown(QFile::encodeName(folder).constData(), kNobody, kNobody) == 0 && ::seteuid(kNobody) == 0)
            m_switched = true;
    }
    // Goes back to root only if this object left it, so a non-root run never calls seteuid.
    ~AsOrdinaryUser()
    {
        if (m_switched)
            (void)::seteuid(0);
    }
    // Tests the effective user now, not m_switched, so a run that was never root also counts as
    // ordinary.
    bool ok() const { return ::geteuid() != 0; }

private:
    bool m_switched = false;
};

// Four CR LF lines of 48 bytes in all (9 + 15 + 10 + 14); the line counts and size limits below
// rest on these figures.
const QByteArray kSettings = "[Setup]\r\nSynchTime=500\r\n[can_hw]\r\nType=PeakUSB\r\n";
} // namespace

TEST(Ini, ReaderTellsMissingFromUnreadable)
{
    test::TempProgramDir dir;
    const QString file = dir.file(QStringLiteral("t.ini"));
    writeRaw(file, kSettings);
    const QString fifo = dir.file(QStringLiteral("fifo.ini"));
    // Opening a FIFO with no writer would normally block; the row below expects Unreadable at
    // once.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // /proc/self/mem is a regular file whose read at offset 0 fails with EIO.
    const QString ioError = dir.file(QStringLiteral("eio.ini"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), ioError));
    // lines is the size of the returned list; any state but Read comes with no lines.
    const struct {
        QString path;
        TextFileState state;
        int lines;
    } cases[] = {
        {file, TextFileState::Read, 4},
        {dir.file(QStringLiteral("none.ini")), TextFileState::Missing, 0},
        {dir.file(QStringLiteral("none/t.ini")), TextFileState::Missing, 0},
        {file + QStringLiteral("/t.ini"), TextFileState::Missing, 0}, // a file where a folder should be
        {dir.path(), TextFileState::Unreadable, 0},                  // a folder
        {fifo, TextFileState::Unreadable, 0},                        // returns at once: no writer is awaited
        {ioError, TextFileState::Unreadable, 0},
    };
    for (const auto &c : cases) {
        // Starting at Read means the other rows pass only if ReadTextFile writes the state itself.
        TextFileState state = TextFileState::Read;
        EXPECT_EQ(ReadTextFile(c.path, state).size(), c.lines) << c.path.toStdString();
        EXPECT_EQ(state, c.state) << c.path.toStdString();
        bool ok = false;
        // The bool overload must agree: true exactly for Read, false for Missing and Unreadable
        // alike.
        ReadTextFile(c.path, &ok);
        EXPECT_EQ(ok, c.state == TextFileState::Read) << c.path.toStdString();
    }
}

TEST(Ini, ReaderWithALimitRefusesALargerFileWithoutReadingItWhole)
{
    test::TempProgramDir dir;
    const QString file = dir.file(QStringLiteral("t.ini"));
    writeRaw(file, kSettings);
    const qint64 size = kSettings.size();
    // -1 means no limit. With size 48, a limit of 48 still reads and 47 refuses, so the file is
    // refused only when its size exceeds the limit; 0 refuses any non-empty file.
    const struct {
        qint64 limit;
        TextFileState state;
        int lines;
    } cases[] = {
        {-1, TextFileState::Read, 4},
        {size, TextFileState::Read, 4},
        {size - 1, TextFileState::TooLarge, 0},
        {0, TextFileState::TooLarge, 0},
    };
    for (const auto &c : cases) {
        TextFileState state = TextFileState::Missing;
        EXPECT_EQ(ReadTextFile(file, state, c.limit).size(), c.lines) << c.limit;
        EXPECT_EQ(state, c.state) << c.limit;
    }
    // A sparse file of 8 GiB: refused after the limit, not read into memory.
    const QString huge = dir.file(QStringLiteral("huge.tvd"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // qint64(8) << 30 is 8 × 2^30 bytes; the shift is done in 64 bits because an int would
        // overflow.
        ASSERT_TRUE(f.resize(qint64(8) << 30));
    }
    TextFileState state = TextFileState::Missing;
    EXPECT_TRUE(ReadTextFile(huge, state, 1 << 20).isEmpty());
    EXPECT_EQ(state, TextFileState::TooLarge);

    // 1 << 20 is 1048576 bytes, which the message must show as 1024 KB, so KB here means 1024
    // bytes.
    const QString text = FileTooLargeText(huge, 1 << 20);
    EXPECT_TRUE(text.contains(huge)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("1024 KB"))) << text.toStdString();
}

TEST(Ini, WriteLeavesAFileItCannotReadUntouched)
{
    test::TempProgramDir dir;
    const QString file = dir.file(QStringLiteral("t.ini"));
    writeRaw(file, kSettings);
    // Writable but not readable by the owner, so the writer cannot learn the sections it would
    // have to keep.
    ASSERT_TRUE(QFile::setPermissions(file, QFile::WriteOwner | QFile::WriteUser)); // mode 0200
    {
        // Root ignores file modes, so this block runs as kNobody; the FIFO and EIO checks further
        // down run as the original user again.
        AsOrdinaryUser user(dir.path());
        ASSERT_TRUE(user.ok());
        // The write returns false, and the byte comparison after the block shows that nothing was
        // written.
        EXPECT_FALSE(ProfileWrite(QStringLiteral("GUI"), QStringLiteral("MainWindowState"), QStringLiteral("2"), file));
        EXPECT_EQ(ReadIniString(QStringLiteral("Setup"), QStringLiteral("SynchTime"), QStringLiteral("d"), file),
                  QStringLiteral("d")); // unreadable reads as missing keys
    }
    // Made readable again so the byte comparison can open the file.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(readAll(file), kSettings); // every other section and key is still there

    // An I/O error while reading, and something that is no file at the path.
    const QString ioError = dir.file(QStringLiteral("eio.ini"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), ioError));
    // Reading the link's target fails with EIO; the write must fail and leave the link in place,
    // still pointing where it did, rather than a new regular file at that path.
    EXPECT_FALSE(ProfileWrite(QStringLiteral("GUI"), QStringLiteral("K"), QStringLiteral("1"), ioError));
    EXPECT_EQ(QFileInfo(ioError).symLinkTarget(), QStringLiteral("/proc/self/mem"));
    const QString fifo = dir.file(QStringLiteral("fifo.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(ReadIniString(QStringLiteral("Setup"), QStringLiteral("SynchTime"), QStringLiteral("d"), fifo),
              QStringLiteral("d"));
    // The FIFO gives no readable content, so the write is refused and the FIFO stays where it was.
    EXPECT_FALSE(ProfileWrite(QStringLiteral("GUI"), QStringLiteral("K"), QStringLiteral("1"), fifo));
    EXPECT_FALSE(QFileInfo(fifo).isFile()); // still the FIFO, not replaced by a file
}

TEST(Ini, AWriteOnAFullDiskFailsAndLeavesTheFileAsItWas)
{
    test::TempProgramDir dir;
    const QString file = dir.file(QStringLiteral("t.ini"));
    writeRaw(file, kSettings);
    bool written = true;
    {
        // With a limit of zero bytes any write that grows a file fails with EFBIG; the ASSERT
        // stops the test if the limit could not be set, since the result would then prove nothing.
        test::FileSizeLimit full(0);
        ASSERT_TRUE(full.active());
        written = ProfileWrite(QStringLiteral("GUI"), QStringLiteral("MainWindowState"), QStringLiteral("2"), file);
    }
    EXPECT_FALSE(written);
    // The failed write leaves the old 48 bytes untouched.
    EXPECT_EQ(readAll(file), kSettings);
}

TEST(Ini, AReplacedFileKeepsItsLinkAndModeAndLeavesNothingBesideIt)
{
    test::TempProgramDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("real"));
    const QString target = dir.file(QStringLiteral("real/t.txt"));
    const QString link = dir.file(QStringLiteral("t.txt"));
    writeRaw(target, "old\r\n");
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    // WriteTextFile is given the link, not the target in real/.
    ASSERT_TRUE(QFile::link(target, link));

    // Each list entry becomes one CR LF line.
    ASSERT_TRUE(WriteTextFile(link, {QStringLiteral("new"), QStringLiteral("lines")}));
    // The link still points at the same target, so the new text went into the target rather than
    // replacing the link.
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
    EXPECT_EQ(readAll(target), QByteArray("new\r\nlines\r\n"));
    // Owner, group and others (the "user" flags repeat the owner's here).
    EXPECT_EQ(QFileInfo(target).permissions() & QFile::Permissions(0x7077),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // Hidden entries are listed too, so any temporary file made beside the target during the write
    // must be gone.
    EXPECT_EQ(QDir(dir.file(QStringLiteral("real"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("t.txt")});

    // A folder at the path, or no folder for the file: nothing is written.
    EXPECT_FALSE(WriteTextFile(dir.file(QStringLiteral("real")), {QStringLiteral("x")}));
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("real"))).isDir());
    // A missing parent folder is not created; the write just fails.
    EXPECT_FALSE(WriteTextFile(dir.file(QStringLiteral("none/t.txt")), {QStringLiteral("x")}));
}

TEST(Ini, RefusesWritesThatWouldNotReadBackAsOneKey)
{
    test::TempProgramDir dir;
    const QString file = dir.file(QStringLiteral("t.ini"));
    writeRaw(file, kSettings);
    // Each row carries a line break, a NUL, '=' in the key or a ']' or line break in the section,
    // any of which could read back as another key or section; every one must be refused with the
    // file's bytes unchanged.
    const struct {
        QString section, key, value;
    } refused[] = {
        {QStringLiteral("can_hw"), QStringLiteral("TeqConnection"), QStringLiteral("COM1\r\nTeqHost=10.0.0.66")},
        {QStringLiteral("can_hw"), QStringLiteral("TeqConnection"), QStringLiteral("COM1\nTeqHost=10.0.0.66")},
        {QStringLiteral("can_hw"), QStringLiteral("TeqConnection"), QStringLiteral("COM1\rTeqHost=10.0.0.66")},
        {QStringLiteral("can_hw"), QStringLiteral("TeqConnection"), QStringLiteral("COM1") + QChar(0) + QStringLiteral("x")},
        {QStringLiteral("can_hw"), QStringLiteral("TeqHost=10.0.0.66"), QStringLiteral("1")},
        {QStringLiteral("can_hw"), QStringLiteral("Type\nTeqHost"), QStringLiteral("1")},
        {QStringLiteral("can_hw]\r\n[Setup"), QStringLiteral("SynchTime"), QStringLiteral("1")},
        {QStringLiteral("can_hw]x"), QStringLiteral("Type"), QStringLiteral("1")},
        {QStringLiteral("can\nhw"), QStringLiteral("Type"), QStringLiteral("1")},
    };
    for (const auto &c : refused) {
        EXPECT_FALSE(ProfileWrite(c.section, c.key, c.value, file)) << c.section.toStdString() << "/" << c.key.toStdString();
        EXPECT_EQ(readAll(file), kSettings) << c.section.toStdString() << "/" << c.key.toStdString();
    }
    // None of the refused writes let a TeqHost key into the file.
    EXPECT_EQ(ReadIniString(QStringLiteral("can_hw"), QStringLiteral("TeqHost"), QStringLiteral("none"), file),
              QStringLiteral("none"));
    // Blanks, "=" in a value and "]" in a key are plain text.
    EXPECT_TRUE(ProfileWrite(QStringLiteral("can_hw"), QStringLiteral("Odd]"), QStringLiteral("a=b c"), file));
    // Blanks, '=' in the value and ']' in the key survive a write and a read unchanged.
    EXPECT_EQ(ReadIniString(QStringLiteral("can_hw"), QStringLiteral("Odd]"), QString(), file), QStringLiteral("a=b c"));
}

TEST(Ini, ByteOrderMarkBeforeTheFirstLineIsSkipped)
{
    test::TempProgramDir dir;
    const QString file = dir.file(QStringLiteral("t.ini"));
    // The three byte order mark bytes come right before [Setup] on the first line.
    writeRaw(file, "\xEF\xBB\xBF[Setup]\r\nSynchTime=500\r\n");
    EXPECT_EQ(ReadIniString(QStringLiteral("Setup"), QStringLiteral("SynchTime"), QString(), file), QStringLiteral("500"));
    // The write must find the existing [Setup] behind the mark and replace SynchTime in place; the
    // expected bytes also show that the mark is not written back.
    WriteIniString(QStringLiteral("Setup"), QStringLiteral("SynchTime"), QStringLiteral("700"), file);
    EXPECT_EQ(readAll(file), QByteArray("[Setup]\r\nSynchTime=700\r\n")); // one section, not a second one
}
