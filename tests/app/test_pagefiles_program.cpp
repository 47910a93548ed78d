// The BMI window's page files in the started program against the bench, as a
// user works with them: the last-20-errors page with its error list and
// reset, a parameters page saved, loaded into another BMI's window and sent,
// and a page saved as a report and printed to a PDF printer. Everything is
// reached through the tree, the window's buttons and the BMI menu; the
// dialogs are answered through the dialog seam.

#include "appfixture.h"

#include "app/frmaccesso.h"
#include "bmi/bmiidentity.h"
#include "dictionary/datapool.h"
#include "ui/bmi/frmbmi.h"
#include "ui/bmi/valuecell.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTreeWidget>

namespace tarvo::test {
namespace {

class PageFilesProgram : public ProgramTest {
protected:
    std::vector<bmisim::SimBmi> Bmis() override
    {
        std::vector<bmisim::SimBmi> bmis = ProgramTest::Bmis();
        for (bmisim::SimBmi &b : bmis) {
            // The error record: slot k holds the k-th fault, raised k days
            // ago; slot 20 has no stamp.
            b.variables[420] = {bmisim::kTypeU16, 3000, 0, 2};
            for (int k = 1; k <= 20; ++k) {
                b.variables[std::uint16_t(296 + k)] = {bmisim::kTypeU8, k, 0, 2};
                b.variables[std::uint16_t(595 + k)] = {bmisim::kTypeU16, k == 20 ? 65535 : 3000 - k, 0, 2};
            }
            // A part of the parameters page, writable at level 1 (107 only at 2).
            const int n = b.number();
            b.variables[108] = {bmisim::kTypeU8, 80 + n, 0, 1};
            b.variables[105] = {bmisim::kTypeS16, -50 * n, 0, 1};
            b.variables[107] = {bmisim::kTypeU8, 20 + n, 0, 2};
        }
        return bmis;
    }
    void SetUp() override
    {
        ProgramTest::SetUp();
        Main();
        ASSERT_TRUE(ends.empty());
        ASSERT_EQ(AccessLevel, 1);
        main = &MainForm();
        dialogs->onDialog = [this](QDialog &d) { return answer(d); };
        dialogs->shown.clear();
    }

    // The user's side of the modal dialogs.
    int answer(QDialog &d)
    {
        if (auto *files = dynamic_cast<QFileDialog *>(&d)) {
            fileDialogTitles << files->windowTitle();
            files->selectFile(chosenFile);
            return QDialog::Accepted;
        }
        if (auto *name = dynamic_cast<QInputDialog *>(&d)) {
            proposedReportName = name->textValue(); // kept as proposed
            return QDialog::Accepted;
        }
        if (auto *print = dynamic_cast<QPrintDialog *>(&d)) {
            print->printer()->setOutputFormat(QPrinter::PdfFormat);
            print->printer()->setOutputFileName(pdfFile);
            return QDialog::Accepted;
        }
        if (auto *access = dynamic_cast<frmAccesso *>(&d)) {
            access->Form_Activate();
            access->cmbLevel->setCurrentIndex(2);
            access->txtPsw->setText(kLevel2Password);
            access->cmdOk_Click();
            return access->Tag == QLatin1String("OK") ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        ADD_FAILURE() << "unexpected dialog " << d.metaObject()->className();
        return QDialog::Rejected;
    }

    QTreeWidgetItem *node(const QString &key) const { return FindTreeNode(main->treeBMI, key); }
    // Expands the BMI's node and clicks its page node.
    BmiWindow *openPage(int n, int page)
    {
        node(BmiNodeKey(n))->setExpanded(true);
        main->treeBMI_NodeClick(node(BmiNodeKey(n) + QStringLiteral("_PAG%1").arg(page, 2, 10, QLatin1Char('0'))));
        return dynamic_cast<BmiWindow *>(BmiWindows[std::size_t(n)]);
    }
    QString today(int daysBack) const
    {
        return ClockSeam().now().date().addDays(-daysBack).toString(QStringLiteral("dd/MM/yyyy"));
    }
    std::int64_t benchValue(int index, int handle) const
    {
        return bench->variable(index, std::uint16_t(handle))->value;
    }
    static QString cell(const BmiWindow *w, int row, int column)
    {
        return w->lstvwValori->topLevelItem(row - 1)->text(column);
    }

    frmMain *main = nullptr;
    QString chosenFile;
    QStringList fileDialogTitles;
    QString proposedReportName;
    QString pdfFile = dir.file(QStringLiteral("printed.pdf"));
};

TEST_F(PageFilesProgram, LastErrorsPageShowsSavesPrintsAndResetsTheRecord)
{
    BmiWindow *w = openPage(1, 9);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->SelectedPageKey(), QStringLiteral("ERRORSTACK"));
    ASSERT_TRUE(w->cmdSave->isVisible());
    ASSERT_EQ(w->lstvwValori->topLevelItemCount(), 40);
    for (int k = 1; k <= 20; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(cell(w, k, kUnitColumn), BmiErrorCodeText(k));
        EXPECT_EQ(cell(w, k, kValueColumn), k == 20 ? QStringLiteral("NOT AVAIL") : today(k));
    }
    EXPECT_EQ(cell(w, 1, kNameColumn), QStringLiteral("1 - Last occurred"));
    EXPECT_FALSE(w->cmdResetStack->isEnabled()); // level 1

    // Print, on paper: the PDF printer chosen in the dialog.
    dialogs->answers = {MsgAnswer::No};
    w->cmdPrint->click();
    const auto pages = PdfPages(pdfFile);
    const std::optional<QString> text = pages ? std::optional<QString>(pages->join(QLatin1Char('\f'))) : std::nullopt;
    if (!text) {
        ADD_FAILURE() << "pdftotext (poppler-utils) is not installed";
    } else {
        EXPECT_TRUE(text->contains(QStringLiteral("BMI 1 - Last 20 errors detected Page"))) << *text;
        EXPECT_TRUE(text->contains(QRegularExpression(QStringLiteral("INDEX +ERROR NAME +RAISING DATE"))));
        EXPECT_TRUE(text->contains(QRegularExpression(QStringLiteral("1 - Last occurred +") +
                                                      QRegularExpression::escape(BmiErrorCodeText(1)) +
                                                      QStringLiteral(" +") + today(1))));
        EXPECT_TRUE(text->contains(QRegularExpression(QStringLiteral("20 - First occurred +") +
                                                      QRegularExpression::escape(BmiErrorCodeText(20)) +
                                                      QStringLiteral(" +NOT AVAIL"))));
    }

    // A printer that cannot start: the error, and the program goes on.
    dialogs->shown.clear();
    pdfFile = dir.file(QStringLiteral("no such folder/printed.pdf"));
    dialogs->answers = {MsgAnswer::No};
    w->cmdPrint->click();
    EXPECT_EQ(dialogs->texts(), (QStringList{QStringLiteral("Do you want SAVE ON FILE instead of print on paper?"),
                                             QStringLiteral("Cannot print page report!")}));

    // Save errors.
    dialogs->shown.clear();
    main->ToolButton(QStringLiteral("CALLEXCEL"))->setEnabled(false);
    w->cmdSave->click();
    const QStringList lists = QDir(AcqRootDir()).entryList({QStringLiteral("ERRLIST_*.txt")}, QDir::Files);
    ASSERT_EQ(lists.size(), 1) << lists;
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("File '") + AcqRootDir() + lists[0] +
                                            QStringLiteral("' successfully saved.")});
    EXPECT_EQ(ini("Acquisition", "LastFile"), lists[0]);
    EXPECT_TRUE(main->ToolButton(QStringLiteral("CALLEXCEL"))->isEnabled());
    const QStringList lines = ReadTextFile(AcqRootDir() + lists[0]);
    ASSERT_EQ(lines.size(), 28);
    EXPECT_EQ(lines[4], BmiDescription(1));
    EXPECT_EQ(lines[7], QStringLiteral("1 - Last occurred\t") + BmiErrorCodeText(1) + QLatin1Char('\t') + today(1));
    EXPECT_EQ(lines[26], QStringLiteral("20 - First occurred\t") + BmiErrorCodeText(20) + QStringLiteral("\tNOT AVAIL"));

    // Level 2, then Reset errors: the record of BMI 1 is cleared, no other.
    main->RunCommand(QStringLiteral("mnSetLevel"));
    ASSERT_EQ(AccessLevel, 2);
    main->treeBMI_NodeClick(node(QStringLiteral("BMI01_PAG09")));
    ASSERT_TRUE(w->cmdResetStack->isEnabled());
    dialogs->shown.clear();
    w->cmdResetStack->click();
    for (int k = 1; k <= 20; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(benchValue(0, 296 + k), 0);
        EXPECT_EQ(benchValue(0, 595 + k), 0);
        EXPECT_EQ(benchValue(1, 296 + k), k); // BMI 2 keeps its record
        EXPECT_EQ(cell(w, k, kUnitColumn), QString());
        EXPECT_EQ(cell(w, k, kValueColumn), QString());
    }
    EXPECT_TRUE(dialogs->texts().isEmpty()) << dialogs->texts();
    EXPECT_FALSE(CommBusy);
    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(main->sbStato->panel(kPanelApp)->text(), QString());

    // Update: the record is empty.
    w->cmdUpdate->click();
    EXPECT_EQ(cell(w, 1, kUnitColumn).trimmed(), QString());
    EXPECT_EQ(cell(w, 1, kValueColumn), QString());
}

TEST_F(PageFilesProgram, AParametersPageGoesFromOneBmiIntoAnother)
{
    // BMI 1's parameters into a page file.
    BmiWindow *one = openPage(1, 4);
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(one->SelectedPageKey(), QStringLiteral("PARAMETERS"));
    ASSERT_TRUE(main->mnBMIpageSave->isEnabled());
    chosenFile = dir.file(QStringLiteral("bmi1.tvp"));
    main->mnBMIpageSave->trigger();
    // At level 1: the values this window read that level 1 may write.
    EXPECT_EQ(ReadTextFile(chosenFile), (QStringList{QStringLiteral("TARVO MONITOR"), QStringLiteral("4"),
                                                     QStringLiteral("H0108 +000000081"),
                                                     QStringLiteral("H0105 -000000050")}));

    // Into BMI 2's window as pending values, then sent.
    BmiWindow *two = openPage(2, 4);
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(main->ActiveChildTag(), QStringLiteral("BMI02"));
    EXPECT_EQ(CellRaw(two->RowByTag(QStringLiteral("H0108"))), Fixed4(82));
    main->mnBMIpageLoad->trigger();
    for (const char *key : {"H0108", "H0105"}) {
        const QTreeWidgetItem *row = two->RowByTag(QString::fromLatin1(key));
        EXPECT_EQ(CellState(row), ValueState::Pending) << key;
        EXPECT_TRUE(row->font(kValueColumn).bold()) << key;
    }
    EXPECT_EQ(benchValue(1, 108), 82); // nothing written yet
    main->mnBMIpageSend->trigger();
    EXPECT_EQ(benchValue(1, 108), 81);
    EXPECT_EQ(benchValue(1, 105), -50);
    EXPECT_EQ(benchValue(1, 107), 22);
    EXPECT_EQ(benchValue(0, 108), 81); // BMI 1 as it was
    for (const char *key : {"H0108", "H0105"})
        EXPECT_EQ(CellState(two->RowByTag(QString::fromLatin1(key))), ValueState::Normal) << key;
    EXPECT_EQ(fileDialogTitles, (QStringList{QStringLiteral("Specify a file name for saving the values page..."),
                                             QStringLiteral("Specify values page file to load...")}));
    EXPECT_TRUE(dialogs->texts().isEmpty()) << dialogs->texts();
    EXPECT_EQ(main->sbStato->panel(kPanelApp)->text(), QString());

    // BMI 2's page as a report file, under the proposed name.
    dialogs->answers = {MsgAnswer::Yes, MsgAnswer::No}; // on file, only this page
    two->cmdPrint->click();
    const QString serial = QString::number(1000 + 2); // the bench's battery serial of BMI 2
    ASSERT_TRUE(proposedReportName.startsWith(QStringLiteral("BattSN") + serial + QStringLiteral("_Parameters Page_")))
        << proposedReportName;
    const QStringList lines = ReadTextFile(AcqRootDir() + proposedReportName);
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral("Parameters Page On BMI 2"));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" BattSN: ") + serial)) << lines[2];
    EXPECT_EQ(lines[4], BmiDescription(2));
    const QTreeWidgetItem *row108 = two->RowByTag(QStringLiteral("H0108"));
    EXPECT_TRUE(lines.contains((QStringLiteral("       ") + row108->text(kNameColumn)).leftJustified(60, QLatin1Char(' '), true) +
                               QLatin1Char('\t') + row108->text(kUnitColumn).leftJustified(30, QLatin1Char(' '), true) +
                               QLatin1Char(' ') + QStringLiteral("81").leftJustified(30)))
        << lines;

    // SAVE ALL PAGES hands over to the export of every BMI of the tree.
    proposedReportName.clear();
    dialogs->answers = {MsgAnswer::Yes, MsgAnswer::Yes};
    two->cmdPrint->click();
    EXPECT_EQ(QDir(AcqRootDir()).entryList({QStringLiteral("*.xlm")}, QDir::Files).size(), 3);
    EXPECT_TRUE(proposedReportName.isEmpty()); // no report file asked for
}

} // namespace
} // namespace tarvo::test
