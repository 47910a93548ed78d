#pragma once
// Processor time of the test process, to tell a wait that blocks from one
// that spins: a spinning wait costs about 90 % of one core, a blocking one a
// few percent. The bound of 20 % holds on any machine; it is no speed test.

#include "can/canlink.h"
#include "core/globals.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <functional>

namespace tarvo::test {

// Processor time of the whole process (user and system), in milliseconds.
inline double cpuMs()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Processor time over wall time of `run`, in percent; a wait that spins
// costs about 90 %, one that blocks a few.
inline double cpuPercentOf(const std::function<void()> &run, double *wallMs = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = cpuMs();
    run();
    const double cpu = cpuMs() - cpu0;
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (wallMs)
        *wallMs = wall;
    return wall > 0 ? 100.0 * cpu / wall : 0.0;
}

// A 2 s frame wait and 2 s of the log-in's direct-read loop: each must end
// with nothing and block instead of spinning.
inline void expectWaitsBlock()
{
    SynchTimeMs = 2000;
    std::int32_t id = 0;
    std::int16_t length = 0;
    bool timedOut = false;
    double wall = 0;
    const double frameWait = cpuPercentOf([&] { CanWaitFrame(id, length, timedOut); }, &wall);
    EXPECT_TRUE(timedOut);
    EXPECT_GE(wall, 1990.0);
    EXPECT_LT(frameWait, 20.0) << "frame wait";

    bool anyFrame = false;
    const double directLoop = cpuPercentOf([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end) {
            bool noFrame = true;
            anyFrame = CanReadDirect(id, length, noFrame) || anyFrame;
        }
    });
    EXPECT_FALSE(anyFrame);
    EXPECT_LT(directLoop, 20.0) << "direct-read loop";
}

} // namespace tarvo::test
