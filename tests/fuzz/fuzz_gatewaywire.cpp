// Fuzz entry point of the gateway wire decoder: the input is the byte stream
// a gateway peer sends.
//
// Invariants: every message taken is a whole, valid message of the stream
// (its encoding occurs in the input) with a payload within the limit; how
// the stream is cut into reads does not change the messages taken (the
// stream is decoded once whole, once a byte at a time and once in chunks
// whose sizes come from the input); a cleared decoder takes nothing.
#include "can/gatewaywire.h"

#include "fuzzcheck.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace tarvo;

namespace {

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

std::vector<Taken> decode(const std::uint8_t *data, std::size_t size, std::size_t (*chunk)(const std::uint8_t *, std::size_t, std::size_t))
{
    TeqWireDecoder decoder;
    std::vector<Taken> out;
    for (std::size_t pos = 0; pos < size;) {
        const std::size_t n = std::min(size - pos, std::max<std::size_t>(1, chunk(data, size, pos)));
        decoder.feed(data + pos, n);
        drain(decoder, out);
        pos += n;
    }
    drain(decoder, out);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::vector<Taken> whole =
        decode(data, size, [](const std::uint8_t *, std::size_t size, std::size_t) { return size; });
    const std::vector<std::uint8_t> input(data, data + size);
    for (const Taken &t : whole) {
        FUZZ_CHECK(t.payload.size() <= std::size_t(kTeqWireMaxPayload));
        const std::vector<std::uint8_t> bytes = TeqWireEncode(TeqWireType(t.type), t.payload);
        FUZZ_CHECK(!bytes.empty());
        FUZZ_CHECK(std::search(input.begin(), input.end(), bytes.begin(), bytes.end()) != input.end());
    }
    FUZZ_CHECK(decode(data, size, [](const std::uint8_t *, std::size_t, std::size_t) -> std::size_t { return 1; }) ==
               whole);
    // Chunk sizes read from the stream itself: 1 to 64 bytes.
    FUZZ_CHECK(decode(data, size, [](const std::uint8_t *d, std::size_t, std::size_t pos) -> std::size_t {
                   return (d[pos] & 0x3F) + 1;
               }) == whole);

    TeqWireDecoder cleared;
    cleared.feed(data, size);
    cleared.clear();
    TeqWireMessage m;
    FUZZ_CHECK(!cleared.next(m));
    return 0;
}
