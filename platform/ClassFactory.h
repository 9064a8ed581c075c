#pragma once

#include <QUuid>
#include <functional>
#include <memory>

#include "platform/Com.h"

// Creates control objects by class identifier. A control registers a creator under its
// class; tests register their own controls under the same identifier.
class ControlClassFactory {
public:
    // Stores the new object in *object and returns S_OK, or returns a failure code.
    using Creator = std::function<HRESULT(std::shared_ptr<IControlObject>* object)>;

    static void Register(const QUuid& clsid, Creator creator);
    static void Unregister(const QUuid& clsid);

    // Raises EOleSysError with the failure code; REGDB_E_CLASSNOTREG for an unknown class.
    static std::shared_ptr<IControlObject> Create(const QUuid& clsid);
};
