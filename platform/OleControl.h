#pragma once

#include <QByteArray>
#include <QObject>
#include <QUuid>
#include <memory>
#include <optional>

#include "platform/Com.h"

// The description of a control class that its host reads.
struct TControlData {
    QUuid ClassID;
    QUuid EventIID;
    int EventCount = 0;
    const int* EventDispIDs = nullptr;
    int ChangeFlags = 0;
    int Version = 0;
};

// Hosts one control object: creates it by class at construction, activates it at the first
// operation (handing over the stored control data), and routes its events to slots.
class TOleControl : public QObject {
public:
    // Raises EOleSysError when the control object cannot be created.
    TOleControl(QObject* owner, const TControlData& controlData);
    ~TOleControl() override;

    // The control's saved state, kept until activation hands it to the object.
    void SetControlData(const QByteArray& bytes) { storedData_ = bytes; }
    bool HasStoredControlData() const { return storedData_.has_value(); }

    const TControlData& ControlData() const { return controlData_; }

protected:
    // Activates the control when needed; may be null when the object has no dispatch.
    std::shared_ptr<IDispatch> DefaultDispatch();
    // Reads an integer property by dispatch identifier; any failure raises.
    int GetIntegerProp(int dispId);
    // An event for the slot at this position of the event table.
    virtual void InvokeEvent(int slot, const QVariantList& args) = 0;

private:
    class EventSink;
    void Activate();

    const TControlData& controlData_;
    std::shared_ptr<IControlObject> object_;
    std::shared_ptr<IDispatch> dispatch_;
    std::optional<QByteArray> storedData_;
    std::unique_ptr<EventSink> eventSink_;
    bool active_ = false;
};
