// The bench's whole tables: curves per flag (OCV and R-INT with flag 1,
// DELTA with flag 0; HIGH and LOW pairs), their form in the bench file, the
// clear, and a table answer made late on request.

#include "bmisim/benchconfig.h"
#include "bmisim/tablecurves.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvo::bmisim {
namespace {

using Bytes = std::vector<std::uint8_t>;

can_frame tableRequest(int index, std::uint8_t code, std::uint8_t flag)
{
    can_frame f{};
    f.can_id = kRequestBase + std::uint32_t(index);
    f.can_dlc = 3;
    f.data[0] = code;
    f.data[2] = flag;
    return f;
}

Bytes bytesOf(const std::vector<can_frame> &answers)
{
    Bytes out;
    for (const can_frame &f : answers)
        out.insert(out.end(), f.data, f.data + f.can_dlc);
    return out;
}

TEST(TableCurves, AnswersByFlagAndTableFromTheBenchFile)
{
    const QByteArray json = R"({"bmis": [ {"number": 2, "curves": {
        "2": { "ocv": [[3400, 120, 15], [3404, -1, 16]],
               "high": {"first": [250, 3500], "step": [1, 2]},
               "low": {"first": [-250, 3300]} } } } ]})";
    BenchConfig config;
    QString error;
    ASSERT_TRUE(ParseBenchConfig(json, config, error)) << error.toStdString();
    SimBmi &bmi = config.bmis[0];

    struct Step {
        std::uint8_t code, flag;
        Bytes answer; // empty: none
    };
    const Step steps[] = {
        {231, 0, {}},                                     // select table 2
        {111, 1, {0x4D, 0x01, 4, 1, 0x48, 0x0D, 120, 0}}, // point 1: OCV, R-INT
        {112, 1, {0x4D, 0x01, 4, 1, 0x4C, 0x0D, 0xFF, 0xFF}},
        {111, 0, {0x4D, 0x01, 4, 0, 15, 0}},              // point 1: DELTA alone
        {113, 1, {0x4D, 0x01, 254}},                      // no point 3
        {109, 1, {0x4D, 0x01, 4, 1, 0x67, 0x01, 0x86, 0x0E}}, // HIGH 109: 359, 3718
        {109, 0, {0x4D, 0x01, 4, 0, 0x06, 0xFF, 0xE4, 0x0C}}, // LOW 109: -250, 3300
        {110, 1, {0x4D, 0x01, 254}},                      // 110 pairs only
        {230, 0, {}},
        {111, 1, {0x4D, 0x01, 254}},                      // table 1 has none
        {232, 0, {}},
        {235, 0, {}},                                     // clear: every table empty
        {231, 0, {}},
        {111, 0, {0x4D, 0x01, 254}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << int(s.code) << "/" << int(s.flag));
        EXPECT_EQ(bytesOf(bmi.answer(tableRequest(1, s.code, s.flag))), s.answer);
    }
    EXPECT_EQ(bmi.record.tableClears, 1);

    for (const char *bad : {R"({"bmis": [ {"number": 1, "curves": {"4": {}}} ]})",
                            R"({"bmis": [ {"number": 1, "curves": {"1": {"ocv": [[1, 2]]}}} ]})",
                            R"({"bmis": [ {"number": 1, "curves": {"1": {"high": {"first": [32000, 0], "step": [10, 0]}}}} ]})",
                            R"({"bmis": [ {"number": 1, "curves": {"1": {"low": "none"}}} ]})"}) {
        BenchConfig c;
        EXPECT_FALSE(ParseBenchConfig(QByteArray(bad), c, error)) << bad;
    }
}

// The held answer goes out right behind the next answered table request,
// once; selections in between do not release it.
TEST(TableCurves, LateAnswerOnRequest)
{
    SimBmi bmi(1);
    SetTableCurves(bmi, 1, RampCurves({3400, 100, 10}, {1, 1, 1}, {200, 3500}, {1, 1}, {-200, 3300}, {-1, 1}));
    const Bench::RequestHook hook = LateTableAnswer(1, 20, 1);
    std::vector<can_frame> answers;

    EXPECT_FALSE(hook(bmi, tableRequest(1, 19, 1), answers)); // answered as usual
    ASSERT_TRUE(hook(bmi, tableRequest(1, 20, 1), answers));
    EXPECT_TRUE(answers.empty());                             // held back
    EXPECT_FALSE(hook(bmi, tableRequest(1, 230, 0), answers)); // a selection
    ASSERT_TRUE(hook(bmi, tableRequest(1, 20, 0), answers));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(bytesOf({answers[0]}), (Bytes{0x4D, 0x01, 4, 0, 0x24, 0xFF, 0xF8, 0x0C})); // LOW 20: -220, 3320
    EXPECT_EQ(bytesOf({answers[1]}), (Bytes{0x4D, 0x01, 4, 1, 220, 0, 0xC0, 0x0D}));    // HIGH 20: 220, 3520
    EXPECT_FALSE(hook(bmi, tableRequest(1, 21, 1), answers));
    SimBmi other(2);
    EXPECT_FALSE(hook(other, tableRequest(2, 20, 1), answers));
}

} // namespace
} // namespace tarvo::bmisim
