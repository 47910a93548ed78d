// Benchmarks of the acquisition's scheduler: the run window on the real
// event loop with a sampler that reads no bus, so what is measured is the
// run's own share (timers, line assembly and writing, the 5 ms pauses):
//
//   BM_AcqGridLateness   period 1 s, 16 cells a sample: how late each sample
//                        starts against the period's grid (median, p90, max)
//                        and the processor time of the whole process between
//                        samples, in % of one core
//   BM_AcqBackToBack/N   period 0, 16 × N cells: start-to-start time of
//                        back-to-back samples, and its ratio to the pauses
//                        alone (16·N·5 ms + 5 ms)
//
// Targets: lateness median within 12 ms, under 5 % of one core between
// samples; back to back within 1.10 × of the pauses (the bus time of a real
// sampler adds to both sides).

#include "acquisition/acqrun.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "ui/acquisition/frmacqcomment.h"
#include "ui/acquisition/frmsampling.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace tarvo;
using SteadyClock = std::chrono::steady_clock;

double nowMs()
{
    return std::chrono::duration<double, std::milli>(SteadyClock::now().time_since_epoch()).count();
}

double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

// Message boxes answer Ok; the end comment is confirmed empty at once; the
// run window runs modally.
class QuietDialogs : public Dialogs {
public:
    MsgAnswer messageBox(MsgIcon, const QString &, MsgButtons, MsgAnswer answer) override { return answer; }
    int execDialog(QDialog &dialog) override
    {
        if (dynamic_cast<frmAcqComment *>(&dialog))
            return QDialog::Accepted;
        return dialog.exec();
    }
};

// Writes `cells` texts a sample (each with the run's 5 ms pause) and
// records when samples start and end; stops the run after `samples`.
class TimedSampler : public AcqSampler {
public:
    int cells = 16;
    int samples = 10;
    frmSampling *window = nullptr;
    std::vector<double> starts, ends, cpuAtStart, cpuAtEnd, periodLeft;

    void ReadCells(AcqSampleLine &line) override
    {
        starts.push_back(nowMs());
        cpuAtStart.push_back(processCpuMs());
        periodLeft.push_back(window->tmrPeriod.remainingTime());
        for (int c = 0; c < cells && !line.StopRequested(); ++c)
            line.WriteCell(QStringLiteral("12.5"));
        ends.push_back(nowMs());
        cpuAtEnd.push_back(processCpuMs());
        if (int(starts.size()) == samples)
            QTimer::singleShot(0, window, [w = window] { w->run().Stop(); });
    }
};

void runWindow(TimedSampler &sampler, int periodSeconds)
{
    QTemporaryDir dir;
    AcqRunSettings settings;
    settings.filePath = dir.filePath(QStringLiteral("bench.txt"));
    settings.spaceLimit = Fixed4(30);
    settings.periodSeconds = periodSeconds;
    settings.layout.rowNames = QStringList(QStringLiteral("Vbat"));
    settings.layout.bmiNumbers = {1};
    settings.drainLink = [] {};
    frmSampling window(sampler, settings);
    sampler.window = &window;
    window.ShowModal();
}

void BM_AcqGridLateness(benchmark::State &state)
{
    std::vector<double> late;
    double idleCpu = 0, idleWall = 0;
    for (auto _ : state) {
        TimedSampler sampler;
        sampler.samples = 15;
        const double t0 = nowMs();
        runWindow(sampler, 1);
        state.SetIterationTime((nowMs() - t0) / 1000.0);
        // The first sample is due at the start; the others at the period.
        for (std::size_t k = 1; k < sampler.starts.size(); ++k) {
            late.push_back(1000.0 - sampler.periodLeft[k]);
            idleCpu += sampler.cpuAtStart[k] - sampler.cpuAtEnd[k - 1];
            idleWall += sampler.starts[k] - sampler.ends[k - 1];
        }
    }
    state.counters["median_late_ms"] = percentile(late, 0.5);
    state.counters["p90_late_ms"] = percentile(late, 0.9);
    state.counters["max_late_ms"] = percentile(late, 1.0);
    state.counters["cpu_between_percent"] = idleWall > 0 ? 100.0 * idleCpu / idleWall : 0;
}
BENCHMARK(BM_AcqGridLateness)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AcqBackToBack(benchmark::State &state)
{
    const int n = int(state.range(0));
    std::vector<double> gaps;
    for (auto _ : state) {
        TimedSampler sampler;
        sampler.cells = 16 * n;
        sampler.samples = std::max(8, 200 / n);
        const double t0 = nowMs();
        runWindow(sampler, 0);
        state.SetIterationTime((nowMs() - t0) / 1000.0);
        for (std::size_t k = 1; k < sampler.starts.size(); ++k)
            gaps.push_back(sampler.starts[k] - sampler.starts[k - 1]);
    }
    const double pauses = 16.0 * n * 5.0 + 5.0;
    const double median = percentile(gaps, 0.5);
    state.counters["start_to_start_ms"] = median;
    state.counters["pauses_ms"] = pauses;
    state.counters["ratio"] = median / pauses;
}
BENCHMARK(BM_AcqBackToBack)->Arg(1)->Arg(5)->Arg(10)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The run window is a window: without a display it is drawn off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetDialogSeam(std::make_shared<QuietDialogs>());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SetDialogSeam(nullptr);
    return 0;
}
