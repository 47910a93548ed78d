#pragma once
// The access patterns of the three access levels: the 8-byte codes that the
// BMIs check before they grant a level. They are secrets kept in the secrets
// file, section [Bus], keys AccessPattern0, AccessPattern1 and
// AccessPattern2, each 16 hexadecimal digits (byte 0 first). They are read
// only when a log-in needs them and are never logged, shown or kept.

#include <array>
#include <cstdint>

namespace tarvo {

// The pattern of a level 0..2. False (pattern all zero) when the level has
// none: another level, the secrets file unusable, the key missing, or its
// value not exactly 16 hexadecimal digits.
bool ReadAccessPattern(int level, std::array<std::uint8_t, 8> &pattern);

} // namespace tarvo
