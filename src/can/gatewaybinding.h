#pragma once
// The seam to the Teq gateway's branch of the link (adapter codes 102 and
// 103). The link core calls it for every operation on those codes; the
// binding puts the frames it polls into the ring with CanRxPut and shows them
// in the monitor itself. The binding in force is the gateway link of
// gatewayteq.h unless a test installs another. The base class itself stands
// for a gateway that is not available: its check is false, opening and
// sending fail with status -1, and nothing is ever received.

#include <cstdint>
#include <memory>

namespace tarvo {

class GatewayBinding {
public:
    virtual ~GatewayBinding() = default;
    // The backing of the gateway link is there (the availability check).
    virtual bool available() { return false; }
    // Opens the link; the status goes into `status` (0 = success). The link
    // has rewritten CAN_BMI.log before a first open and keeps it for a
    // reopen, so the binding never rewrites it.
    virtual bool open(std::int32_t &status)
    {
        status = -1;
        return false;
    }
    // Closes the link; it may ask the user and keep a connected link.
    virtual bool close(std::int32_t &status)
    {
        status = 0;
        return true;
    }
    // True while the link is open (also after a close the user declined).
    virtual bool isOpen() const { return false; }
    // One frame of up to 8 bytes; `data` holds `length` bytes.
    virtual bool send(std::int32_t id, const std::uint8_t *data, int length, std::int32_t &status)
    {
        status = -1;
        return false;
    }
    // One long message of `length` bytes.
    virtual bool sendLong(const std::uint8_t *data, int length, std::int32_t &status)
    {
        status = -1;
        return false;
    }
    // Moves the frames the gateway holds into the ring (CanRxPut).
    virtual void poll() {}
    // The same for long messages (CanRxPut with isLong).
    virtual void pollLong() {}
    // One frame straight from the gateway into id, length and CanData.
    virtual bool readDirect(std::int32_t &id, std::int16_t &length, bool &noFrame)
    {
        noFrame = true;
        return false;
    }
    // A descriptor that becomes readable when something may have come, or -1.
    virtual int receiveFd() { return -1; }
};

// The binding in force; nullptr restores the gateway link.
GatewayBinding &GatewayBindingSeam();
void SetGatewayBindingSeam(std::shared_ptr<GatewayBinding> binding);

} // namespace tarvo
