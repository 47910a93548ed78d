#pragma once
// A 64-bit fixed-point decimal with four decimal places: the type in which raw
// BMI values travel through the program. Kept exact so that 0.15 / 0.00001
// stays 15000 and never turns into 14999.999...

#include <cstdint>
#include <optional>

namespace tarvo {

class Fixed4 {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Fixed4() = default;
    constexpr Fixed4(int v) : m_units(std::int64_t(v) * Scale) {}
    constexpr Fixed4(std::int64_t v) : m_units(v * Scale) {}
    constexpr Fixed4(unsigned int v) : m_units(std::int64_t(v) * Scale) {}

    // The stored count of ten-thousandths.
    static constexpr Fixed4 fromUnits(std::int64_t units) { Fixed4 f; f.m_units = units; return f; }
    constexpr std::int64_t units() const { return m_units; }

    // Rounds at the fourth decimal, a half to the even neighbour; empty when
    // the value does not fit (or is not a number).
    static std::optional<Fixed4> fromDouble(double v);

    double toDouble() const { return double(m_units) / double(Scale); }
    // Truncated toward zero.
    constexpr std::int64_t truncated() const { return m_units / Scale; }
    constexpr bool isWhole() const { return m_units % Scale == 0; }

    friend constexpr bool operator==(Fixed4 a, Fixed4 b) { return a.m_units == b.m_units; }
    friend constexpr auto operator<=>(Fixed4 a, Fixed4 b) { return a.m_units <=> b.m_units; }
    friend constexpr Fixed4 operator+(Fixed4 a, Fixed4 b) { return fromUnits(a.m_units + b.m_units); }
    friend constexpr Fixed4 operator-(Fixed4 a, Fixed4 b) { return fromUnits(a.m_units - b.m_units); }
    constexpr Fixed4 operator-() const { return fromUnits(-m_units); }

private:
    std::int64_t m_units = 0;
};

} // namespace tarvo
