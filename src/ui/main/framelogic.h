#pragma once
// The main window's rules that need no window: the texts of the
// configuration panel and the exit question, the recognition of a BMI
// window by its tag, the window geometry kept on the screen, and the
// arrangement of the child windows.

#include "core/globals.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>

namespace tarvo {

// The "SYS_CONF" panel text: the bus part of the system type followed at
// once by the adapter part ("Multi 250K CANcardXL CH1").
QString SysConfText(std::int32_t systemType, std::int16_t hardwareType, std::int16_t channel);

// The exit question: the plain question when no mark is set, else the BMI
// numbers with changed constants run together ("BMI25"; address 0 counts as
// BMI 1) and the warning.
QString ExitQuestionText(const std::array<bool, 17> &constantsChanged);

// A BMI window's tag: "BMI" and its number in two digits, five characters.
bool IsBmiWindowTag(const QString &tag);

// A window rectangle brought onto the available screen area: the size at
// least `minimum` (as far as the area allows) and at most the area, the
// position so that the whole window lies inside the area.
QRect ClampWindowRect(const QRect &wanted, const QRect &available, const QSize &minimum);

// The smallest frame the restored geometry may give, in twips.
inline constexpr double kMinFrameWidthTwips = 6000;
inline constexpr double kMinFrameHeightTwips = 4500;

// Child window arrangement codes of the Windows menu.
enum class Arrangement { Cascade = 0, TileHorizontal = 1, TileVertical = 2, ArrangeIcons = 3 };

// Tiling of `count` windows over the area: horizontally one above the other,
// each the full width; vertically side by side, each the full height. The
// rectangles together cover the area exactly.
QList<QRect> TileRects(int count, const QRect &area, bool horizontal);

// The places of `count` minimised windows along the bottom edge of the area,
// left to right, continuing in rows above when a row is full.
QList<QPoint> IconPositions(int count, const QRect &area, const QSize &iconSize);

} // namespace tarvo
