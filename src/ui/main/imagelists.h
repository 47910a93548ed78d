#pragma once
// The main window's picture lists: pictures addressed by key, for the
// toolbar buttons, the tree nodes and the BMI window's tabs.

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace tarvo {

class ImageList {
public:
    ImageList() = default;
    // One picture of `size` pixels per key, in this order.
    ImageList(const QStringList &keys, int size);

    bool contains(const QString &key) const { return m_pictures.contains(key); }
    // A null picture for an unknown key.
    QPixmap picture(const QString &key) const { return m_pictures.value(key); }
    QIcon icon(const QString &key) const;
    QStringList keys() const { return m_keys; }

private:
    QStringList m_keys;
    QHash<QString, QPixmap> m_pictures;
};

// imglstPuls (20 by 20), imglstTree and imglstTabs (16 by 16).
ImageList ToolbarImages();
ImageList TreeImages();
ImageList TabImages();

// The System Enable panel picture.
QPixmap SysEnableSignalPicture();
// A round 16-pixel indicator light: a glow from `highlight` through `body`
// to `edge`, outlined in `rim`.
QPixmap IndicatorLightPicture(const QColor &highlight, const QColor &body, const QColor &edge, const QColor &rim);

} // namespace tarvo
