// The vehicle and customer data dialog as it is laid out at the default font:
// each of the four captions of the name and km fields stands in a label of
// its own, readable in full, over or beside its own field and clear of the
// other captions.

#include "core/globals.h"
#include "storage/dbwriters.h"
#include "storage/frmldmdatacustomer.h"
#include "storage_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

QString rectText(const QRect &r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

TEST(DialogLayout, EachCaptionStandsReadableByItsOwnField)
{
    TempProgramDir dir;
    CustomerDataCaller = QStringLiteral("STORE_DATABASE");
    frmLDMdataCustomer dialog;
    dialog.show();
    QApplication::processEvents();

    struct Caption {
        const char *words;
        QLineEdit *field;
    };
    const Caption captions[] = {{"Vehicle Name", dialog.txtVehicleID},
                                {"System Identificator", dialog.txtVehicleID},
                                {"Km done by car", dialog.txtKm},
                                {"KWh cycled", dialog.txtKm}};
    // The label holding each caption, in the dialog's coordinates.
    std::vector<std::pair<QLabel *, QRect>> found;
    for (const Caption &c : captions) {
        SCOPED_TRACE(c.words);
        QLabel *holder = nullptr;
        for (QLabel *label : dialog.findChildren<QLabel *>())
            if (label->text().contains(QString::fromLatin1(c.words)))
                holder = label;
        ASSERT_NE(holder, nullptr);
        ASSERT_TRUE(holder->isVisible());
        const QRect label(holder->mapTo(&dialog, QPoint(0, 0)), holder->size());
        const QRect field(c.field->mapTo(&dialog, QPoint(0, 0)), c.field->size());
        // Its whole text fits.
        EXPECT_LE(holder->sizeHint().width(), label.width()) << holder->text();
        // Above its field, within the field's column, or on its row at its left.
        const bool above = label.bottom() < field.top() && label.left() >= field.left() && label.right() <= field.right();
        const bool beside = label.right() < field.left() && label.top() < field.bottom() && label.bottom() > field.top();
        EXPECT_TRUE(above || beside) << "label " << rectText(label) << " field " << rectText(field);
        // Not over the other field.
        const QLineEdit *other = c.field == dialog.txtKm ? dialog.txtVehicleID : dialog.txtKm;
        EXPECT_FALSE(label.intersects(QRect(other->mapTo(&dialog, QPoint(0, 0)), other->size())));
        found.emplace_back(holder, label);
    }
    for (std::size_t i = 0; i < found.size(); ++i)
        for (std::size_t j = i + 1; j < found.size(); ++j) {
            EXPECT_NE(found[i].first, found[j].first) << captions[i].words << " and " << captions[j].words
                                                      << " share one label";
            EXPECT_FALSE(found[i].second.intersects(found[j].second))
                << captions[i].words << " " << rectText(found[i].second) << " overlaps " << captions[j].words << " "
                << rectText(found[j].second);
        }
}

} // namespace
} // namespace tarvo::test
