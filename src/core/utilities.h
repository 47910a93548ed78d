#pragma once
// General helpers of the whole program: the millisecond clock and the waits,
// file, folder and disk tests, hexadecimal texts, bit masks, the pointer and
// cursor, keyboard polls, a safe focus setter and the text scrambler.

#include "core/fixed4.h"

#include <QString>

#include <cstdint>
#include <optional>

class QProgressBar;
class QWidget;

namespace tarvo {

// ---- Program folder --------------------------------------------------------

// The folder of the executable (tests point it elsewhere), without a trailing
// separator, and the acquisition root "<program folder>/TARVOcquisitionDir/".
QString ProgramDir();
void SetProgramDir(const QString &dir);
QString AcqRootDir();
// A path inside the program folder.
QString ProgramPath(const QString &fileName);

// ---- Clock and waits -------------------------------------------------------

// Milliseconds of a monotonic clock; reset=true restarts the count at 0.
std::int64_t ElapsedMs(bool reset = false);
// Returns when ms milliseconds have passed; events run meanwhile. The wait
// sleeps on the event queue instead of spinning.
void WaitMs(int ms);
// True when the clock is strictly past start + ms.
bool TimeoutElapsed(std::int64_t start, std::int64_t ms);
// Waits like WaitMs and advances the bar by 1000 every second.
void WaitWithProgress(int ms, QProgressBar *bar);
// Sets the bar's value when v lies within its range; otherwise nothing.
void SetProgressValue(int v, QProgressBar *bar);

// ---- Files, folders, disk --------------------------------------------------

// The path is taken literally (no wild cards).
bool FileExists(const QString &path);
// True for an existing folder and also for an existing file.
bool DirExists(const QString &path);
// Free and total bytes of the volume that holds path; both 0 on failure.
void GetDiskSpace(const QString &path, Fixed4 &freeBytes, Fixed4 &totalBytes);
// The same in whole megabytes.
void GetDiskSpaceMB(const QString &path, Fixed4 &freeMB, Fixed4 &totalMB);

// ---- Texts and numbers -----------------------------------------------------

QString Hex2(std::uint8_t b);
// Four hex digits of a 32-bit value (the last four, or zero-filled).
QString Hex4(std::int32_t v);
// Eight hex digits of a value truncated toward zero. Values in the signed and
// the unsigned 32-bit range both work (4294967295 gives FFFFFFFF); empty
// outside -2^31 .. 2^32-1.
std::optional<QString> Hex8(Fixed4 v);
std::int16_t MaxInteger(std::int16_t a, std::int16_t b);
// Turns a stored scrambled text into its clear form: the text read backwards,
// XORed with a byte stream that depends only on its (even) length. The same
// in every run.
QString ScrambleText(const QString &text);
// Every control character of a text (CR, LF, TAB, VT, FF, NEL, NUL, ...)
// becomes a blank, so a typed or pasted text never starts a line of its own.
QString ControlsToBlanks(QString text);
// The same, with the ends trimmed: a value that stands on one line of a file.
QString OneLineText(const QString &text);

// ---- Bits (16-bit words, bit 0 the least significant) ----------------------

void BitMask(int bit, std::uint16_t &mask);
bool IsBitSet(int bit, std::int32_t value);
void SetBit(int bit, std::uint16_t &value);

// ---- Pointer, keys, focus --------------------------------------------------

void SetHourglass();
void SetArrowHourglass();
void SetDefaultPointer();
void ShowMouseCursor();
// Qt key code; true while the key is held down.
bool KeyIsDown(int qtKey);
bool EscPressed();
// Installs the application-wide filter that records key presses and releases.
void InstallKeyStateFilter();
void SafeSetFocus(QWidget *control);

// Developer hooks of the BMI window (Ctrl+F5, Ctrl+F6): they do nothing.
void TestHookF5(int bmi);
void TestHookF6(int bmi);

} // namespace tarvo
