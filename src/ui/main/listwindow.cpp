/*
 * Keeps the two list windows' registrations in file-level pointers and tells which of them the
 * main window's active child is, by the object name of the child's widget. ActiveListWindow pairs
 * that answer with the registered pointer, so a window that is active but not registered still
 * yields null. The BMI helpers read a BMI number from the last two characters of a column key.
 */
#include "ui/main/listwindow.h"

#include "ui/main/frmmain.h"

#include <QMdiSubWindow>

namespace tarvo {

namespace {
ListWindowCommands *g_allBmis = nullptr;
ListWindowCommands *g_acq = nullptr;
} // namespace

void SetAllBmisCommands(ListWindowCommands *window) { g_allBmis = window; }
void SetAcqCommands(ListWindowCommands *window) { g_acq = window; }
ListWindowCommands *AllBmisCommands() { return g_allBmis; }
ListWindowCommands *AcqCommands() { return g_acq; }

ActiveList ActiveListKind()
{
    if (!MainFormLoaded())
        return ActiveList::None;
    const QMdiSubWindow *child = MainForm().ActiveChild();
    const QString name = child && child->widget() ? child->widget()->objectName() : QString();
    if (name == QLatin1String("frmAllBMIs"))
        return ActiveList::AllBmis;
    if (name == QLatin1String("frmAcquisizione"))
        return ActiveList::Acquisition;
    return ActiveList::None;
}

ListWindowCommands *ActiveListWindow()
{
    switch (ActiveListKind()) {
    case ActiveList::AllBmis:
        return g_allBmis;
    case ActiveList::Acquisition:
        return g_acq;
    case ActiveList::None:
        break;
    }
    return nullptr;
}

int BmiNumberOfColumn(const QString &columnKey)
{
    if (columnKey.size() < 2)
        return 0;
    bool ok = false;
    const int n = columnKey.right(2).toInt(&ok);
    // The character before the last must be a digit too: "COL_BMI03" gives 3, while "COL_-5"
    // parses to -5 but fails the isDigit test and gives 0.
    return ok && columnKey.at(columnKey.size() - 2).isDigit() ? n : 0;
}

QStringList BmiColumnKeys(const ListWindowCommands &window)
{
    // A column whose key names no BMI number 1..16 is no BMI column.
    QStringList out;
    for (const QString &key : window.ColumnKeys().mid(2)) {
        const int n = BmiNumberOfColumn(key);
        if (n >= 1 && n <= 16)
            out << key;
    }
    return out;
}

} // namespace tarvo
