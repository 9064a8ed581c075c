/*
 * Checks the main window from the outside: its geometry and scaling, its fonts and captions, how
 * the group box is painted, and what the keyboard does. The fixture gets the window and its
 * recording speech control from its base class, so a test can press keys and then compare the
 * calls that reached the control. Keyboard tests first show and activate the window, then take the
 * calls recorded so far, so that only the effects of their own keys are compared. The layout tests
 * compare exact pixels and therefore depend on the screen's resolution and the installed font.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QScreen>
#include <QTest>

#include "tests/support/testing/TestSupport.h"
#include "tests/support/window/WindowWithRecordingControl.h"

namespace {

class ReaderWindowTest : public ::testing::Test, protected WindowWithRecordingControl<> {
protected:
    // The name of the control that holds the keyboard focus, or of what else holds it.
    QString FocusedControl() const {
        const std::pair<const char*, QWidget*> controls[] = {
            {"Button2", form.Button2},     {"ListBox1", form.ListBox1}, {"ListBox2", form.ListBox2},
            {"ComboBox1", form.ComboBox1}, {"Button1", form.Button1},   {"Button3", form.Button3},
            {"Button4", form.Button4}};
        QWidget* focus = QApplication::focusWidget();
        for (const auto& [name, control] : controls) {
            // Focus may sit on a widget inside a control, so a descendant counts as the control
            // itself. When nothing matches, the class name or "none" makes the failed comparison
            // readable.
            if (control == focus || control->isAncestorOf(focus)) return QString::fromLatin1(name);
        }
        return focus ? QString::fromLatin1(focus->metaObject()->className())
                     : QStringLiteral("none");
    }

    // QApplication::focusWidget() answers for the active window, so the tests that send keys to it
    // must wait here until the window is active.
    void ShowAndActivate() {
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
};

// The geometry is relative to the control's parent, as QWidget::geometry() gives it; the name is
// only for the failure message.
struct Placement {
    const char* name;
    QWidget* control;
    QRect geometry;
};

TEST_F(ReaderWindowTest, SitsEveryControlWhereTheLayoutPutsItAt96Dpi) {
    // The pixel values below hold only at this resolution, so another one stops the test here
    // instead of failing every placement. The text height of 12 is also the base that scaling
    // divides by.
    ASSERT_EQ(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()), 96);
    EXPECT_EQ(QFontMetrics(form.font()).height(), 12);
    EXPECT_EQ(form.size(), QSize(533, 562));
    EXPECT_EQ(form.pos(), QPoint(272, 224));
    const Placement placements[] = {
        {"Button2", form.Button2, {136, 136, 75, 25}},
        {"ListBox1", form.ListBox1, {8, 8, 329, 113}},
        {"ListBox2", form.ListBox2, {8, 176, 329, 369}},
        {"GroupBox1", form.GroupBox1, {352, 16, 169, 65}},
        {"ComboBox1", form.ComboBox1, {16, 24, 137, 20}},
        {"Button1", form.Button1, {358, 88, 75, 25}},
        {"Button3", form.Button3, {224, 136, 75, 25}},
        {"Button4", form.Button4, {48, 136, 75, 25}},
    };
    for (const Placement& p : placements) {
        EXPECT_EQ(p.control->geometry(), p.geometry) << p.name;
    }
    // Showing adds the window frame; the frame's corner, not the client area's, must be at the
    // position set before, and the client size must not change.
    form.show();
    EXPECT_EQ(form.frameGeometry().topLeft(), QPoint(272, 224));
    EXPECT_EQ(form.size(), QSize(533, 562));
}

TEST_F(ReaderWindowTest, ScalesByTheMeasuredTextHeight) {
    // A text height of 15 against 12 scales by 1.25: the width 533 gives 666.25, so 666, and the
    // height 562 gives 702.5, which rounds up to 703.
    form.ScaleTo(15);
    EXPECT_EQ(form.size(), QSize(666, 703));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    // Edges are scaled and sizes follow from them. For Button1 the right edge 358 + 75 = 433
    // becomes 541, and 541 - 448 leaves a width of 93, not the 94 that scaling 75 alone would
    // give. The combo box would be 25 high if it were scaled like the rest.
    const Placement placements[] = {
        // MulDiv(337, 15, 12) = 421, less the new left of 10.
        {"ListBox2", form.ListBox2, {10, 220, 411, 461}},
        // 358 × 15 / 12 = 447.5 rounds away from zero; the combo box keeps its height.
        {"Button1", form.Button1, {448, 110, 93, 31}},
        {"ComboBox1", form.ComboBox1, {20, 30, 171, 20}},
    };
    for (const Placement& p : placements) {
        EXPECT_EQ(p.control->geometry(), p.geometry) << p.name;
    }
    EXPECT_EQ(form.pos(), QPoint(272, 224)) << "the position is not scaled";
}

TEST_F(ReaderWindowTest, IsAFixedDialogInTheDesignFontsStandIn) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("こえふだ"));
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.backgroundRole(), QPalette::Button);

    // QFont::family() is the name asked for, QFontInfo the font actually found, so the pair shows
    // which installed font stands in for the design font.
    EXPECT_EQ(form.font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
    EXPECT_EQ(QFontInfo(form.font()).family(), QStringLiteral("IPAPGothic"));
    for (QWidget* control : form.findChildren<QWidget*>()) {
        if (control->isWindow()) continue;  // the voice list's drop-down
        EXPECT_EQ(control->font(), form.font()) << control->metaObject()->className();
    }

    for (TListBox* list : {form.ListBox1, form.ListBox2}) {
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
    // Unsorted: items keep the order they were added in.
    form.ListBox1->Items()->Add(QStringLiteral("ん"));
    // In code order this character (U+3042) comes before the one added first (U+3093), so a
    // sorting list would swap them.
    form.ListBox1->Items()->Add(QStringLiteral("あ"));
    EXPECT_EQ(Texts(*form.ListBox1->Items()), (QStringList{"ん", "あ"}));
}

TEST_F(ReaderWindowTest, ButtonsAndTheGroupBoxCarryTheirCaptions) {
    const struct {
        const char* control;
        QString shown;
        QString caption;
    } captions[] = {
        {"Button1", form.Button1->text(), "札の準備"},
        {"Button2", form.Button2->text(), "読み上げ"},
        {"Button3", form.Button3->text(), "もう一回"},
        {"Button4", form.Button4->text(), "停止"},
        {"GroupBox1", form.GroupBox1->title(), "話者選択"},
    };
    for (const auto& c : captions) EXPECT_EQ(c.shown, c.caption) << c.control;
}

TEST_F(ReaderWindowTest, TheGroupBoxCaptionSitsInTheTopBorderOfItsFrame) {
    form.show();
    const QImage image = form.GroupBox1->grab().toImage();
    // The reference gray is taken from the top row near the right edge, away from the caption. The
    // threshold of 80 used further down picks out the dark strokes of the text, the one of 12 also
    // the faint line of the border.
    const int background = qGray(image.pixel(image.width() - 2, 0));
    const auto darker = [&](int x, int y, int by) {
        return background - qGray(image.pixel(x, y)) > by;
    };
    const int captionRight =
        QFontMetrics(form.GroupBox1->font()).horizontalAdvance(form.GroupBox1->title()) + 16;

    // The rows the caption's strokes cover, and the row of the border to the right of it.
    int inkTop = -1;
    int inkBottom = -1;
    for (int y = 0; y < image.height() / 2; ++y) {
        for (int x = 0; x < captionRight; ++x) {
            if (darker(x, y, 80)) {
                if (inkTop < 0) inkTop = y;
                inkBottom = y;
            }
        }
    }
    // Searched 20 pixels from the right edge, clear of the caption. If no border is found, this
    // ends at the image height, and the comparison with inkBottom fails.
    int border = 0;
    while (border < image.height() && !darker(image.width() - 20, border, 12)) ++border;

    ASSERT_GE(inkTop, 0) << "no caption drawn";
    EXPECT_GT(border, inkTop) << "caption from row " << inkTop << " to " << inkBottom;
    EXPECT_LT(border, inkBottom) << "the border runs below the caption, in row " << border;
    // The border is broken where the caption is.
    bool gap = false;
    // An unbroken border would be darker than the background at each of these columns; a single
    // column that is not sets the gap.
    for (int x = 8; x < captionRight - 8; ++x) gap = gap || !darker(x, border, 12);
    EXPECT_TRUE(gap);
}

TEST_F(ReaderWindowTest, EscapeAndArrowKeysInAListSpeakNothing) {
    form.ListBox1->Items()->Add(QStringLiteral("あ"));
    form.ListBox1->Items()->Add(QStringLiteral("い"));
    form.ListBox2->Items()->Add(QStringLiteral("う"));
    ShowAndActivate();
    // Discards the calls made while the window was built and shown, so the loop sees only what the
    // keys cause.
    TakeCalls();
    struct Case {
        QWidget* focus;
        Qt::Key key;
    };
    // The cases build on each other: the second Down ends on item 1 whether the first landed on 0
    // or 1, and Up returns to 0, the index checked after the loop.
    const Case cases[] = {
        {form.ListBox1, Qt::Key_Down},   {form.ListBox1, Qt::Key_Down},
        {form.ListBox1, Qt::Key_Up},     {form.ListBox2, Qt::Key_Down},
        {form.ListBox1, Qt::Key_Escape}, {form.Button2, Qt::Key_Escape},
        {form.ListBox2, Qt::Key_Escape},
    };
    for (const Case& c : cases) {
        c.focus->setFocus();
        QTest::keyClick(c.focus, c.key);
        EXPECT_TRUE(TakeCalls().isEmpty()) << c.focus->metaObject()->className() << " " << c.key;
    }
    EXPECT_EQ(form.ListBox1->ItemIndex(), 0) << "the arrow keys move the selection";
    // Escape closes a QDialog by default; here three presses must leave the window open.
    EXPECT_TRUE(form.isVisible());
}

TEST_F(ReaderWindowTest, FocusStartsOnReadAndTabWalksTheLayoutOrder) {
    ShowAndActivate();
    EXPECT_EQ(FocusedControl(), QStringLiteral("Button2"));

    // The starting button comes last, so seven Tabs make one full round and the backward walk
    // starts from the same place.
    const QStringList order = {"ListBox1", "ListBox2", "ComboBox1", "Button1",
                               "Button3",  "Button4",  "Button2"};
    QStringList forwards;
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forwards << FocusedControl();
    }
    EXPECT_EQ(forwards, order);

    QStringList backwards;
    for (int i = 0; i < order.size(); ++i) {
        // Shift+Tab arrives in Qt as Key_Backtab with Shift still held, so both are sent.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        backwards << FocusedControl();
    }
    // Skips the last entry, where the walk starts, and puts it back at the end: Button4, Button3,
    // Button1 and so on to ListBox1, then Button2.
    QStringList reversed(order.rbegin() + 1, order.rend());
    reversed << order.last();
    EXPECT_EQ(backwards, reversed);
}

TEST_F(ReaderWindowTest, EnterPressesTheFocusedButtonAndNothingElse) {
    ShowAndActivate();
    struct Case {
        QWidget* focus;
        QStringList calls;
    };
    // No card has been read in this test, so Button3 speaks an empty text. Return in the list must
    // cause no call at all, which shows that no default button takes the key.
    const Case cases[] = {
        {form.Button4, {"StopSpeaking"}},
        {form.Button3, {"StopSpeaking", "Speak:"}},
        {form.ListBox2, {}},
    };
    TakeCalls();
    for (const Case& c : cases) {
        c.focus->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(TakeCalls(), c.calls) << c.focus->metaObject()->className();
    }
}

}  // namespace
