/*
 * Prepares and runs the value entry dialog for one BMI variable. InputSetupFor works out the edit
 * mask, whether the length is fixed, the caption with its bounds, and the starting text. It goes
 * by the variable's format, or by its handle when BMIvarNhandle is 1 or more. frmInput applies
 * that setup once through PrepareInput, at the first show or at a Write that comes earlier. The
 * tag carries the cell text in and the outcome ("WRITE" or "CANCEL") out; a successful Write also
 * stores the raw value.
 */
#include "ui/bmi/frminput.h"

#include "core/seams.h"
#include "model/bmivar.h"
#include "model/edit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// Dialog sizes in twips, turned into pixels at 1440 twips per inch of horizontal logical DPI.
constexpr int kMinWidthTwips = 2655;
constexpr int kHeightTwips = 1575;
constexpr int kWideTwips = 11000;
// The handle whose edit reminds the user to store the constants.
constexpr std::int32_t kHandleWide = 61;

// E.g. at 96 dpi, 2655 twips give 2655 * 96 / 1440 = 177 pixels.
int twipsToPx(const QWidget *w, int twips) { return int(std::lround(double(twips) * w->logicalDpiX() / 1440.0)); }

// Truncates toward zero and prints no decimals. The zero test turns -0.0 (from e.g. -0.4) into 0,
// so no stray '-' reaches NumericMask's sign test.
QString integerText(double value)
{
    const double whole = std::trunc(value);
    return QString::number(whole == 0 ? 0.0 : whole, 'f', 0);
}

} // namespace

QString NumericMask(double lowerEng, double upperEng, const QString &format, const QString &cellText)
{
    const QString lo = integerText(lowerEng);
    const QString hi = integerText(upperEng);
    // A sign in either bound adds '+' to the mask and takes one from the digit count, because the
    // signed text counts its '-'. E.g. -100..250 gives "-100" and "250", hence 3 digits and
    // "+###".
    const bool sign = lo.contains(QLatin1Char('-')) || lo.contains(QLatin1Char('+')) ||
                      hi.contains(QLatin1Char('-')) || hi.contains(QLatin1Char('+'));
    qsizetype digits = std::max(lo.size(), hi.size());
    if (sign)
        --digits;
    QString mask = (sign ? QStringLiteral("+") : QString()) + QString(std::max<qsizetype>(digits, 0), QLatin1Char('#'));
    // Decimal places come from the format after its last '.'; e.g. format "0.00" with cell "12.50"
    // turns "+###" into "+###.##".
    const qsizetype dot = format.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        mask += cellText.contains(QLatin1Char('.')) ? QLatin1Char('.') : QLatin1Char(',');
        mask += QString(format.size() - dot - 1, QLatin1Char('#'));
    }
    return mask;
}

InputSetup InputSetupFor(clsBMIvar &var, const QString &cellText)
{
    InputSetup s;
    QString d = var.BMIvarName + QStringLiteral(" [");
    const QString &f = var.BMIvarFormat;
    auto is = [&f](const char *keyword) { return f == QLatin1String(keyword); };

    // With BMIvarNhandle below 1 the mask comes from the format; otherwise it comes from the
    // handle, and the cell text is kept as it is.
    if (var.BMIvarNhandle < 1) {
        if (var.BMIvarLowerRange == 0 && var.BMIvarUpperRange == 0) {
            if (const auto top = clsBMIvar::TypeMaximum(var.BMIvarType))
                var.BMIvarUpperRange = *top;
        }
        double lowerEng = var.BMIvarLowerRange;
        double upperEng = var.BMIvarUpperRange;
        // Engineering units serve only to size the numeric mask; s.lower and s.upper keep the raw
        // bounds.
        var.RawToEng(lowerEng);
        var.RawToEng(upperEng);

        s.firstText = cellText;
        if (is("BOOL")) {
            s.mask = QStringLiteral("BOOL");
        } else if (is("TIME24")) {
            s.mask = QStringLiteral("##:##:##");
            d += QStringLiteral("format: 'hh:mm:ss'");
            s.fixedLength = true;
        } else if (is("SECONDS")) {
            s.mask = QStringLiteral("## ### ##:##:##");
            d += QStringLiteral("format: 'yy ddd hh:mm:ss'");
            // The time formats convert the cell into edit form; a cell that cannot be converted
            // starts the box empty.
            s.firstText = DurationToEditText(cellText).value_or(QString());
            s.fixedLength = true;
        } else if (is("HOURS")) {
            s.mask = QStringLiteral("### ##");
            d += QStringLiteral("format: 'ddd hh'");
            s.firstText = HoursToEditText(cellText).value_or(QString());
            s.fixedLength = true;
        } else if (is("WEEKS")) {
            s.mask = QStringLiteral("####");
            d += QStringLiteral("format: 'dddd'");
            s.firstText = DaysToEditText(cellText);
            s.fixedLength = true;
        } else if (is("DAYS")) {
            s.mask = QStringLiteral("## ###");
            d += QStringLiteral("format: 'yy ddd'");
            s.firstText = DaysToEditText(cellText);
            s.fixedLength = true;
        } else if (is("ONLY DAYS")) {
            s.mask = QStringLiteral("#####");
            d += QStringLiteral("Days") + QStringLiteral(" format: '") + s.mask + QLatin1Char('\'');
            s.fixedLength = true;
        } else if (is("HEX")) {
            const int digits = var.BMIvarType == 2 ? 2 : (var.BMIvarType == 4 || var.BMIvarType == 6) ? 4 : 8;
            s.mask = QString(digits, QLatin1Char('$'));
            d += QStringLiteral("format: 'HEX'");
            // The starting text drops the cell's last character.
            s.firstText = cellText.left(cellText.size() - 1);
        } else {
            s.mask = NumericMask(lowerEng, upperEng, f, cellText);
            d += QStringLiteral("format: '") + s.mask + QLatin1Char('\'');
            // When EditTextToValue gives no text, the box starts empty.
            s.firstText = EditTextToValue(cellText, s.mask).value_or(QString());
        }

        s.lower = var.BMIvarLowerRange;
        s.upper = var.BMIvarUpperRange;
        // Bounds appear only for a non-empty range, written through BuildOutput as the cell would
        // show them. A bound that Fixed4 cannot hold shows as the output of 0.
        if (s.upper > s.lower) {
            d += QStringLiteral("    min: ") + var.BuildOutput(Fixed4::fromDouble(s.lower).value_or(Fixed4(0))).value_or(QString()) +
                 QStringLiteral("    max: ") + var.BuildOutput(Fixed4::fromDouble(s.upper).value_or(Fixed4(0))).value_or(QString());
        }
    } else {
        s.firstText = cellText;
        switch (var.BMIvarHandle) {
        case 368:
            s.mask = QStringLiteral("##X#####.##");
            d += QStringLiteral("format: 'aaXbccdd.ee'    min: 00X00000.00    max: 99X99999.99");
            s.fixedLength = true;
            break;
        case 373:
            s.mask = QStringLiteral("#####");
            d += QStringLiteral("format: '#####'    min: 0    max: 65535");
            break;
        case 375:
        case 637:
            s.mask = QStringLiteral("##/##/##");
            d += QStringLiteral("format: 'dd/mm/yy' (date)");
            s.fixedLength = true;
            break;
        // An unlisted handle gets no mask and no format text.
        default:
            break;
        }
    }

    d += QLatin1Char(']');
    if (var.BMIvarHandle == kHandleWide) {
        s.wide = true;
        d += QStringLiteral(" execute BMI->Update Constants to store change in eeprom");
    }
    // E.g. "Speed [" plus "]" gives "Speed []"; chop(3) also removes the space, leaving "Speed". A
    // wide description ends in other text, so it is never chopped.
    if (d.endsWith(QLatin1String("[]")))
        d.chop(3);
    s.description = d;
    return s;
}

// ---- The dialog -------------------------------------------------------------------

frmInput::frmInput(std::shared_ptr<clsBMIvar> var, QWidget *parent) : QDialog(parent), m_var(std::move(var))
{
    txtVal = new QLineEdit(this);
    Check1 = new QCheckBox(QStringLiteral("Write in all BMIs; not Allowed for  all variables"), this);
    cmdWrite = new QPushButton(QStringLiteral("&Write"), this);
    cmdWrite->setToolTip(QStringLiteral("confirms the editing (also RETURN key)"));
    cmdWrite->setDefault(true);
    cmdWrite->setAutoDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setToolTip(QStringLiteral("leaves the editing (also ESC key)"));
    cmdCancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Check1);
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdWrite);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtVal);
    layout->addLayout(buttons);

    // Starts with an empty mask; PrepareInput sets the real one, because the setup needs the cell
    // text that arrives through setTag.
    m_filter = new MaskFilter(QString(), txtVal);
    connect(cmdWrite, &QPushButton::clicked, this, &frmInput::cmdWrite_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmInput::cmdCancel_Click);
    // Empty until the caller puts the trimmed cell text in with setTag.
    m_tag = QString();
}

void frmInput::PrepareInput()
{
    // The guard makes the setup run once, whether the first call comes from the show or from
    // Write. Without a variable nothing is prepared.
    if (m_prepared || !m_var)
        return;
    m_prepared = true;
    m_setup = InputSetupFor(*m_var, m_tag);
    m_filter->setMask(m_setup.mask);
    setMinimumWidth(twipsToPx(this, m_setup.wide ? kWideTwips : kMinWidthTwips));
    if (m_setup.wide)
        resize(twipsToPx(this, kWideTwips), height());
    // The minimum height is the smaller of 1575 twips and the layout's preferred height.
    setMinimumHeight(std::min(twipsToPx(this, kHeightTwips), sizeHint().height()));
    setWindowTitle(QLatin1Char(' ') + m_setup.description);
    txtVal->setToolTip(m_setup.description);
    txtVal->setText(m_setup.firstText);
    txtVal->selectAll();
    txtVal->setFocus();
}

void frmInput::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    PrepareInput();
}

void frmInput::cmdWrite_Click()
{
    // A Write that comes before any show still checks against the real mask.
    PrepareInput();
    const QString text = txtVal->text();
    // E.g. the mask "##:##:##" needs exactly eight characters, so "1:2:3" is refused.
    if (m_setup.fixedLength && text.size() != m_setup.mask.size()) {
        MsgBox(QStringLiteral("Wrong value! You have to respect the input format."), MsgIcon::Error);
        return;
    }
    // Without a variable every text counts as out of range.
    const auto value = m_var ? EditedValueInRange(*m_var, text) : std::nullopt;
    if (!value) {
        MsgBox(QStringLiteral("Input value out of range!"), MsgIcon::Error);
        txtVal->selectAll();
        txtVal->setFocus();
        return;
    }
    m_value = value;
    // The tag now holds the outcome in place of the cell text.
    m_tag = QStringLiteral("WRITE");
    accept();
}

void frmInput::cmdCancel_Click()
{
    m_tag = QStringLiteral("CANCEL");
    QDialog::reject();
}

// Escape goes through cmdCancel_Click, so it also leaves "CANCEL"; cmdCancel_Click calls the base
// reject, so this does not recurse.
void frmInput::reject() { cmdCancel_Click(); }

} // namespace tarvo
