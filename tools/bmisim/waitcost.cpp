// bmisim_waitcost: what an idle frame wait costs. Opens the link over the
// local test bus to a bench serving in a thread, waits for a frame that never
// comes, and prints the wall time and the processor time of the wait.
//
//   bmisim_waitcost [wait ms, default 10000] [--peak]
//
// Run it under `/usr/bin/time -v` to see the whole process as well.

#include "core/globals.h"
#include "core/utilities.h"
#include "bmisim/bench.h"
#include "can/canlink.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int waitMs = 10000;
    bool peak = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--peak") == 0)
            peak = true;
        else
            waitMs = std::atoi(argv[i]);
    }
    if (waitMs < 10 || waitMs > 10000) {
        std::fprintf(stderr, "usage: bmisim_waitcost [wait ms 10..10000] [--peak]\n");
        return 2;
    }

    QTemporaryDir dir;
    tarvo::SetProgramDir(dir.path());
    const std::string busPath = dir.filePath(QStringLiteral("bus")).toStdString();
    tarvo::bmisim::Bench bench;
    std::string error;
    if (!bench.start(busPath, error)) {
        std::fprintf(stderr, "bmisim_waitcost: %s\n", error.c_str());
        return 1;
    }
    tarvo::SetCanInterfaceOverride(QString::fromStdString("unix:" + busPath));
    tarvo::CanHardwareType = peak ? 101 : 3;
    tarvo::SynchTimeMs = std::int16_t(waitMs);
    if (!tarvo::CanOpen()) {
        std::fprintf(stderr, "bmisim_waitcost: the link did not open (status %d)\n", tarvo::CanStatus);
        return 1;
    }

    std::int32_t id = 0;
    std::int16_t length = 0;
    bool timedOut = false;
    const double cpuBefore = cpuMs();
    const auto start = std::chrono::steady_clock::now();
    tarvo::CanWaitFrame(id, length, timedOut);
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpuMs() - cpuBefore;

    tarvo::CanClose();
    bench.stop();
    std::printf("%s wait of %d ms: timed out %s, wall %.1f ms, processor %.1f ms (%.3f %% of one core)\n",
                peak ? "PEAK" : "Vector", waitMs, timedOut ? "yes" : "no", wallMs, cpu, 100.0 * cpu / wallMs);
    return timedOut ? 0 : 1;
}
