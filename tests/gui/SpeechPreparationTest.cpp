// Hints of the text to be spoken next, from the reading commands through the binding to a
// control that takes them. Controls without the capability see no difference (the reading
// commands' own tests check their calls against such a control).
#include <gtest/gtest.h>

#include "RecordingControl.h"
#include "TestSupport.h"
#include "Unit1.h"

namespace {

const QString kReady = QStringLiteral("準備が出来ました。");

// A recording control that also takes hints, recorded among its calls as
// "PrepareSpeech:text×times".
class PreparingControl : public RecordingControl, public ISpeechPreparation {
public:
    void PrepareSpeech(const QString& text, int times) override {
        calls << QStringLiteral("PrepareSpeech:%1×%2").arg(text).arg(times);
    }
};

QString Hint(const QString& text, int times) {
    return QStringLiteral("PrepareSpeech:%1×%2").arg(text).arg(times);
}

TEST(SpeechPreparationTest, AHintNeverActivatesTheControlAndReachesItWhenSomethingElseDoes) {
    const auto control = std::make_shared<PreparingControl>();
    ScopedControlClass registration{control};
    TTextToSpeech speech;
    speech.PrepareSpeech(QStringLiteral("one"));
    speech.PrepareSpeech(QStringLiteral("two"), 2);
    EXPECT_TRUE(control->calls.isEmpty());

    speech.StopSpeaking();
    speech.PrepareSpeech(QStringLiteral("three"), 2);
    EXPECT_EQ(control->calls,
              (QStringList{"Load", Hint("two", 2), "StopSpeaking", Hint("three", 2)}));
}

TEST(SpeechPreparationTest, EachHintNamesTheCardTheNextReadSpeaks) {
    DeckFolder folder;
    CapturedErrors errors;
    const auto control = std::make_shared<PreparingControl>();
    control->engineCount = 1;
    ScopedControlClass registration{control};
    // After seeding with 1 the generator draws 130, 10982, 1090, 11656, 7117.
    TForm1 form{nullptr, [] { return 1u; }};
    folder.WriteCardFile("A\r\nB\r\nC\r\nD\r\nE\r\n");
    // Created with the window: the announcement is expected from the start.
    EXPECT_EQ(control->calls.mid(0, 2), (QStringList{"Load", Hint(kReady, 1)}));

    control->calls.clear();
    form.Button1Click(form.Button1);
    EXPECT_EQ(control->calls, (QStringList{"StopSpeaking", "Select:0", Hint(kReady, 1),
                                           "Speak:" + kReady, Hint("A", 2)}));

    // Other commands leave the expected card as it is; each Read speaks it and names the next.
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
        const QString next = i + 1 < drawn.size() ? Hint(drawn[i + 1], 2) : Hint(QString(), 1);
        EXPECT_EQ(control->calls, (QStringList{"StopSpeaking", "Speak:" + card + card, next}));
    }
    EXPECT_TRUE(errors.Take().isEmpty());
}

}  // namespace
