#pragma once
// clsBMIvar: the definition of one BMI variable, with its scaling between raw
// and engineering values and its display and edit texts.

#include "core/fixed4.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tarvo {

// BMI data-type codes.
enum BmiType : std::int16_t {
    BmiTypeBit = 0,
    BmiTypeU8 = 2,
    BmiTypeS16 = 4,
    BmiTypeU16 = 6,
    BmiTypeS32 = 8,
    BmiTypeU32 = 10,
};

class clsBMIvar {
public:
    // ---- Conversions ----
    // Raw value to display text; empty when a conversion does not fit.
    std::optional<QString> BuildOutput(Fixed4 raw) const;
    // Edited text to raw value (rounded at the fourth decimal); for composites
    // it also fills MultiPartValue, and only when every part converted.
    // Empty when the text does not convert.
    std::optional<Fixed4> BuildValue(const QString &text) const;
    // Scaling in place; false on overflow or an invalid result.
    bool RawToEng(double &value) const;
    bool EngToRaw(double &value) const;
    // The range rule: true when raw may be written.
    bool InRange(double raw) const;
    // The largest value of the type, or empty for other types.
    static std::optional<double> TypeMaximum(std::int16_t type);

    // ---- Fields ----
    QString BMIvarName;
    std::int32_t BMIvarHandle = 0;
    std::int16_t BMIvarNhandle = 0;
    std::int16_t BMIvarType = BmiTypeU8;
    std::int16_t BMIvarReadLevel = -1;
    std::int16_t BMIvarWriteLevel = -1;
    QString BMIvarTooltip;
    QString BMIvarUnit;
    double BMIvarDivTo = 0;
    double BMIvarMulTo = 0;
    double BMIvarLowerRange = 0;
    double BMIvarUpperRange = 0;
    QString BMIvarFormat;
    Fixed4 BMIvarLastValue;
    bool BMIdynPassword = false;

    // The collection key: "H" and the handle in four digits.
    QString Key() const { return HandleKey(BMIvarHandle); }
    static QString HandleKey(std::int32_t handle);
};

} // namespace tarvo
