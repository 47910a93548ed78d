#pragma once
// A small list window for the tests of the main window's list and recipe
// commands: a child of the frame named like the all-BMIs or the acquisition
// window, holding a list of variables with their page, unit and one cell per
// BMI column. Rows are added from the dictionary's page lists; a recipe
// record's value is shown through the variable's display text; a download
// writes through a function the test sets (none: the write fails). Also the
// answers to the list and recipe file dialogs.

#include "common/testsupport.h"
#include "core/globals.h"
#include "core/utilities.h"
#include "dictionary/datapool.h"
#include "ui/main/frmmain.h"
#include "ui/main/listwindow.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>
#include <set>

namespace tarvo::test {

// Answers every file dialog with `path` (empty: cancelled) and notes each
// dialog's set-up in `seen`: "title|filter|suffix|open or save|start folder|
// proposed name" (the start folder as "program folder" or "elsewhere").
inline void AnswerFileDialogs(ScriptedDialogs &dialogs, const QString &path, QStringList &seen)
{
    dialogs.onDialog = [path, &seen](QDialog &d) {
        auto &f = dynamic_cast<QFileDialog &>(d);
        const bool programFolder = f.directory().absolutePath() == QDir(ProgramDir()).absolutePath();
        const QString proposed = f.selectedFiles().value(0);
        seen << QStringList{f.windowTitle(),
                            f.nameFilters().join(QLatin1Char(';')),
                            f.defaultSuffix(),
                            f.acceptMode() == QFileDialog::AcceptSave ? QStringLiteral("save") : QStringLiteral("open"),
                            programFolder ? QStringLiteral("program folder") : QStringLiteral("elsewhere"),
                            QFileInfo(proposed).isDir() ? QString() : proposed.section(QLatin1Char('/'), -1)}
                    .join(QLatin1Char('|'));
        if (path.isEmpty())
            return int(QDialog::Rejected);
        f.selectFile(path);
        return int(QDialog::Accepted);
    };
}

class TestListWindow : public QWidget, public ListWindowCommands {
public:
    // `name`: "frmAllBMIs" or "frmAcquisizione"; `bmis`: the BMI numbers of
    // its BMI columns.
    TestListWindow(const QString &name, const std::vector<int> &bmis)
    {
        setObjectName(name);
        lstvwValori = new QTreeWidget(this);
        lstvwValori->setSelectionMode(QAbstractItemView::MultiSelection);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(lstvwValori);
        columns = {QStringLiteral("COL_NAME"), QStringLiteral("COL_UNIT")};
        for (const int n : bmis)
            columns << QStringLiteral("COL_BMI%1").arg(n, 2, 10, QLatin1Char('0'));
        lstvwValori->setColumnCount(int(columns.size()));
    }

    // Makes it a child of the frame and its active one.
    void showIn(frmMain &main)
    {
        sub = main.mdiArea->addSubWindow(this);
        sub->show();
        main.mdiArea->setActiveSubWindow(sub);
    }

    // The rows as "page key|tag|name" and the selected rows' tags.
    QStringList rows() const
    {
        QStringList out;
        for (int i = 0; i < RowCount(); ++i)
            out << RowPageKey(i) + QLatin1Char('|') + RowTag(i) + QLatin1Char('|') + lstvwValori->topLevelItem(i)->text(0);
        return out;
    }
    QStringList selectedTags() const
    {
        QStringList out;
        for (int i = 0; i < RowCount(); ++i)
            if (RowSelected(i))
                out << RowTag(i);
        return out;
    }
    QString cell(int row, int column) const { return lstvwValori->topLevelItem(row)->text(column); }

    // ---- Menu commands ---------------------------------------------------------
    void DoResetFault() override { calls << QStringLiteral("DoResetFault"); }
    void DoUpdateConst() override { calls << QStringLiteral("DoUpdateConst"); }
    void SelezionaBMI() override { calls << QStringLiteral("SelezionaBMI"); }
    void SetAutoUpdating(bool on) override { calls << QStringLiteral("SetAutoUpdating %1").arg(on); }

    // ---- The list --------------------------------------------------------------
    int RowCount() const override { return lstvwValori->topLevelItemCount(); }
    QString RowTag(int row) const override { return item(row)->data(0, Qt::UserRole).toString(); }
    QString RowPageKey(int row) const override { return item(row)->data(1, Qt::UserRole).toString(); }
    bool RowSelected(int row) const override { return item(row)->isSelected(); }
    void SetRowSelected(int row, bool selected) override { item(row)->setSelected(selected); }
    void RemoveRow(int row) override { delete lstvwValori->takeTopLevelItem(row); }
    void ClearRows() override { lstvwValori->clear(); }
    void FocusList() override { calls << QStringLiteral("FocusList"); }
    QStringList ColumnKeys() const override { return columns; }
    QString FileListName() const override { return fileListName; }
    void SetFileListName(const QString &path) override { fileListName = path; }

    bool CaricaItem(const QString &key, int page) override
    {
        if (key == failKey)
            return false;
        addRow(key, page);
        return true;
    }

    bool VisualizzaItemInRicetta(const QString &key, int page, const QString &valueText) override
    {
        if (hasTag(key))
            return true;
        const VarListPtr list = ListForPageNumber(page);
        if (!list || !list->Exists(key))
            return false;
        return showValue(addRow(key, page), *list->Item(key), valueText);
    }

    RecipeItemOutcome DownloadItemDaRicetta(const QString &key, int page, const QString &valueText,
                                            int bmiIndex) override
    {
        const VarListPtr list = ListForPageNumber(page);
        if (!list || !list->Exists(key))
            return RecipeItemOutcome::Refused;
        const clsBMIvar &var = *list->Item(key);
        if (!hasTag(key) && !showValue(addRow(key, page), var, valueText))
            return RecipeItemOutcome::Refused;
        static const std::set<int> kNeverDownloaded{369, 370, 371, 372, 374, 376, 377,
                                                    385, 386, 387, 403, 404, 427, 487};
        if (var.BMIvarWriteLevel < 0 || var.BMIvarWriteLevel > AccessLevel ||
            (var.BMIdynPassword && AccessLevel < 2) || var.BMIvarNhandle > 0 ||
            kNeverDownloaded.count(var.BMIvarHandle)) {
            refused << key;
            return RecipeItemOutcome::Refused;
        }
        bool ok = false;
        const qlonglong value = valueText.trimmed().toLongLong(&ok);
        if (!ok)
            return RecipeItemOutcome::Refused;
        downloads << QStringLiteral("%1 %2=%3").arg(bmiIndex).arg(key).arg(value);
        const bool written = writer && writer(bmiIndex, var.BMIvarHandle, value);
        CommError = CommError || !written;
        return written ? RecipeItemOutcome::Written : RecipeItemOutcome::WriteFailed;
    }

    QTreeWidget *lstvwValori = nullptr;
    QMdiSubWindow *sub = nullptr;
    QStringList columns;
    QString fileListName;
    QStringList calls;
    QString failKey;      // CaricaItem fails for this key
    QStringList refused;  // keys DownloadItemDaRicetta refused
    QStringList downloads; // "bmiIndex key=value" of every write tried
    std::function<bool(int bmiIndex, int handle, qlonglong value)> writer;

private:
    QTreeWidgetItem *item(int row) const { return lstvwValori->topLevelItem(row); }
    bool hasTag(const QString &key) const
    {
        for (int i = 0; i < RowCount(); ++i)
            if (RowTag(i) == key)
                return true;
        return false;
    }
    // Adds the row of `key` of page `page` unless listed already or unknown;
    // the row, or null.
    QTreeWidgetItem *addRow(const QString &key, int page)
    {
        const VarListPtr list = ListForPageNumber(page);
        if (hasTag(key) || !list || !list->Exists(key))
            return nullptr;
        const clsBMIvar &var = *list->Item(key);
        auto *row = new QTreeWidgetItem(lstvwValori, QStringList{var.BMIvarName, var.BMIvarUnit});
        row->setData(0, Qt::UserRole, key);
        row->setData(1, Qt::UserRole, PageKey(page));
        return row;
    }
    // The recipe value in the first BMI column: a simple variable's number,
    // or a composite's own and further values at their fixed places.
    bool showValue(QTreeWidgetItem *row, const clsBMIvar &var, const QString &valueText)
    {
        if (!row)
            return false;
        bool ok = false;
        Fixed4 raw;
        if (var.BMIvarNhandle == 0) {
            raw = Fixed4(std::int64_t(valueText.trimmed().toLongLong(&ok)));
        } else {
            raw = Fixed4(std::int64_t(valueText.mid(1, 2).toLongLong(&ok)));
            for (int part = 1; ok && part <= var.BMIvarNhandle; ++part)
                MultiPartValue[std::size_t(part)] = Fixed4(std::int64_t(valueText.mid(1 + 4 * part, 2).toLongLong(&ok)));
        }
        if (!ok)
            return false;
        const std::optional<QString> text = var.BuildOutput(raw);
        if (!text)
            return false;
        row->setText(2, *text);
        return true;
    }
};

} // namespace tarvo::test
