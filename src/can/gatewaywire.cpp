#include "can/gatewaywire.h"

#include "core/seams.h"

#include <algorithm>

namespace tarvo {

namespace {

constexpr std::uint16_t kCrcPoly = 0x1021;

// One byte through the CRC-16 register (polynomial 0x1021, MSB first).
std::uint16_t crcStep(std::uint16_t crc, std::uint8_t byte)
{
    crc = std::uint16_t(crc ^ (std::uint16_t(byte) << 8));
    for (int bit = 0; bit < 8; ++bit)
        crc = (crc & 0x8000) ? std::uint16_t((crc << 1) ^ kCrcPoly) : std::uint16_t(crc << 1);
    return crc;
}

// a times b modulo the CRC polynomial.
std::uint16_t mulMod(std::uint16_t a, std::uint16_t b)
{
    std::uint16_t r = 0;
    for (int i = 15; i >= 0; --i) {
        r = (r & 0x8000) ? std::uint16_t((r << 1) ^ kCrcPoly) : std::uint16_t(r << 1);
        if ((b >> i) & 1)
            r = std::uint16_t(r ^ a);
    }
    return r;
}

// x to the power 8n modulo the polynomial, for every span a message can have.
const std::vector<std::uint16_t> &shiftTable()
{
    static const std::vector<std::uint16_t> table = [] {
        std::vector<std::uint16_t> t(kTeqWireHeader + kTeqWireMaxPayload + 1);
        t[0] = 1;
        for (std::size_t n = 1; n < t.size(); ++n)
            t[n] = mulMod(t[n - 1], 0x0100);
        return t;
    }();
    return table;
}

// The CRC (initial value 0xFFFF) of the `count` bytes between two register
// values taken with initial value 0: the register is linear, so
// after = before * x^(8 count) + crc0(bytes), and the initial value adds
// 0xFFFF * x^(8 count).
std::uint16_t rangeCrc(std::uint16_t before, std::uint16_t after, std::size_t count)
{
    return std::uint16_t(after ^ mulMod(std::uint16_t(before ^ 0xFFFF), shiftTable()[count]));
}

} // namespace

std::uint16_t TeqWireCrc(const std::uint8_t *bytes, std::size_t count)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i)
        crc = crcStep(crc, bytes[i]);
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
    if (count == 0)
        return;
    findHeaders();
    checkCompleted();
    giveUpIdleSpans();
    m_lastByteMs = ClockSeam().monotonicMs();
    for (std::size_t i = 0; i < count; ++i) {
        m_buffer.push_back(bytes[i]);
        m_prefix.push_back(crcStep(m_prefix.back(), bytes[i]));
    }
}

void TeqWireDecoder::clear()
{
    m_lastByteMs = 0;
    m_buffer.clear();
    m_prefix.assign(1, 0);
    m_base = 0;
    m_scanned = 0;
    m_candidates.clear();
    m_byEnd = {};
}

void TeqWireDecoder::findHeaders()
{
    m_scanned = std::max(m_scanned, m_base);
    for (; m_scanned + kTeqWireHeader <= bufferEnd(); ++m_scanned) {
        if (at(m_scanned) != kTeqWireSync)
            continue;
        const std::uint8_t header[3] = {at(m_scanned + 1), at(m_scanned + 2), at(m_scanned + 3)};
        const std::size_t length = std::size_t(header[1]) | (std::size_t(header[2]) << 8);
        if (TeqWireHeaderCheck(header, 3) != at(m_scanned + 4) || length > std::size_t(kTeqWireMaxPayload))
            continue;
        const std::uint64_t end = m_scanned + kTeqWireHeader + length + kTeqWireTrailer;
        m_candidates[m_scanned] = Candidate{end, false};
        m_byEnd.emplace(end, m_scanned);
    }
}

void TeqWireDecoder::checkCompleted()
{
    while (!m_byEnd.empty() && m_byEnd.top().first <= bufferEnd()) {
        const auto [end, start] = m_byEnd.top();
        m_byEnd.pop();
        const auto it = m_candidates.find(start);
        if (start < m_base || it == m_candidates.end())
            continue; // dropped meanwhile
        // The CRC covers the bytes from the type to the end of the payload.
        const std::uint64_t from = start + 1;
        const std::uint64_t to = end - kTeqWireTrailer;
        const std::uint16_t crc = rangeCrc(prefixAt(from), prefixAt(to), std::size_t(to - from));
        const std::uint16_t got = std::uint16_t(at(to) | (at(to + 1) << 8));
        if (crc == got) {
            it->second.valid = true;
        } else {
            m_candidates.erase(it);
        }
    }
}

void TeqWireDecoder::giveUpIdleSpans()
{
    if (m_candidates.empty() || m_candidates.begin()->second.valid)
        return;
    if (ClockSeam().monotonicMs() - m_lastByteMs < kTeqWireIdleGapMs)
        return;
    // None of them gets the rest of its span: each is a cut message, as one
    // that failed its CRC. Their ends stay queued and are passed over.
    for (auto it = m_candidates.begin(); it != m_candidates.end();)
        it = it->second.valid ? std::next(it) : m_candidates.erase(it);
}

void TeqWireDecoder::dropBefore(std::uint64_t offset, bool skipped)
{
    offset = std::min(offset, bufferEnd());
    if (offset <= m_base)
        return;
    const std::size_t n = std::size_t(offset - m_base);
    if (skipped)
        m_skipped += n;
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(n));
    m_prefix.erase(m_prefix.begin(), m_prefix.begin() + std::ptrdiff_t(n));
    m_base = offset;
    m_candidates.erase(m_candidates.begin(), m_candidates.lower_bound(offset));
}

bool TeqWireDecoder::next(TeqWireMessage &message)
{
    findHeaders();
    checkCompleted();
    giveUpIdleSpans();

    // Only the first message in the stream, once it is complete and valid.
    // While it is still incomplete, a valid message behind it starts inside
    // its span (it cannot be complete otherwise) and may be part of its
    // payload: it waits until the first one has failed its CRC.
    if (m_candidates.empty() || !m_candidates.begin()->second.valid) {
        // Nothing before the first possible start can begin a message.
        const std::uint64_t keep = m_candidates.empty() ? m_scanned : std::min(m_scanned, m_candidates.begin()->first);
        dropBefore(keep, true);
        return false;
    }

    const auto [start, first] = *m_candidates.begin();
    const std::uint64_t end = first.end;
    dropBefore(start, true);
    message.type = TeqWireType(at(start + 1));
    message.payload.assign(m_buffer.begin() + kTeqWireHeader,
                           m_buffer.begin() + std::ptrdiff_t(end - start - kTeqWireTrailer));
    dropBefore(end, false);
    m_scanned = std::max(m_scanned, end);
    return true;
}

} // namespace tarvo
