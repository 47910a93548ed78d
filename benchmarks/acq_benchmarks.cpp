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
//
// And the real samplers against the simulated bench (16 BMIs, N simple
// 16-bit variables each, period 0, back to back):
//
//   BM_AcqBenchDirect/N/kbit  the direct reader over the local test bus, the
//                             bench answering at once and pacing frames at
//                             500 or 125 kbit/s: start-to-start time and its
//                             ratio to 16·N·(5 ms + t_pair) + 5 ms, a read
//                             pair being 150 bits (0.30 ms at 500 kbit/s,
//                             1.20 ms at 125 kbit/s)
//   BM_AcqBenchGateway/N      the batched reader over the bench's gateway on
//                             TCP loopback: start-to-start time, its ratio to
//                             16·N·5 ms + 5 ms and the long messages a sample

#include "acquisition/acqrun.h"
#include "acquisition/acqsamplers.h"
#include "bmisim/bench.h"
#include "bmisim/gatewaysim.h"
#include "can/canlink.h"
#include "can/gatewaybinding.h"
#include "can/gatewayteq.h"
#include "core/globals.h"
#include "core/seams.h"
#include "dictionary/datapool.h"
#include "core/utilities.h"
#include "ui/acquisition/frmacqcomment.h"
#include "ui/acquisition/frmsampling.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <vector>

namespace {

using namespace tarvo;
using SteadyClock = std::chrono::steady_clock;

double nowMs()
{
    return std::chrono::duration<double, std::milli>(SteadyClock::now().time_since_epoch()).count();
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
        cpuAtStart.push_back(benchsupport::CpuMs(RUSAGE_SELF));
        periodLeft.push_back(window->tmrPeriod.remainingTime());
        for (int c = 0; c < cells && !line.StopRequested(); ++c)
            line.WriteCell(QStringLiteral("12.5"));
        ends.push_back(nowMs());
        cpuAtEnd.push_back(benchsupport::CpuMs(RUSAGE_SELF));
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

// ---- The real samplers against the bench -------------------------------------------

// Records when samples start and stops the run after `samples`, reading
// through the real sampler of a list.
class BusSampler : public AcqSampler {
public:
    explicit BusSampler(AcqSampler &inner) : m_inner(inner) {}
    int samples = 8;
    frmSampling *window = nullptr;
    std::vector<double> starts;

    void ReadCells(AcqSampleLine &line) override
    {
        starts.push_back(nowMs());
        m_inner.ReadCells(line);
        if (int(starts.size()) == samples)
            QTimer::singleShot(0, window, [w = window] { w->run().Stop(); });
    }

private:
    AcqSampler &m_inner;
};

// The first `n` simple 16-bit variables without a byte pair, from the
// real-time page on, with their page numbers.
std::vector<std::pair<int, BmiVarPtr>> simpleVariables(int n)
{
    std::vector<std::pair<int, BmiVarPtr>> out;
    std::set<std::int32_t> handles;
    for (int page = 1; page <= 4 && int(out.size()) < n; ++page) {
        for (const BmiVarPtr &v : *ListForPageNumber(page)) {
            if (int(out.size()) == n)
                break;
            if (v->BMIvarNhandle == 0 && v->BMIvarHandle != 403 && v->BMIvarHandle != 404 &&
                (v->BMIvarType == 4 || v->BMIvarType == 6) && handles.insert(v->BMIvarHandle).second)
                out.emplace_back(page, v);
        }
    }
    return out;
}

struct BenchRun {
    std::vector<double> gaps;
    int longMessages = 0;
    int samples = 0;
    int variables = 0; // rows of the list (N unless the dictionary has fewer)
};

// 16 BMIs with `n` variables each; a run of back-to-back samples over the
// test bus (bitrate) or the gateway; the start-to-start times.
BenchRun runOnBench(int n, std::uint32_t bitrate, bool gateway)
{
    BenchRun result;
    InitDataPool();
    const std::vector<std::pair<int, BmiVarPtr>> vars = simpleVariables(n);
    result.variables = int(vars.size());
    bmisim::BenchConfig config;
    config.accessLevel = 2;
    config.bitrate = bitrate;
    for (int number = 1; number <= 16; ++number) {
        bmisim::SimBmi bmi = bmisim::IdentityBmi(number, 0x31, 100 + number);
        for (const auto &[page, v] : vars)
            bmi.variables[std::uint16_t(v->BMIvarHandle)] =
                bmisim::SimVariable{std::uint8_t(v->BMIvarType), 100 + number, 0, 2};
        config.bmis.push_back(bmi);
    }
    QTemporaryDir dir;
    const std::string bus = (dir.path() + QStringLiteral("/bus")).toStdString();
    bmisim::Bench bench(config);
    bmisim::GatewaySim sim;
    std::string error;
    if (!bench.start(bus, error))
        return result;
    SystemType = 4;
    MultiBmiSystem = true;
    SynchTimeMs = 300;
    BmiRetries = 0;
    AccessLevel = 2;
    if (gateway) {
        if (!sim.start(bus, 0, error))
            return result;
        SetGatewayBindingSeam(nullptr);
        SetTeqServerFactory(nullptr);
        TeqConnected = false;
        CanHardwareType = 103;
        TeqLinkKind = QStringLiteral("TCPIP");
        TeqPortParam = QString::number(sim.tcpPort());
        TeqPhoneNumber = QStringLiteral("+390551234");
    } else {
        CanHardwareType = 3;
        CanChannel = 0;
        SetCanInterfaceOverride(QString::fromStdString("unix:" + bus));
    }
    if (CanOpen()) {
        MultiBmiList list(ListKind::Acquisition);
        std::vector<int> all;
        for (int number = 1; number <= 16; ++number)
            all.push_back(number);
        list.SetBmiColumns(all);
        for (const auto &[page, v] : vars)
            list.CaricaItem(QStringLiteral("H%1").arg(v->BMIvarHandle, 4, 10, QLatin1Char('0')), page);
        const std::unique_ptr<AcqSampler> inner = MakeAcqSampler(list, false);
        BusSampler sampler(*inner);
        sampler.samples = std::max(5, 60 / n);
        QTemporaryDir out;
        AcqRunSettings settings;
        settings.filePath = out.filePath(QStringLiteral("bench.txt"));
        settings.spaceLimit = Fixed4(30);
        settings.periodSeconds = 0;
        settings.layout = AcqLayoutOfList(list);
        settings.drainLink = [] {};
        sim.clearReceived();
        {
            frmSampling window(sampler, settings);
            sampler.window = &window;
            window.ShowModal();
        }
        for (std::size_t k = 1; k < sampler.starts.size(); ++k)
            result.gaps.push_back(sampler.starts[k] - sampler.starts[k - 1]);
        result.samples = int(sampler.starts.size());
        for (const auto &m : sim.received())
            if (m.type == TeqWireType::Long)
                ++result.longMessages;
    }
    CanClose();
    TeqConnected = false;
    SetCanInterfaceOverride(QString());
    sim.stop();
    bench.stop();
    ReleaseDataPool();
    return result;
}

void BM_AcqBenchDirect(benchmark::State &state)
{
    const int n = int(state.range(0));
    const std::uint32_t bitrate = std::uint32_t(state.range(1)) * 1000;
    std::vector<double> gaps;
    int rows = 0;
    for (auto _ : state) {
        const double t0 = nowMs();
        const BenchRun run = runOnBench(n, bitrate, false);
        state.SetIterationTime((nowMs() - t0) / 1000.0);
        gaps.insert(gaps.end(), run.gaps.begin(), run.gaps.end());
        rows = run.variables;
    }
    const double pairMs = 150.0 * 1000.0 / double(bitrate);
    const double expected = 16.0 * rows * (5.0 + pairMs) + 5.0;
    state.counters["rows"] = rows;
    const double median = percentile(gaps, 0.5);
    state.counters["start_to_start_ms"] = median;
    state.counters["expected_ms"] = expected;
    state.counters["ratio"] = median / expected;
}
BENCHMARK(BM_AcqBenchDirect)
    ->ArgsProduct({{1, 5, 10, 20}, {500, 125}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_AcqBenchGateway(benchmark::State &state)
{
    const int n = int(state.range(0));
    std::vector<double> gaps;
    double messagesPerSample = 0;
    int rows = 0;
    for (auto _ : state) {
        const double t0 = nowMs();
        const BenchRun run = runOnBench(n, 0, true);
        state.SetIterationTime((nowMs() - t0) / 1000.0);
        gaps.insert(gaps.end(), run.gaps.begin(), run.gaps.end());
        messagesPerSample = run.samples > 0 ? double(run.longMessages) / run.samples : 0;
        rows = run.variables;
    }
    const double expected = 16.0 * rows * 5.0 + 5.0;
    state.counters["rows"] = rows;
    const double median = percentile(gaps, 0.5);
    state.counters["start_to_start_ms"] = median;
    state.counters["expected_ms"] = expected;
    state.counters["ratio"] = median / expected;
    state.counters["messages_per_sample"] = messagesPerSample;
}
BENCHMARK(BM_AcqBenchGateway)->Arg(1)->Arg(5)->Arg(10)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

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
