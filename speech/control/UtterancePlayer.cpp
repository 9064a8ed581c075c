#include "speech/control/UtterancePlayer.h"

#include <QCoreApplication>

#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

UtterancePlayer::UtterancePlayer(std::unique_ptr<AudioOutput> output, QObject* parent)
    : QObject(parent), output_(std::move(output)) {
    connect(output_.get(), &AudioOutput::finished, this, &UtterancePlayer::OnOutputFinished);
    connect(output_.get(), &AudioOutput::failed, this, &UtterancePlayer::OnOutputFailed);
}

UtterancePlayer::~UtterancePlayer() {
    if (current_) current_->Cancel();
    current_.reset();
    // The output may process events while it closes; this object must still be whole then.
    output_->disconnect(this);
    output_.reset();
}

void UtterancePlayer::Play(const std::shared_ptr<Utterance>& utterance) {
    Stop();
    current_ = utterance;
    nextPiece_ = 0;
    utterance->SetArrivalHandler([this, weak = std::weak_ptr<Utterance>(utterance)] {
        QMetaObject::invokeMethod(
            this,
            [this, weak] {
                if (const std::shared_ptr<Utterance> arrived = weak.lock()) Pump(arrived);
            },
            Qt::QueuedConnection);
    });
    // Audio already at hand, as for a text synthesised ahead, goes out now rather than after
    // whatever the event loop has queued meanwhile.
    Pump(utterance);
}

void UtterancePlayer::Stop() {
    if (!current_) return;
    current_->Cancel();
    End();
}

void UtterancePlayer::Pump(const std::shared_ptr<Utterance>& utterance) {
    if (utterance != current_) return;
    const Utterance::Arrived arrived = utterance->TakeAudio(nextPiece_);
    if (arrived.failure) {
        Fault(*arrived.failure);
        return;
    }
    for (const Utterance::Piece& piece : arrived.pieces) {
        ++nextPiece_;
        if (!started_) {
            if (!output_->Start(arrived.sampleRate)) {
                // The output has emitted failed, which ended the utterance; should it not
                // have said why, the fault is still reported.
                if (utterance == current_) Fault(QStringLiteral("音声を再生できませんでした"));
                return;
            }
            started_ = true;
            output_->Write(*piece);
            if (utterance != current_) return;
            emit speakingStarted();
        } else {
            output_->Write(*piece);
        }
        // A receiver may have stopped or replaced the utterance.
        if (utterance != current_) return;
    }
    if (arrived.complete && !finishing_) {
        if (started_) {
            finishing_ = true;
            output_->Finish();
        } else {
            // The engine made no sound for this text: nothing to play, nothing to end.
            current_.reset();
        }
    }
}

void UtterancePlayer::OnOutputFinished() {
    if (!current_ || !finishing_) return;
    started_ = false;
    finishing_ = false;
    current_.reset();
    emit speakingDone();
}

void UtterancePlayer::OnOutputFailed(const QString& cause) {
    if (current_) Fault(cause);
}

void UtterancePlayer::Fault(const QString& cause) {
    const QString voiceName = current_->Mode().voiceName;
    current_->Cancel();
    End();
    // Reported from the event loop rather than from here: the report may show a box with an
    // event loop of its own, in which the user may close the window and this player with it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [error = std::make_exception_ptr(ESpeechError(voiceName, cause))] {
            ErrorReporter::Report(error);
        },
        Qt::QueuedConnection);
}

void UtterancePlayer::End() {
    const bool wasStarted = std::exchange(started_, false);
    finishing_ = false;
    current_.reset();
    if (wasStarted) {
        output_->Stop();
        emit speakingDone();
    }
}
