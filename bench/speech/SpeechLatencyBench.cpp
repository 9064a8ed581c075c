// Measures, for each engine, how long the first audio of a cold control takes to reach the
// sound output after Speak, and how long StopSpeaking takes to silence it and to cancel the
// synthesis. The sound output records at the pace of a sound card instead of playing, so the
// figures are the control's and the engine's own, without the sound server's.
//
// Run under scripts/with-sound-server.sh, it also measures through the real sound output into
// the private server's null sink, as recorded from the sink's monitor: Speak to the first sound
// at the sink, and StopSpeaking to the last. These include the monitor's own delivery delay of
// about 10 ms.
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "platform/ClassFactory.h"
#include "speech/HTTSLib_OCX.h"
#include "speech/control/TextToSpeechControl.h"
#include "tests/support/audio/RecordingAudioOutput.h"
#include "tests/support/audio/SinkMonitor.h"

namespace {

const QString kPoem =
    QStringLiteral("あきのたの かりおのいおの とまをあらみ わがころもでわ つゆにぬれつつ");
constexpr int kRuns = 9;

void Print(const Figures& figures, const char* what) {
    if (figures.values.empty()) {
        std::printf("  %-44s no measurement\n", what);
        return;
    }
    std::printf("  %-44s median %9.3f ms   max %9.3f ms   (%zu runs)\n", what, figures.Median(),
                figures.Max(), figures.Runs());
}

void Measure(const char* engineName, const std::function<int(TTextToSpeech&)>& mode) {
    Figures creation, firstSample, firstSound, stopToSilence, stopToCancelled, writesAfterStop;
    for (int run = 0; run < kRuns; ++run) {
        const auto recording = std::make_shared<AudioRecording>();
        TextToSpeechControlConfig config;
        config.audioOutput = [recording] {
            return std::make_unique<RecordingAudioOutput>(recording,
                                                          RecordingAudioOutput::Pace::RealTime);
        };
        RegisterTextToSpeechControl(config);

        const Clock::time_point creating = Clock::now();
        TTextToSpeech speech;
        speech.StopSpeaking();  // activates the control, as the window's creation does
        creation.Add(Milliseconds(Clock::now() - creating).count());
        speech.Select(mode(speech));

        const Clock::time_point spoken = Clock::now();
        speech.Speak(kPoem);
        if (!WaitUntil([&] { return recording->Last() && recording->Last()->FirstSoundTime(); })) {
            std::printf("  run %d: no sound\n", run);
            continue;
        }
        const RecordedStream& stream = *recording->Last();
        firstSample.Add(Milliseconds(*stream.FirstSampleTime() - spoken).count());
        firstSound.Add(Milliseconds(*stream.FirstSoundHeard() - spoken).count());

        const std::size_t samplesAtStop = recording->TotalSamples();
        const QStringList synthesising = BusyChildProcesses();
        const Clock::time_point stopping = Clock::now();
        speech.StopSpeaking();
        if (stream.stopped) stopToSilence.Add(Milliseconds(*stream.stopped - stopping).count());
        if (WaitUntil([&] { return !AnyAlive(synthesising); })) {
            stopToCancelled.Add(Milliseconds(Clock::now() - stopping).count());
        }
        // Anything handed over after the stop would be heard.
        WaitUntil([&] { return Clock::now() - stopping > std::chrono::milliseconds(200); });
        writesAfterStop.Add(double(recording->TotalSamples() - samplesAtStop));

        ControlClassFactory::Unregister(CLSID_TextToSpeech);
    }
    std::printf("%s\n", engineName);
    Print(creation, "control creation and activation");
    Print(firstSample, "Speak to first sample at the output");
    Print(firstSound, "Speak to first audible sample, as played");
    Print(stopToSilence, "StopSpeaking to output stopped");
    Print(stopToCancelled, "StopSpeaking to its synthesiser gone");
    std::printf("  %-44s max %.0f\n", "samples handed over after StopSpeaking",
                *std::max_element(writesAfterStop.values.begin(), writesAfterStop.values.end()));
}

void MeasureThroughSoundServer(SinkMonitor& monitor, const char* engineName,
                               const std::function<int(TTextToSpeech&)>& mode) {
    Figures firstSound, stopToSilence;
    RegisterTextToSpeechControl();
    for (int run = 0; run < kRuns; ++run) {
        TTextToSpeech speech;
        speech.StopSpeaking();
        speech.Select(mode(speech));

        qsizetype position = monitor.Position();
        const Clock::time_point spoken = Clock::now();
        speech.Speak(kPoem);
        if (!WaitUntil([&] { return monitor.FirstLoudArrival(position).has_value(); })) {
            std::printf("  run %d: no sound at the sink\n", run);
            continue;
        }
        firstSound.Add(Milliseconds(*monitor.FirstLoudArrival(position) - spoken).count());

        // Stop in the middle of the poem, just as sound is arriving.
        WaitUntil([&] { return Clock::now() - spoken > std::chrono::milliseconds(700); });
        position = monitor.Position();
        WaitUntil([&] { return monitor.LoudSince(position) > 0; });
        position = monitor.Position();
        const Clock::time_point stopping = Clock::now();
        speech.StopSpeaking();
        WaitUntil([&] { return Clock::now() - stopping > std::chrono::milliseconds(300); });
        const std::optional<SinkMonitor::Time> last = monitor.LastLoudArrival(position);
        stopToSilence.Add(last ? std::max(0.0, Milliseconds(*last - stopping).count()) : 0.0);
    }
    ControlClassFactory::Unregister(CLSID_TextToSpeech);
    std::printf("%s, through the sound server\n", engineName);
    Print(firstSound, "Speak to first sound at the sink");
    Print(stopToSilence, "StopSpeaking to last sound at the sink");
}

int DefaultVoice(TTextToSpeech&) {
    return 0;
}

int EspeakJapanese(TTextToSpeech& speech) {
    const int count = speech.EngineCount();
    for (int i = 1; i <= count; ++i) {
        const QString name = speech.Speaker(i);
        if (name.startsWith(QStringLiteral("eSpeak NG ")) &&
            name.endsWith(QStringLiteral("(日本語)"))) {
            return i;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("Poem of 31 morae, %d cold runs each (new control per run), recording output\n\n",
                kRuns);
    Measure("Open JTalk, default voice (mode 0)", DefaultVoice);
    Measure("eSpeak NG, Japanese", EspeakJapanese);

    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        std::printf(
            "\n(run under scripts/with-sound-server.sh for the figures through a sound "
            "server)\n");
        return 0;
    }
    SinkMonitor monitor;
    if (!monitor.WaitForStarted()) {
        std::printf("cannot record the sink's monitor\n");
        return 1;
    }
    {
        // The first stream of a new server takes a while to be heard.
        RegisterTextToSpeechControl();
        TTextToSpeech speech;
        bool done = false;
        speech.OnSpeakingDone = [&done](QObject*) { done = true; };
        speech.Speak(QStringLiteral("あ"));
        WaitUntil([&] { return done; });
        ControlClassFactory::Unregister(CLSID_TextToSpeech);
    }
    std::printf("\n");
    MeasureThroughSoundServer(monitor, "Open JTalk, default voice (mode 0)", DefaultVoice);
    MeasureThroughSoundServer(monitor, "eSpeak NG, Japanese", EspeakJapanese);
    return 0;
}
