// The simulated BMI's answers and the bench file.

#include "bmisim/benchconfig.h"
#include "bmisim/simbmi.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvo::bmisim {
namespace {

// Builds a standard-id frame whose length is the byte count given; callers keep to at most eight
// bytes, the size of a classic CAN payload.
can_frame frame(std::uint32_t id, std::vector<std::uint8_t> data)
{
    can_frame f{};
    f.can_id = id;
    f.can_dlc = std::uint8_t(data.size());
    std::copy(data.begin(), data.end(), f.data);
    return f;
}

// Only the first can_dlc bytes count, so comparisons ignore the zeroed tail of data.
std::vector<std::uint8_t> bytesOf(const can_frame &f) { return {f.data, f.data + f.can_dlc}; }

// BMI index 2 (answers on 0x532) with one variable under handle 463 (0x1CF).
SimBmi bmiWith(const SimVariable &var)
{
    // Index 2 means requests arrive on 0x522 and answers leave on 0x532, as the tests below
    // expect.
    SimBmi bmi(2);
    bmi.variables[463] = var;
    return bmi;
}

// A two-byte request is a read; the handle is sent little-endian, so 0xCF, 0x01 is 0x01CF = 463.
const can_frame kRead463 = frame(0x522, {0xCF, 0x01});

TEST(SimBmi, ReadAnswerCarriesTheValueInTheLayoutOfItsType)
{
    struct Case {
        std::uint8_t type;
        std::int64_t value;
        std::vector<std::uint8_t> answer;
    };
    // Each answer echoes the handle, then the type code, then the value little-endian in the
    // type's width. For example, 4000000000 is 0xEE6B2800 and is sent as 00 28 6B EE, while a bit
    // takes one byte.
    const Case cases[] = {
        {kTypeBit, 1, {0xCF, 0x01, 0, 1}},
        {kTypeU8, 200, {0xCF, 0x01, 2, 0xC8}},
        {kTypeS16, -2, {0xCF, 0x01, 4, 0xFE, 0xFF}},
        {kTypeU16, 65535, {0xCF, 0x01, 6, 0xFF, 0xFF}},
        {kTypeS32, -1, {0xCF, 0x01, 8, 0xFF, 0xFF, 0xFF, 0xFF}},
        {kTypeU32, 4000000000, {0xCF, 0x01, 10, 0x00, 0x28, 0x6B, 0xEE}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.type));
        // Read level 0 and write level 2, so the read at granted level 0 below is allowed.
        SimBmi bmi = bmiWith({c.type, c.value, 0, 2});
        const auto answers = bmi.answer(kRead463, 0);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].can_id, 0x532u);
        EXPECT_EQ(bytesOf(answers[0]), c.answer);
        // Decoding the payload from byte 3 must give back the stored value, including the sign of
        // -2 and -1.
        EXPECT_EQ(SimBmi::decode(c.type, &answers[0].data[3]), c.value);
    }
}

TEST(SimBmi, ReadRefusals)
{
    struct Case {
        int readLevel;
        int granted;
        std::uint8_t code;
    };
    // A read is refused when the granted level is below the read level or either level is
    // negative; {2, 2} and {0, 0} pass. A refusal answers three bytes with the code in place of
    // the type, and an accepted U16 read answers five.
    for (const Case c : {Case{1, 0, kAnswerNoAccess}, Case{-1, 2, kAnswerNoAccess}, Case{0, -1, kAnswerNoAccess},
                         Case{2, 2, kTypeU16}, Case{0, 0, kTypeU16}}) {
        // The trace packs both levels into one number, so 12 means read level 1 with level 2
        // granted.
        SCOPED_TRACE(c.readLevel * 10 + c.granted);
        SimBmi bmi = bmiWith({kTypeU16, 5, c.readLevel, 2});
        const auto answers = bmi.answer(kRead463, c.granted);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].data[2], c.code);
        EXPECT_EQ(answers[0].can_dlc, c.code == kTypeU16 ? 5 : 3);
    }
    // With only 463 defined, handle 0x0010 = 16 is unknown and is answered with the invalid-handle
    // code after the echoed handle.
    SimBmi bmi = bmiWith({});
    const auto missing = bmi.answer(frame(0x522, {0x10, 0x00}), 2);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(bytesOf(missing[0]), (std::vector<std::uint8_t>{0x10, 0x00, kAnswerInvalidHandle}));
}

TEST(SimBmi, WriteStoresTheValueClampedToTheVariablesType)
{
    struct Case {
        can_frame request;
        int granted;
        std::vector<std::uint8_t> answer;
        std::int64_t stored;
    };
    // The type byte of a request names the type of the value it carries. The value is then clamped
    // to the variable's own type, and the answer reports it in that type.
    const Case cases[] = {
        // 300 written as unsigned 16-bit into an unsigned byte: stored 255.
        {frame(0x522, {0xCF, 0x01, 6, 0x2C, 0x01}), 2, {0xCF, 0x01, 2, 0xFF}, 255},
        {frame(0x522, {0xCF, 0x01, 2, 0x07}), 2, {0xCF, 0x01, 2, 0x07}, 7},
        // Write level 2 at level 1: refused, value kept.
        {frame(0x522, {0xCF, 0x01, 2, 0x07}), 1, {0xCF, 0x01, kAnswerNoAccess}, 9},
        // A write whose length does not fit its type is not a write.
        {frame(0x522, {0xCF, 0x01, 2, 0x07, 0x00}), 2, {}, 9},
    };
    for (const Case &c : cases) {
        // Every case starts from 9, so a refused or ignored write shows as an unchanged value.
        SimBmi bmi = bmiWith({kTypeU8, 9, 0, 2});
        const auto answers = bmi.answer(c.request, c.granted);
        if (c.answer.empty()) {
            EXPECT_TRUE(answers.empty());
        } else {
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_EQ(bytesOf(answers[0]), c.answer);
        }
        // Checked in every case, including the refusal and the ignored frame.
        EXPECT_EQ(bmi.variables[463].value, c.stored);
    }
}

TEST(SimBmi, FaultsChangeTheAnswer)
{
    struct Case {
        Fault fault;
        std::uint32_t id;
        std::vector<std::uint8_t> bytes;
    };
    // WrongHandle raises the echoed handle by one (0x1D0), WrongIndex answers as index 3 on 0x533,
    // BadType sends type code 12 with the U8 payload, and WrongId moves the answer to 0x582;
    // Silent alone gives no frame.
    const Case cases[] = {
        {Fault::None, 0x532, {0xCF, 0x01, 2, 0x09}},
        {Fault::WrongHandle, 0x532, {0xD0, 0x01, 2, 0x09}},
        {Fault::WrongIndex, 0x533, {0xCF, 0x01, 2, 0x09}},
        {Fault::BadType, 0x532, {0xCF, 0x01, 12, 0x09}},
        {Fault::WrongId, 0x582, {0xCF, 0x01, 2, 0x09}},
    };
    for (const Case &c : cases) {
        SimBmi bmi = bmiWith({kTypeU8, 9, 0, 2});
        bmi.fault = c.fault;
        const auto answers = bmi.answer(kRead463, 2);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].can_id, c.id);
        EXPECT_EQ(bytesOf(answers[0]), c.bytes);
    }
    SimBmi silent = bmiWith({kTypeU8, 9, 0, 2});
    silent.fault = Fault::Silent;
    EXPECT_TRUE(silent.answer(kRead463, 2).empty());
}

TEST(SimBmi, FramesThatAreNotItsRequestsGetNoAnswer)
{
    SimBmi bmi = bmiWith({kTypeU8, 9, 0, 2});
    EXPECT_TRUE(bmi.answer(frame(0x521, {0xCF, 0x01}), 2).empty());          // another BMI
    EXPECT_TRUE(bmi.answer(frame(0x522, {0xCF, 0x01, 1}), 2).empty());       // neither table nor EEPROM
    // An extended frame with the same low id bits is not a request of this BMI.
    EXPECT_TRUE(bmi.answer(frame(0x522 | CAN_EFF_FLAG, {0xCF, 0x01}), 2).empty());
}

TEST(SimBmi, HardwareTestRunFollowsItsCycleAndEndsWithTheVerdict)
{
    // Index 0, so requests go to 0x520.
    SimBmi bmi(0);
    for (std::uint16_t h : {675, 757, 758, 759})
        bmi.variables[h] = SimVariable{kTypeBit, 0, 0, 2};
    bmi.variables[567] = SimVariable{kTypeU16, 2000, 0, 2};
    bmi.variables[520] = SimVariable{kTypeU16, 5000, 0, 2};
    // The last entry, 3, is what 762 is expected to read once the run ends.
    bmi.hwVerdicts = {0, 0, 3};
    // Writes to 675 are answered with no-access but still land in record.hwCommands, as the final
    // check shows.
    bmi.refusedWrites = {675};
    // Reads handle h on index 0 at granted level 2 and decodes it with the answer's own type byte;
    // a missing, doubled or three-byte (refused) answer yields -1.
    const auto value = [&bmi](std::uint16_t h) {
        const auto answers = bmi.answer(frame(0x520, {std::uint8_t(h), std::uint8_t(h >> 8)}), 2);
        return answers.size() == 1 && answers[0].can_dlc > 3 ? SimBmi::decode(answers[0].data[2], &answers[0].data[3])
                                                              : std::int64_t(-1);
    };

    // A refused write: answered "no access", still recorded.
    auto refused = bmi.answer(frame(0x520, {0xA3, 0x02, 0, 1}), 2);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].data[2], kAnswerNoAccess);

    // The clock is set by the test; writing 1 to 759 at 1000 ms starts the run, so the steps are
    // timed from there.
    bmi.nowMs = 1000;
    bmi.answer(frame(0x520, {0xF7, 0x02, 0, 1}), 2); // 759 := 1
    struct Step {
        std::int64_t atMs, command, current;
    };
    // 2000 W at 500.0 V: 4 A, half of it at 50 %.
    const Step steps[] = {{1000, 1, 200}, {10999, 1, 200}, {11000, 1, 400}, {21000, 0, 0}, {30999, 0, 0}};
    for (const Step &st : steps) {
        SCOPED_TRACE(st.atMs);
        bmi.nowMs = st.atMs;
        EXPECT_EQ(value(474), st.command);
        EXPECT_EQ(value(531), st.current);
        EXPECT_EQ(value(759), 1);
    }
    // At 31000 ms, thirty seconds after the start, the run is over: 759 falls back to 0 and 762
    // holds the verdict.
    bmi.nowMs = 31000;
    EXPECT_EQ(value(762), 3);
    EXPECT_EQ(value(759), 0);
    // Both writes are recorded in order, the refused 675 as well as 759.
    EXPECT_EQ(bmi.record.hwCommands,
              (std::vector<std::pair<std::uint16_t, std::int64_t>>{{675, 1}, {759, 1}}));
}

TEST(BenchConfig, HardwareVerdictsAndRefusedWrites)
{
    BenchConfig config;
    QString error;
    // Handles in refuseWrites may be numbers or H-prefixed strings; "H0759" becomes 759, and the
    // set keeps them sorted.
    ASSERT_TRUE(ParseBenchConfig(R"({"bmis": [{"number": 2, "hwVerdicts": [1, 0, 2],
                                                "refuseWrites": ["H0759", 675]}]})",
                                 config, error))
        << error.toStdString();
    ASSERT_EQ(config.bmis.size(), 1u);
    EXPECT_EQ(config.bmis[0].hwVerdicts, (std::array<std::int64_t, 3>{1, 0, 2}));
    EXPECT_EQ(config.bmis[0].refusedWrites, (std::set<std::uint16_t>{675, 759}));
    // hwVerdicts needs all three entries, so a single entry is refused.
    EXPECT_FALSE(ParseBenchConfig(R"({"bmis": [{"number": 2, "hwVerdicts": [1]}]})", config, error));
}

TEST(BenchConfig, SoftwareVersionAndDateAsTheIdentityReadFindsThem)
{
    BenchConfig config;
    QString error;
    ASSERT_TRUE(ParseBenchConfig(R"({"bmis": [{"number": 3, "swVersion": 47, "swDate": "2004-01-10"}]})", config,
                                 error))
        << error.toStdString();
    ASSERT_EQ(config.bmis.size(), 1u);
    SimBmi &bmi = config.bmis[0];
    // The version goes to swVersion(), and the date is spread over variables 637 to 639 as 10, 1
    // and 4.
    EXPECT_EQ(bmi.swVersion(), 47);
    EXPECT_EQ(bmi.variables.at(637).value, 10);
    EXPECT_EQ(bmi.variables.at(638).value, 1);
    EXPECT_EQ(bmi.variables.at(639).value, 4);
    // A version above a byte and two other date strings are refused.
    for (const char *bad : {R"({"bmis": [{"number": 3, "swVersion": 300}]})",
                            R"({"bmis": [{"number": 3, "swDate": "10/01/2004"}]})",
                            R"({"bmis": [{"number": 3, "swDate": "1999-12-31"}]})"})
        EXPECT_FALSE(ParseBenchConfig(bad, config, error)) << bad;
}

TEST(BenchConfig, ParsesBmisVariablesAndDefaults)
{
    // H-prefixed names are read as decimal handles (H0463 is 463); the bare "550" entry takes
    // defaults for the read and write levels.
    const QByteArray json = R"({
        "bitrate": 250000, "accessLevel": 1,
        "bmis": [
          { "number": 3, "variables": {
              "H0463": { "type": 6, "value": 1234, "read": 0, "write": 2 },
              "550": { "type": 0, "value": 5 } } },
          { "number": 0 } ] })";
    BenchConfig config;
    QString error;
    ASSERT_TRUE(ParseBenchConfig(json, config, error)) << error.toStdString();
    EXPECT_EQ(config.bitrate, 250000u);
    EXPECT_EQ(config.accessLevel, 1);
    ASSERT_EQ(config.bmis.size(), 2u);
    const SimBmi &third = config.bmis[0];
    // Number 3 gives index 2; the second BMI, number 0, gets index 0.
    EXPECT_EQ(third.index(), 2);
    EXPECT_EQ(third.variables.at(463).value, 1234);
    // Type 0 is a bit, so the value 5 is stored as 1.
    EXPECT_EQ(third.variables.at(550).value, 1); // clamped to a bit
    // With no "write" key, the write level defaults to 2.
    EXPECT_EQ(third.variables.at(550).writeLevel, 2);
    // The BMI's number is also placed in the variable kHandleBmiNumber.
    EXPECT_EQ(third.variables.at(kHandleBmiNumber).value, 3);
    EXPECT_EQ(config.bmis[1].index(), 0);
    EXPECT_EQ(config.bmis[1].variables.at(kHandleBmiNumber).value, 0);
}

TEST(BenchConfig, RefusesWhatItCannotPlay)
{
    // In order: not JSON, not an object, a negative bitrate, number 17 out of range, a duplicate
    // number, a handle that is not a number, type 3 which is not a type, a non-integer value and
    // read level 4.
    const char *bad[] = {
        "not json",
        "[]",
        R"({"bitrate": -5})",
        R"({"bmis": [ {"number": 17} ]})",
        R"({"bmis": [ {"number": 2}, {"number": 2} ]})",
        R"({"bmis": [ {"number": 1, "variables": {"Hxyz": {"type": 2}}} ]})",
        R"({"bmis": [ {"number": 1, "variables": {"12": {"type": 3}}} ]})",
        R"({"bmis": [ {"number": 1, "variables": {"12": {"type": 2, "value": 1.5}}} ]})",
        R"({"bmis": [ {"number": 1, "variables": {"12": {"type": 2, "read": 4}}} ]})",
    };
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        BenchConfig config;
        QString error;
        EXPECT_FALSE(ParseBenchConfig(text, config, error));
        // Every refusal also fills error with a reason.
        EXPECT_FALSE(error.isEmpty());
    }
}

// The answer delays of a BMI in the bench file: all its answers, and its
// data-table answers later still.
TEST(BenchConfig, AnswerDelaysAndTableAnswersLaterStill)
{
    BenchConfig config;
    QString error;
    ASSERT_TRUE(ParseBenchConfig(R"({"bmis": [{"number": 2, "answerDelayMs": 5, "tableAnswerDelayMs": 300},
                                              {"number": 3}]})",
                                 config, error))
        << error.toStdString();
    const SimBmi &late = config.bmis[0];
    // A data-table point (code 111 with a third byte) waits answerDelayMs plus tableAnswerDelayMs,
    // so 5 + 300 = 305 ms; plain reads and EEPROM reads wait 5 ms.
    EXPECT_EQ(late.delayOf(frame(0x521, {111, 0, 1})), 305);          // a table point
    EXPECT_EQ(late.delayOf(frame(0x521, {0xCF, 0x01})), 5);           // a read
    EXPECT_EQ(late.delayOf(frame(0x521, {0xF0, 0xFF, 0})), 5);        // an EEPROM read
    EXPECT_EQ(config.bmis[1].delayOf(frame(0x522, {111, 0, 1})), 0); // unless the file says so

    for (const char *bad : {R"({"bmis": [{"number": 2, "tableAnswerDelayMs": -1}]})",
                            R"({"bmis": [{"number": 2, "answerDelayMs": 60001}]})",
                            R"({"bmis": [{"number": 2, "answerDelayMs": "late"}]})"}) {
        EXPECT_FALSE(ParseBenchConfig(bad, config, error)) << bad;
        // Each bad value, whether negative, too large or not a number, gives an error naming the
        // 60000 ms upper bound.
        EXPECT_TRUE(error.contains(QStringLiteral("60000"))) << error.toStdString();
    }
}

} // namespace
} // namespace tarvo::bmisim
