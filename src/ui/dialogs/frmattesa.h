#pragma once
// The wait window: shown by long operations all over the program, with a line
// saying what is being done (lblDoing) and a bar the operation advances
// (progbarDoing, range 0 to 100 until the caller sets its own).
//
// It is a window of its own over the main window (or a top-level window when
// there is none), placed at load horizontally centred over the main window's
// inner area, 1000 twips below its top. The user cannot close it; the
// operation that showed it unloads it when done.

#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;

namespace tarvo {

class frmAttesa : public QWidget {
    Q_OBJECT

public:
    // Size of the window and its distance from the top of the inner area.
    static constexpr double kWidthTwips = 7665;
    static constexpr double kHeightTwips = 1515;
    static constexpr double kTopTwips = 1000;

    // The window's rectangle in twips, relative to the top left corner of an
    // inner area `innerWidthTwips` wide.
    static QRectF Placement(double innerWidthTwips);

    // `parent` is the window to show over. Without `innerWidthTwips` the
    // width of the parent's inner area is taken (the central widget of a
    // main window, else the parent itself; the screen when there is no
    // parent).
    explicit frmAttesa(QWidget *parent = nullptr, std::optional<double> innerWidthTwips = std::nullopt);

    // Draws the window at once, for callers that keep the event loop busy.
    void Refresh();
    // Sets the bar's value; refuses (false, bar unchanged) a value outside
    // the bar's range.
    bool SetProgress(int value);

    QLabel *lblDoing = nullptr;
    QProgressBar *progbarDoing = nullptr;

protected:
    // No control box: the window is not closed by the user.
    void closeEvent(QCloseEvent *event) override;
};

// The one wait window of the program: referring to it loads it over the
// host window.
frmAttesa &WaitForm();
bool WaitFormLoaded();
void UnloadWaitForm();

// Where the wait window goes when it is loaded: the window it is shown over
// (nullptr: top level) and, optionally, that window's inner width in twips.
void SetWaitFormHost(std::function<QWidget *()> host, std::function<double()> innerWidthTwips = {});

} // namespace tarvo
