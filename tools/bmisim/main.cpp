// bmisim: serves the local test bus and plays the BMIs of a JSON file until
// it is interrupted.
//
//   bmisim <bus path> <bench file> [--bitrate N] [--trace] [--gateway PORT]
//
// --bitrate paces the frames at N bit/s (0: no pacing; overrides the file);
// --trace prints every frame put on the bus;
// --gateway also plays the remote gateway on the bus: it listens on
// 127.0.0.1:PORT (0: a free port) and on a pseudo-terminal, and prints both.

#include "bmisim/bench.h"
#include "bmisim/gatewaysim.h"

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
    std::fprintf(stderr, "usage: bmisim <bus path> <bench file> [--bitrate N] [--trace] [--gateway PORT]\n");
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
    long gatewayPort = -1;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trace") == 0) {
            trace = true;
        } else if (std::strcmp(argv[i], "--gateway") == 0 && i + 1 < argc) {
            char *end = nullptr;
            gatewayPort = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || gatewayPort < 0 || gatewayPort > 65535)
                return usage();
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

    tarvo::bmisim::GatewaySim gateway;
    if (gatewayPort >= 0) {
        if (!gateway.start(busPath, std::uint16_t(gatewayPort), why)) {
            std::fprintf(stderr, "bmisim: gateway: %s\n", why.c_str());
            bench.stop();
            return 1;
        }
        std::printf("bmisim: gateway on TCP 127.0.0.1:%u and serial %s\n", unsigned(gateway.tcpPort()),
                    gateway.ptyPath().c_str());
    }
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
    if (gatewayPort >= 0)
        gateway.stop();
    bench.stop();
    return 0;
}
