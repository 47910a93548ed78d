// The answer delays of a BMI in the bench file: all its answers, and its
// data-table answers later still.

#include "bmisim/benchconfig.h"
#include "bmisim/simbmi.h"

#include <gtest/gtest.h>

namespace tarvo::bmisim {
namespace {

can_frame request(std::uint32_t id, std::initializer_list<std::uint8_t> data)
{
    can_frame f{};
    f.can_id = id;
    f.can_dlc = std::uint8_t(data.size());
    std::copy(data.begin(), data.end(), f.data);
    return f;
}

TEST(AnswerDelays, TableAnswersComeLaterThanTheOthers)
{
    BenchConfig config;
    QString error;
    ASSERT_TRUE(ParseBenchConfig(R"({"bmis": [{"number": 2, "answerDelayMs": 5, "tableAnswerDelayMs": 300},
                                              {"number": 3}]})",
                                 config, error))
        << error.toStdString();
    const SimBmi &late = config.bmis[0];
    EXPECT_EQ(late.delayOf(request(0x521, {111, 0, 1})), 305);        // a table point
    EXPECT_EQ(late.delayOf(request(0x521, {0xCF, 0x01})), 5);         // a read
    EXPECT_EQ(late.delayOf(request(0x521, {0xF0, 0xFF, 0})), 5);      // an EEPROM read
    EXPECT_EQ(config.bmis[1].delayOf(request(0x522, {111, 0, 1})), 0); // unless the file says so

    for (const char *bad : {R"({"bmis": [{"number": 2, "tableAnswerDelayMs": -1}]})",
                            R"({"bmis": [{"number": 2, "answerDelayMs": 60001}]})",
                            R"({"bmis": [{"number": 2, "answerDelayMs": "late"}]})"}) {
        EXPECT_FALSE(ParseBenchConfig(bad, config, error)) << bad;
        EXPECT_TRUE(error.contains(QStringLiteral("60000"))) << error.toStdString();
    }
}

} // namespace
} // namespace tarvo::bmisim
