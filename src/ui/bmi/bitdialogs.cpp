/*
 * Builds two modal dialogs that show the low eight bits of a value as display-only check boxes,
 * each beside a fixed-width label telling what its bit means. Both constructors lay out rows from
 * bit 7 at the top to bit 0 at the bottom. Form_Activate passes the dialog's decimal tag through
 * ShowBits; the caller runs it once before exec, and showEvent runs it again. ShowOcvStatus and
 * ShowPt1000 build a dialog on the stack, set the tag from the value and run it modally through
 * DialogSeam; ShowPt1000 then returns false only when Cancel was pressed.
 */
#include "ui/bmi/bitdialogs.h"

#include "core/seams.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// The labels are this wide, so the runs of blanks in their texts push the
// explanation onto the second line.
constexpr int kLabelWidthPx = 330;

// Entry i labels bit i; the constructor reads the entries backwards so bit 7 sits on row 0.
const char *const kOcvLabels[8] = {
    "bit0: just one broken cell ?                  OCV decreased of more than 2V",
    "bit1:OCV(smlt eqz) decreased?           inconsistent data",
    "bit2: Check Number Failed Cell ?        OCV from simultaneous eqz and discharge at 80% with heater produced "
    "different Failed Cell;  difference > 1",
    "bit3: electronic SOC too high?             Knee start at soc > 30%",
    "bit4: broken string or high resistance? EOC - knee < 50%",
    "bit5: OCV too low or high?                   OCV< \"Disc.Relay open due to Tbatt.low OCV<2,2V/c e FC-5%(FC "
    "lower or overdischarge)  OR OCV>2,9V/c e                                                               "
    "FC+10%(overcharge)",
    "bit6: broken string or high resistance? Ich <2A/s @ soc<80% during charge->Recovery charge suggested",
    "bit7: EOC problem?                             Setting of EOC delaied even if Internal Res >= 180mOHM/c "
    "because of OCV < 2,58V/c",
};

const char *const kPtLabels[8] = {
    "bit0",
    "bit1",
    "bit2 sensor T1 disabled--> in sw T2 used also as T1         (no x Mix battery )",
    "bit3 sensor T2 disabled-->  in sw T1 used also as T2            no x Mix battery)",
    "bit4     T1 sensor broken (short or opened)",
    "bit5    T2 sensor broken (short or opened)",
    "bit6     T1 and T2 Swapped by sw",
    "bit7    ZERO",
};

// Written with \r\n line ends; the constructor turns them into \n before putting the text in the
// read-only box.
const char *const kPtWarning = "WARNING: \r\n"
                               "MODIFY ONLY WITH KELMOA AUTHORISATION\r\n"
                               "Example: T1  T2 usage\r\n"
                               "PT1000 in middle\r\n"
                               "   \tboth active, both middle\t\t00\r\n"
                               "   \tT2 disabled, both middle\t\t08\r\n"
                               "   \tT1 disabled, both middle\t\t04\r\n"
                               "   \tT1 detected broken\t\t10\r\n"
                               "PT1000 in front\r\n"
                               "   \tboth active, both front\t\t02\r\n"
                               "   \tT2 disabled, both front\t\t0A\r\n"
                               "   \tT1 disabled, both front\t\t06\r\n"
                               "   \tT1 detected broken\t\t12\r\n"
                               "PT1000 in mix\r\n"
                               "   \tboth active, mix position\t\t01\r\n"
                               "   \tT1 and T2 can not be disabled\r\n"
                               "Only if no broken or disabled sensor\r\n"
                               "   \tSwap T1 and T2\t\t4X";

QLabel *bitLabel(const char *text, QWidget *parent)
{
    // Decoded as Latin-1; with word wrap on and the width fixed, text beyond the width moves to
    // the next line.
    auto *label = new QLabel(QString::fromLatin1(text), parent);
    label->setWordWrap(true);
    label->setFixedWidth(kLabelWidthPx);
    return label;
}

QCheckBox *displayBox(QWidget *parent)
{
    auto *box = new QCheckBox(parent);
    // Shows the bit only: neither mouse nor keys change it.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    // With no focus, Tab never reaches the box either, so the space bar cannot toggle it.
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

} // namespace

bool DialogBitSet(int bit, long long value)
{
    // Bits outside 0..15 answer false before any shift; e.g. value 10 (binary 1010) has bit 3 set
    // and bit 2 clear.
    if (bit < 0 || bit > 15)
        return false;
    return (value & (1LL << bit)) != 0;
}

void ShowBits(const std::array<QCheckBox *, 8> &boxes, const QString &tag)
{
    bool ok = false;
    // Blanks around the number are cut before parsing; text that does not parse, such as an empty
    // tag, counts as 0 and clears all eight boxes.
    long long value = tag.trimmed().toLongLong(&ok);
    if (!ok)
        value = 0;
    // Only the low 32 bits are kept, as a signed number; the boxes look at bits 0..7 alone, so
    // e.g. -1 ticks all eight.
    value = static_cast<std::int32_t>(value);
    for (int bit = 7; bit >= 0; --bit)
        boxes[std::size_t(bit)]->setChecked(DialogBitSet(bit, value));
}

// ---- frmOCVstatus ---------------------------------------------------------------

frmOCVstatus::frmOCVstatus(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("OCV status..."));
    auto *grid = new QGridLayout;
    for (int bit = 7; bit >= 0; --bit) {
        // Bit 7 goes to row 0 and bit 0 to row 7.
        const int row = 7 - bit;
        Check1[std::size_t(bit)] = displayBox(this);
        Label[std::size_t(bit)] = bitLabel(kOcvLabels[bit], this);
        // Top alignment keeps the box level with the first line of a label that wraps.
        grid->addWidget(Check1[std::size_t(bit)], row, 0, Qt::AlignTop);
        grid->addWidget(Label[std::size_t(bit)], row, 1);
    }
    Command1 = new QPushButton(QStringLiteral("&Ok"), this);
    // Enter presses Ok, which accepts the dialog.
    Command1->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    connect(Command1, &QPushButton::clicked, this, &frmOCVstatus::Command1_Click);
}

void frmOCVstatus::Form_Activate() { ShowBits(Check1, m_tag); }

void frmOCVstatus::Command1_Click() { accept(); }

void frmOCVstatus::showEvent(QShowEvent *event)
{
    // The base handler runs first; the boxes are then ticked again from the tag on every show.
    QDialog::showEvent(event);
    Form_Activate();
}

// ---- frmPT1000 -------------------------------------------------------------------

frmPT1000::frmPT1000(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral(" PT1000 INFORMATION "));
    auto *grid = new QGridLayout;
    for (int bit = 7; bit >= 0; --bit) {
        const int row = 7 - bit;
        Check1PT[std::size_t(bit)] = displayBox(this);
        Label[std::size_t(bit)] = bitLabel(kPtLabels[bit], this);
        grid->addWidget(Check1PT[std::size_t(bit)], row, 0, Qt::AlignTop);
        grid->addWidget(Label[std::size_t(bit)], row, 1);
    }
    // The sensor positions that bits 1 and 0 select.
    auto *legend = new QLabel(QStringLiteral("bit 1    bit 0        T1       T2\n"
                                             "0         0                centre  centre\n"
                                             "0         1                centre   front\n"
                                             "1         0                 front     front"),
                              this);
    // Rows 6 and 7 hold bits 1 and 0, so the legend spans those two rows in a third column beside
    // them.
    grid->addWidget(legend, 6, 2, 2, 1);

    Text1 = new QPlainTextEdit(this);
    Text1->setReadOnly(true);
    Text1->setPlainText(QString::fromLatin1(kPtWarning).replace(QLatin1String("\r\n"), QLatin1String("\n")));

    ModifyButton = new QPushButton(QStringLiteral("&Modify"), this);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ModifyButton);
    buttons->addWidget(CancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(Text1);
    layout->addLayout(buttons);
    connect(ModifyButton, &QPushButton::clicked, this, &frmPT1000::ModifyButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &frmPT1000::CancelButton_Click);
}

void frmPT1000::Form_Activate() { ShowBits(Check1PT, m_tag); }

void frmPT1000::ModifyButton_Click() { accept(); }

void frmPT1000::CancelButton_Click()
{
    // The only place m_continue turns false; Modify, the close box and Escape all leave it true.
    m_continue = false;
    reject();
}

void frmPT1000::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Form_Activate();
}

// ---- Callers ---------------------------------------------------------------------

void ShowOcvStatus(long long value, QWidget *parent)
{
    // Lives on the stack and goes away when the function returns.
    frmOCVstatus dialog(parent);
    dialog.setTag(QString::number(value));
    // Ticks the boxes before exec; showEvent ticks them again from the same tag, with the same
    // result.
    dialog.Form_Activate();
    DialogSeam().execDialog(dialog);
}

bool ShowPt1000(long long value, QWidget *parent)
{
    frmPT1000 dialog(parent);
    dialog.setTag(QString::number(value));
    dialog.Form_Activate();
    DialogSeam().execDialog(dialog);
    // Read after exec returns; false only if Cancel closed the dialog.
    return dialog.EditContinue();
}

} // namespace tarvo
