/*
 * Builds the main window's status bar out of panels added left to right, each of which can be
 * found again by its key or by its 1-based place. Panel widths are given in twips and turned into
 * pixels from the screen's logical DPI, and a stretching panel is kept wide enough for the
 * current-action texts.
 */
#include "ui/main/statusbar.h"

#include <cmath>

namespace tarvo {

namespace {

// The current action's longest texts: the panel that shows them keeps the
// width they need, the other panels give way first.
const QStringList kCurrentActionTexts = {QStringLiteral("Changing access level..."),
                                         QStringLiteral("Searching for connected BMIs..."),
                                         QStringLiteral("Sending page to BMI...")};

} // namespace

PanelStatusBar::PanelStatusBar(QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(true);
}

StatusPanel *PanelStatusBar::addPanel(const QString &key, int widthTwips, const QString &toolTip, bool stretch)
{
    auto *p = new StatusPanel(key, this);
    if (!toolTip.isEmpty())
        p->setToolTip(toolTip);
    // Twips become pixels at 1440 per inch: 2880 twips on a 96 DPI screen give 2880 × 96 / 1440 =
    // 192 pixels, rounded to the nearest pixel.
    p->setPreferredWidth(int(std::lround(widthTwips * double(logicalDpiX()) / 1440.0)));
    if (stretch)
        p->setKeepWidthFor(kCurrentActionTexts);
    addPermanentWidget(p, stretch ? 1 : 0);
    m_panels.append(p);
    return p;
}

StatusPanel *PanelStatusBar::panel(const QString &key) const
{
    if (key.isEmpty())
        return nullptr;
    for (StatusPanel *p : m_panels)
        if (p->key() == key)
            return p;
    return nullptr;
}

StatusPanel *PanelStatusBar::panel(int index) const
{
    // Places count from 1, so index 1 is m_panels[0], and 0, negative numbers and places past the
    // last panel give nullptr.
    return index >= 1 && index <= m_panels.size() ? m_panels.at(index - 1) : nullptr;
}

} // namespace tarvo
