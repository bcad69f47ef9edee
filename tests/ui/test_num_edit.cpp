/*
 * Drives the numeric edit field in a real window under the pt-BR default locale, where the comma
 * is the decimal separator and the dot groups thousands. The fixture places the field above a
 * plain line edit, routes the field's beeps into a counter, and restores the locale and the beep
 * hook afterwards. Tests send synthesized key, mouse, input-method and window-activation events,
 * then check the text, cursor, selection, beep count and focus. Case tables run one after another
 * against the same field, so each case first resets the state it depends on. Painting is checked
 * by scanning grabbed pictures for dark pixels.
 */
#include <gtest/gtest.h>

#include "qt_print.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>

#include "ui/base_forms.h"
#include "ui/num_edit.h"

namespace {

// Counts FocusIn events of a widget: a move the numeric field vetoes must never arrive.
struct FocusInCounter : QObject {
    int count = 0;
    // Returning false lets the event go on to the line edit: the filter only watches.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::FocusIn) ++count;
        return false;
    }
};

// A window with the numeric field and a plain field after it, in the comma locale.
class NumEdit : public ::testing::Test {
protected:
    void SetUp() override {
        // The default locale is process-wide, so it is saved here for TearDown to put back.
        previousLocale = QLocale();
        // QLocale() reads this default, and the field follows it, so the expected strings below
        // use the comma for decimals and the dot for groups.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        // The hook is static and captures this, so TearDown clears it before the fixture is gone.
        ui::TNumEdit::SetBeepHook([this] { ++beeps; });
        window.resize(300, 120);
        auto* layout = new QVBoxLayout(&window);
        edt = new ui::TNumEdit(&window);
        edt->setObjectName("edtSequenciaAbate");
        other = new QLineEdit(&window);
        other->setObjectName("other");
        // Lets the range tests prove that focus never reached the plain field, not just that it
        // came back.
        other->installEventFilter(&otherFocusIns);
        layout->addWidget(edt);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        // Focus is only given to widgets of the active window, so each test waits for it here
        // before setting focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override {
        ui::TNumEdit::SetBeepHook({});
        QLocale::setDefault(previousLocale);
    }
    void focusEdit() {
        edt->setFocus(Qt::TabFocusReason);
        // The focus change arrives as events; processing them runs the field's entry handling
        // before the check.
        QApplication::processEvents();
        ASSERT_TRUE(edt->hasFocus());
    }
    void focusOther() {
        other->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
    // Keys as an operator types them: '\b' Backspace, control codes Ctrl+letter, '\x7f'
    // Delete, '\r' Enter, anything else the character key.
    void type(const QString& keys) {
        for (QChar c : keys) {
            const char16_t u = c.unicode();
            // The order matters: '\b' (0x08) and '\r' (0x0d) are control codes too, so they must
            // be matched before the general case. There, 0x01 gives Ctrl+A, 0x18 Ctrl+X and 0x1a
            // Ctrl+Z.
            if (u == u'\b')
                QTest::keyClick(edt, Qt::Key_Backspace);
            else if (u == u'\r')
                QTest::keyClick(edt, Qt::Key_Return);
            else if (u == 0x7f)
                QTest::keyClick(edt, Qt::Key_Delete);
            else if (u < 0x20)
                QTest::keyClick(edt, Qt::Key(Qt::Key_A + u - 1), Qt::ControlModifier);
            else
                QTest::keyClick(edt, char(u));
        }
    }

    QLocale previousLocale;
    int beeps = 0;
    QWidget window;
    ui::TNumEdit* edt = nullptr;
    QLineEdit* other = nullptr;
    FocusInCounter otherFocusIns;
};

constexpr int kAll = -2;  // select all the text before typing

TEST_F(NumEdit, KeyFiltering) {
    struct Case {
        const char* name;
        int decimals;
        QString text;
        int cursor;         // kAll: all selected
        int selectLength;   // a selection from the cursor, 0 for none
        QString keys;
        QString expected;
        int expectedBeeps;
        int expectedCursor;  // -1: not checked
    };
    // Each row sets text and a cursor or selection, types keys, then expects text, beeps and
    // cursor. In "3,14" with the cursor after the comma, 9 makes "3,914" and the field drops the
    // last decimal, giving "3,91" with the cursor at 3. In "12345" with the cursor at 1, the comma
    // gives "1,2345" cut to "1,23". In "12,5" with the cursor at 1, the comma jumps the cursor
    // past the existing comma to 3, so 7 gives "12,75". For a negative number, position 0 is
    // before the sign, so a digit or Backspace there beeps.
    const Case cases[] = {
        {"dot types the comma", 2, "12", 2, 0, ".", "12,", 0, 3},
        {"comma types the comma", 2, "12", 2, 0, ",", "12,", 0, 3},
        {"separator beeps without decimals", 0, "12", 2, 0, ".,", "12", 2, 2},
        {"letters and blanks are refused", 2, "12", 2, 0, "a +", "12", 3, 2},
        {"Ctrl+A and Ctrl+Z are refused", 2, "12", 1, 0, "\x01\x1a", "12", 2, 1},
        {"Enter reaching the field is refused", 2, "12", 2, 0, "\r", "12", 1, 2},
        {"typing a number", 2, "", 0, 0, "1234.5", "1234,5", 0, 6},
        {"a third decimal at the end beeps", 2, "3,14", 4, 0, "9", "3,14", 1, 4},
        {"a digit inside full decimals shifts them", 2, "3,14", 2, 0, "9", "3,91", 0, 3},
        {"full decimals still allow Backspace at the end", 2, "3,14", 4, 0, "\b", "3,1", 0, 3},
        {"Backspace inside full decimals deletes one character", 2, "3,14", 3, 0, "\b", "3,4", 0, 2},
        {"Ctrl+C inside full decimals loses nothing", 2, "3,14", 3, 0, "\x03", "3,14", 0, 3},
        {"minus puts the sign in front", 2, "25", 2, 0, "-", "-25", 0, 3},
        {"minus twice gives the number back", 2, "25", 2, 0, "--", "25", 0, 2},
        {"minus keeps the cursor on its digit", 2, "25", 1, 0, "-", "-25", 0, 2},
        {"minus on zero changes nothing", 2, "0", 1, 0, "-", "0", 0, -1},
        {"minus with all selected replaces the text", 2, "25", kAll, 0, "-", "-", 0, 1},
        {"negative: a digit at the start is refused", 2, "-25", 0, 0, "1", "-25", 1, 0},
        {"negative: Backspace at the start is refused", 2, "-25", 0, 0, "\b", "-25", 1, 0},
        {"negative: minus at the start turns the sign", 2, "-25", 0, 0, "-", "25", 0, 0},
        {"negative: typing over a selection at the start", 2, "-25", 0, 1, "7", "725", 0, 1},
        {"separator goes to the one already there", 2, "12,5", 1, 0, ",7", "12,75", 0, 4},
        {"separator cuts the digits the decimals cannot hold", 2, "12345", 1, 0, ",", "1,23", 0, 2},
        {"separator before digits that fit", 2, "123", 1, 0, ",", "1,23", 0, 2},
        {"separator with all selected replaces the text", 2, "12,5", kAll, 0, ",", ",", 0, 1},
        {"cut and paste", 2, "123", 0, 1, "\x18\x16", "123", 0, 1},
        {"Delete is the edit's own", 2, "123", 0, 0, "\x7f", "23", 0, 0},
    };
    // The field is focused once for the whole table, so key clicks reach it.
    focusEdit();
    for (const Case& c : cases) {
        beeps = 0;
        // On a focused field SetDecimals rewrites the text (see the formatting test), so each row
        // sets its text after the decimals and it stays as written.
        edt->SetDecimals(c.decimals);
        edt->setText(c.text);
        if (c.cursor == kAll)
            edt->selectAll();
        else if (c.selectLength > 0)
            edt->setSelection(c.cursor, c.selectLength);
        else
            edt->setCursorPosition(c.cursor);
        type(c.keys);
        // Every row shares one test, so each failure is labelled with its row name.
        EXPECT_EQ(edt->text(), c.expected) << c.name;
        EXPECT_EQ(beeps, c.expectedBeeps) << c.name;
        if (c.expectedCursor >= 0) {
            EXPECT_EQ(edt->cursorPosition(), c.expectedCursor) << c.name;
        }
    }
}

TEST_F(NumEdit, ComposedTextObeysTheKeyFilter) {
    focusEdit();
    edt->setText("");
    QInputMethodEvent composed;
    // A committed string skips key events. "7a.5" must still come out as "7,5": the dot becomes
    // the comma and the letter is refused with the one beep.
    composed.setCommitString("7a.5");
    QApplication::sendEvent(edt, &composed);
    EXPECT_EQ(edt->text(), "7,5");
    EXPECT_EQ(beeps, 1);
}

TEST_F(NumEdit, ReadOnlyFieldIsNeverChangedByTheFilter) {
    focusEdit();
    edt->setText("25");
    edt->setReadOnly(true);
    edt->setCursorPosition(2);
    // The minus toggles the sign instead of typing a character, so it is checked along with an
    // ordinary digit.
    type("-9");
    EXPECT_EQ(edt->text(), "25");
}

TEST_F(NumEdit, ValueReadsTheTextByTheParsingRule) {
    struct Case {
        QString text;
        double value;
    };
    // The parsing rule these rows pin down: group dots are dropped, and the first comma is the
    // decimal point, so "1,2,3" gives 1.23. A minus counts only as the very first character, so
    // "12-5" gives 125 and " -5" gives 5. Other characters are skipped, as in "R$ 7,25". Text with
    // no digits gives 0.
    const Case cases[] = {
        {"-12,5", -12.5}, {"12-5", 125},    {"", 0},       {"1.234,50", 1234.5},
        {"abc", 0},       {"-", 0},         {"1,2,3", 1.23}, {" -5", 5},
        {"-0,0", 0},      {"R$ 7,25", 7.25}, {"edtSequenciaAbate", 0},
    };
    for (const Case& c : cases) {
        edt->setText(c.text);
        EXPECT_DOUBLE_EQ(edt->Value(), c.value) << c.text.toStdString();
    }
    // Another control's name is not special.
    edt->setText("edt12");
    EXPECT_EQ(edt->Value(), 12);
    // The separators are the locale's.
    QLocale::setDefault(QLocale::c());
    edt->setText("1,234.5");
    // Under the C locale the comma groups and the dot is the decimal point, so the same rule reads
    // 1234.5.
    EXPECT_DOUBLE_EQ(edt->Value(), 1234.5);
}

TEST_F(NumEdit, Formatting) {
    struct Case {
        double value;
        int decimals;
        bool grouped;
        QString shown;
    };
    // -0.001 rounds to zero and is shown without a sign. 999.999 rounds up across a group boundary
    // to "1.000,00".
    const Case cases[] = {
        {1234.5, 2, true, "1.234,50"},   {1234.5, 2, false, "1234,50"},
        {1234567, 0, true, "1.234.567"}, {-1234.5, 2, true, "-1.234,50"},
        {0, 2, true, "0,00"},            {-0.001, 2, true, "0,00"},
        {999.999, 2, true, "1.000,00"},  {12, 0, true, "12"},
        {123456.789, 3, true, "123.456,789"},
    };
    // FormatNumber takes its locale as an argument while the field uses the default set in SetUp.
    // Both are pt-BR here, so one expected string serves both.
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    for (const Case& c : cases) {
        EXPECT_EQ(ui::FormatNumber(c.value, c.decimals, c.grouped, br), c.shown) << c.value;
        edt->SetDecimals(c.decimals);
        edt->SetShowSeparator(c.grouped);
        edt->SetValue(c.value);
        EXPECT_EQ(edt->FormattedText(), c.shown) << c.value;
    }
    // The same value under the C locale groups with commas and uses the dot for decimals.
    EXPECT_EQ(ui::FormatNumber(1234.5, 2, true, QLocale::c()), "1,234.50");
}

TEST_F(NumEdit, ShowsFormattedWhenLeftAndFixedWhenEntered) {
    EXPECT_EQ(edt->Decimals(), 2);
    EXPECT_TRUE(edt->ShowSeparator());
    EXPECT_EQ(edt->Alignment(), ui::TNumEdit::taRightJustify);
    edt->SetValue(1234.5);
    // Unfocused, text() holds the fixed-decimal form without groups; only FormattedText and the
    // painting add the group dots.
    EXPECT_EQ(edt->text(), "1234,50");
    EXPECT_EQ(edt->FormattedText(), "1.234,50");

    focusOther();
    edt->setText("1234,5");  // as typed: entering the field rewrites it
    focusEdit();
    // Entering pads the text to the two decimals and selects all of it, so the first key typed
    // replaces the value.
    EXPECT_EQ(edt->text(), "1234,50");
    EXPECT_EQ(edt->selectedText(), "1234,50");

    // Writing the value or the decimals while focused selects all again.
    edt->setCursorPosition(0);
    edt->SetValue(3.14159);
    // 3.14159 is rounded to two decimals.
    EXPECT_EQ(edt->text(), "3,14");
    EXPECT_EQ(edt->selectedText(), "3,14");
    edt->setText("3,14159");
    edt->SetDecimals(3);
    // The text "3,14159" is rounded to the three new decimals, giving "3,142".
    EXPECT_EQ(edt->text(), "3,142");
}

TEST_F(NumEdit, MouseClickSelectsAllOnlyWhenEntering) {
    edt->SetValue(25);
    focusOther();
    QTest::mouseClick(edt, Qt::LeftButton, Qt::NoModifier, QPoint(5, edt->height() / 2));
    ASSERT_TRUE(edt->hasFocus());
    // The first click enters the field, and entering selects everything.
    EXPECT_EQ(edt->selectedText(), "25,00");
    QTest::mouseClick(edt, Qt::LeftButton, Qt::NoModifier, QPoint(edt->width() - 4, edt->height() / 2));
    // A click on a field that already has focus only places the cursor, so the selection is gone.
    EXPECT_FALSE(edt->hasSelectedText());
}

TEST_F(NumEdit, RangeCheckOnLeaving) {
    struct Case {
        const char* name;
        double min, max, value;
        bool handler;
        bool keepsFocus;
    };
    // A value outside [min, max] refuses the Tab: the field keeps focus and reselects its text. It
    // beeps, or calls OnOutOfRange with itself when that handler is set. Both bounds at 0 switch
    // the check off, so -5000 leaves.
    const Case cases[] = {
        {"below the range beeps and keeps the focus", 1, 100, 0, false, true},
        {"above the range calls OnOutOfRange instead", 1, 100, 101, true, true},
        {"inside the range leaves", 1, 100, 100, false, false},
        {"no range when both bounds are 0", 0, 0, -5000, false, false},
    };
    for (const Case& c : cases) {
        // Every case enters the field from the other one. The case before may have left a
        // value the field refuses to be left with, and a handler whose captures are gone.
        edt->OnOutOfRange = nullptr;
        // Bounds of 0 and 0 turn the check off, and that is what lets focusOther succeed below
        // whatever value the last row left.
        edt->SetMinValue(0);
        edt->SetMaxValue(0);
        focusOther();
        ASSERT_TRUE(other->hasFocus()) << c.name;
        beeps = 0;
        // Reset after focusOther, so only a focus arrival caused by the Tab below is counted.
        otherFocusIns.count = 0;
        int calls = 0;
        ui::TNumEdit* sender = nullptr;
        if (c.handler)
            edt->OnOutOfRange = [&](ui::TNumEdit* s) {
                ++calls;
                sender = s;
            };
        edt->SetMinValue(c.min);
        edt->SetMaxValue(c.max);
        edt->SetValue(c.value);
        focusEdit();
        // With the cursor at 0, the check below can tell that refusing the leave selected all the
        // text again.
        edt->setCursorPosition(0);
        QTest::keyClick(edt, Qt::Key_Tab);
        // Runs the focus change the Tab asks for before focus is inspected.
        QApplication::processEvents();
        EXPECT_EQ(edt->hasFocus(), c.keepsFocus) << c.name;
        if (c.keepsFocus) {
            EXPECT_EQ(edt->selectedText(), edt->text()) << c.name;
            EXPECT_EQ(otherFocusIns.count, 0) << c.name;  // the other field never got it
            EXPECT_EQ(beeps, c.handler ? 0 : 1) << c.name;
            EXPECT_EQ(calls, c.handler ? 1 : 0) << c.name;
            if (c.handler) {
                EXPECT_EQ(sender, edt) << c.name;
            }
        } else {
            EXPECT_TRUE(other->hasFocus()) << c.name;
            EXPECT_EQ(beeps, 0) << c.name;
        }
    }

    // A mouse click elsewhere is held back the same way; a valid value then leaves.
    edt->OnOutOfRange = nullptr;
    edt->SetMinValue(1);
    edt->SetMaxValue(100);
    edt->SetValue(0);
    focusEdit();
    beeps = 0;
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_TRUE(edt->hasFocus());
    // 0 is below the minimum 1, so the click is refused like the Tab: one beep, and focus stays.
    EXPECT_EQ(beeps, 1);
    // Selecting everything makes "42" replace the text instead of joining it.
    edt->selectAll();
    type("42");
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_TRUE(other->hasFocus());
    // The beep count is still 1: 42 is in range, so the second click leaves silently.
    EXPECT_EQ(beeps, 1);
}

TEST_F(NumEdit, SwitchingWindowsIsNotLeaving) {
    edt->SetMinValue(1);
    edt->SetMaxValue(100);
    edt->SetValue(0);
    focusEdit();
    // "0,5" is below the minimum and is not padded to two decimals, so either a beep or a rewrite
    // would show that a leave was processed.
    edt->setText("0,5");
    edt->setCursorPosition(3);
    QWidget popupWindow;
    popupWindow.show();
    popupWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&popupWindow));
    // Another window taking activation takes focus from this window but does not count as leaving
    // the field: no range beep.
    EXPECT_EQ(beeps, 0);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(edt->hasFocus());
    EXPECT_EQ(edt->text(), "0,5");  // not rewritten: the field was never left
}

// The slaughter sequence field on a station form: Enter moves on only with a valid number.
TEST_F(NumEdit, EnterOnAFormRespectsTheRange) {
    ui::TCF_Single_Form7 form;
    auto* seq = new ui::TNumEdit(&form);
    seq->setObjectName("edtSequenciaAbate");
    seq->SetDecimals(0);
    seq->setGeometry(10, 50, 100, 24);
    seq->SetMinValue(1);
    seq->SetMaxValue(9999);
    auto* next = new QLineEdit(&form);
    next->setGeometry(10, 80, 100, 24);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    seq->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(seq->hasFocus());
    // The field holds no number, which reads as 0, below the minimum 1, so Enter is held back with
    // one beep.
    QTest::keyClick(seq, Qt::Key_Return);
    EXPECT_TRUE(seq->hasFocus());
    EXPECT_EQ(beeps, 1);
    QTest::keyClicks(seq, "37");
    QTest::keyClick(seq, Qt::Key_Return);
    // 37 is in range, so Enter moves focus on to the next field, and with 0 decimals the value
    // shows without a comma.
    EXPECT_TRUE(next->hasFocus());
    EXPECT_EQ(seq->Value(), 37);
    EXPECT_EQ(seq->FormattedText(), "37");
    EXPECT_EQ(beeps, 1);  // the Enter never reached the field as a refused key
}

// Columns holding ink in a picture of the widget (dark pixels on a light background).
std::pair<int, int> inkColumns(const QImage& image) {
    // Each column is scanned top to bottom and stops at its first dark pixel. The result stays
    // {-1, -1} when no pixel is dark enough.
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 110) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

TEST_F(NumEdit, DrawsTheFormattedValueWhereTheEditDrawsText) {
    struct Case {
        ui::TNumEdit::TAlignment alignment;
        Qt::Alignment qt;
    };
    // Only the frame's inside is compared: styles draw the frame border dark too.
    edt->setFrame(false);
    other->setFrame(false);
    edt->SetValue(1234.5);
    focusOther();
    // For each alignment, a plain edit of the same size shows the grouped text. An equal ink width
    // means the same string in the same font, and a start within 2 pixels means the same
    // placement.
    for (Case c : {Case{ui::TNumEdit::taRightJustify, Qt::AlignRight},
                   Case{ui::TNumEdit::taLeftJustify, Qt::AlignLeft},
                   Case{ui::TNumEdit::taCenter, Qt::AlignHCenter}}) {
        edt->SetAlignment(c.alignment);
        // The same text as an unfocused plain edit of the same size shows it.
        QLineEdit reference;
        reference.setFrame(false);
        reference.setFont(edt->font());
        reference.resize(edt->size());
        reference.setAlignment(c.qt | Qt::AlignVCenter);
        reference.setText("1.234,50");
        const auto drawn = inkColumns(edt->grab().toImage());
        const auto expected = inkColumns(reference.grab().toImage());
        ASSERT_GE(drawn.first, 0) << "nothing drawn";
        ASSERT_GE(expected.first, 0);
        EXPECT_EQ(drawn.second - drawn.first, expected.second - expected.first) << c.qt;
        EXPECT_LE(std::abs(drawn.first - expected.first), 2) << c.qt;
    }
    // Focused, the edit's own text ("1234,50") is narrower than the grouped one.
    const int unfocusedWidth = [&] {
        auto ink = inkColumns(edt->grab().toImage());
        return ink.second - ink.first;
    }();
    focusEdit();
    // Entering selects all, and the selection highlight could count as ink, so it is cleared
    // first.
    edt->deselect();
    auto ink = inkColumns(edt->grab().toImage());
    EXPECT_LT(ink.second - ink.first, unfocusedWidth);
}

}  // namespace

namespace {

// Each call renders the widget afresh, so it sees the widget's current state.
QColor pixel(QWidget* w, int x, int y) { return w->grab().toImage().pixelColor(x, y); }

TEST_F(NumEdit, FlatBorderAndDisabledLook) {
    edt->SetValue(8);
    focusOther();
    // A flat field draws its own one-pixel frame in the frame colour.
    edt->SetCtl3D(false);
    // The WindowText colour is checked at the left, top and bottom-right edges, and the Base
    // colour just one pixel inside the left edge.
    const QColor frame = edt->palette().color(QPalette::WindowText);
    EXPECT_EQ(pixel(edt, 0, edt->height() / 2), frame);
    EXPECT_EQ(pixel(edt, edt->width() / 2, 0), frame);
    EXPECT_EQ(pixel(edt, edt->width() - 1, edt->height() - 1), frame);
    EXPECT_EQ(pixel(edt, 1, edt->height() / 2), edt->palette().color(QPalette::Base));

    // Disabled, the value is drawn in the grey text colour: no darker pixel than that.
    edt->SetCtl3D(true);
    // With the frame off, the style's dark border cannot be the darkest pixel.
    edt->setFrame(false);
    auto darkest = [&] {
        const QImage image = edt->grab().toImage();
        int gray = 255;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y) gray = std::min(gray, qGray(image.pixel(x, y)));
        return gray;
    };
    const int enabled = darkest();
    edt->setEnabled(false);
    const int disabled = darkest();
    EXPECT_LT(enabled, disabled);
    // Disabled drawing is lighter than enabled, and nothing is more than 2 grey levels darker than
    // the disabled text colour.
    EXPECT_GE(disabled, qGray(edt->palette().color(QPalette::Disabled, QPalette::Text).rgb()) - 2);
}

}  // namespace
