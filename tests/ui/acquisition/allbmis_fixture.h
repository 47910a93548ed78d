#pragma once
// The all-BMIs window against the simulated bench: the real link over the
// local test bus with the bench in its own thread, a main window whose tree
// holds the bench's BMIs, the list windows' port, scripted message boxes,
// keys the test holds and a clock whose monotonic time the test can move on
// (its waits are the real ones).

#include "acquisition/acq_bench.h"
#include "ui/acquisition/frmallbmis.h"
#include "ui/acquisition/listwindows.h"
#include "ui/dialogs/twips.h"
#include "ui/main/bmitree.h"
#include "ui/main/frmmain.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTreeWidget>

#include <memory>

namespace tarvo::test {

// The real clock's waits; the monotonic time runs `skippedMs` ahead and the
// time of day starts where the test sets it.
class SkippingClock : public Clock {
public:
    SkippingClock() : m_real(ClockSeam()) {}
    std::int64_t skippedMs = 0;
    QDateTime wallStart = QDateTime(QDate(2026, 1, 2), QTime(23, 59, 58));
    std::int64_t monotonicMs() override { return m_real.monotonicMs() + skippedMs; }
    QDateTime now() override { return wallStart.addMSecs(monotonicMs()); }
    void processEventsFor(int maxMs, int fd = -1) override { m_real.processEventsFor(maxMs, fd); }
    void blockFor(int maxMs, int fd = -1) override { m_real.blockFor(maxMs, fd); }

private:
    Clock &m_real;
};

inline bmisim::SimBmi WindowBenchBmi(int number)
{
    bmisim::SimBmi bmi = bmisim::IdentityBmi(number, 0x31, 200 + number);
    for (const std::uint16_t h : {463, 521, 522})
        bmi.variables[h] = bmisim::SimVariable{bmisim::kTypeS16, 10 * number + (h % 10), 0, 2};
    bmi.variables[107] = bmisim::SimVariable{bmisim::kTypeU8, 10, 0, 2};
    return bmi;
}

// A BMI window as the list windows see it: a child window tagged "BMInn",
// `widthTwips` wide, with a smallest width of its own when one is given.
class FakeBmiWindow : public BmiWindowPort {
public:
    FakeBmiWindow(frmMain &main, int n, double widthTwips, double minWidthTwips = 0) : number(n)
    {
        widget = new QWidget;
        widget->setProperty("Tag", BmiNodeKey(n));
        if (minWidthTwips > 0)
            widget->setMinimumWidth(TwipsToPxX(widget, minWidthTwips));
        sub = main.mdiArea->addSubWindow(widget);
        sub->setGeometry(10, 10, TwipsToPxX(widget, widthTwips), 200);
        sub->show();
        BmiWindows[std::size_t(n)] = this;
    }
    ~FakeBmiWindow() override { BmiWindows[std::size_t(number)] = nullptr; }
    void TimerOff() override {}
    void TimerOn() override {}
    void CaricaVars() override {}
    bool DoUpdate(bool) override { return true; }
    QString SelectedPageKey() const override { return QStringLiteral("REALTIME"); }
    void Unload() override {}
    double widthTwips() const { return PxToTwipsX(widget, sub->geometry().width()); }

    QWidget *widget = nullptr;
    QMdiSubWindow *sub = nullptr;
    int number = 0;
};

class AllBmisTest : public ::testing::Test {
protected:
    virtual std::vector<int> bmiNumbers() const { return {1, 4, 9}; }

    void SetUp() override
    {
        bmisim::BenchConfig config;
        config.accessLevel = 2;
        for (const int n : bmiNumbers())
            config.bmis.push_back(WindowBenchBmi(n));
        bench = std::make_unique<bmisim::Bench>(config);
        std::string error;
        ASSERT_TRUE(bench->start(path, error)) << error;

        clock = std::make_shared<SkippingClock>();
        SetClockSeam(clock);
        keys = std::make_shared<HeldKeys>();
        SetKeySeam(keys);
        CanHardwareType = 3;
        CanChannel = 0;
        SetBenchProtocolState();
        BmiColumnWidth = 1000;
        CurrentBMIvar.reset();
        ResetAllBmisRunState();
        InitDataPool();
        SetCanInterfaceOverride(QString::fromStdString("unix:" + path));
        ASSERT_TRUE(CanOpen()) << "status " << CanStatus;
        ASSERT_TRUE(bench->waitForClients(1, 2000));

        main = std::make_unique<frmMain>();
        main->resize(1200, 800);
        main->show();
        for (const int n : bmiNumbers())
            addNode(BmiNodeKey(n), QStringLiteral("BMI %1").arg(n));
        for (const char *key : {"ALL", "ACQ", "RST", "SYSENABLE"})
            addNode(QString::fromLatin1(key), QString::fromLatin1(key));
        InstallListWindows();
        bench->clearSeen();
    }
    void TearDown() override
    {
        UnloadAllBmisForm();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetListWindowsPort(nullptr);
        main.reset();
        CanClose();
        SetCanInterfaceOverride(QString());
        ReleaseDataPool();
        SetKeySeam(nullptr);
        SetClockSeam(nullptr);
        bench->stop();
    }

    void addNode(const QString &key, const QString &text)
    {
        auto *node = new QTreeWidgetItem(main->treeBMI, QStringList{text});
        node->setData(0, kTreeKeyRole, key);
    }
    // Opens the window as the tree's ALL node does.
    frmAllBMIs &open()
    {
        main->treeBMI_NodeClick(FindTreeNode(main->treeBMI, QStringLiteral("ALL")));
        frmAllBMIs *form = AllBmisForm();
        EXPECT_NE(form, nullptr);
        return *form;
    }
    QStringList readRequests() const { return BenchReadRequests(*bench); }
    QStringList userEvents() const { return UserEventTexts(); }

    TempProgramDir dir;
    ScopedDialogs dialogs;
    std::shared_ptr<SkippingClock> clock;
    std::shared_ptr<HeldKeys> keys;
    QTemporaryDir base;
    const std::string path = (base.path() + QStringLiteral("/bus")).toStdString();
    std::unique_ptr<bmisim::Bench> bench;
    std::unique_ptr<frmMain> main;
};

} // namespace tarvo::test
