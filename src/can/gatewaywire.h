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

// Cuts a byte stream into messages. Bytes that do not start a valid message
// (no sync byte, a wrong header check, a length above the limit, a wrong CRC)
// are skipped one at a time until a valid message starts. Once the complete
// messages have been taken, at most one incomplete message (4103 bytes)
// stays buffered.
class TeqWireDecoder {
public:
    void feed(const std::uint8_t *bytes, std::size_t count);
    // The next complete message; false when none is complete yet.
    bool next(TeqWireMessage &message);
    void clear();
    // Bytes skipped while looking for the next message.
    std::uint64_t skippedBytes() const { return m_skipped; }

private:
    std::deque<std::uint8_t> m_buffer;
    std::uint64_t m_skipped = 0;
};

} // namespace tarvo
