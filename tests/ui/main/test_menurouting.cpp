// The routed menu commands: the active BMI window, the list windows through
// their interface (or a "not available" line), the spreadsheet call for the
// last data file and the log viewers.

#include "ui/main/menurouting.h"

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/ini.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "common/testsupport.h"
#include "ui/main/bmitree.h"
#include "ui/main/frmmain.h"
#include "ui/main/testlistwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QtTest/QTest>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace tarvo::test {
namespace {

// Stands in for a BMI window: it records each call by name and answers SelectedPageKey with page,
// so a test can see whether the routed command re-read the window.
class FakeBmiWindow : public BmiWindowPort {
public:
    // The page the window reports as selected; a test switches it to REALTIME to show that only
    // the DIAGNOSTIC page is re-read.
    QString page = QStringLiteral("DIAGNOSTIC");
    QStringList calls;
    void TimerOff() override { calls << "TimerOff"; }
    void TimerOn() override { calls << "TimerOn"; }
    void CaricaVars() override { calls << "CaricaVars"; }
    // The flag is formatted as a number, so a re-read with variables shows up as "DoUpdate 1".
    bool DoUpdate(bool loadVars) override
    {
        calls << QStringLiteral("DoUpdate %1").arg(loadVars);
        return true;
    }
    QString SelectedPageKey() const override { return page; }
    void Unload() override {}
};

// Records the programs started and the documents opened instead of running anything; works is what
// both calls report back, so one switch makes every hand-over fail.
class RecordingPrograms : public ExternalPrograms {
public:
    QStringList started;
    QStringList opened;
    bool works = true;
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        // One entry per start, the program and its arguments joined by '|': a start with no
        // argument gives "program|", one with a file gives "program|path".
        started << (program + QLatin1Char('|') + arguments.join(QLatin1Char('|')));
        return works;
    }
    bool openDocument(const QString &path) override
    {
        opened << path;
        return works;
    }
    // What the desktop says of a program for the file's type.
    std::optional<bool> registered;
    // Returns registered as set by the test; std::nullopt stands for a desktop that cannot tell.
    std::optional<bool> programRegisteredFor(const QString &) override { return registered; }
};

// Builds the main window over a temporary program folder with scripted dialogs and recording
// programs, and resets in TearDown every global that SetUp or a test changes.
class MenuRouting : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Hardware type 3 is a local connection; the tests switch to 103 to get the remote
        // gateway's refusals.
        AccessLevel = 1;
        CanHardwareType = 3;
        // The program seam is installed before the main window is built.
        SetExternalProgramSeam(programs);
        main = std::make_unique<frmMain>();
        main->SetCommandHandler(QStringLiteral("mnAllBMIsAutoUpdating"), nullptr);
        InstallMenuRouting(*main);
        ExcelAppPath.clear();
        LastAcqFile.clear();
        // The data folder lies inside the temporary folder and ends in a slash, because the tests
        // append file names to it directly (AcqDataDir + "run.txt").
        AcqDataDir = dir.path() + QStringLiteral("/data/");
    }
    void TearDown() override
    {
        SetAllBmisCommands(nullptr);
        SetAcqCommands(nullptr);
        SetSpreadsheetChooser({});
        SetExternalProgramSeam(nullptr);
        // The tests put the fixture's own window into BmiWindows; clearing the table keeps later
        // tests from reaching it once the fixture is gone.
        BmiWindows.fill(nullptr);
        main.reset();
        ExcelAppPath.clear();
        LastAcqFile.clear();
        AcqDataDir.clear();
        CanHardwareType = 0;
        AccessLevel = -1;
    }

    // Makes a plain widget carrying the given Tag the active MDI child; the routing tells BMI
    // windows apart by this tag. The MDI area owns the widget.
    void activateChild(const QString &tag)
    {
        auto *w = new QWidget;
        w->setProperty("Tag", tag);
        QMdiSubWindow *sub = main->mdiArea->addSubWindow(w);
        main->mdiArea->setActiveSubWindow(sub);
    }
    // The user-event log's lines without their first nine characters; a line of nine characters or
    // fewer is skipped.
    QStringList userEvents() const
    {
        QStringList out;
        for (const QString &line : ReadTextFile(ProgramPath(QStringLiteral("UserEvents.log"))))
            if (line.size() > 9)
                out << line.mid(9);
        return out;
    }
    // Writes a small shell script and makes it executable by its owner, so a chooser can hand back
    // a real program path.
    QString executable()
    {
        const QString path = dir.path() + QStringLiteral("/sheet");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
        return path;
    }

    TempProgramDir dir;
    ScopedDialogs dialogs;
    std::shared_ptr<RecordingPrograms> programs = std::make_shared<RecordingPrograms>();
    std::unique_ptr<frmMain> main;
    FakeBmiWindow window;
    // Not connected to the routing until a test calls SetAllBmisCommands with it.
    TestListWindow allBmis{QStringLiteral("frmAllBMIs"), {}};
};

// The window in slot 3 of BmiWindows answers for the tag "BMI03". Each trigger toggles the mark,
// and only an active BMI window showing the DIAGNOSTIC page gets DoUpdate(true).
TEST_F(MenuRouting, OnlyActiveFaultsReReadsTheDiagnosticPageOnly)
{
    BmiWindows[3] = &window;
    QAction *item = main->mnBMIonlyActive;
    ASSERT_TRUE(item->isChecked());

    // No BMI window active: only the mark changes.
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_TRUE(window.calls.isEmpty());

    activateChild(QStringLiteral("BMI03"));
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    EXPECT_EQ(window.calls, QStringList{"DoUpdate 1"});

    window.calls.clear();
    window.page = QStringLiteral("REALTIME");
    item->trigger();
    EXPECT_TRUE(window.calls.isEmpty());

    // A tag that is not five characters is no BMI window.
    window.page = QStringLiteral("DIAGNOSTIC");
    // A four-character tag; no window is reached even though slot 3 is filled.
    activateChild(QStringLiteral("BMI3"));
    item->trigger();
    EXPECT_TRUE(window.calls.isEmpty());
}

// Without a connected window the mark still toggles and one line goes to the user-event log. With
// windows connected, the first trigger unchecks the mark (SetAutoUpdating 0) and the second checks
// it again (SetAutoUpdating 1); the acquisition window's own menu item reaches only that window.
TEST_F(MenuRouting, ListWindowCommandsGoThroughTheirInterface)
{
    // Without the window: a line in the user-event log and nothing else.
    main->mnAllBMIsAutoUpdating->trigger();
    EXPECT_TRUE(main->mnAllBMIsAutoUpdating->isChecked());
    EXPECT_EQ(userEvents(), QStringList{"All BMIs window not available in this version: mnAllBMIsAutoUpdating"});

    SetAllBmisCommands(&allBmis);
    TestListWindow acq(QStringLiteral("frmAcquisizione"), {});
    SetAcqCommands(&acq);
    main->mnAllBMIsAutoUpdating->trigger();
    main->mnAllBMIsAutoUpdating->trigger();
    for (const char *name : {"mnAllBMIresetFaults", "mnAllBMIupdateConst", "mnAllBMIsSelectBMIs"})
        main->MenuItem(QString::fromLatin1(name))->trigger();
    main->MenuItem(QStringLiteral("mnAcqSelectBMIs"))->trigger();
    EXPECT_EQ(allBmis.calls, (QStringList{"SetAutoUpdating 0", "SetAutoUpdating 1", "DoResetFault", "DoUpdateConst",
                                          "SelezionaBMI"}));
    EXPECT_EQ(acq.calls, QStringList{"SelezionaBMI"});
    EXPECT_TRUE(main->sbStato->panel(kPanelApp)->text().isEmpty());

    // No constants update over the remote gateway.
    allBmis.calls.clear();
    // The remote gateway: the constants update is refused with a message and the window gets no
    // call.
    CanHardwareType = 103;
    main->MenuItem(QStringLiteral("mnAllBMIupdateConst"))->trigger();
    EXPECT_TRUE(allBmis.calls.isEmpty());
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, "Function not available using a remote connection!");
}

// Which folder the spreadsheet file is taken from, going by its name. ERRLIST_01.txt and
// x_LDM_3.txt go to the root folder, while errlist_01.txt goes to the data folder, so the match
// depends on case. With no data folder the program folder is used, joined with a slash. No file
// name gives no path.
TEST(SpreadsheetFile, FolderByNameCaseSensitive)
{
    struct Case {
        const char *file, *root, *data;
        std::optional<QString> path;
    };
    const Case cases[] = {
        {"", "/r/", "/d/", std::nullopt},
        {"ERRLIST_01.txt", "/r/", "/d/", QStringLiteral("/r/ERRLIST_01.txt")},
        {"x_LDM_3.txt", "/r/", "/d/", QStringLiteral("/r/x_LDM_3.txt")},
        {"errlist_01.txt", "/r/", "/d/", QStringLiteral("/d/errlist_01.txt")},
        {"acq.txt", "/r/", "/d/", QStringLiteral("/d/acq.txt")},
        {"acq.txt", "/r/", "", QStringLiteral("/prog/acq.txt")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SpreadsheetFilePath(QString::fromLatin1(c.file), QString::fromLatin1(c.root),
                                      QString::fromLatin1(c.data), QStringLiteral("/prog")),
                  c.path)
            << c.file;
}

TEST_F(MenuRouting, SpreadsheetChosenOnceStoredAndStartedWithTheFile)
{
    // The desktop has no program for the data file's type: the program is
    // asked for. A cancelled choice: nothing written, nothing started,
    // asked again.
    programs->registered = false;
    // A name with a space and quotes; the start below gets it back unchanged as one argument.
    LastAcqFile = QStringLiteral("LDM_BMI1 \"x\".txt");
    // LDM names are looked up in the root folder, so the file is written there.
    QDir().mkpath(AcqRootDir());
    ASSERT_TRUE(WriteTextFile(AcqRootDir() + LastAcqFile, {QStringLiteral("data")}));
    int asked = 0;
    SetSpreadsheetChooser([&asked]() -> std::optional<QString> {
        ++asked;
        return std::nullopt;
    });
    main->ToolButton(QStringLiteral("CALLEXCEL"))->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(programs->started.isEmpty());
    EXPECT_TRUE(programs->opened.isEmpty());
    // The default comes back, so the cancelled choice left no ExcelApp key.
    EXPECT_EQ(ReadIniString("Acquisition", "ExcelApp", "<unset>", IniFilePath()), "<unset>");
    EXPECT_TRUE(main->sbStato->panel(kPanelApp)->text().isEmpty());

    const QString program = executable();
    SetSpreadsheetChooser([&asked, program]() -> std::optional<QString> {
        ++asked;
        return program;
    });
    // The menu item and the CALLEXCEL tool button ask the same chooser; asked reaches 2.
    main->MenuItem(QStringLiteral("mnAcqFile"))->trigger();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(ReadIniString("Acquisition", "ExcelApp", "<unset>", IniFilePath()), program);
    EXPECT_EQ(ExcelAppPath, program);
    EXPECT_EQ(programs->started, QStringList{program + "|" + AcqRootDir() + LastAcqFile});

    // The chosen program from now on, also for another file and without one.
    programs->registered = true;
    LastAcqFile = QStringLiteral("run.txt");
    main->MenuItem(QStringLiteral("mnAcqFile"))->trigger();
    LastAcqFile.clear();
    main->MenuItem(QStringLiteral("mnAcqFile"))->trigger();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(programs->opened.isEmpty());
    EXPECT_EQ(programs->started.mid(1), QStringList({program + "|" + AcqDataDir + "run.txt", program + "|"}));

    // The stored program cannot be started: one error message.
    programs->works = false;
    main->MenuItem(QStringLiteral("mnAcqFile"))->trigger();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, "Error while opening Microsoft Excel!");
}

// No program chosen and one registered for the file's type (or no way to
// tell): the desktop opens the file, and says so when it cannot.
TEST_F(MenuRouting, TheLastDataFileGoesToTheDesktopsProgramForItsType)
{
    // The chooser must never be asked here: a missing file or no file is reported before any
    // program is looked for, although registered is false in those cases.
    int asked = 0;
    SetSpreadsheetChooser([&asked]() -> std::optional<QString> {
        ++asked;
        return std::nullopt;
    });
    const QString path = AcqDataDir + QStringLiteral("run.txt");
    QDir().mkpath(AcqDataDir);
    enum class Says { Nothing, NoProgram, Missing, NoFile };
    struct Case {
        const char *name;
        const char *lastFile;
        bool exists;
        std::optional<bool> registered;
        bool opens;
        bool handedOver; // given to the desktop
        Says says;
    };
    const Case cases[] = {
        {"registered", "run.txt", true, true, true, true, Says::Nothing},
        {"cannot tell", "run.txt", true, std::nullopt, true, true, Says::Nothing},
        {"nothing opened it", "run.txt", true, std::nullopt, false, true, Says::NoProgram},
        {"file gone", "run.txt", false, false, true, false, Says::Missing},
        {"no file yet", "", false, false, true, false, Says::NoFile},
    };
    // The expected message for each outcome; the two file messages name the full path.
    const auto text = [&path](Says says) {
        switch (says) {
        case Says::NoProgram: return QStringList{"Cannot show the file " + path + ": no program was found to open it."};
        case Says::Missing: return QStringList{"Cannot open the file " + path + ": it does not exist."};
        case Says::NoFile: return QStringList{"No data file has been acquired yet."};
        case Says::Nothing: break;
        }
        return QStringList{};
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        programs->opened.clear();
        dialogs->shown.clear();
        programs->registered = c.registered;
        programs->works = c.opens;
        LastAcqFile = QString::fromLatin1(c.lastFile);
        // Each case writes the file fresh or removes it, so no case depends on the one before.
        if (c.exists)
            ASSERT_TRUE(WriteTextFile(path, {QStringLiteral("data")}));
        else
            QFile::remove(path);

        main->ToolButton(QStringLiteral("CALLEXCEL"))->trigger();

        EXPECT_EQ(programs->opened, c.handedOver ? QStringList{path} : QStringList{});
        EXPECT_EQ(dialogs->texts(), text(c.says));
        EXPECT_TRUE(main->sbStato->panel(kPanelApp)->text().isEmpty());
    }
    // None of the cases stored a program or started one.
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(programs->started.isEmpty());
    EXPECT_TRUE(ExcelAppPath.isEmpty());
}

// The chooser opens in the system's program folder and lists its programs.
TEST_F(MenuRouting, TheProgramChooserListsThePrograms)
{
    const QString folder = QStringLiteral("/usr/bin");
    // Precondition on the host: the folder must hold an executable env for the chooser to select.
    ASSERT_TRUE(QFileInfo(folder + "/env").isExecutable());
    int listed = -1;
    QString title;
    // Runs in place of each dialog's exec. A dialog that is not a file dialog is rejected.
    // QFileSystemModel fills its rows asynchronously, so the hook waits up to 5000 ms for the
    // folder to list before counting it and accepting with env selected.
    dialogs->onDialog = [&](QDialog &d) {
        auto *chooser = qobject_cast<QFileDialog *>(&d);
        if (!chooser)
            return int(QDialog::Rejected);
        title = chooser->windowTitle();
        EXPECT_EQ(chooser->directory().absolutePath(), folder);
        auto *model = chooser->findChild<QFileSystemModel *>();
        if (!model)
            return int(QDialog::Rejected);
        QTest::qWaitFor([&] { return model->rowCount(model->index(folder)) > 0; }, 5000);
        listed = model->rowCount(model->index(folder));
        chooser->selectFile(folder + "/env");
        return int(QDialog::Accepted);
    };
    EXPECT_EQ(ChooseSpreadsheetProgram(), std::optional<QString>(folder + "/env"));
    EXPECT_GT(listed, 0);
    EXPECT_EQ(title, QStringLiteral("Select the program that opens the data files"));
}

// A log that opens produces no message. When nothing can open it, an existing file gives "Cannot
// show the file … no program was found", and a missing one gives "Cannot open the file … does not
// exist yet". The tool buttons and the menu items reach the same two logs.
TEST_F(MenuRouting, LogThatCannotBeOpenedIsNamed)
{
    main->MenuItem(QStringLiteral("mnUserLogFile"))->trigger();
    EXPECT_EQ(programs->opened, QStringList{ProgramPath(QStringLiteral("UserEvents.log"))});
    EXPECT_TRUE(dialogs->shown.empty());

    // Nothing opens it: the message names the file and what is missing.
    programs->works = false;
    struct Case {
        const char *command;
        bool menu;
        const char *file;
        bool exists;
        const char *tail;
    };
    const Case cases[] = {
        {"LOGERROR", false, "CAN_BMI.log", true, ": no program was found to open it."},
        {"mnUserLogFile", true, "UserEvents.log", true, ": no program was found to open it."},
        {"LOGUSER", false, "UserEvents.log", false, ": it does not exist yet."},
        {"mnLogFile", true, "CAN_BMI.log", false, ": it does not exist yet."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        const QString path = ProgramPath(QString::fromLatin1(c.file));
        if (c.exists)
            ASSERT_TRUE(WriteTextFile(path, {QStringLiteral("entry")}));
        else
            QFile::remove(path);
        dialogs->shown.clear();
        QAction *command = c.menu ? main->MenuItem(QString::fromLatin1(c.command))
                                  : main->ToolButton(QString::fromLatin1(c.command));
        command->trigger();
        ASSERT_EQ(dialogs->shown.size(), 1u);
        const QString lead = c.exists ? QStringLiteral("Cannot show the file ") : QStringLiteral("Cannot open the file ");
        EXPECT_EQ(dialogs->shown[0].text, lead + path + QString::fromLatin1(c.tail));
        EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);
    }
}

} // namespace
} // namespace tarvo::test
