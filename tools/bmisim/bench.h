#pragma once
// The simulated BMI bench: serves the local test bus as a hub and plays up to
// 16 BMIs on it.
//
// - Hub: every frame a client sends goes to every other client (never back
//   to its sender) and to the BMIs; the BMIs' answers go to every client.
// - Bus: all frames pass one queue; with a bit rate set, each frame occupies
//   the bus for its bit time and the next one waits, as on a real bus.
// - Recording: every frame put on the bus is kept with its time and source.
// - The access-level exchange: a request on 0x500 that carries the access
//   pattern of a level (BenchConfig::accessPatterns) logs every BMI in at that
//   level and each BMI that is not silent answers 0x510 with it; eight zero
//   bytes log all BMIs out. Each BMI refuses reads and writes by the level it
//   granted.
// - Misbehaviour per BMI (silent, wrong answers, late answers) and floods.
//
// It serves in a thread of its own; every member may be called from any
// thread.

#include "bmisim/benchconfig.h"
#include "bmisim/simbmi.h"

#include <linux/can.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::bmisim {

constexpr int kBenchSource = 0; // source number of the bench's own frames

struct SeenFrame {
    std::int64_t atUs = 0; // microseconds since the bench was made
    int source = 0;        // client number (1, 2, ...) or kBenchSource
    can_frame frame{};
};

class Bench {
public:
    // Answers to a request frame before the BMIs' own rules; true when the
    // hook took the frame (its answers, possibly none, are sent instead).
    using RequestHook = std::function<bool(SimBmi &bmi, const can_frame &request, std::vector<can_frame> &answers)>;
    // Decides an access-level request (0x500) in place of the patterns: the
    // level to grant, -1 to log out, or nothing to leave it unanswered.
    using AccessHook = std::function<std::optional<int>(const can_frame &request)>;

    explicit Bench(BenchConfig config = {});
    ~Bench();
    Bench(const Bench &) = delete;
    Bench &operator=(const Bench &) = delete;

    // Makes the bus socket (creating its folder with mode 0700 when missing)
    // and serves it in a thread of its own. False with a reason on failure.
    bool start(const std::string &busPath, std::string &error);
    // Stops serving, closes every connection and removes the socket.
    void stop();
    std::string busPath() const;

    // ---- Behaviour ---------------------------------------------------------
    // Adds (or replaces) the BMI of an index 0..15; it takes the level the
    // bench granted last.
    void addBmi(const SimBmi &bmi);
    // A copy of the BMI of an index (its variables, tables, EEPROM records
    // and what it recorded), or nothing.
    std::optional<SimBmi> bmi(int index) const;
    // Changes the BMI of an index in place (nothing when there is none).
    void update(int index, const std::function<void(SimBmi &)> &change);
    void setFault(int index, Fault fault);
    void setAnswerDelay(int index, int ms);
    void setVariable(int index, std::uint16_t handle, const SimVariable &var);
    std::optional<SimVariable> variable(int index, std::uint16_t handle) const;
    // 0: no pacing.
    void setBitrate(std::uint32_t bitrate);
    // Every BMI's granted level, as an exchange would leave it.
    void setAccessLevel(int level);
    // The level the last exchange (or setAccessLevel) decided.
    int accessLevel() const;
    // The level one BMI granted; -2 when there is no such BMI.
    int accessLevelOf(int index) const;
    void setAccessPatterns(const AccessPatterns &patterns);
    void setRequestHook(RequestHook hook);
    void setAccessHook(AccessHook hook);
    // Puts one frame of the bench on the bus.
    void inject(const can_frame &frame);
    // Puts `count` copies of the frame on the bus, as fast as the pace allows.
    void flood(const can_frame &frame, int count);

    // ---- Recording ---------------------------------------------------------
    std::vector<SeenFrame> seen() const;
    void clearSeen();
    // Hands the record over and starts a new one.
    std::vector<SeenFrame> takeSeen();
    // Waits (at most timeoutMs) until a recorded frame satisfies `match`.
    bool waitFor(const std::function<bool(const SeenFrame &)> &match, int timeoutMs,
                 SeenFrame *found = nullptr) const;
    int clientCount() const;
    bool waitForClients(int count, int timeoutMs) const;
    // Frames a client lost because it did not read them in time.
    std::uint64_t droppedFrames() const;
    // Microseconds on the bench's clock.
    std::int64_t nowUs() const;

    // Frames queued for one client beyond this are dropped.
    static constexpr std::size_t kMaxClientQueue = 65536;

private:
    struct Client {
        int fd = -1;
        int number = 0;
        std::deque<can_frame> out;
    };
    struct BusItem {
        can_frame frame{};
        int source = kBenchSource;
        std::int64_t endUs = -1;   // when the frame has left the bus (paced)
        std::int64_t readyUs = -1; // when it was ready to go (-1: when first seen)
    };

    bool open(const std::string &busPath, std::string &error);
    void serve();
    void closeAll();
    // All below run with m_mutex held.
    void releaseDue(std::int64_t now);
    // `endUs` is when the frame left the bus: the BMIs' answers are ready
    // from then on, however late the bench's thread woke up.
    void deliver(const can_frame &frame, int source, std::int64_t now, std::int64_t endUs);
    void answer(const can_frame &request, std::int64_t readyUs);
    void answerAccess(const can_frame &request, std::int64_t readyUs);
    std::optional<int> decideAccess(const can_frame &request) const;
    void queueAnswer(const can_frame &frame, int delayMs, std::int64_t readyUs);
    void flushClient(Client &client);
    std::int64_t nextDeadline(std::int64_t now) const;
    void wake();

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::array<std::optional<SimBmi>, 16> m_bmis;
    std::uint32_t m_bitrate = 0;
    int m_level = 2;
    AccessPatterns m_patterns;
    RequestHook m_requestHook;
    AccessHook m_accessHook;

    std::string m_path;
    int m_listenFd = -1;
    std::atomic<int> m_wakeFd{-1};
    std::vector<Client> m_clients;
    int m_nextClient = 1;
    std::deque<BusItem> m_bus;
    std::int64_t m_busFreeAtUs = 0;
    std::multimap<std::int64_t, can_frame> m_scheduled;
    std::vector<SeenFrame> m_seen;
    std::uint64_t m_dropped = 0;

    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    const std::int64_t m_originNs;
};

} // namespace tarvo::bmisim
