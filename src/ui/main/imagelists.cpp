#include "ui/main/imagelists.h"

#include <QPainter>
#include <QPainterPath>

namespace tarvo {

namespace {

// A tile with a colour of its own and a short mark, drawn for each key.
QPixmap tile(const QString &key, int size)
{
    static const QColor palette[] = {QColor(0x2e, 0x6d, 0xb4), QColor(0x3a, 0x8d, 0x3f), QColor(0xb3, 0x5c, 0x1e),
                                     QColor(0x7a, 0x3e, 0x9d), QColor(0x9c, 0x2b, 0x2b), QColor(0x1f, 0x7f, 0x86),
                                     QColor(0x6b, 0x6b, 0x2a), QColor(0x4d, 0x4d, 0x4d)};
    std::size_t sum = 0;
    for (QChar c : key)
        sum = sum * 31 + c.unicode();
    const QColor colour = palette[sum % (sizeof(palette) / sizeof(palette[0]))];

    QPixmap pix(size, size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0), size / 5.0, size / 5.0);
    p.fillPath(path, colour);
    p.setPen(colour.darker(150));
    p.drawPath(path);
    QFont font = p.font();
    font.setPixelSize(size * 9 / 20);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, key.left(2));
    p.end();
    return pix;
}

QStringList keys(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *k : list)
        out << QString::fromLatin1(k);
    return out;
}

} // namespace

ImageList::ImageList(const QStringList &keyList, int size) : m_keys(keyList)
{
    for (const QString &k : keyList)
        m_pictures.insert(k, tile(k, size));
}

QIcon ImageList::icon(const QString &key) const
{
    const QPixmap pix = picture(key);
    return pix.isNull() ? QIcon() : QIcon(pix);
}

ImageList ToolbarImages()
{
    return ImageList(keys({"CHIAVE", "BACCHETTA", "CLEARLIST", "LOADLIST", "SAVELIST", "ICS", "PALLOTTOLIERE",
                           "MEDICINE", "OCCHIO", "TARGETBMI", "TARGETDISK", "GRIGLIA", "CAVO", "PERSONA", "PERICOLO",
                           "DB1", "DB2", "DB3", "SCHEDA", "BATTERYDATA"}),
                     20);
}

ImageList TreeImages()
{
    return ImageList(keys({"BMI", "ALL_BMI", "DATA_ACQ", "REALTIME", "SETUP", "LIFEDATA", "MONITORING", "PARAMETERS",
                           "IOTESTING", "DIAGNOSTIC", "OTHER", "RESET", "SYSENABLE", "SYSDISABLE", "ERRORSTACK",
                           "BMIHWTEST", "MANSWOFF", "ISOTEST"}),
                     16);
}

ImageList TabImages()
{
    return ImageList(keys({"REALTIME", "SETUP", "LIFEDATA", "MONITORING", "PARAMETERS", "DIAGNOSTIC", "IOTESTING",
                           "OTHER", "LAPTOPOK", "CHIAVEOK", "WRITABLE", "ERRORSTACK"}),
                     16);
}

QPixmap IndicatorLightPicture(const QColor &highlight, const QColor &body, const QColor &edge, const QColor &rim)
{
    QPixmap pix(16, 16);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(QPointF(6.0, 6.0), 8.0);
    glow.setColorAt(0.0, highlight);
    glow.setColorAt(0.45, body);
    glow.setColorAt(1.0, edge);
    p.setBrush(glow);
    p.setPen(QPen(rim, 1.0));
    p.drawEllipse(QRectF(1.5, 1.5, 13.0, 13.0));
    p.end();
    return pix;
}

QPixmap SysEnableSignalPicture()
{
    return IndicatorLightPicture(QColor(190, 255, 190), QColor(30, 190, 40), QColor(0, 100, 0), QColor(0, 70, 0));
}

} // namespace tarvo
