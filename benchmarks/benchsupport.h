#pragma once
// What the benchmark programs share: the median of samples, the CPU time
// used so far, the timing of a paced exchange against the bus time of its
// frames, and the main that runs the benchmarks with the Qt application and
// one rig (the bench and the open link) alive.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace tarvo::benchsupport {

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The CPU time, user and system, that the program (RUSAGE_SELF) or the
// calling thread (RUSAGE_THREAD) has used so far.
inline double CpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Runs `prepare` (untimed) and then `once` per iteration, takes each
// iteration's time from the wall time of `once` and returns its ratios to
// `busUs`, the bus time of the frames `once` exchanges.
template <typename Prepare, typename Once>
std::vector<double> TimeAgainstBus(benchmark::State &state, double busUs, Prepare prepare, Once once)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    for (auto _ : state) {
        prepare();
        const auto t0 = Clock::now();
        once();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        ratios.push_back(us / busUs);
        state.SetIterationTime(us / 1e6);
    }
    return ratios;
}

// The bus time, and the median and worst ratio of the wall time to it.
inline void ReportBusRatio(benchmark::State &state, double busUs, const std::vector<double> &ratios)
{
    state.counters["bus_ms"] = busUs / 1000.0;
    state.counters["bus_ratio"] = Median(ratios);
    if (!ratios.empty())
        state.counters["bus_ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
}

// Runs the benchmarks asked for on the command line while a Rig lives in
// `slot`; windows are drawn off screen when there is no display.
template <typename Rig>
int RunWithRig(int argc, char **argv, Rig *&slot)
{
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    {
        Rig rig;
        slot = &rig;
        benchmark::RunSpecifiedBenchmarks();
        slot = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace tarvo::benchsupport
