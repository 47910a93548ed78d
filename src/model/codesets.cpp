/*
 * Maps numeric codes to fixed texts and back for disconnection reasons, BMI communication errors
 * and charger types. The constant tables are built on first use. Unknown codes fall back to a
 * default text, or to an empty one for errors, and unknown texts give an empty result.
 */
#include "model/codesets.h"

#include "core/globals.h"

#include <array>
#include <utility>

namespace tarvo {

namespace {

const std::array<const char *, 14> &reasonTexts()
{
    static const std::array<const char *, 14> texts = {
        "NONE",
        "TEMP FATAL ERROR",
        "BATTERY COLD",
        "BMI RESET PROCEDURE",
        "BMI RESET INPUT (PIN 2)",
        "DC HEATER ERROR",
        "BATTERY DISCHARGED",
        "SOC TOO HIGH (>106)",
        "TEMP SENSOR READING ERROR",
        "TARVO_MONITOR_RESET",
        "BATT_SN_READING",
        "DISCHARGED_BATT_VOLT",
        "BMI_TYPE_FAULT",
        "CHAIN-MONITORING-UNIT",
    };
    return texts;
}

const std::array<const char *, 9> &errorTexts()
{
    static const std::array<const char *, 9> texts = {
        "[received BMI ID or handle unmatch]",
        "[CAN trasmission error]",
        "[CAN reception error]",
        "[no CAN response]",
        "[received BMI ID out of range]",
        "[invalid handle]",
        "[access denied]",
        "[LDM error]",
        "[error]",
    };
    return texts;
}

// In the order in which a value is matched.
const std::array<std::pair<int, const char *>, 7> &chargerTexts()
{
    static const std::array<std::pair<int, const char *>, 7> texts = {{
        {10, "BC-T-3"},
        {9, "PWM ON TRACTION NET"},
        {8, "Charge VCH on traction net without AC"},
        {4, "NLG4"},
        {5, "NLG5"},
        {7, "PWM BCH CHARGER"},
        {6, "BC-T-3_ON TRANET"},
    }};
    return texts;
}

const char *const NoCharger = "NO CHARGER";

} // namespace

QString DisconnectionReasonText(double code)
{
    const auto &texts = reasonTexts();
    // Starts at 1, so index 0, "NONE", serves only as the fallback: 3 gives "BMI RESET PROCEDURE",
    // while 0, 14, -1 and 2.5 all give "NONE".
    for (size_t i = 1; i < texts.size(); ++i)
        if (code == double(i))
            return QString::fromLatin1(texts[i]);
    return QString::fromLatin1(texts[0]);
}

std::optional<int> DisconnectionReasonCode(const QString &text)
{
    const auto &texts = reasonTexts();
    // The match is exact and case-sensitive and includes index 0, so "NONE" gives 0.
    for (size_t i = 0; i < texts.size(); ++i)
        if (text == QLatin1String(texts[i]))
            return int(i);
    return std::nullopt;
}

QString BmiErrorText(std::int32_t kind)
{
    // Kinds outside 0 to 8 give an empty text rather than an error.
    if (kind < 0 || kind >= std::int32_t(errorTexts().size()))
        return QString();
    return QString::fromLatin1(errorTexts()[size_t(kind)]);
}

// Reads the global BmiLastError at the time of the call.
QString BmiLastErrorText() { return BmiErrorText(BmiLastError); }

QString ChargerTypeText(double code)
{
    for (const auto &[value, text] : chargerTexts())
        if (code == double(value))
            return QString::fromLatin1(text);
    // A code of 0 and any unlisted code, such as 1 or 3, give "NO CHARGER".
    return QString::fromLatin1(NoCharger);
}

std::optional<int> ChargerTypeCode(const QString &text)
{
    // Checked first because the table has no entry for 0, which keeps
    // ChargerTypeCode(ChargerTypeText(0)) at 0.
    if (text == QLatin1String(NoCharger))
        return 0;
    for (const auto &[value, name] : chargerTexts())
        if (text == QLatin1String(name))
            return value;
    return std::nullopt;
}

} // namespace tarvo
