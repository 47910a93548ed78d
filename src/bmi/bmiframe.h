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

// Waits (up to SynchTimeMs) for the next frame; false when none came. An
// answer of a BMI other than `expectIndex` (-1: none expected) that still
// owes answers is one of those, late: it is counted and passed over, and the
// wait goes on for the rest of its time.
bool BmiTakeFrame(BmiFrame &frame, int expectIndex = -1);

// ---- Answers a BMI still owes ----------------------------------------------
// An answer names no request (a table answer not even its entry), so an
// answer that comes after its wait would be taken for the next request to
// its BMI. Each BMI index therefore counts the answers it owes: a request
// sent adds one, an answer frame taken from it (by a wait or a drain) takes
// one off. Before the next request to a BMI that owes answers, they are
// drained: frames are taken (and dropped) until the BMI owes nothing or until
// one frame wait after the last request's own wait has passed, when what is
// still owed counts as lost. A BMI that answers in time owes nothing and
// pays nothing. The count belongs to one opening of the link (CanOpen).

// Before a request to the BMI of `index` goes out.
void BmiSettleOwedAnswers(int index);
// After a request that the BMI of `index` answers has gone out; its wait
// lasts `pauseMs` more than a frame wait.
void BmiNoteRequestSent(int index, int pauseMs = 0);

// The answers one sender still waits for: a BMI's answer frames, or the
// gateway's long answers. Each owed answer is given up at a time of its own
// request; the last request's time stands for all.
class OwedAnswers {
public:
    // A request went out; its answer counts as lost from `givenUpAt`
    // (ElapsedMs) on.
    void sent(std::int64_t givenUpAt);
    // An answer came: true when one was owed.
    bool take();
    bool any();
    // Milliseconds until what is owed counts as lost; 0 once it does.
    int msLeft();
    // What is still owed counts as lost.
    void forget();

private:
    // A new opening of the link starts with nothing owed.
    void sameOpening();

    int m_count = 0;
    std::int64_t m_givenUpAt = 0;
    std::uint32_t m_opening = 0;
};

// The BMI index of a BMI number: number - 1, and 0 for 0 or less.
inline int BmiIndexOfNumber(int number) { return number - 1 < 0 ? 0 : number - 1; }

// The software version byte of a BMI index; 0 outside 0..15.
std::uint8_t BmiVersionOfIndex(int index);

} // namespace tarvo
