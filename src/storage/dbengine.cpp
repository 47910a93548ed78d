/*
 * Puts the encrypted battery databases behind a small set of operations on the SQLCipher C API: a
 * keyed opening, table creation and probing, record building and saving, closing, compaction and a
 * key check. Every function reports through DbError, built from the connection's extended result
 * code or from one of the store numbers 3024, 3045 and 3011. A DbDatabase holds one connection
 * with a write transaction open from Open or Create until Close. DbRecord takes its column names
 * and declared types from that connection, converts texts with ConvertForColumn and saves through
 * the same connection, one committed transaction per record. Compaction opens its own connections,
 * holding the source's write lock through a WriteLock while sqlcipher_export writes the copy,
 * which is then reopened and compared before it is kept or renamed.
 */
#include "storage/dbengine.h"

#include "core/numtext.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTime>

#include <cstdio>
#include <cstring>
#include <map>

// Defined before the include so that the SQLCipher header declares the keying calls such as
// sqlite3_key_v2.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

namespace tarvo {

namespace {

// Statements are finalised whichever way a function returns.
struct Statement {
    sqlite3_stmt *stmt = nullptr;
    Statement() = default;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement() { reset(); }
    // Finalising a null statement does nothing in SQLite, so reset may run more than once, here
    // and again in the destructor.
    void reset()
    {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
};

// With a connection the extended code and message come from it; a connection that reports 0 (no
// error recorded) falls back to the code passed in, and without a connection the generic text for
// that code is used.
DbError engineError(sqlite3 *db, int code)
{
    DbError e;
    e.number = db ? sqlite3_extended_errcode(db) : code;
    if (e.number == 0)
        e.number = code;
    e.text = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    return e;
}

// Extended codes keep the primary code in their low byte, so e.g. SQLITE_BUSY_SNAPSHOT (517) also
// counts: 517 & 0xff is 5, SQLITE_BUSY.
bool isBusy(int code) { return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED; }

DbError prepare(sqlite3 *db, const QString &sql, Statement &st)
{
    const QByteArray utf8 = sql.toUtf8();
    // The byte length is passed explicitly, so a text holding a NUL is not cut short by the
    // engine.
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &st.stmt, nullptr);
    return rc == SQLITE_OK ? DbError{} : engineError(db, rc);
}

void bindText(Statement &st, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes the engine copy the bytes, which is needed because utf8 is destroyed
    // when this function returns.
    sqlite3_bind_text(st.stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// A text as it is stored: a leading U+FEFF is part of a table name, not a
// byte-order mark to drop.
QString columnText(Statement &st, int column)
{
    const char *text = reinterpret_cast<const char *>(sqlite3_column_text(st.stmt, column));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(QByteArrayView(text, text ? qsizetype(std::strlen(text)) : 0));
}

// The smallest page the engine writes: a database file is never shorter.
constexpr qint64 kSmallestPage = 512;

// A database file, or the copy a compaction writes, is never reached through
// a symbolic link: through it the database would be read or written
// somewhere else, a dangling link making a file where it points.
DbError refuseLink(const QString &path)
{
    if (QFileInfo(path).isSymLink())
        return {SQLITE_CANTOPEN, QStringLiteral("'%1' is a symbolic link: it is not opened as a database.").arg(path)};
    return {};
}

// Opens a file (never creating it unless asked), gives the key and reads the
// schema once so that a wrong key fails here.
sqlite3 *openKeyed(const QString &path, const QByteArray &key, bool create, DbError &error)
{
    // The link check comes first, so a dangling link is refused before the engine could create a
    // file where it points.
    error = refuseLink(path);
    if (error.failed())
        return nullptr;
    if (!create && !QFileInfo(path).isFile()) {
        error = {kDbErrNoFile, QStringLiteral("Could not find file '%1'.").arg(path)};
        return nullptr;
    }
    // The engine takes a file too short for its first page for an empty
    // database and writes a new one over it. Such a file is what is left of
    // a database cut short, and is never made here (a new database has its
    // first page at once): it is left as it is.
    if (!create && QFileInfo(path).size() < kSmallestPage) {
        error = {SQLITE_NOTADB, QStringLiteral("'%1' is too short to be a database (%2 bytes).")
                                    .arg(path, QString::number(QFileInfo(path).size()))};
        return nullptr;
    }
    sqlite3 *db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        error = engineError(db, rc);
        sqlite3_close_v2(db);
        return nullptr;
    }
    // Extended codes make engineError's numbers finer than the primary ones, which is why isBusy
    // masks them.
    sqlite3_extended_result_codes(db, 1);
    // A zero timeout makes a locked file fail at once with BUSY instead of waiting; callers turn
    // that into 3045.
    sqlite3_busy_timeout(db, 0);
    // The key must be given before anything reads the file; the count query below is the first
    // read, so a wrong key or a non-database fails there rather than later.
    const int krc = sqlite3_key_v2(db, "main", key.constData(), int(key.size()));
    if (krc != SQLITE_OK) {
        error = engineError(db, krc);
        sqlite3_close_v2(db);
        return nullptr;
    }
    Statement st;
    error = prepare(db, QStringLiteral("SELECT count(*) FROM sqlite_master"), st);
    if (!error.failed()) {
        const int s = sqlite3_step(st.stmt);
        if (s != SQLITE_ROW)
            error = engineError(db, s);
    }
    if (error.failed()) {
        if (isBusy(error.number))
            error = {kDbErrInUse, QStringLiteral("The database file is in use.")};
        // The statement is finalised before the close so the connection is not kept alive by an
        // open statement.
        st.reset();
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

// Tables (by name) and their row counts.
std::map<QString, std::int64_t> tableSummary(sqlite3 *db, DbError &error)
{
    std::map<QString, std::int64_t> out;
    Statement st;
    // All names are read before any count statement is prepared, so the name query has finished
    // stepping first.
    error = prepare(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"), st);
    if (error.failed())
        return out;
    QStringList names;
    int rc;
    while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW)
        names << columnText(st, 0);
    if (rc != SQLITE_DONE) {
        error = engineError(db, rc);
        return out;
    }
    for (const QString &name : names) {
        Statement count;
        // Table names come from the file and are quoted, so a name with a quote or space still
        // forms one identifier.
        error = prepare(db, QStringLiteral("SELECT count(*) FROM ") + QuoteDbName(name), count);
        if (error.failed())
            return out;
        if ((rc = sqlite3_step(count.stmt)) != SQLITE_ROW) {
            error = engineError(db, rc);
            return out;
        }
        // The map's key order makes two summaries comparable with ==, which compactInto uses to
        // check the copy.
        out[name] = sqlite3_column_int64(count.stmt, 0);
    }
    return out;
}

DbError stepDone(sqlite3 *db, Statement &st)
{
    int rc;
    // Rows a statement yields are skipped; only the final code matters: DONE is success, anything
    // else an error.
    while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE ? DbError{} : engineError(db, rc);
}

// ---- Conversions -------------------------------------------------------------

struct Decimal {
    // The sign is kept apart from the digits, so rounding works on the magnitude and the sign is
    // applied afterwards.
    bool negative = false;
    QString whole;    // digits, possibly empty when a fraction follows
    QString fraction; // digits
};

std::optional<Decimal> parseDecimal(const QString &text)
{
    const QString t = text.trimmed();
    Decimal d;
    qsizetype i = 0;
    // One leading sign at most; "+-1" fails because the second sign is neither a digit nor a
    // separator.
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) {
        d.negative = t[i] == QLatin1Char('-');
        ++i;
    }
    const QChar regional = RegionalDecimalSeparator();
    bool separator = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            (separator ? d.fraction : d.whole) += c;
        } else if (!separator && (c == QLatin1Char('.') || c == regional)) {
            separator = true;
        } else {
            return std::nullopt;
        }
    }
    // A sign or separator alone ("-", ".") carries no digit and is refused; "+.5" gives whole ""
    // and fraction "5".
    if (d.whole.isEmpty() && d.fraction.isEmpty())
        return std::nullopt;
    return d;
}

// A decimal rounded to a whole number, a half to the even neighbour; empty
// when it does not fit in [lo, hi].
std::optional<std::int64_t> roundedWhole(const Decimal &d, std::int64_t lo, std::int64_t hi)
{
    QString whole = d.whole;
    // Leading zeros are dropped so that the length test counts significant digits only: "007"
    // becomes "7", "0" stays "0".
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    // Eighteen digits are below 9.22e18, so toLongLong below cannot overflow; longer numbers
    // exceed every range asked for anyway.
    if (whole.size() > 18)
        return std::nullopt;
    std::int64_t v = whole.isEmpty() ? 0 : whole.toLongLong();
    if (!d.fraction.isEmpty()) {
        const QChar first = d.fraction[0];
        // True when every digit after the first is '0', i.e. the fraction is exactly one half when
        // the first is '5'.
        const bool restZero = d.fraction.mid(1).count(QLatin1Char('0')) == d.fraction.size() - 1;
        // Half to even on the magnitude: 2.5 stays 2, 3.5 becomes 4, 2.51 becomes 3, 2.49 stays 2;
        // with the sign applied after, -2.5 gives -2.
        if (first > QLatin1Char('5') || (first == QLatin1Char('5') && !restZero) ||
            (first == QLatin1Char('5') && restZero && (v % 2) == 1))
            ++v;
    }
    if (d.negative)
        v = -v;
    // The range is tested after the sign, so for SMALLINT -32768 passes and 32768 is refused.
    if (v < lo || v > hi)
        return std::nullopt;
    return v;
}

} // namespace

QString QuoteDbName(const QString &name)
{
    QString inner = name;
    // Example: a"b becomes "a""b", so the engine reads it back as the name a"b.
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString DbSqlType(const DbColumn &column)
{
    switch (column.type) {
    case DbColumnType::Date:
        return QStringLiteral("DATETIME");
    case DbColumnType::Text:
        return QStringLiteral("VARCHAR(%1)").arg(column.size);
    case DbColumnType::Long:
        return QStringLiteral("INTEGER");
    case DbColumnType::Integer:
        return QStringLiteral("SMALLINT");
    case DbColumnType::Double:
        return QStringLiteral("DOUBLE");
    }
    return QString();
}

std::optional<DbValue> ConvertForColumn(const QString &declaredType, const QString &text)
{
    // The declared type is matched after trimming and upper-casing, so "varchar(35)" is handled
    // like "VARCHAR(35)".
    const QString type = declaredType.trimmed().toUpper();
    DbValue v;
    static const QRegularExpression varchar(QStringLiteral("^VARCHAR\\((\\d+)\\)$"));
    if (const auto m = varchar.match(type); m.hasMatch()) {
        // Length is counted in code points, so a character outside the BMP counts once; with
        // VARCHAR(3), "abcd" is refused and "" is taken.
        if (text.toUcs4().size() > m.captured(1).toLongLong())
            return std::nullopt;
        v.text = text;
        return v;
    }
    if (type == QLatin1String("INTEGER") || type == QLatin1String("SMALLINT")) {
        const auto d = parseDecimal(text);
        if (!d)
            return std::nullopt;
        const bool small = type == QLatin1String("SMALLINT");
        // Example: "40000" parses, but SMALLINT allows at most 32767, so the field is refused; as
        // INTEGER it is stored as 40000.
        const auto whole = roundedWhole(*d, small ? INT16_MIN : INT32_MIN, small ? INT16_MAX : INT32_MAX);
        if (!whole)
            return std::nullopt;
        v.kind = DbValue::Kind::Integer;
        v.integer = *whole;
        return v;
    }
    if (type == QLatin1String("DOUBLE")) {
        const auto d = parseDecimal(text);
        if (!d)
            return std::nullopt;
        bool ok = false;
        const QString plain = (d->negative ? QStringLiteral("-") : QString()) +
                              (d->whole.isEmpty() ? QStringLiteral("0") : d->whole) + QLatin1Char('.') +
                              (d->fraction.isEmpty() ? QStringLiteral("0") : d->fraction);
        v.real = plain.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        v.kind = DbValue::Kind::Real;
        return v;
    }
    if (type == QLatin1String("DATETIME")) {
        static const QRegularExpression date(QStringLiteral("^(\\d\\d)/(\\d\\d)/(\\d\\d)$"));
        static const QRegularExpression time(QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d)$"));
        const QString t = text.trimmed();
        if (const auto m = date.match(t); m.hasMatch()) {
            const int yy = m.captured(3).toInt();
            // Two-digit years pivot at 30: "15/03/12" is 2012-03-15, "01/01/30" is 1930-01-01; an
            // impossible day such as "31/02/12" gives an invalid date and is refused.
            const QDate d(yy < 30 ? 2000 + yy : 1900 + yy, m.captured(2).toInt(), m.captured(1).toInt());
            if (!d.isValid())
                return std::nullopt;
            v.text = d.toString(Qt::ISODate);
            return v;
        }
        if (const auto m = time.match(t); m.hasMatch()) {
            const QTime tm(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
            if (!tm.isValid())
                return std::nullopt;
            v.text = tm.toString(QStringLiteral("HH:mm:ss"));
            return v;
        }
        return std::nullopt;
    }
    // Any other declared type keeps the text unchanged, untrimmed.
    v.text = text;
    return v;
}

// ---- Records ---------------------------------------------------------------------

QString DbRecord::FieldName(int ordinal) const
{
    // An ordinal out of range gives an empty string instead of failing.
    return ordinal >= 0 && ordinal < FieldCount() ? m_columns[std::size_t(ordinal)].name : QString();
}

QString DbRecord::FieldType(int ordinal) const
{
    return ordinal >= 0 && ordinal < FieldCount() ? m_columns[std::size_t(ordinal)].type : QString();
}

int DbRecord::ordinalOf(const QString &name) const
{
    // Names are compared without case and the first match wins; an unknown name gives -1, which
    // SetField and Field treat as no such field.
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

bool DbRecord::SetField(const QString &name, const QString &text) { return SetField(ordinalOf(name), text); }

bool DbRecord::SetField(int ordinal, const QString &text)
{
    if (ordinal < 0 || ordinal >= FieldCount())
        return false;
    auto value = ConvertForColumn(m_columns[std::size_t(ordinal)].type, text);
    // The result is stored even when empty, so a refused text also clears a value set earlier for
    // that field.
    m_values[std::size_t(ordinal)] = value;
    return value.has_value();
}

bool DbRecord::SetDate(const QString &name, const QDate &date)
{
    const int ordinal = ordinalOf(name);
    // The date is stored as ISO text whatever type the column declares; only the name and the
    // date's validity are checked.
    if (ordinal < 0 || !date.isValid())
        return false;
    DbValue v;
    v.text = date.toString(Qt::ISODate);
    m_values[std::size_t(ordinal)] = v;
    return true;
}

std::optional<DbValue> DbRecord::Field(const QString &name) const
{
    const int ordinal = ordinalOf(name);
    return ordinal < 0 ? std::nullopt : m_values[std::size_t(ordinal)];
}

DbError DbRecord::Save()
{
    // A record keeps a plain pointer to its database, so it may only be saved while that
    // DbDatabase object exists; after Close the handle is null and this error is returned.
    if (!m_db || !m_db->m_db)
        return {SQLITE_MISUSE, QStringLiteral("The database is closed.")};
    QStringList names;
    QStringList marks;
    std::vector<const DbValue *> values;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        // Fields never set (or refused) are left out of the INSERT, so their columns take the
        // table's default or NULL.
        if (!m_values[i])
            continue;
        names << QuoteDbName(m_columns[i].name);
        // Placeholders are numbered in the order of the set fields, matching the 1-based indexes
        // insert binds: with fields 0 and 2 set, ?1 and ?2.
        marks << QStringLiteral("?%1").arg(values.size() + 1);
        // The pointers stay valid for the insert because m_values is not resized while Save runs.
        values.push_back(&*m_values[i]);
    }
    QString sql = QStringLiteral("INSERT INTO ") + QuoteDbName(m_table);
    // With no field set the statement becomes INSERT INTO "t" DEFAULT VALUES.
    sql += names.isEmpty() ? QStringLiteral(" DEFAULT VALUES")
                           : QStringLiteral(" (") + names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
                                 marks.join(QLatin1Char(',')) + QLatin1Char(')');
    // One transaction per record, so that what is reported is what the file
    // holds: a record that is not committed is rolled back at once and never
    // goes in with a later one.
    if (DbError e = m_db->beginWrite(); e.failed())
        return e;
    DbError e = insert(sql, values);
    if (!e.failed())
        e = m_db->exec("COMMIT");
    if (e.failed()) {
        // The rollback result is ignored; the first failure is the one reported.
        m_db->exec("ROLLBACK");
        return e;
    }
    // The write lock again for the next record; the record is saved whether
    // or not the lock is had now (the next record then asks for it).
    m_db->exec("BEGIN IMMEDIATE");
    return {};
}

DbError DbRecord::insert(const QString &sql, const std::vector<const DbValue *> &values)
{
    sqlite3 *db = m_db->m_db;
    Statement st;
    if (DbError e = prepare(db, sql, st); e.failed())
        return e;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const DbValue &v = *values[i];
        const int index = int(i) + 1;
        // Text values go through bindText's copy; numbers are bound directly with their own kind.
        switch (v.kind) {
        case DbValue::Kind::Integer:
            sqlite3_bind_int64(st.stmt, index, v.integer);
            break;
        case DbValue::Kind::Real:
            sqlite3_bind_double(st.stmt, index, v.real);
            break;
        case DbValue::Kind::Text:
            bindText(st, index, v.text);
            break;
        }
    }
    return stepDone(db, st);
}

// ---- Databases ---------------------------------------------------------------------

DbDatabase::~DbDatabase() { Close(); }

std::unique_ptr<DbDatabase> DbDatabase::Open(const QString &path, const QByteArray &key, DbError &error)
{
    sqlite3 *db = openKeyed(path, key, false, error);
    if (!db)
        return nullptr;
    std::unique_ptr<DbDatabase> out(new DbDatabase(db));
    // The write lock is taken at once, so a second Open of the same file meets BUSY and gets 3045.
    error = out->exec("BEGIN IMMEDIATE");
    if (error.failed()) {
        if (isBusy(error.number))
            error = {kDbErrInUse, QStringLiteral("The database file is in use.")};
        // m_db is cleared so that the destructor's Close does nothing for the failed object.
        sqlite3_close_v2(out->m_db);
        out->m_db = nullptr;
        return nullptr;
    }
    return out;
}

std::unique_ptr<DbDatabase> DbDatabase::Create(const QString &path, const QByteArray &key, DbError &error)
{
    // Any existing entry at the path is refused; openKeyed also refuses a symbolic link, so no
    // existing file is ever written over.
    if (QFileInfo::exists(path)) {
        error = {SQLITE_CANTOPEN, QStringLiteral("The database file already exists.")};
        return nullptr;
    }
    sqlite3 *db = openKeyed(path, key, true, error);
    if (!db)
        return nullptr;
    std::unique_ptr<DbDatabase> out(new DbDatabase(db));
    // Writes the encrypted first page at once, so the new file is never an
    // empty (keyless) one.
    error = out->exec("BEGIN IMMEDIATE; PRAGMA user_version = 1; COMMIT; BEGIN IMMEDIATE");
    if (error.failed()) {
        sqlite3_close_v2(out->m_db);
        out->m_db = nullptr;
        return nullptr;
    }
    return out;
}

DbError DbDatabase::exec(const char *sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    // The message buffer is freed unread; the error text is taken from the connection by
    // engineError.
    sqlite3_free(message);
    return rc == SQLITE_OK ? DbError{} : engineError(m_db, rc);
}

DbError DbDatabase::beginWrite()
{
    // A zero autocommit flag means a transaction is already open, so the lock is already held.
    if (sqlite3_get_autocommit(m_db) == 0)
        return {};
    DbError e = exec("BEGIN IMMEDIATE");
    if (isBusy(e.number))
        e = {kDbErrInUse, QStringLiteral("The database file is in use.")};
    return e;
}

DbError DbDatabase::ProbeTable(const QString &name)
{
    Statement st;
    // The name is bound, not spliced, and COLLATE NOCASE makes "cells" find a table stored as
    // "Cells".
    if (DbError e = prepare(m_db,
                            QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 "
                                           "COLLATE NOCASE"),
                            st);
        e.failed())
        return e;
    bindText(st, 1, name);
    const int rc = sqlite3_step(st.stmt);
    if (rc == SQLITE_ROW)
        return {};
    if (rc == SQLITE_DONE)
        return {kDbErrNoTable, QStringLiteral("Could not find table '%1'.").arg(name)};
    return engineError(m_db, rc);
}

DbError DbDatabase::CreateTable(const QString &name, const std::vector<DbColumn> &columns)
{
    static const QStringList keyColumns{QStringLiteral("Time_ACQ"), QStringLiteral("Date_ACQ"),
                                        QStringLiteral("Batt_ID")};
    QStringList parts;
    for (const DbColumn &c : columns) {
        // Column names come as Latin-1 C strings from the table definitions.
        const QString columnName = QString::fromLatin1(c.name);
        QString part = QuoteDbName(columnName) + QLatin1Char(' ') + DbSqlType(c);
        // The test is case-sensitive: only these exact spellings become NOT NULL.
        if (keyColumns.contains(columnName))
            part += QStringLiteral(" NOT NULL");
        parts << part;
    }
    QStringList key;
    for (const QString &k : keyColumns)
        key << QuoteDbName(k);
    // Example result: CREATE TABLE "t" ("Batt_ID" VARCHAR(35) NOT NULL, ..., CONSTRAINT
    // "TimeIndex" PRIMARY KEY ("Time_ACQ","Date_ACQ","Batt_ID")).
    parts << QStringLiteral("CONSTRAINT \"TimeIndex\" PRIMARY KEY (") + key.join(QLatin1Char(',')) +
                 QLatin1Char(')');
    Statement st;
    if (DbError e = prepare(m_db,
                            QStringLiteral("CREATE TABLE ") + QuoteDbName(name) + QStringLiteral(" (") +
                                parts.join(QStringLiteral(", ")) + QLatin1Char(')'),
                            st);
        e.failed())
        return e;
    return stepDone(m_db, st);
}

std::optional<DbRecord> DbDatabase::NewRecord(const QString &table, DbError &error)
{
    if (!m_db) {
        error = {SQLITE_MISUSE, QStringLiteral("The database is closed.")};
        return std::nullopt;
    }
    // ProbeTable gives 3011 for a missing table, which the caller receives instead of an empty
    // column list.
    if ((error = ProbeTable(table)).failed())
        return std::nullopt;
    Statement st;
    if ((error = prepare(m_db, QStringLiteral("PRAGMA table_info(") + QuoteDbName(table) + QLatin1Char(')'), st))
            .failed())
        return std::nullopt;
    DbRecord record;
    record.m_db = this;
    record.m_table = table;
    int rc;
    while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW)
        record.m_columns.push_back({columnText(st, 1), columnText(st, 2)});
    if (rc != SQLITE_DONE) {
        error = engineError(m_db, rc);
        return std::nullopt;
    }
    // Every value starts empty, i.e. not set.
    record.m_values.resize(record.m_columns.size());
    return record;
}

QStringList DbDatabase::TableNames(DbError &error)
{
    QStringList out;
    if (!m_db) {
        error = {SQLITE_MISUSE, QStringLiteral("The database is closed.")};
        return out;
    }
    // The names come out in the map's order.
    for (const auto &[name, count] : tableSummary(m_db, error))
        out << name;
    // A partial list is dropped, so a failure always gives an empty list with the error.
    if (error.failed())
        out.clear();
    return out;
}

std::int64_t DbDatabase::RowCount(const QString &table)
{
    Statement st;
    // -1 stands for any failure, a missing table included, since no count is negative.
    if (prepare(m_db, QStringLiteral("SELECT count(*) FROM ") + QuoteDbName(table), st).failed())
        return -1;
    return sqlite3_step(st.stmt) == SQLITE_ROW ? sqlite3_column_int64(st.stmt, 0) : -1;
}

DbError DbDatabase::Close()
{
    if (!m_db)
        return {};
    DbError e;
    // Only an open transaction is committed; a failed commit is rolled back, the handle is closed
    // anyway and the commit's error is returned.
    if (sqlite3_get_autocommit(m_db) == 0)
        e = exec("COMMIT");
    if (e.failed())
        exec("ROLLBACK");
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    return e;
}

// ---- Compaction ----------------------------------------------------------------------

namespace {

// Holds the write lock of a database while it is compacted, so that no other
// writer changes it between the copy and the rename (readers may go on).
struct WriteLock {
    // A connection of its own, separate from the one that copies; null when the lock is not held.
    sqlite3 *db = nullptr;
    ~WriteLock()
    {
        if (db) {
            // The transaction wrote nothing, so rolling back only releases the lock.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close_v2(db);
        }
    }
    DbError take(const QString &path, const QByteArray &key)
    {
        DbError error;
        db = openKeyed(path, key, false, error);
        if (!db)
            return error;
        // BEGIN IMMEDIATE takes the write lock at once instead of at the first write, so a busy
        // file is found here.
        const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            return {};
        error = isBusy(rc) ? DbError{kDbErrInUse, QStringLiteral("The database file is in use.")} : engineError(db, rc);
        sqlite3_close_v2(db);
        db = nullptr;
        return error;
    }
};

DbError compactInto(const QString &source, const QString &copy, const QByteArray &key)
{
    // The engine would write the copy where a link points; the link is
    // left as it is.
    if (DbError e = refuseLink(copy); e.failed())
        return e;
    // A stale copy is removed first, since the export writes into whatever database the attached
    // file already holds.
    if (QFileInfo::exists(copy) && !QFile::remove(copy))
        return {SQLITE_CANTOPEN, QStringLiteral("The old copy '%1' cannot be removed.").arg(copy)};
    if (!QFileInfo(source).isFile())
        return {kDbErrNoFile, QStringLiteral("Could not find file '%1'.").arg(source)};
    // With the create flag, which the attached copy inherits.
    DbError error;
    sqlite3 *db = openKeyed(source, key, true, error);
    if (!db)
        return error;
    // The counts are taken before the export, for comparison with the copy afterwards.
    const auto before = tableSummary(db, error);
    if (!error.failed()) {
        Statement attach;
        error = prepare(db, QStringLiteral("ATTACH DATABASE ?1 AS c KEY ?2"), attach);
        if (!error.failed()) {
            bindText(attach, 1, copy);
            // The key is bound as given, with its byte length, so the copy is encrypted with the
            // same key as the source.
            sqlite3_bind_text(attach.stmt, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            error = stepDone(db, attach);
        }
        if (!error.failed()) {
            Statement exportAll;
            // sqlcipher_export copies the schema and data of the main database into the attached
            // one.
            error = prepare(db, QStringLiteral("SELECT sqlcipher_export('c')"), exportAll);
            if (!error.failed())
                error = stepDone(db, exportAll);
            Statement detach;
            // DETACH runs whenever the attach succeeded, even after a failed export; an earlier
            // error still takes precedence over a detach error.
            const DbError d = prepare(db, QStringLiteral("DETACH DATABASE c"), detach);
            const DbError d2 = d.failed() ? d : stepDone(db, detach);
            if (!error.failed())
                error = d2;
        }
    }
    sqlite3_close_v2(db);

    if (!error.failed()) {
        // The copy is checked through a fresh connection, with the key, so only what reached the
        // file is judged.
        sqlite3 *check = openKeyed(copy, key, false, error);
        if (check) {
            Statement st;
            error = prepare(check, QStringLiteral("PRAGMA integrity_check"), st);
            if (!error.failed()) {
                const int rc = sqlite3_step(st.stmt);
                // An integrity check that passes yields a single row "ok"; any other first row
                // means problems.
                if (rc != SQLITE_ROW || columnText(st, 0) != QLatin1String("ok"))
                    error = {SQLITE_CORRUPT, QStringLiteral("The compacted copy fails its integrity check.")};
            }
            // Finalised before more statements run and before the close.
            st.reset();
            if (!error.failed()) {
                const auto after = tableSummary(check, error);
                // Same tables with the same row counts, e.g. {"A": 12, "B": 0} on both sides; a
                // missing table or a differing count fails.
                if (!error.failed() && after != before)
                    error = {SQLITE_CORRUPT, QStringLiteral("The compacted copy does not hold the same records.")};
            }
            sqlite3_close_v2(check);
        }
    }
    if (error.failed())
        QFile::remove(copy);
    return error;
}

} // namespace

DbError CompactDatabase(const QString &source, const QString &copy, const QByteArray &key)
{
    // The lock is held on a separate connection until this function returns, across the whole copy
    // and check.
    WriteLock lock;
    if (DbError e = lock.take(source, key); e.failed())
        return e;
    return compactInto(source, copy, key);
}

DbError CompactInPlace(const QString &path, const QString &copy, const QByteArray &key)
{
    WriteLock lock;
    if (DbError e = lock.take(path, key); e.failed())
        return e;
    DbError error = compactInto(path, copy, key);
    if (error.failed())
        return error;
    // Rename the checked copy over the database while the write lock is still held; the lock
    // object is released only after return.
    if (std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()) != 0) {
        // On failure the database keeps its old content and only the copy goes.
        QFile::remove(copy);
        return {SQLITE_IOERR, QStringLiteral("The compacted copy cannot take the database's place.")};
    }
    return {};
}

bool DatabaseOpensWithKey(const QString &path, const QByteArray &key)
{
    DbError error;
    sqlite3 *db = openKeyed(path, key, false, error);
    if (!db)
        return false;
    bool ok = false;
    {
        Statement st;
        if (!prepare(db, QStringLiteral("PRAGMA integrity_check"), st).failed())
            ok = sqlite3_step(st.stmt) == SQLITE_ROW && columnText(st, 0) == QLatin1String("ok");
    }
    sqlite3_close_v2(db);
    return ok;
}

} // namespace tarvo
