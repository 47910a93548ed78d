// The recipe commands of the main window: the save reads one BMI over a
// scripted bus, the show and the download go through the test all-BMIs
// window, which writes through a function of the test.

#include "ui/main/recipecommands.h"

#include "bmi/bmi_fixture.h"
#include "dictionary/datapool.h"
#include "model/listfiles.h"
#include "ui/main/frmmain.h"
#include "ui/main/listwindow.h"
#include "ui/main/testlistwindow.h"

#include <QAction>
#include <QFileDialog>

#include <map>

namespace tarvo::test {
namespace {

// Sets up one BMI system over a scripted bus with level-2 access, software version 46 on every BMI
// and the monitoring views off, and puts the test all-BMIs window into the main window. Only BMI 3
// answers.
class Recipes : public BmiTest {
protected:
    void SetUp() override
    {
        BmiTest::SetUp();
        InitDataPool();
        MultiBmiSystem = true;
        AccessLevel = 2;
        // From version 46 on, a two-handle value joins its low and high parts as low + 256 * high;
        // the save test's 528 is 0x10 + 256 * 0x02.
        BmiSwVersion.fill(46);
        MonitoringUIOn = MonitoringTempOn = MonitoringMiscOn = false;
        main = std::make_unique<frmMain>();
        // Once shown, the window belongs to the main window, so TearDown only disconnects it and
        // main.reset() deletes it.
        allBmis = new TestListWindow(QStringLiteral("frmAllBMIs"), {3});
        SetAllBmisCommands(allBmis);
        allBmis->showIn(*main);
        // BMI 3 (index 2) answers reads of the handles it holds.
        peer->respond = [this](const BusFrame &req) -> std::vector<BusFrame> {
            // Frame ids start at 0x520, so BMI 3 is index 2 on id 0x522. Only two-byte requests
            // are answered; silent or a handle missing from values gives no answer.
            const int index = req.id - 0x520;
            if (index != 2 || req.data.size() != 2 || silent)
                return {};
            // Stays true only if CommBusy was set during every read the peer saw.
            busyDuringReads = busyDuringReads && CommBusy;
            const auto it = values.find(HandleOf(req));
            if (it == values.end())
                return {};
            return {ValueAnswer(index, HandleOf(req), it->second.first, it->second.second)};
        };
    }
    // The seams are cleared before the main window goes, and the data pool is released after it.
    void TearDown() override
    {
        SetAllBmisCommands(nullptr);
        SetAcqCommands(nullptr);
        main.reset();
        MonitoringUIOn = false;
        ReleaseDataPool();
        BmiTest::TearDown();
    }

    // Gives every file dialog the path and records a line describing each dialog in fileDialogs;
    // an empty path cancels.
    void answerFiles(const QString &path) { AnswerFileDialogs(*dialogs, path, fileDialogs); }
    QStringList messages() { return dialogs->texts(); }
    QString file(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    QByteArray readFile(const QString &name)
    {
        QFile f(file(name));
        // A missing file reads as "(missing)", so it cannot match expected contents that are
        // empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Each add must succeed and the count must equal the number of pairs given.
    void addRows(const std::vector<std::pair<const char *, int>> &rows)
    {
        for (const auto &[key, page] : rows)
            ASSERT_TRUE(allBmis->CaricaItem(QString::fromLatin1(key), page));
        ASSERT_EQ(allBmis->RowCount(), int(rows.size()));
    }
    // The handles of the read requests sent to BMI 3, in the order they were sent.
    QStringList handlesRead() const
    {
        QStringList out;
        for (const BusFrame &f : peer->sentTo(0x522))
            out << QString::number(HandleOf(f));
        return out;
    }
    void run(const char *command) { main->RunCommand(QString::fromLatin1(command)); }

    std::unique_ptr<frmMain> main;
    TestListWindow *allBmis = nullptr;
    // The peer's answers: handle → (type, raw value). A handle not in the map goes unanswered.
    std::map<int, std::pair<std::uint8_t, std::int64_t>> values; // handle -> type, raw value
    bool silent = false;
    bool busyDuringReads = true;
    QStringList fileDialogs;
};

TEST_F(Recipes, SaveWritesTheRecordsOfTheOneBmiColumn)
{
    // The delivery date as a writable composite of three two-digit parts.
    colSetup->Item(QStringLiteral("H0375"))->BMIvarWriteLevel = 1;
    values = {{403, {2, 0x10}}, {381, {2, 0x02}}, {375, {2, 3}}, {376, {2, 7}}, {377, {2, 12}}, {12, {4, -5}},
              {404, {2, 1}},    {427, {2, 1}},    {357, {4, 250}}};
    // H0404 is read (handles 404 and 427) but has no record in the file: it is the one refused
    // with the write-access message.
    addRows({{"H0403", 1}, {"H0375", 2}, {"H0012", 4}, {"H0404", 1}, {"H0357", 5}});
    dialogs->answers = {MsgAnswer::Yes};
    // Given without an extension; the file is written as RECEIPE-1.tvr.
    answerFiles(file(QStringLiteral("RECEIPE-1")));

    main->MenuItem(QStringLiteral("mnAllBMIsSaveReceipe"))->trigger();

    EXPECT_EQ(readFile(QStringLiteral("RECEIPE-1.tvr")),
              QByteArray("TARVO MONITOR\r\n"
                         "01 H0403  528 \r\n"          // 0x10 + 256 * 0x02 from version 46 on
                         "02 H0375  03  07  12\r\n"    // the parts first, then the own handle
                         "04 H0012 -5 \r\n"
                         "05 H0357  250 \r\n"));
    EXPECT_EQ(messages(), (QStringList{"To Save Receipe Select only one BMI in All BMIs! continue?",
                                       "Not allowed write variable 'Nameplate capacity' because of no write access "
                                       "possible"}));
    // H0403 reads its high part 381 right after 403; H0375 reads its parts 376 and 377 before its
    // own handle 375.
    EXPECT_EQ(handlesRead(), (QStringList{"403", "381", "376", "377", "375", "12", "404", "427", "357"}));
    // Title, filter, extension, mode, start folder and default name of the save dialog.
    EXPECT_EQ(fileDialogs, QStringList{"Specify a file name for saving the values receipe...|"
                                       "TARVOmonitor values receipe file (*.tvr)|tvr|save|program folder|RECEIPE.tvr"});
    EXPECT_TRUE(busyDuringReads);
    EXPECT_FALSE(CommBusy);
    // A save does not give the list a file name.
    EXPECT_TRUE(allBmis->FileListName().isEmpty());
    EXPECT_TRUE(main->sbStato->panel(kPanelApp)->text().isEmpty());

    // At level 1 the guarded and the level-2 variables are left out, each said.
    AccessLevel = 1;
    allBmis->ClearRows();
    values[425] = {6, 30};
    // At level 1 both rows are refused, so the file holds only the header; mid(1) skips the first
    // question.
    addRows({{"H0425", 3}, {"H0012", 4}});
    dialogs->shown.clear();
    dialogs->answers = {MsgAnswer::Yes};
    run("mnAllBMIsSaveReceipe");
    EXPECT_EQ(readFile(QStringLiteral("RECEIPE-1.tvr")), QByteArray("TARVO MONITOR\r\n"));
    EXPECT_EQ(messages().mid(1),
              (QStringList{"Not allowed write variable 'First internal Iso Error' because of no access level available",
                           "Not allowed write variable 'Lower range for temp meas' because of no access level "
                           "available"}));
}

// Each case restores level 2, one row, a single BMI 3 column and the path RECEIPE.tvr, then
// changes one thing. No case may send on the bus or leave a file. The checks before the dialog
// show no file dialog, and those on the chosen path show one.
TEST_F(Recipes, SaveRefusals)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QStringList messages; // after the first question
        int fileDialogs;
    };
    const std::vector<Case> cases{
        {"level 0", [] { AccessLevel = 0; }, {"Function not available at this level!"}, 0},
        {"no rows", [this] { allBmis->ClearRows(); }, {"No values list to save!"}, 0},
        {"two BMI columns",
         [this] { allBmis->columns << QStringLiteral("COL_BMI05"); },
         {"Operation possible only with one BMI selected",
          " use the 'select the target BMI' strument to select only one BMI"},
         0},
        {"no RECEIPE in the path",
         [this] { answerFiles(file(QStringLiteral("recipe.tvr"))); },
         {"name must start with RECEIPE-- > procedured aborted "},
         1},
        {"cancelled", [this] { answerFiles(QString()); }, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AccessLevel = 2;
        allBmis->ClearRows();
        allBmis->columns = QStringList{"COL_NAME", "COL_UNIT", "COL_BMI03"};
        addRows({{"H0403", 1}});
        answerFiles(file(QStringLiteral("RECEIPE.tvr")));
        fileDialogs.clear();
        dialogs->shown.clear();
        dialogs->answers = {MsgAnswer::Yes};
        peer->sent.clear();
        c.arrange();
        run("mnAllBMIsSaveReceipe");
        EXPECT_EQ(messages().mid(1), c.messages);
        EXPECT_EQ(fileDialogs.size(), c.fileDialogs);
        EXPECT_TRUE(peer->sent.empty());
        EXPECT_FALSE(QFile::exists(file(QStringLiteral("RECEIPE.tvr"))));
        EXPECT_FALSE(QFile::exists(file(QStringLiteral("recipe.tvr"))));
    }

    // "No" to the question, an exchange running, or the acquisition window: nothing.
    dialogs->shown.clear();
    dialogs->answers = {MsgAnswer::No};
    run("mnAllBMIsSaveReceipe");
    CommBusy = true;
    // While an exchange runs the command returns before asking, so only the first run's question
    // is counted.
    run("mnAllBMIsSaveReceipe");
    CommBusy = false;
    EXPECT_EQ(messages(), QStringList{"To Save Receipe Select only one BMI in All BMIs! continue?"});
    // Shown in the main window, which then owns it; it becomes the active window, so the all-BMIs
    // window is made active again further down.
    auto *acq = new TestListWindow(QStringLiteral("frmAcquisizione"), {3});
    acq->showIn(*main);
    dialogs->shown.clear();
    run("mnAllBMIsSaveReceipe");
    EXPECT_EQ(messages().mid(1), QStringList{"Possible only from AllBMI"});
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("RECEIPE.tvr"))));

    // A folder named RECEIPE lets any file name pass.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("RECEIPE-set")));
    main->mdiArea->setActiveSubWindow(allBmis->sub);
    // 7 + 256 * 0 gives the saved 7.
    values = {{403, {2, 7}}, {381, {2, 0}}};
    answerFiles(file(QStringLiteral("RECEIPE-set/bmi3.tvr")));
    dialogs->answers = {MsgAnswer::Yes};
    run("mnAllBMIsSaveReceipe");
    EXPECT_EQ(readFile(QStringLiteral("RECEIPE-set/bmi3.tvr")), QByteArray("TARVO MONITOR\r\n01 H0403  7 \r\n"));
}

TEST_F(Recipes, SaveKeepsWhatWasReadAndSaysWhatIsMissing)
{
    // A BMI that stops answering: one warning per remaining row, the rows read
    // before stay in the file.
    values = {{403, {2, 7}}, {381, {2, 0}}, {12, {4, 1}}};
    addRows({{"H0403", 1}, {"H0012", 4}, {"H0013", 4}});
    // Sets silent before the request for handle 12 is handled, so that read is already unanswered.
    // H0012 and H0013 each give a warning, and H0403, read before them, stays in the file.
    peer->respond = [this, inner = peer->respond](const BusFrame &req) {
        if (HandleOf(req) == 12)
            silent = true;
        return inner(req);
    };
    answerFiles(file(QStringLiteral("RECEIPE.tvr")));
    dialogs->answers = {MsgAnswer::Yes};
    run("mnAllBMIsSaveReceipe");
    EXPECT_EQ(readFile(QStringLiteral("RECEIPE.tvr")), QByteArray("TARVO MONITOR\r\n01 H0403  7 \r\n"));
    EXPECT_EQ(messages().mid(1), (QStringList{"Error during reading BMI info, please repeat save",
                                              "Error during reading BMI info, please repeat save"}));

    // The monitoring view switched on lacks a key: the full monitoring list
    // has it. A key no list holds ends the save with the file named.
    silent = false;
    MonitoringUIOn = true;
    // The UI monitoring view lacks H0357, yet the value is saved from the full monitoring list.
    ASSERT_FALSE(colMonitoringUI->Exists(QStringLiteral("H0357")));
    values = {{357, {4, 20}}, {403, {2, 7}}, {381, {2, 0}}};
    allBmis->ClearRows();
    addRows({{"H0357", 5}, {"H0403", 1}});
    // Gives the second row a key no list holds: the save stops there, keeping H0357 and naming the
    // file. Page 1 is shown as REALTIME.
    allBmis->lstvwValori->topLevelItem(1)->setData(0, Qt::UserRole, QStringLiteral("H9999"));
    dialogs->shown.clear();
    dialogs->answers = {MsgAnswer::Yes};
    run("mnAllBMIsSaveReceipe");
    EXPECT_EQ(readFile(QStringLiteral("RECEIPE.tvr")), QByteArray("TARVO MONITOR\r\n05 H0357  20 \r\n"));
    EXPECT_EQ(messages().mid(1), QStringList{"The receipe file " + file(QStringLiteral("RECEIPE.tvr")) +
                                             " is incomplete: variable H9999 (REALTIME) not found!"});

    // A composite part the two-digit fields cannot carry leaves its row out.
    MonitoringUIOn = false;
    colSetup->Item(QStringLiteral("H0375"))->BMIvarWriteLevel = 1;
    // 107 needs three digits, so the whole H0375 row is left out.
    values = {{375, {2, 3}}, {376, {2, 107}}, {377, {2, 12}}};
    allBmis->ClearRows();
    addRows({{"H0375", 2}});
    dialogs->shown.clear();
    dialogs->answers = {MsgAnswer::Yes};
    run("mnAllBMIsSaveReceipe");
    EXPECT_EQ(readFile(QStringLiteral("RECEIPE.tvr")), QByteArray("TARVO MONITOR\r\n"));
    EXPECT_EQ(messages().mid(1),
              QStringList{"Value of variable 'Delivery date' does not fit in the receipe file: variable not saved"});
}

TEST_F(Recipes, ShowFillsTheListFromTheFile)
{
    writeFile(QStringLiteral("RECEIPE.tvr"), "TARVO MONITOR\r\n01 H0403  528 \r\n04 H0012 -5 \r\n");
    answerFiles(file(QStringLiteral("RECEIPE.tvr")));
    dialogs->answers = {MsgAnswer::Yes};
    run("mnAllBMIsShowReceipe");
    // Page 1 shows as REALTIME and page 4 as PARAMETERS, each with the variable's name.
    EXPECT_EQ(allBmis->rows(),
              (QStringList{"REALTIME|H0403|Capacity fullcharged", "PARAMETERS|H0012|Lower range for temp meas"}));
    // The value cell holds what the parameter's own output formatting makes of -5.
    EXPECT_EQ(allBmis->cell(1, 2), colParameters->Item(QStringLiteral("H0012"))->BuildOutput(Fixed4(-5)).value());
    EXPECT_EQ(allBmis->FileListName(), file(QStringLiteral("RECEIPE.tvr")));
    EXPECT_TRUE(allBmis->calls.contains("FocusList"));
    EXPECT_EQ(fileDialogs, QStringList{"Specify values receipe file to load...|"
                                       "TARVOmonitor values receipe file (*.tvr)|tvr|open|program folder|RECEIPE.tvr"});

    struct Case {
        const char *name;
        QByteArray bytes;
        int rows;
        QString message;
    };
    // The file is written again for each case and the dialog still answers with the same path. An
    // unknown key keeps the rows loaded before it.
    const std::vector<Case> cases{
        {"header only", "TARVO MONITOR\r\n", 0, "Error while loading the values receipe file!"},
        {"wrong header", "TARVO\r\n01 H0403  1 \r\n", 0, "Invalid values receipe file!"},
        {"a key the page does not hold", "TARVO MONITOR\r\n01 H0403  1 \r\n04 H9999  1 \r\n", 1,
         "Error while loading the values receipe file!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("RECEIPE.tvr"), c.bytes);
        dialogs->shown.clear();
        dialogs->answers = {MsgAnswer::Yes};
        run("mnAllBMIsShowReceipe");
        EXPECT_EQ(allBmis->RowCount(), c.rows);
        EXPECT_EQ(messages().mid(1), QStringList{c.message});
    }

    // Without a BMI column nothing is shown.
    allBmis->columns = QStringList{"COL_NAME", "COL_UNIT"};
    const QStringList before = allBmis->rows();
    dialogs->shown.clear();
    dialogs->answers = {MsgAnswer::Yes};
    run("mnAllBMIsShowReceipe");
    EXPECT_EQ(messages().mid(1), QStringList{"Operation possible only with at least one BMI connected"});
    EXPECT_EQ(allBmis->rows(), before);
}

// Two BMI columns, BMI 1 and BMI 3, which the writer sees as indexes 0 and 2. The writer records
// "index:handle=value" and fails only for the pair failIndex:failHandle.
class RecipeDownload : public Recipes {
protected:
    void SetUp() override
    {
        Recipes::SetUp();
        allBmis->columns = QStringList{"COL_NAME", "COL_UNIT", "COL_BMI01", "COL_BMI03"};
        allBmis->writer = [this](int bmiIndex, int handle, qlonglong value) {
            written << QStringLiteral("%1:%2=%3").arg(bmiIndex).arg(handle).arg(value);
            return !(bmiIndex == failIndex && handle == failHandle);
        };
        answerFiles(file(QStringLiteral("RECEIPE.tvr")));
    }
    // Runs the download with the answers to its two questions.
    void download(MsgAnswer second)
    {
        dialogs->shown.clear();
        dialogs->answers = {MsgAnswer::Yes, second};
        written.clear();
        allBmis->calls.clear();
        main->MenuItem(QStringLiteral("mnAllBMIsDownloadReceipe"))->trigger();
    }
    QStringList written;
    int failIndex = -1;
    int failHandle = -1;
    const QString kFirst = QStringLiteral(
        "To Download Receipe select all BMIs where execute the download! YES = continue;  NO = exit to select all BMIs?");
    const QString kSecond = QStringLiteral("Do Yow want download in ALL BMIs the receipe displayed?");
};

TEST_F(RecipeDownload, EveryRecordGoesIntoEveryBmiColumnThenTheConstants)
{
    writeFile(QStringLiteral("RECEIPE.tvr"), "TARVO MONITOR\r\n04 H0012 -5 \r\n04 H0013  40 \r\n");
    download(MsgAnswer::Yes);
    // Record by record, each into every BMI column in column order, then one DoUpdateConst and the
    // focus.
    EXPECT_EQ(written, (QStringList{"0:12=-5", "2:12=-5", "0:13=40", "2:13=40"}));
    EXPECT_EQ(allBmis->calls, (QStringList{"DoUpdateConst", "FocusList"}));
    EXPECT_EQ(messages(),
              (QStringList{kFirst, kSecond,
                           " press twice the bar space to see the results on all BMIs (flash update has been done "
                           "automatically)"}));
    // The second question defaults to No.
    EXPECT_EQ(dialogs->shown[1].defaultAnswer, MsgAnswer::No);
    EXPECT_EQ(allBmis->RowCount(), 2);
    EXPECT_EQ(allBmis->FileListName(), file(QStringLiteral("RECEIPE.tvr")));

    // A write that fails: the constants are still updated, the advice gives way.
    failIndex = 2;
    failHandle = 13;
    download(MsgAnswer::Yes);
    // The failed write at 2:13 does not stop the others: all four are attempted.
    EXPECT_EQ(written.size(), 4);
    EXPECT_EQ(allBmis->calls, (QStringList{"DoUpdateConst", "FocusList"}));
    EXPECT_EQ(messages().mid(2),
              QStringList{"Recipe download: some values were not written! See log-file for details."});

    // "No" to the second question: shown, not written.
    download(MsgAnswer::No);
    EXPECT_TRUE(written.isEmpty());
    EXPECT_EQ(messages().mid(2), QStringList{"Download receipe not executed as request was recall"});
    // The file is still shown in the list; only the writes are skipped.
    EXPECT_EQ(allBmis->RowCount(), 2);
}

TEST_F(RecipeDownload, OnlyColumnsNamingABmiAreWritten)
{
    // Columns of a list window whose keys end in no BMI number 1..16.
    allBmis->columns = QStringList{"COL_NAME", "COL_UNIT", "COL_SUM", "COL_BMI03", "COL_BMI99", "COL_BMIX1", "COL_BMI00"};
    writeFile(QStringLiteral("RECEIPE.tvr"), "TARVO MONITOR\r\n04 H0012 -5 \r\n");
    download(MsgAnswer::Yes);
    EXPECT_EQ(written, QStringList{"2:12=-5"});
    EXPECT_EQ(BmiColumnKeys(*allBmis), QStringList{"COL_BMI03"});
    EXPECT_EQ(allBmis->calls, (QStringList{"DoUpdateConst", "FocusList"}));
}

TEST_F(RecipeDownload, ARefusedRecordStopsWithoutConstantsUpdate)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QStringList written;
        QStringList messages; // after the first question
    };
    const QString interrupted = QStringLiteral("Download procedure was interruped");
    const QString error = QStringLiteral("Error while downloading the values receipe file!");
    // H0403 stops the download after H0012 has gone to both columns, so H0013 is never written.
    // The composite is refused though it is writable at level 1. A header-only file fails before
    // the second question. A wrong header is reported once when shown and again when written, so
    // the file is read twice.
    const std::vector<Case> cases{
        {"a handle never downloaded", "TARVO MONITOR\r\n04 H0012  1 \r\n01 H0403  1 \r\n04 H0013  2 \r\n",
         {"0:12=1", "2:12=1"}, {kSecond, interrupted, error}},
        {"a composite", "TARVO MONITOR\r\n02 H0375  03  07  12\r\n", {}, {kSecond, interrupted, error}},
        {"header only", "TARVO MONITOR\r\n", {}, {error}},
        {"wrong header: asked, then said again", "TARVO\r\n04 H0012  1 \r\n", {},
         {"Invalid values receipe file!", kSecond, "Invalid values receipe file!"}},
    };
    colSetup->Item(QStringLiteral("H0375"))->BMIvarWriteLevel = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("RECEIPE.tvr"), c.bytes);
        download(MsgAnswer::Yes);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(messages().mid(1), c.messages);
        EXPECT_FALSE(allBmis->calls.contains("DoUpdateConst"));
        EXPECT_TRUE(main->sbStato->panel(kPanelApp)->text().isEmpty());
    }
}

TEST_F(RecipeDownload, AFileOverTheSizeLimitIsNamedAndNeitherShownNorWritten)
{
    QByteArray bytes = "TARVO MONITOR\r\n04 H0012 -5 \r\n";
    // Grows the list until it is larger than the limit.
    while (bytes.size() <= kListFileMaxBytes)
        bytes += "04 H0012 -5 \r\n";
    writeFile(QStringLiteral("RECEIPE.tvr"), bytes);
    const QString path = file(QStringLiteral("RECEIPE.tvr"));

    download(MsgAnswer::Yes);
    EXPECT_TRUE(written.isEmpty());
    EXPECT_EQ(allBmis->RowCount(), 0);
    // The refusal comes before the second question and no rows are shown.
    ASSERT_EQ(messages().size(), 2); // the first question, then the refusal
    EXPECT_TRUE(messages()[1].contains(path)) << messages()[1].toStdString();
    EXPECT_EQ(dialogs->shown[1].icon, MsgIcon::Error);
    EXPECT_FALSE(allBmis->calls.contains("DoUpdateConst"));
    EXPECT_TRUE(main->sbStato->panel(kPanelApp)->text().isEmpty());

    dialogs->shown.clear();
    dialogs->answers = {MsgAnswer::Yes};
    // The show refuses the same file, naming it.
    run("mnAllBMIsShowReceipe");
    EXPECT_EQ(allBmis->RowCount(), 0);
    ASSERT_EQ(messages().size(), 2);
    EXPECT_TRUE(messages()[1].contains(path)) << messages()[1].toStdString();
    EXPECT_TRUE(main->sbStato->panel(kPanelApp)->text().isEmpty());
}

// Forwards to the fixture's dialogs and runs a step when a given question
// is shown.
class StepOnQuestion : public Dialogs {
public:
    StepOnQuestion(ScriptedDialogs &inner, QString question, std::function<void()> step)
        : m_inner(inner), m_question(std::move(question)), m_step(std::move(step))
    {
    }
    MsgAnswer messageBox(MsgIcon icon, const QString &text, MsgButtons buttons, MsgAnswer defaultAnswer) override
    {
        if (text == m_question)
            m_step();
        return m_inner.messageBox(icon, text, buttons, defaultAnswer);
    }
    int execDialog(QDialog &dialog) override { return m_inner.execDialog(dialog); }

private:
    ScriptedDialogs &m_inner;
    QString m_question;
    std::function<void()> m_step;
};

TEST_F(RecipeDownload, AFileThatGrowsOverTheLimitAfterItWasShownWritesNothing)
{
    writeFile(QStringLiteral("RECEIPE.tvr"), "TARVO MONITOR\r\n04 H0012 -5 \r\n");
    const QString path = file(QStringLiteral("RECEIPE.tvr"));
    // While the download question is open, the file grows past the limit.
    SetDialogSeam(std::make_shared<StepOnQuestion>(*dialogs, kSecond, [&path] {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // Appending a full limit of spaces takes the file past the limit whatever its size was.
        f.write(QByteArray(int(kListFileMaxBytes), ' '));
    }));
    download(MsgAnswer::Yes);
    // Gives the fixture's dialogs back to the seam; the empty deleter leaves them owned by the
    // fixture.
    SetDialogSeam(std::shared_ptr<Dialogs>(&*dialogs, [](Dialogs *) {}));
    EXPECT_TRUE(written.isEmpty());
    // The file passed when shown and is refused when read again for writing.
    ASSERT_EQ(messages().size(), 3); // both questions, then the refusal naming the file
    EXPECT_TRUE(messages()[2].contains(path)) << messages()[2].toStdString();
    EXPECT_FALSE(allBmis->calls.contains("DoUpdateConst"));
    EXPECT_TRUE(main->sbStato->panel(kPanelApp)->text().isEmpty());
}

TEST_F(RecipeDownload, NotOverTheGatewayNorBelowLevelOneNorFromTheAcquisitionWindow)
{
    writeFile(QStringLiteral("RECEIPE.tvr"), "TARVO MONITOR\r\n04 H0012  1 \r\n");
    // Over the gateway the download is refused before its first question.
    CanHardwareType = 103;
    download(MsgAnswer::Yes);
    EXPECT_EQ(messages(), QStringList{"Function not available using a remote connection!"});
    CanHardwareType = 3;

    AccessLevel = 0;
    download(MsgAnswer::Yes);
    // Below level one the refusal comes after the first question.
    EXPECT_EQ(messages(), (QStringList{kFirst, "Function not available at this level!"}));
    AccessLevel = 2;

    auto *acq = new TestListWindow(QStringLiteral("frmAcquisizione"), {1});
    SetAcqCommands(acq);
    acq->showIn(*main);
    download(MsgAnswer::Yes);
    // With the acquisition window active nothing is loaded into it and nothing is written.
    EXPECT_EQ(messages(), (QStringList{kFirst, "Possible only from AllBMI"}));
    EXPECT_TRUE(written.isEmpty());
    EXPECT_EQ(acq->RowCount(), 0);
}

} // namespace
} // namespace tarvo::test
