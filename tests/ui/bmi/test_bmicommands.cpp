// Fault reset, constants update and the identification dialog of one BMI,
// against the bench.
#include "ui/bmi/bmicommandrun.h"
#include "ui/bmi/frmidentification.h"

#include "ui/bmi/bench_fixture.h"

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Runs the single-BMI commands against the bench and answers any lock dialog from the scripted
// lockAnswers.
class Commands : public BenchTest {
protected:
    void SetUp() override
    {
        BenchTest::SetUp();
        // handleLock leaves result at 0 when the dialog is not the lock, so any other dialog
        // closes with 0.
        dialogs->onDialog = [this](QDialog &d) {
            int result = 0;
            handleLock(d, result);
            return result;
        };
    }
    // An active-faults read that finds fault 218 (context 3) when `critical`.
    ActiveFaultsReader reader(bool critical)
    {
        // RunFaultReset calls this reader, so faultReads and busyDuringRead show how many times it
        // ran and under which flag; the counter adds up across every call in one test.
        return [this, critical] {
            ++faultReads;
            busyDuringRead.push_back(CommBusy);
            return critical ? ActiveFaultsFound{true, 3} : ActiveFaultsFound{};
        };
    }
    int faultReads = 0;
    std::vector<bool> busyDuringRead;
};

TEST_F(Commands, FaultResetAtLevelOneWithCriticalFaultNeedsTheLock)
{
    AccessLevel = 1;
    QStringList challenges;
    // Queues one wrong lock answer and captures the challenge text so its prefix can be checked.
    answerLock(false, &challenges);
    // At level 1 a critical fault found before the reset brings up the lock; the wrong answer
    // makes the command fail after a single read, with the error box shown and nothing sent to
    // 0x583.
    EXPECT_FALSE(RunFaultReset(3, QStringLiteral(" BMI3 -s/n x "), reader(true)));
    ASSERT_EQ(challenges.size(), 1);
    EXPECT_TRUE(challenges[0].startsWith(QStringLiteral("CMU")));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("BMI fault reset error!")});
    EXPECT_EQ(framesTo(0x583), 0);
    EXPECT_EQ(faultReads, 1);

    dialogs->shown.clear();
    answerLock(true);
    EXPECT_TRUE(RunFaultReset(3, QStringLiteral(" BMI3 -s/n x "), reader(true)));
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(bench->bmi(2)->record.faultResets, 1);
    // The count adds up across both runs: 1 from the failed run above plus this run's two reads.
    EXPECT_EQ(faultReads, 3); // before and after the reset
    // The name's outer blanks are dropped in the log line, so " BMI3 -s/n x " is logged as "BMI3
    // -s/n x".
    EXPECT_EQ(userEvents().last(), QStringLiteral("Faults reset done for BMI3 -s/n x"));
    // The flag is held while the reads run and given back afterwards.
    EXPECT_EQ(busyDuringRead, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(CommBusy);
}

TEST_F(Commands, FaultResetWithoutCriticalFaultOrAtLevelTwoTakesNoLock)
{
    AccessLevel = 1;
    EXPECT_TRUE(RunFaultReset(1, QStringLiteral("BMI1"), reader(false)));
    AccessLevel = 2;
    EXPECT_TRUE(RunFaultReset(1, QStringLiteral("BMI1"), reader(true)));
    EXPECT_EQ(locksShown, 0);
    // Both resets reached bench record 0, which is BMI 1's record.
    EXPECT_EQ(bench->bmi(0)->record.faultResets, 2);
    // Level 2 reads the faults only after the reset.
    EXPECT_EQ(faultReads, 3);
    // A BMI that does not answer: the message, no log line.
    const int lines = int(userEvents().size());
    // BMI 7 is not on the bench, so nothing answers the reset, and the failure shows the same
    // error box as a refused lock.
    EXPECT_FALSE(RunFaultReset(7, QStringLiteral("BMI7"), reader(false)));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("BMI fault reset error!")});
    EXPECT_EQ(userEvents().size(), lines);
}

TEST_F(Commands, ConstantsUpdateStatuses)
{
    // Each case sets the status BMI 3 reports for the update, or silences that BMI, and gives the
    // expected log line, the box text where it differs from the line, and the box icon.
    const struct {
        int status; // -1: the BMI does not answer
        const char *line;
        const char *message;
        MsgIcon icon;
    } cases[] = {
        {0, "BMI constants updated", "BMI costants correctly updated!", MsgIcon::Warning},
        {1, "Constants update error: ignition key is on!", nullptr, MsgIcon::Error},
        {3, "Constants update error: ignition key is on!", nullptr, MsgIcon::Error}, // bit 0 wins
        {2, "Constants update error: AC mains plugged in!", nullptr, MsgIcon::Error},
        {4, "Constants update error: main switches closed!", nullptr, MsgIcon::Error},
        {8, "Constants update error: update failed!", nullptr, MsgIcon::Error},
        {-1, "Error while updating BMI constants!", nullptr, MsgIcon::Error},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        dialogs->shown.clear();
        // Every BMI is marked as changed before each case, so the checks below show which marks
        // the command clears.
        ConstantsChanged.fill(true);
        if (c.status >= 0) {
            // Each case resets the fault to None so that a silent case does not carry over; bench
            // index 2 is BMI 3.
            bench->setFault(2, bmisim::Fault::None);
            bench->update(2, [&c](bmisim::SimBmi &b) { b.constantsStatus = std::uint8_t(c.status); });
        } else {
            bench->setFault(2, bmisim::Fault::Silent);
        }
        EXPECT_EQ(RunConstantsUpdate(3), c.status == 0);
        EXPECT_EQ(userEvents().last(), QStringLiteral("BMI 3 - ") + QString::fromLatin1(c.line));
        ASSERT_EQ(dialogs->shown.size(), 1u);
        // A stored update shows its own text, and every failure shows the log line itself.
        EXPECT_EQ(dialogs->shown[0].text, QString::fromLatin1(c.message ? c.message : c.line));
        EXPECT_EQ(dialogs->shown[0].icon, c.icon);
        // Only a stored update clears the BMI's mark.
        EXPECT_EQ(ConstantsChanged[3], c.status != 0);
        // Updating BMI 3 leaves BMI 1's mark untouched.
        EXPECT_TRUE(ConstantsChanged[1]);
        // The wait window is closed and the busy flag released on every outcome, the silent BMI
        // included.
        EXPECT_FALSE(wait.isOpen);
        EXPECT_FALSE(CommBusy);
    }
    // The wait actions pile up over all the cases; the first one is the updating text.
    EXPECT_EQ(wait.actions.first(), QStringLiteral("Updating BMI constants..."));
}

// ---- Identification --------------------------------------------------------------

class Identification : public BenchTest {
protected:
    // BMI 16 holds versions 1 to 5 and code 123456789 in its EEPROM, so the dialog's boxes can be
    // checked against known numbers; BMI 1 is a second, plain BMI.
    void configure(bmisim::BenchConfig &config) override
    {
        auto bmi = bmisim::IdentityBmi(16, 0x31, 1616);
        bmi.eeprom.versions = {1, 2, 3, 4, 5};
        bmi.eeprom.code = 123456789;
        auto single = bmisim::IdentityBmi(1, 0x31, 11);
        config.bmis = {bmi, single};
    }
    // Opens the dialog of a bus index and, while it is shown, runs `inside`.
    void open(std::int16_t index, const std::function<void(frmEEPROMvers &)> &inside = {})
    {
        // Lock dialogs go to handleLock; for the identification dialog, the six boxes are copied
        // in display order (hardware code, then five versions) before `inside` runs, and any other
        // dialog closes with 0.
        shownDialog = false;
        dialogs->onDialog = [this, inside](QDialog &d) {
            int result = 0;
            if (handleLock(d, result))
                return result;
            auto *id = dynamic_cast<frmEEPROMvers *>(&d);
            if (!id)
                return 0;
            shownDialog = true;
            boxes = {id->txtHwCode->text(), id->txtIFBvers->text(), id->txtMechVers->text(),
                     id->txtElectrVers->text(), id->txtHVswVers->text(), id->txtBootldrVers->text()};
            // The busy flag stays held while the identification dialog is open and is released
            // once RunIdentificationDialog returns.
            EXPECT_TRUE(CommBusy);
            if (inside)
                inside(*id);
            return 0;
        };
        RunIdentificationDialog(index);
        EXPECT_FALSE(CommBusy);
    }
    bool shownDialog = false;
    QStringList boxes;
};

TEST_F(Identification, ReadsBothRecordsOfBmiSixteen)
{
    // Bus index 15 is BMI 16.
    open(15);
    EXPECT_TRUE(shownDialog);
    EXPECT_EQ(boxes, (QStringList{"123456789", "1", "2", "3", "4", "5"}));
    EXPECT_TRUE(messages().isEmpty());
    // Two requests go to 0x52F, and the bench answers on 0x53F.
    EXPECT_EQ(framesTo(0x52F), 2);
    bool answeredOn53F = false;
    for (const auto &s : bench->seen())
        answeredOn53F = answeredOn53F || (s.source == bmisim::kBenchSource && s.frame.can_id == 0x53F);
    EXPECT_TRUE(answeredOn53F);
}

TEST_F(Identification, ReadStatuses)
{
    const struct {
        int versions, code; // statuses; -1 the BMI is silent
        bool shown;
        std::vector<const char *> texts;
    } cases[] = {
        {1, 0, true, {"EEPROM version have to be inserted for the first time."}},
        {2, 1, true, {"Error on reading EEPROM while getting version numbers!", "EEPROM code has to be inserted for the first time."}},
        {0, 2, true, {"Error on reading EEPROM while getting code number!"}},
        {7, 0, false, {"Invalid return status while getting version numbers!"}},
        {0, 9, false, {"Invalid return status while getting code number!"}},
        {-1, 0, false, {"This BMI software is not able to read EEPROM versions!"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.texts.front());
        dialogs->shown.clear();
        bench->setFault(15, c.versions < 0 ? bmisim::Fault::Silent : bmisim::Fault::None);
        bench->update(15, [&c](bmisim::SimBmi &b) {
            // A value of -1 means the BMI is silent rather than a status, so the bench is given 0
            // for it.
            b.eeprom.statusOf[bmisim::SimEeprom::VersionsRead] = std::uint8_t(std::max(c.versions, 0));
            b.eeprom.statusOf[bmisim::SimEeprom::CodeRead] = std::uint8_t(c.code);
        });
        open(15);
        // A status of 1 or 2 still shows the dialog, with zeros in the boxes whose read failed; a
        // status outside 0..2, or a silent BMI, shows only the message.
        EXPECT_EQ(shownDialog, c.shown);
        QStringList expected;
        for (const char *t : c.texts)
            expected << QString::fromLatin1(t);
        EXPECT_EQ(messages(), expected);
        if (c.versions == 1 || c.versions == 2)
            EXPECT_EQ(boxes.mid(1), (QStringList{"0", "0", "0", "0", "0"}));
        if (c.code == 1 || c.code == 2)
            EXPECT_EQ(boxes.first(), QStringLiteral("0"));
    }
}

TEST_F(Identification, BoxesNormaliseTheirNumbers)
{
    const struct {
        const char *text;
        std::int64_t max;
        const char *result;
    } cases[] = {{"300", 255, "255"}, {"", 255, "0"}, {"-1", 255, "0"}, {"12abc", 255, "12"},
                 {"1.6", 255, "2"},   {"abc", 255, "0"}, {"999999999", 999999999, "999999999"},
                 {" 42 ", 255, "42"}};
    // "300" is capped at 255, "12abc" keeps its leading digits, "1.6" rounds to 2, and empty,
    // negative or non-numeric text gives 0.
    for (const auto &c : cases)
        EXPECT_EQ(NormaliseBoxText(QString::fromLatin1(c.text), c.max), QString::fromLatin1(c.result)) << c.text;
    open(15, [](frmEEPROMvers &d) {
        // The length limits fit the largest values: nine digits for the code and three for a
        // version up to 255.
        EXPECT_EQ(d.txtHwCode->maxLength(), 9);
        EXPECT_EQ(d.txtIFBvers->maxLength(), 3);
    });
}

TEST_F(Identification, WriteStatusesAndLevels)
{
    // Below level 1 the write is refused before the question.
    for (const std::int16_t level : {-1, 0}) {
        // Levels -1 and 0 each get only the refusal box, with no question and no lock.
        AccessLevel = level;
        dialogs->shown.clear();
        open(15, [](frmEEPROMvers &d) { d.cmdWrite_Click(); });
        EXPECT_EQ(messages(), QStringList{QStringLiteral("Function not available at this level!")});
    }
    // Level 1 with a wrong answer writes nothing.
    AccessLevel = 1;
    dialogs->shown.clear();
    // Level 1 asks the question and then shows the lock; the wrong answer stops the write, so the
    // first version stays 1.
    answerLock(false);
    open(15, [](frmEEPROMvers &d) {
        d.txtIFBvers->setText(QStringLiteral("9"));
        d.cmdWrite_Click();
    });
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Do you confirm to write data into EEPROM?"),
                                       QStringLiteral("Wrong password!")}));
    EXPECT_EQ(bench->bmi(15)->eeprom.versions[0], 1);
    // No to the question writes nothing either; the question was asked with
    // the numbers that would have been written already in their boxes.
    AccessLevel = 2;
    dialogs->answers = {MsgAnswer::No};
    QString shownAtQuestion;
    open(15, [&shownAtQuestion](frmEEPROMvers &d) {
        // The box still holds 300 when the button is clicked and reads 255 right after, even
        // though the answer is No.
        d.txtIFBvers->setText(QStringLiteral("300")); // still focused
        d.cmdWrite_Click();
        shownAtQuestion = d.txtIFBvers->text();
    });
    EXPECT_EQ(framesTo(0x52F), 8); // the two reads of each of the four openings, no write
    EXPECT_EQ(shownAtQuestion, QStringLiteral("255"));

    const struct {
        int versions, code; // write statuses; -1 versions silent
        std::vector<const char *> texts;
    } cases[] = {
        {0, 0, {"Version numbers: EEPROM correctly written!\r\nturn on ignition after change",
                "Code number: EEPROM correctly written!\r\nturn on ignition after change"}},
        {1, 1, {"Version numbers: EEPROM data already present.", "Code number: EEPROM code already present."}},
        {2, 2, {"Version numbers: error on writing EEPROM!", "Code number: error on writing EEPROM!"}},
        {5, 6, {"Version numbers: invalid return status!", "Code number: invalid return status!"}},
        {-1, 0, {"Version numbers: error while performing write function!"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.texts.front());
        // The bench's write statuses are set before each opening; in the silent case the version
        // status is 0, but the hook drops that request.
        bench->update(15, [&c](bmisim::SimBmi &b) {
            b.eeprom.statusOf[bmisim::SimEeprom::VersionsWrite] = std::uint8_t(std::max(c.versions, 0));
            b.eeprom.statusOf[bmisim::SimEeprom::CodeWrite] = std::uint8_t(c.code);
        });
        if (c.versions < 0)
            bench->setRequestHook([](bmisim::SimBmi &, const can_frame &f, std::vector<can_frame> &) {
                return f.can_dlc == 8 && f.data[0] == 0xF0 && f.data[2] == 1; // the version write: no answer
            });
        dialogs->shown.clear();
        dialogs->answers = {MsgAnswer::Yes};
        open(15, [](frmEEPROMvers &d) {
            d.txtHwCode->setText(QStringLiteral("987654321"));
            d.txtIFBvers->setText(QStringLiteral("300")); // still focused: normalised before the write
            d.cmdWrite_Click();
        });
        // The hook is removed so that the next case's reads and writes are answered.
        bench->setRequestHook(nullptr);
        QStringList expected{QStringLiteral("Do you confirm to write data into EEPROM?")};
        for (const char *t : c.texts)
            expected << QString::fromLatin1(t);
        EXPECT_EQ(messages(), expected);
    }
    // The bench ends with the capped 255 as the first version, the other four unchanged, and the
    // typed code.
    EXPECT_EQ(bench->bmi(15)->eeprom.versions, (std::array<std::uint8_t, 5>{255, 2, 3, 4, 5}));
    EXPECT_EQ(bench->bmi(15)->eeprom.code, 987654321u);
    // Only the level-1 attempt met the lock; the level-2 writes never showed it.
    EXPECT_EQ(locksShown, 1);
}

} // namespace
