/*
 * Keeps one program-wide monitor window, created on first use, that turns logged link lines into
 * time-stamped rows with the newest on top. Log splits joined text into lines, LogLine queues each
 * line with its time and arms a single-shot timer, and flushRows formats the queue newest first
 * and inserts it at row 0 in one call. m_rowsAfterFlush counts the rows the list will hold, so the
 * row limit can strike while rows are still queued; m_clearAtFlush carries that decision to the
 * next flush. Printing flushes first, takes the rows from the selected one down, and draws them in
 * a monospace font shrunk to fit the page.
 */
#include "can/canmonitor.h"

#include "core/numtext.h"
#include "core/seams.h"

#include <QCheckBox>
#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QListWidget>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// Only the exact pair CR LF separates lines, so a lone LF stays inside a line.
const QString kCrLf = QStringLiteral("\r\n");

// How long a logged line may wait before it is put into the list. Short
// enough to look immediate, long enough to gather a burst into one insertion.
constexpr int kFlushIntervalMs = 100;

// Button size of the monitor's buttons, in twips (grown to the style's own
// size when that is larger).
constexpr int kButtonWidthTwips = 1095;
constexpr int kButtonHeightTwips = 375;

// Characters that fit one print line: the widest header line.
constexpr int kPrintColumns = 128;

// Nulled by both the destructor and UnloadCANmonitor, so CANmonitorLoaded stays right whichever
// way the window goes.
frmCANmonitor *g_monitor = nullptr;

// A function-local static exists on first call, whatever the order of static initialization; it
// stays empty until SetCanMonitorPlacementSource fills it.
std::function<QSize()> &placementSource()
{
    static std::function<QSize()> source;
    return source;
}

// 1440 twips make an inch: at 96 dpi a 1095-twip button width gives 1095 * 96 / 1440 = 73 px, and
// 375 twips give 25 px.
int twipsToPx(const QWidget *w, int twips, bool vertical)
{
    const int dpi = vertical ? w->logicalDpiY() : w->logicalDpiX();
    return int(std::lround(twips * double(dpi) / 1440.0));
}
int pxX(const QWidget *w, int twips) { return twipsToPx(w, twips, false); }
int pxY(const QWidget *w, int twips) { return twipsToPx(w, twips, true); }

} // namespace

// ---- Texts -----------------------------------------------------------------

QString MonitorRowText(const QDateTime &when, const QString &line)
{
    // Hundredths rounded to the nearest, but never "100": 0.995 s and more
    // stays in the second it belongs to.
    const int hundredths = std::min(99, (when.time().msec() + 5) / 10);
    // The hundredths are zero-padded to two digits: 42 ms gives (42 + 5) / 10 = 4, shown as "04".
    return FormatDateTime(when, QStringLiteral("dd/mm/yyyy")) + QLatin1Char(' ') +
           FormatDateTime(when, QStringLiteral("hh:nn:ss")) + QLatin1Char(',') +
           QString::number(hundredths).rightJustified(2, QLatin1Char('0')) + QStringLiteral("  ") + line;
}

QStringList MonitorPrintout(const QStringList &rows, int first)
{
    QStringList lines;
    lines.reserve(rows.size() + 4);
    // The title line is 55 + 20 + 53 = 128 characters, the widest header line, which matches
    // kPrintColumns.
    lines << QString(111, QLatin1Char('*'))
          << QString(55, QLatin1Char(' ')) + QStringLiteral("CAN MONITOR MESSAGES") + QString(53, QLatin1Char(' '))
          << QString(111, QLatin1Char('*')) << QString();
    // A negative `first` counts as 0; a `first` at or past the end leaves only the four header
    // lines.
    for (qsizetype i = std::max(0, first); i < rows.size(); ++i)
        lines << rows.at(i);
    return lines;
}

// ---- Printing --------------------------------------------------------------

bool RunPrintDialog(QPrinter &printer, QWidget *owner)
{
    // The count is reset before the dialog opens, so it always offers one copy.
    printer.setCopyCount(1);
    QPrintDialog dialog(&printer, owner);
    return DialogSeam().execDialog(dialog) == QDialog::Accepted;
}

bool PrintTextLines(QPrinter &printer, const QStringList &lines, int columns)
{
    QPainter painter;
    // When the printer cannot be started, nothing is drawn and the caller gets false.
    if (!painter.begin(&printer))
        return false;

    // The printable area is in device pixels at the printer's resolution; lines are drawn from its
    // origin.
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(10.0);
    {
        // Shrink the font until `columns` characters fit the printable width.
        const QFontMetricsF fm(font, &printer);
        // A count of 0 or less is measured as one 'M', so the width is never taken from an empty
        // string.
        const double wanted = fm.horizontalAdvance(QString(std::max(1, columns), QLatin1Char('M')));
        // The size scales in proportion and never goes below 4 pt. If 128 'M's at 10 pt measure
        // 1.5 times the page width, the font becomes 10 / 1.5 = 6.67 pt.
        if (wanted > page.width() && wanted > 0)
            font.setPointSizeF(std::max(4.0, 10.0 * page.width() / wanted));
    }
    painter.setFont(font);
    const QFontMetricsF fm(font, &printer);
    const double lineHeight = std::max(1.0, fm.lineSpacing());
    // For example, a 6000 px page with 50 px line spacing holds 120 lines; 250 lines then need
    // (250 + 119) / 120 = 3 pages.
    const int perPage = std::max(1, int(page.height() / lineHeight));
    const int pageCount = std::max(1, int((lines.size() + perPage - 1) / perPage));

    // The pages the user asked for (all when no range was chosen).
    int fromPage = 1;
    int toPage = pageCount;
    // A range counts only when its first page is above 0. A last page of 0 means the last page,
    // and it is clamped to pageCount; a first page past the end prints no page.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        fromPage = printer.fromPage();
        toPage = std::min(pageCount, printer.toPage() > 0 ? printer.toPage() : pageCount);
    }
    // Copies: the printing service makes them when it can; otherwise (a PDF
    // file, for one) they are printed here.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    const bool collate = printer.collateCopies();

    bool firstSheet = true;
    auto printPage = [&](int pageNo) {
        // begin() already opened the first sheet, so a new page is started only before each later
        // sheet.
        if (!firstSheet)
            printer.newPage();
        firstSheet = false;
        const qsizetype start = qsizetype(pageNo - 1) * perPage;
        const qsizetype end = std::min<qsizetype>(lines.size(), start + perPage);
        // drawText puts the baseline at y, so the first line starts one ascent down to stay inside
        // the page.
        double y = fm.ascent();
        for (qsizetype i = start; i < end; ++i, y += lineHeight)
            painter.drawText(QPointF(0, y), lines.at(i));
    };
    // With two copies of pages 1 to 3, collated output is 1,2,3,1,2,3 and uncollated output is
    // 1,1,2,2,3,3.
    if (collate) {
        for (int c = 0; c < copies; ++c)
            for (int p = fromPage; p <= toPage; ++p)
                printPage(p);
    } else {
        for (int p = fromPage; p <= toPage; ++p)
            for (int c = 0; c < copies; ++c)
                printPage(p);
    }
    return painter.end();
}

// ---- The window ------------------------------------------------------------

frmCANmonitor::frmCANmonitor(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("frmCANmonitor"));
    setWindowTitle(QStringLiteral(" CAN monitor"));

    lstMsg = new QListWidget(this);
    lstMsg->setObjectName(QStringLiteral("lstMsg"));
    QFont listFont(QStringLiteral("Courier New"));
    listFont.setStyleHint(QFont::TypeWriter);
    listFont.setFixedPitch(true);
    lstMsg->setFont(listFont);
    // Uniform sizes spare the list from measuring each of up to thousands of rows.
    lstMsg->setUniformItemSizes(true);
    lstMsg->setSelectionMode(QAbstractItemView::SingleSelection);
    lstMsg->setToolTip(QStringLiteral("shows the CAN/BMI last ") + QString::number(kMonitorMaxRows) +
                       QStringLiteral(" messages, starting on the top from the most recent"));

    chkFreeze = new QCheckBox(QStringLiteral("&Freeze"), this);
    chkFreeze->setObjectName(QStringLiteral("chkFreeze"));
    cmdClear = new QPushButton(QStringLiteral("&Clear"), this);
    cmdClear->setObjectName(QStringLiteral("cmdClear"));
    cmdHide = new QPushButton(QStringLiteral("&Hide"), this);
    cmdHide->setObjectName(QStringLiteral("cmdHide"));
    cmdPrint = new QPushButton(QStringLiteral("&Print"), this);
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));

    // The three buttons share one size: the twips default, grown to the largest style size hint,
    // so they line up in layoutControls.
    QSize button(pxX(this, kButtonWidthTwips), pxY(this, kButtonHeightTwips));
    for (QPushButton *b : {cmdClear, cmdHide, cmdPrint})
        button = button.expandedTo(b->sizeHint());
    for (QPushButton *b : {cmdClear, cmdHide, cmdPrint})
        b->resize(button);
    chkFreeze->resize(chkFreeze->sizeHint());
    setMinimumSize(pxX(this, 4600), pxY(this, 1400));

    // Single-shot and started only while idle, so the first line of a burst waits at most 100 ms
    // and the whole burst goes in one flush.
    m_flushTimer = new QTimer(this);
    m_flushTimer->setSingleShot(true);
    m_flushTimer->setInterval(kFlushIntervalMs);
    connect(m_flushTimer, &QTimer::timeout, this, &frmCANmonitor::flushRows);

    connect(cmdClear, &QPushButton::clicked, this, &frmCANmonitor::cmdClear_Click);
    connect(cmdHide, &QPushButton::clicked, this, &frmCANmonitor::cmdHide_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &frmCANmonitor::cmdPrint_Click);
    connect(chkFreeze, &QCheckBox::toggled, this, &frmCANmonitor::freezeToggled);

    // The controls are placed by hand, with no layout manager, so this must run again on every
    // resize, show and activation.
    layoutControls();
}

frmCANmonitor::~frmCANmonitor()
{
    // Only this window's own pointer is cleared, in case another instance is the global one.
    if (g_monitor == this)
        g_monitor = nullptr;
}

bool frmCANmonitor::monitorWantsLines() const { return isVisible() && !chkFreeze->isChecked(); }

void frmCANmonitor::Log(const QString &text)
{
    // Nothing at all is done for a line that would not be shown.
    if (!monitorWantsLines())
        return;
    const qsizetype firstBreak = text.indexOf(kCrLf);
    // With no CR LF, or with text that starts with one, the whole text becomes one line.
    if (firstBreak <= 0) {
        LogLine(text);
        return;
    }
    // Several lines behind one tag: the tag goes in front of each; the text
    // after the last CR LF is not a line of its own.
    const QString prefix = text.left(8);
    QString rest = text;
    // QString::remove takes out every occurrence of the prefix. Example: "CAN_RX: a\r\nb\r\n"
    // leaves "a\r\nb\r\n", split into ["a","b",""], which logs "CAN_RX: a" and "CAN_RX: b".
    rest.remove(prefix);
    const QStringList pieces = rest.split(kCrLf);
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
        LogLine(prefix + pieces.at(i));
}

void frmCANmonitor::LogLine(const QString &line)
{
    // The list starts afresh when it would grow past its limit; the rows
    // still queued for it go with it.
    if (m_rowsAfterFlush > kMonitorMaxRows) {
        m_pending.clear();
        m_clearAtFlush = true;
        m_rowsAfterFlush = 0;
    }
    // The time is taken when the line is queued, not when it is flushed, so the rows of a batch
    // keep their own times.
    m_pending.push_back({ClockSeam().now(), line});
    ++m_rowsAfterFlush;
    if (!m_flushTimer->isActive())
        m_flushTimer->start();
}

void frmCANmonitor::flushRows()
{
    // Stopping the timer keeps a direct call (print, freeze, hide) from being followed by a
    // needless flush of an empty queue.
    m_flushTimer->stop();
    // Clearing comes before inserting, so the rows queued after the limit struck land in an empty
    // list.
    if (m_clearAtFlush) {
        lstMsg->clear();
        m_clearAtFlush = false;
    }
    if (!m_pending.empty()) {
        QStringList texts;
        texts.reserve(qsizetype(m_pending.size()));
        // The queue is oldest first; walking it backwards puts the newest row at index 0.
        for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it)
            texts << MonitorRowText(it->when, it->line);
        m_pending.clear();
        lstMsg->insertItems(0, texts);
        lstMsg->setCurrentRow(0);
    }
    // The counter is brought back in line with the list, which now holds everything queued.
    m_rowsAfterFlush = lstMsg->count();
}

QStringList frmCANmonitor::rows() const
{
    QStringList out;
    out.reserve(lstMsg->count());
    for (int i = 0; i < lstMsg->count(); ++i)
        out << lstMsg->item(i)->text();
    return out;
}

void frmCANmonitor::cmdClear_Click()
{
    // Timer, queue, pending clear and list are all emptied together, so no queued line comes back
    // after Clear.
    m_flushTimer->stop();
    m_pending.clear();
    m_clearAtFlush = false;
    lstMsg->clear();
    m_rowsAfterFlush = 0;
}

void frmCANmonitor::cmdHide_Click() { hide(); }

void frmCANmonitor::cmdPrint_Click()
{
    QPrinter printer(QPrinter::HighResolution);
    // On cancel, nothing is flushed, selected or remembered.
    if (!RunPrintDialog(printer, nullptr))
        return;
    // Flushing first puts rows still queued into the printout.
    flushRows();
    const QStringList all = rows();
    // Printing starts at the selected row and, since the newest row is on top, covers it and every
    // older row below it; with no selection (-1) the whole list prints.
    const int first = std::max(0, lstMsg->currentRow());
    m_lastPrintout = MonitorPrintout(all, first);
    if (!all.isEmpty())
        lstMsg->setCurrentRow(int(all.size()) - 1);
    PrintTextLines(printer, m_lastPrintout, kPrintColumns);
}

void frmCANmonitor::freezeToggled(bool frozen)
{
    // Lines taken before the freeze still belong in the list.
    if (frozen)
        flushRows();
}

void frmCANmonitor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first show alone sets position and size; later shows keep wherever the user left the
    // window.
    if (m_firstActivation) {
        placeFirstTime();
        m_firstActivation = false;
    }
    layoutControls();
    cmdHide->setFocus();
}

void frmCANmonitor::hideEvent(QHideEvent *event)
{
    // Rows survive hiding, those still queued included.
    flushRows();
    QWidget::hideEvent(event);
}

void frmCANmonitor::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Each time the window becomes active, its controls are placed again and focus goes to Hide.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        layoutControls();
        cmdHide->setFocus();
    }
}

void frmCANmonitor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void frmCANmonitor::placeFirstTime()
{
    QSize inner;
    if (placementSource())
        inner = placementSource()();
    // With no source, or an empty size, the screen's available area is converted to twips: 1920 px
    // at 96 dpi gives 28800 twips.
    if (inner.isEmpty()) {
        if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen()) {
            const QRect avail = s->availableGeometry();
            inner = QSize(int(std::lround(avail.width() * 1440.0 / logicalDpiX())),
                          int(std::lround(avail.height() * 1440.0 / logicalDpiY())));
        }
    }
    QPoint origin;
    if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        origin = s->geometry().topLeft();
    move(origin + QPoint(pxX(this, 60), pxY(this, 60)));
    // The width is the inner width less 120 twips and the height is half the inner height, each at
    // least the minimum size: 28800 twips wide gives 28680 twips, or 1912 px at 96 dpi.
    resize(std::max(minimumWidth(), pxX(this, inner.width() - 120)),
           std::max(minimumHeight(), pxY(this, inner.height() / 2)));
}

void frmCANmonitor::layoutControls()
{
    // The margin is 120 twips, 8 px at 96 dpi. Hide, Clear and Print run right to left along the
    // bottom, and Freeze sits at the left, centred on the button row.
    const int gapX = pxX(this, 120);
    const int gapY = pxY(this, 120);
    const int w = width();
    const int h = height();
    cmdHide->move(w - cmdHide->width() - gapX, h - cmdHide->height() - gapY);
    // Hide's width stands in for Clear's, which holds because the constructor gave all three
    // buttons one size.
    cmdClear->move(cmdHide->x() - cmdHide->width() - gapX, cmdHide->y());
    cmdPrint->move(cmdClear->x() - cmdClear->width() - gapX, cmdClear->y());
    chkFreeze->move(gapX, cmdClear->y() + (cmdClear->height() - chkFreeze->height()) / 2);
    // The list leaves 120 twips on each side (240 in all) and, below it, the button row plus 360
    // twips of margins. Its size is clamped to 0 in a tiny window.
    lstMsg->setGeometry(gapX, gapY, std::max(0, w - pxX(this, 240)),
                        std::max(0, h - cmdHide->height() - pxY(this, 360)));
}

// ---- The program's monitor -------------------------------------------------

void SetCanMonitorPlacementSource(std::function<QSize()> innerTwips) { placementSource() = std::move(innerTwips); }

frmCANmonitor &CANmonitor()
{
    // The window has no parent, so it lives as a top-level tool window until UnloadCANmonitor
    // deletes it.
    if (!g_monitor)
        g_monitor = new frmCANmonitor;
    return *g_monitor;
}

bool CANmonitorLoaded() { return g_monitor != nullptr; }

void UnloadCANmonitor()
{
    // The destructor clears g_monitor too; clearing it here as well covers the case where it was
    // already null.
    delete g_monitor;
    g_monitor = nullptr;
}

} // namespace tarvo
