#include "bmisim/dictionaryfill.h"

#include "bmi/bmivaraccess.h"
#include "dictionary/datapool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <tuple>

namespace tarvo::bmisim {

namespace {

std::pair<std::int64_t, std::int64_t> typeBounds(std::uint8_t type)
{
    switch (type) {
    case kTypeBit: return {0, 1};
    case kTypeU8: return {0, 255};
    case kTypeS16: return {-32768, 32767};
    case kTypeU16: return {0, 65535};
    case kTypeS32: return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    case kTypeU32: return {0, std::numeric_limits<std::uint32_t>::max()};
    default: return {0, 0};
    }
}

// A level that allows more: the lower one, where -1 allows nothing.
int moreOpen(int a, int b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return std::min(a, b);
}

// What the lists that name one handle say about it together.
struct Merged {
    SimVariable var;
    std::int64_t low = 0;
    std::int64_t high = 0;
    bool ranged = false;
};

// Narrows the bounds by one definition's range, when it gives one.
void narrow(Merged &m, const clsBMIvar &def)
{
    if (!(def.BMIvarUpperRange > def.BMIvarLowerRange))
        return;
    m.low = std::max(m.low, std::int64_t(std::ceil(def.BMIvarLowerRange)));
    m.high = std::min(m.high, std::int64_t(std::floor(def.BMIvarUpperRange)));
    m.ranged = true;
}

// A whole value inside every range given and the type, varied by handle so
// that a page does not show one number on every row.
std::int64_t pickValue(std::uint16_t handle, const Merged &m)
{
    // Without a range: small values from 0 up, as a live BMI mostly shows.
    const std::int64_t low = m.ranged ? m.low : std::max<std::int64_t>(m.low, 0);
    const std::int64_t high = m.ranged ? m.high : std::min(m.high, low + 99);
    if (high < low) // ranges that do not meet: the lowest value of the type
        return typeBounds(m.var.type).first;
    return low + (std::int64_t(handle) * 7) % (high - low + 1);
}

} // namespace

void AddDictionaryVariables(std::vector<SimBmi> &bmis)
{
    const bool built = DataPoolBuilt();
    if (!built)
        InitDataPool();

    // Every handle once, merged over the lists that name it.
    std::map<std::uint16_t, Merged> found;
    std::map<std::uint16_t, std::uint16_t> partOwners;
    const VarListPtr lists[] = {colRealTime,       colSetup,          colLifeData,   colParameters,
                                colMonitoring,     colIOTesting,      colDiagnostic, colOther,
                                colMonitoringUI,   colMonitoringTemp, colMonitoringMisc, colErrorStack,
                                colDatabaseV20Vars, colBatteryDataVars};
    for (const VarListPtr &list : lists) {
        if (!list)
            continue;
        for (const BmiVarPtr &def : *list) {
            if (def->BMIvarHandle < 0 || def->BMIvarHandle + def->BMIvarNhandle > 0xFFFF)
                continue;
            const auto handle = std::uint16_t(def->BMIvarHandle);
            auto [it, fresh] = found.try_emplace(handle);
            Merged &m = it->second;
            if (fresh) {
                m.var = SimVariable{std::uint8_t(def->BMIvarType), 0, def->BMIvarReadLevel, def->BMIvarWriteLevel};
                std::tie(m.low, m.high) = typeBounds(m.var.type);
            } else {
                m.var.readLevel = moreOpen(m.var.readLevel, def->BMIvarReadLevel);
                m.var.writeLevel = moreOpen(m.var.writeLevel, def->BMIvarWriteLevel);
            }
            narrow(m, *def);
            // The parts of a composite: bytes read and written with it.
            for (int j = 1; j <= def->BMIvarNhandle; ++j)
                partOwners.try_emplace(std::uint16_t(handle + j), handle);
        }
    }
    std::map<std::uint16_t, SimVariable> fill;
    for (auto &[handle, m] : found) {
        m.var.value = pickValue(handle, m);
        fill.emplace(handle, m.var);
    }
    // A part is a byte of its own with its composite's levels.
    for (const auto &[handle, owner] : partOwners) {
        const SimVariable &whole = found.at(owner).var;
        fill.try_emplace(handle, SimVariable{kTypeU8, 1, whole.readLevel, whole.writeLevel});
    }

    // The upper bytes newer software keeps under handles of their own, read
    // and written with their variable.
    for (const auto &[handle, m] : found)
        if (const std::int32_t upper = UpperByteHandle(handle, 0xFF); upper > 0 && upper <= 0xFFFF)
            fill.try_emplace(std::uint16_t(upper), SimVariable{kTypeU8, 0, m.var.readLevel, m.var.writeLevel});

    for (SimBmi &bmi : bmis)
        for (const auto &[handle, var] : fill)
            bmi.variables.try_emplace(handle, var);

    if (!built)
        ReleaseDataPool();
}

} // namespace tarvo::bmisim
