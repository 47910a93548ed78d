// Acquisition samples from a BMI that answers one and a half frame waits
// late, with and without resends: one row, one BMI, a value that changes
// before every sample. Each data line holds its own sample's value or the
// error text, never the value of the sample before.

#include "acquisition/acqsamplers.h"
#include "acquisition/listmodel.h"

#include "acq_bench.h"

namespace tarvo::test {
namespace {

constexpr int kFrameWaitMs = 60;
constexpr std::uint16_t kHandle = 463; // shown with one decimal: 101 is "10.1"

// The texts of one sample's line.
class TextsLine : public AcqSampleLine {
public:
    QStringList texts;
    bool StopRequested() const override { return false; }
    bool Refresh() const override { return false; }
    void WriteCell(const QString &text, bool) override { texts << text; }
};

class LateSamples : public AcqBenchTest {
protected:
    void configure(bmisim::BenchConfig &config) override { config.bmis.push_back(BenchBmi(1, {{kHandle, 100}})); }
};

TEST_F(LateSamples, EachLineHoldsItsOwnSamplesValueOrTheErrorText)
{
    MultiBmiList list(ListKind::Acquisition);
    list.SetBmiColumns({1});
    list.DropRows(DraggedRows{QStringLiteral("REALTIME"), {{QStringLiteral("1 - Vbat"), QStringLiteral("H0463"), {}, {}, {}}}});
    SampleDirect sampler(list);
    SynchTimeMs = kFrameWaitMs;
    bench->setAnswerDelay(0, kFrameWaitMs * 3 / 2);
    int sample = 0;
    for (const std::int16_t retries : {0, 2}) {
        SCOPED_TRACE(retries);
        BmiRetries = retries;
        int own = 0;
        for (int k = 0; k < 5; ++k) {
            ++sample;
            bench->setVariable(0, kHandle, bmisim::SimVariable{bmisim::kTypeS16, 100 + sample, 0, 2});
            TextsLine line;
            sampler.ReadCells(line);
            ASSERT_EQ(line.texts.size(), 1);
            if (line.texts[0] == QString::number((100 + sample) / 10.0, 'f', 1)) {
                ++own;
            } else {
                EXPECT_EQ(line.texts[0], QStringLiteral("[no CAN response]")) << "sample " << sample;
            }
        }
        // The first request's answer comes in the wait of its resend.
        if (retries > 0) {
            EXPECT_GT(own, 0);
        }
    }
}

} // namespace
} // namespace tarvo::test
