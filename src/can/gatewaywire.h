#pragma once
// The wire format between the program and the Teq gateway (serial line or
// TCP stream): length-prefixed messages, each guarded by a CRC so that a
// receiver finds the next message again after noise or a cut.
//
//   offset 0      0xA5, the sync byte
//   offset 1      message type (TeqWireType)
//   offset 2, 3   payload length L, little-endian, 0 to kTeqWireMaxPayload
//   offset 4      header check: CRC-8 (polynomial 0x07) of bytes 1 to 3
//   offset 5      L payload bytes
//   offset 5 + L  CRC-16/CCITT-FALSE of bytes 1 to 4 + L, little-endian
//
// The header check and the length limit let a receiver refuse most sync
// bytes met in noise at once, instead of waiting for the payload their false
// length announces.
//
// docs/gateway-link.md describes the payload of every type.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <queue>
#include <utility>
#include <vector>

namespace tarvo {

enum class TeqWireType : std::uint8_t {
    Frame = 0x01,      // one CAN frame as a gateway record
    Long = 0x02,       // a long message: gateway records and the end mark
    Connect = 0x03,    // program -> gateway: the connect request text
    Notify = 0x04,     // gateway -> program: the notification bits, 32-bit LE
    Disconnect = 0x05, // program -> gateway: drop the remote connection
};

constexpr std::uint8_t kTeqWireSync = 0xA5;
constexpr int kTeqWireHeader = 5;
constexpr int kTeqWireTrailer = 2;
// The most records a long message carries: the batch read sends at most 59
// read requests in one (5 bytes each and the end mark fill the 302 bytes of
// a long message to send), and the gateway answers each at most once.
constexpr int kTeqLongMaxRecords = 59;
// The longest record: identifier (2 bytes), n and 8 data bytes.
constexpr int kTeqRecordMaxBytes = 11;
// The largest payload the link carries: the answer to the fullest long
// message, every record with 8 data bytes, and the end mark (651 bytes).
// Frames, notifications and connect requests are far shorter. A header that
// announces more is no header.
constexpr int kTeqWireMaxPayload = kTeqLongMaxRecords * kTeqRecordMaxBytes + 2;
// A message still incomplete after this long without a byte is given up:
// far above any pause inside a message a gateway writes at once (a byte at
// 1200 bit/s takes 8 ms; a lost TCP segment is mostly sent again within
// some 200 ms), and short beside the 60 s a long wait lasts.
constexpr int kTeqWireIdleGapMs = 1000;

struct TeqWireMessage {
    TeqWireType type = TeqWireType::Frame;
    std::vector<std::uint8_t> payload;
};

std::uint16_t TeqWireCrc(const std::uint8_t *bytes, std::size_t count);
std::uint8_t TeqWireHeaderCheck(const std::uint8_t *bytes, std::size_t count);

// The bytes of one message; empty when the payload is longer than the limit.
std::vector<std::uint8_t> TeqWireEncode(TeqWireType type, const std::uint8_t *payload, std::size_t count);
inline std::vector<std::uint8_t> TeqWireEncode(TeqWireType type, const std::vector<std::uint8_t> &payload)
{
    return TeqWireEncode(type, payload.data(), payload.size());
}

// Cuts a byte stream into messages. A message starts at a sync byte whose
// header check matches and whose length is at most the limit; it counts once
// its CRC matches. Bytes that start no such message are skipped.
//
// Only the first message of the stream is taken, once it is complete and its
// CRC matches; a header met inside its span waits until it has failed its
// CRC. So how the stream is cut into reads never changes what is taken, and a
// whole message planted inside a long message's payload (relayed bus data) is
// never taken in its place. The cost: a false header in noise (one whose
// check matches by chance: about one sync byte in 4000 of random noise, or
// bus data read as the stream after a cut) holds the messages behind it
// back until its false length has arrived. On a quiet link that length may
// never come: so once no byte has come for kTeqWireIdleGapMs (the clock
// seam's time), every span still incomplete is given up as a cut message,
// and the messages that lie complete behind its header are taken in stream
// order (a message planted in the payload of one of them is still dropped
// with it). A real message paused that long inside counts as cut.
//
// Every header is looked at once and every CRC is checked once, from running
// CRC values kept per byte, so the work grows with the bytes received
// whatever they hold. The bytes from the first pending header on stay
// buffered: at most one message span (658 bytes) and what the last read
// added.
class TeqWireDecoder {
public:
    // Bytes that came after an idle gap first give up the spans still
    // waiting, as next() would have.
    void feed(const std::uint8_t *bytes, std::size_t count);
    // The next complete message; false when none is complete yet.
    bool next(TeqWireMessage &message);
    void clear();
    // Bytes skipped while looking for the next message.
    std::uint64_t skippedBytes() const { return m_skipped; }

private:
    struct Candidate {
        std::uint64_t end = 0; // stream offset just past the message
        bool valid = false;    // complete, CRC checked and matching
    };
    std::uint8_t at(std::uint64_t offset) const { return m_buffer[std::size_t(offset - m_base)]; }
    std::uint16_t prefixAt(std::uint64_t offset) const { return m_prefix[std::size_t(offset - m_base)]; }
    std::uint64_t bufferEnd() const { return m_base + m_buffer.size(); }
    void findHeaders();
    void checkCompleted();
    // After an idle gap: drops every candidate that is not complete.
    void giveUpIdleSpans();
    // Drops the bytes before `offset`; `skipped` counts them as skipped.
    void dropBefore(std::uint64_t offset, bool skipped);

    std::deque<std::uint8_t> m_buffer;
    // The CRC register (initial value 0) before each buffered byte and after
    // the last one: m_buffer.size() + 1 values.
    std::deque<std::uint16_t> m_prefix{0};
    std::uint64_t m_base = 0;    // stream offset of m_buffer[0]
    std::uint64_t m_scanned = 0; // offsets below this were looked at as starts
    std::map<std::uint64_t, Candidate> m_candidates; // by start offset
    // Candidates not checked yet, the one that completes first on top.
    std::priority_queue<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::pair<std::uint64_t, std::uint64_t>>,
                        std::greater<>>
        m_byEnd;
    std::uint64_t m_skipped = 0;
    std::int64_t m_lastByteMs = 0; // the clock when the last bytes came
};

} // namespace tarvo
