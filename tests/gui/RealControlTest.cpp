// The reader window with the real speech control and engines, playing into a recording output.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDir>
#include <QTest>

#include "tests/support/control/RealControl.h"
#include "tests/support/testing/TestSupport.h"
#include "ui/Unit1.h"

namespace {

class RealControlTest : public ::testing::Test {
protected:
    // Runs a command and gives the stream it played, once played out.
    RecordedStream Played(const std::function<void()>& command) {
        // Counted before the command, so that the wait looks for a new stream and does not accept
        // one that an earlier command already finished.
        const std::size_t before = recording->streams.size();
        command();
        const bool played = QTest::qWaitFor(
            [&] { return recording->streams.size() > before && recording->Last()->finished; },
            60000);
        EXPECT_TRUE(played) << "nothing was played";
        // Returns an empty stream after a timeout, because Last() might then be an older stream or
        // none.
        return played ? *recording->Last() : RecordedStream{};
    }

    const ScopedRealControl control;
    const std::shared_ptr<AudioRecording> recording = control.recording;
    CapturedErrors errors;
};

TEST_F(RealControlTest, ReadSpeaksTheSampleDecksCardTwiceAsLongAsOnceMore) {
    // Prepare reads the card file from the current directory, so the change is needed just for
    // that call. It is undone before the first assertion can leave the test.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QStringLiteral(KOEFUDA_EXAMPLES_DIR));
    TForm1 form;
    form.Button1Click(form.Button1);
    QDir::setCurrent(previous);
    ASSERT_EQ(form.ListBox1->Items()->Count(), 100);

    const RecordedStream read = Played([&] { form.Button2Click(form.Button2); });
    const RecordedStream onceMore = Played([&] { form.Button3Click(form.Button3); });

    EXPECT_GT(onceMore.Seconds(), 2.0) << "a poem lasts seconds";
    // Allows a ratio from 1.7 to 2.3: a card of 10 seconds may take 17 to 23 when read twice.
    EXPECT_NEAR(read.Seconds() / onceMore.Seconds(), 2.0, 0.3);
    EXPECT_GT(read.LoudSamples(), onceMore.LoudSamples());
    EXPECT_TRUE(errors.Take().isEmpty());
}

TEST_F(RealControlTest, ChoosingEspeakJapaneseChangesTheVoiceOfOnceMore) {
    DeckFolder folder;
    // With a single card Read has to draw it, and both recordings of Once more speak the same
    // text.
    folder.WriteCardFile("\x82\xa0\x82\xab\x82\xcc\x82\xbd\x82\xcc\r\n");  // あきのたの
    TForm1 form;
    form.show();
    form.Button1Click(form.Button1);
    // Once more repeats LastCard, which is empty until a Read has drawn a card.
    form.Button2Click(form.Button2);
    const RecordedStream defaultVoice = Played([&] { form.Button3Click(form.Button3); });

    const int espeakJapanese = form.ComboBox1->findText("eSpeak NG", Qt::MatchStartsWith);
    // Rules out both -1, for no such voice, and 0, the first item.
    ASSERT_GT(espeakJapanese, 0);
    ASSERT_TRUE(form.ComboBox1->itemText(espeakJapanese).contains(QStringLiteral("日本語")));
    form.ComboBox1->showPopup();
    QAbstractItemView* view = form.ComboBox1->view();
    const QModelIndex item = view->model()->index(espeakJapanese, 0);
    // A row outside the visible part of the popup would have its rectangle outside the viewport,
    // and the click would miss it.
    view->scrollTo(item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
    ASSERT_EQ(form.ComboBox1->ItemIndex(), espeakJapanese);

    const RecordedStream espeakVoice = Played([&] { form.Button3Click(form.Button3); });

    EXPECT_GT(defaultVoice.LoudSamples(), 1000u);
    EXPECT_GT(espeakVoice.LoudSamples(), 1000u);
    EXPECT_NE(defaultVoice.samples, espeakVoice.samples);
    EXPECT_NE(defaultVoice.sampleRate, espeakVoice.sampleRate);  // Open JTalk 48 kHz, eSpeak 22 kHz
    EXPECT_TRUE(errors.Take().isEmpty());
}

}  // namespace
