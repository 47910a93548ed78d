// The main window's status bar and what the CAN link shows through the main
// window: the two indicators, the current action, the enabled state, the
// inner size and the lines for the CAN monitor.
#include "ui/main/frmmain.h"

#include "can/canmonitor.h"
#include "can/linkui.h"
#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QMdiArea>

#include <ostream>

using namespace tarvo;

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void TearDown() override { UnloadCANmonitor(); }

    StatusPanel *panel(const QString &key) { return main.sbStato->panel(key); }
    bool showsRedLight(const QString &key)
    {
        const StatusPanel *p = panel(key);
        return p->hasPicture() && p->picture().toImage() == main.imgLedRosso->pixmap().toImage();
    }

    test::ScopedClock clock;
    frmMain main;
};

TEST_F(MainWindowTest, PanelsInOrderWithKeysAndTooltips)
{
    ASSERT_EQ(main.sbStato->panelCount(), 7);
    const QStringList keys{QStringLiteral("APP_PANEL"), QStringLiteral("SYS_ENAB"), QStringLiteral("CAN_MON"),
                           QStringLiteral("SYS_CONF"), QStringLiteral("ACC_LEVEL"), QString(), QString()};
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(main.sbStato->panel(i)->key(), keys[i - 1]) << i;
        if (!keys[i - 1].isEmpty()) {
            EXPECT_EQ(main.sbStato->panel(keys[i - 1]), main.sbStato->panel(i)) << i;
        }
    }
    EXPECT_EQ(main.sbStato->panel(QStringLiteral("NOPE")), nullptr);
    EXPECT_EQ(main.sbStato->panel(8), nullptr);
    EXPECT_EQ(panel(QStringLiteral("CAN_MON"))->toolTip(), QStringLiteral("CAN bus communication status"));
    EXPECT_EQ(panel(QStringLiteral("ACC_LEVEL"))->toolTip(), QStringLiteral("Selected access level"));
    EXPECT_EQ(panel(QStringLiteral("SYS_CONF"))->toolTip(), QStringLiteral("Actual system configuration"));
    // The red light is a real picture, kept out of sight.
    EXPECT_FALSE(main.imgLedRosso->pixmap().isNull());
    EXPECT_FALSE(main.imgLedRosso->isVisible());
    EXPECT_FALSE(panel(QStringLiteral("CAN_MON"))->hasPicture());
}

TEST_F(MainWindowTest, CaptionAfterTheApplicationTitle)
{
    EXPECT_EQ(main.windowTitle(),
              AppTitle() + QStringLiteral("              Int. Rev. date 2.05.2012 Ver. 2.7.6 Standard QV"));
}

struct LevelCase {
    std::int16_t level;
    const char *text;
};

std::ostream &operator<<(std::ostream &os, const LevelCase &c) { return os << c.level; }

class AccessLevelPanel : public MainWindowTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(AccessLevelPanel, TextThroughTheLink)
{
    ShowAccessLevel(GetParam().level);
    EXPECT_EQ(panel(QStringLiteral("ACC_LEVEL"))->text(), QString::fromLatin1(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Indicators, AccessLevelPanel,
                         ::testing::Values(LevelCase{-1, "Access level rst"}, LevelCase{0, "Access level 0"},
                                           LevelCase{1, "Access level 1"}, LevelCase{2, "Access level 2"}));

TEST_F(MainWindowTest, PeakResetSequenceOnTheActivityPanel)
{
    const QString canMon = QStringLiteral("CAN_MON");
    struct Step {
        bool busy, showRst;
        bool light;
        const char *text;
    };
    // An exchange starts, the PEAK poll resets the adapter and ends the
    // reset, the exchange ends.
    const Step steps[] = {{true, false, true, ""},
                          {true, true, true, "RST"},
                          {true, false, true, ""},
                          {false, false, false, ""},
                          // A reset shown while idle still shows its text.
                          {false, true, false, "RST"},
                          {false, false, false, ""}};
    int n = 0;
    for (const Step &s : steps) {
        ShowCanActivity(s.busy, s.showRst);
        EXPECT_EQ(showsRedLight(canMon), s.light) << "step " << n;
        EXPECT_EQ(panel(canMon)->hasPicture(), s.light) << "step " << n;
        EXPECT_EQ(panel(canMon)->text(), QString::fromLatin1(s.text)) << "step " << n;
        ++n;
    }
    // Nothing else changed.
    EXPECT_TRUE(panel(QStringLiteral("ACC_LEVEL"))->text().isEmpty());
    EXPECT_TRUE(panel(QStringLiteral("APP_PANEL"))->text().isEmpty());
}

TEST_F(MainWindowTest, CurrentActionAndEnabledState)
{
    SetStatusText(QStringLiteral("Reading BMI 3 ..."));
    EXPECT_EQ(panel(QStringLiteral("APP_PANEL"))->text(), QStringLiteral("Reading BMI 3 ..."));
    SetStatusText(QString());
    EXPECT_TRUE(panel(QStringLiteral("APP_PANEL"))->text().isEmpty());

    LinkUiSeam().setMainEnabled(false);
    EXPECT_FALSE(main.isEnabled());
    LinkUiSeam().setMainEnabled(true);
    EXPECT_TRUE(main.isEnabled());
}

// The window at its first start, with no stored geometry: the current
// action's texts stay readable, the other panels give way.
TEST_F(MainWindowTest, CurrentActionStaysReadableAtTheFirstStartSize)
{
    main.show();
    QCoreApplication::processEvents();
    StatusPanel *app = panel(QStringLiteral("APP_PANEL"));
    for (const char *text : {"Changing access level...", "Searching for connected BMIs..."}) {
        const int needed = app->fontMetrics().horizontalAdvance(QString::fromLatin1(text));
        EXPECT_GE(app->contentsRect().width(), needed) << text << " in a window " << main.width() << " wide";
    }
    // The window is narrower than all panels would like: the others gave way.
    int preferred = 0;
    for (int i = 1; i <= main.sbStato->panelCount(); ++i)
        preferred += main.sbStato->panel(i)->sizeHint().width();
    ASSERT_LT(main.sbStato->width(), preferred);
    EXPECT_LT(panel(QStringLiteral("SYS_CONF"))->width(), panel(QStringLiteral("SYS_CONF"))->sizeHint().width());

    // Narrower still, down to the window's own minimum: the panel keeps it.
    main.resize(main.minimumSizeHint().width(), main.height());
    QCoreApplication::processEvents();
    EXPECT_GE(app->contentsRect().width(),
              app->fontMetrics().horizontalAdvance(QStringLiteral("Changing access level...")));
}

// The strongly red pixels of a widget as drawn on the screen.
int redPixels(QWidget *w)
{
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = QColor::fromRgb(image.pixel(x, y));
            if (p.red() > 160 && p.green() < 90 && p.blue() < 90)
                ++red;
        }
    return red;
}

TEST_F(MainWindowTest, TheActivityLightIsRedWhileTheWindowIsDisabled)
{
    main.resize(1400, 700);
    main.show();
    StatusPanel *canMon = panel(QStringLiteral("CAN_MON"));
    EXPECT_EQ(redPixels(canMon), 0); // no light, nothing red

    // An exchange lights the light and disables the window.
    ShowCanActivity(true, false);
    LinkUiSeam().setMainEnabled(false);
    QCoreApplication::processEvents();
    ASSERT_FALSE(canMon->isEnabled());
    EXPECT_GE(redPixels(canMon), 20);

    ShowCanActivity(false, false);
    LinkUiSeam().setMainEnabled(true);
    EXPECT_EQ(redPixels(canMon), 0);
}

TEST_F(MainWindowTest, InnerSizeInTwips)
{
    main.resize(640, 480);
    main.show();
    ASSERT_EQ(main.size(), QSize(640, 480)); // the status bar does not force a wider window
    const int w = main.ScaleWidth();
    const int h = main.ScaleHeight();
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    // The inner area is smaller than the window by the status bar.
    EXPECT_LT(h, 480 * 1440 / main.logicalDpiY());
    // One logical inch more of window is 1440 twips more of inner area.
    main.resize(640 + main.logicalDpiX(), 480 + main.logicalDpiY());
    EXPECT_NEAR(main.ScaleWidth() - w, 1440, 1);
    EXPECT_NEAR(main.ScaleHeight() - h, 1440, 1);
}

TEST_F(MainWindowTest, RegistersWithTheLinkAndLeavesIt)
{
    EXPECT_EQ(&LinkUiSeam(), static_cast<LinkUi *>(&main));
    {
        frmMain other;
        EXPECT_EQ(&LinkUiSeam(), static_cast<LinkUi *>(&other));
    }
    // The window that left is no longer reached; the link falls silent.
    EXPECT_NE(&LinkUiSeam(), static_cast<LinkUi *>(&main));
    ShowAccessLevel(2);
    EXPECT_TRUE(panel(QStringLiteral("ACC_LEVEL"))->text().isEmpty());
    EXPECT_FALSE(MonitorWantsLines());
    SetLinkUiSeam(&main);
}

TEST_F(MainWindowTest, MonitorLinesAreBuiltOnlyWhenShown)
{
    int built = 0;
    auto make = [&built] {
        ++built;
        return QStringLiteral("CAN_TX: ID=0X520 LEN=1, DATA=0X%1 ").arg(built);
    };

    // No monitor yet: nothing is built, and no monitor is made for it.
    MonitorLog(make);
    EXPECT_EQ(built, 0);
    EXPECT_FALSE(CANmonitorLoaded());

    frmCANmonitor &mon = CANmonitor();
    MonitorLog(make); // loaded, hidden
    EXPECT_EQ(built, 0);

    mon.show();
    MonitorLog(make);
    EXPECT_EQ(built, 1);
    mon.flushRows();
    ASSERT_EQ(mon.rows().size(), 1);
    EXPECT_TRUE(mon.rows().front().endsWith(QStringLiteral("  CAN_TX: ID=0X520 LEN=1, DATA=0X1 ")));

    mon.chkFreeze->setChecked(true);
    MonitorLog(make);
    EXPECT_EQ(built, 1);
    mon.chkFreeze->setChecked(false);
    MonitorLog(make);
    EXPECT_EQ(built, 2);
}

TEST_F(MainWindowTest, MonitorFirstPlacedFromTheInnerArea)
{
    main.resize(1000, 700);
    main.show();
    const int w = main.ScaleWidth();
    const int h = main.ScaleHeight();
    frmCANmonitor &mon = CANmonitor();
    mon.show();
    const double px = mon.logicalDpiX() / 1440.0;
    const double py = mon.logicalDpiY() / 1440.0;
    EXPECT_NEAR(mon.width(), (w - 120) * px, 1.0);
    EXPECT_NEAR(mon.height(), (h / 2) * py, 1.0);
    EXPECT_NEAR(mon.x(), 60 * px, 1.0);
}

} // namespace
