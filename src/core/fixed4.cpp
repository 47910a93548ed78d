#include "core/fixed4.h"

#include <cmath>

namespace tarvo {

std::optional<Fixed4> Fixed4::fromDouble(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    const double scaled = v * double(Scale);
    // Largest magnitude whose units fit a signed 64-bit integer.
    if (std::fabs(scaled) >= 9.2233720368547e18)
        return std::nullopt;
    // Round half to even; nearbyint uses the current rounding mode, which is
    // round-to-nearest-even unless someone changed it.
    return fromUnits(std::int64_t(std::nearbyint(scaled)));
}

} // namespace tarvo
