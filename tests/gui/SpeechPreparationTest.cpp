// Hints of the text to be spoken next, from the reading commands through the binding to a
// control that takes them. Controls without the capability see no difference (the reading
// commands' own tests check their calls against such a control).
#include <gtest/gtest.h>

#include <QTest>

#include "tests/support/testing/TestSupport.h"
#include "tests/support/window/WindowWithRecordingControl.h"

namespace {

const QString kReady = QStringLiteral("準備が出来ました。");

// "text@mode", each expected text of a hint in order, joined by "|".
QString Hint(const QList<ExpectedSpeech>& expected) {
    QStringList texts;
    for (const ExpectedSpeech& e : expected) {
        texts << QStringLiteral("%1@%2x%3").arg(e.text).arg(e.mode).arg(e.copies);
    }
    return QStringLiteral("PrepareSpeech:") + texts.join(u'|');
}

// A recording control that also takes hints, recorded among its calls as Hint gives them, and
// texts made of copies.
class PreparingControl : public RecordingControl, public ISpeechPreparation, public ISpeechCopies {
public:
    void PrepareSpeech(const QList<ExpectedSpeech>& expected) override { calls << Hint(expected); }
    HRESULT SpeakCopies(const QString& text, int copies) override {
        calls << QStringLiteral("SpeakCopies:%1x%2").arg(text).arg(copies);
        return S_OK;
    }
};

TEST(SpeechPreparationTest, AHintNeverActivatesTheControlAndReachesItWhenSomethingElseDoes) {
    const auto control = std::make_shared<PreparingControl>();
    ScopedControlClass registration{control};
    TTextToSpeech speech;
    const QList<ExpectedSpeech> one{{QStringLiteral("one")}};
    const QList<ExpectedSpeech> two{{QStringLiteral("two")}, {QStringLiteral("2"), 0}};
    const QList<ExpectedSpeech> three{{QStringLiteral("three"), 3}};
    speech.PrepareSpeech(one);
    speech.PrepareSpeech(two);
    EXPECT_TRUE(control->calls.isEmpty());

    speech.StopSpeaking();
    speech.PrepareSpeech(three);
    EXPECT_EQ(control->calls, (QStringList{"Load", Hint(two), "StopSpeaking", Hint(three)}));
}

// The reader window on a deck of five cards, with a control that takes hints. After seeding
// with 1 the generator draws 130, 10982, 1090, 11656, 7117: the cards A, D, C, B, E.
class WindowHintTest : public ::testing::Test,
                       protected WindowWithRecordingControl<PreparingControl> {
protected:
    WindowHintTest() : WindowWithRecordingControl([] { return 1u; }) {
        control->engineCount = 1;
        folder.WriteCardFile("A\r\nB\r\nC\r\nD\r\nE\r\n");
    }

    // The announcement, always in mode 0, is expected from the window's creation on.
    const ExpectedSpeech ready{kReady, 0};
};

TEST_F(WindowHintTest, EachHintNamesTheCardTheNextReadSpeaks) {
    EXPECT_EQ(control->calls.mid(0, 2), (QStringList{"Load", Hint({ready})}));

    control->calls.clear();
    form.Button1Click(form.Button1);
    EXPECT_EQ(control->calls, (QStringList{"StopSpeaking", "Select:0", Hint({ready}),
                                           "Speak:" + kReady, Hint({{""}, {"AA", -1, 2}, ready})}));

    // Other commands leave what is expected as it is; each Read speaks the card expected, twice
    // as two readings, and names itself, for Once more, then the next.
    const QStringList drawn = {"A", "D", "C", "B", "E"};
    for (qsizetype i = 0; i < drawn.size(); ++i) {
        control->calls.clear();
        form.Button3Click(form.Button3);
        form.ListBox1->SetItemIndex(0);
        form.ListBox1DblClick(form.ListBox1);
        form.Button4Click(form.Button4);
        EXPECT_EQ(control->calls.filter(QStringLiteral("PrepareSpeech")), QStringList{});

        control->calls.clear();
        form.Button2Click(form.Button2);
        const QString& card = drawn[i];
        const QString next = i + 1 < drawn.size()
                                 ? Hint({{card}, {drawn[i + 1] + drawn[i + 1], -1, 2}, ready})
                                 : Hint({{card}, ready});
        EXPECT_EQ(control->calls,
                  (QStringList{"StopSpeaking", "SpeakCopies:" + card + card + "x2", next}));
    }
    EXPECT_TRUE(errors.Take().isEmpty());
}

// A click on a row is the first half of a double-click: its card is expected first, beside the
// rest, and nothing is spoken until the double-click. Read and Prepare forget it.
TEST_F(WindowHintTest, AClickOnAListedCardExpectsItFirstAndSpeaksNothing) {
    form.show();
    form.Button1Click(form.Button1);
    form.Button2Click(form.Button2);  // draws A
    const auto clickRow = [](TListBox* list, int row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    };

    for (const auto& [list, row, card] :
         {std::tuple{form.ListBox1, 2, "D"}, std::tuple{form.ListBox2, 0, "A"}}) {
        control->calls.clear();
        clickRow(list, row);
        EXPECT_EQ(control->calls, (QStringList{Hint({{card}, {"A"}, {"DD", -1, 2}, ready})}));
    }
    control->calls.clear();
    form.Button2Click(form.Button2);  // draws D
    EXPECT_EQ(control->calls.last(), Hint({{"D"}, {"CC", -1, 2}, ready}));
    EXPECT_TRUE(errors.Take().isEmpty());
}

}  // namespace
