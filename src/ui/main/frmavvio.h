#pragma once
// The start window: shown at start-up, during the shut-down and as the About
// window. Its labels carry the program title, the makers and the program's
// revision; its Ok button closes and unloads it.

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tarvo {

class frmAvvio : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRevision = 6;

    explicit frmAvvio(QWidget *parent = nullptr);

    // Fills lblTitolo, lblInfos and lblRevision (the others are fixed).
    void FillLabels();
    // Places the window in the middle of `area` (its whole rectangle), or of
    // the primary screen when there is none.
    void CentreOver(const QWidget *area);

    void cmdOk_Click();

    QLabel *z1 = nullptr;
    QLabel *lblTitolo = nullptr;
    QLabel *lblInfos = nullptr;
    QLabel *lblRevision = nullptr;
    QLabel *lblSottoTitolo = nullptr;
    QPlainTextEdit *Text1 = nullptr;
    QPushButton *cmdOk = nullptr;
};

// The one start window, loaded over `parent` when first referred to.
frmAvvio &StartForm(QWidget *parent = nullptr);
bool StartFormLoaded();
void UnloadStartForm();

} // namespace tarvo
