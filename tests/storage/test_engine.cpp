// The database engine and the two table schemas: what the files hold seen
// from the sqlcipher shell, the conversions of field texts, the key rules,
// hostile table names, the outcomes 3011/3024/3045 and the compaction.

#include "core/numtext.h"
#include "storage/dbengine.h"
#include "storage/dbschemas.h"
#include "storage_fixture.h"
#include "storage_support.h"

#include <QFileInfo>

#include <gtest/gtest.h>

// With the codec macro defined, the sqlcipher header declares sqlite3_key_v2, which the locking
// test uses to key its own connections.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

namespace tarvo::test {
namespace {

class Engine : public ::testing::Test {
protected:
    // The secrets are written before any test creates or opens a database with kServiceKey.
    void SetUp() override { WriteDatabaseSecrets(); }
    QString path(const QString &name = QStringLiteral("T.MDB")) const { return AcqRootDir() + name; }
    // A failed Create is reported through EXPECT, but the pointer is still returned so the caller
    // decides whether to go on.
    std::unique_ptr<DbDatabase> create(const QString &file = QStringLiteral("T.MDB"))
    {
        DbError e;
        auto db = DbDatabase::Create(path(file), kServiceKey, e);
        EXPECT_FALSE(e.failed()) << e.text.toStdString();
        return db;
    }
    TempProgramDir dir;
    ScopedDialogs dialogs;
};

// "name|type|notnull|pk" lines of PRAGMA table_info, as the shell prints them.
QStringList expectedInfo(const std::vector<DbColumn> &columns)
{
    // Each line is cid|name|type|notnull|default|pk: for example Batt_ID at cid 2 gives
    // "2|Batt_ID|<its type>|1||3". Only the three key columns are NOT NULL, numbered 1 to 3 in key
    // order.
    QStringList out;
    for (const DbColumn &c : columns) {
        const QString name = QString::fromLatin1(c.name);
        const int pk = name == QLatin1String("Time_ACQ") ? 1 : name == QLatin1String("Date_ACQ") ? 2 : name == QLatin1String("Batt_ID") ? 3 : 0;
        out << QStringLiteral("%1|%2|%3|%4||%5").arg(out.size()).arg(name, DbSqlType(c)).arg(pk ? 1 : 0).arg(pk);
    }
    return out;
}

TEST_F(Engine, SchemasAsTheShellSeesThem)
{
    struct Case {
        const char *table;
        bool service;
        int columns;
    } cases[] = {{"30X120085.77_00513", true, 59}, {"80X12345_01234", false, 136}};
    auto db = create();
    for (const Case &c : cases) {
        const QString table = QString::fromLatin1(c.table);
        ASSERT_TRUE(c.service ? creaTabellaDatabase(*db, table) : creaTabella(*db, table));
    }
    // The engine's connection is closed before the shell reads the file.
    db->Close();

    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        const auto &columns = c.service ? ServiceDbColumns() : BatteryDataColumns();
        ASSERT_EQ(int(columns.size()), c.columns);
        const QString quoted = QuoteDbName(QString::fromLatin1(c.table));
        const ShellResult info = Sqlcipher(path(), kServiceKey, QStringLiteral("PRAGMA table_info(%1);").arg(quoted));
        ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
        EXPECT_EQ(Lines(info.out), expectedInfo(columns));

        // One unique index, the primary key over the three key columns.
        const QStringList indexes =
            Lines(Sqlcipher(path(), kServiceKey, QStringLiteral("PRAGMA index_list(%1);").arg(quoted)).out);
        // index_list prints seq|name|unique|origin|partial: the one index must be unique and come
        // from the primary key.
        ASSERT_EQ(indexes.size(), 1);
        const QStringList index = indexes[0].split(QLatin1Char('|'));
        ASSERT_EQ(index.size(), 5);
        EXPECT_EQ(index[2], QStringLiteral("1"));
        EXPECT_EQ(index[3], QStringLiteral("pk"));
        const ShellResult keys =
            Sqlcipher(path(), kServiceKey, QStringLiteral("PRAGMA index_info(%1);").arg(QuoteDbName(index[1])));
        QStringList keyNames;
        for (const QString &line : Lines(keys.out))
            keyNames << line.section(QLatin1Char('|'), 2);
        EXPECT_EQ(keyNames, (QStringList{QStringLiteral("Time_ACQ"), QStringLiteral("Date_ACQ"), QStringLiteral("Batt_ID")}));
        const ShellResult sql = Sqlcipher(path(), kServiceKey,
                                          QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1';")
                                              .arg(QString::fromLatin1(c.table)));
        EXPECT_TRUE(sql.out.contains(QLatin1String("CONSTRAINT \"TimeIndex\" PRIMARY KEY")));
    }
    // The service table's position 27 onward and the fixed spellings.
    EXPECT_STREQ(ServiceDbColumns()[16].name, "Cap_fullcharg");
    // Column names with spaces, like this one, are why every table and column name is quoted.
    EXPECT_STREQ(ServiceDbColumns()[52].name, "SPARE 4");
    EXPECT_STREQ(BatteryDataColumns()[15].name, "BMI_SN");
    EXPECT_STREQ(BatteryDataColumns()[56].name, "Iso res meas");
    EXPECT_STREQ(BatteryDataColumns()[135].name, "Err20_Date");
}

TEST_F(Engine, FileIsEncryptedAndNeedsItsKey)
{
    auto db = create();
    ASSERT_TRUE(creaTabellaDatabase(*db, QStringLiteral("B1")));
    db->Close();
    // The plain sqlite3 shell with no key cannot read the file at all.
    EXPECT_NE(RunSqlShell(QStringLiteral("sqlite3"), path(), {}, QStringLiteral("SELECT count(*) FROM sqlite_master;")).exitCode, 0);
    EXPECT_NE(Sqlcipher(path(), "wrong", QStringLiteral("SELECT count(*) FROM sqlite_master;")).exitCode, 0);
    EXPECT_EQ(Sqlcipher(path(), kServiceKey, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table';")).out.trimmed(),
              QStringLiteral("1"));

    DbError e;
    // A wrong key must not be mistaken for a missing file.
    EXPECT_EQ(DbDatabase::Open(path(), "wrong", e), nullptr);
    EXPECT_TRUE(e.failed());
    EXPECT_NE(e.number, kDbErrNoFile);
    QFile raw(path());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The plain-text SQLite header never appears in the file.
    EXPECT_FALSE(raw.readAll().contains("SQLite format 3"));
}

TEST_F(Engine, OutcomesTheStoresTest)
{
    DbError e;
    // Opening a missing file reports it as missing and creates nothing.
    EXPECT_EQ(DbDatabase::Open(path(QStringLiteral("none.MDB")), kServiceKey, e), nullptr);
    EXPECT_EQ(e.number, kDbErrNoFile);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("none.MDB"))));

    auto db = create();
    EXPECT_EQ(db->ProbeTable(QStringLiteral("missing")).number, kDbErrNoTable);
    ASSERT_TRUE(creaTabellaDatabase(*db, QStringLiteral("Abc")));
    // Table names are found whatever their case.
    EXPECT_FALSE(db->ProbeTable(QStringLiteral("aBC")).failed());

    // A second writer finds the file in use.
    EXPECT_EQ(DbDatabase::Open(path(), kServiceKey, e), nullptr);
    EXPECT_EQ(e.number, kDbErrInUse);
    db->Close();
    auto again = DbDatabase::Open(path(), kServiceKey, e);
    EXPECT_NE(again, nullptr);
}

TEST_F(Engine, FieldConversionsByDeclaredType)
{
    struct Case {
        const char *type;
        const char *text;
        const char *stored; // nullptr: refused
    } cases[] = {
        {"VARCHAR(5)", "abcde", "abcde"},   {"VARCHAR(5)", "abcdef", nullptr}, {"VARCHAR(5)", "", ""},
        {"VARCHAR(2)", "\xc3\xa9\xc3\xa9", "\xc3\xa9\xc3\xa9"},
        {"INTEGER", "12", "12"},            {"INTEGER", " 12 ", "12"},         {"INTEGER", "2.5", "2"},
        {"INTEGER", "3.5", "4"},            {"INTEGER", "2.51", "3"},          {"INTEGER", "-2.5", "-2"},
        {"INTEGER", "1,5", "2"},            {"INTEGER", "1,000", "1"},         {"INTEGER", "2147483647", "2147483647"},
        {"INTEGER", "2147483648", nullptr}, {"INTEGER", "1 000", nullptr},     {"INTEGER", "[no CAN response]", nullptr},
        {"INTEGER", "", nullptr},           {"INTEGER", "1e3", nullptr},       {"SMALLINT", "32767", "32767"},
        {"SMALLINT", "32768", nullptr},     {"SMALLINT", "-32768", "-32768"},  {"DOUBLE", "3.25", "3.25"},
        {"DOUBLE", "-0,5", "-0.5"},         {"DOUBLE", ".5", "0.5"},           {"DOUBLE", "NOT AVAIL", nullptr},
        {"DATETIME", "05/03/12", "2012-03-05"}, {"DATETIME", "31/12/29", "2029-12-31"},
        {"DATETIME", "01/01/30", "1930-01-01"}, {"DATETIME", "00/00/00", nullptr}, {"DATETIME", "31/02/12", nullptr},
        {"DATETIME", "08:05:09", "08:05:09"},   {"DATETIME", "24:00:00", nullptr}, {"DATETIME", "5/3/12", nullptr},
    };
    // The regional separator is "," here, so both "," and "." are decimal points.
    ScopedLocale locale(QLocale(QLocale::Italian, QLocale::Italy));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " <- '" + c.text + "'");
        // A refused text comes back as an empty optional, never as a stored default.
        const auto v = ConvertForColumn(QString::fromLatin1(c.type), QString::fromUtf8(c.text));
        if (!c.stored) {
            EXPECT_FALSE(v.has_value());
            continue;
        }
        ASSERT_TRUE(v.has_value());
        // Integer and real values are printed back as text to compare: 3.25 prints as "3.25" and
        // -0.5 as "-0.5".
        const QString got = v->kind == DbValue::Kind::Integer ? QString::number(v->integer)
                            : v->kind == DbValue::Kind::Real  ? QString::number(v->real)
                                                              : v->text;
        EXPECT_EQ(got, QString::fromUtf8(c.stored));
    }
}

TEST_F(Engine, RecordsDuplicateAndMissingKeys)
{
    auto db = create();
    // The dot and the apostrophe test that the table name is quoted in every statement the engine
    // builds.
    const QString table = QStringLiteral("80X1.5_'00513");
    ASSERT_TRUE(creaTabellaDatabase(*db, table));
    const auto record = [&](const char *time, const char *battId) {
        DbError e;
        auto r = db->NewRecord(table, e);
        EXPECT_TRUE(r.has_value());
        r->SetDate(QStringLiteral("Date_ACQ"), QDate(2012, 3, 15));
        if (time)
            r->SetField(QStringLiteral("Time_ACQ"), QString::fromLatin1(time));
        if (battId)
            r->SetField(QStringLiteral("Batt_ID"), QString::fromLatin1(battId));
        // Setting the field fails, so Km stays NULL, as the shell query checks below.
        r->SetField(QStringLiteral("Km"), QStringLiteral("[error]")); // refused, stays empty
        return r->Save();
    };
    EXPECT_FALSE(record("10:00:00", "30X1").failed());
    // The same date, time and battery ID repeat the primary key, so the second save fails.
    EXPECT_TRUE(record("10:00:00", "30X1").failed());  // the same second
    EXPECT_FALSE(record("10:00:01", "30X1").failed());
    // Key columns are NOT NULL, so a record missing either one is not saved.
    EXPECT_TRUE(record(nullptr, "30X1").failed());     // no time
    EXPECT_TRUE(record("10:00:02", nullptr).failed()); // no battery ID
    EXPECT_EQ(db->RowCount(table), 2);
    db->Close();
    const ShellResult r = Sqlcipher(path(), kServiceKey,
                                    QStringLiteral("SELECT Date_ACQ, Time_ACQ, Km IS NULL FROM \"%1\" ORDER BY 2;")
                                        .arg(table));
    // Dates come back from the file in ISO form, and only the two saved records are there.
    EXPECT_EQ(Lines(r.out), (QStringList{QStringLiteral("2012-03-15|10:00:00|1"), QStringLiteral("2012-03-15|10:00:01|1")}));
}

TEST_F(Engine, HostileTableNamesAreRefusedAndTouchNothing)
{
    auto db = create();
    ASSERT_TRUE(creaTabella(*db, QStringLiteral("keep")));
    {
        DbError e;
        auto r = db->NewRecord(QStringLiteral("keep"), e);
        r->SetDate(QStringLiteral("Date_ACQ"), QDate(2020, 1, 1));
        r->SetField(QStringLiteral("Time_ACQ"), QStringLiteral("01:02:03"));
        r->SetField(QStringLiteral("Batt_ID"), QStringLiteral("x"));
        ASSERT_FALSE(r->Save().failed());
    }
    // The names are a quote breaking out into a second statement, a bracket, a backtick, a "!", a
    // leading space, the sqlite_ prefix in either case, a tab, the empty name and 65 characters.
    const char *hostile[] = {"keep\" (a INT); DROP TABLE \"keep", "x]y", "a`b", "bang!", " lead", "sqlite_master",
                             "SQLITE_x", "tab\tname", "", "0123456789012345678901234567890123456789012345678901234567890123X"};
    for (const char *name : hostile) {
        SCOPED_TRACE(name);
        dialogs->shown.clear();
        // The name check and table creation both refuse the name, with exactly one message shown.
        EXPECT_FALSE(TableNameProblem(QString::fromLatin1(name)).isEmpty());
        EXPECT_FALSE(creaTabella(*db, QString::fromLatin1(name)));
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_TRUE(dialogs->shown[0].text.startsWith(QLatin1String("Errore non contemplato : ")));
    }
    // A name the engine refuses (it exists) gives its own description.
    dialogs->shown.clear();
    // "KEEP" passes the name check, but the engine refuses it because keep exists whatever the
    // case.
    EXPECT_FALSE(creaTabella(*db, QStringLiteral("KEEP")));
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(dialogs->shown[0].text.contains(QLatin1String("already exists")));
    DbError names;
    // Only keep is listed and it still holds its row, so no hostile name ran any SQL.
    EXPECT_EQ(db->TableNames(names), QStringList{QStringLiteral("keep")});
    EXPECT_FALSE(names.failed());
    EXPECT_EQ(db->RowCount(QStringLiteral("keep")), 1);
    // Dots and apostrophes are plain characters of a tag.
    EXPECT_TRUE(TableNameProblem(QStringLiteral("30X120085.77_O'Neil")).isEmpty());
}

TEST_F(Engine, CompactionKeepsEveryRecordAndFailsSafely)
{
    {
        auto db = create();
        ASSERT_TRUE(creaTabellaDatabase(*db, QStringLiteral("A")));
        for (int i = 0; i < 5; ++i) {
            DbError e;
            auto r = db->NewRecord(QStringLiteral("A"), e);
            r->SetDate(QStringLiteral("Date_ACQ"), QDate(2020, 1, 1));
            r->SetField(QStringLiteral("Time_ACQ"), QStringLiteral("01:02:0%1").arg(i));
            r->SetField(QStringLiteral("Batt_ID"), QStringLiteral("id"));
            ASSERT_FALSE(r->Save().failed());
        }
    }
    const QString copy = path(QStringLiteral("T1.MDB"));
    // A leftover file at the copy's path must not stop compaction, and none is left afterwards.
    QFile stale(copy);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale copy");
    stale.close();
    // The arguments are the database, the temporary copy and the key; success leaves all 5 records
    // in the file at the original path.
    const DbError compacted = CompactInPlace(path(), copy, kServiceKey);
    EXPECT_FALSE(compacted.failed()) << compacted.number << " " << compacted.text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(ShellRowCount(path(), kServiceKey, QStringLiteral("A")), 5);

    // The wrong key: nothing is written, the file stays byte for byte.
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    // A wrong key fails before anything is written, so no copy is left behind.
    EXPECT_TRUE(CompactInPlace(path(), copy, "wrong").failed());
    EXPECT_FALSE(QFileInfo::exists(copy));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();

    // A copy that cannot be written (its folder does not exist).
    EXPECT_TRUE(CompactInPlace(path(), AcqRootDir() + QStringLiteral("gone/T1.MDB"), kServiceKey).failed());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// Names that do not come back from the engine as they went in, or that hold
// characters nobody can see or type, never name a table; names with letters
// of any script do.
TEST_F(Engine, TableNamesMustSurviveTheEngineUnchanged)
{
    const struct {
        const char *what;
        QString name;
        bool refused;
    } cases[] = {
        {"leading byte-order mark", QString(QChar(0xFEFF)) + QStringLiteral("30X12008577_00513"), true},
        {"byte-order mark inside", QStringLiteral("30X1") + QChar(0xFEFF) + QStringLiteral("2008577"), true},
        {"zero-width space", QStringLiteral("ab") + QChar(0x200B) + QStringLiteral("c"), true},
        {"lone high surrogate", QStringLiteral("ab") + QChar(0xD800), true},
        {"lone low surrogate", QString(QChar(0xDC00)) + QStringLiteral("ab"), true},
        {"unassigned character", QStringLiteral("ab") + QChar(0x0378), true},
        {"noncharacter", QStringLiteral("ab") + QChar(0xFFFF), true},
        {"accented letters", QStringLiteral("Batterie_") + QChar(0x00E9) + QChar(0x00FC), false},
        {"another script", QString(QChar(0x7535)) + QChar(0x6C60) + QStringLiteral("_00513"), false},
        {"a pair of surrogates", QStringLiteral("B") + QString::fromUcs4(U"\U0001F50B"), false},
    };
    auto db = create();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dialogs->shown.clear();
        // A refused name gives a non-empty problem text, no table and one message; an accepted
        // name gives no message.
        EXPECT_EQ(!TableNameProblem(c.name).isEmpty(), c.refused);
        EXPECT_EQ(creaTabella(*db, c.name), !c.refused);
        EXPECT_EQ(dialogs->shown.size(), c.refused ? 1u : 0u);
        if (!c.refused) {
            DbError e;
            // An accepted name is listed exactly as given and can be probed under that name.
            EXPECT_TRUE(db->TableNames(e).contains(c.name));
            EXPECT_FALSE(db->ProbeTable(c.name).failed());
        }
    }
}

// A table whose name begins with U+FEFF (made before names were checked) is
// read back with it: its records are counted, the database compacts, and the
// list of names is the one in the file.
TEST_F(Engine, ANameWithAByteOrderMarkIsReadBackAsItIs)
{
    const QString bom = QString(QChar(0xFEFF)) + QStringLiteral("30X12008577_00513");
    {
        auto db = create();
        // CreateTable takes the name without the check creaTabella makes, so the table exists with
        // its leading U+FEFF.
        ASSERT_FALSE(db->CreateTable(bom, ServiceDbColumns()).failed());
        DbError e;
        auto r = db->NewRecord(bom, e);
        ASSERT_TRUE(r);
        r->SetDate(QStringLiteral("Date_ACQ"), QDate(2020, 1, 1));
        r->SetField(QStringLiteral("Time_ACQ"), QStringLiteral("01:02:03"));
        r->SetField(QStringLiteral("Batt_ID"), QStringLiteral("id"));
        ASSERT_FALSE(r->Save().failed());
        DbError names;
        EXPECT_EQ(db->TableNames(names), QStringList{bom});
        EXPECT_FALSE(names.failed());
        EXPECT_EQ(db->RowCount(bom), 1);
    }
    // Compaction has to copy the table under its exact name for its record to survive.
    const DbError compacted = CompactInPlace(path(), path(QStringLiteral("T1.MDB")), kServiceKey);
    EXPECT_FALSE(compacted.failed()) << compacted.text.toStdString();

    // A closed database says why it gives no names.
    DbError opened;
    auto db = DbDatabase::Open(path(), kServiceKey, opened);
    ASSERT_TRUE(db) << opened.text.toStdString();
    db->Close();
    DbError closed;
    // A closed database gives no names and sets the error rather than passing an empty list as
    // success.
    EXPECT_TRUE(db->TableNames(closed).isEmpty());
    EXPECT_TRUE(closed.failed());
}

// Each record is a transaction of its own: a record whose commit fails (a
// reader holds the file) is reported not saved and is not in the file
// later either; a record whose commit went through is reported saved, also
// when the lock cannot be had again at once.
TEST_F(Engine, ARecordIsSavedExactlyWhenReportedSo)
{
    auto db = create();
    ASSERT_TRUE(creaTabellaDatabase(*db, QStringLiteral("A")));
    const auto save = [&db](const char *time) {
        DbError e;
        auto r = db->NewRecord(QStringLiteral("A"), e);
        EXPECT_TRUE(r) << e.text.toStdString();
        if (!r)
            return e;
        r->SetDate(QStringLiteral("Date_ACQ"), QDate(2020, 1, 1));
        r->SetField(QStringLiteral("Time_ACQ"), QString::fromLatin1(time));
        r->SetField(QStringLiteral("Batt_ID"), QStringLiteral("id"));
        return r->Save();
    };
    ASSERT_FALSE(save("01:00:00").failed());

    // A reader in the middle of a query keeps the writer from committing.
    sqlite3 *reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path()).constData(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_key_v2(reader, "main", kServiceKey.constData(), int(kServiceKey.size())), SQLITE_OK);
    sqlite3_stmt *query = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT * FROM sqlite_master", -1, &query, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
    EXPECT_TRUE(save("02:00:00").failed());
    // Finalizing the query and closing the reader frees the lock, so the next save succeeds.
    sqlite3_finalize(query);
    sqlite3_close_v2(reader);

    EXPECT_FALSE(save("03:00:00").failed());

    // Another writer takes the lock in the moment between a record's commit
    // and the writer's asking for the lock again: the record is saved and
    // said so; the next record asks for the lock on its own.
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_key_v2(other, "main", kServiceKey.constData(), int(kServiceKey.size())), SQLITE_OK);
    // committed is set on the first COMMIT, and taken holds the result of the other connection's
    // BEGIN IMMEDIATE, stays -1 until then, and is tried only once.
    struct Race {
        sqlite3 *other;
        bool committed = false;
        int taken = -1;
    } race{other};
    // The trace callback runs as each statement starts and gets its SQL text, so the other
    // connection takes the write lock just before the engine's own BEGIN IMMEDIATE after a commit.
    sqlite3_trace_v2(
        db->handle(), SQLITE_TRACE_STMT,
        [](unsigned, void *context, void *, void *sql) {
            auto *r = static_cast<Race *>(context);
            const QByteArray text(static_cast<const char *>(sql));
            if (text == "COMMIT")
                r->committed = true;
            else if (text == "BEGIN IMMEDIATE" && r->committed && r->taken < 0)
                r->taken = sqlite3_exec(r->other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            return 0;
        },
        &race);
    // The commit had already gone through, so the record counts as saved even though the lock
    // could not be had again.
    EXPECT_FALSE(save("04:00:00").failed());
    EXPECT_EQ(race.taken, SQLITE_OK);
    sqlite3_trace_v2(db->handle(), 0, nullptr, nullptr);
    // The other connection still holds its open write transaction, so this save fails.
    EXPECT_TRUE(save("05:00:00").failed()); // the other writer holds the file
    // Committing and closing the other connection frees the file for the next save.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(other);
    EXPECT_FALSE(save("06:00:00").failed());

    ASSERT_FALSE(db->Close().failed());
    const ShellResult rows = Sqlcipher(path(), kServiceKey, QStringLiteral("SELECT Time_ACQ FROM \"A\" ORDER BY 1;"));
    // 02:00:00 and 05:00:00 were reported not saved and are not in the file.
    EXPECT_EQ(Lines(rows.out), (QStringList{QStringLiteral("01:00:00"), QStringLiteral("03:00:00"), QStringLiteral("04:00:00"),
                                            QStringLiteral("06:00:00")}));
}

// A symbolic link at a database's path is never followed: neither opened,
// created, compacted nor checked, and the file it points to stays as it was.
TEST_F(Engine, ALinkAtTheDatabasePathIsNeverFollowed)
{
    {
        auto outside = create(QStringLiteral("outside.MDB"));
        ASSERT_TRUE(creaTabellaDatabase(*outside, QStringLiteral("A")));
    }
    const QByteArray before = FileBytes(path(QStringLiteral("outside.MDB")));
    // QFile::link takes the target first, so T.MDB becomes a link to outside.MDB.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside.MDB")), path()));
    // A link to a file that does not exist checks that Create does not make the target through it.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("missing.MDB")), path(QStringLiteral("dangling.MDB"))));

    DbError e;
    EXPECT_FALSE(DbDatabase::Open(path(), kServiceKey, e));
    EXPECT_TRUE(e.failed());
    // The error names the link's path, not the target's.
    EXPECT_TRUE(e.text.contains(path())) << e.text.toStdString();
    EXPECT_FALSE(DbDatabase::Create(path(QStringLiteral("dangling.MDB")), kServiceKey, e));
    EXPECT_TRUE(e.text.contains(path(QStringLiteral("dangling.MDB")))) << e.text.toStdString();
    EXPECT_TRUE(CompactInPlace(path(), path(QStringLiteral("T1.MDB")), kServiceKey).failed());
    EXPECT_FALSE(DatabaseOpensWithKey(path(), kServiceKey));

    // Nothing was created at the dangling link's target, and outside.MDB is byte for byte as
    // before.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing.MDB"))));
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    EXPECT_EQ(FileBytes(path(QStringLiteral("outside.MDB"))), before);
}

} // namespace
} // namespace tarvo::test
