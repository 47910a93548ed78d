#pragma once
// The values-list files (.tvd) and the recipe files (.tvr): one header line,
// then one record per listed variable. Records only; the commands that show
// the dialogs and fill the list windows use these to write and read them.
//
// Values-list record: the page number in two digits, a blank, the variable
// key ("05 H0463"). Recipe record: the same, a blank, then the value text: for
// a simple variable a sign position (blank or "-"), the digits and a closing
// blank ("04 H0010  85 "); for a composite variable its own value and each
// further handle's value, each as "  " and two digits ("07 H0200  03  07  12").

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace tarvo {

// The first line of both kinds of file.
inline const QString kListFileHeader = QStringLiteral("TARVO MONITOR");

// ---- Values-list files -------------------------------------------------------

QString ValuesListRecord(int page, const QString &key);

struct ListRecord {
    int page = 0;
    QString key; // as it stands in the file, blanks included
};
// The page is the line's first two characters read as a whole number (blanks
// around the digits allowed); the key is every character after the third.
// Empty when the line is shorter than three characters or the first two are
// not a number.
std::optional<ListRecord> ParseValuesListRecord(const QString &line);

// ---- Recipe files ----------------------------------------------------------------

QString RecipeSimpleRecord(int page, const QString &key, std::int64_t raw);
// Empty when a value lies outside 0..99, which the two-digit fields cannot
// carry. `values` holds the variable's own value first.
std::optional<QString> RecipeCompositeRecord(int page, const QString &key, const std::vector<std::int64_t> &values);

struct RecipeRecord {
    int page = 0;
    QString key;       // characters 4 to 8
    QString valueText; // from character 10 to the end, unchanged
};
// Empty when the page field is not a number or the line is too short to hold
// a key.
std::optional<RecipeRecord> ParseRecipeRecord(const QString &line);

// ---- Whole files -------------------------------------------------------------------

// The largest values-list or recipe file that is read: far above any real
// one (every variable of every page is some 2000 records of at most 30
// characters).
constexpr qint64 kListFileMaxBytes = 1024 * 1024;

// How reading the records of a list or recipe file went.
enum class ListFileStatus {
    Ok,
    Missing,       // nothing at the path
    Unreadable,    // the file could not be opened or read
    InvalidHeader, // the first line is not the header
    TooLarge,      // larger than kListFileMaxBytes: not read
};
// The lines after the header (empty lines kept: they are records that fail).
struct ListFileLines {
    ListFileStatus status = ListFileStatus::Ok;
    QStringList records;
};
ListFileLines ReadListFile(const QString &path);

} // namespace tarvo
