#pragma once
// The comment dialog of an acquisition: one line of at most 500 characters,
// written at the start of the data file (endComment false) or at its end
// (endComment true). Showing it empties the comment it is asked for; Ok
// stores the text there, Cancel leaves it empty. The comments live in
// acquisition/acqstate.h.

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace tarvo {

class frmAcqComment : public QDialog {
    Q_OBJECT

public:
    static constexpr int kMaxLength = 500;

    explicit frmAcqComment(QWidget *parent = nullptr);

    // False: the start comment; true: the end comment. Set before showing.
    bool endComment = false;

    // Empties the comment asked for and shows the dialog modally (through
    // the dialog seam); returns the dialog's result code.
    int ShowModal();

    QLineEdit *txtComment = nullptr;
    QPushButton *cmdConfirm = nullptr;
    QPushButton *cmdCancel = nullptr;

private:
    void confirm();
};

// Asks for one comment and returns it (empty after Cancel).
QString AskAcqComment(bool endComment, QWidget *parent = nullptr);

} // namespace tarvo
