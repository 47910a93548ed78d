/*
 * Scales values between raw and engineering units with a multiplier and a divisor, skipping either
 * one when it is 0. It also checks raw values against the limits, gives the type maxima and builds
 * the H-keys.
 */
#include "model/bmivar.h"

#include <cmath>

namespace tarvo {

bool clsBMIvar::RawToEng(double &value) const
{
    // Raw to engineering multiplies, then divides: with mulTo 0 and divTo 10, raw 463 gives 46.3.
    // EngToRaw undoes the two steps in reverse order.
    double v = value;
    if (BMIvarMulTo != 0)
        v *= BMIvarMulTo;
    if (BMIvarDivTo != 0)
        v /= BMIvarDivTo;
    // An infinite or NaN result leaves value untouched.
    if (!std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool clsBMIvar::EngToRaw(double &value) const
{
    double v = value;
    if (BMIvarDivTo != 0)
        v *= BMIvarDivTo;
    if (BMIvarMulTo != 0)
        v /= BMIvarMulTo;
    if (!std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool clsBMIvar::InRange(double raw) const
{
    // Limits not in order, 0 and 0 included, mean no limit.
    if (!(BMIvarUpperRange > BMIvarLowerRange))
        return true;
    return raw >= BMIvarLowerRange && raw <= BMIvarUpperRange;
}

std::optional<double> clsBMIvar::TypeMaximum(std::int16_t type)
{
    switch (type) {
    case BmiTypeU8: return 255.0;
    case BmiTypeS16: return 32767.0;
    case BmiTypeU16: return 65535.0;
    case BmiTypeS32: return 2147483647.0;
    case BmiTypeU32: return 4294967295.0;
    default: return std::nullopt;
    }
}

QString clsBMIvar::HandleKey(std::int32_t handle)
{
    return QLatin1Char('H') + QString::number(handle).rightJustified(4, QLatin1Char('0'));
}

} // namespace tarvo
