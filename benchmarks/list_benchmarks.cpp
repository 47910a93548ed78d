// Benchmarks of the list windows' read cycle against the simulated bench:
//
//   BM_DirectCycle   one direct read of 16 BMIs x 20 simple 16-bit rows, the
//                    bench pacing frames at 500 kbit/s; bus_ratio = wall time /
//                    bus time of the same frames (a 2-byte request and a
//                    5-byte answer: 150 bits, 0.30 ms a pair; 320 pairs 96 ms)
//   BM_GatewayCycle  the same grid over the bench's gateway on TCP loopback,
//                    packed sets of up to 30 requests (0) or row by row (1);
//                    messages per cycle, and the ratio of the wall time to the
//                    bench's answer time (the bus time of the frames the
//                    gateway exchanges with the BMIs for the cycle)
//
// Target: the direct cycle's median bus_ratio within 1.15.

#include "acquisition/gridread.h"
#include "bmisim/bench.h"
#include "bmisim/gatewaysim.h"
#include "can/canbus.h"
#include "can/canlink.h"
#include "can/gatewaybinding.h"
#include "can/gatewayteq.h"
#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "dictionary/datapool.h"

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QTimer>

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace tarvo;

constexpr int kBmis = 16;
constexpr int kRows = 20;
constexpr std::uint32_t kBitrate = 500000;

// Shows nothing, reads to the end.
class NullSink : public GridReadSink {
public:
    int failed = 0;
    void cellRead(int, int, const CellRead &read) override { failed += read.ok() ? 0 : 1; }
    bool stopRequested() override { return false; }
};

using benchsupport::Median;

// Twenty simple 16-bit variables of the parameters page (no composite, no
// byte pair).
ReadGrid benchGrid()
{
    ReadGrid grid;
    for (const BmiVarPtr &v : *colParameters) {
        if (grid.rows() == kRows)
            break;
        if (v->BMIvarNhandle == 0 && (v->BMIvarType == BmiTypeS16 || v->BMIvarType == BmiTypeU16)) {
            grid.pageKeys.push_back(QStringLiteral("PARAMETERS"));
            grid.tags.push_back(v->Key());
        }
    }
    for (int i = 0; i < kBmis; ++i)
        grid.bmiIndices.push_back(std::int16_t(i));
    return grid;
}

// The bench with 16 BMIs holding the grid's variables, and the link.
struct Rig {
    QTemporaryDir dir;
    std::unique_ptr<bmisim::Bench> bench;
    bmisim::GatewaySim gateway;
    std::string bus;
    ReadGrid grid;
    bool ok = false;

    Rig()
    {
        SetProgramDir(dir.path());
        InitDataPool();
        grid = benchGrid();
        bmisim::BenchConfig config;
        for (int n = 1; n <= kBmis; ++n) {
            bmisim::SimBmi bmi = bmisim::IdentityBmi(n, 0x31, n);
            for (const QString &tag : grid.tags)
                bmi.variables[std::uint16_t(tag.mid(1).toInt())] = {bmisim::kTypeU16, 100 + n, 0, 2};
            config.bmis.push_back(bmi);
        }
        bench = std::make_unique<bmisim::Bench>(config);
        std::string error;
        bus = dir.filePath(QStringLiteral("bus")).toStdString();
        if (!bench->start(bus, error)) {
            std::fprintf(stderr, "bench: %s\n", error.c_str());
            return;
        }
        SystemType = 5; // multi-BMI, 500 kbit/s
        MultiBmiSystem = true;
        BmiRetries = 0;
        SynchTimeMs = 1000;
        AccessLevel = 2;
        BmiSwVersion.fill(0x31);
        ok = grid.rows() == kRows;
        if (!ok)
            std::fprintf(stderr, "only %d simple 16-bit variables\n", grid.rows());
    }
    ~Rig()
    {
        CanClose();
        gateway.stop();
        bench->stop();
        ReleaseDataPool();
    }
    bool openDirect()
    {
        if (CanHardwareType == 3)
            return true;
        CanClose();
        SetCanInterfaceOverride(QString::fromStdString("unix:" + bus));
        CanHardwareType = 3;
        return CanOpen() && bench->waitForClients(1, 2000);
    }
    // The gateway joins the bus only now, so the direct cycle shares the bus
    // with no other client.
    bool openGateway()
    {
        if (CanHardwareType == 103)
            return true;
        std::string error;
        if (!gateway.start(bus, 0, error)) {
            std::fprintf(stderr, "gateway: %s\n", error.c_str());
            return false;
        }
        CanClose();
        SetCanInterfaceOverride(QString());
        SetGatewayBindingSeam(nullptr);
        TeqConnected = false;
        CanHardwareType = 103;
        TeqLinkKind = QStringLiteral("TCPIP");
        TeqPortParam = QString::number(gateway.tcpPort());
        TeqPhoneNumber = QStringLiteral("+390551234");
        return CanOpen();
    }
};

Rig *g_rig = nullptr;

void BM_DirectCycle(benchmark::State &state)
{
    if (!g_rig || !g_rig->ok || !g_rig->openDirect()) {
        state.SkipWithError("no bench");
        return;
    }
    g_rig->bench->setBitrate(kBitrate);
    const double busUs = double(kBmis * kRows) * double(FrameTimeUs(2, kBitrate) + FrameTimeUs(5, kBitrate));
    int failed = 0;
    const auto ratios = benchsupport::TimeAgainstBus(state, busUs, [] {}, [&] {
        NullSink sink;
        CommBusy = true;
        ReadGridDirect(g_rig->grid, sink);
        CommBusy = false;
        failed += sink.failed;
    });
    g_rig->bench->setBitrate(0);
    g_rig->bench->clearSeen();
    benchsupport::ReportBusRatio(state, busUs, ratios);
    state.counters["failed_cells"] = failed;
}
BENCHMARK(BM_DirectCycle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_GatewayCycle(benchmark::State &state)
{
    if (!g_rig || !g_rig->ok || !g_rig->openGateway()) {
        state.SkipWithError("no gateway");
        return;
    }
    g_rig->bench->setBitrate(kBitrate);
    const bool rowByRow = state.range(0) == 1;
    // The gateway asks each BMI for each cell on the bus: one request and
    // one answer frame per cell.
    const double busUs = double(kBmis * kRows) * double(FrameTimeUs(2, kBitrate) + FrameTimeUs(5, kBitrate));
    int failed = 0;
    double messages = 0;
    const auto ratios = benchsupport::TimeAgainstBus(state, busUs, [] {}, [&] {
        NullSink sink;
        BatchedReadStats stats;
        CommBusy = true;
        ReadGridBatched(g_rig->grid, sink, rowByRow, &stats);
        CommBusy = false;
        failed += sink.failed;
        messages = stats.exchanges;
    });
    g_rig->bench->setBitrate(0);
    state.counters["messages"] = messages;
    state.counters["answer_ms"] = busUs / 1000.0;
    state.counters["answer_ratio"] = Median(ratios);
    state.counters["failed_cells"] = failed;
}
BENCHMARK(BM_GatewayCycle)
    ->ArgName("row_by_row")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

int main(int argc, char **argv) { return tarvo::benchsupport::RunWithRig(argc, argv, g_rig); }
