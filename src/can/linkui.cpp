/*
 * Keeps the registered LinkUi behind a global pointer, falling back to a LinkUi whose members do
 * nothing; MonitorLog calls makeLine only when the monitor wants lines.
 */
#include "can/linkui.h"

namespace tarvo {

namespace {
LinkUi g_silent;
LinkUi *g_ui = nullptr;
} // namespace

LinkUi &LinkUiSeam() { return g_ui ? *g_ui : g_silent; }
void SetLinkUiSeam(LinkUi *ui) { g_ui = ui; }

void MonitorLog(const std::function<QString()> &makeLine)
{
    LinkUi &ui = LinkUiSeam();
    if (ui.monitorWantsLines())
        ui.monitorLine(makeLine());
}

void ShowCanActivity(bool busy, bool showRst) { LinkUiSeam().showCanActivity(busy, showRst); }
void ShowAccessLevel(std::int16_t level) { LinkUiSeam().showAccessLevel(level); }

} // namespace tarvo
