// Shared code tables: disconnection reasons, error kinds, charger types.
#include "model/codesets.h"

#include "core/globals.h"

#include <gtest/gtest.h>


using namespace tarvo;

// Codes 0 to 13 map to their texts in both directions. Any other number gives "NONE", including
// the non-integer 2.5 and 255. The reverse lookup needs the exact letter case, and an empty text
// finds no code.
TEST(CodeSets, DisconnectionReasonsBothWays)
{
    const char *expected[] = {
        "NONE", "TEMP FATAL ERROR", "BATTERY COLD", "BMI RESET PROCEDURE", "BMI RESET INPUT (PIN 2)",
        "DC HEATER ERROR", "BATTERY DISCHARGED", "SOC TOO HIGH (>106)", "TEMP SENSOR READING ERROR",
        "TARVO_MONITOR_RESET", "BATT_SN_READING", "DISCHARGED_BATT_VOLT", "BMI_TYPE_FAULT",
        "CHAIN-MONITORING-UNIT",
    };
    // The array index is the code, so the order of `expected` must follow the codes.
    for (int code = 0; code <= 13; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(DisconnectionReasonText(code), QLatin1String(expected[code]));
        EXPECT_EQ(DisconnectionReasonCode(QLatin1String(expected[code])), code);
    }
    for (double other : {14.0, -1.0, 2.5, 255.0})
        EXPECT_EQ(DisconnectionReasonText(other), QStringLiteral("NONE")) << other;
    EXPECT_FALSE(DisconnectionReasonCode(QStringLiteral("battery cold")).has_value());
    EXPECT_FALSE(DisconnectionReasonCode(QString()).has_value());
}

// Kinds 0 to 8 have bracketed texts, and any kind outside that range gives an empty text.
// BmiLastErrorText reads the shared BmiLastError.
TEST(CodeSets, ErrorKindTexts)
{
    const char *expected[] = {
        "[received BMI ID or handle unmatch]", "[CAN trasmission error]", "[CAN reception error]",
        "[no CAN response]", "[received BMI ID out of range]", "[invalid handle]", "[access denied]",
        "[LDM error]", "[error]",
    };
    for (int kind = 0; kind <= 8; ++kind)
        EXPECT_EQ(BmiErrorText(kind), QLatin1String(expected[kind])) << kind;
    EXPECT_EQ(BmiErrorText(9), QString());
    EXPECT_EQ(BmiErrorText(-1), QString());

    // BmiLastError is shared state, so it is saved and then restored at the end, which keeps other
    // tests independent of this one.
    const auto saved = BmiLastError;
    BmiLastError = BmiErrNoResponse;
    EXPECT_EQ(BmiLastErrorText(), QStringLiteral("[no CAN response]"));
    BmiLastError = -1;
    EXPECT_EQ(BmiLastErrorText(), QString());
    BmiLastError = saved;
}

// Charger codes 4 to 10 map both ways. Any other number, including 0, 3, 11 and 4.5, gives "NO
// CHARGER", and that text maps back to 0 even though 0 has no row.
TEST(CodeSets, ChargerTypesBothWays)
{
    const struct {
        int code;
        const char *text;
    } table[] = {
        {10, "BC-T-3"}, {9, "PWM ON TRACTION NET"}, {8, "Charge VCH on traction net without AC"},
        {7, "PWM BCH CHARGER"}, {6, "BC-T-3_ON TRANET"}, {5, "NLG5"}, {4, "NLG4"},
    };
    for (const auto &row : table) {
        EXPECT_EQ(ChargerTypeText(row.code), QLatin1String(row.text));
        EXPECT_EQ(ChargerTypeCode(QLatin1String(row.text)), row.code);
    }
    for (double other : {0.0, 3.0, 11.0, 4.5})
        EXPECT_EQ(ChargerTypeText(other), QStringLiteral("NO CHARGER")) << other;
    EXPECT_EQ(ChargerTypeCode(QStringLiteral("NO CHARGER")), 0);
    // The reverse lookup is case sensitive, so "nlg5" finds nothing.
    EXPECT_FALSE(ChargerTypeCode(QStringLiteral("nlg5")).has_value());
}
