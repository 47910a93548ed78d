// The frame codec: write encoding (refusals, roundings, lengths), the value
// decoding of every type, half-to-even rounding and the life-data-memory
// handle ranges.

#include "bmi/bmivaraccess.h"

#include "common/guardedbytes.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace tarvo::test {
namespace {

// Dereferences the result of fromDouble without checking it, so every literal in these tables must
// be one that converts to Fixed4.
Fixed4 F(double v) { return *Fixed4::fromDouble(v); }

// Every case writes handle 463 and compares the whole 8-byte buffer. An accepted frame is the
// handle low byte first (0xCF, 0x01 is 463), then the type, then the value low byte first. The
// length counts those three header bytes plus the value width: one byte for types 0 and 2, two for
// 4 and 6, four for 8 and 10. For example, 3000000000.5 rounds half to even to 3000000000 =
// 0xB2D05E00, stored as 00 5E D0 B2.
TEST(BmiCodec, WriteEncodingRoundsSizesAndRefusesByType)
{
    struct Case {
        std::uint8_t type;
        double value;
        int length; // -1: refused, nothing encoded
        std::vector<std::uint8_t> valueBytes; // bytes 3..6
    };
    const Case cases[] = {
        {0, 0.5, 4, {0}},       // half to even
        {0, 1.5, -1, {}},       // rounds to 2: no bit
        {0, -3, -1, {}},
        {2, 255.5, -1, {}},     // rounds to 256
        {2, 300, -1, {}},
        {2, -5, -1, {}},
        {2, 2.5, 4, {2}},
        {2, 3.5, 4, {4}},
        {2, 255, 4, {255}},
        {4, -1, 5, {0xFF, 0xFF}},
        {4, 32767, 5, {0xFF, 0x7F}},
        {4, -32768, 5, {0x00, 0x80}},
        {4, 40000, -1, {}},
        {4, -40000, -1, {}},
        {4, -2.5, 5, {0xFE, 0xFF}},
        {6, 65535.4, 5, {0xFF, 0xFF}},
        {6, 70000, -1, {}},
        {6, -3, -1, {}},
        {6, 0x1234, 5, {0x34, 0x12}},
        {8, -1, 7, {0xFF, 0xFF, 0xFF, 0xFF}},
        {8, 3e9, -1, {}},
        {8, -3e9, -1, {}},
        {8, -2.5, 7, {0xFE, 0xFF, 0xFF, 0xFF}},
        {10, 4000000000.0, 7, {0x00, 0x28, 0x6B, 0xEE}},
        {10, 100.7, 7, {100, 0, 0, 0}},                  // fraction dropped up to 2^31-1
        {10, 2147483647, 7, {0xFF, 0xFF, 0xFF, 0x7F}},
        {10, 2147483647.9, 7, {0x00, 0x00, 0x00, 0x80}}, // above: rounded to 2^31
        {10, 3000000000.5, 7, {0x00, 0x5E, 0xD0, 0xB2}}, // rounded above: 3000000000
        {10, 3000000001.5, 7, {0x02, 0x5E, 0xD0, 0xB2}}, // 3000000002
        {10, 4294967295.0, 7, {0xFF, 0xFF, 0xFF, 0xFF}},
        {10, 4294967295.5, -1, {}},                      // rounds to 2^32
        {10, 5e9, -1, {}},
        {10, -1, -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " value " << c.value);
        std::array<std::uint8_t, 8> data;
        // Filling with 0xAA makes any byte the encoder leaves alone show up as a mismatch, so the
        // comparison proves a refusal zeroes all eight bytes.
        data.fill(0xAA);
        const int length = BmiEncodeWrite(463, c.type, F(c.value), data.data());
        EXPECT_EQ(length, c.length);
        std::array<std::uint8_t, 8> expected{};
        // A refusal keeps expected all zero; only a positive length gets a header and value bytes.
        if (c.length > 0) {
            expected = {0xCF, 0x01, c.type};
            for (std::size_t i = 0; i < c.valueBytes.size(); ++i)
                expected[3 + i] = c.valueBytes[i];
        }
        EXPECT_EQ(data, expected); // the unused bytes are zero
    }
}

// Type 12 is not one the encoder knows: the handle and type are still written and the rest zeroed,
// and length 0 tells this apart from a refusal's -1.
TEST(BmiCodec, UnknownTypeEncodesNoValueAndNoLength)
{
    std::array<std::uint8_t, 8> data;
    data.fill(0xAA);
    EXPECT_EQ(BmiEncodeWrite(0x1234, 12, F(77), data.data()), 0);
    EXPECT_EQ(data, (std::array<std::uint8_t, 8>{0x34, 0x12, 12, 0, 0, 0, 0, 0}));
}

// Each decode starts from -7, so a refused type must leave the output as it was. Only the type's
// width is read, low byte first. Type 4 takes FE FF as -2 and ignores the trailing FF bytes, and
// type 0 takes just the first byte.
TEST(BmiCodec, ValueDecodingOfEveryType)
{
    struct Case {
        std::uint8_t type;
        std::array<std::uint8_t, 4> bytes;
        std::int64_t value;
    };
    const Case cases[] = {
        {0, {1, 0xFF, 0xFF, 0xFF}, 1},
        {2, {200, 0xFF, 0xFF, 0xFF}, 200},
        {4, {0xFE, 0xFF, 0xFF, 0xFF}, -2},
        {4, {0xFF, 0x7F, 0, 0}, 32767},
        {6, {0xFF, 0xFF, 0xFF, 0xFF}, 65535},
        {8, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {8, {0x60, 0x79, 0xFE, 0xFF}, -100000},
        {10, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295LL},
        {10, {0x00, 0x28, 0x6B, 0xEE}, 4000000000LL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type));
        Fixed4 v = F(-7);
        ASSERT_TRUE(BmiDecodeValue(c.type, c.bytes.data(), v));
        EXPECT_EQ(v, Fixed4(c.value));
    }
    for (const std::uint8_t other : {1, 3, 11, 12, 253, 254, 255}) {
        Fixed4 v = F(-7);
        const std::array<std::uint8_t, 4> bytes{1, 2, 3, 4};
        EXPECT_FALSE(BmiDecodeValue(other, bytes.data(), v)) << int(other);
        EXPECT_EQ(v, F(-7));
    }
}

TEST(BmiCodec, DecodingReadsOnlyTheBytesOfItsType)
{
    // The value bytes end where a readable page ends: a byte read beyond
    // them faults.
    struct Case {
        std::uint8_t type;
        std::vector<std::uint8_t> bytes;
        std::int64_t value;
    };
    const Case cases[] = {
        {0, {1}, 1},
        {2, {0xC8}, 200},
        {4, {0xFE, 0xFF}, -2},
        {6, {0xFF, 0xFF}, 65535},
        {8, {0x60, 0x79, 0xFE, 0xFF}, -100000},
        {10, {0x00, 0x28, 0x6B, 0xEE}, 4000000000LL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type));
        // Each vector holds exactly the type's width, so types 0 and 2 pass one byte, 4 and 6 two,
        // and 8 and 10 four.
        const GuardedBytes guarded(c.bytes);
        Fixed4 v;
        ASSERT_TRUE(BmiDecodeValue(c.type, guarded.data(), v));
        EXPECT_EQ(v, Fixed4(c.value));
    }
}

// Ties go to the even neighbour on both signs, and values 0.0001 off a tie go to the nearest
// integer. 4294967295.5 becomes 2^32, one above the largest type 10 value, which the encoder then
// refuses.
TEST(BmiCodec, RoundHalfEven)
{
    const std::pair<double, std::int64_t> cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
        {2.4999, 2}, {2.5001, 3}, {-2.5001, -3}, {7, 7}, {4294967295.5, 4294967296LL},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(RoundHalfEven(F(in)), Fixed4(out)) << in;
}

// 368, 400 and 427 are accepted while 367 and 428 are refused, bounding the first run. 752, 756
// and 813 are accepted while their neighbours 751, 757 and 812 are refused, so 752 to 813 is not
// checked as one run.
TEST(BmiCodec, LifeDataMemoryHandles)
{
    for (const std::uint16_t h : {368, 400, 427, 752, 756, 813})
        EXPECT_TRUE(IsLdmHandle(h)) << h;
    for (const std::uint16_t h : {0, 367, 428, 463, 751, 757, 812, 814, 0xFFFF})
        EXPECT_FALSE(IsLdmHandle(h)) << h;
}

} // namespace
} // namespace tarvo::test
