#pragma once
// The wire format between the program and the Teq gateway (serial line or
// TCP stream): length-prefixed messages, each guarded by a CRC so that a
// receiver finds the next message again after noise or a cut.
//
//   offset 0      0xA5, the sync byte
//   offset 1      message type (TeqWireType)
//   offset 2, 3   payload length L, little-endian, 0 to 4096
//   offset 4      header check: CRC-8 (polynomial 0x07) of bytes 1 to 3
//   offset 5      L payload bytes
//   offset 5 + L  CRC-16/CCITT-FALSE of bytes 1 to 4 + L, little-endian
//
// The header check lets a receiver refuse a sync byte met in noise at once,
// instead of waiting for the payload its false length announces.
//
// docs/gateway-link.md describes the payload of every type.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <queue>
#include <set>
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
// The largest payload: the receive limit of the link.
constexpr int kTeqWireMaxPayload = 4096;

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
// Every header is looked at once and every CRC is checked once, from running
// CRC values kept per byte, so the work grows with the bytes received
// whatever they hold. A header whose message is still incomplete (a real one
// still arriving, or a false one in noise with a long false length) holds
// nothing back: a valid message that is complete behind it is taken at once,
// and the incomplete one is given up. So the one thing a false header can
// delay is a message that is itself still incomplete; the cost is that a
// message still arriving is lost when its own payload holds a whole valid
// message (sync byte, matching header check and CRC: about one chance in 16
// million per 0xA5 byte of a payload). At most one incomplete message (4103
// bytes) and the headers inside it stay buffered.
class TeqWireDecoder {
public:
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
    // Drops the bytes before `offset`; `skipped` counts them as skipped.
    void dropBefore(std::uint64_t offset, bool skipped);

    std::deque<std::uint8_t> m_buffer;
    // The CRC register (initial value 0) before each buffered byte and after
    // the last one: m_buffer.size() + 1 values.
    std::deque<std::uint16_t> m_prefix{0};
    std::uint64_t m_base = 0;    // stream offset of m_buffer[0]
    std::uint64_t m_scanned = 0; // offsets below this were looked at as starts
    std::map<std::uint64_t, Candidate> m_candidates; // by start offset
    std::set<std::uint64_t> m_valid;                 // starts of valid candidates
    // Candidates not checked yet, the one that completes first on top.
    std::priority_queue<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::pair<std::uint64_t, std::uint64_t>>,
                        std::greater<>>
        m_byEnd;
    std::uint64_t m_skipped = 0;
};

} // namespace tarvo
