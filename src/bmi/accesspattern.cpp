/*
 * Reads a level's access pattern from the secrets file and parses its 16 hexadecimal digits, two
 * per byte. The first pair goes to byte 0 and the high digit comes first, so "0A" at the start
 * gives byte 0 = 0x0A.
 */
#include "bmi/accesspattern.h"

#include "core/secrets.h"

#include <QString>

namespace tarvo {

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

bool ReadAccessPattern(int level, std::array<std::uint8_t, 8> &pattern)
{
    // Cleared first so that every false return leaves the pattern all zero.
    pattern = {};
    if (level < 0 || level > 2)
        return false;
    std::optional<QString> text = ReadSecret(QStringLiteral("Bus"), QStringLiteral("AccessPattern%1").arg(level));
    if (!text)
        return false;
    QString digits = text->trimmed();
    // Whitespace around the digits is trimmed away; any other non-hexadecimal character fails the
    // parse.
    bool ok = digits.size() == 16;
    std::array<std::uint8_t, 8> bytes{};
    for (int i = 0; ok && i < 8; ++i) {
        const int hi = hexDigit(digits[2 * i]);
        const int lo = hexDigit(digits[2 * i + 1]);
        ok = hi >= 0 && lo >= 0;
        bytes[std::size_t(i)] = std::uint8_t(ok ? hi << 4 | lo : 0);
    }
    // Do not leave the pattern's text lying around longer than needed.
    digits.fill(QLatin1Char('0'));
    text->fill(QLatin1Char('0'));
    if (!ok)
        return false;
    pattern = bytes;
    // The local copy is zeroed, so the parsed bytes remain only in the caller's array.
    bytes = {};
    return true;
}

} // namespace tarvo
