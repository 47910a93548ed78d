// Fault reset and constants update of every BMI node against the bench.
#include "acquisition/allbmicommands.h"
#include "acq_bench.h"

namespace tarvo::test {
namespace {

using bmisim::BenchConfig;

// Three BMI node keys mixed with four keys that are not BMI nodes, so a walk over this tree should
// visit three nodes and pass over four; BMI05 comes last, which the Esc tests rely on.
const QStringList kTree{QStringLiteral("BMI01"), QStringLiteral("BMI02"), QStringLiteral("BMI05"),
                        QStringLiteral("ALL"),   QStringLiteral("ACQ"),   QStringLiteral("RST"),
                        QStringLiteral("SYSENABLE")};

TEST(AllBmiNodes, KeysAddressesAndStatusTexts)
{
    // ISO is not in kTree but is checked here too: none of these keys counts as a BMI node.
    for (const char *key : {"ALL", "ACQ", "RST", "ISO", "SYSENABLE"})
        EXPECT_FALSE(IsBmiNodeKey(QString::fromLatin1(key))) << key;
    EXPECT_TRUE(IsBmiNodeKey(QStringLiteral("BMI03")));
    // With true the number after "BMI" is the address, up to 16 in these cases; with false the
    // same key gives 0, and BMI17 or a non-numeric suffix gives -1.
    EXPECT_EQ(BmiNodeAddress(QStringLiteral("BMI03"), true), 3);
    EXPECT_EQ(BmiNodeAddress(QStringLiteral("BMI16"), true), 16);
    EXPECT_EQ(BmiNodeAddress(QStringLiteral("BMI03"), false), 0);
    EXPECT_EQ(BmiNodeAddress(QStringLiteral("BMI17"), true), -1);
    EXPECT_EQ(BmiNodeAddress(QStringLiteral("BMIxx"), true), -1);
    struct Case {
        std::uint8_t status;
        const char *text;
    };
    // 0x07 gives the same text as 0x01, and 0x06 names AC mains rather than the 0x04 main
    // switches, so when several bits are set the lowest one picks the text.
    for (const Case &c : {Case{0x00, "BMI constants updated"}, Case{0x01, "Constants update error: ignition key is on!"},
                          Case{0x07, "Constants update error: ignition key is on!"},
                          Case{0x06, "Constants update error: AC mains plugged in!"},
                          Case{0x04, "Constants update error: main switches closed!"},
                          Case{0x08, "Constants update error: update failed!"}})
        EXPECT_EQ(ConstantsStatusText(c.status), QString::fromLatin1(c.text)) << int(c.status);
}

class AllBmiCommands : public AcqBenchTest {
protected:
    void configure(BenchConfig &config) override
    {
        // The BMIs hold no variables, since reset and constants update need none.
        config.bmis = {BenchBmi(1, {}), BenchBmi(2, {}), BenchBmi(5, {})};
    }
    // The tests pass the BMI's address less one: 0 for BMI 1, 1 for BMI 2, 4 for BMI 5.
    int resets(int index) const { return bench->bmi(index)->record.faultResets; }
    int updates(int index) const { return bench->bmi(index)->record.constantsUpdates; }
    // Never reports Esc, so a walk runs to the end of the tree.
    std::function<bool()> noEsc = [] { return false; };
};

TEST_F(AllBmiCommands, ResetAsksEveryBmiNodeOnceAndPassesOverTheOtherNodes)
{
    const AllBmiWalk walk = ResetFaultsOfAll(kTree, noEsc);
    EXPECT_EQ(walk.visited, 3);
    EXPECT_FALSE(walk.failed);
    EXPECT_FALSE(CommError);
    // Each of the three benched BMIs got exactly one reset.
    EXPECT_EQ(resets(0) + resets(1) + resets(4), 3);
    EXPECT_EQ(resets(4), 1);
    EXPECT_EQ(userEvents().filter(QStringLiteral("Faults reset")),
              (QStringList{"Faults reset done for BMI 1", "Faults reset done for BMI 2", "Faults reset done for BMI 5"}));
}

TEST_F(AllBmiCommands, AResetThatFailsEndsTheWalk)
{
    // Index 1 is BMI 2, the second node of the walk; it stops answering.
    bench->setFault(1, bmisim::Fault::Silent);
    const AllBmiWalk walk = ResetFaultsOfAll(kTree, noEsc);
    EXPECT_TRUE(walk.failed);
    EXPECT_TRUE(CommError);
    // Only the nodes still ahead are listed, not BMI02, which was tried and failed.
    EXPECT_EQ(walk.notVisited, QStringList{QStringLiteral("BMI05")});
    EXPECT_EQ(resets(4), 0);
    EXPECT_EQ(userEvents().filter(QStringLiteral("Faults reset")), QStringList{"Faults reset done for BMI 1"});
}

TEST_F(AllBmiCommands, ConstantsUpdateLogsEachBmiAndGoesOnAfterARefusal)
{
    // BMI 2 refuses with 0x06 in the first round and 0x08 in the second; BMIs 1 and 5 accept both
    // times.
    for (const std::uint8_t refusal : {std::uint8_t(0x06), std::uint8_t(0x08)}) {
        bench->update(1, [refusal](bmisim::SimBmi &b) { b.constantsStatus = refusal; });
        // Filled before each walk so the walk's own changes show: cleared for the updated BMIs 1
        // and 5, kept for the refusing BMI 2.
        ConstantsChanged.fill(true);
        const AllBmiWalk walk = UpdateConstantsOfAll(kTree, nullptr, noEsc);
        // Unlike a failed reset, a refusal does not end the walk; all three nodes are visited, but
        // the walk still fails and sets CommError.
        EXPECT_EQ(walk.visited, 3);
        EXPECT_TRUE(walk.failed);
        EXPECT_TRUE(CommError);
        EXPECT_FALSE(ConstantsChanged[1]);
        EXPECT_TRUE(ConstantsChanged[2]);
        EXPECT_FALSE(ConstantsChanged[5]);
    }
    // One update per round for each accepting BMI.
    EXPECT_EQ(updates(0), 2);
    EXPECT_EQ(updates(4), 2);
    // "onstants" matches both "constants" and "Constants", so success and refusal lines both pass
    // the filter.
    EXPECT_EQ(userEvents().filter(QStringLiteral("onstants")),
              (QStringList{"BMI constants updated 1", "BMI 2 - Constants update error: AC mains plugged in!",
                           "BMI constants updated 5", "BMI constants updated 1",
                           "BMI 2 - Constants update error: update failed!", "BMI constants updated 5"}));
}

TEST_F(AllBmiCommands, EscBeforeTheLastBmiFailsTheWalkAndNamesTheBmisLeftOut)
{
    int asked = 0;
    // Returns true only on its first call (asked goes from 0 to 1), which comes after BMI01 has
    // been handled.
    const auto escAfterFirst = [&asked] { return ++asked == 1; };
    AllBmiWalk walk = UpdateConstantsOfAll(kTree, nullptr, escAfterFirst);
    EXPECT_TRUE(walk.cutShort);
    EXPECT_TRUE(walk.failed);
    EXPECT_TRUE(CommError);
    // BMI 2 is not asked, so its update count stays 0.
    EXPECT_EQ(walk.visited, 1);
    EXPECT_EQ(updates(1), 0);
    // Resets the counter so the reset walk also sees Esc at its first poll.
    asked = 0;
    walk = ResetFaultsOfAll(kTree, escAfterFirst);
    EXPECT_TRUE(walk.failed);
    EXPECT_EQ(resets(1), 0);
    // Each stop message names the unvisited keys in tree order, separated by spaces.
    EXPECT_EQ(userEvents().filter(QStringLiteral("Esc")),
              (QStringList{"All BMIs constants update stopped by Esc, not visited: BMI02 BMI05",
                           "All BMIs fault reset stopped by Esc, not visited: BMI02 BMI05"}));
    // Esc at the last BMI node cuts nothing short.
    asked = -2;
    // With asked at -2 the calls give -1, 0 and 1, so Esc shows only at the third poll, made at
    // BMI05; no node is left to skip, so the walk neither fails nor counts as cut short.
    walk = ResetFaultsOfAll(kTree, escAfterFirst);
    EXPECT_FALSE(walk.failed);
    EXPECT_FALSE(walk.cutShort);
}

TEST_F(AllBmiCommands, NoBmiNodeResetsOkAndUpdatesWithAnError)
{
    const QStringList none{QStringLiteral("ALL"), QStringLiteral("ACQ")};
    EXPECT_FALSE(ResetFaultsOfAll(none, noEsc).failed);
    // Reset over no BMI node succeeds, while a constants update over none fails.
    EXPECT_TRUE(UpdateConstantsOfAll(none, nullptr, noEsc).failed);
    // Neither walk sent the bench anything.
    EXPECT_EQ(bench->takeSeen().size(), 0u);
}

} // namespace
} // namespace tarvo::test
