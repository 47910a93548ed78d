#pragma once
// The set-up window's Start, after the window's own part: the start comment,
// the target dialog and, when the target is confirmed, the run window. The
// set-up window hands over what its list and controls hold as plain data and
// a maker of the sampler that reads its list (direct or batched); it sets
// its Tag and disables its Start button around the call.

#include "acquisition/acqdatafile.h"
#include "acquisition/acqrun.h"

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace tarvo {

struct AcqStartRequest {
    // The period slider, in whole seconds.
    int periodSeconds = 3;
    // The main window's "Refresh during acquisition" tick.
    bool refresh = false;
    // The BMIs of the last scan (bit n = BMI n, bit 0 a single BMI).
    std::uint32_t presentMask = 0;
    // The list's variable rows and BMI columns.
    AcqLayout layout;
    // Makes the sampler of the run, once the target is confirmed.
    std::function<std::unique_ptr<AcqSampler>()> makeSampler;
    // The run's drain of the link; the default empties the CAN receive buffer.
    std::function<void()> drainLink;
    QWidget *parent = nullptr;
};

enum class AcqStartOutcome {
    NoValues,  // the list has no rows: "No values!"
    Cancelled, // the target dialog was left without Ok: nothing written, no run
    Ran,       // the run window was shown and has closed
};

// Start: "No values!" for a list without rows; the start comment (its
// outcome does not stop the start); the target dialog; on its Ok
// [Acquisition] Frequency and LastFile are written and the run window runs
// modally until it closes.
AcqStartOutcome RunAcquisitionStart(const AcqStartRequest &request);

} // namespace tarvo
