#pragma once
// The BMI window against the bench, opened through the program's tree: a
// clock that can be set to a chosen instant, every page variable answering
// on BMIs 2, 3 and 5, and helpers for the rows and the requests.

#include "appfixture.h"

#include "ui/bmi/bmiwindowlogic.h"
#include "ui/bmi/frmbmi.h"
#include "ui/bmi/valuecell.h"

#include <QAction>
#include <QCoreApplication>
#include <QTreeWidget>

namespace tarvo::test {

// The bench clock, set to a chosen instant when a test asks.
class ShiftClock : public BenchClock {
public:
    using BenchClock::BenchClock;
    std::int64_t monotonicMs() override { return BenchClock::monotonicMs() + m_offset; }
    void setNow(std::int64_t ms) { m_offset = ms - BenchClock::monotonicMs(); }

private:
    std::int64_t m_offset = 0;
};

class BmiWindowTest : public ProgramTest {
protected:
    std::vector<bmisim::SimBmi> Bmis() override { return {IdentityBmi(2), IdentityBmi(3), IdentityBmi(5)}; }

    void SetUp() override
    {
        ProgramTest::SetUp();
        shift = std::make_shared<ShiftClock>(bench.get());
        SetClockSeam(shift);
        logInOnBench();
        if (HasFatalFailure())
            return;
        main = &MainForm();
        main->resize(1200, 900);
        main->show();
        main->SetAutoStoreHandler([] {});
        InstallBmiWindowFactory();
        main->PopolaTreeView(false, kAllBmiNumbers);
        ShowHiddenVars = false;
        CriticalFaultActive = false;
        DynPwdContext = 0;
        main->mnBMIonlyActive->setChecked(true);
        // Every page variable answers on the bench: its type and value 1.
        for (const int index : {1, 2, 4})
            bench->update(index, [](bmisim::SimBmi &bmi) {
                for (const VarListPtr &list : {colRealTime, colSetup, colMonitoring, colDiagnostic})
                    for (const BmiVarPtr &v : *list)
                        if (!bmi.variables.count(std::uint16_t(v->BMIvarHandle)))
                            bmi.variables[std::uint16_t(v->BMIvarHandle)] =
                                bmisim::SimVariable{std::uint8_t(v->BMIvarType), 0, 0, 2};
            });
        bench->clearSeen();
    }
    void TearDown() override
    {
        SetBmiWindowFactory(nullptr);
        ShowHiddenVars = false;
        ProgramTest::TearDown();
    }

    QTreeWidgetItem *node(const char *key) const { return FindTreeNode(main->treeBMI, QString::fromLatin1(key)); }
    BmiWindow *window(int n) const { return dynamic_cast<BmiWindow *>(BmiWindows[std::size_t(n)]); }
    BmiWindow *open(int n)
    {
        node(BmiNodeKey(n).toLatin1().constData())->setExpanded(true);
        return window(n);
    }
    // Requests to one BMI index (handle numbers).
    std::vector<int> requests(int index) const
    {
        std::vector<int> out;
        for (const can_frame &f : sentTo(0x520 + std::uint32_t(index)))
            out.push_back(f.data[0] | f.data[1] << 8);
        return out;
    }
    void setValue(int index, int handle, std::uint8_t type, std::int64_t value)
    {
        bench->setVariable(index, std::uint16_t(handle), bmisim::SimVariable{type, value, 0, 2});
    }
    QString cell(BmiWindow *w, const char *tag) const
    {
        const QTreeWidgetItem *row = w->RowByTag(QString::fromLatin1(tag));
        return row ? row->text(kValueColumn) : QStringLiteral("<no row>");
    }
    // A page of `count` single variables (handles 900...) in place of SETUP,
    // answered by BMI 3.
    void smallSetupPage(int count)
    {
        colSetup->Clear();
        for (int i = 0; i < count; ++i) {
            auto v = std::make_shared<clsBMIvar>();
            v->BMIvarHandle = 900 + i;
            v->BMIvarName = QStringLiteral("v%1").arg(i);
            v->BMIvarType = BmiTypeU16;
            v->BMIvarReadLevel = 0;
            v->BMIvarWriteLevel = 2;
            colSetup->Add(v, v->Key());
            setValue(2, 900 + i, 6, i);
        }
    }
    void disconnectedEventsRun() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    std::shared_ptr<ShiftClock> shift;
    frmMain *main = nullptr;
};

} // namespace tarvo::test
