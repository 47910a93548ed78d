// Fuzz entry point of the profile layer (TARVOmonitor.ini and the secrets
// file): a hostile file, then one write of a hostile value.
//
// Input: byte 0 picks the section and key, byte 1 the length
// L of the value, the next L bytes are the value (Latin-1), the rest is the
// file as it stands on disk.
//
// Invariants: a write the layer must refuse (CR, LF or NUL anywhere, "=" in
// the key, "]" in the section) fails and leaves the file byte for byte;
// any other write succeeds and reads back as written (trimmed, cut at 254);
// another key of the file reads the same before and after.
#include "core/eventlog.h"
#include "core/ini.h"

#include "fuzzcheck.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <iterator>

using namespace tarvo;

namespace {

struct Name {
    const char *section;
    const char *key;
};

const Name kNames[] = {
    {"Setup", "SynchTime"},    {"CAN_HW", "TeqConnection"}, {"GUI", "MainWindowState"}, {"setup", "SYNCHTIME"},
    {"Vehicle", "Km"},         {"", "Key"},                 {"a]b", "Key"},             {"Setup", "Teq=Host"},
    {"Set\r\nup", "Key"},      {"Setup", "Ke\ny"},
};

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool mustRefuse(const QString &section, const QString &key, const QString &value)
{
    const auto breaks = [](const QString &t) {
        return t.contains(QLatin1Char('\r')) || t.contains(QLatin1Char('\n')) || t.contains(QChar(0));
    };
    return breaks(section) || breaks(key) || breaks(value) || key.contains(QLatin1Char('=')) ||
           section.contains(QLatin1Char(']'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    if (size < 2 || !dir.isValid())
        return 0;
    const Name &name = kNames[data[0] % std::size(kNames)];
    const Name &other = kNames[(data[0] + 1) % std::size(kNames)];
    const std::size_t valueLength = std::min<std::size_t>(data[1], size - 2);
    const QString section = QString::fromLatin1(name.section);
    const QString key = QString::fromLatin1(name.key);
    const QString value = QString::fromLatin1(reinterpret_cast<const char *>(data + 2), qsizetype(valueLength));
    const QByteArray content(reinterpret_cast<const char *>(data + 2 + valueLength),
                             qsizetype(size - 2 - valueLength));

    const QString path = dir.filePath(QStringLiteral("fuzz.ini"));
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    TextFileState state = TextFileState::Missing;
    ReadTextFile(path, state);
    FUZZ_CHECK(state == TextFileState::Read);

    const QString otherSection = QString::fromLatin1(other.section), otherKey = QString::fromLatin1(other.key);
    const bool sameKey = section.compare(otherSection, Qt::CaseInsensitive) == 0 &&
                         key.compare(otherKey, Qt::CaseInsensitive) == 0;
    const QString otherBefore = ProfileRead(otherSection, otherKey, QStringLiteral("\x01none"), path);

    const bool written = ProfileWrite(section, key, value, path);
    if (mustRefuse(section, key, value)) {
        FUZZ_CHECK(!written);
        FUZZ_CHECK(fileBytes(path) == content);
        return 0;
    }
    FUZZ_CHECK(written);
    FUZZ_CHECK(ProfileRead(section, key, QStringLiteral("\x01none"), path) == value.trimmed().left(254).trimmed());
    if (!sameKey)
        FUZZ_CHECK(ProfileRead(otherSection, otherKey, QStringLiteral("\x01none"), path) == otherBefore);
    return 0;
}
