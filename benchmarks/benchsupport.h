#pragma once
// What the benchmark programs share: the median of samples and the main
// that runs the benchmarks with the Qt application and one rig (the bench
// and the open link) alive.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace tarvo::benchsupport {

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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
