// The picture lists' pictures: from the desktop's icon theme, or drawn tiles
// when there is none; every key of a list looks different from the others
// even to an eye that tells no colours apart, and System Enable on and off
// differ by shape.

#include "ui/main/imagelists.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tarvo {
namespace {

// The picture as a colour-blind eye sees it: empty, dark or light.
std::vector<int> shades(const QPixmap &pix)
{
    const QImage image = pix.toImage().convertToFormat(QImage::Format_ARGB32);
    std::vector<int> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            out.push_back(qAlpha(p) < 128 ? 0 : (qGray(p) < 128 ? 1 : 2));
        }
    return out;
}

// Pixels covered by one picture and not the other.
int outlineDifference(const QPixmap &a, const QPixmap &b)
{
    const QImage ia = a.toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage ib = b.toImage().convertToFormat(QImage::Format_ARGB32);
    int differ = 0;
    for (int y = 0; y < ia.height(); ++y)
        for (int x = 0; x < ia.width(); ++x)
            differ += (qAlpha(ia.pixel(x, y)) >= 128) != (qAlpha(ib.pixel(x, y)) >= 128);
    return differ;
}

TEST(Pictures, EveryKeyLooksItsOwnFromTheThemeAndFromTheTiles)
{
    // scripts/deps.sh installs an icon theme.
    ASSERT_FALSE(UseDesktopIconTheme().isEmpty());
    for (const PictureSource source : {PictureSource::Theme, PictureSource::Tiles}) {
        const bool theme = source == PictureSource::Theme;
        SCOPED_TRACE(theme ? "theme" : "tiles");
        struct List {
            const char *name;
            ImageList images;
            int size;
        };
        const List lists[] = {{"toolbar", ToolbarImages(source), 20},
                              {"tree", TreeImages(source), 16},
                              {"tabs", TabImages(source), 16}};
        for (const List &l : lists) {
            std::vector<std::pair<QString, std::vector<int>>> seen;
            for (const QString &key : l.images.keys()) {
                SCOPED_TRACE(std::string(l.name) + ' ' + key.toStdString());
                // Every key has a name of the theme, and the theme has it.
                EXPECT_FALSE(ThemeIconNames(key).isEmpty());
                EXPECT_EQ(l.images.themed(key), theme);
                const QPixmap pix = l.images.picture(key);
                ASSERT_EQ(pix.size(), QSize(l.size, l.size));
                const std::vector<int> look = shades(pix);
                EXPECT_LT(std::count(look.begin(), look.end(), 0), int(look.size())) << "empty";
                for (const auto &[other, otherLook] : seen)
                    EXPECT_NE(look, otherLook) << "looks like " << other.toStdString();
                seen.emplace_back(key, look);
            }
        }
        // On and off: a different outline, not only another colour.
        const ImageList tree = TreeImages(source);
        EXPECT_GE(outlineDifference(tree.picture(QStringLiteral("SYSENABLE")), tree.picture(QStringLiteral("SYSDISABLE"))),
                  16 * 16 / 20);
    }
}

} // namespace
} // namespace tarvo
