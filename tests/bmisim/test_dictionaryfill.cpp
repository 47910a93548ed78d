// The demonstration bench's BMIs filled from the program's dictionary: every
// listed variable answers within its range, a write is taken exactly when
// the granted level reaches the variable's write level, and it is kept.

#include "bmisim/dictionaryfill.h"

#include "bmi/bmivaraccess.h"
#include "dictionary/datapool.h"
#include "model/bmivar.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace tarvo::bmisim {
namespace {

can_frame request(int index, std::uint16_t handle, std::vector<std::uint8_t> tail = {})
{
    can_frame f{};
    f.can_id = canid_t(kRequestBase + std::uint32_t(index));
    f.data[0] = std::uint8_t(handle & 0xFF);
    f.data[1] = std::uint8_t(handle >> 8);
    for (std::size_t i = 0; i < tail.size(); ++i)
        f.data[2 + i] = tail[i];
    f.can_dlc = std::uint8_t(2 + tail.size());
    return f;
}

// Every definition of the dictionary's lists, by handle.
std::multimap<std::uint16_t, BmiVarPtr> definitions()
{
    std::multimap<std::uint16_t, BmiVarPtr> out;
    for (const VarListPtr &list : {colRealTime, colSetup, colLifeData, colParameters, colMonitoring, colIOTesting,
                                   colDiagnostic, colOther, colMonitoringUI, colMonitoringTemp, colMonitoringMisc,
                                   colErrorStack, colDatabaseV20Vars, colBatteryDataVars})
        for (const BmiVarPtr &v : *list)
            out.emplace(std::uint16_t(v->BMIvarHandle), v);
    return out;
}

class DictionaryFill : public ::testing::Test {
protected:
    void SetUp() override { InitDataPool(); }
    void TearDown() override { ReleaseDataPool(); }
};

TEST_F(DictionaryFill, EveryVariableAnswersWithinItsRangeAndGivenOnesStay)
{
    std::vector<SimBmi> bmis{SimBmi(0), SimBmi(2)};
    bmis[1].variables[463] = SimVariable{kTypeU16, 4321, 0, 1};
    const VarListPtr setupBefore = colSetup;
    AddDictionaryVariables(bmis);
    // The program's own dictionary is left as it was.
    EXPECT_EQ(colSetup, setupBefore);

    const auto defs = definitions();
    ASSERT_FALSE(defs.empty());
    for (SimBmi &bmi : bmis) {
        for (const auto &[handle, def] : defs) {
            SCOPED_TRACE(QStringLiteral("BMI index %1, H%2").arg(bmi.index()).arg(handle).toStdString());
            if (bmi.index() == 2 && handle == 463) {
                EXPECT_EQ(bmi.variables.at(463).value, 4321);
                continue;
            }
            const auto answers = bmi.answer(request(bmi.index(), handle), 2);
            ASSERT_EQ(answers.size(), 1u);
            const std::uint8_t type = answers[0].data[2];
            if (def->BMIvarReadLevel >= 0) {
                ASSERT_NE(type, kAnswerNoAccess);
            }
            ASSERT_NE(type, kAnswerInvalidHandle);
            if (type == kAnswerNoAccess)
                continue;
            const std::int64_t raw = SimBmi::decode(type, &answers[0].data[3]);
            EXPECT_TRUE(def->InRange(double(raw))) << raw;
            if (const auto top = clsBMIvar::TypeMaximum(std::int16_t(type))) {
                EXPECT_LE(double(raw), *top);
            }
            // The parts of a composite answer too.
            for (int j = 1; j <= def->BMIvarNhandle; ++j)
                EXPECT_EQ(bmi.variables.count(std::uint16_t(handle + j)), 1u) << j;
        }
    }
    // The upper byte newer software keeps apart is there for the writes that
    // split a value.
    for (const std::uint16_t handle : {403, 404}) {
        const auto upper = std::uint16_t(UpperByteHandle(handle, 0xFF));
        ASSERT_NE(upper, 0);
        EXPECT_EQ(bmis[0].variables.at(upper).writeLevel, bmis[0].variables.at(handle).writeLevel) << handle;
    }
    // The value varies from row to row.
    std::set<std::int64_t> values;
    for (const auto &[handle, var] : bmis[0].variables)
        values.insert(var.value);
    EXPECT_GT(values.size(), 10u);

    // Without a dictionary in the process: built for the call, then dropped.
    ReleaseDataPool();
    std::vector<SimBmi> alone{SimBmi(0)};
    AddDictionaryVariables(alone);
    EXPECT_FALSE(DataPoolBuilt());
    EXPECT_EQ(alone[0].variables.size(), bmis[0].variables.size());
}

TEST_F(DictionaryFill, AWriteIsTakenExactlyAtTheVariablesWriteLevelAndKept)
{
    std::vector<SimBmi> bmis{SimBmi(0)};
    AddDictionaryVariables(bmis);
    // One variable of each write level, with a second value in its range.
    std::map<int, std::pair<std::uint16_t, std::int64_t>> byLevel;
    for (const auto &[handle, var] : bmis[0].variables) {
        if (var.type != kTypeU8 || byLevel.count(var.writeLevel))
            continue;
        const auto defs = definitions();
        const auto def = defs.find(handle);
        if (def == defs.end() || def->second->BMIvarNhandle > 0)
            continue;
        const std::int64_t other = var.value == 0 ? 1 : var.value - 1;
        if (def->second->InRange(double(other)))
            byLevel[var.writeLevel] = {handle, other};
    }
    for (const int level : {-1, 1, 2})
        ASSERT_TRUE(byLevel.count(level)) << "no byte variable of write level " << level;

    for (const auto &[writeLevel, target] : byLevel) {
        for (int granted = -1; granted <= 2; ++granted) {
            SCOPED_TRACE(testing::Message() << "write level " << writeLevel << ", granted " << granted);
            const auto [handle, value] = target;
            const std::int64_t before = bmis[0].variables.at(handle).value;
            const auto answers = bmis[0].answer(request(0, handle, {kTypeU8, std::uint8_t(value)}), granted);
            ASSERT_EQ(answers.size(), 1u);
            const bool allowed = writeLevel >= 0 && writeLevel <= granted;
            EXPECT_EQ(answers[0].data[2] == kAnswerNoAccess, !allowed);
            EXPECT_EQ(bmis[0].variables.at(handle).value, allowed ? value : before);
            bmis[0].variables.at(handle).value = before;
        }
    }
}

} // namespace
} // namespace tarvo::bmisim
