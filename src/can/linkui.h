#pragma once
// What the CAN link shows of itself in windows above it: the frame lines for
// the CAN monitor and the two status-bar indicators. The windows register
// themselves here at run time, so the link never depends on them; with no
// window registered nothing is shown and no text is built.

#include <QString>

#include <cstdint>
#include <functional>

namespace tarvo {

class LinkUi {
public:
    virtual ~LinkUi() = default;
    // True while the CAN monitor would show a line (visible and not frozen).
    // Callers build the line text only when this is true.
    virtual bool monitorWantsLines() const { return false; }
    virtual void monitorLine(const QString &line) {}
    // "CAN_MON" panel: the red light while busy, "RST" while a reset shows.
    virtual void showCanActivity(bool busy, bool showRst) {}
    // "ACC_LEVEL" panel.
    virtual void showAccessLevel(std::int16_t level) {}
    // The main window's enabled state (disabled while long sequences run).
    virtual void setMainEnabled(bool enabled) {}
};

LinkUi &LinkUiSeam();
void SetLinkUiSeam(LinkUi *ui); // not owned; nullptr restores the silent default

// Shorthands used by the link and the protocol.
inline bool MonitorWantsLines() { return LinkUiSeam().monitorWantsLines(); }
// Passes a frame line to the monitor; `makeLine` runs only when it is wanted.
void MonitorLog(const std::function<QString()> &makeLine);
void ShowCanActivity(bool busy, bool showRst);
void ShowAccessLevel(std::int16_t level);

} // namespace tarvo
