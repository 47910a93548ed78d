#pragma once
// The CAN monitor window. The link passes every frame it sends or takes as a
// line of text; while the window is shown and not frozen, each line becomes a
// time-stamped row at the top of the list. The user can freeze the list,
// clear it, hide the window and print the rows.
//
// The lines come as the link formatted them; the link has already put a mark
// in place of the access code of an access-level request (identifier 0x500),
// so the monitor never parses them.
//
// The window never slows an exchange down: while it is hidden or frozen it
// says so through monitorWantsLines(), so the link builds no text at all, and
// the lines it does take are queued with their time and put into the list in
// batches when the event loop next runs the batch timer.

#include <QDateTime>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QListWidget;
class QPrinter;
class QPushButton;
class QTimer;

namespace tarvo {

// The list starts afresh when a row is added to a list that holds more rows.
inline constexpr int kMonitorMaxRows = 5000;

// The row text of a line logged at `when`: "dd/mm/yyyy hh:nn:ss,HH" (HH the
// hundredths of the second, 00 to 99), two blanks, the line.
QString MonitorRowText(const QDateTime &when, const QString &line);

// The printout of the monitor: the three header lines, an empty line, then
// `rows` from index `first` to the end.
QStringList MonitorPrintout(const QStringList &rows, int first);

// Shows the print dialog for `printer`, starting from one copy. True when the
// user confirmed it; the printer then holds the user's choices (printer,
// copies, pages, output file) for the printing that follows.
bool RunPrintDialog(QPrinter &printer, QWidget *owner);

// Prints the lines, one print line each, in a fixed-width font sized so that
// `columns` characters fit the page width, on as many pages as needed and in
// as many copies as the printer was set to. False when printing could not
// start.
bool PrintTextLines(QPrinter &printer, const QStringList &lines, int columns);

class frmCANmonitor : public QWidget {
    Q_OBJECT

public:
    explicit frmCANmonitor(QWidget *parent = nullptr);
    ~frmCANmonitor() override;

    // True while a logged line would become a row: shown and not frozen.
    bool monitorWantsLines() const;

    // The link's entry: one line, or several joined by CR LF behind a common
    // prefix ("CAN_RX: " + line + CR LF + line + CR LF). Never fails.
    void Log(const QString &text);

    // Puts the queued rows into the list now (the batch timer does it too).
    void flushRows();

    // The rows of the list from the top (newest first).
    QStringList rows() const;
    // The lines that the last print sent to the printer.
    const QStringList &lastPrintout() const { return m_lastPrintout; }

    // Handlers of the buttons.
    void cmdClear_Click();
    void cmdHide_Click();
    void cmdPrint_Click();

    QListWidget *lstMsg = nullptr;
    QCheckBox *chkFreeze = nullptr;
    QPushButton *cmdClear = nullptr;
    QPushButton *cmdHide = nullptr;
    QPushButton *cmdPrint = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Pending {
        QDateTime when;
        QString line;
    };

    void LogLine(const QString &line);
    void placeFirstTime();
    void layoutControls();
    void freezeToggled(bool frozen);

    std::vector<Pending> m_pending;
    // The list is emptied at the next flush (the 5000-row rule struck while
    // the rows were queued).
    bool m_clearAtFlush = false;
    // Rows the list will hold once the queue is flushed.
    int m_rowsAfterFlush = 0;
    bool m_firstActivation = true;
    QStringList m_lastPrintout;
    QTimer *m_flushTimer = nullptr;
};

// The main window's inner size in twips, from which the monitor places itself
// when it is first shown. Without one the screen's available area is used.
void SetCanMonitorPlacementSource(std::function<QSize()> innerTwips);

// The program's one monitor, created on first use and kept until unloaded.
frmCANmonitor &CANmonitor();
bool CANmonitorLoaded();
void UnloadCANmonitor();

} // namespace tarvo
