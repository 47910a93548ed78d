// The access-level change against the bench, from a program that started
// and was granted level 1: passwords, downward changes, the logged-out state,
// the unattended change, refusals, the BMI windows and the menus that follow
// the level and the page.

#include "appfixture.h"

#include "app/accesslevel.h"
#include "app/frmaccesso.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStyle>

namespace tarvo::test {
namespace {

// What the dialog showed once activated.
struct DialogLook {
    int position = -2;
    bool passwordEnabled = false;
    bool okEnabled = false;
    bool cancelEnabled = false;
    bool listEnabled = false;
    int levelWhileShown = -2;
};

// Fixture for the access tests. SetUp runs the program start-up through Main() and requires it to
// have recorded no ends and to have granted level 1. It then clears the shown messages and the
// bench's seen frames, so each test sees only what its own changes produce.
class AccessTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        Main();
        ASSERT_TRUE(ends.empty());
        ASSERT_EQ(AccessLevel, 1);
        dialogs->shown.clear();
        bench->clearSeen();
    }

    // Runs the change (-1: the menu item); `user` plays the dialog after it
    // became active.
    void change(int level, std::function<void(frmAccesso &)> user = {})
    {
        // Reset on every call, so after several changes `look` and `accessDialogs` describe only
        // the last one.
        look = DialogLook{};
        accessDialogs = 0;
        // The reference cast throws std::bad_cast if any other dialog type comes through, so only
        // the access dialog is expected here.
        dialogs->onDialog = [this, user](QDialog &d) {
            auto &dialog = dynamic_cast<frmAccesso &>(d);
            ++accessDialogs;
            // The unattended dialog confirms itself during its activation.
            dialog.Form_Activate();
            // Read right after activation and before `user` acts, so it holds the level in force
            // while the box is open, not the one granted afterwards.
            look.levelWhileShown = AccessLevel;
            record(dialog);
            if (user)
                user(dialog);
            // The result follows the dialog's own Tag ("OK" means accepted), not anything `user`
            // returns.
            return dialog.Tag == QLatin1String("OK") ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        bench->clearSeen();
        // -1 takes the menu path; any other value goes to NuovoLivelloAccesso as the unattended
        // change, including levels out of range such as 5 and -2.
        if (level == -1)
            MainForm().RunCommand(QStringLiteral("mnSetLevel"));
        else
            NuovoLivelloAccesso(level);
    }
    void record(frmAccesso &dialog)
    {
        look.position = dialog.cmbLevel->currentIndex();
        look.passwordEnabled = dialog.txtPsw->isEnabled();
        look.okEnabled = dialog.cmdOk->isEnabled();
        look.cancelEnabled = dialog.cmdCancel->isEnabled();
        look.listEnabled = dialog.cmbLevel->isEnabled();
    }
    // Builds a `user` action: picks a combo position, which equals the level (position 2 is "2 -
    // technical"), types the password only if the field is enabled, then presses OK. The password
    // defaults to empty for downward changes.
    static std::function<void(frmAccesso &)> choose(int position, const QString &password = QString())
    {
        return [position, password](frmAccesso &d) {
            d.cmbLevel->setCurrentIndex(position);
            if (d.txtPsw->isEnabled())
                d.txtPsw->setText(password);
            d.cmdOk_Click();
        };
    }
    // Puts the BMIs at a level directly, as if a change had granted it.
    void logInAt(std::int16_t level)
    {
        // Always logs out first, so logInAt(-1) leaves the BMIs logged out. Each step asserts
        // success, but a failed ASSERT only returns from this helper.
        ASSERT_TRUE(BmiSetAccessLevel(-1, false));
        if (level >= 0) {
            ASSERT_TRUE(BmiSetAccessLevel(level, false));
        }
    }
    QString accessPanel() { return MainForm().sbStato->panel(kPanelAccLevel)->text(); }
    // Only the log lines of granted changes are kept; refusals write none.
    QStringList levelLines()
    {
        QStringList out;
        for (const QString &line : userEvents())
            if (line.startsWith(QStringLiteral("New access level set")))
                out << line;
        return out;
    }

    DialogLook look;
    int accessDialogs = 0;
};

TEST_F(AccessTest, PasswordsOpenTheLevelsAboveInAnyLetterCase)
{
    struct Case {
        std::int16_t from;
        int target;
        QString typed;
        bool granted;
    };
    const Case cases[] = {
        {1, 2, kLevel2Password.toLower(), true}, // compared in upper case
        {1, 2, kLevel1Password, false},          // the other level's password
        {1, 2, QString(), false},
        {0, 1, QStringLiteral("guess"), false},
        {0, 1, kLevel1Password, true},
    };
    // Each case starts again from its own `from` level, so the outcome of one case does not carry
    // into the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        logInAt(c.from);
        dialogs->shown.clear();
        change(-1, choose(c.target, c.typed));
        EXPECT_EQ(accessDialogs, 1);
        if (c.granted) {
            EXPECT_TRUE(dialogs->shown.empty());
            // A granted change sends a logout (-1) to BMI 2 first, then the target level.
            EXPECT_EQ(accessRequests(2), (std::vector<int>{-1, c.target}));
            EXPECT_EQ(AccessLevel, c.target);
            EXPECT_EQ(accessPanel(), QStringLiteral("Access level %1").arg(c.target));
        } else {
            EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("BMI access password wrong!")});
            EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);
            // A wrong password is turned down before anything reaches the bus.
            EXPECT_TRUE(accessRequests().empty()); // no frame at all
            EXPECT_EQ(AccessLevel, c.from);
        }
    }
    // Only the two granted cases log a line, in case order: the first (to 2) and the last (to 1).
    EXPECT_EQ(levelLines(), QStringList({"New access level set: 2", "New access level set: 1"}));

    // What was typed is nowhere in the logs.
    for (const char *log : {"UserEvents.log", "CAN_BMI.log"}) {
        const QString text = ReadTextFile(ProgramPath(QString::fromLatin1(log))).join(QLatin1Char('\n'));
        for (const QString &pw : {kLevel1Password, kLevel2Password})
            EXPECT_FALSE(text.contains(pw, Qt::CaseInsensitive)) << log;
    }
}

TEST_F(AccessTest, TheBoxShowsStarsAndTheLevelInForce)
{
    change(-1, [](frmAccesso &d) {
        // The checks run inside the dialog, while it is still open, and Cancel then closes it
        // without a change.
        EXPECT_EQ(d.txtPsw->echoMode(), QLineEdit::Password);
        EXPECT_EQ(d.txtPsw->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, d.txtPsw), int('*'));
        EXPECT_EQ(d.cmbLevel->count(), 3);
        EXPECT_EQ(d.cmbLevel->itemText(2), QStringLiteral("2 - technical"));
        EXPECT_EQ(d.windowTitle(), QStringLiteral(" Set access level..."));
        d.cmdCancel_Click();
    });
    // Position 1 is the level in force at start-up, and OK stays disabled until another level is
    // chosen.
    EXPECT_EQ(look.position, 1);
    EXPECT_FALSE(look.passwordEnabled);
    EXPECT_FALSE(look.okEnabled); // the level already in force
    EXPECT_TRUE(accessRequests().empty());
    EXPECT_EQ(AccessLevel, 1);
}

TEST_F(AccessTest, GoingDownAsksForNoPassword)
{
    // Every step goes downward, including the two-step drop from 2 to 0.
    const std::pair<int, int> steps[] = {{2, 1}, {1, 0}, {2, 0}};
    for (const auto &[from, to] : steps) {
        SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
        logInAt(std::int16_t(from));
        bool passwordAsked = true;
        // `to` is copied in by an init-capture, since a structured binding cannot be captured
        // directly before C++20.
        change(-1, [&, to = to](frmAccesso &d) {
            d.cmbLevel->setCurrentIndex(to);
            passwordAsked = d.txtPsw->isEnabled();
            d.cmdOk_Click();
        });
        EXPECT_FALSE(passwordAsked);
        EXPECT_TRUE(dialogs->shown.empty());
        EXPECT_EQ(accessRequests(2), (std::vector<int>{-1, to}));
        EXPECT_EQ(AccessLevel, to);
    }
}

TEST_F(AccessTest, AfterALogOutLevelZeroNeedsNoPasswordAndTheOthersDo)
{
    logInAt(-1);
    ASSERT_EQ(AccessLevel, -1);

    bool zeroAsks = true, oneAsks = false, twoAsks = false;
    // Level 0 is picked last, so the OK press applies level 0 without a password.
    change(-1, [&](frmAccesso &d) {
        d.cmbLevel->setCurrentIndex(1);
        oneAsks = d.txtPsw->isEnabled();
        d.cmbLevel->setCurrentIndex(2);
        twoAsks = d.txtPsw->isEnabled();
        d.cmbLevel->setCurrentIndex(0);
        zeroAsks = d.txtPsw->isEnabled();
        d.cmdOk_Click();
    });
    // Logged out, the combo shows no selection (-1) and OK starts disabled.
    EXPECT_EQ(look.position, -1); // nothing chosen while logged out
    EXPECT_FALSE(look.okEnabled);
    EXPECT_TRUE(oneAsks);
    EXPECT_TRUE(twoAsks);
    EXPECT_FALSE(zeroAsks);
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(AccessLevel, 0);

    // From the logged-out state, level 1 is still reachable, but only with its password.
    logInAt(-1);
    change(-1, choose(1, kLevel1Password));
    EXPECT_EQ(AccessLevel, 1);
}

TEST_F(AccessTest, UnattendedChangeTakesTheLevelFromTheProgram)
{
    change(2);

    EXPECT_EQ(accessDialogs, 1);
    // The dialog sees level 1 while it is shown; the level becomes 2 only after the grant.
    EXPECT_EQ(look.levelWhileShown, 1); // the level moves only when granted
    EXPECT_EQ(look.position, 2);
    EXPECT_FALSE(look.passwordEnabled);
    EXPECT_FALSE(look.cancelEnabled);
    EXPECT_FALSE(look.listEnabled);
    EXPECT_TRUE(dialogs->shown.empty());
    // The frames match the menu path: a logout, then the requested level.
    EXPECT_EQ(accessRequests(2), (std::vector<int>{-1, 2}));
    EXPECT_EQ(AccessLevel, 2);

    // Levels the BMIs do not know are not asked for.
    change(5);
    change(-2);
    EXPECT_EQ(accessDialogs, 0);
    EXPECT_TRUE(accessRequests().empty());
}

TEST_F(AccessTest, RefusedLevelRequestsThePreviousOneAgain)
{
    // The frames show only the logout and the return to level 1; no request for level 2 is sent.
    WriteSecrets({kPattern0, kPattern1, QString()}); // the BMIs cannot be asked for level 2

    change(-1, choose(2, kLevel2Password));
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("BMI access denied!\nHowever, the system configuration may "
                                                           "be not correctly set.\nDo you want to configure the system?")});
    EXPECT_EQ(dialogs->shown[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(accessRequests(2), (std::vector<int>{-1, 1}));
    EXPECT_EQ(AccessLevel, 1);
    // The refused change writes no "New access level set" line.
    EXPECT_TRUE(levelLines().isEmpty());

    // The unattended change is refused the same way.
    dialogs->shown.clear();
    change(2);
    EXPECT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(AccessLevel, 1);
}

TEST_F(AccessTest, BmiWindowsStopDuringTheChangeAndRefreshWhenGranted)
{
    QStringList calls;
    // The fake windows append their stop, update and start calls to `calls`, which makes the order
    // across windows and the dialog visible.
    FakeBmiWindow w2(2, calls, QStringLiteral("REALTIME"));
    FakeBmiWindow w5(5, calls, QStringLiteral("SETUP"));

    change(-1, [&](frmAccesso &d) {
        calls << QStringLiteral("dialog");
        choose(2, kLevel2Password)(d);
    });
    // Every window stops before the dialog opens. After the grant each one updates (with argument
    // 1), and only after all updates do they start again.
    EXPECT_EQ(calls, QStringList({"off 2", "off 5", "dialog", "update 2 1", "update 5 1", "on 2", "on 5"}));

    // A wrong password or a cancelled dialog refreshes nothing, but the
    // timers run again.
    calls.clear();
    // A downward change first, so that level 2 needs a password again in the next step.
    change(-1, choose(0, QString())); // down: granted
    calls.clear();
    change(-1, choose(2, QStringLiteral("nope")));
    EXPECT_EQ(calls, QStringList({"off 2", "off 5", "on 2", "on 5"}));
    calls.clear();
    change(-1, [](frmAccesso &d) { d.cmdCancel_Click(); });
    EXPECT_EQ(calls, QStringList({"off 2", "off 5", "on 2", "on 5"}));
    EXPECT_EQ(MainForm().sbStato->panel(kPanelApp)->text(), QString());
}

// A plain test without the fixture: the menu states are pure functions of the level and the page
// name.
TEST(AccessMenus, StatesByLevelAndPage)
{
    struct Case {
        int level;
        const char *page;
        bool reset, update, files;
    };
    const Case cases[] = {
        {0, "DIAGNOSTIC", false, false, false}, {1, "DIAGNOSTIC", true, true, false},
        {2, "DIAGNOSTIC", true, true, false},   {1, "MONITORING", false, true, true},
        {2, "PARAMETERS", false, true, true},   {1, "LIFEDATA", false, true, true},
        {2, "REALTIME", false, true, false},    {0, "PARAMETERS", false, false, false},
        {-1, "LIFEDATA", false, false, false},
    };
    for (const Case &c : cases) {
        const BmiMenuState s = BmiMenuStateFor(c.level, QString::fromLatin1(c.page));
        EXPECT_EQ(s.resetFaults, c.reset) << c.level << c.page;
        EXPECT_EQ(s.updateConst, c.update) << c.level << c.page;
        EXPECT_EQ(s.pageFiles, c.files) << c.level << c.page;
    }
    for (int level : {-1, 0, 1, 2}) {
        const AllBmisMenuState s = AllBmisMenuStateFor(level);
        // For the all-BMIs window, fault reset needs level 2 and constant update needs level 1 or
        // 2.
        EXPECT_EQ(s.resetFaults, level == 2) << level;
        EXPECT_EQ(s.updateConst, level == 1 || level == 2) << level;
    }
}

TEST_F(AccessTest, GrantedLevelSetsTheMenusOfTheActiveWindow)
{
    frmMain &main = MainForm();
    QStringList calls;
    FakeBmiWindow w3(3, calls, QStringLiteral("DIAGNOSTIC"));
    auto *page = new QWidget;
    // The "Tag" property set to "BMI03" makes the main window treat this child as BMI 3's window,
    // whose fake `page` decides the menu states.
    page->setProperty("Tag", QStringLiteral("BMI03"));
    QMdiSubWindow *child = main.mdiArea->addSubWindow(page);
    child->show();
    main.mdiArea->setActiveSubWindow(child);
    ASSERT_EQ(main.ActiveChildTag(), QStringLiteral("BMI03"));

    const auto states = [&main] {
        // The order is the fault-reset menu, RESET button, update menu, FLASH button, then page
        // load, save and send.
        return QList<bool>{main.mnBMIresetFaults->isEnabled(), main.ToolButton(QStringLiteral("RESET"))->isEnabled(),
                           main.mnBMIupdateConst->isEnabled(), main.ToolButton(QStringLiteral("FLASH"))->isEnabled(),
                           main.mnBMIpageLoad->isEnabled(),    main.mnBMIpageSave->isEnabled(),
                           main.mnBMIpageSend->isEnabled()};
    };

    change(-1, choose(2, kLevel2Password));
    // Level 2 on DIAGNOSTIC matches the state table: reset and update on, page files off.
    EXPECT_EQ(states(), QList<bool>({true, true, true, true, false, false, false}));

    // The fake window's page is read again on the next change, so switching it here changes which
    // menus the grant turns on.
    w3.page = QStringLiteral("PARAMETERS");
    change(-1, choose(1));
    EXPECT_EQ(states(), QList<bool>({false, false, true, true, true, true, true}));

    change(-1, choose(0));
    EXPECT_EQ(states(), QList<bool>({false, false, false, false, false, false, false}));

    // The all-BMIs window active: its own items.
    auto *all = new QWidget;
    // The object name alone marks this child as the all-BMIs window, whose own menu items follow
    // the level.
    all->setObjectName(QStringLiteral("frmAllBMIs"));
    QMdiSubWindow *allChild = main.mdiArea->addSubWindow(all);
    allChild->show();
    main.mdiArea->setActiveSubWindow(allChild);
    change(-1, choose(1, kLevel1Password));
    EXPECT_FALSE(main.mnAllBMIresetFaults->isEnabled());
    EXPECT_TRUE(main.mnAllBMIupdateConst->isEnabled());
    EXPECT_TRUE(main.ToolButton(QStringLiteral("FLASH"))->isEnabled());
    change(-1, choose(2, kLevel2Password));
    EXPECT_TRUE(main.mnAllBMIresetFaults->isEnabled());
    EXPECT_TRUE(main.ToolButton(QStringLiteral("RESET"))->isEnabled());

    // Any other child window: nothing moves.
    auto *other = new QWidget;
    // A child with neither a tag nor that name: a granted level leaves every menu state as it was.
    QMdiSubWindow *otherChild = main.mdiArea->addSubWindow(other);
    otherChild->show();
    main.mdiArea->setActiveSubWindow(otherChild);
    const QList<bool> before = states();
    const bool allReset = main.mnAllBMIresetFaults->isEnabled();
    change(-1, choose(0));
    EXPECT_EQ(AccessLevel, 0);
    EXPECT_EQ(states(), before);
    EXPECT_EQ(main.mnAllBMIresetFaults->isEnabled(), allReset);
}

TEST_F(AccessTest, TheToolbarButtonOpensTheSameChange)
{
    dialogs->onDialog = [this](QDialog &d) {
        ++accessDialogs;
        dynamic_cast<frmAccesso &>(d).cmdCancel_Click();
        return int(QDialog::Rejected);
    };
    // Cancelling proves the toolbar button opens the same dialog and leaves level 1 in force.
    MainForm().tbStrumenti_ButtonClick(QStringLiteral("LEVEL"));
    EXPECT_EQ(accessDialogs, 1);
    EXPECT_EQ(AccessLevel, 1);
}

} // namespace
} // namespace tarvo::test
