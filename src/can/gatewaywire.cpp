#include "can/gatewaywire.h"

#include <algorithm>

namespace tarvo {

std::uint16_t TeqWireCrc(const std::uint8_t *bytes, std::size_t count)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        crc = std::uint16_t(crc ^ (std::uint16_t(bytes[i]) << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? std::uint16_t((crc << 1) ^ 0x1021) : std::uint16_t(crc << 1);
    }
    return crc;
}

std::uint8_t TeqWireHeaderCheck(const std::uint8_t *bytes, std::size_t count)
{
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        crc = std::uint8_t(crc ^ bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? std::uint8_t((crc << 1) ^ 0x07) : std::uint8_t(crc << 1);
    }
    return crc;
}

std::vector<std::uint8_t> TeqWireEncode(TeqWireType type, const std::uint8_t *payload, std::size_t count)
{
    if (count > std::size_t(kTeqWireMaxPayload))
        return {};
    std::vector<std::uint8_t> out;
    out.reserve(kTeqWireHeader + count + kTeqWireTrailer);
    out.push_back(kTeqWireSync);
    out.push_back(std::uint8_t(type));
    out.push_back(std::uint8_t(count & 0xFF));
    out.push_back(std::uint8_t(count >> 8));
    out.push_back(TeqWireHeaderCheck(out.data() + 1, 3));
    out.insert(out.end(), payload, payload + count);
    const std::uint16_t crc = TeqWireCrc(out.data() + 1, out.size() - 1);
    out.push_back(std::uint8_t(crc & 0xFF));
    out.push_back(std::uint8_t(crc >> 8));
    return out;
}

void TeqWireDecoder::feed(const std::uint8_t *bytes, std::size_t count)
{
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
}

void TeqWireDecoder::clear() { m_buffer.clear(); }

bool TeqWireDecoder::next(TeqWireMessage &message)
{
    for (;;) {
        // Find the sync byte.
        const auto sync = std::find(m_buffer.begin(), m_buffer.end(), kTeqWireSync);
        m_skipped += std::uint64_t(sync - m_buffer.begin());
        m_buffer.erase(m_buffer.begin(), sync);
        if (m_buffer.size() < std::size_t(kTeqWireHeader))
            return false;

        const std::uint8_t header[3] = {m_buffer[1], m_buffer[2], m_buffer[3]};
        const std::size_t length = std::size_t(m_buffer[2]) | (std::size_t(m_buffer[3]) << 8);
        if (TeqWireHeaderCheck(header, 3) != m_buffer[4] || length > std::size_t(kTeqWireMaxPayload)) {
            m_buffer.pop_front();
            ++m_skipped;
            continue;
        }
        const std::size_t total = kTeqWireHeader + length + kTeqWireTrailer;
        if (m_buffer.size() < total)
            return false;

        std::vector<std::uint8_t> bytes(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(total));
        const std::uint16_t crc = TeqWireCrc(bytes.data() + 1, kTeqWireHeader - 1 + length);
        const std::uint16_t got = std::uint16_t(bytes[total - 2] | (bytes[total - 1] << 8));
        if (crc != got) {
            m_buffer.pop_front();
            ++m_skipped;
            continue;
        }
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(total));
        message.type = TeqWireType(bytes[1]);
        message.payload.assign(bytes.begin() + kTeqWireHeader, bytes.begin() + std::ptrdiff_t(kTeqWireHeader + length));
        return true;
    }
}

} // namespace tarvo
