/*
 * Chooses the wait display in force for the lower layers: a test's display wins over the windows'
 * registered one, and a do-nothing display covers the rest, so callers never test for null.
 */
#include "core/waitdisplay.h"

#include <QProgressBar>

namespace tarvo {

namespace {

// No window to show: every call is accepted and nothing is drawn.
class NoDisplay : public WaitDisplay {
public:
    bool loaded() override { return false; }
    void open() override {}
    void setAction(const QString &) override {}
    QProgressBar *bar() override { return nullptr; }
    bool setProgress(int) override { return true; }
    void close() override {}
};

// Neither pointer is owned.
WaitDisplay *g_installed = nullptr;
WaitDisplay *g_registered = nullptr;

} // namespace

bool WaitDisplay::setProgress(int value)
{
    QProgressBar *b = bar();
    // Without a bar any value is accepted, as NoDisplay does.
    if (!b)
        return true;
    if (value < b->minimum() || value > b->maximum())
        return false;
    b->setValue(value);
    return true;
}

WaitDisplay &WaitDisplaySeam()
{
    static NoDisplay none;
    if (g_installed)
        return *g_installed;
    return g_registered ? *g_registered : none;
}

void SetWaitDisplaySeam(WaitDisplay *display) { g_installed = display; }

void RegisterWaitDisplay(WaitDisplay *display) { g_registered = display; }

} // namespace tarvo
