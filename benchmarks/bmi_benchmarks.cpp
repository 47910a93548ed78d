// Benchmarks of the BMI protocol against the simulated bench on the local
// test bus (the bench serves in a thread of its own, the program's side runs
// with an event loop as the program does):
//
//   BM_ReadVarRoundTrip  host time of one BmiReadVar, request written to value
//                        decoded, the bench answering at once (no pacing)
//   BM_PacedRead168      168 variables read one after the other with the bench
//                        pacing frames at 500 kbit/s; bus_ratio = wall time /
//                        bus time of the same frames (request 2 bytes, answer 5)
//   BM_PacedCurrentVoltageTable
//                        a current/voltage table readout of one BMI (the serial
//                        number, the selection and 220 table requests) with the
//                        bench pacing frames at 500 kbit/s; bus_ratio as above
//   BM_SilentWaitCpu     processor time of the whole process while a read waits
//                        for a BMI that never answers
//   BM_MonitorPerFrame   processor time of the program's thread per frame taken
//                        while the bench floods 4,500 frames/s on one
//                        identifier, with the CAN monitor hidden, shown and
//                        frozen
//
// Targets: round trip under 0.1 ms (median), bus_ratio within 1.2, under 5 %
// of one core while waiting.

#include "core/globals.h"
#include "core/utilities.h"
#include "bmi/bmivaraccess.h"
#include "bmisim/bench.h"
#include "bmisim/flood.h"
#include "bmisim/tablecurves.h"
#include "can/canmonitor.h"
#include "can/linkui.h"
#include "can/canbus.h"
#include "can/canlink.h"
#include "tables/datatables.h"

#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace tarvo;
using Clock = std::chrono::steady_clock;

constexpr int kPacedVariables = 168;
constexpr std::uint32_t kBitrate = 500000;
constexpr int kSilentIndex = 7;

// The bench and the open link, shared by all benchmarks.
struct Rig {
    QTemporaryDir dir;
    std::unique_ptr<bmisim::Bench> bench;
    bool ok = false;

    Rig()
    {
        SetProgramDir(dir.path());
        bmisim::BenchConfig config;
        bmisim::SimBmi bmi(0);
        for (int h = 1; h <= kPacedVariables; ++h)
            bmi.variables[std::uint16_t(h)] = {bmisim::kTypeU16, 1000 + h, 0, 2};
        // The serial number and the tables of the table readout.
        bmi.variables[373] = {bmisim::kTypeU8, 57, 0, 2};
        bmi.variables[374] = {bmisim::kTypeU8, 48, 0, 2};
        for (int table = 1; table <= 3; ++table)
            bmisim::SetTableCurves(bmi, table, bmisim::RampCurves({3400, 150, 20}, {3, -1, 1}, {300, 3500}, {2, 3},
                                                                  {-300, 3300}, {-2, 3}));
        config.bmis = {bmi};
        bench = std::make_unique<bmisim::Bench>(config);
        std::string error;
        const std::string bus = dir.filePath(QStringLiteral("bus")).toStdString();
        if (!bench->start(bus, error)) {
            std::fprintf(stderr, "bench: %s\n", error.c_str());
            return;
        }
        SetCanInterfaceOverride(QString::fromStdString("unix:" + bus));
        CanHardwareType = 3;
        SystemType = 5; // multi-BMI, 500 kbit/s
        BmiRetries = 0;
        SynchTimeMs = 1000;
        ok = CanOpen() && bench->waitForClients(1, 2000);
        if (!ok)
            std::fprintf(stderr, "the link did not open (status %d)\n", CanStatus);
    }
    ~Rig()
    {
        CanClose();
        bench->stop();
    }
};

Rig *g_rig = nullptr;

using benchsupport::Median;

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

void BM_ReadVarRoundTrip(benchmark::State &state)
{
    if (!g_rig || !g_rig->ok) {
        state.SkipWithError("no bench");
        return;
    }
    g_rig->bench->setBitrate(0);
    SynchTimeMs = 1000;
    std::vector<double> samplesUs;
    std::int64_t failures = 0;
    for (auto _ : state) {
        std::uint8_t type = 0;
        Fixed4 value;
        const auto t0 = Clock::now();
        const bool ok = BmiReadVar(0, 42, type, value);
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        failures += ok ? 0 : 1;
        samplesUs.push_back(us);
        state.SetIterationTime(us / 1e6);
        benchmark::DoNotOptimize(value);
    }
    g_rig->bench->clearSeen();
    state.counters["median_us"] = Median(samplesUs);
    state.counters["p90_us"] = percentile(samplesUs, 0.9);
    state.counters["failures"] = double(failures);
}
BENCHMARK(BM_ReadVarRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5000);

// Runs `once` per iteration with the bench pacing frames at 500 kbit/s and
// reports the wall time against `busUs`, the bus time of its frames.
template <typename Once>
void pacedRatio(benchmark::State &state, double busUs, Once once)
{
    if (!g_rig || !g_rig->ok) {
        state.SkipWithError("no bench");
        return;
    }
    g_rig->bench->setBitrate(kBitrate);
    SynchTimeMs = 1000;
    std::int64_t failures = 0;
    const auto ratios = benchsupport::TimeAgainstBus(
        state, busUs, [] { CanFlush(false); }, [&] { failures += once(); });
    g_rig->bench->setBitrate(0);
    g_rig->bench->clearSeen();
    benchsupport::ReportBusRatio(state, busUs, ratios);
    state.counters["failures"] = double(failures);
}

void BM_PacedRead168(benchmark::State &state)
{
    const double busUs =
        double(kPacedVariables) * double(FrameTimeUs(2, kBitrate) + FrameTimeUs(5, kBitrate));
    pacedRatio(state, busUs, [] {
        std::int64_t failures = 0;
        for (int h = 1; h <= kPacedVariables; ++h) {
            std::uint8_t type = 0;
            Fixed4 value;
            failures += BmiReadVar(0, std::int16_t(h), type, value) ? 0 : 1;
        }
        return failures;
    });
}
BENCHMARK(BM_PacedRead168)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The whole command as the menu runs it, file included: the two serial
// reads (2-byte request, 4-byte answer), the selection (3 bytes, no answer)
// and 220 table requests (3 bytes) with their two-value answers (8 bytes).
void BM_PacedCurrentVoltageTable(benchmark::State &state)
{
    MultiBmiSystem = false;
    const double busUs = 2.0 * double(FrameTimeUs(2, kBitrate) + FrameTimeUs(4, kBitrate)) +
                         double(FrameTimeUs(3, kBitrate)) +
                         220.0 * double(FrameTimeUs(3, kBitrate) + FrameTimeUs(8, kBitrate));
    pacedRatio(state, busUs, [] {
        return std::int64_t(ReadCurrentsVoltagesTable(1, {}) == ReadoutOutcome::Completed ? 0 : 1);
    });
}
BENCHMARK(BM_PacedCurrentVoltageTable)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SilentWaitCpu(benchmark::State &state)
{
    if (!g_rig || !g_rig->ok) {
        state.SkipWithError("no bench");
        return;
    }
    SynchTimeMs = 2000;
    double cpuMs = 0;
    double wallMs = 0;
    for (auto _ : state) {
        std::uint8_t type = 0;
        Fixed4 value;
        const double cpu0 = benchsupport::CpuMs(RUSAGE_SELF);
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(BmiReadVar(kSilentIndex, 463, type, value));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        wallMs += ms;
        cpuMs += benchsupport::CpuMs(RUSAGE_SELF) - cpu0;
        state.SetIterationTime(ms / 1000.0);
    }
    SynchTimeMs = 1000;
    state.counters["cpu_percent"] = wallMs > 0 ? 100.0 * cpuMs / wallMs : 0;
}
BENCHMARK(BM_SilentWaitCpu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The link's lines go to the program's CAN monitor, as the main window
// passes them.
class MonitorUi : public LinkUi {
public:
    bool monitorWantsLines() const override { return CANmonitorLoaded() && CANmonitor().monitorWantsLines(); }
    void monitorLine(const QString &line) override { CANmonitor().Log(line); }
};

constexpr std::uint32_t kFloodRate = 4500;
constexpr std::uint32_t kFloodId = 0x50F; // passes the acceptance filters, used by no BMI

// Arg: 0 monitor hidden, 1 shown, 2 shown and frozen. Each iteration takes
// the flood's frames for 2 s with frame waits (events run inside them, so
// the monitor's batches reach its list).
void BM_MonitorPerFrame(benchmark::State &state)
{
    if (!g_rig || !g_rig->ok) {
        state.SkipWithError("no bench");
        return;
    }
    MonitorUi ui;
    SetLinkUiSeam(&ui);
    frmCANmonitor &monitor = CANmonitor();
    monitor.chkFreeze->setChecked(state.range(0) == 2);
    if (state.range(0) == 0)
        monitor.hide();
    else
        monitor.show();
    can_frame frame{};
    frame.can_id = kFloodId;
    frame.can_dlc = 8;
    bmisim::Flood flood;
    SynchTimeMs = 100;
    CanFlush(false);
    flood.start(*g_rig->bench, frame, kFloodRate, 0);

    double cpuMs = 0;
    std::int64_t frames = 0;
    double wallMs = 0;
    for (auto _ : state) {
        const double cpu0 = benchsupport::CpuMs(RUSAGE_THREAD);
        const auto t0 = Clock::now();
        while (Clock::now() - t0 < std::chrono::seconds(2)) {
            std::int32_t id = 0;
            std::int16_t length = 0;
            bool timedOut = false;
            CanWaitFrame(id, length, timedOut);
            frames += !timedOut && id == std::int32_t(kFloodId) ? 1 : 0;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        wallMs += ms;
        cpuMs += benchsupport::CpuMs(RUSAGE_THREAD) - cpu0;
        state.SetIterationTime(ms / 1000.0);
    }
    flood.stop();
    monitor.hide();
    monitor.chkFreeze->setChecked(false);
    monitor.cmdClear_Click();
    SetLinkUiSeam(nullptr);
    SynchTimeMs = 1000;
    CanFlush(false);
    g_rig->bench->clearSeen();
    state.counters["frames_per_s"] = wallMs > 0 ? 1000.0 * double(frames) / wallMs : 0;
    state.counters["cpu_us_per_frame"] = frames > 0 ? 1000.0 * cpuMs / double(frames) : 0;
    state.counters["cpu_percent"] = wallMs > 0 ? 100.0 * cpuMs / wallMs : 0;
}
BENCHMARK(BM_MonitorPerFrame)
    ->ArgName("monitor_hidden0_shown1_frozen2")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char **argv) { return tarvo::benchsupport::RunWithRig(argc, argv, g_rig); }
