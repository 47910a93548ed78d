// The value entry dialog: its masks, caption and starting text by format, its
// refusals on Write, and the two bit-status dialogs.
#include "ui/bmi/bitdialogs.h"
#include "ui/bmi/frminput.h"

#include "core/globals.h"
#include "model/bmivar.h"
#include "common/testsupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Builds a new definition with only the fields the setup and the dialog read. Bounds and divisor
// of 0 are the cases where the tests expect the type's own bound to be used. The default handle
// 463 is the one every plain case below uses.
std::shared_ptr<clsBMIvar> variable(std::int16_t type, const char *format, double lower = 0, double upper = 0,
                                    double div = 0, std::int32_t handle = 463)
{
    // Each call makes a new object, so a test that changes the bounds or BMIvarNhandle of one
    // definition leaves the others as built.
    auto v = std::make_shared<clsBMIvar>();
    v->BMIvarName = QStringLiteral("Var");
    v->BMIvarHandle = handle;
    v->BMIvarType = type;
    v->BMIvarFormat = QString::fromLatin1(format);
    v->BMIvarLowerRange = lower;
    v->BMIvarUpperRange = upper;
    v->BMIvarDivTo = div;
    return v;
}

// The starting text is the cell text padded with leading zeros to the mask's digit count, so "25"
// under "+###" starts as "025" and "7" under "#####" as "00007". HEX drops the cell's trailing H
// and pads to two digits for type 2, four for types 4 and 6, and eight for type 10.
TEST(InputSetup, MasksByFormatAndBounds)
{
    // Each row gives the type code, format, lower and upper bound, divisor and the cell's shown
    // text, then the expected mask, fixed-length flag and starting text. In the third row, -400
    // and 1200 divided by 10 become -40 and 120, the same bounds as the first row. So it gets the
    // same two integer places, plus the one decimal of "#0.0".
    const struct {
        std::int16_t type;
        const char *format;
        double lower, upper, div;
        const char *cell;
        const char *mask;
        bool fixed;
        const char *first;
    } cases[] = {
        {4, "", -40, 120, 0, "25", "+##", false, "25"}, // no three-digit value fits
        {4, "", -400, 120, 0, "25", "+###", false, "025"},
        {4, "#0.0", -400, 1200, 10, "12.5", "+##.#", false, "12.5"}, // bounds in engineering units
        {6, "", 0, 0, 0, "7", "#####", false, "00007"}, // bounds 0/0: the type's 65535
        {2, "WEEKS", 0, 255, 0, "0042", "####", true, "0042"},
        {6, "TIME24", 0, 0, 0, "01:30:00", "##:##:##", true, "01:30:00"},
        {6, "DAYS", 0, 0, 0, "01 005", "## ###", true, "01 005"},
        {2, "HEX", 0, 0, 0, "1FH", "$$", false, "1F"},
        {4, "HEX", 0, 0, 0, "001FH", "$$$$", false, "001F"},
        {6, "HEX", 0, 0, 0, "001FH", "$$$$", false, "001F"},
        {10, "HEX", 0, 0, 0, "0000001FH", "$$$$$$$$", false, "0000001F"},
        {0, "BOOL", 0, 0, 0, "TRUE", "BOOL", false, "TRUE"},
    };
    for (const auto &c : cases) {
        // The trace names the format and the expected mask, since several rows share a type.
        SCOPED_TRACE(std::string(c.format) + " " + c.mask);
        auto v = variable(c.type, c.format, c.lower, c.upper, c.div);
        // The setup works from the text the table cell shows, trailing H included for HEX, not
        // from a raw value.
        const InputSetup s = InputSetupFor(*v, QString::fromLatin1(c.cell));
        EXPECT_EQ(s.mask, QString::fromLatin1(c.mask));
        EXPECT_EQ(s.fixedLength, c.fixed);
        EXPECT_EQ(s.firstText, QString::fromLatin1(c.first));
    }
}

TEST(InputSetup, DescriptionDefaultBoundAndComposites)
{
    // For type 4 with bounds 0/0, the setup writes the type's bound into the definition itself.
    // The description's format then has five places, one per digit of 32767.
    auto v = variable(4, "");
    const InputSetup s = InputSetupFor(*v, QStringLiteral("5"));
    EXPECT_EQ(v->BMIvarUpperRange, 32767); // kept in the definition
    EXPECT_EQ(s.description, QStringLiteral("Var [format: '#####'    min: 0    max: 32767]"));

    // Handle 61 is the only case here that turns on the wide dialog and appends the eeprom note
    // after the closing bracket.
    auto wide = variable(2, "", 0, 100, 0, 61);
    const InputSetup w = InputSetupFor(*wide, QStringLiteral("5"));
    EXPECT_TRUE(w.wide);
    EXPECT_TRUE(w.description.endsWith(QStringLiteral("] execute BMI->Update Constants to store change in eeprom")));

    // With BMIvarNhandle 4 on handle 368, the mask is built from the cell text: each digit becomes
    // '#' while 'X' and '.' are kept. So "30X12008.77" gives "##X#####.##", of fixed length.
    auto id = variable(2, "", 0, 0, 0, 368);
    id->BMIvarNhandle = 4;
    const InputSetup i = InputSetupFor(*id, QStringLiteral("30X12008.77"));
    EXPECT_EQ(i.mask, QStringLiteral("##X#####.##"));
    EXPECT_TRUE(i.fixedLength);
    EXPECT_EQ(id->BMIvarUpperRange, 0); // composites keep their bounds

    // Handle 373 with BMIvarNhandle 1 is still type 2, yet its description shows a maximum of
    // 65535 rather than the byte's 255 seen in ControlsAndCancel.
    auto serial = variable(2, "", 0, 0, 0, 373);
    serial->BMIvarNhandle = 1;
    EXPECT_EQ(InputSetupFor(*serial, QStringLiteral("1")).description,
              QStringLiteral("Var [format: '#####'    min: 0    max: 65535]"));
    // Handle 375 with BMIvarNhandle 2 takes its mask from the cell text in the same way, keeping
    // the date's slashes.
    auto date = variable(2, "", 0, 0, 0, 375);
    date->BMIvarNhandle = 2;
    EXPECT_EQ(InputSetupFor(*date, QStringLiteral("01/02/10")).mask, QStringLiteral("##/##/##"));

    // Nothing but the name: the empty brackets go.
    auto plain = variable(0, "BOOL");
    EXPECT_EQ(InputSetupFor(*plain, QStringLiteral("TRUE")).description, QStringLiteral("Var"));
}

// Each test drives a real frmInput and reads refusals back as message texts.
class EntryDialog : public ::testing::Test {
protected:
    // Types `text` and presses Write; answers the dialog's tag.
    QString write(const std::shared_ptr<clsBMIvar> &v, const QString &cell, const QString &text)
    {
        // The tag is set before PrepareInput because PrepareInput builds the mask, title and
        // starting text from it. The typed text then replaces that starting text.
        frmInput input(v);
        input.setTag(cell);
        input.PrepareInput();
        input.txtVal->setText(text);
        input.cmdWrite_Click();
        // The tag turns to "WRITE" only when the entry is accepted; a refusal leaves the tag as it
        // was.
        return input.tag();
    }
    // Returns the texts of the messages shown since the last call and empties the record, so each
    // check sees only its own case.
    QStringList shown()
    {
        QStringList out;
        for (const auto &m : dialogs->shown)
            out << m.text;
        dialogs->shown.clear();
        return out;
    }
    // Holds the record of shown messages that shown() reads and empties.
    ScopedDialogs dialogs;
};

TEST_F(EntryDialog, RefusalsKeepTheDialogOpen)
{
    const QString wrongFormat = QStringLiteral("Wrong value! You have to respect the input format.");
    const QString outOfRange = QStringLiteral("Input value out of range!");
    // "fixed" marks entries shorter than a fixed-length mask, such as "042" against "####" or
    // "1:30:00" against "##:##:##". "range" marks text that fits the mask but not the bounds: 70
    // minutes, -41 below -40, or FFFF, which is 65535, above a byte's 255.
    const struct {
        std::int16_t type;
        const char *format;
        double lower, upper;
        const char *text;
        const char *refusal; // nullptr: written
    } cases[] = {
        {2, "WEEKS", 0, 0, "042", "fixed"},   {2, "WEEKS", 0, 0, "0042", nullptr},
        {6, "TIME24", 0, 0, "1:30:00", "fixed"}, {6, "TIME24", 0, 0, "01:30:00", nullptr},
        {6, "TIME24", 0, 0, "01:70:00", "range"},
        {4, "", 0, 0, "40000", "range"},      // beyond the type's default bound
        {4, "", -40, 120, "-41", "range"},    {4, "", -40, 120, "-40", nullptr},
        {2, "HEX", 0, 0, "FFFF", "range"},    {2, "HEX", 0, 0, "FF", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The starting cell "0" has no effect here, because write() overwrites the entry before
        // pressing Write.
        const QString tag = write(variable(c.type, c.format, c.lower, c.upper), QStringLiteral("0"),
                                  QString::fromLatin1(c.text));
        if (!c.refusal) {
            EXPECT_EQ(tag, QStringLiteral("WRITE"));
            EXPECT_TRUE(shown().isEmpty());
        } else {
            EXPECT_NE(tag, QStringLiteral("WRITE"));
            // Each refusal shows exactly one message, and its text separates the format refusal
            // from the range one.
            EXPECT_EQ(shown(), QStringList{QString::fromLatin1(c.refusal) == QLatin1String("fixed") ? wrongFormat
                                                                                                   : outOfRange});
        }
    }
    // A battery serial beyond two bytes is not wrapped.
    auto serial = variable(2, "", 0, 0, 0, 373);
    serial->BMIvarNhandle = 1;
    // 70000 is above 65535. Taken modulo 65536 it would be 4464, which fits, so this refusal shows
    // that no wrapping takes place.
    EXPECT_NE(write(serial, QStringLiteral("1"), QStringLiteral("70000")), QStringLiteral("WRITE"));
    EXPECT_EQ(shown(), QStringList{outOfRange});
}

TEST_F(EntryDialog, ControlsAndCancel)
{
    // Type 2 with bounds 0/0 takes 255 as its maximum, giving three places, so "5" starts as
    // "005".
    frmInput input(variable(2, ""));
    input.setTag(QStringLiteral("5"));
    input.PrepareInput();
    EXPECT_EQ(input.Check1->text(), QStringLiteral("Write in all BMIs; not Allowed for  all variables"));
    EXPECT_TRUE(input.cmdWrite->isDefault());
    // The window title is the description with one leading space.
    EXPECT_EQ(input.windowTitle(), QStringLiteral(" Var [format: '###'    min: 0    max: 255]"));
    EXPECT_EQ(input.txtVal->text(), QStringLiteral("005"));
    // Cancel sets the tag to "CANCEL" and shows no message.
    input.cmdCancel_Click();
    EXPECT_EQ(input.tag(), QStringLiteral("CANCEL"));
}

// ---- Bit dialogs ------------------------------------------------------------------

std::vector<int> ticked(const std::array<QCheckBox *, 8> &boxes)
{
    // Bit i goes into the result when box i is checked; the box index is the bit position.
    std::vector<int> out;
    for (int bit = 0; bit < 8; ++bit)
        if (boxes[std::size_t(bit)]->isChecked())
            out.push_back(bit);
    return out;
}

TEST(BitDialogs, ShowTheLowEightBits)
{
    frmOCVstatus ocv;
    // 0x8A is 1000 1010 in binary, so bits 1, 3 and 7 are ticked.
    ocv.setTag(QString::number(0x8A));
    // Form_Activate reads the tag as a number and sets each box from one bit of it.
    ocv.Form_Activate();
    EXPECT_EQ(ticked(ocv.Check1), (std::vector<int>{1, 3, 7}));
    // Activating again with a new tag also clears the boxes set before. Only bits 0 and 2 of the
    // low byte 0x05 stay ticked.
    ocv.setTag(QString::number(0x1FF00 | 0x05)); // bits above 7 are not shown
    ocv.Form_Activate();
    EXPECT_EQ(ticked(ocv.Check1), (std::vector<int>{0, 2}));
    EXPECT_EQ(ocv.windowTitle(), QStringLiteral("OCV status..."));

    frmPT1000 pt;
    // 0x42 is 0100 0010, so bits 1 and 6 are ticked.
    pt.setTag(QString::number(0x42));
    pt.Form_Activate();
    EXPECT_EQ(ticked(pt.Check1PT), (std::vector<int>{1, 6}));
    EXPECT_EQ(pt.windowTitle(), QStringLiteral(" PT1000 INFORMATION "));
    EXPECT_TRUE(pt.Text1->isReadOnly());
    EXPECT_TRUE(pt.Text1->toPlainText().startsWith(QStringLiteral("WARNING: \nMODIFY ONLY WITH KELMOA AUTHORISATION")));
}

TEST(BitDialogs, OnlyCancelDropsTheEdit)
{
    ScopedDialogs dialogs;
    // The lambda stands in for running the dialog, and its return value is taken as the dialog's
    // result. The cast assumes the only dialog opened is the PT1000 one.
    dialogs->onDialog = [](QDialog &d) {
        auto *pt = dynamic_cast<frmPT1000 *>(&d);
        pt->CancelButton_Click();
        return pt->result();
    };
    // Only the Cancel button makes ShowPt1000 report false.
    EXPECT_FALSE(ShowPt1000(0x42));
    dialogs->onDialog = [](QDialog &d) {
        dynamic_cast<frmPT1000 *>(&d)->ModifyButton_Click();
        return 1;
    };
    // Modify and a plain close with result 0 both report true.
    EXPECT_TRUE(ShowPt1000(0x42));
    dialogs->onDialog = [](QDialog &) { return 0; }; // closed by its title bar
    EXPECT_TRUE(ShowPt1000(0x42));
}

} // namespace
