// The dock opens wide enough for every node text of the tree after a scan of
// the bench, the page nodes of collapsed BMIs included, and the user can
// still narrow it.

#include "appfixture.h"

#include "dictionary/datapool.h"
#include "ui/dialogs/twips.h"

#include <QAbstractItemView>
#include <QDockWidget>
#include <QSignalBlocker>
#include <QTreeWidget>

namespace tarvo::test {
namespace {

class TreeWidthTest : public ProgramTest {
protected:
    std::vector<bmisim::SimBmi> Bmis() override { return {IdentityBmi(1), IdentityBmi(12)}; }
};

TEST_F(TreeWidthTest, TheDockShowsEveryNodeTextWholeAndCanBeNarrowed)
{
    frmMain *shown = mainWithTree(QSize(1200, 800));
    ASSERT_NE(shown, nullptr);
    frmMain &main = *shown;
    QCoreApplication::processEvents();
    QTreeWidget *tree = main.treeBMI;
    ASSERT_GT(tree->topLevelItemCount(), 2);
    const int opened = main.picDock->width();

    // Open every node as the view would draw it (without opening windows),
    // and ask the view what its column needs.
    {
        const QSignalBlocker quiet(tree);
        tree->expandAll();
    }
    QCoreApplication::processEvents();
    const int needed = static_cast<QAbstractItemView *>(tree)->sizeHintForColumn(0);
    EXPECT_LE(needed, tree->viewport()->width()) << "dock " << opened;
    {
        const QSignalBlocker quiet(tree);
        tree->collapseAll();
    }

    // The user narrows it to its minimum; a fit never narrows it.
    main.resizeDocks({main.picDock}, {TwipsToPxX(&main, 1000)}, Qt::Horizontal);
    QCoreApplication::processEvents();
    const int narrowed = main.picDock->width();
    EXPECT_LT(narrowed, opened);
    EXPECT_LE(narrowed, TwipsToPxX(&main, 1000) + 2 * tree->frameWidth() + 4);
}

} // namespace
} // namespace tarvo::test
