// The page files of the BMI window over the Teq gateway (the batch exchange
// scripted): the last-20-errors page's names and raising dates by slot, a
// failed batch, an unread day counter, codes without a fault, the error list
// file, the page report file and the page values file.
#include "ui/bmi/errorstackpage.h"
#include "ui/bmi/pagereportcmd.h"
#include "ui/bmi/pagevalues.h"
#include "ui/bmi/frmbmi.h"
#include "ui/bmi/valuecell.h"

#include "common/testsupport.h"
#include "core/eventlog.h"
#include "core/globals.h"
#include "core/utilities.h"
#include "bmi/bmibatch.h"
#include "can/gatewaybinding.h"
#include "dictionary/datapool.h"
#include "model/codesets.h"
#include "model/pagefiles.h"
#include "ui/main/frmmain.h"

#include <QAction>
#include <QFile>
#include <QInputDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>

namespace tarvo::test {
namespace {

// A gateway binding that is always available and whose open and close always succeed with status
// 0, so the window can run over the gateway without hardware.
class OpenBinding : public GatewayBinding {
public:
    bool open_ = false;
    bool available() override { return true; }
    // The comma expression sets status to 0, marks the binding open and returns true; close marks
    // it closed and returns true.
    bool open(std::int32_t &status) override { return status = 0, open_ = true; }
    bool close(std::int32_t &status) override { return status = 0, !(open_ = false); }
    bool isOpen() const override { return open_; }
};

class PageFilesWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramDir(dir.path());
        SetGatewayBindingSeam(std::make_shared<OpenBinding>());
        CanHardwareType = 102;
        AccessLevel = 2;
        BmiSwVersion.fill(0x31);
        InitDataPool();
        InstallErrorStackPage();
        // Every batch the window sends goes through exchange() below; the other hooks stay empty.
        SetBmiBatchHooks({{}, [this](clsDictionary &r) { return exchange(r); }, {}, {}});
        // A fixed clock time, from which the expected dates and file names are derived.
        clock->wallClock = QDateTime(QDate(2012, 3, 5), QTime(9, 7, 45));
        main = &MainForm();
        window = new BmiWindow;
        BmiWindows[3] = window;
        window->SetTag(QStringLiteral("BMI03"));
        window->ShowWindow();
        // The tests below read page 9 as the last-20-errors page, with 40 rows.
        window->SelectPage(9);
        // Batches sent while the window was being shown are forgotten, so each test counts only
        // its own.
        batches.clear();
    }
    void TearDown() override
    {
        UnloadBmiWindow(3);
        UnloadMainForm();
        SetBmiBatchHooks({});
        ReleaseDataPool();
        SetGatewayBindingSeam(nullptr);
        CanHardwareType = 0;
        AccessLevel = 0;
        CommBusy = false;
        CommError = false;
        BmiSwVersion.fill(0);
        LastAcqFile.clear();
    }

    // Answers one batch: its size is recorded, each request whose variable is in `values` gets
    // that value as Fixed4, and the rest get BmiErrNoResponse; when the batch's one-based number
    // equals `failing`, every request gets BmiErrIdOutOfRange and the batch returns false, and
    // with failing at 0 no batch fails.
    bool exchange(clsDictionary &requests)
    {
        batches.push_back(requests.Count());
        const bool fails = int(batches.size()) == failing;
        for (int i = 1; i <= requests.Count(); ++i) {
            const DicMsgPtr r = requests.Item(i);
            const auto it = values.find(r->var());
            if (!fails && it != values.end()) {
                r->setRisposta(true);
                r->setVarValue(Fixed4(it->second));
            } else {
                r->setRisposta(false);
                r->setBMIerrCode(fails ? BmiErrIdOutOfRange : BmiErrNoResponse);
            }
        }
        return !fails;
    }
    // Rows are numbered from 1 as on the page, so row(1) is top-level item 0.
    QTreeWidgetItem *row(int r) const { return window->lstvwValori->topLevelItem(r - 1); }
    // On this page the fault name sits in the unit column and the raising date in the value
    // column.
    QString name(int r) const { return row(r)->text(kUnitColumn); }
    QString date(int r) const { return row(r)->text(kValueColumn); }
    QString expectedDate(int daysBack)
    {
        // Gives the date for a stamp: today minus the given days, so a negative count gives a
        // later date.
        return clock->now().date().addDays(-daysBack).toString(QStringLiteral("dd/MM/yyyy"));
    }
    // Slot k: code and stamp.
    void slot(int k, int code, int stamp)
    {
        // Slot k's code is read from handle 296+k and its stamp from 595+k, so slot 1 uses 297 and
        // 596 and slot 20 uses 316 and 615.
        values[296 + k] = code;
        values[595 + k] = stamp;
    }

    QTemporaryDir dir;
    ScopedClock clock;
    ScopedDialogs dialogs;
    frmMain *main = nullptr;
    BmiWindow *window = nullptr;
    std::map<int, std::int64_t> values;
    std::vector<int> batches;
    int failing = 0;
};

TEST_F(PageFilesWindow, SlotsShowNamesAndRaisingDates)
{
    ASSERT_EQ(window->lstvwValori->topLevelItemCount(), 40);
    // Handle 420 is the day counter that the stamps are subtracted from.
    values[420] = 1000;
    slot(1, 5, 990);    // ten days back
    slot(2, 7, 65535);  // no stamp kept
    slot(3, 0, 0);      // empty slot
    slot(4, 200, 990);  // a code with no fault: no name, so no date
    slot(5, 9, 1005);   // a stamp ahead of the counter
    for (int k = 6; k <= 20; ++k)
        slot(k, 1, 1000);
    ASSERT_TRUE(window->DoUpdate(false));

    // There are 41 reads in all (the day counter, 20 codes and 20 stamps), sent as a batch of 30
    // and one of 11.
    EXPECT_EQ(batches, (std::vector<int>{30, 11}));
    // Only the first and last slot rows carry a label after their number.
    EXPECT_EQ(row(1)->text(kNameColumn), QStringLiteral("1 - Last occurred"));
    EXPECT_EQ(row(7)->text(kNameColumn), QStringLiteral("7"));
    EXPECT_EQ(row(20)->text(kNameColumn), QStringLiteral("20 - First occurred"));
    EXPECT_EQ(name(1), BmiErrorCodeText(5));
    EXPECT_FALSE(name(1).trimmed().isEmpty());
    EXPECT_EQ(date(1), expectedDate(10));
    EXPECT_EQ(date(2), QStringLiteral("NOT AVAIL"));
    EXPECT_TRUE(name(3).trimmed().isEmpty());
    EXPECT_EQ(date(3), QString());
    EXPECT_EQ(name(4), QString());
    EXPECT_EQ(date(4), QString());
    // A stamp of 1005 against a counter of 1000 gives a date five days ahead.
    EXPECT_EQ(date(5), expectedDate(-5));
    EXPECT_EQ(date(20), expectedDate(0));
    EXPECT_EQ(CellState(row(1)), ValueState::Normal);
    // The second half of the page holds no dates here.
    for (int r = 21; r <= 40; ++r)
        EXPECT_EQ(date(r), QString()) << r;
    EXPECT_FALSE(CommBusy);
    EXPECT_TRUE(window->cmdResetStack->isEnabled());
}

TEST_F(PageFilesWindow, AFailedFirstBatchKeepsEverySlotInItsOwnRow)
{
    values[420] = 1000;
    for (int k = 1; k <= 20; ++k)
        slot(k, 3, 995);
    failing = 1; // the day counter and slots 1..14 and code 15
    ASSERT_TRUE(window->DoUpdate(false));

    // Every request in the failed batch shows the out-of-range error text in place of a date, with
    // the row in the error state.
    const QString failure = BmiErrorText(BmiErrIdOutOfRange);
    for (int k = 1; k <= 15; ++k) {
        EXPECT_EQ(date(k), failure) << k;
        EXPECT_EQ(CellState(row(k)), ValueState::Error) << k;
    }
    // The second batch still lands in rows 16..20: names, and no date
    // without the day counter.
    for (int k = 16; k <= 20; ++k) {
        EXPECT_EQ(name(k), BmiErrorCodeText(3)) << k;
        EXPECT_EQ(date(k), failure) << k;
    }
    for (int r = 21; r <= 40; ++r) {
        EXPECT_EQ(name(r).trimmed(), QString()) << r;
        EXPECT_EQ(date(r), QString()) << r;
    }
}

TEST_F(PageFilesWindow, TheErrorListFileIsWrittenBeforeItBecomesTheLastFile)
{
    values[420] = 1000;
    for (int k = 1; k <= 20; ++k)
        slot(k, 2, 1000);
    ASSERT_TRUE(window->DoUpdate(false));
    // It is disabled here so the check below can show that saving enables it.
    main->ToolButton(QStringLiteral("CALLEXCEL"))->setEnabled(false);

    window->cmdSave_Click();
    // The name is built from the clock's day, month, year and time, with no zero padding.
    const QString name = QStringLiteral("ERRLIST_5-3-2012_9-7-45.txt");
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("File '") + AcqRootDir() + name + QStringLiteral("' successfully saved."));
    EXPECT_EQ(LastAcqFile, name);
    EXPECT_TRUE(main->ToolButton(QStringLiteral("CALLEXCEL"))->isEnabled());
    const QStringList lines = ReadTextFile(AcqRootDir() + name);
    ASSERT_EQ(lines.size(), 28);
    EXPECT_EQ(lines[0], QStringLiteral("TARVOmonitor - Data acquisition : -> 05/03/2012 - 09:07:45"));
    EXPECT_EQ(lines[7], QStringLiteral("1 - Last occurred\t") + BmiErrorCodeText(2) + QStringLiteral("\t05/03/2012"));

    // No rows (logged out): no file, the last file stays.
    AccessLevel = -1;
    window->CaricaVars();
    dialogs->shown.clear();
    // Moving the clock on 2 seconds gives the name a save would use now, and that file must not
    // exist.
    clock->ms += 2000;
    window->cmdSave_Click();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Cannot save error list!"));
    EXPECT_EQ(LastAcqFile, name);
    EXPECT_FALSE(QFile::exists(AcqRootDir() + QStringLiteral("ERRLIST_5-3-2012_9-7-47.txt")));
}

TEST_F(PageFilesWindow, TheReportFileHoldsTheStackHalfUnderAPlainName)
{
    values[420] = 1000;
    for (int k = 1; k <= 20; ++k)
        slot(k, 2, 1000);
    ASSERT_TRUE(window->DoUpdate(false));

    QString proposed;
    QString answer;
    // Every dialog here is the report's file-name input: the proposed name is kept and replaced by
    // the test's answer.
    dialogs->onDialog = [&](QDialog &d) {
        auto &ask = dynamic_cast<QInputDialog &>(d);
        proposed = ask.textValue();
        ask.setTextValue(answer);
        return int(QDialog::Accepted);
    };
    const auto print = [&](const QString &typed) {
        answer = typed;
        dialogs->shown.clear();
        dialogs->answers = {MsgAnswer::Yes, MsgAnswer::No}; // on file, only this page
        PrintButton(*window);
    };

    // The typed name is used exactly as given, leading blank included.
    print(QStringLiteral(" my report.txt"));
    // The serial number reads fail over this link: -1.
    EXPECT_EQ(proposed, QStringLiteral("BattSN-1_Last 20 errors detected Page_05-03-2012_09-07-45.txt"));
    const QStringList lines = ReadTextFile(AcqRootDir() + QStringLiteral(" my report.txt"));
    ASSERT_EQ(lines.size(), 6 + 20); // 40 rows, the first half reported
    EXPECT_EQ(lines[0], QStringLiteral("Last 20 errors detected Page On BMI 3"));
    EXPECT_EQ(lines[2], QStringLiteral("Date: 05/03/2012 Time: 09:07:45 BattSN: -1"));
    EXPECT_TRUE(lines[6].startsWith(QStringLiteral("       1 - Last occurred")));

    // Names that reach into another folder are refused: the error box follows the two questions,
    // and no x.txt appears in the program folder.
    for (const char *bad : {"../x.txt", "sub/x.txt"}) {
        print(QString::fromLatin1(bad));
        ASSERT_EQ(dialogs->shown.size(), 3u) << bad;
        EXPECT_EQ(dialogs->shown[2].text, QStringLiteral("Cannot save page report!"));
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.txt"))));
    print(QStringLiteral("   ")); // all blanks: nothing, no message
    // Only this call's two question boxes were shown.
    EXPECT_EQ(dialogs->shown.size(), 2u);
}

TEST_F(PageFilesWindow, TheRealTimeReportHasFixedColumnsAndRowsWithoutAValue)
{
    dialogs->onDialog = [](QDialog &d) {
        dynamic_cast<QInputDialog &>(d).setTextValue(QStringLiteral("rt.txt"));
        return int(QDialog::Accepted);
    };
    const auto report = [&] {
        dialogs->answers = {MsgAnswer::Yes, MsgAnswer::No};
        PrintButton(*window);
        return ReadTextFile(AcqRootDir() + QStringLiteral("rt.txt"));
    };
    window->SelectPage(1); // over the gateway a tab is listed, not read
    const int rows = window->lstvwValori->topLevelItemCount();
    ASSERT_GT(rows, 1);
    const QTreeWidgetItem *first = window->lstvwValori->topLevelItem(0);
    ASSERT_EQ(RowTag(first), QStringLiteral("H0463"));
    // The report's first column is seven blanks plus the name, padded or cut to 60 characters; the
    // unit takes 30, and a tab separates the two.
    const QString column1 = (QStringLiteral("       ") + first->text(kNameColumn)).leftJustified(60, QLatin1Char(' '), true);
    const QString column2 = first->text(kUnitColumn).leftJustified(30, QLatin1Char(' '), true);

    QStringList lines = report();
    ASSERT_EQ(lines.size(), 6 + rows);
    EXPECT_EQ(lines[0], QStringLiteral("RealTime Page On BMI 3"));
    // Not read yet: no value column, the line ends with the blank after the unit.
    EXPECT_EQ(lines[6], column1 + QLatin1Char('\t') + column2 + QLatin1Char(' '));

    // A raw 253 is shown as 25.3 in the report's third column, padded to 30.
    values[463] = 253;
    window->DoUpdate(false);
    lines = report();
    ASSERT_EQ(lines.size(), 6 + rows);
    EXPECT_EQ(lines[6], column1 + QLatin1Char('\t') + column2 + QLatin1Char(' ') + QStringLiteral("25.3").leftJustified(30));
    // A row whose read failed reports its error text.
    EXPECT_TRUE(lines[7].endsWith(BmiErrorText(BmiErrNoResponse).leftJustified(30))) << lines[7].toStdString();
}

TEST_F(PageFilesWindow, APageValuesFileOverTheSizeLimitIsNamedAndNotLoaded)
{
    window->SelectPage(4); // PARAMETERS
    values = {{108, 90}};
    window->DoUpdate(false);
    // A good file padded with the same line past the limit.
    QByteArray bytes = "TARVO MONITOR\r\n4\r\n";
    // The loop stops at the first size above kPageValuesFileMaxBytes, so the file is only just
    // over the limit.
    while (bytes.size() <= kPageValuesFileMaxBytes)
        bytes += "H0108 +000000050\r\n";
    const QString file = dir.filePath(QStringLiteral("big.tvp"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The refusal names the file with an error icon, and H0108 keeps the 90 it read before, in its
    // normal state.
    DoLoadPage(*window, file);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(dialogs->shown[0].text.contains(file)) << dialogs->shown[0].text.toStdString();
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);
    EXPECT_EQ(CellState(window->RowByTag(QStringLiteral("H0108"))), ValueState::Normal);
    EXPECT_EQ(CellRaw(window->RowByTag(QStringLiteral("H0108"))), Fixed4(90));
}

TEST_F(PageFilesWindow, PageValuesCarryThisWindowsReadsAndLoadAsPending)
{
    // Level 1 limits which rows get saved, as described below.
    AccessLevel = 1;
    window->SelectPage(4); // PARAMETERS
    values = {{107, 30}, {108, 90}, {105, 200}, {0, 7}};
    ASSERT_FALSE(window->DoUpdate(false)); // most of the page stays unanswered
    const QString file = dir.filePath(QStringLiteral("params.tvp"));
    DoSavePage(*window, file);
    // Writable at level 1 and read by this window only, in page order: 107
    // needs level 2, handle 0 is never writable, 5 and 79 were not read.
    EXPECT_EQ(ReadTextFile(file), (QStringList{QStringLiteral("TARVO MONITOR"), QStringLiteral("4"),
                                               QStringLiteral("H0108 +000000090"), QStringLiteral("H0105 +000000200")}));
    EXPECT_TRUE(dialogs->shown.empty());
    // A page that cannot be saved is said.
    DoSavePage(*window, dir.filePath(QStringLiteral("no-such-folder/params.tvp")));
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Cannot save page file!"));
    dialogs->shown.clear();

    // The window now reads 50 for H0108, so loading the saved 90 marks that row pending with 90 as
    // its new value.
    values[108] = 50;
    window->DoUpdate(false);
    DoLoadPage(*window, file);
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(CellState(window->RowByTag(QStringLiteral("H0108"))), ValueState::Pending);
    EXPECT_EQ(CellRaw(window->RowByTag(QStringLiteral("H0108"))), Fixed4(90));
    EXPECT_EQ(CellState(window->RowByTag(QStringLiteral("H0105"))), ValueState::Normal); // equal: not marked

    // Page 3 is not the page the file belongs to, so the load is refused with the title of the
    // file's page.
    window->SelectPage(3);
    DoLoadPage(*window, file);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("This file is only for page \n'Battery parametrization' !"));
}

} // namespace
} // namespace tarvo::test
