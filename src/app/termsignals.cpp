/*
 * Turns SIGTERM, SIGINT and SIGHUP into the orderly shut-down through a self-pipe. The signal
 * handler only writes the signal number into a non-blocking pipe. A QSocketNotifier on the read
 * end then calls readSignals from the event loop, where logging and RequestTermination may run.
 * RemoveTerminationSignals puts back the handlers saved at installation.
 */
#include "app/termsignals.h"

#include "app/appstate.h"
#include "app/shutdown.h"
#include "core/eventlog.h"
#include "core/seams.h"
#include "ui/main/bmitree.h"

#include <QSocketNotifier>
#include <QString>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tarvo {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
QSocketNotifier *g_notifier = nullptr;
// These are the handlers in force before installation, in kSignals order.
struct sigaction g_previous[3];

extern "C" void onTerminationSignal(int number)
{
    // The handler restores errno because write may change it under the interrupted code.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a signal that is going to be handled.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

const char *signalName(int number)
{
    switch (number) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "signal";
    }
}

void readSignals()
{
    unsigned char buffer[64];
    int last = 0;
    for (;;) {
        // Drains the non-blocking pipe until read returns 0 or fails. Only the last signal number
        // read is kept.
        const ssize_t n = ::read(g_pipe[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        last = buffer[n - 1];
    }
    // Signal numbers are nonzero, so 0 means nothing was read.
    if (last == 0)
        return;
    // Once the shut-down runs (or waits), a further signal only closes the
    // dialogs that opened meanwhile, such as a message box of the shut-down.
    if (ExitStarted() || ExitDeferred()) {
        CancelDialogsForExit();
        return;
    }
    LogUserEvent(QStringLiteral("%1 received: the program ends").arg(QLatin1String(signalName(last))));
    RequestTermination();
}

} // namespace

void InstallTerminationSignals()
{
    if (g_notifier)
        return;
    // On failure no handler is installed and g_notifier stays null, so a later call tries again.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(g_notifier, &QSocketNotifier::activated, [] { readSignals(); });

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
}

void RemoveTerminationSignals()
{
    if (!g_notifier)
        return;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    // The notifier is deleted before the pipe closes, so it never watches a closed descriptor.
    delete g_notifier;
    g_notifier = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

} // namespace tarvo
