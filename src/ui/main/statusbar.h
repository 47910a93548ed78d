#pragma once
// The main window's status bar: panels side by side, each addressed by its
// key (or by its place, for the panels without one).

#include "can/indicators.h"

#include <QList>
#include <QStatusBar>
#include <QString>

namespace tarvo {

class PanelStatusBar : public QStatusBar {
    Q_OBJECT

public:
    explicit PanelStatusBar(QWidget *parent = nullptr);

    // Adds a panel at the right end; `stretch` lets it take the free width
    // and keeps it wide enough for the current action's texts.
    StatusPanel *addPanel(const QString &key, int widthTwips, const QString &toolTip, bool stretch = false);
    // The panel with that key; nullptr when there is none.
    StatusPanel *panel(const QString &key) const;
    // The panel at place `index`, counted from 1 at the left; nullptr outside.
    StatusPanel *panel(int index) const;
    int panelCount() const { return int(m_panels.size()); }

private:
    QList<StatusPanel *> m_panels;
};

} // namespace tarvo
