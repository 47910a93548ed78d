/*
 * Builds the modal dialog of 16 BMI check boxes and turns the checked ones into a list of numbers
 * joined by dashes. The boxes start disabled and unchecked until a caller enables them or calls
 * ResetAll. Select all and Deselect all touch only enabled boxes; Ok builds the list and sets Tag,
 * and Cancel or Esc sets Tag and rejects. SelectBMIsForm keeps one parentless instance behind a
 * guarded pointer, and it is rebuilt after UnloadSelectBMIsForm.
 */
#include "ui/dialogs/frmselectbmis.h"

#include "core/seams.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo {

namespace {

const QString kAllBmis = QStringLiteral("1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16");

QPointer<frmSelectBMIs> &theForm()
{
    static QPointer<frmSelectBMIs> form;
    return form;
}

} // namespace

frmSelectBMIs::frmSelectBMIs(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral(" Select target BMIs..."));
    setModal(true);

    auto *boxes = new QGridLayout;
    for (int i = 0; i < kBmiCount; ++i) {
        auto *box = new QCheckBox(QStringLiteral("BMI %1").arg(i + 1), this);
        box->setObjectName(QStringLiteral("chkBMI_%1").arg(i));
        box->setEnabled(false);
        box->setChecked(false);
        // Four columns of four: BMI 1 to 4 down the first column, and so on.
        boxes->addWidget(box, i % 4, i / 4);
        chkBMI[size_t(i)] = box;
    }

    cmdSelAll = new QPushButton(QStringLiteral("&Select all"), this);
    cmdSelAll->setObjectName(QStringLiteral("cmdSelAll"));
    cmdDeselAll = new QPushButton(QStringLiteral("&Deselect all"), this);
    cmdDeselAll->setObjectName(QStringLiteral("cmdDeselAll"));
    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setToolTip(QStringLiteral("confirms the editing (also RETURN key)"));
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("leaves the editing (also ESC key)"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdSelAll);
    buttons->addWidget(cmdDeselAll);
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // The dialog keeps the size its layout needs and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdSelAll, &QPushButton::clicked, this, &frmSelectBMIs::selectAll);
    connect(cmdDeselAll, &QPushButton::clicked, this, &frmSelectBMIs::deselectAll);
    connect(cmdOk, &QPushButton::clicked, this, &frmSelectBMIs::confirm);
    // Bound to the overridden reject, so Cancel sets the tag too.
    connect(cmdCancel, &QPushButton::clicked, this, &frmSelectBMIs::reject);

    // Load: every number is selected and the enabled boxes are cleared (no
    // box is enabled yet, so this changes nothing today).
    m_selected = kAllBmis;
    for (QCheckBox *box : chkBMI)
        if (box->isEnabled())
            box->setChecked(false);
}

void frmSelectBMIs::ResetAll()
{
    for (QCheckBox *box : chkBMI) {
        box->setEnabled(true);
        box->setChecked(true);
    }
}

int frmSelectBMIs::ShowModal()
{
    // The result code is whatever the dialog seam returns for this dialog.
    return DialogSeam().execDialog(*this);
}

void frmSelectBMIs::selectAll()
{
    for (QCheckBox *box : chkBMI)
        if (box->isEnabled())
            box->setChecked(true);
}

void frmSelectBMIs::deselectAll()
{
    for (QCheckBox *box : chkBMI)
        if (box->isEnabled())
            box->setChecked(false);
}

void frmSelectBMIs::confirm()
{
    // A checked box counts whether it is enabled or not; callers that care
    // look at the enabled state themselves.
    m_selected.clear();
    // With boxes 0, 1 and 4 checked, the list becomes "1-2-5".
    for (int i = 0; i < kBmiCount; ++i) {
        if (!chkBMI[size_t(i)]->isChecked())
            continue;
        if (!m_selected.isEmpty())
            m_selected += QLatin1Char('-');
        m_selected += QString::number(i + 1);
    }
    // With nothing checked, the list stays empty, Tag keeps its old text and the dialog stays open
    // after the warning.
    if (m_selected.isEmpty()) {
        MsgBox(QStringLiteral("Select at least one BMI!"), MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
    Tag = QStringLiteral("OK");
    accept();
}

void frmSelectBMIs::reject()
{
    // The tag is set before QDialog::reject, so it is in place when the modal call returns.
    Tag = QStringLiteral("CANCEL");
    QDialog::reject();
}

void frmSelectBMIs::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

frmSelectBMIs &SelectBMIsForm()
{
    // Created without a parent, so it is a top-level window.
    if (!theForm())
        theForm() = new frmSelectBMIs;
    return *theForm();
}

bool SelectBMIsFormLoaded()
{
    return !theForm().isNull();
}

void UnloadSelectBMIsForm()
{
    delete theForm().data();
    theForm() = nullptr;
}

} // namespace tarvo
