/*
 * Gives each tree cell whose text is wider than its column a tooltip with the whole text. A filter
 * on the tree's viewport catches each tooltip request, finds the item and column under the pointer
 * and asks CutCellTip what to show. CutCellTip measures the text in the cell's font, or the
 * tree's, against textRoom, which is the column width less margins, indentation and icon.
 */
#include "ui/dialogs/celltips.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>
#include <QTreeWidget>

namespace tarvo {

namespace {

// The width a cell leaves its text: the column without the indentation of
// the first column, the picture and the margins the view draws around them.
int textRoom(const QTreeWidget *tree, const QTreeWidgetItem *item, int column)
{
    int room = tree->columnWidth(column);
    const QStyle *style = tree->style();
    // Two focus-frame margins plus a pixel each are taken off: a 100 px column with a 2 px margin
    // leaves 94.
    room -= 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
    if (column == 0) {
        // One level counts for the root decoration and one more for each ancestor, so a child of a
        // top-level item in a decorated tree loses two indentations.
        int depth = tree->rootIsDecorated() ? 1 : 0;
        for (const QTreeWidgetItem *up = item->parent(); up; up = up->parent())
            ++depth;
        room -= depth * tree->indentation();
    }
    if (!item->icon(column).isNull()) {
        const QSize icon = tree->iconSize().isValid()
                               ? tree->iconSize()
                               : QSize(style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree), 0);
        room -= icon.width() + 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
    }
    return room;
}

class CutCellTips : public QObject {
public:
    // Parented to the tree, so it is deleted with it.
    explicit CutCellTips(QTreeWidget *tree) : QObject(tree), m_tree(tree) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_tree->viewport() || event->type() != QEvent::ToolTip)
            return false;
        auto *help = static_cast<QHelpEvent *>(event);
        const QTreeWidgetItem *item = m_tree->itemAt(help->pos());
        const int column = m_tree->header()->logicalIndexAt(help->pos().x());
        if (!item || column < 0)
            return false;
        const QString tip = CutCellTip(m_tree, item, column);
        // The event is taken either way, so an empty tip hides any shown tip instead of letting
        // the tree show one of its own.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, m_tree->viewport(), m_tree->visualItemRect(item));
        return true;
    }

private:
    QTreeWidget *m_tree;
};

} // namespace

QString CutCellTip(const QTreeWidget *tree, const QTreeWidgetItem *item, int column)
{
    const QString own = item->toolTip(column);
    const QString text = item->text(column);
    const QVariant cellFont = item->data(column, Qt::FontRole);
    const QFontMetrics metrics(cellFont.isValid() ? cellFont.value<QFont>() : tree->font());
    // A tip equal to the text is returned alone rather than doubled.
    if (text.isEmpty() || metrics.horizontalAdvance(text) <= textRoom(tree, item, column) || own == text)
        return own;
    return own.isEmpty() ? text : text + QLatin1Char('\n') + own;
}

void InstallCutCellTips(QTreeWidget *tree)
{
    tree->viewport()->installEventFilter(new CutCellTips(tree));
}

} // namespace tarvo
