#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "platform/ClassFactory.h"
#include "speech/HTTSLib_TLB.h"

// A text-to-speech control for tests: records every call in order and answers as set up.
class RecordingControl : public IControlObject,
                         public ITextToSpeech,
                         public std::enable_shared_from_this<RecordingControl> {
public:
    // The calls in order, e.g. "Load", "StopSpeaking", "Speak:text", "Select:0", "Speaker:1".
    QStringList calls;

    // Answers.
    HRESULT loadResult = S_OK;
    int engineCount = 2;
    HRESULT engineCountResult = S_OK;
    ExcepInfo engineCountException;
    QStringList speakerNames;  // a null entry: the control stores no string
    std::function<HRESULT(int)> speakerResult = [](int) { return S_OK; };
    bool noDispatch = false;           // the object offers no dispatch interface
    bool refusesTextToSpeech = false;  // the dispatch does not answer for ITextToSpeech

    // Fires an event through the host's connected sink, if any.
    void Fire(int dispId, const QVariantList& args = {});
    QStringList SpokenTexts() const;

    HRESULT Load(const QByteArray& controlData) override;
    HRESULT InitNew() override;
    HRESULT Advise(IEventSink* sink) override;
    void Unadvise() override;
    std::shared_ptr<IDispatch> DefaultDispatch() override;

    HRESULT GetProperty(int dispId, QVariant* result, ExcepInfo* excepInfo) override;
    HRESULT Speak(const QString& text) override;
    HRESULT StopSpeaking() override;
    HRESULT Select(int index) override;
    HRESULT Speaker(int index, QString* name) override;

    QByteArray loadedData;

private:
    IEventSink* sink_ = nullptr;
};

// Registers a control object under the speech control's class for the life of the scope;
// each creation hands out the same object.
class ScopedControlClass {
public:
    explicit ScopedControlClass(std::shared_ptr<RecordingControl> control,
                                HRESULT creationResult = S_OK);
    ~ScopedControlClass();

    ScopedControlClass(const ScopedControlClass&) = delete;
    ScopedControlClass& operator=(const ScopedControlClass&) = delete;

    int creations = 0;
};
