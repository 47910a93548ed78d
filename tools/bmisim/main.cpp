// bmisim: serves the local test bus and plays the BMIs of a JSON file until
// it is interrupted.
//
//   bmisim <bus path> <bench file> [--bitrate N] [--trace] [--gateway PORT]
//          [--flood RATE [--flood-for SECONDS] [--flood-id ID]] [--dictionary]
//
// --bitrate paces the frames at N bit/s (0: no pacing; overrides the file);
// --trace prints every frame put on the bus;
// --gateway also plays the remote gateway on the bus: it listens on
// 127.0.0.1:PORT (0: a free port) and on a pseudo-terminal, and prints both;
// --flood puts RATE frames a second (1 to 100000) on the bus for SECONDS
// (default 10; 0: until interrupted), all with identifier ID (hexadecimal,
// default 50F: the program's acceptance filters let it through and no BMI
// uses it) and the data bytes 00 to 07, to watch a busy bus;
// --dictionary gives every BMI each variable of the program's dictionary that
// the file does not give, with its levels and a value within its range.

#include "bmisim/bench.h"
#include "bmisim/dictionaryfill.h"
#include "bmisim/flood.h"
#include "bmisim/gatewaysim.h"

#include <QCoreApplication>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: bmisim <bus path> <bench file> [--bitrate N] [--trace] [--gateway PORT]\n"
                         "              [--flood RATE [--flood-for SECONDS] [--flood-id ID]] [--dictionary]\n");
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
    bool dictionary = false;
    long gatewayPort = -1;
    long floodRate = 0;
    long floodSeconds = 10;
    long floodId = 0x50F;
    // A number from the next argument within [low, high], or false.
    const auto number = [&](int &i, int base, long low, long high, long &out) {
        if (i + 1 >= argc)
            return false;
        char *end = nullptr;
        out = std::strtol(argv[++i], &end, base);
        return *argv[i] != '\0' && *end == '\0' && out >= low && out <= high;
    };
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trace") == 0) {
            trace = true;
        } else if (std::strcmp(argv[i], "--dictionary") == 0) {
            dictionary = true;
        } else if (std::strcmp(argv[i], "--gateway") == 0 && i + 1 < argc) {
            char *end = nullptr;
            gatewayPort = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || gatewayPort < 0 || gatewayPort > 65535)
                return usage();
        } else if (std::strcmp(argv[i], "--flood") == 0) {
            if (!number(i, 10, 1, 100000, floodRate))
                return usage();
        } else if (std::strcmp(argv[i], "--flood-for") == 0) {
            if (!number(i, 10, 0, 86400, floodSeconds))
                return usage();
        } else if (std::strcmp(argv[i], "--flood-id") == 0) {
            if (!number(i, 16, 0, 0x7FF, floodId))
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
    if (dictionary)
        tarvo::bmisim::AddDictionaryVariables(config.bmis);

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
    tarvo::bmisim::Flood flood;
    if (floodRate > 0) {
        can_frame frame{};
        frame.can_id = canid_t(floodId);
        frame.can_dlc = 8;
        for (int i = 0; i < 8; ++i)
            frame.data[i] = std::uint8_t(i);
        flood.start(bench, frame, std::uint32_t(floodRate), std::int64_t(floodSeconds) * 1000);
        std::printf("bmisim: flooding %ld frames/s on %03lX for %s\n", floodRate, floodId,
                    floodSeconds > 0 ? (std::to_string(floodSeconds) + " s").c_str() : "ever");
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
    flood.stop();
    if (gatewayPort >= 0)
        gateway.stop();
    bench.stop();
    return 0;
}
