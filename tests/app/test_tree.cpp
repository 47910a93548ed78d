// The BMI tree after a scan of the bench: the nodes of the BMIs that answer
// with their page nodes, the command nodes, a single-BMI system, nobody
// answering, Esc during the scan and during an identification, and old BMI
// software.

#include "appfixture.h"

#include "dictionary/datapool.h"

#include <QAction>
#include <QTreeWidget>

namespace tarvo::test {
namespace {

// Flat snapshot of one tree node, so a test can check a node's key, shown text, image name, tag,
// icon and child count as one value.
struct NodeLook {
    QString key, text, image, tag;
    bool hasIcon = false;
    int children = 0;
};

NodeLook lookAt(const QTreeWidgetItem *node)
{
    // Everything is read from column 0; the braces fill the fields in declaration order, and
    // hasIcon is true only when the column-0 icon is not null.
    return {TreeNodeKey(node), node->text(0), TreeNodeImage(node), TreeNodeTag(node), !node->icon(0).isNull(),
            node->childCount()};
}

QStringList rootKeys(const QTreeWidget *tree)
{
    // Top-level keys in display order; an empty tree gives an empty list, and the order is what
    // lets tests see BMI nodes ahead of the command nodes.
    QStringList keys;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        keys << TreeNodeKey(tree->topLevelItem(i));
    return keys;
}

// The link open and level 1 granted, as start-up leaves them.
class TreeTest : public ProgramTest {
protected:
    void SetUp() override
    {
        // System type 4 is chosen for a multi-BMI bench and 1 otherwise, before the data pool is
        // built and the link opened.
        ProgramTest::SetUp();
        CanHardwareType = 3;
        SystemType = MultiBmi() ? 4 : 1;
        MultiBmiSystem = MultiBmi();
        InitDataPool();
        ASSERT_TRUE(CanOpen());
        ASSERT_TRUE(BmiSetAccessLevel(-1, false));
        // Level 1 is requested only when the bench has BMIs; the empty bench stops after the level
        // -1 request.
        if (!Bmis().empty()) {
            ASSERT_TRUE(BmiSetAccessLevel(1, false));
        }
        main = &MainForm();
        // Starting stores are counted instead of run, so tests can tell whether a scan asked for
        // one.
        main->SetAutoStoreHandler([this] { ++autoStores; });
        main->EnableLevelFunctions();
        // The form starts disabled so each test can see whether PopolaTreeView enables it again.
        main->setEnabled(false);
        // Frames seen during set-up are dropped, so identityRequests counts only the scan's
        // traffic.
        bench->clearSeen();
    }
    // SingleBmi overrides this to false, which also switches the system type above.
    virtual bool MultiBmi() const { return true; }

    // Requests for other handles than the BMI number, to a BMI index.
    int identityRequests(int index) const
    {
        int n = 0;
        // The handle is read little-endian from the first two bytes, so bytes 0x5F 0x01 give 351
        // and are not counted; index 2 looks at identifier 0x522.
        for (const can_frame &f : sentTo(0x520 + std::uint32_t(index)))
            if ((f.data[0] | f.data[1] << 8) != 351)
                ++n;
        return n;
    }

    frmMain *main = nullptr;
    int autoStores = 0;
};

class TwoOfFive : public TreeTest {
protected:
    // Only BMIs 2 and 5 answer; the scanned list also names 1, 3 and 4, which stay silent.
    std::vector<bmisim::SimBmi> Bmis() override { return {IdentityBmi(2), IdentityBmi(5)}; }
};

TEST_F(TwoOfFive, AnsweringBmisGetTheirPageNodesThenTheCommandNodes)
{
    // With false as the first argument the scan asks for no store, unlike
    // TheStartUpScanStoresTheBatteries, which passes true.
    main->PopolaTreeView(false, QStringLiteral("1-2-3-4-5"));

    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->texts();
    EXPECT_EQ(rootKeys(main->treeBMI), QStringList({"BMI02", "BMI05", "ALL", "ACQ", "RST", "SYSENABLE"}));
    // The mask bit is the BMI number: (1 << 2) | (1 << 5) is 36.
    EXPECT_EQ(PresentBmiMask, (1u << 2) | (1u << 5));
    EXPECT_EQ(BmiNodeCount, 2);
    EXPECT_EQ(autoStores, 0);
    EXPECT_TRUE(main->isEnabled());

    const NodeLook bmi5 = lookAt(main->treeBMI->topLevelItem(1));
    EXPECT_EQ(bmi5.text, QStringLiteral("BMI 5"));
    EXPECT_EQ(bmi5.image, QStringLiteral("BMI"));
    EXPECT_EQ(bmi5.tag, QStringLiteral("ON"));
    EXPECT_TRUE(bmi5.hasIcon);
    ASSERT_EQ(bmi5.children, 12);

    const QStringList pageTexts{"Battery real-time",        "Battery setup",
                                "Battery lifedata",         "Battery parametrization",
                                "Monitoring",               "I/O Testing",
                                "Diagnostic faults",        "Diagnostic values",
                                "Last 20 errors detected",  "BMI's HW test facilities",
                                "Manual switch-off error",  "Isolation Test"};
    const QStringList pageImages{"REALTIME",   "SETUP",     "LIFEDATA", "PARAMETERS", "MONITORING", "IOTESTING",
                                 "DIAGNOSTIC", "OTHER",     "ERRORSTACK", "BMIHWTEST", "MANSWOFF", "ISOTEST"};
    const QTreeWidgetItem *node = main->treeBMI->topLevelItem(1);
    // Page keys are zero-padded to two digits: i = 0 gives BMI05_PAG01 and i = 11 gives
    // BMI05_PAG12.
    for (int i = 0; i < 12; ++i) {
        const NodeLook page = lookAt(node->child(i));
        EXPECT_EQ(page.key, QStringLiteral("BMI05_PAG%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        EXPECT_EQ(page.text, pageTexts[i]);
        EXPECT_EQ(page.image, pageImages[i]);
        EXPECT_EQ(page.tag, QString());
        EXPECT_TRUE(page.hasIcon) << i;
    }
    // BMI 2 gets the same page list as BMI 5.
    EXPECT_EQ(FindTreeNode(main->treeBMI, QStringLiteral("BMI02_PAG12"))->text(0), QStringLiteral("Isolation Test"));

    // Rows 2 to 5 follow the two BMI rows, so the command nodes sit after every BMI node.
    const auto command = [this](int row) { return lookAt(main->treeBMI->topLevelItem(row)); };
    EXPECT_EQ(command(2).text, QStringLiteral("ALL BMIs"));
    EXPECT_EQ(command(2).image, QStringLiteral("ALL_BMI"));
    EXPECT_EQ(command(2).tag, QStringLiteral("ON"));
    EXPECT_EQ(command(3).text, QStringLiteral("Data acquisition"));
    EXPECT_EQ(command(3).image, QStringLiteral("DATA_ACQ"));
    EXPECT_EQ(command(3).tag, QString());
    EXPECT_EQ(command(4).text, QStringLiteral("Reset BMIs"));
    EXPECT_EQ(command(4).image, QStringLiteral("RESET"));
    EXPECT_EQ(command(5).text, QStringLiteral("System Enable"));
    EXPECT_EQ(command(5).image, QStringLiteral("SYSDISABLE"));
    EXPECT_EQ(command(5).children, 0);

    // The identities were read.
    EXPECT_EQ(BmiSerial[4], QStringLiteral("04005"));
    // These arrays are indexed by BMI number less one: [1] is BMI 2, and BmiSerial[4] above is BMI
    // 5.
    EXPECT_EQ(BmiSwVersion[1], 0x31);
    EXPECT_EQ(BmiSwVersion[0], 0); // BMI 1 did not answer
}

TEST_F(TwoOfFive, TheStartUpScanStoresTheBatteries)
{
    // Passing true for the start-up scan leads to exactly one store.
    main->PopolaTreeView(true, kAllBmiNumbers);
    EXPECT_EQ(autoStores, 1);
    EXPECT_EQ(rootKeys(main->treeBMI).size(), 6);
    EXPECT_TRUE(main->isEnabled());
}

class LastNumber : public TreeTest {
protected:
    std::vector<bmisim::SimBmi> Bmis() override { return {IdentityBmi(16)}; }
};

TEST_F(LastNumber, BmiSixteenHasItsNodeAndItsMaskBit)
{
    main->PopolaTreeView(true, kAllBmiNumbers);
    EXPECT_EQ(rootKeys(main->treeBMI), QStringList({"BMI16", "ALL", "ACQ", "RST", "SYSENABLE"}));
    EXPECT_EQ(main->treeBMI->topLevelItem(0)->text(0), QStringLiteral("BMI 16"));
    // BMI 16, the last number, sets bit 16, which is 65536 in the 32-bit mask.
    EXPECT_EQ(PresentBmiMask, 1u << 16);
}

class SingleBmi : public TreeTest {
protected:
    // With no multi-BMI system, no SYSENABLE node is added.
    bool MultiBmi() const override { return false; }
    std::vector<bmisim::SimBmi> Bmis() override { return {IdentityBmi(0)}; }
};

TEST_F(SingleBmi, OneNodeWithoutSystemEnable)
{
    main->PopolaTreeView(true, kAllBmiNumbers);
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->texts();
    // The single BMI is shown as "BMI 1" with key BMI01, yet its mask value is 1, bit 0.
    EXPECT_EQ(rootKeys(main->treeBMI), QStringList({"BMI01", "ALL", "ACQ", "RST"}));
    EXPECT_EQ(main->treeBMI->topLevelItem(0)->text(0), QStringLiteral("BMI 1"));
    EXPECT_EQ(PresentBmiMask, 1u);
    EXPECT_EQ(autoStores, 1);
}

class EmptyBench : public TreeTest {
protected:
    std::vector<bmisim::SimBmi> Bmis() override { return {}; }
};

TEST_F(EmptyBench, NobodyAnswers)
{
    // With nobody answering, the error box is the only dialog, the tree stays empty, and the level
    // menu item and LEVEL button stay disabled.
    main->PopolaTreeView(true, kAllBmiNumbers);
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("No BMI connected to TARVOmonitor!")});
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);
    EXPECT_EQ(main->treeBMI->topLevelItemCount(), 0);
    EXPECT_FALSE(main->mnSetLevel->isEnabled());
    EXPECT_FALSE(main->ToolButton(QStringLiteral("LEVEL"))->isEnabled());
    EXPECT_EQ(autoStores, 0);
}

class FiveBmis : public TreeTest {
protected:
    std::vector<bmisim::SimBmi> Bmis() override
    {
        return {IdentityBmi(1), IdentityBmi(2), IdentityBmi(3), IdentityBmi(4), IdentityBmi(5)};
    }
};

TEST_F(FiveBmis, EscDuringThePresenceScanIdentifiesNobody)
{
    // Esc is held from the start, so the scan breaks before any BMI is identified.
    keys->escDown = [] { return true; };
    main->PopolaTreeView(false, kAllBmiNumbers);

    EXPECT_EQ(main->treeBMI->topLevelItemCount(), 0);
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("No BMI connected to TARVOmonitor!")});
    EXPECT_EQ(dialogs->waitLines, QStringList{QStringLiteral("...break detected.")});
    // Indexes 0 to 4 are BMIs 1 to 5; none of them gets a request other than the BMI-number
    // handle.
    for (int index = 0; index < 5; ++index)
        EXPECT_EQ(identityRequests(index), 0) << index;
}

TEST_F(FiveBmis, EscDuringTheThirdIdentificationKeepsTheFirstTwo)
{
    // Esc goes down once BMI 3's identity read has begun.
    keys->escDown = [this] { return identityRequests(2) > 0; };
    // Esc turns true once BMI 3 (index 2) has had an identity request, so BMI 3 is dropped while
    // BMIs 1 and 2 are kept.
    main->PopolaTreeView(false, kAllBmiNumbers);

    EXPECT_EQ(rootKeys(main->treeBMI), QStringList({"BMI01", "BMI02", "ALL", "ACQ", "RST", "SYSENABLE"}));
    EXPECT_EQ(PresentBmiMask, (1u << 1) | (1u << 2));
    EXPECT_EQ(identityRequests(3), 0);
    EXPECT_EQ(identityRequests(4), 0);
    EXPECT_EQ(WaitForm().lblDoing->text(), QStringLiteral("...break detected."));
}

class OldLast : public TreeTest {
protected:
    // BMI 2 reports software 0x14 instead of the fixture's default value.
    std::vector<bmisim::SimBmi> Bmis() override { return {IdentityBmi(1), IdentityBmi(2, 0x14)}; }
};

TEST_F(OldLast, GoingOnWithOldSoftwareSkipsTheStore)
{
    // The first Yes answers BMI 2's own warning and the second answers the question to continue;
    // the nodes are still built, but no store runs.
    dialogs->answers = {MsgAnswer::Yes, MsgAnswer::Yes};
    main->PopolaTreeView(true, kAllBmiNumbers);

    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_TRUE(dialogs->shown[0].text.startsWith(QStringLiteral("BMI2 - Warning:")));
    EXPECT_EQ(dialogs->shown[1].text,
              QStringLiteral("Warning: you are using a new version of TARVOmonitor with an old version of BMI "
                             "software.\r\nSome functions could not work proprerly. Do you want to continue?"));
    EXPECT_EQ(dialogs->shown[1].icon, MsgIcon::Question);
    EXPECT_EQ(dialogs->shown[1].buttons, MsgButtons::YesNo);
    EXPECT_EQ(rootKeys(main->treeBMI), QStringList({"BMI01", "BMI02", "ALL", "ACQ", "RST", "SYSENABLE"}));
    EXPECT_EQ(autoStores, 0);
    EXPECT_FALSE(main->isEnabled()); // left to the caller
    EXPECT_TRUE(ends.empty());
}

TEST(BmiLists, NumbersOfAList)
{
    EXPECT_EQ(ParseBmiList(QStringLiteral("1-2-16")), (std::vector<std::int32_t>{1, 2, 16}));
    // Pieces are split on '-', and empty or non-numeric pieces are dropped: "3--x-7-" gives 3 and
    // 7, while an empty string gives nothing.
    EXPECT_EQ(ParseBmiList(QStringLiteral("3--x-7-")), (std::vector<std::int32_t>{3, 7}));
    EXPECT_TRUE(ParseBmiList(QString()).empty());
    // Node keys pad the number to two digits, matching the BMI0n keys in the tree tests.
    EXPECT_EQ(BmiNodeKey(3), QStringLiteral("BMI03"));
    EXPECT_EQ(BmiNodeKey(16), QStringLiteral("BMI16"));
}

} // namespace
} // namespace tarvo::test
