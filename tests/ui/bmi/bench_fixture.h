#pragma once
// The BMI window's commands against the simulated bench: the real link over
// the local test bus, the bench in its own thread, scripted message boxes and
// dialogs, a temporary program folder with the lock's secrets.

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "core/waitdisplay.h"
#include "bmi/modbmi.h"
#include "bmisim/bench.h"
#include "can/canlink.h"
#include "common/testsupport.h"
#include "ui/bmi/lock_secrets.h"
#include "ui/bmi/servicelock.h"

#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tarvo::test {

class NoKeysDown : public KeyState {
public:
    bool isDown(int) override { return false; }
};

// A wait window that remembers what it showed.
class RecordingWait : public WaitDisplay {
public:
    QStringList actions;
    bool isOpen = false;
    QProgressBar progress;
    void open() override { isOpen = true; }
    void setAction(const QString &text) override { actions << text; }
    QProgressBar *bar() override { return &progress; }
    void close() override { isOpen = false; }
};

class BenchTest : public ::testing::Test {
protected:
    // The bench's BMIs; override to change them before the bench starts.
    virtual void configure(bmisim::BenchConfig &config)
    {
        config.bmis = {bmisim::IdentityBmi(1, 0x31, 101), bmisim::IdentityBmi(3, 0x31, 303)};
    }

    void SetUp() override
    {
        bmisim::BenchConfig config;
        config.accessLevel = 2;
        configure(config);
        bench = std::make_unique<bmisim::Bench>(config);
        std::string error;
        ASSERT_TRUE(bench->start(path, error)) << error;
        WriteLockSecrets();

        SetKeySeam(std::make_shared<NoKeysDown>());
        SetWaitDisplaySeam(&wait);
        SetExitApplicationHandler([] { ADD_FAILURE() << "the program would have ended"; });
        CanHardwareType = 3;
        CanChannel = 0;
        SetBenchProtocolState();
        IgnoreAccessAnswers = false;
        ConstantsChanged.fill(false);
        CurrentBMIvar.reset();
        SetCanInterfaceOverride(QString::fromStdString("unix:" + path));
        ASSERT_TRUE(CanOpen()) << "status " << CanStatus;
        ASSERT_TRUE(bench->waitForClients(1, 2000));
    }
    void TearDown() override
    {
        CanClose();
        SetCanInterfaceOverride(QString());
        SetExitApplicationHandler(nullptr);
        SetWaitDisplaySeam(nullptr);
        SetKeySeam(nullptr);
        CurrentBMIvar.reset();
        bench->stop();
    }

    // The user-event lines, without their time stamp.
    QStringList userEvents() const
    {
        QStringList out;
        for (const QString &line : ReadTextFile(ProgramPath(QStringLiteral("UserEvents.log"))))
            if (line.size() > 9)
                out << line.mid(9);
        return out;
    }
    // The texts of the message boxes shown so far.
    QStringList messages()
    {
        QStringList out;
        for (const auto &m : dialogs->shown)
            out << m.text;
        return out;
    }
    // Frames the program sent to one identifier.
    int framesTo(std::uint32_t id) const
    {
        int n = 0;
        for (const auto &s : bench->seen())
            if (s.source != bmisim::kBenchSource && s.frame.can_id == id)
                ++n;
        return n;
    }
    // Scripts the lock: answers it right (with the test key) or wrong.
    void answerLock(bool right, QStringList *challenges = nullptr)
    {
        lockAnswers.push_back(right);
        lockChallenges = challenges;
    }
    // Handles a lock dialog when one is shown; false when `d` is not one.
    bool handleLock(QDialog &d, int &result)
    {
        auto *lock = dynamic_cast<frmDynPwd *>(&d);
        if (!lock)
            return false;
        ++locksShown;
        if (lockChallenges)
            *lockChallenges << lock->Challenge();
        const bool right = lockAnswers.empty() ? false : lockAnswers.front();
        if (!lockAnswers.empty())
            lockAnswers.pop_front();
        lock->txtPwdInserita->setText(right ? ComputeResponse(lock->Challenge(), kTestKeyText)
                                            : QStringLiteral("WRONG99"));
        lock->cmdConfirm_Click();
        result = lock->result();
        return true;
    }

    TempProgramDir dir;
    ScopedDialogs dialogs;
    RecordingWait wait;
    QTemporaryDir base;
    const std::string path = (base.path() + QStringLiteral("/bus")).toStdString();
    std::unique_ptr<bmisim::Bench> bench;
    std::deque<bool> lockAnswers;
    QStringList *lockChallenges = nullptr;
    int locksShown = 0;
};

} // namespace tarvo::test
