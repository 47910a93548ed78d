/*
 * Shared helpers that rest on three pieces of module state: a program folder filled lazily from
 * the application, a clock base that ElapsedMs restarts, and a count of the override cursors
 * pushed here. The waits read ElapsedMs and pass the event loop slices of at most 50 ms through
 * the clock seam. Pointer and cursor helpers do nothing unless a QApplication exists, and key
 * polls go through the key seam.
 */
#include "core/utilities.h"

#include "core/numtext.h"
#include "core/seams.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QStorageInfo>
#include <QWidget>

#include <cmath>
#include <random>

namespace tarvo {

// ---- Program folder --------------------------------------------------------

namespace {
QString &programDirSlot()
{
    static QString dir;
    return dir;
}
// Zero until the first ElapsedMs(true), so earlier reads count from the seam's own zero.
std::int64_t g_clockBase = 0;
} // namespace

QString ProgramDir()
{
    QString &dir = programDirSlot();
    // Filled once from the executable's folder; with no application object and no SetProgramDir
    // the result stays empty.
    if (dir.isEmpty() && QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    return dir;
}

void SetProgramDir(const QString &dir)
{
    QString d = dir;
    // Trailing separators go but a lone "/" stays: "/opt/tarvo//" becomes "/opt/tarvo". An empty
    // dir lets ProgramDir fill itself again.
    while (d.size() > 1 && d.endsWith(QLatin1Char('/')))
        d.chop(1);
    programDirSlot() = d;
}

QString ProgramPath(const QString &fileName) { return ProgramDir() + QLatin1Char('/') + fileName; }

QString AcqRootDir() { return ProgramDir() + QStringLiteral("/TARVOcquisitionDir/"); }

// ---- Clock and waits -------------------------------------------------------

std::int64_t ElapsedMs(bool reset)
{
    const std::int64_t now = ClockSeam().monotonicMs();
    if (reset) {
        g_clockBase = now;
        return 0;
    }
    return now - g_clockBase;
}

void WaitMs(int ms)
{
    if (ms <= 0)
        return;
    // A 120 ms wait, with each slice running its full length, passes 50, 50 and 20 ms to the seam.
    const std::int64_t end = ElapsedMs() + ms;
    for (std::int64_t now = ElapsedMs(); now < end; now = ElapsedMs())
        ClockSeam().processEventsFor(int(std::min<std::int64_t>(end - now, 50)));
}

// Strict test: with start 1000 and ms 500, a clock at 1500 is not yet elapsed, at 1501 it is.
bool TimeoutElapsed(std::int64_t start, std::int64_t ms) { return ElapsedMs() > start + ms; }

void WaitWithProgress(int ms, QProgressBar *bar)
{
    if (bar)
        bar->setValue(bar->minimum());
    const std::int64_t end = ElapsedMs() + ms;
    std::int64_t last = ElapsedMs();
    for (std::int64_t now = last; now < end;) {
        now = ElapsedMs();
        // Each full second since the last step adds 1000; SetProgressValue refuses a step past the
        // bar's maximum, so the bar stops at its last value.
        if (now - last >= 1000) {
            if (bar && bar->value() >= bar->minimum() && bar->value() <= bar->maximum())
                SetProgressValue(bar->value() + 1000, bar);
            last = now;
        }
        if (now < end)
            ClockSeam().processEventsFor(int(std::min<std::int64_t>({end - now, 1000 - (now - last), 50})));
    }
}

void SetProgressValue(int v, QProgressBar *bar)
{
    if (bar && v >= bar->minimum() && v <= bar->maximum())
        bar->setValue(v);
}

// ---- Files, folders, disk --------------------------------------------------

bool FileExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

bool DirExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    return QFileInfo::exists(path);
}

void GetDiskSpace(const QString &path, Fixed4 &freeBytes, Fixed4 &totalBytes)
{
    freeBytes = Fixed4();
    totalBytes = Fixed4();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    const QStorageInfo info(path);
    if (!info.isValid() || !info.isReady())
        return;
    freeBytes = Fixed4(std::int64_t(info.bytesAvailable()));
    totalBytes = Fixed4(std::int64_t(info.bytesTotal()));
}

void GetDiskSpaceMB(const QString &path, Fixed4 &freeMB, Fixed4 &totalMB)
{
    GetDiskSpace(path, freeMB, totalMB);
    // Integer division truncates: 1,572,864 free bytes give 1 MB; the zeros of a failure stay
    // zero.
    freeMB = Fixed4(freeMB.truncated() / 1024 / 1024);
    totalMB = Fixed4(totalMB.truncated() / 1024 / 1024);
}

// ---- Texts and numbers -----------------------------------------------------

QString Hex2(std::uint8_t b) { return HexDigits(b).rightJustified(2, QLatin1Char('0')); }

QString Hex4(std::int32_t v)
{
    const QString h = HexDigits(std::uint32_t(v));
    // The 32-bit cast wraps negatives, so -1 gives the last four digits of FFFFFFFF.
    return h.size() > 4 ? h.right(4) : h.rightJustified(4, QLatin1Char('0'));
}

std::optional<QString> Hex8(Fixed4 v)
{
    const std::int64_t whole = v.truncated();
    // The cast wraps negatives, so -1 and 4294967295 both give FFFFFFFF; wider values would lose
    // digits and are refused.
    if (whole < -2147483648LL || whole > 4294967295LL)
        return std::nullopt;
    return HexDigits(std::uint32_t(whole)).rightJustified(8, QLatin1Char('0'));
}

std::int16_t MaxInteger(std::int16_t a, std::int16_t b) { return b < a ? a : b; }

QString ControlsToBlanks(QString text)
{
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return text;
}

QString OneLineText(const QString &text) { return ControlsToBlanks(text).trimmed(); }

QString ScrambleText(const QString &text)
{
    // The stream depends on the length alone, so a stored scrambled text
    // always gives the same clear text. The generator is fixed: mt19937 with
    // the padded length as seed, one byte per character.
    QByteArray bytes = text.toLatin1();
    // The padding CR stays in the output, so the length, and with it the seed, is always even.
    if (bytes.size() % 2 == 1)
        bytes.append('\r');
    const int n = int(bytes.size());
    std::mt19937 gen(std::uint32_t(n) * 2654435761u + 12345u);
    QByteArray out(n, '\0');
    // Output position i-1 takes input position n-i, reversing the text while each byte is XORed
    // with the top eight bits of the next generator value.
    for (int i = 1; i <= n; ++i) {
        const auto key = std::uint8_t(gen() >> 24);
        out[i - 1] = char(std::uint8_t(bytes[n - i]) ^ key);
    }
    return QString::fromLatin1(out);
}

// ---- Bits ------------------------------------------------------------------

void BitMask(int bit, std::uint16_t &mask)
{
    // A bit outside 0 to 15 leaves mask unchanged; IsBitSet and SetBit start from 0, so such a bit
    // reads as clear and sets nothing.
    if (bit >= 0 && bit <= 15)
        mask = std::uint16_t(1u << bit);
}

bool IsBitSet(int bit, std::int32_t value)
{
    std::uint16_t mask = 0;
    BitMask(bit, mask);
    return (std::uint32_t(value) & mask) != 0;
}

void SetBit(int bit, std::uint16_t &value)
{
    std::uint16_t mask = 0;
    BitMask(bit, mask);
    value |= mask;
}

// ---- Pointer, keys, focus --------------------------------------------------

namespace {
int g_pointerDepth = 0; // override cursors this module pushed

void setPointer(Qt::CursorShape shape)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // Only one override cursor is pushed here; later calls change its shape, so the depth stays at
    // 1 and SetDefaultPointer pops only what this module pushed.
    if (g_pointerDepth > 0)
        QApplication::changeOverrideCursor(QCursor(shape));
    else {
        QApplication::setOverrideCursor(QCursor(shape));
        ++g_pointerDepth;
    }
}
} // namespace

void SetHourglass() { setPointer(Qt::WaitCursor); }
void SetArrowHourglass() { setPointer(Qt::BusyCursor); }

void SetDefaultPointer()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    while (g_pointerDepth > 0) {
        QApplication::restoreOverrideCursor();
        --g_pointerDepth;
    }
}

void ShowMouseCursor()
{
    // Widgets that hid the pointer set a blank cursor; show the normal one.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // Only top-level widgets are checked; a child with a blank cursor keeps it.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->cursor().shape() == Qt::BlankCursor)
            w->unsetCursor();
}

bool KeyIsDown(int qtKey) { return KeySeam().isDown(qtKey); }
bool EscPressed() { return KeyIsDown(Qt::Key_Escape); }

void SafeSetFocus(QWidget *control)
{
    if (control && control->isVisible())
        control->setFocus();
}

void TestHookF5(int) {}
void TestHookF6(int) {}

} // namespace tarvo
