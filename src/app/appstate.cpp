#include "app/appstate.h"

#include "core/utilities.h"

#include <QLockFile>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tarvo {

namespace {

std::unique_ptr<QLockFile> &instanceLock()
{
    static std::unique_ptr<QLockFile> lock;
    return lock;
}

std::function<void(int)> &terminator()
{
    static std::function<void(int)> end;
    return end;
}

} // namespace

QString ApplicationTitle()
{
    return QStringLiteral("TARVOmonitor") + QStringLiteral(" v") + QString::number(kVersionMajor) +
           QLatin1Char('.') + QString::number(kVersionMinor) + QLatin1Char('.') + QString::number(kVersionRevision);
}

bool TakeInstanceLock()
{
    if (HoldsInstanceLock())
        return true;
    auto lock = std::make_unique<QLockFile>(ProgramPath(QStringLiteral("TARVOmonitor.lock")));
    // A lock is stale only when the process that took it is gone, never
    // because of its age: an instance may run for days.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    instanceLock() = std::move(lock);
    return true;
}

bool HoldsInstanceLock() { return instanceLock() && instanceLock()->isLocked(); }

void ReleaseInstanceLock()
{
    if (instanceLock())
        instanceLock()->unlock();
    instanceLock().reset();
}

void EndProcess(int code)
{
    if (terminator()) {
        const auto end = terminator();
        end(code);
        return;
    }
    // Every file of the program is closed by the procedure that opened it,
    // so nothing is left to write.
    std::fflush(nullptr);
    std::_Exit(code);
}

void SetProcessTerminator(std::function<void(int)> end) { terminator() = std::move(end); }

} // namespace tarvo
