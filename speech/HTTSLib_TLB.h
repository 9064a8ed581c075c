#pragma once

// Identifiers and the default interface of the text-to-speech control.

#include <QList>
#include <QString>
#include <QUuid>

#include "platform/Com.h"

inline const QUuid CLSID_TextToSpeech{QStringLiteral("{2398E32F-5C6E-11D1-8C65-0060081841DE}")};
inline const QUuid IID_ITextToSpeech{QStringLiteral("{2398E32E-5C6E-11D1-8C65-0060081841DE}")};
inline const QUuid DIID__TextToSpeechEvents{
    QStringLiteral("{2398E331-5C6E-11D1-8C65-0060081841DE}")};

// The engine count is an integer property read by this dispatch identifier.
constexpr int DISPID_EngineCount = 18;

// Dispatch identifiers of the control's events.
enum TextToSpeechEvent : int {
    DISPID_ClickIn = 1,
    DISPID_ClickOut = 2,
    DISPID_AttribChanged = 3,
    DISPID_SpeakingStarted = 4,
    DISPID_SpeakingDone = 5,
    DISPID_Speak = 6,
    DISPID_Visual = 7,
};

// The control's default interface. Speak, StopSpeaking and Select return at once; their
// results are for the control's own bookkeeping, the host does not look at them.
class ITextToSpeech : public IDispatch {
public:
    virtual HRESULT Speak(const QString& text) = 0;
    virtual HRESULT StopSpeaking() = 0;
    virtual HRESULT Select(int index) = 0;
    // Leaves *name a null string when the control stores no name.
    virtual HRESULT Speaker(int index, QString* name) = 0;
};

// A text that will probably be spoken soon.
struct ExpectedSpeech {
    QString text;
    int mode = -1;   // the engine mode it will be spoken in; -1: whichever is selected then
    int copies = 1;  // as SpeakCopies is given it

    bool operator==(const ExpectedSpeech&) const = default;
};

// An optional capability a control may offer besides its default interface: a text made of
// copies of one card, one after another (Read speaks a card twice), read as that many readings
// with a pause between them. Speak reads every text as one reading, whatever it repeats: a card
// such as どんどん is not two readings of どん. A control without this capability is given the
// whole text by Speak.
class ISpeechCopies {
public:
    virtual ~ISpeechCopies() = default;
    // A text that is not exactly `copies` copies of one text is spoken as Speak would.
    virtual HRESULT SpeakCopies(const QString& text, int copies) = 0;
};

// An optional capability a control may offer besides its default interface: word of the texts
// that will probably be spoken soon, so that the control can synthesise them ahead. A hint
// changes nothing of what is spoken, only how soon it is heard; a control without this
// capability simply synthesises each text when it is spoken.
class ISpeechPreparation {
public:
    virtual ~ISpeechPreparation() = default;
    // The likeliest first. Each hint replaces the one before; an empty list expects nothing.
    virtual void PrepareSpeech(const QList<ExpectedSpeech>& expected) = 0;
};
