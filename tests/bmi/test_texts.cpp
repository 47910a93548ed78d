// The value texts of the coded variables and the names of the life-data-
// memory items; and the batch paths while the gateway has installed none.

#include "bmi_fixture.h"

#include "bmi/bmibatch.h"
#include "bmi/bmiidentity.h"
#include "model/codesets.h"

namespace tarvo::test {
namespace {

// Handles 634, 635, 636 and 378 get their coded texts; any other handle, such as 463 or 377, keeps
// the text unchanged.
TEST(ValueTexts, SpecialValueTextByHandle)
{
    struct Case {
        std::int32_t handle;
        const char *in;
        QString out;
    };
    // For 634, numbers with no name, such as 67, -1 and 254, stay as given, while 47 becomes "(not
    // defined)"; for 635, "12.0" is not "12" and so falls to NOT AVAILABLE.
    const Case cases[] = {
        {634, "255", QStringLiteral("NO LDM ERRORS")},
        {634, "0", QStringLiteral("BATTERY ID")},
        {634, "4", QStringLiteral("BATTERY ID")},
        {634, "5", QStringLiteral("BATT SERIAL NUMBER LOW")},
        {634, "41", QStringLiteral("N\u00b0 OF END OF CHARGE DETECTIONS")},
        {634, "46", QStringLiteral("TYPE OF LAST RESET_AUTO-MANUAL")},
        {634, "47", QStringLiteral("(not defined)")},
        {634, "48", QStringLiteral("N\u00b0 STRING")},
        {634, "66", QStringLiteral("COUNTER BELOW 20 PERCENT")},
        {634, "67", QStringLiteral("67")},
        {634, "70", QStringLiteral("70")},
        {634, "-1", QStringLiteral("-1")},
        {634, "254", QStringLiteral("254")},
        {635, "0", QStringLiteral("NOT AVAILABLE")},
        {635, "12", QStringLiteral("12V")},
        {635, "24", QStringLiteral("24V")},
        {635, "36", QStringLiteral("NOT AVAILABLE")},
        {635, "12.0", QStringLiteral("NOT AVAILABLE")}, // texts are compared exactly
        {636, "1", QStringLiteral("NO LIMIT")},
        {636, "2", QStringLiteral("I LIMIT")},
        {636, "3", QStringLiteral("U LIMIT")},
        {636, "0", QStringLiteral("UNKNOWN")},
        {636, "4", QStringLiteral("UNKNOWN")},
        {378, "10", QStringLiteral("BC-T-3")},
        {378, "9", QStringLiteral("PWM ON TRACTION NET")},
        {378, "8", QStringLiteral("Charge VCH on traction net without AC")},
        {378, "7", QStringLiteral("PWM BCH CHARGER")},
        {378, "6", QStringLiteral("BC-T-3_ON TRANET")},
        {378, "5", QStringLiteral("NLG5")},
        {378, "4", QStringLiteral("NLG4")},
        {378, "0", QStringLiteral("NO CHARGER")},
        {378, "3", QStringLiteral("NO CHARGER")},
        {463, "255", QStringLiteral("255")},
        {377, "12", QStringLiteral("12")},
    };
    for (const Case &c : cases) {
        QString text = QString::fromLatin1(c.in);
        SpecialValueText(c.handle, text);
        EXPECT_EQ(text, c.out) << c.handle << " " << c.in;
    }
}

TEST(ValueTexts, LdmItemNames)
{
    EXPECT_EQ(LdmItemName(15), QStringLiteral("BMI SERIAL NUMBER"));
    EXPECT_EQ(LdmItemName(31), QStringLiteral("10TH CELL FAILED"));
    EXPECT_EQ(LdmItemName(59), QStringLiteral("N\u00b0 OF REGEN BRAKING"));
    EXPECT_EQ(LdmItemName(65), QStringLiteral("LMUC_NOT_USED_15"));
    for (const int undefined : {47, -1, 67, 1000})
        EXPECT_EQ(LdmItemName(undefined), QStringLiteral("(not defined)")) << undefined;
    // Items 0 to 66 all have names except 47.
    for (int i = 0; i <= 66; ++i) {
        if (i != 47) {
            EXPECT_NE(LdmItemName(i), QStringLiteral("(not defined)")) << i;
        }
    }
}

TEST(ValueTexts, SerialPattern)
{
    // Texts under five characters are padded with leading zeros ("42" gives "00042"); longer ones,
    // "abc" and the empty text come back unchanged.
    const std::pair<const char *, const char *> cases[] = {
        {"42", "00042"}, {"12345", "12345"}, {"1234512", "1234512"}, {"0", "00000"}, {"abc", "abc"}, {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(PadSerialText(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

// ---- Batch paths without the gateway's implementation ------------------------------------

class BatchSeam : public BmiTest {};

// With no batch procedures installed, both batch calls fail without touching the bus: the record
// and BmiLastError carry BmiErrTransmit, and the scan leaves its list as given.
TEST_F(BatchSeam, BatchPathsFailCleanlyAndSaySo)
{
    clsDictionary requests;
    auto record = std::make_shared<clsDicMSG>();
    record->setBMI(0);
    record->setVar(463);
    requests.Add(record, QStringLiteral("00463"));
    BmiLastError = 0;

    EXPECT_FALSE(BmiReadBatch(requests));
    EXPECT_EQ(record->BMIerrCode(), BmiErrTransmit);
    EXPECT_FALSE(record->Risposta());
    EXPECT_EQ(BmiLastError, BmiErrTransmit);

    std::vector<std::int32_t> bmis{1, 2};
    bool esc = false;
    EXPECT_FALSE(BmiScanBatch(bmis, esc));
    EXPECT_EQ(bmis, (std::vector<std::int32_t>{1, 2}));

    EXPECT_TRUE(peer->sent.empty());
    const QString line = QStringLiteral("0000H BMI: batch exchange over the gateway not available");
    // Both calls log the same line; flushing folds the second into a count, giving two entries.
    CanLogFlushRepeats(); // the repeated line is folded into a count
    EXPECT_EQ(logEntries(), (QStringList{line, line + QStringLiteral(" (repeated 1 times)")}));

    // Installed procedures are the ones called.
    int calls = 0;
    // The second member is the one BmiReadBatch calls; the lambda always returns true once it has
    // counted the call.
    SetBmiBatchHooks({nullptr, [&calls](clsDictionary &) { return ++calls > 0; }, nullptr, nullptr});
    EXPECT_TRUE(BmiReadBatch(requests));
    EXPECT_EQ(calls, 1);
    // Empty hooks restore the state without procedures for the tests that follow.
    SetBmiBatchHooks({});
}

} // namespace
} // namespace tarvo::test
