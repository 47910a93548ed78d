#pragma once
// The frame transports under the real drivers: raw SocketCAN sockets and the
// local test bus. The test bus is a Unix-domain SOCK_SEQPACKET socket served
// by a hub (the simulated BMI bench); every datagram is one frame laid out as
// Linux `struct can_frame` (16 bytes: 32-bit identifier in host order with
// the EFF/RTR/ERR flags of <linux/can.h>, length byte, three bytes unused,
// eight data bytes). The socket lives in a folder only its owner can enter.

#include <linux/can.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {

// ---- Addresses -----------------------------------------------------------

struct BusAddress {
    enum class Kind { None, SocketCan, TestBus };
    Kind kind = Kind::None;
    std::string name; // interface name, or the socket path of the test bus
};
// "unix:<path>" is the test bus; any other non-empty text names a SocketCAN
// interface. Blanks around the text are ignored.
BusAddress ParseBusAddress(const std::string &iface);

// ---- Acceptance filters (standard data frames only) ----------------------

struct IdFilter {
    std::uint32_t id = 0;
    std::uint32_t mask = 0; // bits of the 11-bit identifier that must match
};
// The fewest aligned blocks that cover first..last (inclusive, 11-bit).
std::vector<IdFilter> RangeToFilters(std::uint32_t first, std::uint32_t last);
// True for a standard data frame whose identifier one of the filters takes.
bool FiltersTake(const std::vector<IdFilter> &filters, const can_frame &frame);

// ---- One connection to a bus ---------------------------------------------

class CanBus {
public:
    virtual ~CanBus();
    // Readable while frames may wait; -1 once the connection is lost.
    virtual int fd() const = 0;
    // 0 when the frame went out, else an errno value.
    virtual int send(const can_frame &frame) = 0;
    // The acceptance filters; no filter at all takes no data frame.
    void setFilters(const std::vector<IdFilter> &filters);
    // Error frames (CAN_ERR_FLAG) are delivered while this is on.
    void setErrorFrames(bool on);
    // 1: a frame that passes the filters was taken; 0: nothing waits (or
    // 4096 datagrams were skipped: filtered out, no frame, or a frame of more
    // than 8 data bytes, which is never passed on); negative: -errno, the
    // connection failed (it stays failed).
    int receive(can_frame &frame);
    // Drops every frame that waits.
    void drain();
    // Datagrams dropped because they were no frame (not 16 bytes, or more
    // than 8 data bytes).
    std::uint64_t droppedDatagrams() const { return m_dropped; }

protected:
    // One raw datagram: 1 a frame taken, kNotAFrame a datagram that is no
    // frame was dropped, 0 none waiting, -errno on failure.
    static constexpr int kNotAFrame = 2;
    virtual int readRaw(can_frame &frame) = 0;
    std::uint64_t m_dropped = 0;
    virtual void applyFilters() {}
    std::vector<IdFilter> m_filters;
    bool m_errorFrames = false;
};

// Opens a connection; on failure returns nullptr with an errno value in err.
std::unique_ptr<CanBus> OpenCanBus(const BusAddress &address, int &err);

// ---- Interfaces ----------------------------------------------------------

// The kernel offers CAN sockets (socket(AF_CAN, SOCK_RAW, CAN_RAW) works).
bool CanSocketFamilyAvailable();
// The interface exists / the test bus socket exists.
bool BusPresent(const BusAddress &address);
// The interface is up / the hub accepts connections.
bool BusUp(const BusAddress &address);
// Makes the interface run at `bitrate`: true when it already does, has no bit
// timing (a virtual interface or the test bus) or could be set; otherwise
// false with a text for the user naming the command that sets it.
bool BusEnsureBitrate(const BusAddress &address, std::uint32_t bitrate, std::string &hint);
// Restarts a controller after bus-off (where permitted; errors are ignored).
void BusRestart(const BusAddress &address);
// The first CAN interface driven by peak_usb, else "can0".
std::string DefaultPeakInterface();

// ---- The test bus --------------------------------------------------------

// Checks that the folder exists, belongs to this user and that nobody else
// may enter it. False with a reason otherwise.
bool CheckPrivateFolder(const std::string &folder, std::string &why);
// Creates the folder (mode 0700) when missing, then checks it as above.
bool MakePrivateFolder(const std::string &folder, std::string &why);
// The folder part of a socket path.
std::string FolderOf(const std::string &path);

// The bit time of a standard data frame of `len` bytes without stuffing, in
// microseconds at `bitrate` bit/s (0 when bitrate is 0).
std::int64_t FrameTimeUs(int len, std::uint32_t bitrate);

} // namespace tarvo
