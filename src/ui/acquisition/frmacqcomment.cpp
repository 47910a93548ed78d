/*
 * Asks for one line of acquisition notes and stores it in the global start or end comment, chosen
 * by endComment. ShowModal empties that global before the dialog opens, so only Ok (confirm) puts
 * text back and Cancel leaves it empty. AskAcqComment sets the flag, shows the dialog and then
 * reads the same global back as its result.
 */
#include "ui/acquisition/frmacqcomment.h"

#include "acquisition/acqstate.h"
#include "core/seams.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// Returns the global itself by reference, so ShowModal and confirm clear and assign the stored
// comment directly: true gives AcqEndComment, false AcqStartComment.
QString &commentAskedFor(bool endComment) { return endComment ? AcqEndComment : AcqStartComment; }

} // namespace

frmAcqComment::frmAcqComment(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral(" Acquisition notes..."));
    setModal(true);

    txtComment = new QLineEdit(this);
    txtComment->setObjectName(QStringLiteral("txtComment"));
    txtComment->setMaxLength(kMaxLength);
    txtComment->setMinimumWidth(360);
    cmdConfirm = new QPushButton(QStringLiteral("&Ok"), this);
    cmdConfirm->setObjectName(QStringLiteral("cmdConfirm"));
    cmdConfirm->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdConfirm);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtComment);
    layout->addLayout(buttons);

    connect(cmdConfirm, &QPushButton::clicked, this, &frmAcqComment::confirm);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAcqComment::reject);
}

int frmAcqComment::ShowModal()
{
    commentAskedFor(endComment).clear();
    txtComment->clear();
    txtComment->setFocus();
    return DialogSeam().execDialog(*this);
}

void frmAcqComment::confirm()
{
    commentAskedFor(endComment) = txtComment->text();
    accept();
}

QString AskAcqComment(bool endComment, QWidget *parent)
{
    frmAcqComment dialog(parent);
    dialog.endComment = endComment;
    dialog.ShowModal();
    return commentAskedFor(endComment);
}

} // namespace tarvo
