/*
 * Checks how the window fills its voice list and how choices in ComboBox1 reach the speech
 * control. On creation the window asks the control for its speaker names, lists them and shows
 * item 1 without selecting that voice. After that, a change made by mouse, arrow key or typing
 * sends StopSpeaking followed by Select with the item's index, or -1 when the text matches no
 * item. The change tests share a fixture with four voices, which clears the recorded calls once
 * the window is ready for input.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>

#include "tests/support/testing/TestSupport.h"
#include "tests/support/window/WindowWithRecordingControl.h"

namespace {

QStringList Items(TForm1& form) {
    return Texts(*form.ComboBox1->Items());
}

// expectedText is compared only when expectedIndex is negative, since otherwise the field shows
// the text of an item.
struct VoiceListCase {
    const char* what;
    int engineCount;
    QStringList names;
    QStringList expectedItems;
    int expectedIndex;
    QString expectedText;
};

// An engine count of n stands for the indices 0 to n, so 2 lists three names and -1 none. Item 1
// is shown where it exists. The exact call list contains no Select, which proves that showing it
// leaves the control's voice alone.
TEST(VoiceListFilling, ListsEveryEngineModeAndShowsTheSecondWithoutSelectingIt) {
    const VoiceListCase cases[] = {
        {"a negative count lists nothing", -1, {"a"}, {}, -1, ""},
        {"a count of 0 lists one name, and item 1 does not exist", 0, {"既定"}, {"既定"}, -1, ""},
        {"a count of 2 lists three; empty and unrepresentable names keep their places",
         2,
         {"既定", QString(), "한국어 ｶﾀｶﾅ"},
         {"既定", "", "??? ｶﾀｶﾅ"},
         1,
         ""},
    };
    for (const VoiceListCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto control = std::make_shared<RecordingControl>();
        control->engineCount = c.engineCount;
        control->speakerNames = c.names;
        ScopedControlClass registration(control);
        TForm1 form;

        QStringList expectedCalls{"Load", "StopSpeaking", "GetProperty:18"};
        // The bound is inclusive: a count of 0 still asks for speaker 0, and -1 asks for none.
        for (int i = 0; i <= c.engineCount; ++i) {
            expectedCalls << QStringLiteral("Speaker:%1").arg(i);
        }
        EXPECT_EQ(control->calls, expectedCalls);
        EXPECT_EQ(Items(form), c.expectedItems);
        EXPECT_EQ(form.ComboBox1->ItemIndex(), c.expectedIndex);
        if (c.expectedIndex < 0) {
            EXPECT_EQ(form.ComboBox1->currentText(), c.expectedText);
        }
    }
}

TEST(VoiceListFilling, AFailureIsReportedAndTheWindowKeepsWhatWasListed) {
    CapturedErrors errors;
    auto control = std::make_shared<RecordingControl>();
    control->engineCount = 3;
    control->speakerNames = {"a", "b", "c", "d"};
    // Speaker 2 of 0 to 3 fails, so "a" and "b" are already listed, "d" is never reached, and no
    // item gets shown.
    control->speakerResult = [](int index) { return index == 2 ? E_INVALIDARG : S_OK; };
    ScopedControlClass registration(control);
    AnsweredQuestions questions;
    questions.SetNextAnswer(DialogAnswer::Yes);

    TForm1 form;

    EXPECT_EQ(Items(form), (QStringList{"a", "b"}));
    EXPECT_EQ(form.ComboBox1->ItemIndex(), -1);
    const QStringList reported = errors.Take();
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].startsWith("EOleException: 'this->Speaker(index, (BSTR*)&pVal)'"));
}

class VoiceChangeTest : public ::testing::Test, protected WindowWithRecordingControl<> {
protected:
    // Builds the control complete with its names, because the window reads them while the base
    // class is constructed. Setting them in the fixture's own constructor body would be too late.
    static std::shared_ptr<RecordingControl> FourVoices() {
        auto control = std::make_shared<RecordingControl>();
        control->engineCount = 3;
        control->speakerNames = {"Open JTalk 既定", "Open JTalk m001", "eSpeak NG Japanese",
                                 "eSpeak NG English"};
        return control;
    }

    VoiceChangeTest()
        : WindowWithRecordingControl(ReadingCommands::SecondsSinceEpoch, FourVoices()) {
        // Typed keys need a shown, active window with the focus in the field. The calls from
        // filling the list are cleared last, so that a test sees only its own.
        form.show();
        form.activateWindow();
        form.ComboBox1->setFocus();
        control->calls.clear();
    }

    // The calls expected for a series of selections: {2, 1} gives StopSpeaking, Select:2,
    // StopSpeaking, Select:1.
    static QStringList Changes(std::initializer_list<int> selections) {
        QStringList calls;
        for (int index : selections) {
            calls << "StopSpeaking" << QStringLiteral("Select:%1").arg(index);
        }
        return calls;
    }
    // Selects the old text so that the first key replaces it. The keys arrive one by one, and each
    // can complete the text and change the selection.
    void TypeOver(const QString& text) {
        form.ComboBox1->lineEdit()->selectAll();
        QTest::keyClicks(form.ComboBox1, text);
    }
};

TEST_F(VoiceChangeTest, ASelectionByMouseOrArrowKeyChangesTheVoiceOnce) {
    form.ComboBox1->showPopup();
    QAbstractItemView* view = form.ComboBox1->view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(2, 0)).center());
    EXPECT_EQ(TakeCalls(), Changes({2}));
    EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("eSpeak NG Japanese"));

    // The arrow keys move from the item chosen before: Down goes from 2 to 3, then two Ups pass
    // through 2 to 1, each step with its own selection.
    QTest::keyClick(form.ComboBox1, Qt::Key_Down);
    EXPECT_EQ(TakeCalls(), Changes({3}));
    QTest::keyClick(form.ComboBox1, Qt::Key_Up);
    QTest::keyClick(form.ComboBox1, Qt::Key_Up);
    EXPECT_EQ(TakeCalls(), Changes({2, 1}));
    EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("Open JTalk m001"));
}

TEST_F(VoiceChangeTest, TypingCompletesFromTheTopAndSelectsOnlyOnChange) {
    TypeOver("esp");  // "e" selects item 2; "s" and "p" keep it
    EXPECT_EQ(TakeCalls(), Changes({2}));
    EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("eSpeak NG Japanese"));
    // The typed part is "eSp" in the item's own spelling. The completed rest stays selected, so
    // the next key replaces it.
    EXPECT_EQ(form.ComboBox1->lineEdit()->selectedText(), QStringLiteral("eak NG Japanese"));

    TypeOver("OPEN");  // completion ignores case and takes the first match
    EXPECT_EQ(TakeCalls(), Changes({0}));
    EXPECT_EQ(form.ComboBox1->ItemIndex(), 0);
}

TEST_F(VoiceChangeTest, TextThatBeginsNoItemAndBackspaceSelectNothingEachTime) {
    // Each key sends Select:-1, the second too, although nothing was selected by then.
    TypeOver("xy");
    EXPECT_EQ(TakeCalls(), Changes({-1, -1}));
    EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("xy"));

    TypeOver("e");
    TakeCalls();
    // Completion had selected item 2. Deleting the rest must not complete "e" again, or the text
    // could never be shortened.
    QTest::keyClick(form.ComboBox1, Qt::Key_Backspace);  // removes the completed rest
    EXPECT_EQ(TakeCalls(), Changes({-1}));
    EXPECT_EQ(form.ComboBox1->ItemIndex(), -1);
    EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("e"));

    QTest::keyClick(form.ComboBox1, Qt::Key_Return);  // Enter picks nothing by text
    form.Button2->setFocus();                         // nor does leaving the field
    EXPECT_TRUE(TakeCalls().isEmpty());
    EXPECT_EQ(form.ComboBox1->ItemIndex(), -1);
}

// The keys run on an empty field, where the cursor is at the start and the end at once. A deletion
// holds completion back, but a key that removed nothing must not, so the "e" typed next still
// completes to item 2.
TEST_F(VoiceChangeTest, AKeyThatDeletesNothingLeavesCompletionOn) {
    struct Case {
        const char* what;
        QKeySequence key;
    };
    const Case cases[] = {
        {"Delete at the end", QKeySequence(Qt::Key_Delete)},
        {"Backspace at the start", QKeySequence(Qt::Key_Backspace)},
        {"Cut with nothing selected", QKeySequence(QKeySequence::Cut)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before completed, so that each case starts from an empty field and
        // "e" counts as a change again.
        form.ComboBox1->lineEdit()->selectAll();
        QTest::keyClick(form.ComboBox1, Qt::Key_Backspace);
        ASSERT_EQ(form.ComboBox1->currentText(), QString());
        TakeCalls();

        QTest::keySequence(form.ComboBox1, c.key);
        EXPECT_TRUE(TakeCalls().isEmpty());
        QTest::keyClicks(form.ComboBox1, QStringLiteral("e"));
        EXPECT_EQ(TakeCalls(), Changes({2}));
        EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("eSpeak NG Japanese"));
    }
}

TEST_F(VoiceChangeTest, PrepareSelectsTheDefaultVoiceWhileTheListKeepsTheUsersChoice) {
    folder.WriteCardFile("A\n");
    // Moves from item 1, shown since the window's creation, to item 2.
    QTest::keyClick(form.ComboBox1, Qt::Key_Down);
    TakeCalls();
    form.Button1Click(form.Button1);
    // Only the first two calls matter here; the announcement that follows is left out.
    EXPECT_EQ(TakeCalls().mid(0, 2), (QStringList{"StopSpeaking", "Select:0"}));
    // From here the list and the control differ: item 2 is shown while voice 0 speaks, until the
    // next change in the list.
    EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("eSpeak NG Japanese"));
    EXPECT_EQ(form.ComboBox1->ItemIndex(), 2);
}

}  // namespace
