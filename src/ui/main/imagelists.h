#pragma once
// The main window's picture lists: pictures addressed by key, for the
// toolbar buttons, the tree nodes and the BMI window's tabs. Each key takes
// its picture from the desktop's icon theme (freedesktop names); a key the
// theme lacks, or every key when no theme is installed, gets a drawn tile
// with a mark of its own.

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tarvo {

// Where the pictures come from: the icon theme with the tiles as fallback,
// or the tiles alone.
enum class PictureSource { Theme, Tiles };

class ImageList {
public:
    ImageList() = default;
    // One picture of `size` pixels per key, in this order.
    ImageList(const QStringList &keys, int size, PictureSource source = PictureSource::Theme);

    bool contains(const QString &key) const { return m_pictures.contains(key); }
    // A null picture for an unknown key.
    QPixmap picture(const QString &key) const { return m_pictures.value(key); }
    QIcon icon(const QString &key) const;
    QStringList keys() const { return m_keys; }
    // The key's picture came from the icon theme (not a tile).
    bool themed(const QString &key) const { return m_themed.contains(key); }

private:
    QStringList m_keys;
    QHash<QString, QPixmap> m_pictures;
    QSet<QString> m_themed;
};

// Chooses an installed icon theme when the desktop names none (a bare X
// server, a session without a desktop): Adwaita, Breeze, Oxygen or Tango,
// the first found. Returns the theme in use ("" when none is installed).
QString UseDesktopIconTheme();
// The freedesktop icon names tried for a picture key, best first.
QStringList ThemeIconNames(const QString &key);

// imglstPuls (20 by 20), imglstTree and imglstTabs (16 by 16).
ImageList ToolbarImages(PictureSource source = PictureSource::Theme);
ImageList TreeImages(PictureSource source = PictureSource::Theme);
ImageList TabImages(PictureSource source = PictureSource::Theme);

// The System Enable panel picture.
QPixmap SysEnableSignalPicture();
// A round 16-pixel indicator light: a glow from `highlight` through `body`
// to `edge`, outlined in `rim`.
QPixmap IndicatorLightPicture(const QColor &highlight, const QColor &body, const QColor &edge, const QColor &rim);

} // namespace tarvo
