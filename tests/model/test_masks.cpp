// Edit masks driven by real key sequences on a line edit.
#include "model/edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QtTest/QTest>

using namespace tarvo;

namespace {

// Holds a line edit and the filter built on it; `edit` is declared before `filter`, so it already
// exists when the initializer passes its address. The caret is put at the end of the start text,
// so typed keys append unless a test moves it.
struct Box {
    QLineEdit edit;
    MaskFilter *filter;
    explicit Box(const char *mask, const char *text = "") : filter(new MaskFilter(QString::fromLatin1(mask), &edit))
    {
        edit.setText(QString::fromLatin1(text));
        edit.setCursorPosition(int(edit.text().size()));
    }
};

struct TypingCase {
    const char *mask;
    const char *start;
    bool selectAll;
    const char *keys;
    const char *result;
};

// Lets gtest print a failing parameter as its mask, start text and keys; `selectAll` and the
// expected result are not printed.
std::ostream &operator<<(std::ostream &os, const TypingCase &c)
{
    return os << "mask \"" << c.mask << "\" start \"" << c.start << "\" keys \"" << c.keys << '"';
}

class MaskTyping : public ::testing::TestWithParam<TypingCase> {};

TEST_P(MaskTyping, KeysAreFilteredByPosition)
{
    const auto c = GetParam();
    Box box(c.mask, c.start);
    // With the whole text selected, the first accepted key replaces it all, and a refused key
    // still leaves the selection deleted ("x" ends as "").
    if (c.selectAll)
        box.edit.selectAll();
    // Each character is sent as its own key press, so each one is checked against the mask
    // character at the caret at that moment.
    QTest::keyClicks(&box.edit, QString::fromLatin1(c.keys));
    EXPECT_EQ(box.edit.text(), QString::fromLatin1(c.result));
}

// Example: "123" on "##:##:##" gives "12" because position 2 holds ":" and refuses "3". The "+##"
// cases show position 0 takes "+" or "-" but not a digit, and the empty mask refuses every key.
INSTANTIATE_TEST_SUITE_P(
    Masks, MaskTyping,
    ::testing::Values(
        TypingCase{"##:##:##", "", false, "1", "1"},
        TypingCase{"##:##:##", "", false, "12:34:56", "12:34:56"},
        TypingCase{"##:##:##", "", false, "123", "12"},        // a digit where ":" belongs
        TypingCase{"##:##:##", "", false, "1a2", "12"},        // a letter
        TypingCase{"##:##:##", "12:34:56", false, "7", "12:34:56"},  // a ninth character
        TypingCase{"##:##:##", "12:34:56", true, "9", "9"},    // replaces the whole text
        TypingCase{"##:##:##", "12:34:56", true, "x", ""},     // emptied, then refused
        TypingCase{"@@", "", false, "aZ1", "aZ"},              // letters stay as typed
        TypingCase{"+##", "", false, "1", ""}, TypingCase{"+##", "", false, "-12", "-12"},
        TypingCase{"+##", "", false, "+7", "+7"},
        TypingCase{"$$$$", "", false, "0fAg", "0fA"},
        TypingCase{"##X#####.##", "", false, "30X12008.77", "30X12008.77"},
        TypingCase{"##X#####.##", "", false, "30x", "30"},     // fixed characters match exactly
        TypingCase{"## ###", "", false, "01 005", "01 005"},
        TypingCase{"", "", false, "1", ""}));

TEST(MaskKeys, InsertInsideTheText)
{
    Box box("#####");
    QTest::keyClicks(&box.edit, QStringLiteral("13"));
    // The caret moves from 2 to 1, so "2" is checked against the "#" at position 1 and inserted
    // there, giving "123" with the caret at 2.
    QTest::keyClick(&box.edit, Qt::Key_Left);  // keys that type nothing reach the box
    QTest::keyClicks(&box.edit, QStringLiteral("2"));
    EXPECT_EQ(box.edit.text(), QStringLiteral("123"));
    EXPECT_EQ(box.edit.cursorPosition(), 2);
    // The mask character at the caret decides, not the one at the end.
    Box time("##:##");
    QTest::keyClicks(&time.edit, QStringLiteral("12"));
    QTest::keyClick(&time.edit, Qt::Key_Left);
    // At position 1 the mask holds "#", so ":" is refused; after End the caret is at 2, where the
    // mask's ":" accepts it.
    QTest::keyClicks(&time.edit, QStringLiteral(":"));
    EXPECT_EQ(time.edit.text(), QStringLiteral("12"));
    QTest::keyClick(&time.edit, Qt::Key_End);
    QTest::keyClicks(&time.edit, QStringLiteral(":"));
    EXPECT_EQ(time.edit.text(), QStringLiteral("12:"));
}

TEST(MaskKeys, BackspaceIsLeftToTheBox)
{
    Box box("##:##:##", "12:3");
    // Backspace removes the "3" at position 3, and the next digits refill positions 3 and 4, both
    // "#".
    QTest::keyClick(&box.edit, Qt::Key_Backspace);
    EXPECT_EQ(box.edit.text(), QStringLiteral("12:"));
    QTest::keyClicks(&box.edit, QStringLiteral("45"));
    EXPECT_EQ(box.edit.text(), QStringLiteral("12:45"));
}

TEST(MaskKeys, PasteCannotBypassTheMask)
{
    QApplication::clipboard()->setText(QStringLiteral("ab"));
    Box box("##");
    QTest::keyClick(&box.edit, Qt::Key_V, Qt::ControlModifier);
    // "ab" from the clipboard would put letters into "#" positions, so the text stays empty.
    EXPECT_EQ(box.edit.text(), QString());
}

TEST(MaskKeys, BoolToggles)
{
    const struct {
        const char *start, *keys, *result;
    } cases[] = {{"TRUE", "x", "FALSE"}, {"FALSE", "1", "TRUE"}, {"", " ", "FALSE"}, {"TRUE", "ab", "TRUE"},
                 {"maybe", "z", "FALSE"}};
    for (const auto &c : cases) {
        Box box("BOOL", c.start);
        QTest::keyClicks(&box.edit, QString::fromLatin1(c.keys));
        EXPECT_EQ(box.edit.text(), QString::fromLatin1(c.result)) << c.start << " + " << c.keys;
        // The text is expected to stay fully selected after each toggle.
        EXPECT_EQ(box.edit.selectedText(), box.edit.text());
    }
    // Backspace toggles a BOOL field too, unlike a "##" field, where it reaches the edit
    // unchanged.
    Box box("BOOL", "TRUE");
    QTest::keyClick(&box.edit, Qt::Key_Backspace);
    EXPECT_EQ(box.edit.text(), QStringLiteral("FALSE"));
}

TEST(MaskKeys, KeyCodeTellsWhetherTheKeyWasHandled)
{
    QLineEdit edit;
    int key = '5';
    MaskedKeyPress(QStringLiteral("##"), key, &edit);
    // The key is set to 0 when the mask handled it, whether the character went in or was refused.
    EXPECT_EQ(key, 0);
    EXPECT_EQ(edit.text(), QStringLiteral("5"));

    key = 'x';
    MaskedKeyPress(QStringLiteral("##"), key, &edit);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(edit.text(), QStringLiteral("5"));

    key = 8;
    MaskedKeyPress(QStringLiteral("##"), key, &edit);
    // Backspace (8) is left as it is under "##", so the caller's own handling of it still runs.
    EXPECT_EQ(key, 8);
    EXPECT_EQ(edit.text(), QStringLiteral("5"));

    key = 8;
    MaskedKeyPress(QStringLiteral("BOOL"), key, &edit);
    // Under "BOOL" backspace is consumed, and the current text "5" counts as TRUE and becomes
    // FALSE.
    EXPECT_EQ(key, 0);
    EXPECT_EQ(edit.text(), QStringLiteral("FALSE"));
}

TEST(MaskKeys, MaskCanBeChanged)
{
    Box box("##");
    QTest::keyClicks(&box.edit, QStringLiteral("a"));
    EXPECT_EQ(box.edit.text(), QString());
    // The new mask applies to later keys: under "@@", "a" is accepted and "1" is refused.
    box.filter->setMask(QStringLiteral("@@"));
    EXPECT_EQ(box.filter->mask(), QStringLiteral("@@"));
    QTest::keyClicks(&box.edit, QStringLiteral("a1"));
    EXPECT_EQ(box.edit.text(), QStringLiteral("a"));
}

} // namespace
