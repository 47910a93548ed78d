/*
 * Builds and parses the one-line records of values-list and recipe files, and reads such a file
 * whole. Writers pad the page to two digits and join the fields with blanks. Parsers cut records
 * back by fixed character positions and do not check the separators. ReadListFile checks the
 * shared header and returns the remaining lines, which callers then pass one at a time to the
 * record parsers.
 */
#include "model/listfiles.h"

#include "core/eventlog.h"

namespace tarvo {

namespace {

// Page 5 gives "05"; a page of 100 or more stays three digits wide and shifts every later field by
// one character.
QString pageField(int page) { return QString::number(page).rightJustified(2, QLatin1Char('0')); }

// The first two characters as a whole number, blanks around the digits
// allowed ("05", " 5", "5 ").
std::optional<int> pageOf(const QString &line)
{
    // A shorter line cannot hold the two-character page field.
    if (line.size() < 2)
        return std::nullopt;
    bool ok = false;
    const int page = line.left(2).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return page;
}

} // namespace

QString ValuesListRecord(int page, const QString &key) { return pageField(page) + QLatin1Char(' ') + key; }

std::optional<ListRecord> ParseValuesListRecord(const QString &line)
{
    // Three characters are the two page characters plus the separator; a line of exactly three
    // gives an empty key.
    if (line.size() < 3)
        return std::nullopt;
    const auto page = pageOf(line);
    if (!page)
        return std::nullopt;
    return ListRecord{*page, line.mid(3)};
}

QString RecipeSimpleRecord(int page, const QString &key, std::int64_t raw)
{
    const QString sign = raw < 0 ? QStringLiteral("-") : QStringLiteral(" ");
    // Negating through unsigned arithmetic keeps the magnitude of the most negative int64
    // representable; raw -85 gives the value text "-85 ".
    const std::uint64_t magnitude = raw < 0 ? std::uint64_t(0) - std::uint64_t(raw) : std::uint64_t(raw);
    return pageField(page) + QLatin1Char(' ') + key + QLatin1Char(' ') + sign + QString::number(magnitude) +
           QLatin1Char(' ');
}

std::optional<QString> RecipeCompositeRecord(int page, const QString &key, const std::vector<std::int64_t> &values)
{
    QString record = pageField(page) + QLatin1Char(' ') + key;
    for (const std::int64_t v : values) {
        // A single out-of-range value refuses the whole record rather than writing a wider field.
        if (v < 0 || v > 99)
            return std::nullopt;
        record += QStringLiteral("  ") + QString::number(v).rightJustified(2, QLatin1Char('0'));
    }
    return record;
}

std::optional<RecipeRecord> ParseRecipeRecord(const QString &line)
{
    // Eight characters cover the page, one separator and a five-character key; valueText is then
    // empty.
    if (line.size() < 8)
        return std::nullopt;
    const auto page = pageOf(line);
    if (!page)
        return std::nullopt;
    return RecipeRecord{*page, line.mid(3, 5), line.mid(9)};
}

ListFileLines ReadListFile(const QString &path)
{
    TextFileState state = TextFileState::Missing;
    QStringList lines = ReadTextFile(path, state, kListFileMaxBytes);
    if (state == TextFileState::TooLarge)
        return {ListFileStatus::TooLarge, {}};
    if (state == TextFileState::Missing)
        return {ListFileStatus::Missing, {}};
    if (state != TextFileState::Read)
        return {ListFileStatus::Unreadable, {}};
    // The header must match exactly, so trailing blanks on the first line make it InvalidHeader.
    if (lines.isEmpty() || lines.first() != kListFileHeader)
        return {ListFileStatus::InvalidHeader, {}};
    lines.removeFirst();
    return {ListFileStatus::Ok, lines};
}

} // namespace tarvo
