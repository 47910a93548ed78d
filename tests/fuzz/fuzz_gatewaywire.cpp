// Fuzz entry point of the gateway wire decoder: the input is the byte stream
// a gateway peer sends.
//
// Invariants: every message taken is a whole, valid message of the stream
// (its encoding occurs in the input) with a payload within the limit; how
// the stream is cut into reads does not change the messages taken (the
// stream is decoded once whole, once a byte at a time and once in chunks
// whose sizes come from the input), as long as the link is never quiet for
// the idle gap; a decode whose link is quiet for the gap after every chunk
// also takes only whole, valid messages of the stream; a cleared decoder
// takes nothing.
#include "can/gatewaywire.h"
#include "core/seams.h"

#include "fuzzcheck.h"

#include <QDateTime>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

using namespace tarvo;

namespace {

// The decoder's clock: it moves only when a decode lets the link be quiet.
class QuietClock : public Clock {
public:
    std::int64_t ms = 0;
    std::int64_t monotonicMs() override { return ms; }
    QDateTime now() override { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }
    void processEventsFor(int maxMs, int) override { ms += maxMs; }
};

QuietClock &quietClock()
{
    static const std::shared_ptr<QuietClock> clock = [] {
        auto c = std::make_shared<QuietClock>();
        SetClockSeam(c);
        return c;
    }();
    return *clock;
}

struct Taken {
    std::uint8_t type;
    std::vector<std::uint8_t> payload;
    bool operator==(const Taken &) const = default;
};

void drain(TeqWireDecoder &decoder, std::vector<Taken> &out)
{
    TeqWireMessage m;
    while (decoder.next(m))
        out.push_back({std::uint8_t(m.type), m.payload});
}

// `quiet`: the link stays quiet for the idle gap after every chunk.
std::vector<Taken> decode(const std::uint8_t *data, std::size_t size,
                          std::size_t (*chunk)(const std::uint8_t *, std::size_t, std::size_t), bool quiet = false)
{
    TeqWireDecoder decoder;
    std::vector<Taken> out;
    for (std::size_t pos = 0; pos < size;) {
        const std::size_t n = std::min(size - pos, std::max<std::size_t>(1, chunk(data, size, pos)));
        decoder.feed(data + pos, n);
        drain(decoder, out);
        if (quiet) {
            quietClock().ms += kTeqWireIdleGapMs;
            drain(decoder, out);
        }
        pos += n;
    }
    drain(decoder, out);
    return out;
}

// Every message taken is a whole, valid message of the stream.
void checkTaken(const std::vector<Taken> &taken, const std::vector<std::uint8_t> &input)
{
    for (const Taken &t : taken) {
        FUZZ_CHECK(t.payload.size() <= std::size_t(kTeqWireMaxPayload));
        const std::vector<std::uint8_t> bytes = TeqWireEncode(TeqWireType(t.type), t.payload);
        FUZZ_CHECK(!bytes.empty());
        FUZZ_CHECK(std::search(input.begin(), input.end(), bytes.begin(), bytes.end()) != input.end());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    quietClock();
    const std::vector<Taken> whole =
        decode(data, size, [](const std::uint8_t *, std::size_t size, std::size_t) { return size; });
    const std::vector<std::uint8_t> input(data, data + size);
    checkTaken(whole, input);
    FUZZ_CHECK(decode(data, size, [](const std::uint8_t *, std::size_t, std::size_t) -> std::size_t { return 1; }) ==
               whole);
    // Chunk sizes read from the stream itself: 1 to 64 bytes.
    FUZZ_CHECK(decode(data, size, [](const std::uint8_t *d, std::size_t, std::size_t pos) -> std::size_t {
                   return (d[pos] & 0x3F) + 1;
               }) == whole);

    checkTaken(decode(
                   data, size,
                   [](const std::uint8_t *d, std::size_t, std::size_t pos) -> std::size_t { return (d[pos] & 0x3F) + 1; },
                   true),
               input);

    TeqWireDecoder cleared;
    cleared.feed(data, size);
    cleared.clear();
    TeqWireMessage m;
    FUZZ_CHECK(!cleared.next(m));
    return 0;
}
