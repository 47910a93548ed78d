#pragma once
// One received frame as the protocol decoders see it, shared by the BMI
// protocol sources.

#include <array>
#include <cstdint>

namespace tarvo {

// A frame taken from the receive ring: identifier, length and data bytes.
// Bytes beyond the frame's length read as 0, never as what an earlier frame
// left in the shared frame buffer.
struct BmiFrame {
    std::int32_t id = 0;
    std::int16_t length = 0;
    std::array<std::uint8_t, 8> data{};
};

// Waits (CanWaitFrame, up to SynchTimeMs) for the next frame; false when
// none came.
bool BmiTakeFrame(BmiFrame &frame);

// The BMI index of a BMI number: number - 1, and 0 for 0 or less.
inline int BmiIndexOfNumber(int number) { return number - 1 < 0 ? 0 : number - 1; }

// The software version byte of a BMI index; 0 outside 0..15.
std::uint8_t BmiVersionOfIndex(int index);

} // namespace tarvo
