/*
 * Hosts one control object: creates it from its class identifier, activates it on first use, reads
 * its properties and passes its events on. GetIntegerProp goes through DefaultDispatch, which
 * calls Activate, so a property read needs no separate activation. Events come back through
 * EventSink, which turns a dispatch identifier into a slot of the control's event table.
 */
#include "platform/OleControl.h"

#include "platform/ClassFactory.h"
#include "platform/Exceptions.h"
#include "platform/OleChecks.h"

class TOleControl::EventSink : public IEventSink {
public:
    explicit EventSink(TOleControl& host) : host_(host) {}

    // The first slot with a matching identifier gets the event; an identifier not in the table is
    // ignored.
    void Invoke(int dispId, const QVariantList& args) override {
        const TControlData& data = host_.controlData_;
        for (int slot = 0; slot < data.EventCount; ++slot) {
            if (data.EventDispIDs[slot] == dispId) {
                host_.InvokeEvent(slot, args);
                return;
            }
        }
    }

private:
    TOleControl& host_;
};

TOleControl::TOleControl(QObject* owner, const TControlData& controlData)
    : QObject(owner),
      controlData_(controlData),
      object_(ControlClassFactory::Create(controlData.ClassID)),
      eventSink_(std::make_unique<EventSink>(*this)) {}

TOleControl::~TOleControl() {
    dispatch_.reset();
    if (active_) object_->Unadvise();
}

void TOleControl::Activate() {
    if (active_) return;
    const HRESULT hr = storedData_ ? object_->Load(*storedData_) : object_->InitNew();
    // Throwing here leaves active_ false and storedData_ in place, so a later call tries the same
    // load again.
    if (Failed(hr)) throw EOleSysError(hr);
    storedData_.reset();
    object_->Advise(eventSink_.get());  // a control without events is no failure
    dispatch_ = object_->DefaultDispatch();
    active_ = true;
}

std::shared_ptr<IDispatch> TOleControl::DefaultDispatch() {
    Activate();
    return dispatch_;
}

int TOleControl::GetIntegerProp(int dispId) {
    const std::shared_ptr<IDispatch> dispatch = DefaultDispatch();
    OleAssertCheck(dispatch != nullptr, "DefaultDispatch", __FILE__, __LINE__);
    // The check above returns when the user chooses to continue, so null can still arrive here.
    if (!dispatch) return 0;
    QVariant result;
    ExcepInfo excepInfo;
    const HRESULT hr = dispatch->GetProperty(dispId, &result, &excepInfo);
    if (hr == DISP_E_EXCEPTION) {
        QString description = excepInfo.description;
        while (!description.isEmpty() &&
               (description.back().isSpace() || description.back() == u'.')) {
            description.chop(1);
        }
        // This exception is built only for its message and never thrown.
        if (description.isEmpty()) description = EOleSysError(excepInfo.scode).Message();
        throw EOleException(description, excepInfo.scode, excepInfo.source, excepInfo.helpFile,
                            excepInfo.helpContext);
    }
    // Stricter than Failed: S_FALSE raises too, since only S_OK vouches for a value.
    if (hr != S_OK) throw EOleSysError(hr);
    return result.toInt();
}
