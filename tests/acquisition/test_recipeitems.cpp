// Recipe records in the list and into the BMIs: the strict value texts, the
// rows shown, each refusal, and the write with its read-back on the bench.
#include "acquisition/recipeitems.h"
#include "acq_bench.h"

namespace tarvo::test {
namespace {

using bmisim::BenchConfig;

TEST(RecipeNumbers, OnlyAWholeNumberFieldConverts)
{
    struct Case {
        const char *text;
        std::optional<Fixed4> value;
    };
    // Surrounding blanks, a sign and leading zeros are accepted, and one decimal point gives a
    // fraction in Fixed4 units, with 12.5 becoming 125000 units. Exponents, commas, inner blanks,
    // letters, hex, empty or sign-only texts and a second point all give nullopt.
    const std::vector<Case> cases{
        {" 85 ", Fixed4(85)},
        {"-3", Fixed4(-3)},
        {"07", Fixed4(7)},
        {"12.5", Fixed4::fromUnits(125000)},
        {"1e3", std::nullopt},
        {"1,5", std::nullopt},
        {"1 000", std::nullopt},
        {"12x", std::nullopt},
        {"0x10", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"-", std::nullopt},
        {"1.2.3", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseRecipeNumber(QString::fromLatin1(c.text)), c.value) << '"' << c.text << '"';
}

TEST(RecipeNumbers, CompositeFieldsAreCutWithinTheText)
{
    clsBMIvar composite;
    // BMIvarNhandle sets how many parts follow the own value.
    composite.BMIvarNhandle = 2;
    const std::optional<RecipeValue> value = ParseRecipeValue(composite, QStringLiteral(" 03  07  12"));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->own, Fixed4(3));
    EXPECT_EQ(value->partCount, 2);
    // The parts are numbered from 1, so the two parts sit at parts[1] and parts[2].
    EXPECT_EQ(value->parts[1], Fixed4(7));
    EXPECT_EQ(value->parts[2], Fixed4(12));
    // A text that ends before a part's field, and a field with a letter.
    EXPECT_FALSE(ParseRecipeValue(composite, QStringLiteral(" 03  07")));
    EXPECT_FALSE(ParseRecipeValue(composite, QStringLiteral(" 0x  07  12")));
    // Five or more parts: the own value alone.
    composite.BMIvarNhandle = 5;
    // The five parts are not read at all, so partCount stays 0.
    const std::optional<RecipeValue> own = ParseRecipeValue(composite, QStringLiteral(" 42"));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->own, Fixed4(42));
    EXPECT_EQ(own->partCount, 0);
}

class RecipeItems : public AcqBenchTest {
protected:
    void configure(BenchConfig &config) override
    {
        // BMI 1 holds variable 107 at 10 and variable 105 at 0; BMI 2 holds only variable 107.
        bmisim::SimBmi one = BenchBmi(1, {{107, 10}, {105, 0}}, bmisim::kTypeU8);
        bmisim::SimBmi two = BenchBmi(2, {{107, 10}}, bmisim::kTypeU8);
        two.variables[107].writeLevel = 3; // refuses the write
        config.bmis = {one, two};
    }
    void SetUp() override
    {
        AcqBenchTest::SetUp();
        // BMI 1 and 2 are the columns, in that order, unless a test sets others.
        list.SetBmiColumns({1, 2});
    }
    QStringList writes() const
    {
        QStringList out;
        // Keeps frames the program sent to identifiers 0x520 to 0x52F with more than two data
        // bytes. Each is printed as BMI number (identifier minus 0x520 plus 1), the little-endian
        // variable number from the first two bytes, and the fourth byte as the value. For example,
        // 0x520 with bytes 6B 00 .. 55 prints 1:107=85.
        for (const auto &s : bench->seen())
            if (s.source != bmisim::kBenchSource && s.frame.can_id >= 0x520 && s.frame.can_id <= 0x52F &&
                s.frame.can_dlc > 2)
                out << QStringLiteral("%1:%2=%3")
                           .arg(s.frame.can_id - 0x520 + 1)
                           .arg(s.frame.data[0] | s.frame.data[1] << 8)
                           .arg(s.frame.data[3]);
        return out;
    }

    MultiBmiList list{ListKind::AllBmis};
};

TEST_F(RecipeItems, ShowingAddsTheRowWithItsValueOnceAndAnUnknownKeyFails)
{
    list.SetBmiColumns({2, 5});
    // A stray value is set first, so the check below shows that ShowRecipeItem sets FormatBmiIndex
    // itself.
    FormatBmiIndex = 9;
    EXPECT_TRUE(ShowRecipeItem(list, QStringLiteral("H0105"), 4, QStringLiteral(" 215 ")));
    // The second call returns true but adds no row and does not replace the first value, so the
    // cell still shows 21.5 from " 215 ".
    EXPECT_TRUE(ShowRecipeItem(list, QStringLiteral("H0105"), 4, QStringLiteral(" 999 ")));
    ASSERT_EQ(list.RowCount(), 1);
    EXPECT_EQ(list.Row(0).pageKey, QStringLiteral("PARAMETERS"));
    EXPECT_EQ(list.Row(0).unit, QStringLiteral("°C"));
    EXPECT_EQ(list.Cell(0, 0).text, QStringLiteral("21.5"));
    // The first column here is BMI 2, which is index 1 counted from zero.
    EXPECT_EQ(FormatBmiIndex, 1) << "formatted for the first BMI column";
    // An unknown key, H0107 asked for on page 10, and a value that does not convert each return
    // false.
    EXPECT_FALSE(ShowRecipeItem(list, QStringLiteral("H9999"), 4, QStringLiteral(" 1 ")));
    EXPECT_FALSE(ShowRecipeItem(list, QStringLiteral("H0107"), 10, QStringLiteral(" 1 ")));
    EXPECT_FALSE(ShowRecipeItem(list, QStringLiteral("H0107"), 4, QStringLiteral(" 1e3 ")));
    EXPECT_TRUE(readRequests().isEmpty() && writes().isEmpty()) << "showing exchanges nothing";
}

TEST_F(RecipeItems, EachRefusalSaysWhyAndWritesNothing)
{
    colSetup->Item(QStringLiteral("H0375"))->BMIvarWriteLevel = 1;
    struct Case {
        const char *key;
        int page;
        int level;
        const char *value;
        const char *message;
    };
    // Each case must be refused with exactly one warning box: write access too low for the level,
    // a multi-handle variable, H0403 with no reason given, and 101 or -1 outside H0107's range.
    const std::vector<Case> cases{
        {"H0463", 1, 2, " 5 ", "Not allowed write variable 'Battery temp. mean' because of no write access"},
        {"H0107", 4, 1, " 5 ", "Not allowed write variable 'PWM min. for battery charger' because of no write access"},
        {"H0005", 4, 1, " 5 ",
         "Not allowed write variable 'PWM step for battery charger (0,1% unit)' because of no write access"},
        {"H0375", 2, 2, " 03  07  12", "Not allowed download variable 'Delivery date' because of multi handle"},
        {"H0403", 1, 2, " 5 ", "Not allowed download variable 'Capacity fullcharged'"},
        {"H0107", 4, 2, " 101 ", "Not allowed download variable 'PWM min. for battery charger' because of value out of range"},
        {"H0107", 4, 2, " -1 ", "Not allowed download variable 'PWM min. for battery charger' because of value out of range"},
    };
    for (const Case &c : cases) {
        AccessLevel = std::int16_t(c.level);
        // The box record is cleared before each call, so the checks see only that case's boxes.
        dialogs->shown.clear();
        EXPECT_EQ(DownloadRecipeItem(list, QString::fromLatin1(c.key), c.page, QString::fromLatin1(c.value), 0),
                  RecipeDownload::Refused)
            << c.key;
        EXPECT_EQ(dialogs->texts(), QStringList{QString::fromLatin1(c.message)}) << c.key;
        EXPECT_EQ(dialogs->shown.at(0).icon, MsgIcon::Warning);
    }
    // The dynamic password is no bar at level 2.
    AccessLevel = 2;
    // At level 2 H0005 passes every refusal and a write is sent, yet the result is WriteFailed,
    // and only one write frame appears.
    EXPECT_EQ(DownloadRecipeItem(list, QStringLiteral("H0005"), 4, QStringLiteral(" 5 "), 0),
              RecipeDownload::WriteFailed) << "BMI 1 does not hold 5";
    EXPECT_TRUE(writes().size() == 1) << writes().join(QLatin1Char(' ')).toStdString();
    // A value that does not convert is a failure without a message.
    dialogs->shown.clear();
    EXPECT_EQ(DownloadRecipeItem(list, QStringLiteral("H0108"), 4, QStringLiteral(" 5x "), 0), RecipeDownload::Refused);
    EXPECT_TRUE(dialogs->texts().isEmpty());
}

TEST_F(RecipeItems, AValueTheVariablesTypeCannotHoldIsRefusedWithoutARangeOfItsOwn)
{
    // Without a range of its own only the type bounds the value, as in the
    // value edit: a refusal that names the range, and nothing sent.
    AccessLevel = 2;
    const BmiVarPtr var = colParameters->Item(QStringLiteral("H0107"));
    ASSERT_TRUE(var);
    // A lower and upper range of zero means no range of its own, so only the U8 type's 0 to 255
    // bounds the value.
    var->BMIvarLowerRange = 0;
    var->BMIvarUpperRange = 0;
    var->BMIvarType = BmiTypeU8;
    for (const char *value : {" 256 ", " -1 "}) {
        dialogs->shown.clear();
        EXPECT_EQ(DownloadRecipeItem(list, QStringLiteral("H0107"), 4, QString::fromLatin1(value), 0),
                  RecipeDownload::Refused)
            << value;
        EXPECT_EQ(dialogs->texts(),
                  QStringList{"Not allowed download variable 'PWM min. for battery charger' because of value out of range"})
            << value;
    }
    EXPECT_TRUE(writes().isEmpty()) << writes().join(QLatin1Char(' ')).toStdString();
    // 255, the top of the U8 range, is accepted and written to BMI 1 alone.
    EXPECT_EQ(DownloadRecipeItem(list, QStringLiteral("H0107"), 4, QStringLiteral(" 255 "), 0), RecipeDownload::Written);
    EXPECT_EQ(writes(), QStringList{"1:107=255"});
}

TEST_F(RecipeItems, DownloadWritesEveryColumnReadsBackAndLogsARejectedWrite)
{
    AccessLevel = 2;
    // The last argument picks the BMI column: 0 writes to BMI 1, and 1 writes to BMI 2.
    EXPECT_EQ(DownloadRecipeItem(list, QStringLiteral("H0107"), 4, QStringLiteral(" 85 "), 0), RecipeDownload::Written);
    EXPECT_FALSE(CommError);
    EXPECT_EQ(list.Cell(0, 0).text, QStringLiteral("85"));
    // BMI 2 refuses the write because of its write level 3, which gives WriteFailed, sets the
    // global CommError and leaves CommBusy cleared.
    EXPECT_EQ(DownloadRecipeItem(list, QStringLiteral("H0107"), 4, QStringLiteral(" 86 "), 1),
              RecipeDownload::WriteFailed);
    EXPECT_TRUE(CommError);
    EXPECT_FALSE(CommBusy);
    EXPECT_EQ(list.Cell(0, 0).text, QStringLiteral("85")) << "a listed row keeps its text";
    EXPECT_EQ(writes(), (QStringList{"1:107=85", "2:107=86"}));
    // Only BMI 1's accepted write is followed by a read request.
    EXPECT_EQ(readRequests(), QStringList{"1:107"}) << "the read-back of the accepted write";
    EXPECT_EQ(bench->variable(0, 107)->value, 85);
    EXPECT_EQ(bench->variable(1, 107)->value, 10);
    EXPECT_TRUE(dialogs->texts().isEmpty());
    // A rejected write shows no box but logs a user event naming the BMI, the variable, its key
    // and the value.
    EXPECT_EQ(userEvents().filter(QStringLiteral("rejected")),
              QStringList{"Recipe download: BMI 2 rejected variable 'PWM min. for battery charger' (H0107) value 86"});
}

} // namespace
} // namespace tarvo::test
