// A value that the variable's display conversion cannot show (a byte-wide
// hexadecimal variable answered with 300) is a failed cell on both paths:
// "[error]" in red in the list windows and in the acquisition's line, never
// an empty good cell, and never the variable's last value.
#include "acquisition/acqsamplers.h"
#include "acquisition/cellread.h"
#include "acquisition/gridread.h"
#include "acquisition/listmodel.h"
#include "acq_bench.h"
#include "model/codesets.h"

namespace tarvo::test {
namespace {

using bmisim::BenchConfig;

// The line a sampler writes into: the texts and whether each was counted.
class TextsLine : public AcqSampleLine {
public:
    QStringList texts;
    std::vector<bool> counted;
    bool StopRequested() const override { return false; }
    bool Refresh() const override { return false; }
    void WriteCell(const QString &text, bool isCounted) override
    {
        texts << text;
        counted.push_back(isCounted);
    }
};

class ShowingSink : public GridReadSink {
public:
    explicit ShowingSink(MultiBmiList &list) : m_list(list) {}
    std::vector<CellRead::Outcome> outcomes;
    void cellRead(int row, int col, const CellRead &read) override
    {
        outcomes.push_back(read.outcome);
        ShowCellRead(m_list, row, col, read);
    }

private:
    MultiBmiList &m_list;
};

// Handle 475 is a byte shown in hexadecimal ("HEX", type 2): BMI 1 answers
// 200 as a byte ("C8H"), BMI 3 answers 300 as a 16-bit word, which no byte
// holds.
class UnshowableValue : public AcqBenchTest {
protected:
    void configure(BenchConfig &config) override
    {
        config.bmis = {BenchBmi(1, {{475, 200}}, bmisim::kTypeU8), BenchBmi(3, {{475, 300}}, bmisim::kTypeU16)};
    }
    void SetUp() override
    {
        AcqBenchTest::SetUp();
        if (HasFatalFailure())
            return;
        for (MultiBmiList *list : {&window, &acquisition}) {
            list->SetBmiColumns({1, 3});
            ASSERT_TRUE(list->CaricaItem(QStringLiteral("H0475"), 2));
        }
        var = window.VariableOfRow(0);
        ASSERT_TRUE(var);
        ASSERT_EQ(var->BMIvarFormat, QStringLiteral("HEX"));
        ASSERT_EQ(var->BMIvarType, BmiTypeU8);
    }

    // The list windows' read: the good cell in black, the other failed in red
    // with "[error]", its tooltip kept; the last value is the good one's.
    void checkWindowRead()
    {
        window.SetCell(0, 1, ListCell{QStringLiteral("old"), CellColour::Black, QStringLiteral("tip")});
        var->BMIvarLastValue = Fixed4(77);
        ShowingSink sink(window);
        const bool ok = overGateway() ? ReadGridBatched(GridOfList(window), sink, false)
                                      : ReadGridDirect(GridOfList(window), sink);
        EXPECT_FALSE(ok) << "the last cell failed";
        EXPECT_EQ(sink.outcomes, (std::vector<CellRead::Outcome>{CellRead::Outcome::Value, CellRead::Outcome::Failed}));
        EXPECT_EQ(window.Cell(0, 0).text, QStringLiteral("C8H"));
        EXPECT_EQ(window.Cell(0, 0).colour, CellColour::Black);
        EXPECT_EQ(window.Cell(0, 1).text, QStringLiteral("[error]"));
        EXPECT_EQ(window.Cell(0, 1).colour, CellColour::Red);
        EXPECT_EQ(window.Cell(0, 1).toolTip, QStringLiteral("tip"));
        EXPECT_EQ(var->BMIvarLastValue, Fixed4(200)) << "the value that could not be shown was kept";
    }

    // The acquisition's sample: "[error]" in the line, counted like any
    // error text, and red in the list although refresh is off.
    void checkSample(AcqSampler &sampler)
    {
        TextsLine line;
        sampler.ReadCells(line);
        EXPECT_EQ(line.texts, (QStringList{"C8H", "[error]"}));
        EXPECT_EQ(line.counted, (std::vector<bool>{true, true}));
        EXPECT_EQ(acquisition.Cell(0, 0).text, QStringLiteral(" ")) << "refresh is off";
        EXPECT_EQ(acquisition.Cell(0, 1).text, QStringLiteral("[error]"));
        EXPECT_EQ(acquisition.Cell(0, 1).colour, CellColour::Red);
    }

    MultiBmiList window{ListKind::AllBmis};
    MultiBmiList acquisition{ListKind::Acquisition};
    BmiVarPtr var;
};

class UnshowableValueOverGateway : public UnshowableValue {
protected:
    bool overGateway() const override { return true; }
};

TEST_F(UnshowableValue, IsAFailedCellInTheListWindowsRead) { checkWindowRead(); }

TEST_F(UnshowableValueOverGateway, IsAFailedCellInTheListWindowsRead) { checkWindowRead(); }

TEST_F(UnshowableValue, IsWrittenAsAnErrorByTheDirectSampleAndIsNoMismatch)
{
    // A mismatch left over from an earlier exchange does not make the
    // conversion's failure count as one.
    BmiLastError = BmiErrIdMismatch;
    SampleDirect sampler(acquisition);
    checkSample(sampler);
    EXPECT_EQ(sampler.lastKindZeroCount(), 0);
}

TEST_F(UnshowableValueOverGateway, IsWrittenAsAnErrorByTheGatewaySample)
{
    SampleBatched sampler(acquisition, false);
    checkSample(sampler);
}

} // namespace
} // namespace tarvo::test
