/*
 * Builds the keyed picture lists for the main window's toolbar, tree and tabs, plus a painted
 * indicator light. Each ImageList constructor asks themePicture for the key's first available icon
 * from the names ThemeIconNames lists. When none is found, or when the source is
 * PictureSource::Tiles, it uses a coloured tile drawn by tile with a mark from tileMark. With
 * PictureSource::Theme the constructor first calls UseDesktopIconTheme, which may change Qt's
 * process-wide icon theme name and search paths for every later lookup. ToolbarImages, TreeImages
 * and TabImages fix each list's key order and pixel size.
 */
#include "ui/main/imagelists.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

namespace tarvo {

namespace {

// The mark of a key's tile: its first two letters, or, where keys of the
// lists would share them, letters of their own.
QString tileMark(const QString &key)
{
    // Entries override the two-letter default where it would repeat across keys: PERSONA and
    // PERICOLO would both show PE, DB1, DB2 and DB3 would all show DB, and BMI and BMIHWTEST would
    // both show BM.
    static const QHash<QString, QString> marks = {
        {QStringLiteral("DB1"), QStringLiteral("D1")},        {QStringLiteral("DB2"), QStringLiteral("D2")},
        {QStringLiteral("DB3"), QStringLiteral("D3")},        {QStringLiteral("PERSONA"), QStringLiteral("US")},
        {QStringLiteral("PERICOLO"), QStringLiteral("!")},    {QStringLiteral("BACCHETTA"), QStringLiteral("RS")},
        {QStringLiteral("BATTERYDATA"), QStringLiteral("BD")}, {QStringLiteral("SYSENABLE"), QStringLiteral("ON")},
        {QStringLiteral("SYSDISABLE"), QStringLiteral("OF")}, {QStringLiteral("MONITORING"), QStringLiteral("MO")},
        {QStringLiteral("MANSWOFF"), QStringLiteral("SW")},   {QStringLiteral("DIAGNOSTIC"), QStringLiteral("DG")},
        {QStringLiteral("DATA_ACQ"), QStringLiteral("AQ")},   {QStringLiteral("TARGETBMI"), QStringLiteral("TB")},
        {QStringLiteral("TARGETDISK"), QStringLiteral("TD")}, {QStringLiteral("CHIAVEOK"), QStringLiteral("K+")},
        {QStringLiteral("ERRORSTACK"), QStringLiteral("ES")}, {QStringLiteral("BMIHWTEST"), QStringLiteral("HW")},
        {QStringLiteral("BMI"), QStringLiteral("B")},         {QStringLiteral("ALL_BMI"), QStringLiteral("BB")},
        {QStringLiteral("RESET"), QStringLiteral("RE")},      {QStringLiteral("REALTIME"), QStringLiteral("RT")},
        {QStringLiteral("LIFEDATA"), QStringLiteral("LD")},   {QStringLiteral("PARAMETERS"), QStringLiteral("PA")},
        {QStringLiteral("PALLOTTOLIERE"), QStringLiteral("FL")}, {QStringLiteral("CLEARLIST"), QStringLiteral("CL")},
    };
    // A key without an entry falls back to its first two characters; a one-letter key gives that
    // letter and an empty key an empty mark.
    return marks.value(key, key.left(2));
}

// A tile with a colour of its own and its mark. System Enable on and off
// differ by outline as well: a circle for on, a square (stop) for off.
QPixmap tile(const QString &key, int size)
{
    // The colour depends only on the key's characters, so a key gets the same colour in every list
    // and on every run.
    static const QColor palette[] = {QColor(0x2e, 0x6d, 0xb4), QColor(0x3a, 0x8d, 0x3f), QColor(0xb3, 0x5c, 0x1e),
                                     QColor(0x7a, 0x3e, 0x9d), QColor(0x9c, 0x2b, 0x2b), QColor(0x1f, 0x7f, 0x86),
                                     QColor(0x6b, 0x6b, 0x2a), QColor(0x4d, 0x4d, 0x4d)};
    // A string hash in unsigned arithmetic, where wrap-around is defined; e.g. "DB1" gives 68,
    // then 68*31+66 = 2174, then 2174*31+49 = 67443, and 67443 % 8 = 3 picks the fourth colour.
    std::size_t sum = 0;
    for (QChar c : key)
        sum = sum * 31 + c.unicode();
    // Dividing by the element count keeps the index in range if colours are added or removed.
    const QColor colour = palette[sum % (sizeof(palette) / sizeof(palette[0]))];

    // The pixmap starts transparent so the corners outside a rounded or round outline show what is
    // behind the tile.
    QPixmap pix(size, size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on whole pixels so it is not clipped at the
    // pixmap's edges; at size 16 the box runs from 0.5 to 15.5.
    const QRectF box(0.5, 0.5, size - 1.0, size - 1.0);
    QPainterPath path;
    if (key == QLatin1String("SYSENABLE")) {
        path.addEllipse(box);
    } else if (key == QLatin1String("SYSDISABLE")) {
        path.addRect(box);
    } else {
        // Corner radius is a fifth of the size: 4 pixels at 20, 3.2 at 16.
        path.addRoundedRect(box, size / 5.0, size / 5.0);
    }
    p.fillPath(path, colour);
    // The outline is the fill colour with its brightness divided by 1.5.
    p.setPen(colour.darker(150));
    p.drawPath(path);
    QFont font = p.font();
    // Integer maths: 20 * 9 / 20 gives 9 pixels, and 16 * 9 / 20 = 144 / 20 truncates to 7.
    font.setPixelSize(size * 9 / 20);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    // The mark is centred on the whole pixmap rather than the inset box.
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, tileMark(key));
    // The painter must end before the pixmap is returned.
    p.end();
    return pix;
}

// The theme's picture of the first name it has, exactly `size` pixels; null
// when it has none.
QPixmap themePicture(const QString &key, int size)
{
    // Names are tried best first; a key with no entry yields an empty list, so the loop never runs
    // and a null pixmap is returned.
    for (const QString &name : ThemeIconNames(key)) {
        if (!QIcon::hasThemeIcon(name))
            continue;
        // A theme may hand back a pixmap smaller than asked for or, on a high-DPI screen, one
        // whose device pixel ratio is not 1.
        const QPixmap found = QIcon::fromTheme(name).pixmap(QSize(size, size));
        // A name the theme reports can still yield no picture, so the next name is tried.
        if (found.isNull())
            continue;
        // Only an exact, ratio-1 pixmap is used as is, so every picture in a list has the same
        // physical size.
        if (found.size() == QSize(size, size) && found.devicePixelRatio() == 1.0)
            return found;
        QPixmap pix(size, size);
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Aspect ratio is kept and the picture centred; e.g. a 32x24 picture at size 16 scales to
        // 16x12 and is drawn at (0, 2), leaving transparent bands above and below.
        const QSize scaled = found.size().scaled(QSize(size, size), Qt::KeepAspectRatio);
        p.drawPixmap(QRect(QPoint((size - scaled.width()) / 2, (size - scaled.height()) / 2), scaled), found);
        p.end();
        return pix;
    }
    return QPixmap();
}

// Turns Latin-1 literals into a QStringList in the same order.
QStringList keys(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *k : list)
        out << QString::fromLatin1(k);
    return out;
}

} // namespace

QString UseDesktopIconTheme()
{
    const QString current = QIcon::themeName();
    // A desktop-chosen theme is left alone; only an empty name or the hicolor base theme triggers
    // the search.
    if (!current.isEmpty() && current != QLatin1String("hicolor"))
        return current;
    // Without a desktop Qt may know no icon folder but its own resources.
    QStringList paths = QIcon::themeSearchPaths();
    // Adds the icons folder under each generic data directory after the existing search paths,
    // skipping any already there.
    const QStringList shared =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                  QStandardPaths::LocateDirectory);
    for (const QString &dir : shared)
        if (!paths.contains(dir))
            paths << dir;
    // Search paths are only set when something was added.
    if (paths != QIcon::themeSearchPaths())
        QIcon::setThemeSearchPaths(paths);
    // Preference goes by theme first: every search path is checked for Adwaita before breeze is
    // tried, so Adwaita in a later folder beats breeze in the first.
    for (const char *name : {"Adwaita", "breeze", "oxygen", "Tango"}) {
        for (const QString &dir : QIcon::themeSearchPaths()) {
            // A folder counts as a theme only when it holds an index.theme file.
            if (QFileInfo::exists(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral("/index.theme"))) {
                QIcon::setThemeName(QString::fromLatin1(name));
                return QIcon::themeName();
            }
        }
    }
    // When no listed theme is installed, the theme name is left unchanged and an empty string
    // returned; ImageList then falls back to tiles for keys the current theme lacks.
    return QString();
}

QStringList ThemeIconNames(const QString &key)
{
    // Each command a picture of its own; System Enable on and off running
    // gears and a stop sign.
    static const QHash<QString, QStringList> names = {
        // Toolbar
        {QStringLiteral("MEDICINE"), {QStringLiteral("document-revert"), QStringLiteral("edit-undo")}},
        {QStringLiteral("PALLOTTOLIERE"), {QStringLiteral("application-x-firmware"), QStringLiteral("software-update-available")}},
        {QStringLiteral("ICS"), {QStringLiteral("list-remove"), QStringLiteral("edit-delete")}},
        {QStringLiteral("CLEARLIST"), {QStringLiteral("edit-clear-all"), QStringLiteral("edit-clear")}},
        {QStringLiteral("LOADLIST"), {QStringLiteral("document-open")}},
        {QStringLiteral("SAVELIST"), {QStringLiteral("document-save")}},
        {QStringLiteral("TARGETBMI"), {QStringLiteral("edit-select-all")}},
        {QStringLiteral("TARGETDISK"), {QStringLiteral("drive-removable-media"), QStringLiteral("drive-harddisk")}},
        {QStringLiteral("GRIGLIA"), {QStringLiteral("x-office-spreadsheet")}},
        {QStringLiteral("CHIAVE"), {QStringLiteral("changes-prevent"), QStringLiteral("dialog-password")}},
        {QStringLiteral("BACCHETTA"), {QStringLiteral("system-search"), QStringLiteral("view-refresh")}},
        {QStringLiteral("CAVO"), {QStringLiteral("preferences-system"), QStringLiteral("network-wired")}},
        {QStringLiteral("PERSONA"), {QStringLiteral("user-info"), QStringLiteral("system-users")}},
        {QStringLiteral("PERICOLO"), {QStringLiteral("dialog-warning")}},
        {QStringLiteral("OCCHIO"), {QStringLiteral("network-transmit-receive"), QStringLiteral("utilities-terminal")}},
        {QStringLiteral("BATTERYDATA"), {QStringLiteral("battery-good"), QStringLiteral("battery")}},
        {QStringLiteral("DB1"), {QStringLiteral("media-removable"), QStringLiteral("media-flash")}},
        {QStringLiteral("DB2"), {QStringLiteral("network-server"), QStringLiteral("server-database")}},
        {QStringLiteral("DB3"), {QStringLiteral("x-office-address-book"), QStringLiteral("address-book-new")}},
        {QStringLiteral("SCHEDA"), {QStringLiteral("x-office-document")}},
        // Tree and tabs
        {QStringLiteral("BMI"), {QStringLiteral("battery"), QStringLiteral("battery-full")}},
        {QStringLiteral("ALL_BMI"), {QStringLiteral("network-workgroup"), QStringLiteral("view-grid")}},
        {QStringLiteral("DATA_ACQ"), {QStringLiteral("x-office-spreadsheet"), QStringLiteral("media-record")}},
        {QStringLiteral("REALTIME"), {QStringLiteral("appointment-soon"), QStringLiteral("chronometer")}},
        {QStringLiteral("SETUP"), {QStringLiteral("preferences-other"), QStringLiteral("preferences-desktop")}},
        {QStringLiteral("LIFEDATA"), {QStringLiteral("x-office-calendar")}},
        {QStringLiteral("MONITORING"), {QStringLiteral("x-office-presentation"), QStringLiteral("utilities-system-monitor")}},
        {QStringLiteral("PARAMETERS"), {QStringLiteral("document-properties")}},
        {QStringLiteral("IOTESTING"), {QStringLiteral("audio-card"), QStringLiteral("input-dialpad")}},
        {QStringLiteral("DIAGNOSTIC"), {QStringLiteral("dialog-information")}},
        {QStringLiteral("OTHER"), {QStringLiteral("applications-other")}},
        {QStringLiteral("RESET"), {QStringLiteral("object-rotate-left"), QStringLiteral("system-reboot")}},
        {QStringLiteral("SYSENABLE"), {QStringLiteral("system-run"), QStringLiteral("media-playback-start")}},
        {QStringLiteral("SYSDISABLE"), {QStringLiteral("process-stop"), QStringLiteral("media-playback-stop")}},
        {QStringLiteral("ERRORSTACK"), {QStringLiteral("dialog-error")}},
        {QStringLiteral("BMIHWTEST"), {QStringLiteral("applications-engineering"), QStringLiteral("applications-utilities")}},
        {QStringLiteral("MANSWOFF"), {QStringLiteral("system-shutdown")}},
        {QStringLiteral("ISOTEST"), {QStringLiteral("security-high")}},
        {QStringLiteral("LAPTOPOK"), {QStringLiteral("computer")}},
        {QStringLiteral("CHIAVEOK"), {QStringLiteral("changes-allow")}},
        {QStringLiteral("WRITABLE"), {QStringLiteral("accessories-text-editor"), QStringLiteral("document-edit")}},
    };
    // An unknown key gives an empty list, which themePicture treats as no picture. Keys used by
    // several lists share one entry.
    return names.value(key);
}

// m_keys keeps the given order, duplicates included; m_pictures holds one picture per distinct
// key, a later duplicate replacing the earlier.
ImageList::ImageList(const QStringList &keyList, int size, PictureSource source) : m_keys(keyList)
{
    // The theme must be settled before any lookup; this runs on every themed construction and its
    // return value is not used.
    if (source == PictureSource::Theme)
        UseDesktopIconTheme();
    for (const QString &k : keyList) {
        // With PictureSource::Tiles the theme is never consulted and every key gets a tile.
        QPixmap pix = source == PictureSource::Theme ? themePicture(k, size) : QPixmap();
        if (pix.isNull())
            pix = tile(k, size);
        else
            m_themed.insert(k);
        // m_themed holds only keys whose picture came from the theme, which is what themed()
        // reports.
        m_pictures.insert(k, pix);
    }
}

QIcon ImageList::icon(const QString &key) const
{
    const QPixmap pix = picture(key);
    // An unknown key gives a null QIcon rather than an icon wrapping a null pixmap.
    return pix.isNull() ? QIcon() : QIcon(pix);
}

ImageList ToolbarImages(PictureSource source)
{
    // Toolbar pictures are 20 pixels; this order is what keys() returns.
    return ImageList(keys({"CHIAVE", "BACCHETTA", "CLEARLIST", "LOADLIST", "SAVELIST", "ICS", "PALLOTTOLIERE",
                           "MEDICINE", "OCCHIO", "TARGETBMI", "TARGETDISK", "GRIGLIA", "CAVO", "PERSONA", "PERICOLO",
                           "DB1", "DB2", "DB3", "SCHEDA", "BATTERYDATA"}),
                     20, source);
}

ImageList TreeImages(PictureSource source)
{
    // Tree pictures are 16 pixels.
    return ImageList(keys({"BMI", "ALL_BMI", "DATA_ACQ", "REALTIME", "SETUP", "LIFEDATA", "MONITORING", "PARAMETERS",
                           "IOTESTING", "DIAGNOSTIC", "OTHER", "RESET", "SYSENABLE", "SYSDISABLE", "ERRORSTACK",
                           "BMIHWTEST", "MANSWOFF", "ISOTEST"}),
                     16, source);
}

ImageList TabImages(PictureSource source)
{
    // Many keys also appear in TreeImages, but each list does its own lookups and holds its own
    // pixmaps.
    return ImageList(keys({"REALTIME", "SETUP", "LIFEDATA", "MONITORING", "PARAMETERS", "DIAGNOSTIC", "IOTESTING",
                           "OTHER", "LAPTOPOK", "CHIAVEOK", "WRITABLE", "ERRORSTACK"}),
                     16, source);
}

QPixmap IndicatorLightPicture(const QColor &highlight, const QColor &body, const QColor &edge, const QColor &rim)
{
    QPixmap pix(16, 16);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // The glow is centred at (6, 6), up and left of the circle's centre at (8, 8), so the
    // highlight sits toward the top left and reaches the edge colour 8 pixels from that point.
    QRadialGradient glow(QPointF(6.0, 6.0), 8.0);
    glow.setColorAt(0.0, highlight);
    glow.setColorAt(0.45, body);
    glow.setColorAt(1.0, edge);
    p.setBrush(glow);
    p.setPen(QPen(rim, 1.0));
    // A 13-pixel circle from 1.5 to 14.5 leaves room for the one-pixel rim inside the 16-pixel
    // pixmap.
    p.drawEllipse(QRectF(1.5, 1.5, 13.0, 13.0));
    p.end();
    return pix;
}

QPixmap SysEnableSignalPicture()
{
    // Light, mid, dark and darkest green from centre to rim.
    return IndicatorLightPicture(QColor(190, 255, 190), QColor(30, 190, 40), QColor(0, 100, 0), QColor(0, 70, 0));
}

} // namespace tarvo
