// The direct identity read against a scripted BMI, with failures, dates,
// Esc and the old-software question; then the value texts built from the
// identity slots.

#include "bmi_fixture.h"

#include <algorithm>

#include "bmi/bmiidentity.h"
#include "dictionary/datapool.h"

#include <map>
#include <set>

namespace tarvo::test {
namespace {

// Prefix of the failure texts; the BMI number and the item read follow it.
const QString kCannotRead = QStringLiteral("Cannot read BMI");
const QString kConsideredOld = QStringLiteral("BMI software will be considered old.");

class Identity : public BmiTest {
protected:
    // Each test starts with the data pool set up and the exit handler counting instead of
    // quitting. The frame wait is set to 50 ms. Every slot is filled with a marker value, so a
    // test can tell which slots a read left untouched.
    void SetUp() override
    {
        BmiTest::SetUp();
        InitDataPool();
        SetExitApplicationHandler([this] { ++exits; });
        SynchTimeMs = 50;
        MbsSwVersion = 0;
        MultiBmiSystem = true;
        BmiSwVersion.fill(0);
        BmiSwIntRev.fill(0);
        BmiSwDate.fill(QDate());
        BatteryIdText.fill(QStringLiteral("old id"));
        BatterySerial.fill(QStringLiteral("old serial"));
        BmiSerial.fill(QStringLiteral("old bmi serial"));
        OldBmiSoftware = false;
    }
    void TearDown() override
    {
        SetExitApplicationHandler(nullptr);
        ReleaseDataPool();
        BmiTest::TearDown();
    }

    // A BMI of `index` answering the handles of `vars` (type, value); other
    // handles get no answer. `onRequest` runs before each answer.
    struct Var {
        std::uint8_t type;
        std::int64_t value;
    };
    // Answers only requests sent to id 0x520+index. onRequest runs for every request, answered or
    // not, which lets a test press Esc or record state at a given handle.
    void playBmi(int index, std::map<std::uint16_t, Var> vars,
                 std::function<void(std::uint16_t handle)> onRequest = nullptr)
    {
        peer->respond = [index, vars, onRequest](const BusFrame &req) -> std::vector<BusFrame> {
            const std::uint16_t h = HandleOf(req);
            if (onRequest)
                onRequest(h);
            const auto it = vars.find(h);
            if (req.id != 0x520 + index || it == vars.end())
                return {};
            return {ValueAnswer(index, h, it->second.type, it->second.value)};
        };
    }
    // A BMI with software 3.1 rev 5, MBS 1.2, date 04/12/2003, battery ID
    // 80 123 04 05 6, battery serial 12345, BMI serial 42.
    static std::map<std::uint16_t, Var> goodBmi()
    {
        // 317 at 0x31 shows as sw 3.1 and 331 gives rev 5. 713 is the MBS version. 637 to 639 are
        // day, month and year. 368 to 374 build the battery ID and serial, and 350 at 42 becomes
        // BMI serial "00042".
        return {{802, {6, 0x1234}}, {317, {2, 0x31}}, {331, {2, 5}},   {713, {2, 0x12}}, {637, {2, 4}},
                {638, {2, 12}},     {639, {2, 3}},    {368, {2, 80}},  {369, {2, 123}},  {370, {2, 4}},
                {371, {2, 5}},      {372, {2, 6}},    {373, {2, 57}},  {374, {2, 48}},   {350, {6, 42}}};
    }
    QStringList shownTexts()
    {
        QStringList out;
        for (const auto &s : dialogs->shown)
            out << s.text;
        return out;
    }
    std::vector<std::uint16_t> requestedHandles() const
    {
        std::vector<std::uint16_t> out;
        for (const BusFrame &f : peer->sent)
            out.push_back(HandleOf(f));
        return out;
    }
    // The old-software question for BMI number n, the only question the identity read asks.
    static QString oldQuestion(int n)
    {
        return QStringLiteral("BMI%1 - Warning: you are using a new version of TARVOmonitor with an old version of "
                              "BMI software.\r\nSome functions could not work proprerly. Do you want to continue?")
            .arg(n);
    }
    // Calls to the exit handler, made when the old-software question is answered No.
    int exits = 0;
};

TEST_F(Identity, ReadsEverySlotOfABmiThatAnswers)
{
    playBmi(1, goodBmi());
    bool abort = false;
    // The number is one-based: number 2 reads the BMI at index 1 and fills slot 1.
    BmiReadIdentity(2, abort);

    EXPECT_FALSE(abort);
    EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(BmiSwVersion[1], 0x31);
    EXPECT_EQ(BmiSwIntRev[1], 5);
    EXPECT_EQ(MbsSwVersion, 0x12);
    EXPECT_EQ(BmiSwDate[1], QDate(2003, 12, 4));
    EXPECT_EQ(BatteryIdText[1], QStringLiteral("8012304056"));
    EXPECT_EQ(BatterySerial[1], QStringLiteral("1234512")); // an "80" battery carries "12"
    EXPECT_EQ(BmiSerial[1], QStringLiteral("00042"));
    EXPECT_FALSE(OldBmiSoftware);
    EXPECT_FALSE(CommBusy);
    EXPECT_EQ(FormatBmiIndex, 1);
    EXPECT_FALSE(CurrentBMIvar);
    // The reads run from 802 to 713, then the date bytes 637 to 639. Next come 369 to 372 before
    // their own 368, then 374 before 373, and 350 last.
    EXPECT_EQ(requestedHandles(), (std::vector<std::uint16_t>{802, 317, 331, 713, 637, 638, 639, 369, 370, 371, 372,
                                                              368, 374, 373, 350}));

    EXPECT_EQ(BmiDescription(2), QStringLiteral(" BMI2 -s/n 00042, sw 3.1.5 with date 04/12/2003 -Battery ID "
                                                "8012304056, s/n 1234512 "));
    // An ID starting with 80 keeps its first nine characters, then comes an underscore and the
    // serial.
    EXPECT_EQ(BatteryTag(2), QStringLiteral("801230405_1234512"));

    // The multi-battery version is known now: the next BMI is not asked.
    peer->sent.clear();
    auto second = goodBmi();
    // A different MBS version on the second BMI shows whether 713 is read again.
    second[713] = {2, 0x99};
    playBmi(2, second);
    BmiReadIdentity(3, abort);
    EXPECT_EQ(MbsSwVersion, 0x12);
    const auto handles = requestedHandles();
    EXPECT_EQ(std::count(handles.begin(), handles.end(), 713), 0);
}

TEST_F(Identity, SilentBmiGivesItsMessagesInOrderAndCountsAsOld)
{
    // A single-BMI system with a peer that never answers.
    MultiBmiSystem = false;
    peer->respond = nullptr;
    bool abort = false;
    BmiReadIdentity(0, abort);

    EXPECT_EQ(shownTexts(),
              (QStringList{QStringLiteral("Cannot read system type the BMI sw 1 was compiled for!\n"
                                          "BMI sw will be considered for real application."),
                           kCannotRead + QStringLiteral("1 software version!\n") + kConsideredOld,
                           kCannotRead + QStringLiteral("1 software internal version!\n"
                                                        "software int rev will be considered int rev 00"),
                           kCannotRead + QStringLiteral("1 software date!\n") + kConsideredOld, oldQuestion(1)}));
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);
    EXPECT_EQ(dialogs->shown[4].icon, MsgIcon::Question);
    EXPECT_EQ(dialogs->shown[4].buttons, MsgButtons::YesNo);
    // Failed reads fall back to version 16, rev 0 and date 1900-01-01. The identity slots keep
    // their markers.
    EXPECT_EQ(BmiSwVersion[0], 16);
    EXPECT_EQ(BmiSwIntRev[0], 0);
    EXPECT_EQ(BmiSwDate[0], QDate(1900, 1, 1));
    EXPECT_EQ(MbsSwVersion, 0);
    EXPECT_EQ(BatteryIdText[0], QStringLiteral("old id"));
    EXPECT_EQ(BatterySerial[0], QStringLiteral("old serial"));
    EXPECT_EQ(BmiSerial[0], QStringLiteral("old bmi serial"));
    EXPECT_TRUE(OldBmiSoftware);
    EXPECT_EQ(exits, 0); // answered Yes
    // Three tries of each software read and of the first date byte; one read
    // of the first further handle of 368 and 373, and of 350.
    EXPECT_EQ(requestedHandles(), (std::vector<std::uint16_t>{802, 802, 802, 317, 317, 317, 331, 331, 331, 713, 713,
                                                              713, 637, 637, 637, 369, 374, 350}));
}

// For numbers 1 and 2 the BMI has no 713. Only the first BMI of a multi-BMI system shows the
// message, and with no icon.
TEST_F(Identity, MbsMessageOnlyForTheFirstBmiOfAMultiBmiSystem)
{
    auto noMbs = goodBmi();
    noMbs.erase(713);
    for (const int number : {1, 2}) {
        SCOPED_TRACE(number);
        dialogs->shown.clear();
        playBmi(number - 1, noMbs);
        bool abort = false;
        BmiReadIdentity(number, abort);
        if (number == 1) {
            ASSERT_EQ(shownTexts(), QStringList{QStringLiteral("MBS software version is not provided from BMI #1!")});
            EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::None);
        } else {
            EXPECT_TRUE(shownTexts().isEmpty());
        }
    }
    // A later BMI that tells it sets it.
    playBmi(2, goodBmi());
    bool abort = false;
    BmiReadIdentity(3, abort);
    EXPECT_EQ(MbsSwVersion, 0x12);
}

TEST_F(Identity, OldSoftwareQuestion)
{
    struct Case {
        std::uint8_t version;
        MsgAnswer answer;
        bool asked;
        int exits;
    };
    // Version 20 asks the old-software question and 21 does not. Answering No calls the exit
    // handler once, and either answer marks the software old.
    for (const Case c : {Case{20, MsgAnswer::Yes, true, 0}, Case{20, MsgAnswer::No, true, 1},
                         Case{21, MsgAnswer::No, false, 0}}) {
        SCOPED_TRACE(testing::Message() << int(c.version) << (c.answer == MsgAnswer::No ? " No" : " Yes"));
        auto bmi = goodBmi();
        bmi[317] = {2, c.version};
        playBmi(4, bmi);
        dialogs->shown.clear();
        dialogs->answers = {c.answer};
        exits = 0;
        bool abort = false;
        BmiReadIdentity(5, abort);
        EXPECT_EQ(shownTexts(), c.asked ? QStringList{oldQuestion(5)} : QStringList{});
        EXPECT_EQ(OldBmiSoftware, c.asked);
        EXPECT_EQ(exits, c.exits);
        EXPECT_FALSE(CommBusy);
        dialogs->answers.clear();
    }
}

// The identity read holds the busy mark while it runs and gives back the value
// it found, so a caller that held the mark still holds it afterwards.
TEST_F(Identity, GivesBackTheBusyMarkItFound)
{
    for (const bool heldBefore : {false, true}) {
        SCOPED_TRACE(heldBefore ? "held before" : "free before");
        std::vector<bool> busyAtRequest;
        // Records CommBusy at every request, so the test can check the mark was held for the whole
        // read.
        playBmi(1, goodBmi(), [&busyAtRequest](std::uint16_t) { busyAtRequest.push_back(CommBusy); });
        CommBusy = heldBefore;
        bool abort = false;
        BmiReadIdentity(2, abort);
        EXPECT_FALSE(abort);
        EXPECT_EQ(BmiSwVersion[1], 0x31);
        ASSERT_FALSE(busyAtRequest.empty());
        EXPECT_EQ(std::count(busyAtRequest.begin(), busyAtRequest.end(), false), 0);
        EXPECT_EQ(CommBusy, heldBefore);
    }
    CommBusy = false;
}

TEST_F(Identity, EscDuringTheSoftwareReadsStopsEverythingButTheQuestion)
{
    // Esc is down from the first request on. After 802 nothing more is read and the fallbacks
    // apply, yet the old-software question still shows.
    playBmi(0, goodBmi(), [this](std::uint16_t) { keys->escDown = true; });
    bool abort = false;
    BmiReadIdentity(1, abort);
    EXPECT_TRUE(abort);
    EXPECT_EQ(requestedHandles(), std::vector<std::uint16_t>{802});
    EXPECT_EQ(shownTexts(), QStringList{oldQuestion(1)});
    EXPECT_EQ(BmiSwVersion[0], 16);
    EXPECT_EQ(BatteryIdText[0], QStringLiteral("old id"));

    // An abort flag already set reads nothing at all.
    peer->sent.clear();
    keys->escDown = false;
    // With abort already true the read sends no request at all.
    BmiReadIdentity(1, abort);
    EXPECT_TRUE(peer->sent.empty());
}

TEST_F(Identity, EscDuringTheDateReadsBuildsTheDateFromWhatWasRead)
{
    // Esc pressed at the month read stops the date reads after it. The date is built from day 4
    // and month 12 with year 0, giving 2000-12-04.
    playBmi(0, goodBmi(), [this](std::uint16_t h) {
        if (h == 638)
            keys->escDown = true;
    });
    bool abort = false;
    BmiReadIdentity(1, abort);
    EXPECT_TRUE(abort);
    EXPECT_EQ(BmiSwDate[0], QDate(2000, 12, 4)); // the year byte counts as 0
    EXPECT_TRUE(shownTexts().isEmpty());
    EXPECT_EQ(BatteryIdText[0], QStringLiteral("old id"));
}

TEST_F(Identity, DatesThatAreNoCalendarDate)
{
    struct Case {
        std::int64_t day, month, year;
    };
    // 31 February, year 100, an all-zero date and month 13 are each rejected with the "Wrong BMI2"
    // message and the fallback date.
    for (const Case c : {Case{31, 2, 10}, Case{4, 12, 100}, Case{0, 0, 0}, Case{4, 13, 3}}) {
        SCOPED_TRACE(testing::Message() << c.day << "/" << c.month << "/" << c.year);
        auto bmi = goodBmi();
        bmi[637] = {2, c.day};
        bmi[638] = {2, c.month};
        bmi[639] = {2, c.year};
        playBmi(1, bmi);
        dialogs->shown.clear();
        // A date preset in the slot shows that the fallback overwrites it.
        BmiSwDate[1] = QDate(2020, 1, 1);
        bool abort = false;
        BmiReadIdentity(2, abort);
        EXPECT_EQ(BmiSwDate[1], QDate(1900, 1, 1));
        EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("Wrong BMI2 software date!\n") + kConsideredOld});
    }
}

TEST_F(Identity, UnreadableDateByteStopsTheDateReads)
{
    auto bmi = goodBmi();
    // Without the month byte the date reads stop, 639 is never asked, and the fallback date and
    // message follow.
    bmi.erase(638);
    playBmi(1, bmi);
    bool abort = false;
    BmiReadIdentity(2, abort);
    EXPECT_EQ(BmiSwDate[1], QDate(1900, 1, 1));
    EXPECT_EQ(shownTexts(), QStringList{kCannotRead + QStringLiteral("2 software date!\n") + kConsideredOld});
    const auto handles = requestedHandles();
    EXPECT_EQ(std::count(handles.begin(), handles.end(), 639), 0);
    EXPECT_EQ(BmiSerial[1], QStringLiteral("00042")); // the identity is read all the same
}

TEST_F(Identity, FailingIdentityVariablesKeepTheirSlotsAndDoNotStopTheOthers)
{
    struct Case {
        const char *name;
        std::uint16_t silent;
        QString id, serial, bmiSerial;
    };
    // Silent 370 keeps the ID marker and gives the bare serial "12345" without the appended "12".
    // Silent 373 or 374 keeps the serial marker, and silent 350 keeps the BMI serial marker. None
    // of these shows a message.
    const Case cases[] = {
        {"a further handle of 368", 370, QStringLiteral("old id"), QStringLiteral("12345"), QStringLiteral("00042")},
        {"the own handle of 373", 373, QStringLiteral("8012304056"), QStringLiteral("old serial"),
         QStringLiteral("00042")},
        {"the further handle of 373", 374, QStringLiteral("8012304056"), QStringLiteral("old serial"),
         QStringLiteral("00042")},
        {"350", 350, QStringLiteral("8012304056"), QStringLiteral("1234512"), QStringLiteral("old bmi serial")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BatteryIdText.fill(QStringLiteral("old id"));
        BatterySerial.fill(QStringLiteral("old serial"));
        BmiSerial.fill(QStringLiteral("old bmi serial"));
        auto bmi = goodBmi();
        bmi.erase(c.silent);
        playBmi(0, bmi);
        dialogs->shown.clear();
        bool abort = false;
        BmiReadIdentity(1, abort);
        EXPECT_TRUE(shownTexts().isEmpty()); // identity failures show nothing
        EXPECT_EQ(BatteryIdText[0], c.id);
        EXPECT_EQ(BatterySerial[0], c.serial);
        EXPECT_EQ(BmiSerial[0], c.bmiSerial);
    }
}

// ---- Value texts -------------------------------------------------------------------------

TEST_F(Identity, DescriptionOfNumberZeroIsBmiOne)
{
    // Slot 0 filled directly, without any bus read.
    BmiSerial[0] = QStringLiteral("00007");
    BmiSwVersion[0] = 0x24;
    BmiSwIntRev[0] = 12;
    BmiSwDate[0] = QDate(2011, 3, 9);
    BatteryIdText[0] = QStringLiteral("30X1234.05");
    BatterySerial[0] = QStringLiteral("00321");
    const QString expected = QStringLiteral(" BMI1 -s/n 00007, sw 2.4.12 with date 09/03/2011 -Battery ID "
                                            "30X1234.05, s/n 00321 ");
    // Number 0, a negative number and number 1 all describe slot 0 as BMI1.
    EXPECT_EQ(BmiDescription(0), expected);
    EXPECT_EQ(BmiDescription(-3), expected);
    EXPECT_EQ(BmiDescription(1), expected);
}

TEST_F(Identity, BatteryTags)
{
    struct Case {
        QString id, serial, tag;
    };
    // For IDs not starting with 80 the cases expect the first eight characters, an underscore in
    // place of the ninth, and the tenth and eleventh where present. A second underscore and the
    // serial follow. E.g. "30X1234.05" gives "30X1234._5". Both parts empty give an empty tag.
    const Case cases[] = {
        {QStringLiteral("8012304056"), QStringLiteral("1234512"), QStringLiteral("801230405_1234512")},
        {QStringLiteral("30X1234.05"), QStringLiteral("00321"), QStringLiteral("30X1234._5_00321")},
        {QStringLiteral("3012345678 WRONG ID"), QStringLiteral("00001"), QStringLiteral("30123456_8 _00001")},
        {QStringLiteral("30X12"), QStringLiteral("00001"), QStringLiteral("30X12__00001")},
        {QString(), QStringLiteral("00001"), QStringLiteral("__00001")},
        {QStringLiteral("80"), QString(), QStringLiteral("80_")},
        {QString(), QString(), QString()},
    };
    for (const Case &c : cases) {
        BatteryIdText[3] = c.id;
        BatterySerial[3] = c.serial;
        EXPECT_EQ(BatteryTag(4), c.tag) << c.id.toStdString();
    }
}

} // namespace
} // namespace tarvo::test
