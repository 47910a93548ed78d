#pragma once
// The wait window as the lower layers see it: long operations of the protocol
// (the batch scan, the hardware tests) show what they are doing and advance a
// bar without knowing the window. The window itself lives with the windows
// (ui/acquisition) and installs itself here; tests install their own.

#include <QString>

class QProgressBar;

namespace tarvo {

class WaitDisplay {
public:
    virtual ~WaitDisplay() = default;
    virtual bool loaded() { return bar() != nullptr; }
    // Loads and shows the window with an empty action text.
    virtual void open() = 0;
    // Sets and redraws the action text (loads the window when needed).
    virtual void setAction(const QString &text) = 0;
    // The progress bar (loads the window when needed; nullptr when there is
    // no window to show).
    virtual QProgressBar *bar() = 0;
    // Sets the bar's value; refuses (false) a value outside its range.
    virtual bool setProgress(int value);
    virtual void close() = 0;
};

// The display in force: the one a test installed, else the one the windows
// registered, else a display that shows nothing.
WaitDisplay &WaitDisplaySeam();
// For tests; not owned; nullptr restores the registered display.
void SetWaitDisplaySeam(WaitDisplay *display);
// The windows' own display (not owned), registered once by the wait window.
void RegisterWaitDisplay(WaitDisplay *display);

} // namespace tarvo
