#pragma once
// A steady flood on the bench's bus: one frame, repeated at a given rate
// (frames per second) for a given time, from a thread of its own, so that
// the monitor and the waits can be shown and measured on a busy bus.

#include <linux/can.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace tarvo::bmisim {

class Bench;

class Flood {
public:
    Flood() = default;
    ~Flood();
    Flood(const Flood &) = delete;
    Flood &operator=(const Flood &) = delete;

    // Puts `frame` on the bench's bus `rate` times a second for `durationMs`
    // (0: until stop). The frames are spread evenly: by any moment t the
    // flood has sent rate * t frames, rounded down. A running flood is
    // stopped first.
    void start(Bench &bench, const can_frame &frame, std::uint32_t rate, std::int64_t durationMs);
    void stop();
    bool running() const { return m_running; }
    // Frames put on the bus so far.
    std::uint64_t sent() const { return m_sent; }

    // The frames due by `elapsedUs` after the start at `rate` per second.
    static std::uint64_t DueBy(std::int64_t elapsedUs, std::uint32_t rate);

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::atomic<std::uint64_t> m_sent{0};
};

} // namespace tarvo::bmisim
