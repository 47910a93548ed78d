#pragma once
// The engine of the two battery databases: SQLCipher (an encrypted SQLite)
// through its C API, behind the few operations the stores need: open with a
// key or create, probe and create tables, records (begin, set a field from
// text by name or position, save), close, compact into a checked copy.
//
// Outcomes keep the numbers the stores test: 3024 the file does not exist,
// 3045 the file is in use (another writer holds it), 3011 no such table.
// Every other failure carries the engine's extended result code and its text.
//
// Keys go to the engine with sqlite3_key_v2 only; values are always bound and
// names always quoted. Qt's SQL module is never used in this process: its
// SQLite plugin would bring a second set of the same C symbols.

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace tarvo {

constexpr int kDbErrNoTable = 3011;
constexpr int kDbErrNoFile = 3024;
constexpr int kDbErrInUse = 3045;

struct DbError {
    int number = 0; // 0: no failure
    QString text;
    bool failed() const { return number != 0; }
};

// A name as the engine reads it: in double quotes, inner quotes doubled.
QString QuoteDbName(const QString &name);

// The column types of the battery tables.
enum class DbColumnType { Date, Text, Long, Integer, Double };

// One column of a table definition.
struct DbColumn {
    const char *name;
    DbColumnType type;
    int size; // characters of a Text column, 0 for the others
};

// The SQL type of a column ("DATETIME", "VARCHAR(35)", "INTEGER", "SMALLINT",
// "DOUBLE").
QString DbSqlType(const DbColumn &column);

// How a text becomes the value of a column of a declared SQL type. Empty when
// the column cannot take it (the field then stays empty):
//   VARCHAR(n): at most n characters, the empty text included;
//   INTEGER, SMALLINT: a decimal number (regional separator or ".", no
//     grouping), fractions rounded a half to even, within 32 or 16 bits;
//   DOUBLE: a decimal number;
//   DATETIME: "dd/MM/yy" (yy below 30 is 20yy, else 19yy) or "hh:mm:ss",
//     stored as ISO text ("2012-03-15", "08:05:09").
// Other declared types take the text as it is.
struct DbValue {
    enum class Kind { Text, Integer, Real } kind = Kind::Text;
    QString text;
    std::int64_t integer = 0;
    double real = 0;
};
std::optional<DbValue> ConvertForColumn(const QString &declaredType, const QString &text);

class DbDatabase;

// A new record of one table: fields set by name or position, then saved as
// one INSERT of the fields that were set.
class DbRecord {
public:
    int FieldCount() const { return int(m_columns.size()); }
    QString FieldName(int ordinal) const;
    // The declared SQL type of a field ("VARCHAR(35)", "INTEGER", ...).
    QString FieldType(int ordinal) const;
    // False when there is no such field or its column refuses the text; the
    // field then stays empty.
    bool SetField(const QString &name, const QString &text);
    bool SetField(int ordinal, const QString &text);
    // A date field set to a date (stored as ISO text).
    bool SetDate(const QString &name, const QDate &date);
    // The value a field holds now; empty for a field not set.
    std::optional<DbValue> Field(const QString &name) const;
    // Inserts and commits the record in a transaction of its own; a refused
    // record (a duplicate or empty key field) or a commit that fails is a
    // failure, and then nothing of the record is in the file. The record
    // stays as it is.
    DbError Save();

private:
    friend class DbDatabase;
    struct Column {
        QString name;
        QString type;
    };
    int ordinalOf(const QString &name) const;
    DbError insert(const QString &sql, const std::vector<const DbValue *> &values);
    DbDatabase *m_db = nullptr;
    QString m_table;
    std::vector<Column> m_columns;
    std::vector<std::optional<DbValue>> m_values;
};

// An open database. Opening takes the write lock (so a second writer finds
// the file in use) and keeps it between records until Close; each saved
// record is committed at once, in a transaction of its own.
class DbDatabase {
public:
    ~DbDatabase();
    DbDatabase(const DbDatabase &) = delete;
    DbDatabase &operator=(const DbDatabase &) = delete;

    // An existing file with its key: 3024 when it does not exist, 3045 when
    // another writer holds it; a wrong key or a file that is not a database
    // fails with the engine's code, and so does a file too short to hold a
    // database's first page (an empty one included), which the engine would
    // take for a new database. A path that is a symbolic link is never
    // opened (nor created, compacted or checked).
    static std::unique_ptr<DbDatabase> Open(const QString &path, const QByteArray &key, DbError &error);
    // A new, empty encrypted database (the file must not exist).
    static std::unique_ptr<DbDatabase> Create(const QString &path, const QByteArray &key, DbError &error);

    // No failure when the table exists; 3011 when it does not (names are
    // compared without regard to case).
    DbError ProbeTable(const QString &name);
    // CREATE TABLE with the columns in order and the primary key "TimeIndex"
    // over (Time_ACQ, Date_ACQ, Batt_ID), those three NOT NULL.
    DbError CreateTable(const QString &name, const std::vector<DbColumn> &columns);
    // A new record of an existing table.
    std::optional<DbRecord> NewRecord(const QString &table, DbError &error);

    // The names as they are stored; empty with the error when they cannot
    // be read.
    QStringList TableNames(DbError &error);
    std::int64_t RowCount(const QString &table);

    // Commits and closes; later calls do nothing.
    DbError Close();

    sqlite3 *handle() const { return m_db; }

private:
    friend class DbRecord;
    explicit DbDatabase(sqlite3 *db) : m_db(db) {}
    DbError exec(const char *sql);
    // The write lock, unless a transaction holds it already.
    DbError beginWrite();
    sqlite3 *m_db = nullptr;
};

// Writes a compacted copy of a closed database to `copy` (a stale copy is
// removed first) and checks it: it opens with the key, the integrity check
// says "ok" and it holds the same tables with the same row counts. On any
// failure the copy is removed and the database is untouched.
DbError CompactDatabase(const QString &source, const QString &copy, const QByteArray &key);

// Compacts a database in place: the checked copy is renamed over it in one
// step. On failure only the copy is removed.
DbError CompactInPlace(const QString &path, const QString &copy, const QByteArray &key);

// True when the file opens with the key and its integrity check says "ok".
bool DatabaseOpensWithKey(const QString &path, const QByteArray &key);

} // namespace tarvo
