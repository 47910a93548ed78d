// The record writers: against the simulated bench over the direct path (the
// positions of the column lists, error texts, the error stack with its
// names and day stamps), and over gateway batches (their sizes, a failed
// batch, the last fault name carried from one batch to the next).

#include "core/globals.h"
#include "bmi/bmibatch.h"
#include "bmisim/bench.h"
#include "can/canlink.h"
#include "dictionary/datapool.h"
#include "storage/dbschemas.h"
#include "storage/dbwriters.h"
#include "storage_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace tarvo::test {
namespace {

using bmisim::Bench;
using bmisim::BenchConfig;
using bmisim::SimBmi;
using bmisim::SimVariable;

class NoKeys : public KeyState {
public:
    bool isDown(int) override { return false; }
};

// What the record holds in a field, as text; nullptr-like empty optional for
// a field left empty.
std::optional<QString> fieldText(const DbRecord &r, int ordinal)
{
    const auto v = r.Field(r.FieldName(ordinal));
    if (!v)
        return std::nullopt;
    switch (v->kind) {
    case DbValue::Kind::Integer:
        return QString::number(v->integer);
    case DbValue::Kind::Real:
        return QString::number(v->real);
    default:
        return v->text;
    }
}

// The list position of a handle (1-based), 0 when absent.
int positionOf(const BmiVarList &list, std::int32_t handle)
{
    for (int k = 1; k <= list.Count(); ++k)
        if (list.Item(k)->BMIvarHandle == handle)
            return k;
    return 0;
}

class Writers : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteDatabaseSecrets();
        InitDataPool();
        CanHardwareType = 3;
        CanChannel = 0;
        SystemType = 0;
        MultiBmiSystem = false;
        SynchTimeMs = 200;
        BmiRetries = 0;
        CommBusy = false;
        VehicleAppType = AppTypeText(2);
        VehicleId = QStringLiteral("Bus 12");
        VehicleKm = QStringLiteral("123456");
        CustomerComment = QStringLiteral("after the winter");
        BatteryStateText.fill(QStringLiteral("NORMAL"));
        BatteryStateText[0] = QStringLiteral("FAULT");
        ComputerName = QStringLiteral("bench-pc   ");
        DbError e;
        db = DbDatabase::Create(AcqRootDir() + QStringLiteral("W.MDB"), kServiceKey, e);
        ASSERT_TRUE(db);
        ASSERT_TRUE(creaTabellaDatabase(*db, QStringLiteral("svc")));
        ASSERT_TRUE(creaTabella(*db, QStringLiteral("bat")));
    }
    void TearDown() override
    {
        if (bench) {
            CanClose();
            SetCanInterfaceOverride(QString());
            SetKeySeam(nullptr);
            bench->stop();
        }
        SetBmiBatchHooks({});
        db.reset();
        ReleaseDataPool();
    }

    // Every handle of both lists (with the parts of composites) answers 1;
    // `change` adjusts the BMI before the bench starts.
    void startBench(const std::function<void(SimBmi &)> &change)
    {
        SimBmi bmi = bmisim::IdentityBmi(0, 0x31, 513);
        for (const auto &list : {colDatabaseV20Vars, colBatteryDataVars})
            for (int k = 1; k <= list->Count(); ++k) {
                const clsBMIvar &v = *list->Item(k);
                for (int i = 0; i <= v.BMIvarNhandle; ++i)
                    bmi.variables[std::uint16_t(v.BMIvarHandle + i)] = SimVariable{bmisim::kTypeU16, 1, 0, -1};
            }
        change(bmi);
        BenchConfig config;
        config.bmis = {bmi};
        bench = std::make_unique<Bench>(config);
        std::string error;
        ASSERT_TRUE(bench->start(busPath, error)) << error;
        SetKeySeam(std::make_shared<NoKeys>());
        SetCanInterfaceOverride(QString::fromStdString("unix:" + busPath));
        ASSERT_TRUE(CanOpen());
        ASSERT_TRUE(bench->waitForClients(1, 2000));
    }
    DbRecord record(const char *table)
    {
        DbError e;
        auto r = db->NewRecord(QString::fromLatin1(table), e);
        EXPECT_TRUE(r.has_value());
        r->SetDate(QStringLiteral("Date_ACQ"), QDate(2026, 3, 15)); // the caller's part
        return *r;
    }

    TempProgramDir dir;
    ScopedDialogs dialogs;
    QTemporaryDir base;
    const std::string busPath = (base.path() + QStringLiteral("/bus")).toStdString();
    std::unique_ptr<Bench> bench;
    std::unique_ptr<DbDatabase> db;
};

TEST_F(Writers, ServiceRecordOverTheDirectPath)
{
    startBench([](SimBmi &bmi) {
        const auto set = [&bmi](std::uint16_t h, std::uint8_t type, std::int64_t v, int read = 0) {
            bmi.variables[h] = SimVariable{type, v, read, -1};
        };
        set(351, bmisim::kTypeU8, 1);
        for (auto [h, v] : {std::pair{368, 30}, {369, 12}, {370, 0}, {371, 85}, {372, 77}})
            set(std::uint16_t(h), bmisim::kTypeU8, v);
        set(382, bmisim::kTypeU16, 4, 3); // item 27: refused at level 2
        set(817, bmisim::kTypeU16, 1, 3); // item 46: refused too
    });
    DbRecord r = record("svc");
    WriteTabellaDatabase(r, 0);
    EXPECT_FALSE(CurrentBMIvar);
    EXPECT_EQ(fieldText(r, 2), QStringLiteral("BUS Helectric vehicle"));
    EXPECT_EQ(fieldText(r, 3), QStringLiteral("Bus 12"));
    EXPECT_EQ(fieldText(r, 4), QStringLiteral("FAULT"));
    EXPECT_EQ(fieldText(r, 5), QStringLiteral("123456"));
    EXPECT_EQ(fieldText(r, 6), QStringLiteral("after the winter"));
    EXPECT_TRUE(fieldText(r, 1).value_or(QString()).contains(QLatin1Char(':')));
    // Items by position: 1 Batt_Addr, 2 Batt_ID (composite), 27 and 46 refused.
    EXPECT_EQ(r.FieldName(7), QStringLiteral("Batt_Addr"));
    EXPECT_EQ(fieldText(r, 7), QStringLiteral("1"));
    EXPECT_EQ(fieldText(r, 8), QStringLiteral("30X120085.77"));
    EXPECT_EQ(r.FieldName(33), QStringLiteral("Date_of_first_cell_fail"));
    EXPECT_EQ(fieldText(r, 33), QStringLiteral("[access denied]"));
    EXPECT_EQ(r.FieldName(52), QStringLiteral("SPARE 4"));
    EXPECT_EQ(fieldText(r, 52), QStringLiteral("[access denied]"));
    for (int ordinal = 53; ordinal <= 58; ++ordinal)
        EXPECT_FALSE(fieldText(r, ordinal).has_value()) << ordinal;
    EXPECT_FALSE(r.Save().failed());
    // Slot 1 reads the same BMI index 0.
    DbRecord again = record("svc");
    WriteTabellaDatabase(again, 1);
    EXPECT_EQ(fieldText(again, 8), QStringLiteral("30X120085.77"));
}

TEST_F(Writers, BatteryDataErrorStackOverTheDirectPath)
{
    startBench([](SimBmi &bmi) {
        const auto set = [&bmi](std::uint16_t h, std::uint8_t type, std::int64_t v, int read = 0) {
            bmi.variables[h] = SimVariable{type, v, read, -1};
        };
        set(420, bmisim::kTypeU16, 1000); // day counter
        set(297, bmisim::kTypeU8, 5);     // place 1: fault 5 ...
        set(596, bmisim::kTypeU16, 990);  // ... ten days ago
        set(298, bmisim::kTypeU8, 0);     // place 2 empty
        set(597, bmisim::kTypeU16, 1234);
        set(299, bmisim::kTypeU8, 7);     // place 3 without a stamp
        set(598, bmisim::kTypeU16, 65535);
        set(300, bmisim::kTypeU8, 9, 3);  // place 4 refused ...
        set(599, bmisim::kTypeU16, 1005); // ... its stamp judged by place 3
        set(301, bmisim::kTypeU8, 200);   // place 5: no such fault
        set(600, bmisim::kTypeU16, 1);
    });
    const QDate today = ClockSeam().now().date();
    DbRecord r = record("bat");
    WriteTabella(r, 0);
    const BmiVarList &list = *colBatteryDataVars;
    const auto at = [&](std::int32_t handle) { return fieldText(r, positionOf(list, handle) + 8); };
    const auto fits10 = [](const QString &name) { return name.size() <= 10 ? std::optional<QString>(name) : std::nullopt; };

    EXPECT_EQ(fieldText(r, 0), QStringLiteral("bench-pc"));
    EXPECT_EQ(at(297), fits10(colDiagnostic->Item(5)->BMIvarName)); // the fault name (in a Date column of 10)
    EXPECT_EQ(at(596), today.addDays(-10).toString(QStringLiteral("dd/MM/yy")));
    EXPECT_EQ(at(298), QString());
    EXPECT_EQ(at(597), QString());
    EXPECT_EQ(at(598), QStringLiteral("NOT AVAIL"));
    EXPECT_FALSE(at(300).has_value()); // "[access denied]" does not fit 10
    EXPECT_EQ(at(599), today.addDays(5).toString(QStringLiteral("dd/MM/yy")));
    EXPECT_EQ(at(301), QString()); // the item's own empty name
    EXPECT_EQ(at(600), QString());
    EXPECT_EQ(r.FieldName(135), QStringLiteral("Err20_Date"));
    EXPECT_EQ(positionOf(list, 615), 128); // read, but past the last column
    EXPECT_FALSE(r.Save().failed());
}

TEST_F(Writers, StampsWithoutADayCounterAreNotAvailable)
{
    const QDate today(2012, 3, 15);
    EXPECT_EQ(ErrorStampText(QStringLiteral("F"), 990, nullptr, today), QStringLiteral("NOT AVAIL"));
    const std::int32_t counter = 1000;
    EXPECT_EQ(ErrorStampText(QStringLiteral("F"), 990, &counter, today), QStringLiteral("05/03/12"));
    EXPECT_EQ(ErrorStampText(QString(), 990, &counter, today), QString());
    EXPECT_EQ(ErrorStampText(QStringLiteral("F"), 65535, &counter, today), QStringLiteral("NOT AVAIL"));
}

// Gateway batches answered from a table of values; one batch may fail.
struct FakeGateway {
    std::map<std::int32_t, std::int64_t> values; // absent handles answer 1
    int failBatch = 0;                          // 1-based; 0: none
    std::vector<int> sizes;
    void install()
    {
        BmiBatchHooks hooks;
        hooks.readBatch = [this](clsDictionary &requests) {
            sizes.push_back(requests.Count());
            const bool fail = int(sizes.size()) == failBatch;
            for (int i = 1; i <= requests.Count(); ++i) {
                const DicMsgPtr r = requests.Item(i);
                r->setRisposta(!fail);
                const auto it = values.find(r->var());
                r->setVarValue(Fixed4(it == values.end() ? std::int64_t(1) : it->second));
                r->setVarType(6);
            }
            return !fail;
        };
        SetBmiBatchHooks(hooks);
    }
};

// The requests of items first..last of a list.
int requestsOf(const BmiVarList &list, int first, int last)
{
    int n = 0;
    for (int k = first; k <= last; ++k)
        n += list.Item(k)->BMIvarNhandle + 1;
    return n;
}

TEST_F(Writers, GatewayBatchesOfBothLists)
{
    CanHardwareType = 102;
    FakeGateway gateway;
    gateway.values = {{308, 5}}; // the code of stack place 12 (item 111)
    for (std::int32_t h = 297; h <= 316; ++h)
        if (h != 308)
            gateway.values[h] = 0;
    gateway.install();

    DbRecord svc = record("svc");
    WriteTabellaDatabaseMulti(svc, 0);
    const BmiVarList &service = *colDatabaseV20Vars;
    EXPECT_EQ(gateway.sizes, (std::vector<int>{requestsOf(service, 1, 21), requestsOf(service, 22, 46)}));
    EXPECT_EQ(gateway.sizes[0], 30);
    EXPECT_EQ(fieldText(svc, 7), QStringLiteral("1"));
    EXPECT_FALSE(fieldText(svc, 53).has_value());

    gateway.sizes.clear();
    DbRecord bat = record("bat");
    WriteTabellaMulti(bat, 0);
    const BmiVarList &battery = *colBatteryDataVars;
    EXPECT_EQ(gateway.sizes, (std::vector<int>{requestsOf(battery, 1, 21), requestsOf(battery, 22, 51),
                                               requestsOf(battery, 52, 81), requestsOf(battery, 82, 111),
                                               requestsOf(battery, 112, 132)}));
    for (int size : gateway.sizes)
        EXPECT_LE(size, kBatchMaxRequests);
    // Item 112, the stamp of place 12, is judged by the name item 111 found in
    // the batch before; the day counter was not read (no direct link).
    ASSERT_EQ(battery.Item(111)->BMIvarHandle, 308);
    EXPECT_EQ(fieldText(bat, 112 + 8), QStringLiteral("NOT AVAIL"));
    EXPECT_EQ(fieldText(bat, 110 + 8), QString());
}

TEST_F(Writers, FailedGatewayBatch)
{
    CanHardwareType = 103;
    FakeGateway gateway;
    gateway.failBatch = 4; // items 82 to 111
    for (std::int32_t h = 297; h <= 316; ++h)
        gateway.values[h] = 5;
    gateway.install();
    DbRecord bat = record("bat");
    WriteTabellaMulti(bat, 0);
    const BmiVarList &battery = *colBatteryDataVars;
    ASSERT_EQ(battery.Item(90)->BMIvarHandle, 596);
    EXPECT_EQ(fieldText(bat, 90 + 8), QStringLiteral("[CAN reception error]")); // Text 36
    EXPECT_FALSE(fieldText(bat, 89 + 8).has_value());                             // Text 10: too long
    // The first item after the failed batch: no fault name was read before it.
    EXPECT_EQ(fieldText(bat, 112 + 8), QString());
    // The batch before is untouched by the failure.
    EXPECT_TRUE(fieldText(bat, 81 + 8).has_value());
    EXPECT_NE(fieldText(bat, 81 + 8), QStringLiteral("[CAN reception error]"));
}

} // namespace
} // namespace tarvo::test
