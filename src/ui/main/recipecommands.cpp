/*
 * Saves, shows and downloads recipe files through the all-BMIs window; their records pair a
 * variable's key and page with a value text. SaveRecipe reads each listed variable from the one
 * selected BMI over the bus and writes one record per row after the header. ShowRecipe clears the
 * window and shows each record in it. DownloadRecipe shows the file, asks again, then reads it a
 * second time and has the window write each record into every BMI column's BMI before updating the
 * constants. Show and download share beginLoading, displayRecipe and endLoading; after a
 * successful display the caller must call endLoading.
 */
#include "ui/main/recipecommands.h"

#include "acquisition/listmodel.h"
#include "bmi/bmivaraccess.h"
#include "can/canlink.h"
#include "core/busyhold.h"
#include "core/eventlog.h"
#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "dictionary/datapool.h"
#include "model/listfiles.h"
#include "ui/main/frmmain.h"
#include "ui/main/listcommands.h"
#include "ui/main/listwindow.h"
#include "ui/main/systemcommands.h"

#include <cmath>
#include <vector>

namespace tarvo {

namespace {

const QString kLoadingStatus = QStringLiteral("Loading values receipe...");
const QString kReadError = QStringLiteral("Error during reading BMI info, please repeat save");
const QString kDownloadError = QStringLiteral("Error while downloading the values receipe file!");

// BMI raw values are whole; a fraction is rounded half away from zero.
std::int64_t wholeRaw(Fixed4 v) { return std::llround(v.toDouble()); }

// The all-BMIs window when it is the active child; the acquisition window
// gets a warning; any other child (or none) ends the command silently.
ListWindowCommands *recipeWindow()
{
    // Recipes are reached only from the all-BMIs window; the pointer can still be null when that
    // window is active but not registered.
    switch (ActiveListKind()) {
    case ActiveList::AllBmis:
        return AllBmisCommands();
    case ActiveList::Acquisition:
        MsgBox(QStringLiteral("Possible only from AllBMI"), MsgIcon::Warning);
        return nullptr;
    case ActiveList::None:
        break;
    }
    return nullptr;
}

bool levelAllowsRecipes()
{
    // Only access levels 1 and 2 may save or download a recipe; any other level gets the error and
    // stops the command.
    if (AccessLevel == 1 || AccessLevel == 2)
        return true;
    MsgBox(QStringLiteral("Function not available at this level!"), MsgIcon::Error);
    return false;
}

// Show and download need at least one BMI column.
bool hasBmiColumn(const ListWindowCommands &window)
{
    // Keys 0 and 1 are the name and unit columns, so three keys mean at least one BMI column.
    if (window.ColumnKeys().size() >= 3)
        return true;
    MsgBox(QStringLiteral("Operation possible only with at least one BMI connected"), MsgIcon::Warning);
    return false;
}

// The display pass: every record shown in the window, whose rows were just
// cleared. Ok when every record was shown and there was at least one.
enum class ShowResult { Shown, InvalidHeader, Failed, TooLarge };
ShowResult showRecords(ListWindowCommands &window, const ListFileLines &file)
{
    if (file.status == ListFileStatus::TooLarge)
        return ShowResult::TooLarge;
    if (file.status == ListFileStatus::InvalidHeader)
        return ShowResult::InvalidHeader;
    // With no records the pass answers Failed; otherwise the first record that fails to parse or
    // to be shown stops it, leaving the earlier ones in the window.
    bool shown = file.status == ListFileStatus::Ok && !file.records.isEmpty();
    for (const QString &line : file.records) {
        const std::optional<RecipeRecord> record = ParseRecipeRecord(line);
        shown = record && window.VisualizzaItemInRicetta(record->key, record->page, record->valueText);
        if (!shown)
            break;
    }
    return shown ? ShowResult::Shown : ShowResult::Failed;
}

void beginLoading(ListWindowCommands &window, const QString &path)
{
    // Clearing first lets the records be appended to an empty list, and the recipe path becomes
    // the window's file name.
    window.ClearRows();
    window.SetFileListName(path);
    SetStatusText(kLoadingStatus);
    SetHourglass();
}

void endLoading()
{
    SetStatusText(QString());
    SetDefaultPointer();
}

// The recipe at `path` shown in the window. A wrong header is said and the
// command goes on; records that cannot be shown (or none) end the loading
// with `failure` and answer false.
bool displayRecipe(ListWindowCommands &window, const QString &path, const QString &failure)
{
    beginLoading(window, path);
    switch (showRecords(window, ReadListFile(path))) {
    // A wrong header only warns: the loading stays on and true is returned, so the caller goes on
    // and ends it.
    case ShowResult::InvalidHeader:
        MsgBox(QStringLiteral("Invalid values receipe file!"), MsgIcon::Error);
        break;
    case ShowResult::Failed:
        endLoading();
        MsgBox(failure, MsgIcon::Error);
        return false;
    case ShowResult::TooLarge:
        endLoading();
        MsgBox(FileTooLargeText(path, kListFileMaxBytes), MsgIcon::Error);
        return false;
    // After Shown the status text and pointer are still set; the caller ends the loading.
    case ShowResult::Shown:
        break;
    }
    return true;
}

// The variable of a saved row: the page's list, and for MONITORING rows the
// full monitoring list when the view switched on does not hold the key.
BmiVarPtr recipeVariable(const QString &pageKey, const QString &key)
{
    return RowVariable(pageKey, key);
}

bool readHandle(std::int16_t index, std::int32_t handle, std::int16_t type, Fixed4 &value)
{
    std::uint8_t varType = std::uint8_t(type);
    // The handle is narrowed to 16 bits and the type to 8 bits for BmiReadVar.
    return BmiReadVar(index, std::int16_t(handle), varType, value);
}

// One row of a recipe save: the record, or nothing when the row is left out
// (each reason already said).
std::optional<QString> recipeRow(std::int16_t index, int page, const clsBMIvar &var)
{
    CommError = false;
    bool failed = false;
    // values[0] is kept for the variable's own handle; part values follow from index 1, and each
    // is also left in MultiPartValue at its part number.
    std::vector<std::int64_t> values{0};
    for (int part = 1; part <= var.BMIvarNhandle; ++part) {
        Fixed4 value;
        // Part handles follow the base handle: with handle 200 and two parts the reads are 201 and
        // 202, then 200 itself.
        if (!readHandle(index, var.BMIvarHandle + part, var.BMIvarType, value)) {
            MsgBox(kReadError, MsgIcon::Warning);
            failed = true;
            break;
        }
        MultiPartValue[std::size_t(part)] = value;
        values.push_back(wholeRaw(value));
    }
    // CanFlush runs only when part reads were made.
    if (var.BMIvarNhandle > 0)
        CanFlush(false);
    if (!failed) {
        Fixed4 own;
        if (!readHandle(index, var.BMIvarHandle, var.BMIvarType, own)) {
            MsgBox(kReadError, MsgIcon::Warning);
            failed = true;
        } else {
            values[0] = wholeRaw(own);
            // Versions that give this variable an upper-byte handle add that read as the high
            // byte: own 52 with high 2 gives 52 + 256 * 2 = 564.
            if (const std::int32_t upper = UpperByteHandle(var.BMIvarHandle, BmiSwVersion[std::size_t(index)])) {
                Fixed4 high;
                if (readHandle(index, upper, var.BMIvarType, high))
                    values[0] += 256 * wholeRaw(high);
                else
                    failed = true;
            }
        }
    }

    // The write checks come after the reads, so a variable the level cannot write is left out with
    // its own message even after a read failure.
    if ((var.BMIdynPassword && AccessLevel < 2) || var.BMIvarWriteLevel > AccessLevel) {
        MsgBox(QStringLiteral("Not allowed write variable '") + var.BMIvarName +
                   QStringLiteral("' because of no access level available"),
               MsgIcon::Warning);
        return std::nullopt;
    }
    // A negative write level marks a variable that cannot be written at any level.
    if (var.BMIvarWriteLevel < 0) {
        MsgBox(QStringLiteral("Not allowed write variable '") + var.BMIvarName +
                   QStringLiteral("' because of no write access possible"),
               MsgIcon::Warning);
        return std::nullopt;
    }
    if (failed)
        return std::nullopt;
    // A variable without parts becomes a simple record holding its one value.
    if (var.BMIvarNhandle == 0)
        return RecipeSimpleRecord(page, var.Key(), values[0]);
    // The two-digit fields carry 0..99 only; a value outside would be cut.
    std::optional<QString> record = RecipeCompositeRecord(page, var.Key(), values);
    if (!record)
        MsgBox(QStringLiteral("Value of variable '") + var.BMIvarName +
                   QStringLiteral("' does not fit in the receipe file: variable not saved"),
               MsgIcon::Warning);
    return record;
}

} // namespace

void SaveRecipe()
{
    // The reads would interleave with another exchange.
    if (CommBusy)
        return;
    if (MsgBox(QStringLiteral("To Save Receipe Select only one BMI in All BMIs! continue?"), MsgIcon::Question,
               MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    if (!levelAllowsRecipes())
        return;
    ListWindowCommands *window = recipeWindow();
    if (!window)
        return;
    if (window->RowCount() == 0) {
        MsgBox(QStringLiteral("No values list to save!"), MsgIcon::Warning);
        return;
    }
    const QStringList bmiColumns = BmiColumnKeys(*window);
    // Exactly one BMI column, numbered 1..16, must be shown: "COL_BMI07" alone gives bmi 7, while
    // zero or two columns give 0 and the warnings.
    const int bmi = bmiColumns.size() == 1 ? BmiNumberOfColumn(bmiColumns.constFirst()) : 0;
    if (bmi < 1 || bmi > 16) {
        MsgBox(QStringLiteral("Operation possible only with one BMI selected"), MsgIcon::Warning);
        MsgBox(QStringLiteral(" use the 'select the target BMI' strument to select only one BMI"), MsgIcon::Warning);
        return;
    }
    const std::optional<QString> path = ChooseListFile(
        ListFileKind::Recipe, true, QStringLiteral("Specify a file name for saving the values receipe..."));
    if (!path)
        return;
    // The test looks for "RECEIPE" anywhere in the chosen path, case counting.
    if (!path->contains(QLatin1String("RECEIPE"))) {
        MsgBox(QStringLiteral("name must start with RECEIPE-- > procedured aborted "), MsgIcon::Warning);
        return;
    }

    QString missing; // the first row whose variable no list holds
    bool written = false;
    {
        // The status pointer and the bus hold exist only in this block, so both end before the
        // result messages appear.
        StatusPointer busy(QStringLiteral("Saving values receipe..."));
        CommBusyHold hold;
        // The bus index is one less than the BMI number: BMI 7 is index 6.
        const std::int16_t index = std::int16_t(bmi - 1);
        QStringList lines{kListFileHeader};
        for (int row = 0; row < window->RowCount(); ++row) {
            const QString pageKey = window->RowPageKey(row);
            const QString key = window->RowTag(row);
            int page = 0;
            // The page number is the first of 1..9 whose PageKey equals the row's page key; 0
            // means none matched, and that row counts as missing.
            for (int p = 1; p <= 9 && page == 0; ++p)
                if (PageKey(p) == pageKey)
                    page = p;
            const BmiVarPtr var = page != 0 ? recipeVariable(pageKey, key) : nullptr;
            if (!var) {
                // A missing variable stops the rows there, yet the lines gathered so far are still
                // written, and the message below names that variable.
                missing = key + QStringLiteral(" (") + pageKey + QLatin1Char(')');
                break;
            }
            CurrentBMIvar = var;
            // A row left out by recipeRow is skipped, and the rows after it are still read.
            if (const std::optional<QString> record = recipeRow(index, page, *var))
                lines << *record;
        }
        written = WriteTextFile(*path, lines);
    }
    if (!written)
        MsgBox(QStringLiteral("Cannot save receipe file ") + *path + QLatin1Char('!'), MsgIcon::Error);
    else if (!missing.isEmpty())
        MsgBox(QStringLiteral("The receipe file ") + *path + QStringLiteral(" is incomplete: variable ") + missing +
                   QStringLiteral(" not found!"),
               MsgIcon::Error);
}

void ShowRecipe()
{
    if (MsgBox(QStringLiteral("Do You want work with Receipe = variables and values? "), MsgIcon::Question,
               MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    const std::optional<QString> path =
        ChooseListFile(ListFileKind::Recipe, false, QStringLiteral("Specify values receipe file to load..."));
    if (!path)
        return;
    ListWindowCommands *window = recipeWindow();
    if (!window || !hasBmiColumn(*window))
        return;
    // A failed display has already ended the loading and shown its message.
    if (!displayRecipe(*window, *path, QStringLiteral("Error while loading the values receipe file!")))
        return;
    endLoading();
    window->FocusList();
}

void DownloadRecipe()
{
    if (MsgBox(QStringLiteral("To Download Receipe select all BMIs where execute the download! YES = continue;  NO "
                              "= exit to select all BMIs?"),
               MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    if (!levelAllowsRecipes())
        return;
    const std::optional<QString> path =
        ChooseListFile(ListFileKind::Recipe, false, QStringLiteral("Specify values receipe file to Download..."));
    if (!path)
        return;
    // The window is looked up only after the file is chosen, so a wrong active child is caught
    // after the dialog.
    ListWindowCommands *window = recipeWindow();
    if (!window || !hasBmiColumn(*window))
        return;

    // What will be written, shown first.
    if (!displayRecipe(*window, *path, kDownloadError))
        return;
    // The question defaults to No.
    if (MsgBox(QStringLiteral("Do Yow want download in ALL BMIs the receipe displayed?"), MsgIcon::Question,
               MsgButtons::YesNo, MsgAnswer::No) != MsgAnswer::Yes) {
        MsgBox(QStringLiteral("Download receipe not executed as request was recall"), MsgIcon::Warning);
        endLoading();
        window->FocusList();
        return;
    }

    // The write pass.
    beginLoading(*window, *path);
    // The rows were cleared again and the file is read a second time; the write pass goes by this
    // read, not by what was shown.
    const ListFileLines file = ReadListFile(*path);
    if (file.status == ListFileStatus::InvalidHeader) {
        MsgBox(QStringLiteral("Invalid values receipe file!"), MsgIcon::Error);
        endLoading();
        window->FocusList();
        return;
    }
    // The file grew past the limit since it was shown: nothing is written.
    if (file.status == ListFileStatus::TooLarge) {
        endLoading();
        MsgBox(FileTooLargeText(*path, kListFileMaxBytes), MsgIcon::Error);
        return;
    }
    // As in the display pass, a file with no records ends as interrupted.
    bool accepted = file.status == ListFileStatus::Ok && !file.records.isEmpty();
    bool anyWriteFailed = false;
    for (const QString &line : file.records) {
        const std::optional<RecipeRecord> record = ParseRecipeRecord(line);
        accepted = record.has_value();
        // The BMI columns are counted anew for every record.
        for (int column = 0; accepted && column < BmiColumnKeys(*window).size(); ++column) {
            // Each record goes to every BMI column in turn, the bus index being the column's BMI
            // number minus one; a refusal stops this record and the whole pass.
            const int bmi = BmiNumberOfColumn(BmiColumnKeys(*window).at(column));
            const RecipeItemOutcome outcome =
                window->DownloadItemDaRicetta(record->key, record->page, record->valueText, bmi - 1);
            accepted = outcome != RecipeItemOutcome::Refused;
            // A failed write does not stop the pass; it only changes the closing message.
            anyWriteFailed = anyWriteFailed || outcome == RecipeItemOutcome::WriteFailed;
        }
        if (!accepted)
            break;
    }
    // Records before the refused one have already been written.
    if (!accepted) {
        MsgBox(QStringLiteral("Download procedure was interruped"), MsgIcon::Error);
        endLoading();
        MsgBox(kDownloadError, MsgIcon::Error);
        return;
    }
    // The constants are updated through the window once, after all records are written.
    window->DoUpdateConst();
    // A value that did not go in must not hide behind the usual advice.
    if (anyWriteFailed)
        MsgBox(QStringLiteral("Recipe download: some values were not written! See log-file for details."),
               MsgIcon::Warning);
    else
        MsgBox(QStringLiteral(" press twice the bar space to see the results on all BMIs (flash update has been "
                              "done automatically)"),
               MsgIcon::Warning);
    endLoading();
    window->FocusList();
}

void InstallRecipeCommands(frmMain &main)
{
    main.SetCommandHandler(QStringLiteral("mnAllBMIsShowReceipe"), [] { ShowRecipe(); });
    main.SetCommandHandler(QStringLiteral("mnAllBMIsSaveReceipe"), [] { SaveRecipe(); });
    main.SetCommandHandler(QStringLiteral("mnAllBMIsDownloadReceipe"), [] {
        // Download runs only when a local connection is allowed; show and save are not gated here.
        if (LocalConnectionAllowed())
            DownloadRecipe();
    });
}

} // namespace tarvo
