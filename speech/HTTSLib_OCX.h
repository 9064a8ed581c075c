#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/OleControl.h"
#include "speech/HTTSLib_TLB.h"

struct TVisualEvent {
    qint16 Phoneme = 0;
    qint16 EnginePhoneme = 0;
    qint32 hints = 0;
    qint16 MouthHeight = 0;
    qint16 bMouthWidth = 0;
    qint16 bMouthUpturn = 0;
    qint16 bJawOpen = 0;
    qint16 TeethUpperVisible = 0;
    qint16 TeethLowerVisible = 0;
    qint16 TonguePosn = 0;
    qint16 LipTension = 0;
};

// The host binding of the text-to-speech control.
class TTextToSpeech : public TOleControl {
public:
    // Raises EOleSysError when the control's class cannot be created.
    explicit TTextToSpeech(QObject* owner = nullptr);
    ~TTextToSpeech() override;

    // A text made of copies of one card is read as that many readings when the control can
    // (ISpeechCopies); otherwise the text is spoken as it stands.
    void Speak(const QString& text, int copies = 1);
    void StopSpeaking();
    void Select(int index);
    // An empty name when the control gives none.
    QString Speaker(int index);
    int EngineCount() { return GetIntegerProp(DISPID_EngineCount); }
    // Tells the control which texts will probably be spoken soon, when the control takes such
    // hints (ISpeechPreparation); does nothing otherwise. A hint never activates the control:
    // one given before the first operation is handed over when that operation activates it.
    void PrepareSpeech(const QList<ExpectedSpeech>& expected);

    // Event slots; an event whose slot is empty is dropped.
    std::function<void(QObject* sender, int x, int y)> OnClickIn;
    std::function<void(QObject* sender, int x, int y)> OnClickOut;
    std::function<void(QObject* sender, int attrib)> OnAttribChanged;
    std::function<void(QObject* sender)> OnSpeakingStarted;
    std::function<void(QObject* sender)> OnSpeakingDone;
    std::function<void(QObject* sender, const QString& text, const QString& app, int type)> OnSpeak;
    std::function<void(QObject* sender, const TVisualEvent& visual)> OnVisual;

    static const TControlData CControlData;

protected:
    void InvokeEvent(int slot, const QVariantList& args) override;

private:
    void CreateControl();
    std::shared_ptr<ITextToSpeech> GetDefaultInterface();

    std::shared_ptr<ITextToSpeech> intf_;
    std::optional<QList<ExpectedSpeech>> pendingHint_;
};
