// The gateway's wire framing, the record packing, the monitor texts and the
// checks of the link configuration.

#include "can/gatewaylink.h"
#include "can/gatewayteq.h"
#include "can/gatewaywire.h"
#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace tarvo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes feedAll(TeqWireDecoder &decoder, const Bytes &bytes, std::vector<TeqWireMessage> &out)
{
    decoder.feed(bytes.data(), bytes.size());
    TeqWireMessage m;
    while (decoder.next(m))
        out.push_back(m);
    return bytes;
}

// ---- Wire framing ----------------------------------------------------------------

TEST(GatewayWire, ChecksumsHaveTheirCheckValues)
{
    const std::string check = "123456789";
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(check.data());
    EXPECT_EQ(TeqWireCrc(bytes, check.size()), 0x29B1);
    EXPECT_EQ(TeqWireHeaderCheck(bytes, check.size()), 0xF4);
}

TEST(GatewayWire, FrameOfTheExampleOnTheWire)
{
    const Bytes payload{0x20, 0x05, 0x03, 0x01, 0x00, 0x1F, 0x00, 0x00};
    EXPECT_EQ(TeqWireEncode(TeqWireType::Frame, payload),
              (Bytes{0xA5, 0x01, 0x08, 0x00, 0xC3, 0x20, 0x05, 0x03, 0x01, 0x00, 0x1F, 0x00, 0x00, 0x01, 0xE1}));
}

TEST(GatewayWire, PayloadsUpToTheLimitRoundTripInPieces)
{
    Bytes big(kTeqWireMaxPayload);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = std::uint8_t(i * 7);
    Bytes stream;
    for (const auto &[type, payload] : std::vector<std::pair<TeqWireType, Bytes>>{
             {TeqWireType::Long, big}, {TeqWireType::Disconnect, {}}, {TeqWireType::Notify, {8, 0, 0, 0}}}) {
        const Bytes wire = TeqWireEncode(type, payload);
        ASSERT_FALSE(wire.empty());
        stream.insert(stream.end(), wire.begin(), wire.end());
    }
    // One byte at a time: every message comes out whole and in order.
    TeqWireDecoder decoder;
    std::vector<TeqWireMessage> out;
    for (std::uint8_t b : stream)
        feedAll(decoder, {b}, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].type, TeqWireType::Long);
    EXPECT_EQ(out[0].payload, big);
    EXPECT_EQ(out[1].type, TeqWireType::Disconnect);
    EXPECT_TRUE(out[1].payload.empty());
    EXPECT_EQ(out[2].payload, (Bytes{8, 0, 0, 0}));
    EXPECT_EQ(decoder.skippedBytes(), 0u);

    EXPECT_TRUE(TeqWireEncode(TeqWireType::Long, Bytes(kTeqWireMaxPayload + 1)).empty());
}

TEST(GatewayWire, DecoderFindsTheNextMessageAfterDamage)
{
    const Bytes good = TeqWireEncode(TeqWireType::Frame, {0x30, 0x05, 0x02, 0xCF, 0x01});
    Bytes badCrc = good;
    badCrc[6] ^= 0xFF;
    // A header that claims more than the limit, with a matching header check.
    const std::uint8_t big[3] = {0x02, 0x01, 0x10};
    const Bytes tooLong{0xA5, 0x02, 0x01, 0x10, TeqWireHeaderCheck(big, 3)};
    struct Case {
        const char *name;
        Bytes before;
    };
    for (const Case &c : {Case{"noise", {0x00, 0x13, 0xFF}}, Case{"bad crc", badCrc},
                          Case{"length over limit", tooLong},
                          // A sync byte in noise right before a message: its false
                          // length (0x0501) must not hold the message back.
                          Case{"false sync", {0x13, 0xA5}},
                          Case{"cut message", Bytes(good.begin(), good.begin() + 5)}}) {
        SCOPED_TRACE(c.name);
        TeqWireDecoder decoder;
        std::vector<TeqWireMessage> out;
        Bytes stream = c.before;
        stream.insert(stream.end(), good.begin(), good.end());
        feedAll(decoder, stream, out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].payload, (Bytes{0x30, 0x05, 0x02, 0xCF, 0x01}));
        EXPECT_GT(decoder.skippedBytes(), 0u);
    }
}

TEST(GatewayWire, AMessageInsideAPendingOneWaitsForItsOutcome)
{
    // A long message whose payload (relayed bus data) holds a whole valid
    // disconnect message: however the stream is cut, the long message is
    // what comes out, and the planted one never does.
    const Bytes inner = TeqWireEncode(TeqWireType::Disconnect, {});
    Bytes outerPayload{0x01, 0x02, 0x03};
    outerPayload.insert(outerPayload.end(), inner.begin(), inner.end());
    outerPayload.insert(outerPayload.end(), {0x04, 0x05});
    const Bytes outer = TeqWireEncode(TeqWireType::Long, outerPayload);
    // The stream of the finding, byte for byte.
    ASSERT_EQ(outer, (Bytes{0xA5, 0x02, 0x0C, 0x00, 0x2A, 0x01, 0x02, 0x03, 0xA5, 0x05, 0x00, 0x00, 0xC0, 0xC9, 0xE1,
                            0x04, 0x05, 0x5E, 0x77}));
    const Bytes good = TeqWireEncode(TeqWireType::Frame, {0x30, 0x05, 0x02, 0xCF, 0x01});
    // The same with a damaged long message: the inner message is a message
    // of the stream once the long one has failed its CRC.
    Bytes damaged = outer;
    damaged[5] ^= 0xFF;

    struct Case {
        const char *name;
        Bytes stream;
        std::vector<TeqWireType> types;
    };
    for (const Case &c : {Case{"whole long message", outer, {TeqWireType::Long}},
                          Case{"long message, then a frame", [&] {
                                   Bytes s = outer;
                                   s.insert(s.end(), good.begin(), good.end());
                                   return s;
                               }(), {TeqWireType::Long, TeqWireType::Frame}},
                          Case{"damaged long message", damaged, {TeqWireType::Disconnect}}}) {
        SCOPED_TRACE(c.name);
        for (const std::size_t piece : {c.stream.size(), std::size_t(1), std::size_t(3), std::size_t(10)}) {
            SCOPED_TRACE(piece);
            TeqWireDecoder decoder;
            std::vector<TeqWireMessage> out;
            for (std::size_t pos = 0; pos < c.stream.size(); pos += piece)
                feedAll(decoder,
                        Bytes(c.stream.begin() + std::ptrdiff_t(pos),
                              c.stream.begin() + std::ptrdiff_t(std::min(c.stream.size(), pos + piece))),
                        out);
            ASSERT_EQ(out.size(), c.types.size());
            for (std::size_t i = 0; i < out.size(); ++i)
                EXPECT_EQ(out[i].type, c.types[i]) << i;
            if (c.types.front() == TeqWireType::Long) {
                EXPECT_EQ(out[0].payload, outerPayload);
            }
        }
    }
}

TEST(GatewayWire, FalseHeadersHoldBackUntilTheirLengthHasArrivedAndCostLinearTime)
{
    // A header with a valid check that announces the largest payload,
    // repeated.
    const std::uint8_t announced[3] = {0x02, std::uint8_t(kTeqWireMaxPayload & 0xFF),
                                       std::uint8_t(kTeqWireMaxPayload >> 8)};
    const Bytes falseHeader{0xA5, announced[0], announced[1], announced[2], TeqWireHeaderCheck(announced, 3)};
    const std::size_t falseSpan = kTeqWireHeader + kTeqWireMaxPayload + kTeqWireTrailer;
    const Bytes good = TeqWireEncode(TeqWireType::Frame, {0x30, 0x05, 0x02, 0xCF, 0x01});

    // A good message right behind false headers waits until the last false
    // span has arrived and failed its CRC, then comes out, byte-exact.
    {
        TeqWireDecoder decoder;
        std::vector<TeqWireMessage> out;
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            for (int i = 0; i < 4; ++i)
                feedAll(decoder, falseHeader, out);
            feedAll(decoder, good, out);
            EXPECT_EQ(out.size(), std::size_t(round));
            // Filler without a sync byte up to one byte short of the last
            // false header's span.
            feedAll(decoder, Bytes(falseSpan - falseHeader.size() - good.size() - 1, 0x00), out);
            EXPECT_EQ(out.size(), std::size_t(round));
            feedAll(decoder, {0x00}, out);
            ASSERT_EQ(out.size(), std::size_t(round + 1));
            EXPECT_EQ(out.back().type, TeqWireType::Frame);
            EXPECT_EQ(out.back().payload, (Bytes{0x30, 0x05, 0x02, 0xCF, 0x01}));
        }
    }

    // 1 MB of false headers with a good message every 64 kB, then a false
    // span of bytes without a sync byte, fed in the link's chunks: every
    // good message comes out, in a time that grows with the bytes (the old
    // rescan took about 6 s for this, a linear one some milliseconds).
    Bytes stream;
    int goods = 0;
    while (stream.size() < (1u << 20)) {
        stream.insert(stream.end(), falseHeader.begin(), falseHeader.end());
        if (stream.size() % (64 * 1024) < falseHeader.size()) {
            stream.insert(stream.end(), good.begin(), good.end());
            ++goods;
        }
    }
    stream.insert(stream.end(), falseSpan, 0x00);
    TeqWireDecoder decoder;
    std::vector<TeqWireMessage> out;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t pos = 0; pos < stream.size(); pos += 4096)
        feedAll(decoder, Bytes(stream.begin() + std::ptrdiff_t(pos),
                               stream.begin() + std::ptrdiff_t(std::min(stream.size(), pos + 4096))),
                out);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(int(out.size()), goods);
    EXPECT_LT(took, std::chrono::seconds(2));
}

TEST(GatewayWire, DecoderAgreesWithWholeMessageChecksOnRandomStreams)
{
    // Valid messages mixed with noise and damaged copies, fed in random
    // pieces: exactly the valid messages come out, in order.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        Bytes stream;
        std::vector<Bytes> sent;
        for (int m = 0; m < 30; ++m) {
            Bytes payload(rng() % 40);
            for (auto &b : payload)
                b = std::uint8_t(rng() % 4 == 0 ? 0xA5 : rng());
            const Bytes wire = TeqWireEncode(TeqWireType::Long, payload);
            if (rng() % 4 == 0) {
                Bytes damaged = wire;
                damaged[5 + rng() % (damaged.size() - 5)] ^= 0x5A;
                stream.insert(stream.end(), damaged.begin(), damaged.end());
            }
            for (int noise = int(rng() % 4); noise > 0; --noise)
                stream.push_back(std::uint8_t(rng()));
            stream.insert(stream.end(), wire.begin(), wire.end());
            sent.push_back(payload);
        }
        TeqWireDecoder decoder;
        std::vector<TeqWireMessage> out;
        for (std::size_t pos = 0; pos < stream.size();) {
            const std::size_t n = std::min<std::size_t>(stream.size() - pos, 1 + rng() % 50);
            feedAll(decoder, Bytes(stream.begin() + std::ptrdiff_t(pos), stream.begin() + std::ptrdiff_t(pos + n)),
                    out);
            pos += n;
        }
        ASSERT_EQ(out.size(), sent.size()) << "round " << round;
        for (std::size_t i = 0; i < sent.size(); ++i)
            EXPECT_EQ(out[i].payload, sent[i]) << "round " << round << " message " << i;
    }
}

// ---- Packing and texts -----------------------------------------------------------

TEST(GatewayRecords, PackMakesOneRecordWithTheEndMark)
{
    struct Case {
        std::int32_t id;
        Bytes data;
        std::int32_t length;
        Bytes packed;
    };
    for (const Case &c : {Case{0x520, {0x01, 0x00, 0x1F, 0, 0, 0, 0, 0}, 3, {0x20, 0x05, 0x03, 0x01, 0x00, 0x1F, 0, 0}},
                          Case{0x500, Bytes(8, 0xAB), 8, {0x00, 0x05, 0x08, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB,
                                                          0xAB, 0, 0}},
                          Case{0x310, Bytes(8, 0), 0, {0x10, 0x03, 0x00, 0, 0}}}) {
        Bytes data = c.data;
        std::int32_t id = c.id;
        std::int32_t length = c.length;
        TeqPackHeader(data, id, length, true);
        EXPECT_EQ(data, c.packed) << std::hex << c.id;
    }
}

TEST(GatewayRecords, UnpackTakesTheDataBytesFromWhatCame)
{
    struct Case {
        Bytes received;
        std::int32_t id;
        Bytes data;
    };
    for (const Case &c : {Case{{0x30, 0x05, 0x02, 0xCF, 0x01}, 0x530, {0xCF, 0x01}},
                          // The length byte is not read: 5 bytes carry 2 data bytes.
                          Case{{0x30, 0x05, 0x07, 0xCF, 0x01}, 0x530, {0xCF, 0x01}},
                          Case{{0x10, 0x05, 0x00}, 0x510, {}}}) {
        Bytes data = c.received;
        std::int32_t id = 0;
        std::int32_t length = std::int32_t(data.size());
        TeqPackHeader(data, id, length, false);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(data, c.data);
        EXPECT_EQ(length, std::int32_t(c.data.size()));
    }
    // Too short to hold the header: nothing, identifier untouched.
    Bytes two{0x30, 0x05};
    std::int32_t id = 77;
    std::int32_t length = 2;
    TeqPackHeader(two, id, length, false);
    EXPECT_EQ(id, 77);
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(two.empty());
}

TEST(GatewayRecords, MonitorTexts)
{
    struct Case {
        std::int32_t id;
        Bytes data;
        std::int32_t length;
        const char *text;
    };
    for (const Case &c : {
             Case{0x520, {0x01, 0x00, 0x1F, 0, 0, 0, 0, 0}, 3, "ID=0x520 LEN=3, DATA=0x1 0 0x1F "},
             Case{0x530, {0xCF, 0x01}, 2, "ID=0x530 LEN=2, DATA=0xCF 0x1 "},
             Case{0x310, {}, 0, "ID=0x310 LEN=0, DATA="},
             // A long message: one line per record, the end mark is no record.
             Case{0,
                  {0x30, 0x05, 0x05, 0x5F, 0x01, 0x06, 0xD2, 0x04, 0x31, 0x05, 0x03, 0x5F, 0x01, 0xFE, 0x00, 0x00},
                  16,
                  "ID=0x530 LEN=5, DATA=0x5F 0x1 0x6 0xD2 0x4 \r\nID=0x531 LEN=3, DATA=0x5F 0x1 0xFE \r\n"},
             // A record that would run past the message ends the text.
             Case{0, {0x20, 0x05, 0x02, 0x01, 0x00, 0x21, 0x05, 0x09, 0x01}, 9, "ID=0x520 LEN=2, DATA=0x1 0 \r\n"},
             Case{0, {0x00, 0x00}, 2, ""},
         }) {
        EXPECT_EQ(TeqMsgText(c.id, c.data, c.length), QString::fromLatin1(c.text));
    }
}

TEST(GatewayRecords, LongMessagesToSendMustBeWholeRecords)
{
    struct Case {
        Bytes bytes;
        bool valid;
    };
    for (const Case &c : {Case{{0, 0}, true},
                          Case{{0x20, 0x05, 0x02, 0x5F, 0x01, 0, 0}, true},
                          Case{{0x20, 0x05, 0x02, 0x5F, 0x01, 0x21, 0x05, 0x02, 0x5F, 0x01, 0, 0}, true},
                          Case{{0x20, 0x05, 0x02, 0x5F, 0x01}, false},       // no end mark
                          Case{{0x20, 0x05, 0x02, 0x5F, 0x01, 0, 0, 7}, false}, // bytes after the end mark
                          Case{{0x20, 0x05, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0}, false}, // 9 data bytes
                          Case{{0x20, 0x05, 0x04, 0x5F, 0, 0}, false},       // record runs past the end
                          Case{{0}, false}}) {
        EXPECT_EQ(TeqLongMessageValid(c.bytes.data(), int(c.bytes.size())), c.valid) << c.bytes.size();
    }
}

// ---- Configuration checks --------------------------------------------------------

TEST(GatewayChecks, TelephoneNumbers)
{
    for (const char *ok : {"+3905512345", "0039055", "1", "+12345678901234567890123456789012"})
        EXPECT_TRUE(TeqPhoneNumberValid(QString::fromLatin1(ok))) << ok;
    for (const char *bad : {"", "+", "++39", "39 055", "39,055", "055;ATH", "\n39",
                            "+123456789012345678901234567890123",
                            "3905512345\r"})
        EXPECT_FALSE(TeqPhoneNumberValid(QString::fromLatin1(bad))) << bad;
}

TEST(GatewayChecks, TcpPorts)
{
    EXPECT_EQ(TeqTcpPort(QStringLiteral("23480")), 23480);
    EXPECT_EQ(TeqTcpPort(QStringLiteral("1")), 1);
    EXPECT_EQ(TeqTcpPort(QStringLiteral("65535")), 65535);
    for (const char *bad : {"0", "65536", "", "-1", "+80", "80a", " 80", "000080"})
        EXPECT_FALSE(TeqTcpPort(QString::fromLatin1(bad))) << bad;
}

TEST(GatewayChecks, SerialPortsMapToDevices)
{
    struct Case {
        const char *port;
        const char *device; // nullptr: refused
    };
    for (const Case c : {Case{"COM1", "/dev/ttyS0"}, Case{"COM12", "/dev/ttyS11"}, Case{"com3", "/dev/ttyS2"},
                         Case{"COM256", "/dev/ttyS255"}, Case{"ttyUSB0", "/dev/ttyUSB0"},
                         Case{"/dev/pts/7", "/dev/pts/7"},
                         Case{"/dev/serial/by-id/usb-FTDI_TTL232R-3V3_FT1-if00-port0",
                              "/dev/serial/by-id/usb-FTDI_TTL232R-3V3_FT1-if00-port0"},
                         Case{"COM0", nullptr}, Case{"COM257", nullptr}, Case{"/dev/../etc/passwd", nullptr},
                         Case{"/dev/./ttyS0", nullptr}, Case{"/etc/passwd", nullptr}, Case{"../ttyS0", nullptr},
                         Case{"/dev/", nullptr}, Case{"/dev//ttyS0", nullptr}, Case{"ttyS0;reboot", nullptr},
                         Case{"", nullptr}, Case{"COM1,", nullptr}}) {
        const std::optional<QString> device = TeqSerialDevice(QString::fromLatin1(c.port));
        if (c.device)
            EXPECT_EQ(device, QString::fromLatin1(c.device)) << c.port;
        else
            EXPECT_FALSE(device) << c.port;
    }
}

TEST(GatewayChecks, HostsAndSpeeds)
{
    for (const char *ok : {"127.0.0.1", "::1", "gateway.example.com", "gw-1"})
        EXPECT_TRUE(TeqHostValid(QString::fromLatin1(ok))) << ok;
    for (const char *bad : {"", "-gw", "gw..example", "host name", "a/b", "gw_1", "gw.-x"})
        EXPECT_FALSE(TeqHostValid(QString::fromLatin1(bad))) << bad;
    EXPECT_TRUE(TeqSerialSpeedValid(115200));
    EXPECT_TRUE(TeqSerialSpeedValid(9600));
    EXPECT_FALSE(TeqSerialSpeedValid(115201));
    EXPECT_FALSE(TeqSerialSpeedValid(0));
}

TEST(GatewayChecks, LinkTexts)
{
    const auto parsed = TeqParseLinkText(QStringLiteral("Serial,COM1"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->kind, TeqLinkText::Kind::Serial);
    EXPECT_EQ(parsed->port, QStringLiteral("COM1"));
    const auto tcp = TeqParseLinkText(QStringLiteral("TCPIP,23480"));
    ASSERT_TRUE(tcp);
    EXPECT_EQ(tcp->kind, TeqLinkText::Kind::TcpIp);
    for (const char *bad : {"Serial", "Serial,", "TCPIP,0", "TCPIP,COM1", "Serial,23480,+39", "USB,COM1", "serial,COM1",
                            "TCPIP,23480,1"})
        EXPECT_FALSE(TeqParseLinkText(QString::fromLatin1(bad))) << bad;
}

// ---- Wire framing: false headers on a quiet link ------------------------------------

// A header with a matching check that announces `length` payload bytes.
Bytes headerAnnouncing(std::size_t length)
{
    const std::uint8_t fields[3] = {std::uint8_t(TeqWireType::Long), std::uint8_t(length & 0xFF),
                                    std::uint8_t(length >> 8)};
    return {kTeqWireSync, fields[0], fields[1], fields[2], TeqWireHeaderCheck(fields, 3)};
}

const Bytes kAnswerFrame{0x30, 0x05, 0x02, 0xCF, 0x01};

TEST(GatewayWire, AHeaderLongerThanTheLargestMessageIsNoHeader)
{
    // The largest message the link carries: the answer to a full batch
    // message, each record with 8 data bytes, and the end mark.
    Bytes fullAnswer;
    for (int r = 0; r < kTeqLongMaxRecords; ++r)
        fullAnswer.insert(fullAnswer.end(), {0x30, 0x05, 0x08, 1, 2, 3, 4, 5, 6, 7, std::uint8_t(r)});
    fullAnswer.insert(fullAnswer.end(), {0x00, 0x00});
    ASSERT_EQ(int(fullAnswer.size()), kTeqWireMaxPayload);
    EXPECT_TRUE(TeqWireEncode(TeqWireType::Long, Bytes(fullAnswer.size() + 1)).empty());

    const Bytes good = TeqWireEncode(TeqWireType::Frame, kAnswerFrame);
    const Bytes full = TeqWireEncode(TeqWireType::Long, fullAnswer);
    ASSERT_FALSE(full.empty());
    struct Case {
        std::size_t announced;
        bool heldBack; // a header: the frame behind it waits
    };
    for (const Case c : {Case{std::size_t(kTeqWireMaxPayload) + 1, false}, Case{0x1000, false}, Case{0xFFFF, false},
                         Case{std::size_t(kTeqWireMaxPayload), true}}) {
        SCOPED_TRACE(c.announced);
        TeqWireDecoder decoder;
        std::vector<TeqWireMessage> out;
        Bytes stream = headerAnnouncing(c.announced);
        stream.insert(stream.end(), good.begin(), good.end());
        feedAll(decoder, stream, out);
        if (c.heldBack) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].payload, kAnswerFrame);
        EXPECT_EQ(decoder.skippedBytes(), 5u);
        // The largest message still comes through whole.
        feedAll(decoder, full, out);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[1].payload, fullAnswer);
    }
}

// On a quiet link a false header would hold the messages behind it back
// until bytes of its false length arrive, which may be never: once no byte
// has come for the idle gap, the spans still waiting are given up and the
// messages behind are taken, in order. Pauses shorter than the gap give up
// nothing.
TEST(GatewayWire, AnIdleGapGivesUpTheSpansStillWaiting)
{
    ScopedClock clock;
    const Bytes good = TeqWireEncode(TeqWireType::Frame, kAnswerFrame);
    const Bytes notify = TeqWireEncode(TeqWireType::Notify, {8, 0, 0, 0});
    Bytes stream = headerAnnouncing(kTeqWireMaxPayload);
    stream.insert(stream.end(), good.begin(), good.end());
    stream.insert(stream.end(), notify.begin(), notify.end());

    // Asked while the link stays quiet.
    {
        TeqWireDecoder decoder;
        std::vector<TeqWireMessage> out;
        feedAll(decoder, stream, out);
        clock->ms += kTeqWireIdleGapMs - 1;
        feedAll(decoder, {}, out);
        EXPECT_TRUE(out.empty());
        clock->ms += 1;
        feedAll(decoder, {}, out);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].payload, kAnswerFrame);
        EXPECT_EQ(out[1].type, TeqWireType::Notify);
        EXPECT_EQ(decoder.skippedBytes(), 5u);
        // What comes later is read as usual.
        feedAll(decoder, good, out);
        EXPECT_EQ(out.size(), 3u);
    }
    // Bytes that come after the gap find the waiting spans given up: the
    // messages behind them go at once.
    {
        TeqWireDecoder decoder;
        std::vector<TeqWireMessage> out;
        feedAll(decoder, headerAnnouncing(kTeqWireMaxPayload), out);
        clock->ms += kTeqWireIdleGapMs;
        feedAll(decoder, good, out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].payload, kAnswerFrame);
    }
    // A false header whose bytes trickle in with pauses shorter than the gap
    // is still waited for, as before.
    {
        TeqWireDecoder decoder;
        std::vector<TeqWireMessage> out;
        for (const std::uint8_t b : stream) {
            feedAll(decoder, {b}, out);
            clock->ms += kTeqWireIdleGapMs - 1;
        }
        EXPECT_TRUE(out.empty());
        feedAll(decoder, Bytes(kTeqWireMaxPayload, 0x00), out);
        EXPECT_EQ(out.size(), 2u) << "its span has arrived and failed its CRC";
    }
}

// A false header in front of a real long message whose payload (relayed bus
// data) holds a whole planted message: however long the link then stays
// quiet and however the bytes were cut, the long message comes out and the
// planted one never does.
TEST(GatewayWire, AFalseHeaderInFrontOfALongMessageReleasesNoPlantedMessage)
{
    ScopedClock clock;
    const Bytes planted = TeqWireEncode(TeqWireType::Notify, {0x01, 0x00, 0x00, 0x00});
    Bytes payload{0x30, 0x05, 0x02};
    payload.insert(payload.end(), planted.begin(), planted.end());
    payload.insert(payload.end(), {0x31, 0x05, 0x00, 0x00, 0x00});
    const Bytes outer = TeqWireEncode(TeqWireType::Long, payload);
    Bytes stream;
    for (const std::size_t announced : {std::size_t(kTeqWireMaxPayload), std::size_t(40), std::size_t(9)}) {
        const Bytes header = headerAnnouncing(announced);
        stream.insert(stream.end(), header.begin(), header.end());
    }
    stream.insert(stream.end(), outer.begin(), outer.end());

    for (const std::size_t piece : {stream.size(), std::size_t(1), std::size_t(4)}) {
        for (const bool quietBetween : {false, true}) {
            SCOPED_TRACE(testing::Message() << piece << (quietBetween ? ", pauses short of the gap" : ""));
            TeqWireDecoder decoder;
            std::vector<TeqWireMessage> out;
            for (std::size_t pos = 0; pos < stream.size(); pos += piece) {
                feedAll(decoder,
                        Bytes(stream.begin() + std::ptrdiff_t(pos),
                              stream.begin() + std::ptrdiff_t(std::min(stream.size(), pos + piece))),
                        out);
                if (quietBetween)
                    clock->ms += kTeqWireIdleGapMs - 1;
            }
            clock->ms += kTeqWireIdleGapMs;
            feedAll(decoder, {}, out);
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].type, TeqWireType::Long);
            EXPECT_EQ(out[0].payload, payload);
            // Nothing of it comes later either.
            clock->ms += kTeqWireIdleGapMs;
            feedAll(decoder, {}, out);
            EXPECT_EQ(out.size(), 1u);
        }
    }
}

} // namespace
} // namespace tarvo::test
