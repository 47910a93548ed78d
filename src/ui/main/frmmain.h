#pragma once
// The main window: the program's frame. It holds the area of the child
// windows, the status bar `sbStato` and the red indicator picture
// `imgLedRosso`, and it is what the CAN link shows itself through: it passes
// frame lines to the CAN monitor, drives the link's two status-bar
// indicators and takes the enabled state the link's long sequences ask for.

#include "can/indicators.h"
#include "can/linkui.h"
#include "ui/main/statusbar.h"

#include <QMainWindow>
#include <QPixmap>

#include <cstdint>
#include <memory>

class QLabel;
class QMdiArea;
class QTimer;

namespace tarvo {

// Keys of the status-bar panels.
inline const QString kPanelApp = QStringLiteral("APP_PANEL");
inline const QString kPanelSysEnable = QStringLiteral("SYS_ENAB");
inline const QString kPanelCanMon = QStringLiteral("CAN_MON");
inline const QString kPanelSysConf = QStringLiteral("SYS_CONF");
inline const QString kPanelAccLevel = QStringLiteral("ACC_LEVEL");

// The red light of the CAN activity panel.
QPixmap RedLightPicture();

class frmMain : public QMainWindow, public LinkUi {
    Q_OBJECT

public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // The inner area (the child windows' area) in twips, 1/1440 inch at the
    // screen's logical resolution.
    int ScaleWidth() const;
    int ScaleHeight() const;

    // Shows the current action in the "APP_PANEL" panel; empty clears it.
    void SetStatusText(const QString &text);

    // What the CAN link shows through the main window.
    bool monitorWantsLines() const override;
    void monitorLine(const QString &line) override;
    void showCanActivity(bool busy, bool showRst) override;
    void showAccessLevel(std::int16_t level) override;
    void setMainEnabled(bool enabled) override;

    PanelStatusBar *sbStato = nullptr;
    QLabel *imgLedRosso = nullptr;
    QMdiArea *mdiArea = nullptr;

private:
    void updateClockPanels();

    std::unique_ptr<LinkIndicators> m_indicators;
    QTimer *m_clockTimer = nullptr;
};

// The program's main window, created when first referred to.
frmMain &MainForm();
bool MainFormLoaded();
void UnloadMainForm();

// Writes the current action into the main window's "APP_PANEL" panel (no
// effect before the main window exists).
void SetStatusText(const QString &text);

} // namespace tarvo
