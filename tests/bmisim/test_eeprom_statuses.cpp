// The bench's EEPROM statuses per exchange, from the bench file.

#include "bmisim/benchconfig.h"
#include "bmisim/simbmi.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvo::bmisim {
namespace {

// Sends one request frame with the given bytes on the BMI's own request id and returns the bytes
// of the first answer up to its length, or an empty vector when the BMI gives no answer.
std::vector<std::uint8_t> answerTo(SimBmi &bmi, std::vector<std::uint8_t> data)
{
    can_frame f{};
    f.can_id = bmi.requestId();
    f.can_dlc = std::uint8_t(data.size());
    std::copy(data.begin(), data.end(), f.data);
    const auto out = bmi.answer(f);
    return out.empty() ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>(out[0].data, out[0].data + out[0].can_dlc);
}

TEST(BenchEeprom, EachExchangeMayCarryItsOwnStatus)
{
    // Only the versions read (status 1) and the code write (status 2) get their own status here,
    // so the code read and the versions write still answer with status 0.
    const QByteArray json = R"({"bmis": [{"number": 1, "eeprom": {"versions": [1, 2, 3, 4, 5], "code": 7,
        "statuses": {"versionsRead": 1, "codeWrite": 2}}}]})";
    BenchConfig config;
    QString error;
    ASSERT_TRUE(ParseBenchConfig(json, config, error)) << error.toStdString();
    SimBmi &bmi = config.bmis.at(0);
    // Versions read: "nothing stored yet", no data; code read as stored.
    EXPECT_EQ(answerTo(bmi, {0xF0, 0xFF, 0}), (std::vector<std::uint8_t>{0xF0, 0xFF, 1}));
    EXPECT_EQ(answerTo(bmi, {0xF1, 0xFF, 0}), (std::vector<std::uint8_t>{0xF1, 0xFF, 0, 7, 0, 0, 0}));
    // Versions write stores, code write fails with an EEPROM error.
    EXPECT_EQ(answerTo(bmi, {0xF0, 0xFF, 1, 9, 9, 9, 9, 9}), (std::vector<std::uint8_t>{0xF0, 0xFF, 0}));
    EXPECT_EQ(bmi.eeprom.versions, (std::array<std::uint8_t, 5>{9, 9, 9, 9, 9}));
    // The failing write answers status 2 and leaves the stored code at 7.
    EXPECT_EQ(answerTo(bmi, {0xF1, 0xFF, 1, 8, 0, 0, 0}), (std::vector<std::uint8_t>{0xF1, 0xFF, 2}));
    EXPECT_EQ(bmi.eeprom.code, 7u);

    // A misspelled exchange name and a status of 300, which no answer byte can hold, must each
    // make the parse fail.
    for (const char *bad : {R"({"bmis": [{"number": 1, "eeprom": {"statuses": {"versionRead": 1}}}]})",
                            R"({"bmis": [{"number": 1, "eeprom": {"statuses": {"codeRead": 300}}}]})"}) {
        BenchConfig c;
        EXPECT_FALSE(ParseBenchConfig(bad, c, error)) << bad;
    }
}

} // namespace
} // namespace tarvo::bmisim
