// bmisim: serves the local test bus and plays the BMIs of a JSON file until
// it is interrupted.
//
//   bmisim <bus path> <bench file> [--bitrate N] [--trace]
//
// --bitrate paces the frames at N bit/s (0: no pacing; overrides the file);
// --trace prints every frame put on the bus.

#include "bmisim/bench.h"

#include <QCoreApplication>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: bmisim <bus path> <bench file> [--bitrate N] [--trace]\n");
    return 2;
}

void printFrame(const tarvo::bmisim::SeenFrame &seen)
{
    std::printf("%10.3f ms  %-6s %03X [%u]", double(seen.atUs) / 1000.0,
                seen.source == tarvo::bmisim::kBenchSource ? "bench" : ("c" + std::to_string(seen.source)).c_str(),
                unsigned(seen.frame.can_id & CAN_EFF_MASK), unsigned(seen.frame.can_dlc));
    for (int i = 0; i < seen.frame.can_dlc && i < 8; ++i)
        std::printf(" %02X", unsigned(seen.frame.data[i]));
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return usage();
    const std::string busPath = argv[1];
    const QString benchFile = QString::fromLocal8Bit(argv[2]);
    long bitrate = -1;
    bool trace = false;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trace") == 0) {
            trace = true;
        } else if (std::strcmp(argv[i], "--bitrate") == 0 && i + 1 < argc) {
            char *end = nullptr;
            bitrate = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || bitrate < 0 || bitrate > 1000000)
                return usage();
        } else {
            return usage();
        }
    }

    tarvo::bmisim::BenchConfig config;
    QString error;
    if (!tarvo::bmisim::LoadBenchConfig(benchFile, config, error)) {
        std::fprintf(stderr, "bmisim: %s\n", qPrintable(error));
        return 1;
    }
    if (bitrate >= 0)
        config.bitrate = std::uint32_t(bitrate);

    // The signals are taken by sigtimedwait below, in this thread only.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    tarvo::bmisim::Bench bench(std::move(config));
    std::string why;
    if (!bench.start(busPath, why)) {
        std::fprintf(stderr, "bmisim: %s\n", why.c_str());
        return 1;
    }
    std::printf("bmisim: serving %s (interface unix:%s)\n", busPath.c_str(), busPath.c_str());
    std::fflush(stdout);

    // The record is taken every tick, so that a long run does not grow it.
    const timespec tick{0, 200 * 1000 * 1000};
    while (sigtimedwait(&stopSignals, nullptr, &tick) < 0) {
        const auto seen = bench.takeSeen();
        if (!trace)
            continue;
        for (const auto &frame : seen)
            printFrame(frame);
        std::fflush(stdout);
    }
    bench.stop();
    return 0;
}
