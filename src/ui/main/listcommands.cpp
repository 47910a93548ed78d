/*
 * Carries out the values-list commands on the window ActiveListWindow returns, and
 * InstallListCommands binds them to the main form's command names. Loading runs ChooseListFile,
 * clears the rows and records the file name, sets a busy status and hourglass, then calls
 * loadInto. loadInto reads and parses the file, adds each record through CaricaItem, and resets
 * the status text and pointer on each path before showing any message box. Saving writes a header
 * line, then one record for each row whose page key names a page from 1 to 9.
 */
#include "ui/main/listcommands.h"

#include "core/eventlog.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "dictionary/datapool.h"
#include "model/listfiles.h"
#include "ui/main/frmmain.h"
#include "ui/main/listwindow.h"

#include <QFileDialog>

namespace tarvo {

namespace {

// Shared by loading and reloading; loadInto clears it on every path.
const QString kLoadingStatus = QStringLiteral("Loading values list...");

// The page number of a page key (1..9), 0 for any other text.
int pageOfKey(const QString &pageKey)
{
    // A linear search over the nine page keys; e.g. the text of PageKey(3) gives 3, anything else
    // 0, and SaveValuesList leaves such rows out.
    for (int page = 1; page <= 9; ++page)
        if (PageKey(page) == pageKey)
            return page;
    return 0;
}

// Reads the values-list file at `path` into the window, whose rows were just
// cleared; the status text and the pointer are set by the caller and end
// here.
void loadInto(ListWindowCommands &window, const QString &path)
{
    const ListFileLines file = ReadListFile(path);
    // Status and pointer are reset before the modal message so the busy pointer is not left over
    // it; the cleared rows stay empty.
    if (file.status == ListFileStatus::TooLarge) {
        SetStatusText(QString());
        SetDefaultPointer();
        MsgBox(FileTooLargeText(path, kListFileMaxBytes), MsgIcon::Error);
        return;
    }
    if (file.status == ListFileStatus::InvalidHeader) {
        // An invalid header is reported, then falls through to the common ending, which also
        // focuses the empty list.
        MsgBox(QStringLiteral("Invalid values list file!"), MsgIcon::Error);
    } else {
        // An Ok file with no records counts as a failure and is reported as a load error.
        bool added = file.status == ListFileStatus::Ok && !file.records.isEmpty();
        for (const QString &line : file.records) {
            const std::optional<ListRecord> record = ParseValuesListRecord(line);
            // Loading stops at the first record that fails to parse or that CaricaItem rejects;
            // rows added before it stay in the window.
            added = record && window.CaricaItem(record->key, record->page);
            if (!added)
                break;
        }
        // This failure path does not focus the list.
        if (!added) {
            SetStatusText(QString());
            SetDefaultPointer();
            MsgBox(QStringLiteral("Error while loading the values list file!"), MsgIcon::Error);
            return;
        }
    }
    SetStatusText(QString());
    SetDefaultPointer();
    window.FocusList();
}

} // namespace

std::optional<QString> ChooseListFile(ListFileKind kind, bool save, const QString &title)
{
    const bool recipe = kind == ListFileKind::Recipe;
    // Recipes use the tvr extension and values lists tvd; ReloadValuesList relies on the .tvr
    // extension to recognise recipes.
    const QString extension = recipe ? QStringLiteral("tvr") : QStringLiteral("tvd");
    const QString description =
        recipe ? QStringLiteral("TARVOmonitor values receipe file") : QStringLiteral("TARVOmonitor values list file");
    // The dialog is parented to the main form only once it is loaded, and it opens in the program
    // directory.
    QFileDialog dialog(MainFormLoaded() ? &MainForm() : nullptr, title, ProgramDir());
    dialog.setNameFilter(description + QStringLiteral(" (*.") + extension + QLatin1Char(')'));
    // The suffix is appended when a name is typed without an extension.
    dialog.setDefaultSuffix(extension);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts a new name; opening requires an existing file.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (recipe)
        dialog.selectFile(QStringLiteral("RECEIPE"));
    // The dialog runs through DialogSeam so execution can be substituted; a cancel or an empty
    // selection gives nullopt.
    if (DialogSeam().execDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void LoadValuesList()
{
    const std::optional<QString> path =
        ChooseListFile(ListFileKind::ValuesList, false, QStringLiteral("Specify values list file to load..."));
    if (!path)
        return;
    // The window is looked up after the dialog closes.
    ListWindowCommands *window = ActiveListWindow();
    if (!window)
        return;
    // Rows are cleared and the new name recorded before reading, so a failed load leaves an empty
    // list that still carries the name, and a reload will try that file again.
    window->ClearRows();
    window->SetFileListName(*path);
    SetStatusText(kLoadingStatus);
    SetHourglass();
    loadInto(*window, *path);
}

void ReloadValuesList()
{
    ListWindowCommands *window = ActiveListWindow();
    if (!window)
        return;
    const QString path = window->FileListName();
    // Rows are cleared before the path is checked, so an unnamed list or a recipe ends up empty.
    window->ClearRows();
    // A recipe's values belong to the moment it was shown: it is not shown again.
    if (path.isEmpty() || path.contains(QLatin1String(".tvr")))
        return;
    // Same busy state as LoadValuesList; loadInto ends it.
    SetStatusText(kLoadingStatus);
    SetHourglass();
    loadInto(*window, path);
}

void SaveValuesList()
{
    ListWindowCommands *window = ActiveListWindow();
    if (!window)
        return;
    // The empty check comes before the dialog so no file is chosen for nothing.
    if (window->RowCount() == 0) {
        MsgBox(QStringLiteral("No values list to save!"), MsgIcon::Warning);
        return;
    }
    const std::optional<QString> path = ChooseListFile(
        ListFileKind::ValuesList, true, QStringLiteral("Specify a file name for saving the values list..."));
    if (!path)
        return;
    bool saved = false;
    {
        // busy is scoped so it ends before the error message below appears.
        StatusPointer busy(QStringLiteral("Saving values list..."));
        QStringList lines{kListFileHeader};
        // Rows whose page key is not one of pages 1 to 9 are left out without notice.
        for (int row = 0; row < window->RowCount(); ++row)
            if (const int page = pageOfKey(window->RowPageKey(row)); page != 0)
                lines << ValuesListRecord(page, window->RowTag(row));
        saved = WriteTextFile(*path, lines);
    }
    // Not saved is said: the list must not be taken for saved.
    if (!saved)
        MsgBox(QStringLiteral("Cannot save values list!"), MsgIcon::Error);
}

void ClearValuesList()
{
    ListWindowCommands *window = ActiveListWindow();
    if (!window)
        return;
    window->ClearRows();
    window->FocusList();
    // Clearing also drops the file name, so a later reload does nothing.
    window->SetFileListName(QString());
}

void RemoveSelectedValues()
{
    ListWindowCommands *window = ActiveListWindow();
    if (!window)
        return;
    if (window->RowCount() == 0) {
        MsgBox(QStringLiteral("No values to remove!"), MsgIcon::Warning);
        return;
    }
    // Rows are removed from the last to the first so a removal never shifts a row not yet visited;
    // with rows 1 and 2 selected, 2 goes first, then 1.
    for (int row = window->RowCount() - 1; row >= 0; --row)
        if (window->RowSelected(row))
            window->RemoveRow(row);
    // After removal the first remaining row is selected, if any.
    if (window->RowCount() > 0)
        window->SetRowSelected(0, true);
    window->FocusList();
}

void SelectAllValues(ListWindowCommands &window)
{
    // The hourglass covers the whole loop, which may be long for many rows.
    SetHourglass();
    for (int row = 0; row < window.RowCount(); ++row)
        window.SetRowSelected(row, true);
    SetDefaultPointer();
}

void InstallListCommands(frmMain &main)
{
    const auto on = [&main](const char *name, frmMain::CommandHandler h) {
        main.SetCommandHandler(QString::fromLatin1(name), std::move(h));
    };
    // The mnAll and mnAcq menus get the same load, save and clear handlers, and each acts on the
    // active list window.
    for (const char *prefix : {"mnAll", "mnAcq"}) {
        const QString p = QString::fromLatin1(prefix);
        main.SetCommandHandler(p + QStringLiteral("LoadList"), [] { LoadValuesList(); });
        main.SetCommandHandler(p + QStringLiteral("SaveList"), [] { SaveValuesList(); });
        main.SetCommandHandler(p + QStringLiteral("ClearList"), [] { ClearValuesList(); });
    }
    // Removal uses the active window whichever menu is used, while select-all below targets the
    // window its menu belongs to.
    on("mnAllBMIsRemoveValues", [] { RemoveSelectedValues(); });
    on("mnAcqRemoveValues", [] { RemoveSelectedValues(); });
    on("mnAllBMIsSelectAllValues", [] {
        if (ListWindowCommands *w = AllBmisCommands())
            SelectAllValues(*w);
    });
    on("mnAcqSelectAllValues", [] {
        if (ListWindowCommands *w = AcqCommands())
            SelectAllValues(*w);
    });
    // The toolbar's keys LISTLOAD, LISTSAVE, LISTCLEAR and DELVAL.
    on("LoadValuesList", [] { LoadValuesList(); });
    // The toolbar names run the same functions as the menus.
    on("SaveValuesList", [] { SaveValuesList(); });
    on("ClearValuesList", [] { ClearValuesList(); });
    on("RemoveSelectedValues", [] { RemoveSelectedValues(); });
}

} // namespace tarvo
