/*
 * Routes the main window's menu commands to the active BMI window or to one of the two registered
 * list windows, and opens data and log files with outside programs. InstallMenuRouting registers
 * one handler per command name with the frame; the list-window handlers go through onListWindow,
 * which runs the command on the registered window or logs a user event when none is registered.
 * The spreadsheet call builds the last data file's path, then opens it through the desktop or
 * starts the program in ExcelAppPath, asking for one and saving it to the ini file when needed.
 */
#include "ui/main/menurouting.h"

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/ini.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "ui/main/bmitree.h"
#include "ui/main/framelogic.h"
#include "ui/main/frmmain.h"
#include "ui/main/systemcommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>

namespace tarvo {

namespace {

// A function-local static, so the chooser exists on first use; it stays empty until
// SetSpreadsheetChooser installs one.
std::function<std::optional<QString>()> &chooserSlot()
{
    static std::function<std::optional<QString>()> slot;
    return slot;
}

// A list window's command, or the line saying the window is not there.
void onListWindow(ListWindowCommands *window, const QString &windowName, const QString &command,
                  const std::function<void(ListWindowCommands &)> &run)
{
    if (window) {
        run(*window);
        return;
    }
    // Nothing runs for an unregistered window; the command is only noted, as in "All BMIs window
    // not available in this version: mnAllBMIresetFaults".
    LogUserEvent(windowName + QStringLiteral(" not available in this version: ") + command);
}

void allBmis(const char *command, const std::function<void(ListWindowCommands &)> &run)
{
    onListWindow(AllBmisCommands(), QStringLiteral("All BMIs window"), QString::fromLatin1(command), run);
}

void acquisition(const char *command, const std::function<void(ListWindowCommands &)> &run)
{
    onListWindow(AcqCommands(), QStringLiteral("Acquisition window"), QString::fromLatin1(command), run);
}

} // namespace

BmiWindowPort *ActiveBmiWindow()
{
    if (!MainFormLoaded())
        return nullptr;
    const QString tag = MainForm().ActiveChildTag();
    if (!IsBmiWindowTag(tag))
        return nullptr;
    // The window number is the tag's last two digits and indexes BmiWindows directly, so "BMI05"
    // gives BmiWindows[5] when BmiFormExists(5).
    const int n = tag.right(2).toInt();
    return BmiFormExists(n) ? BmiWindows[std::size_t(n)] : nullptr;
}

void InstallMenuRouting(frmMain &main)
{
    const auto on = [&main](const char *name, frmMain::CommandHandler h) {
        main.SetCommandHandler(QString::fromLatin1(name), std::move(h));
    };
    frmMain *frame = &main;

    // The item's own trigger inverts its check mark; the command acts on the
    // mark it now carries.
    on("mnBMIonlyActive", [] {
        // The redraw happens only when the active BMI window shows its DIAGNOSTIC page; otherwise
        // only the mark changes.
        if (BmiWindowPort *w = ActiveBmiWindow(); w && w->SelectedPageKey() == QLatin1String("DIAGNOSTIC"))
            w->DoUpdate();
    });
    on("mnAllBMIsAutoUpdating", [frame] {
        // Read after the trigger has flipped the mark, so checking the item starts the all-BMIs
        // timer and unchecking it stops the timer.
        const bool on = frame->mnAllBMIsAutoUpdating->isChecked();
        allBmis("mnAllBMIsAutoUpdating", [on](ListWindowCommands &w) { w.SetAutoUpdating(on); });
    });
    on("mnAllBMIresetFaults", [] {
        // The status line shows the step while the window works and is cleared afterwards, also
        // when the window is not registered.
        SetStatusText(QStringLiteral("Resetting BMI faults..."));
        allBmis("mnAllBMIresetFaults", [](ListWindowCommands &w) { w.DoResetFault(); });
        SetStatusText(QString());
    });
    on("mnAllBMIupdateConst", [] {
        // The constants update runs only when a local connection is allowed; otherwise nothing,
        // not even the status text, appears.
        if (!LocalConnectionAllowed())
            return;
        SetStatusText(QStringLiteral("Updating BMI constants..."));
        allBmis("mnAllBMIupdateConst", [](ListWindowCommands &w) { w.DoUpdateConst(); });
        SetStatusText(QString());
    });
    on("mnAllBMIsSelectBMIs", [] {
        SetStatusText(QStringLiteral("Selecting target BMIs..."));
        allBmis("mnAllBMIsSelectBMIs", [](ListWindowCommands &w) { w.SelezionaBMI(); });
        SetStatusText(QString());
    });
    on("mnAcqSelectBMIs", [] {
        SetStatusText(QStringLiteral("Selecting target BMIs..."));
        acquisition("mnAcqSelectBMIs", [](ListWindowCommands &w) { w.SelezionaBMI(); });
        SetStatusText(QString());
    });
    on("mnAcqFile", [] { mnAcqFile_Click(); });
}

// ---- External programs ------------------------------------------------------------

std::optional<QString> SpreadsheetFilePath(const QString &lastFile, const QString &rootDir, const QString &dataDir,
                                           const QString &programDir)
{
    if (lastFile.isEmpty())
        return std::nullopt;
    // The folder follows from the name: "LDM_0001.csv" with rootDir "/root/" gives
    // "/root/LDM_0001.csv"; any other name goes under dataDir, and with that folder empty under
    // programDir plus "/".
    const bool rootFile = lastFile.contains(QLatin1String("ERRLIST_")) || lastFile.contains(QLatin1String("LDM_"));
    const QString folder = rootFile ? rootDir : dataDir;
    if (folder.isEmpty())
        return programDir + QLatin1Char('/') + lastFile;
    return folder + lastFile;
}

void SetSpreadsheetChooser(std::function<std::optional<QString>()> chooser) { chooserSlot() = std::move(chooser); }

std::optional<QString> ChooseSpreadsheetProgram()
{
    if (chooserSlot())
        return chooserSlot()();
    // Programs live in the system's program folder, not beside this one.
    const QString programs = QStringLiteral("/usr/bin");
    QFileDialog dialog(MainFormLoaded() ? &MainForm() : nullptr,
                       QStringLiteral("Select the program that opens the data files"),
                       QFileInfo(programs).isDir() ? programs : ProgramDir());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, true);
    // Every entry is listed (a view filtered to executables lists none); the
    // choice is checked to be a program below.
    if (DialogSeam().execDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    const QFileInfo info(path);
    // A chosen file that is not an executable regular file counts as cancelled.
    if (!info.isFile() || !info.isExecutable())
        return std::nullopt;
    return path;
}

void mnAcqFile_Click()
{
    SetStatusText(QStringLiteral("Calling Microsoft Excel..."));
    // file is empty only when LastAcqFile is empty.
    const std::optional<QString> file = SpreadsheetFilePath(LastAcqFile, AcqRootDir(), AcqDataDir, ProgramDir());
    // Without a program of the user's choice the file goes to the desktop's
    // program for its type; the choice is asked only when the desktop has
    // none registered.
    if (ExcelAppPath.isEmpty()) {
        if (!file) {
            MsgBox(QStringLiteral("No data file has been acquired yet."), MsgIcon::Information);
            SetStatusText(QString());
            return;
        }
        // The desktop gets the file when it is missing, so the user sees the missing-file message,
        // or when the seam does not answer that no program is registered; only an existing file
        // with no registered program goes on to the chooser.
        if (!FileExists(*file) || ExternalProgramSeam().programRegisteredFor(*file) != false) {
            OpenFileWithDesktop(*file, QStringLiteral(": it does not exist."));
            SetStatusText(QString());
            return;
        }
    }
    if (ExcelAppPath.isEmpty()) {
        const std::optional<QString> chosen = ChooseSpreadsheetProgram();
        if (chosen) {
            // The choice is stored both in the ini file, under Acquisition/ExcelApp, and in
            // ExcelAppPath, so the dialog is not shown again.
            WriteIniString(QStringLiteral("Acquisition"), QStringLiteral("ExcelApp"), *chosen, IniFilePath());
            ExcelAppPath = *chosen;
        }
        // Pending events are handled after the dialog closes and before the program is started.
        QCoreApplication::processEvents();
        if (!chosen) {
            SetStatusText(QString());
            return;
        }
    }
    const QFileInfo program(ExcelAppPath);
    // A stored path is checked on every call, since the ini value can name a file that is no
    // longer an executable program.
    if (!program.isFile() || !program.isExecutable()) {
        // The status text stays, as after any failure of the start itself.
        MsgBox(QStringLiteral("File not found: ") + ExcelAppPath, MsgIcon::Error);
        return;
    }
    QStringList arguments;
    // With no last data file the program starts with no arguments.
    if (file)
        arguments << *file;
    if (!ExternalProgramSeam().startDetached(ExcelAppPath, arguments))
        MsgBox(QStringLiteral("Error while opening Microsoft Excel!"), MsgIcon::Error);
    SetStatusText(QString());
}

void OpenFileWithDesktop(const QString &path, const QString &whenMissing, bool tryMissing)
{
    const bool exists = FileExists(path);
    // A missing file reaches OpenDocument only with tryMissing; either failure leads to a message
    // below.
    if ((exists || tryMissing) && OpenDocument(path))
        return;
    // Say which of the two went wrong: the file or the program to show it.
    if (exists)
        MsgBox(QStringLiteral("Cannot show the file ") + path +
                   QStringLiteral(": no program was found to open it."),
               MsgIcon::Error);
    else
        MsgBox(QStringLiteral("Cannot open the file ") + path + whenMissing, MsgIcon::Error);
}

void OpenLogFile(const QString &fileName)
{
    // A log not written yet is left to the program that shows it.
    OpenFileWithDesktop(ProgramPath(fileName), QStringLiteral(": it does not exist yet."), true);
}

} // namespace tarvo
