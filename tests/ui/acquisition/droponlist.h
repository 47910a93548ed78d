#pragma once
// A drag over a list window's list and its drop there, as the window system
// delivers them to the list's viewport.

#include "ui/main/bmitree.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTreeView>

namespace tarvo::test {

// Sends the drag's entry and then the drop of `mime` to the centre of
// `list`; true when the list took the drag in.
inline bool DragAndDrop(QTreeView *list, QMimeData &mime)
{
    const QPoint at = list->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &dropped);
    return enter.isAccepted();
}

// The same with `rows` packed as a BMI window packs its dragged rows.
inline bool DragAndDropRows(QTreeView *list, const DraggedRows &rows)
{
    QMimeData mime;
    mime.setData(kBmiRowsMimeType, PackDraggedRows(rows));
    return DragAndDrop(list, mime);
}

} // namespace tarvo::test
