#pragma once
// Shared set-up of the link tests: a temporary program folder (for
// CAN_BMI.log), a manual clock, scripted message boxes, scripted drivers, a
// recording monitor/indicator seam, and the link's globals put back to a
// known state.

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/utilities.h"
#include "can/canbindings.h"
#include "can/canlink.h"
#include "can/linkui.h"
#include "can/scripteddrivers.h"
#include "common/testsupport.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace tarvo::test {

// Records what the link shows: monitor lines and the CAN activity panel.
class RecordingLinkUi : public LinkUi {
public:
    bool wantLines = true;
    QStringList lines;
    struct Activity {
        bool busy;
        bool rst;
    };
    std::vector<Activity> activity;
    bool monitorWantsLines() const override { return wantLines; }
    void monitorLine(const QString &line) override { lines << line; }
    void showCanActivity(bool busy, bool showRst) override { activity.push_back({busy, showRst}); }
};

inline void ResetLinkGlobals()
{
    CanHardwareType = 3;
    CanChannel = 0;
    SystemType = 0;
    SynchTimeMs = 1000;
    IgnoreAccessAnswers = false;
    CanStatus = 0;
    CanRxOverruns = 0;
    CanData = {};
    for (CanRxSlot &slot : CanRxRing)
        slot = CanRxSlot{};
    CanRxRead = 0;
    CanRxWrite = 0;
    VectorPortHandle = -1;
    PeakHardware = 0;
    PeakNet = 0;
    PeakClient = 0;
}

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLinkGlobals();
        SetCanInterfaceOverride(QStringLiteral("unix:/nonexistent/bus"));
        SetLinkUiSeam(&ui);
    }
    void TearDown() override
    {
        CanClose();
        SetLinkUiSeam(nullptr);
        SetCanInterfaceOverride(QString());
    }

    ScriptedVectorDriver &vec() { return drivers.vector(); }
    ScriptedPeakDriver &peak() { return drivers.peak(); }

    // A Vector adapter (code 3, channel 0) that opens.
    bool openVector()
    {
        vec().addChannel(3, 0, 1);
        return CanOpen();
    }
    // The PEAK adapter with its hardware on handle 1, opened.
    bool openPeak()
    {
        CanHardwareType = 101;
        peak().hardware[1] = kPeakHwTypeUsb;
        return CanOpen();
    }

    QStringList logLines() const { return ReadTextFile(ProgramPath(QStringLiteral("CAN_BMI.log"))); }
    // The log lines after the three header lines, without their time stamp.
    QStringList logEntries() const
    {
        QStringList out;
        const QStringList all = logLines();
        for (int i = 3; i < all.size(); ++i)
            if (!all[i].isEmpty())
                out << all[i].mid(11); // "hh:nn:ss - " is 11 characters
        return out;
    }
    std::int64_t now() { return clock->ms; }

    TempProgramDir dir;
    ScopedClock clock;
    ScopedDialogs dialogs;
    ScopedScriptedDrivers drivers;
    RecordingLinkUi ui;
};

} // namespace tarvo::test
