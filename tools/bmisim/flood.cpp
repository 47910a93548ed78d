/*
 * Sends one frame at a steady rate from a worker thread. Each pass catches the sent count up to
 * DueBy of the elapsed time, then sleeps a millisecond. start stops any earlier thread first, and
 * stop sets the flag and joins.
 */
#include "bmisim/flood.h"

#include "bmisim/bench.h"

#include <chrono>

namespace tarvo::bmisim {

Flood::~Flood() { stop(); }

std::uint64_t Flood::DueBy(std::int64_t elapsedUs, std::uint32_t rate)
{
    if (elapsedUs <= 0)
        return 0;
    // Multiplies before dividing, so 2500 µs at 1000 per second gives 2 frames.
    return std::uint64_t(elapsedUs) * rate / 1000000u;
}

void Flood::start(Bench &bench, const can_frame &frame, std::uint32_t rate, std::int64_t durationMs)
{
    stop();
    m_stop = false;
    m_sent = 0;
    m_running = true;
    m_thread = std::thread([this, &bench, frame, rate, durationMs] {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        while (!m_stop) {
            std::int64_t elapsedUs =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
            // The last pass counts the whole duration, so exactly rate times duration frames go
            // out.
            const bool last = durationMs > 0 && elapsedUs >= durationMs * 1000;
            if (last)
                elapsedUs = durationMs * 1000;
            for (std::uint64_t due = DueBy(elapsedUs, rate); m_sent < due; ++m_sent)
                bench.inject(frame);
            if (last)
                break;
            // A millisecond's frames at a time.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_running = false;
    });
}

void Flood::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
}

} // namespace tarvo::bmisim
