/*
 * Turns the main window's settings and geometry into texts, tests and rectangles without touching
 * any widget. It covers the configuration panel text, the exit question, the BMI tag test, keeping
 * a rectangle on the screen, and the tiling and icon layouts. Each function works only on its
 * arguments and returns a new value, so the window code may call them in any order.
 */
#include "ui/main/framelogic.h"

#include <algorithm>

namespace tarvo {

QString SysConfText(std::int32_t systemType, std::int16_t hardwareType, std::int16_t channel)
{
    QString bus;
    // A code outside 0..5 leaves the bus part empty. The adapter switch below does the same for
    // unknown codes, so an unknown pair of codes yields an empty text.
    switch (systemType) {
    case 0: bus = QStringLiteral("Single 125K "); break;
    case 1: bus = QStringLiteral("Single 250K "); break;
    case 2: bus = QStringLiteral("Single 500K "); break;
    case 3: bus = QStringLiteral("Multi 125K "); break;
    case 4: bus = QStringLiteral("Multi 250K "); break;
    case 5: bus = QStringLiteral("Multi 500K "); break;
    default: break;
    }
    QString adapter;
    switch (hardwareType) {
    // The channel is 0-based but is shown 1-based, so channel 0 reads "CH1".
    case 2: adapter = QStringLiteral("CANcardX CH") + QString::number(channel + 1); break;
    case 3: adapter = QStringLiteral("CANpari"); break;
    case 15: adapter = QStringLiteral("CANcardXL CH") + QString::number(channel + 1); break;
    // The CANcardXLe is named like its two sister cards.
    case 43: adapter = QStringLiteral("CANcardXLe CH") + QString::number(channel + 1); break;
    case 101: adapter = QStringLiteral("CAN-USB"); break;
    case 102: adapter = QStringLiteral("Teq CAN-Serial"); break;
    case 103: adapter = QStringLiteral("Teq CAN-TcpIp"); break;
    default: break;
    }
    return bus + adapter;
}

QString ExitQuestionText(const std::array<bool, 17> &constantsChanged)
{
    QString bmis = QStringLiteral("BMI");
    bool any = false;
    // Example: marks at entries 0 and 5 give "BMI15", because the numbers are appended with no
    // separator.
    for (int i = 0; i <= 16; ++i) {
        if (!constantsChanged[size_t(i)])
            continue;
        any = true;
        bmis += QString::number(i == 0 ? 1 : i);
    }
    if (!any)
        return QStringLiteral("Do you really want to exit the application?");
    return bmis + QStringLiteral(" constants have been changed.") + QLatin1Char('\n') +
           QStringLiteral("You must perform an update before quitting! Quit anywhere?");
}

bool IsBmiWindowTag(const QString &tag) { return tag.size() == 5 && tag.startsWith(QLatin1String("BMI")); }

QRect ClampWindowRect(const QRect &wanted, const QRect &available, const QSize &minimum)
{
    if (available.isEmpty())
        return wanted;
    // The lower bound is capped at the area so std::clamp never gets a minimum above its maximum.
    // Example: wanted (-50, 100, 2000, 300) in area (0, 0, 1920, 1080) with a 400×300 minimum
    // gives width 1920 and height 300. x is then pinned to 0 and y stays 100.
    const int w = std::clamp(wanted.width(), std::min(minimum.width(), available.width()), available.width());
    const int h = std::clamp(wanted.height(), std::min(minimum.height(), available.height()), available.height());
    const int x = std::clamp(wanted.x(), available.left(), available.left() + available.width() - w);
    const int y = std::clamp(wanted.y(), available.top(), available.top() + available.height() - h);
    return QRect(x, y, w, h);
}

QList<QRect> TileRects(int count, const QRect &area, bool horizontal)
{
    QList<QRect> rects;
    if (count <= 0)
        return rects;
    const int total = horizontal ? area.height() : area.width();
    for (int i = 0; i < count; ++i) {
        // Integer edges so the strips meet without gaps and end at the edge.
        const int from = total * i / count;
        const int to = total * (i + 1) / count;
        if (horizontal)
            rects << QRect(area.left(), area.top() + from, area.width(), to - from);
        else
            rects << QRect(area.left() + from, area.top(), to - from, area.height());
    }
    return rects;
}

QList<QPoint> IconPositions(int count, const QRect &area, const QSize &iconSize)
{
    QList<QPoint> places;
    // A zero icon width would divide by zero, so it counts as one icon per row. Example: an area
    // 500 wide with 160-wide icons holds 3 per row, and icon 4 lands in row 1, column 1, one icon
    // height above the bottom row.
    const int perRow = std::max(1, iconSize.width() > 0 ? area.width() / iconSize.width() : 1);
    for (int i = 0; i < count; ++i) {
        const int row = i / perRow;
        const int col = i % perRow;
        places << QPoint(area.left() + col * iconSize.width(),
                         area.top() + area.height() - (row + 1) * iconSize.height());
    }
    return places;
}

} // namespace tarvo
