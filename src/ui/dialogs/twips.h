#pragma once
// Window geometry is kept in twips, 1/1440 inch. These helpers turn twips
// into pixels and back at the logical resolution of a widget's screen (or of
// the primary screen when there is no widget).

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace tarvo {

inline constexpr double kTwipsPerInch = 1440.0;

// The pure conversions at a given resolution in dots per inch.
inline constexpr double TwipsToPixels(double twips, double dpi) { return twips * dpi / kTwipsPerInch; }
inline constexpr double PixelsToTwips(double pixels, double dpi) { return pixels * kTwipsPerInch / dpi; }

// Logical resolution of the widget's screen; 96 when there is no screen.
inline double LogicalDpiX(const QWidget *w)
{
    if (w)
        return w->logicalDpiX();
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchX() : 96.0;
}
inline double LogicalDpiY(const QWidget *w)
{
    if (w)
        return w->logicalDpiY();
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}

// Whole pixels (rounded) for horizontal and vertical twips.
inline int TwipsToPxX(const QWidget *w, double twips)
{
    return int(std::lround(TwipsToPixels(twips, LogicalDpiX(w))));
}
inline int TwipsToPxY(const QWidget *w, double twips)
{
    return int(std::lround(TwipsToPixels(twips, LogicalDpiY(w))));
}

// Twips for horizontal and vertical pixels.
inline double PxToTwipsX(const QWidget *w, double pixels) { return PixelsToTwips(pixels, LogicalDpiX(w)); }
inline double PxToTwipsY(const QWidget *w, double pixels) { return PixelsToTwips(pixels, LogicalDpiY(w)); }

} // namespace tarvo
