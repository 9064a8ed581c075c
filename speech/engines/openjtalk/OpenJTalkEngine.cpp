#include "speech/engines/openjtalk/OpenJTalkEngine.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <algorithm>
#include <cstring>
#include <utility>

#include "speech/engines/openjtalk/ChildProcess.h"
#include "speech/engines/openjtalk/Phrases.h"
#include "speech/engines/openjtalk/Wave.h"
#include "speech/japanese/JapaneseReading.h"

// Open JTalk reads only the first line of its input, drops what lies beyond about a kilobyte of it,
// and can abort near that size after writing a wave. Its waves also open with about 0.4 s of
// silence. So the text is spoken phrase by phrase (split at spaces and punctuation): every run is
// far below those sizes, the first phrase is heard after one short run while the rest is still
// being made, and no text is cut. Each phrase's leading silence is trimmed to a few milliseconds
// and its trailing silence to a pause like the one Open JTalk makes at a space, so the joins sound
// like its own phrasing; the end of the last phrase is kept whole.

namespace {

const QString kEngineName = QStringLiteral("Open JTalk");

// Short enough that Open JTalk never meets its input limits, long enough for any real phrase.
constexpr qsizetype kLongestPhrase = 60;
// Each millisecond of silence at the start of a text is heard as a late start; the voice's onset
// rises from silence within the last of them.
constexpr auto kKeptLeadingSilence = std::chrono::milliseconds(2);
constexpr auto kPauseAfterPhrase = std::chrono::milliseconds(300);
// About six minutes of 48 kHz audio, far more than one phrase can take.
constexpr qsizetype kLargestWave = 32 * 1024 * 1024;

bool ProgramExists(const QString& program) {
    if (program.contains(QLatin1Char('/'))) {
        return QFileInfo(program).isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// A voice is named after its folder when the folder holds only that voice, as the packaged
// voices are ("nitech-jp-atr503-m001"), otherwise after its file.
QString VoiceName(const QFileInfo& file) {
    const QDir folder = file.dir();
    if (folder.entryList({QStringLiteral("*.htsvoice")}, QDir::Files).size() == 1) {
        return folder.dirName();
    }
    return file.completeBaseName();
}

std::size_t SampleCount(int sampleRate, std::chrono::milliseconds duration) {
    return static_cast<std::size_t>(sampleRate) * duration.count() / 1000;
}

QString WithDiagnostics(const QString& cause, const QByteArray& diagnostics) {
    const QList<QByteArray> lines = diagnostics.trimmed().split('\n');
    const QString last = QString::fromLocal8Bit(lines.last().trimmed());
    return last.isEmpty() ? cause : QStringLiteral("%1 (%2)").arg(cause, last);
}

// Open JTalk's answer to a phrase it finds nothing to pronounce in (an emoji, a letter of a script
// it does not know): no wave, exit code 1, "No phoneme" among its warnings.
bool HadNothingToSay(const ChildRun& run) {
    return run.outcome == ChildRun::Outcome::Exited && run.code == 1 && run.output.isEmpty() &&
           run.diagnostics.contains("No phoneme");
}

// Raises SynthesisError for every run that did not end with a wave.
void CheckRun(const ChildRun& run, const QString& program, std::chrono::milliseconds timeLimit) {
    using Outcome = ChildRun::Outcome;
    switch (run.outcome) {
        case Outcome::NotStarted:
            if (run.code == ENOENT) {
                throw SynthesisError(
                    QStringLiteral("音声合成プログラム %1 が見つかりません").arg(program));
            }
            throw SynthesisError(QStringLiteral("音声合成プログラム %1 を起動できません (%2)")
                                     .arg(program, QString::fromLocal8Bit(strerror(run.code))));
        case Outcome::Signalled:
            throw SynthesisError(WithDiagnostics(
                QStringLiteral("音声合成プログラム %1 がシグナル %2 (SIG%3) で異常終了しました")
                    .arg(program)
                    .arg(run.code)
                    .arg(QString::fromLatin1(sigabbrev_np(run.code))),
                run.diagnostics));
        case Outcome::TimedOut:
            throw SynthesisError(
                QStringLiteral(
                    "音声合成プログラム %1 が制限時間 %2 秒を過ぎても終わらないため止めました")
                    .arg(program)
                    .arg(timeLimit.count() / 1000.0, 0, 'f', 1));
        case Outcome::OutputTooLarge:
            throw SynthesisError(
                QStringLiteral("音声合成プログラム %1 の出力が大きすぎます").arg(program));
        case Outcome::Exited:
            if (run.code != 0) {
                throw SynthesisError(WithDiagnostics(
                    QStringLiteral("音声合成プログラム %1 が終了コード %2 で終了しました")
                        .arg(program)
                        .arg(run.code),
                    run.diagnostics));
            }
            return;
        case Outcome::Cancelled:
            return;
    }
}

}  // namespace

OpenJTalkEngine::OpenJTalkEngine(OpenJTalkConfig config) : config_(std::move(config)) {}

QList<Voice> OpenJTalkEngine::Voices() const {
    QList<Voice> voices;
    if (!ProgramExists(config_.program) || !QFileInfo(config_.dictionary).isDir()) {
        return voices;
    }
    QStringList files;
    for (const QString& folder : config_.voiceFolders) {
        QDirIterator found(folder, {QStringLiteral("*.htsvoice")}, QDir::Files,
                           QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (found.hasNext()) {
            files.append(found.next());
        }
    }
    files.sort();
    files.removeDuplicates();
    for (const QString& file : std::as_const(files)) {
        voices.append({kEngineName, VoiceName(QFileInfo(file)), QStringLiteral("ja"), file});
    }
    return voices;
}

QString OpenJTalkEngine::SpokenText(const Voice&, const QString& text) const {
    return SpokenJapanese(text);
}

StartedChild OpenJTalkEngine::StartProgram(const QStringList& arguments) {
    if (config_.keepSpareProcess) {
        std::lock_guard lock(spareMutex_);
        if (spare_ && spareArguments_ == arguments) return *std::exchange(spare_, std::nullopt);
    }
    return StartedChild(config_.program, arguments);
}

void OpenJTalkEngine::StartSpare(const QStringList& arguments) {
    if (!config_.keepSpareProcess) return;
    std::lock_guard lock(spareMutex_);
    if (spare_ && spareArguments_ == arguments) return;
    spare_.emplace(config_.program, arguments);
    spareArguments_ = arguments;
}

void OpenJTalkEngine::Synthesize(const Voice& voice, const QString& text,
                                 const std::atomic<bool>& cancel, const AudioCallback& onAudio) {
    if (!QFileInfo(config_.dictionary).isDir()) {
        throw SynthesisError(
            QStringLiteral("Open JTalk の辞書 %1 が見つかりません").arg(config_.dictionary));
    }
    if (!QFileInfo(voice.id).isFile()) {
        throw SynthesisError(QStringLiteral("Open JTalk の声 %1 が見つかりません").arg(voice.id));
    }
    const QStringList arguments = {QStringLiteral("-x"),  config_.dictionary,
                                   QStringLiteral("-m"),  voice.id,
                                   QStringLiteral("-ow"), QStringLiteral("/dev/stdout")};

    // Started after the text, not beside it, so that it takes no processor time from it.
    const auto startSpare = qScopeGuard([&] { StartSpare(arguments); });
    const QStringList phrases = SplitIntoPhrases(SpokenText(voice, text), kLongestPhrase);
    for (qsizetype i = 0; i < phrases.size() && !cancel.load(); ++i) {
        const auto timeLimit =
            config_.timeLimit + config_.timeLimitPerCharacter * phrases[i].size();
        const ChildRun run =
            StartProgram(arguments).Run(phrases[i].toUtf8(), {timeLimit, kLargestWave}, cancel);
        if (HadNothingToSay(run)) {
            continue;
        }
        CheckRun(run, config_.program, timeLimit);
        if (run.outcome == ChildRun::Outcome::Cancelled || cancel.load()) {
            return;
        }

        const Wave wave = ParseWave(run.output);
        const std::span<const std::int16_t> samples(wave.samples);
        const std::size_t start = StartOfSound(samples);
        if (start == samples.size()) {
            continue;
        }
        const std::size_t first =
            start - std::min(start, SampleCount(wave.sampleRate, kKeptLeadingSilence));
        const std::size_t end =
            i + 1 == phrases.size()
                ? samples.size()
                : std::min(samples.size(),
                           EndOfSound(samples) + SampleCount(wave.sampleRate, kPauseAfterPhrase));
        onAudio(wave.sampleRate, samples.subspan(first, end - first));
    }
}
