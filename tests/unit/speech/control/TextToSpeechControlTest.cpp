#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "platform/ClassFactory.h"
#include "platform/Exceptions.h"
#include "speech/HTTSLib_OCX.h"
#include "speech/engines/espeak/EspeakEngine.h"
#include "speech/engines/openjtalk/OpenJTalkEngine.h"
#include "tests/support/audio/Listening.h"
#include "tests/support/audio/RecordingAudioOutput.h"
#include "tests/support/control/RealControl.h"
#include "tests/support/testing/Processes.h"
#include "tests/support/testing/TestSupport.h"

namespace {

// A card of a poem's length that is no poem, so that it is read at the voice's natural pace.
const QString kCard =
    QStringLiteral("きょうは よく はれて いい てんきです。 みんなで こうえんに いきました。");
const QString kShortText = QStringLiteral("あきのたの");
const QString kFixtures = QStringLiteral(KOEFUDA_ENGINE_FIXTURES);
const QString kOpenJTalkVoice = QStringLiteral("Open JTalk nitech-jp-atr503-m001 (日本語)");
// A bound for waits that end as soon as what they wait for happens.
constexpr int kPatienceMs = 180000;

// Nothing below this process synthesises: at most the two spare synthesisers wait for a text.
bool NoSynthesisGoesOn() {
    const std::vector<pid_t> below = Descendants();
    return below.size() <= 2 && std::all_of(below.begin(), below.end(), WaitsForInput);
}

bool IsJapaneseName(const QString& name) {
    return name.endsWith(QStringLiteral("(日本語)"));
}

// Open JTalk played by a stand-in program, then eSpeak NG. A hanging stand-in is stopped after
// 0.3 s; the others run under the program's own limit, which a loaded machine never meets.
Engines StandInOpenJTalkAndEspeak(const QString& program, bool hangs) {
    OpenJTalkConfig config;
    config.program = program;
    if (hangs) {
        config.timeLimit = std::chrono::milliseconds(300);
        config.timeLimitPerCharacter = std::chrono::milliseconds(0);
    }
    return {std::make_shared<OpenJTalkEngine>(config), std::make_shared<EspeakEngine>()};
}

class ControlTest : public ::testing::Test {
protected:
    void TearDown() override {
        speech.reset();
        control.reset();
    }

    // Registers the real control over these engines (the installed ones when none are given),
    // playing into the recording output unless told to use the real one, and creates the
    // binding as the window does.
    void CreateControl(std::function<Engines()> engines = {}, bool realSoundOutput = false) {
        control.reset();  // its class registration ends with it
        control = std::make_unique<ScopedRealControl>(realSoundOutput ? nullptr : recording,
                                                      std::move(engines));
        speech = std::make_unique<TTextToSpeech>();
        speech->OnSpeakingStarted = [this](QObject*) { events << QStringLiteral("started"); };
        speech->OnSpeakingDone = [this](QObject*) { events << QStringLiteral("done"); };
    }

    QStringList SpeakerNames() {
        QStringList names;
        const int count = speech->EngineCount();
        for (int i = 0; i <= count; ++i) names << speech->Speaker(i);
        return names;
    }

    int EspeakJapaneseMode() {
        const QStringList names = SpeakerNames();
        for (int i = 1; i < names.size(); ++i) {
            if (names[i].startsWith(QStringLiteral("eSpeak NG ")) && IsJapaneseName(names[i])) {
                return i;
            }
        }
        ADD_FAILURE() << "no Japanese eSpeak NG voice";
        return 0;
    }

    // Waits until the speaking done event has come this many times, or an error.
    void WaitUntilDone(qsizetype times) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return events.count(QStringLiteral("done")) >= times || ErrorCount() > 0; },
            kPatienceMs));
        EXPECT_EQ(ErrorCount(), 0) << qPrintable(errors.join(u'\n'));
    }

    // Speaks text as that many readings, waits until it has been played out, and gives its
    // recorded stream.
    RecordedStream SpeakAndWait(const QString& text, int copies = 1) {
        const std::size_t streams = recording->streams.size();
        speech->Speak(text, copies);
        WaitUntilDone(events.count(QStringLiteral("done")) + 1);
        EXPECT_EQ(recording->streams.size(), streams + 1);
        return recording->streams.empty() ? RecordedStream{} : recording->streams.back();
    }

    qsizetype ErrorCount() {
        errors << captured.Take();
        return errors.size();
    }

    bool WaitForErrors(qsizetype count) {
        return QTest::qWaitFor([&] { return ErrorCount() >= count; }, kPatienceMs);
    }

    std::shared_ptr<AudioRecording> recording = std::make_shared<AudioRecording>();
    std::unique_ptr<ScopedRealControl> control;
    std::unique_ptr<TTextToSpeech> speech;
    QStringList events;
    QStringList errors;
    CapturedErrors captured;
};

TEST_F(ControlTest, OffersEveryInstalledVoiceJapaneseFirstWithTheBestAsDefault) {
    CreateControl();
    const QStringList names = SpeakerNames();
    ASSERT_GE(names.size(), 3);

    EXPECT_EQ(names[1], kOpenJTalkVoice);
    EXPECT_EQ(names[0], QStringLiteral("既定の音声: ") + kOpenJTalkVoice);
    const QRegularExpression espeakName(QStringLiteral("^eSpeak NG \\S.* \\(\\S.*\\)$"));
    for (qsizetype i = 2; i < names.size(); ++i) {
        EXPECT_TRUE(espeakName.match(names[i]).hasMatch()) << i << ": " << qPrintable(names[i]);
    }
    EXPECT_TRUE(IsJapaneseName(names[2])) << qPrintable(names[2]);
    const auto firstOther = std::find_if_not(names.begin() + 1, names.end(), IsJapaneseName);
    EXPECT_NE(firstOther, names.end());
    EXPECT_TRUE(std::none_of(firstOther, names.end(), IsJapaneseName)) << "Japanese after others";
}

TEST_F(ControlTest, RejectsModesOutOfRangeAndUnknownProperties) {
    CreateControl();
    const auto control = std::dynamic_pointer_cast<ITextToSpeech>(
        ControlClassFactory::Create(CLSID_TextToSpeech)->DefaultDispatch());
    ASSERT_TRUE(control);
    QVariant count;
    ASSERT_EQ(control->GetProperty(DISPID_EngineCount, &count, nullptr), S_OK);
    for (const int index : {-1, count.toInt() + 1}) {
        QString name;
        EXPECT_EQ(control->Speaker(index, &name), E_INVALIDARG) << index;
        EXPECT_TRUE(name.isNull()) << index;
        EXPECT_EQ(control->Select(index), E_INVALIDARG) << index;
    }
    EXPECT_EQ(control->Select(count.toInt()), S_OK);
    QVariant other;
    EXPECT_EQ(control->GetProperty(DISPID_EngineCount + 1, &other, nullptr), DISP_E_MEMBERNOTFOUND);
}

TEST_F(ControlTest, SpeaksAJapaneseTextInFullAfterReturningAtOnce) {
    CreateControl();
    for (const int mode : {0, EspeakJapaneseMode()}) {
        SCOPED_TRACE(qPrintable(speech->Speaker(mode)));
        events.clear();
        const std::size_t streams = recording->streams.size();
        speech->Select(mode);
        speech->Speak(kCard);
        EXPECT_EQ(recording->streams.size(), streams) << "audio came before Speak returned";

        WaitUntilDone(1);
        ASSERT_EQ(recording->streams.size(), streams + 1);
        const RecordedStream& stream = recording->streams.back();
        EXPECT_TRUE(stream.finished.has_value());
        EXPECT_FALSE(stream.stopped.has_value());
        // 31 morae read aloud, mostly sound.
        EXPECT_GT(stream.Seconds(), 2.0);
        EXPECT_LT(stream.Seconds(), 15.0);
        EXPECT_GT(double(stream.LoudSamples()) / stream.sampleRate, 1.0);
        EXPECT_EQ(events, (QStringList{"started", "done"}));
    }
}

// Read's card twice is two readings a second apart, whatever the card; a card spoken once is one
// reading, whatever it repeats.
TEST_F(ControlTest, ReadsCopiesASeamApartAndACardThatRepeatsItselfAsOne) {
    CreateControl();
    const struct {
        const char* card;
        int copies;
        int readings;
    } cases[] = {
        {"きょうは はれ", 2, 2},    {"どんどん", 2, 2}, {"どんどん", 1, 1},
        {"たのしいたのしい", 1, 1}, {"ママ", 1, 1},
    };
    for (const auto& [card, copies, readings] : cases) {
        SCOPED_TRACE(card);
        const QString text = QString::fromUtf8(card).repeated(copies);
        const RecordedStream stream = SpeakAndWait(text, copies);
        const QList<SoundRun> runs = SoundRuns(stream.samples, stream.sampleRate, 0.5);
        ASSERT_EQ(runs.size(), readings);
        if (readings == 2) {
            EXPECT_NEAR(runs[1].start - runs[0].end, 1.0, 0.3);
            // Measured in 10 ms frames.
            EXPECT_NEAR(runs[1].Length(), runs[0].Length(), 0.02);
        }
    }
}

TEST_F(ControlTest, ALongTextIsSpokenInFull) {
    CreateControl();
    const double once = SpeakAndWait(kCard).Seconds();
    // As long as a card of 200 characters read twice.
    const QString elevenTimes = QStringList(11, kCard).join(QStringLiteral("　"));
    ASSERT_GT(elevenTimes.size(), 400);
    EXPECT_GT(SpeakAndWait(elevenTimes).Seconds(), 9 * once);
}

TEST_F(ControlTest, TheSameTextSpokenAgainBeforeItHasEndedIsSpokenInFull) {
    CreateControl();
    // The first time the text is still being synthesised; the second time its audio is at hand.
    for (const char* when : {"while synthesised", "when at hand"}) {
        SCOPED_TRACE(when);
        const std::size_t streams = recording->streams.size();
        speech->Speak(kCard);
        speech->Speak(kCard);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return recording->streams.size() > streams && recording->Last()->finished; },
            20000));
        EXPECT_GT(recording->Last() ? recording->Last()->Seconds() : 0.0, 2.0);
    }
    EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(ControlTest, EmptyTextPlaysNothing) {
    CreateControl();
    speech->Speak(QString());
    speech->StopSpeaking();
    speech->Speak(QString());
    // Speech plays in order: once the next text is played, the empty ones would have been.
    SpeakAndWait(kShortText);
    EXPECT_EQ(recording->streams.size(), 1u);
    EXPECT_EQ(events, (QStringList{"started", "done"}));
    EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(ControlTest, SelectChangesTheVoiceOfLaterSpeechAndKeepsItForABadIndex) {
    CreateControl();
    speech->Select(EspeakJapaneseMode());
    const RecordedStream espeak = SpeakAndWait(kShortText);
    speech->Select(1);
    const RecordedStream chosen = SpeakAndWait(kShortText);
    ASSERT_FALSE(chosen.samples.empty());
    EXPECT_NE(espeak.sampleRate, chosen.sampleRate);
    EXPECT_NE(espeak.samples, chosen.samples);

    // Open JTalk says the same text the same way each time.
    for (const int bad : {-1, speech->EngineCount() + 1}) {
        speech->Select(bad);
        const RecordedStream kept = SpeakAndWait(kShortText);
        EXPECT_EQ(kept.sampleRate, chosen.sampleRate) << bad;
        EXPECT_EQ(kept.samples, chosen.samples) << bad;
    }
}

TEST_F(ControlTest, StopSpeakingDuringSynthesisSilencesAndCancelsIt) {
    CreateControl();
    speech->Speak(QStringList(6, kCard).join(QStringLiteral("　")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording->TotalSamples() > 0; }, kPatienceMs));
    ASSERT_FALSE(recording->streams.back().finished) << "synthesis over before the stop";

    speech->StopSpeaking();
    EXPECT_TRUE(recording->streams.back().stopped.has_value());
    EXPECT_EQ(events, (QStringList{"started", "done"}));
    EXPECT_TRUE(QTest::qWaitFor(NoSynthesisGoesOn, kPatienceMs));
    const std::size_t samples = recording->streams.front().samples.size();
    // Once the next text has played, nothing more of the stopped one came.
    SpeakAndWait(kShortText);
    EXPECT_EQ(recording->streams.front().samples.size(), samples);
    EXPECT_EQ(recording->streams.size(), 2u);
    EXPECT_EQ(ErrorCount(), 0);

    // Stopping again, with nothing to stop, is harmless.
    const QStringList eventsBefore = events;
    speech->StopSpeaking();
    speech->StopSpeaking();
    EXPECT_EQ(events, eventsBefore);
}

// Two runs wait: one for the text spoken and one for a text prepared beside it.
TEST_F(ControlTest, OpenJTalkKeepsRunsStartedAheadThatTheNextTextsTake) {
    CreateControl();
    EXPECT_GT(SpeakAndWait(kShortText).LoudSamples(), 0u);
    ASSERT_TRUE(QTest::qWaitFor([] { return Descendants().size() == 2; }, kPatienceMs));
    const std::vector<pid_t> spares = Descendants();
    for (const pid_t spare : spares) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return WaitsForInput(spare); }, kPatienceMs));
    }

    EXPECT_GT(SpeakAndWait(QStringLiteral("はなのいろは")).LoudSamples(), 0u);
    ASSERT_TRUE(QTest::qWaitFor(NoSynthesisGoesOn, kPatienceMs));
    const std::vector<pid_t> now = Descendants();
    ASSERT_EQ(now.size(), 2u);
    const auto kept = std::count_if(now.begin(), now.end(), [&](pid_t pid) {
        return std::find(spares.begin(), spares.end(), pid) != spares.end();
    });
    EXPECT_EQ(kept, 1) << "the text took one run started ahead and one was started in its place";
    EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(ControlTest, DestroyingTheControlWhileItSpeaksLeavesNoThreadOrProcess) {
    // The eSpeak NG library starts a thread of its own, once, that lives as long as the process.
    CreateControl();
    speech.reset();
    const qsizetype threads = ThreadCount();
    CreateControl();
    speech->Speak(kCard + kCard);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Descendants().empty(); }, kPatienceMs));
    speech.reset();
    EXPECT_TRUE(Descendants().empty());
    EXPECT_EQ(ThreadCount(), threads);
}

TEST_F(ControlTest, EngineFaultsAreReportedOnceAndTheNextSpeechPlays) {
    struct Fault {
        const char* program;
        bool goneBeforeSpeaking;  // the program was there when the voices were listed
    };
    for (const Fault fault :
         {Fault{"crash.sh", false}, Fault{"fail.sh", false}, Fault{"garbage.sh", false},
          Fault{"hang.sh", false}, Fault{"truncated.sh", false}, Fault{"garbage.sh", true}}) {
        SCOPED_TRACE(fault.program);
        QTemporaryDir folder;
        const QString program = folder.filePath(QStringLiteral("open_jtalk"));
        ASSERT_TRUE(QFile::copy(kFixtures + u'/' + QLatin1String(fault.program), program));
        const bool hangs = QLatin1String(fault.program) == QLatin1String("hang.sh");
        CreateControl([program, hangs] { return StandInOpenJTalkAndEspeak(program, hangs); });
        ASSERT_EQ(speech->Speaker(1), kOpenJTalkVoice);
        if (fault.goneBeforeSpeaking) QFile::remove(program);

        // Each utterance's error once: the first's again would come before the second's, and
        // the second's again before the next speech is done.
        speech->Select(1);
        for (int utterance = 1; utterance <= 2; ++utterance) {
            speech->Speak(kCard);
            ASSERT_TRUE(WaitForErrors(utterance));
            ASSERT_EQ(ErrorCount(), utterance) << qPrintable(errors.join(u'\n'));
            EXPECT_TRUE(errors.back().startsWith(QStringLiteral("ESpeechError: 音声「") +
                                                 kOpenJTalkVoice +
                                                 QStringLiteral("」で読み上げできませんでした: ")))
                << qPrintable(errors.back());
            EXPECT_TRUE(Descendants().empty());
        }

        errors.clear();
        speech->Select(EspeakJapaneseMode());
        EXPECT_GT(SpeakAndWait(kShortText).LoudSamples(), 0u);
        TearDown();
    }
}

TEST_F(ControlTest, NoVoiceAtAllMeansTheClassIsNotRegistered) {
    QTemporaryDir empty;
    OpenJTalkConfig noProgram;
    noProgram.program = empty.filePath(QStringLiteral("open_jtalk"));
    OpenJTalkConfig noVoices;
    noVoices.voiceFolders = {empty.path()};
    for (const OpenJTalkConfig& openJTalk : {noProgram, noVoices}) {
        try {
            CreateControl([&] {
                return Engines{std::make_shared<OpenJTalkEngine>(openJTalk),
                               std::make_shared<EspeakEngine>(EspeakConfig{empty.path()})};
            });
            ADD_FAILURE() << "the control was created";
        } catch (const EOleSysError& e) {
            EXPECT_EQ(e.ErrorCode(), REGDB_E_CLASSNOTREG);
            EXPECT_EQ(e.Message(), QStringLiteral("クラスが登録されていません"));
        }
    }
}

TEST_F(ControlTest, AMissingSoundServerIsReportedOncePerUtterance) {
    CreateControl({}, true);
    // Errors are reported in order: one reported twice comes before the next utterance's.
    for (int utterance = 1; utterance <= 3; ++utterance) {
        speech->Speak(kShortText);
        ASSERT_TRUE(WaitForErrors(utterance));
        ASSERT_EQ(ErrorCount(), utterance) << qPrintable(errors.join(u'\n'));
        EXPECT_TRUE(errors.back().contains(QStringLiteral("サウンドサーバー")))
            << qPrintable(errors.back());
    }
    speech->StopSpeaking();
}

}  // namespace
