/*
 * Maps class identifiers to creators behind one mutex, so that controls can be registered,
 * replaced and created from different threads. Registering an identifier again replaces its
 * creator.
 */
#include "platform/ClassFactory.h"

#include <QHash>
#include <mutex>

#include "platform/Exceptions.h"

namespace {
std::mutex registryMutex;
QHash<QUuid, ControlClassFactory::Creator>& Registry() {
    static QHash<QUuid, ControlClassFactory::Creator> registry;
    return registry;
}
}  // namespace

void ControlClassFactory::Register(const QUuid& clsid, Creator creator) {
    std::lock_guard lock(registryMutex);
    Registry().insert(clsid, std::move(creator));
}

void ControlClassFactory::Unregister(const QUuid& clsid) {
    std::lock_guard lock(registryMutex);
    Registry().remove(clsid);
}

std::shared_ptr<IControlObject> ControlClassFactory::Create(const QUuid& clsid) {
    // Copied under the lock but called after its release, so a creator may use the factory itself
    // without deadlocking.
    Creator creator;
    {
        std::lock_guard lock(registryMutex);
        creator = Registry().value(clsid);
    }
    if (!creator) throw EOleSysError(REGDB_E_CLASSNOTREG);
    std::shared_ptr<IControlObject> object;
    const HRESULT hr = creator(&object);
    if (Failed(hr)) throw EOleSysError(hr);
    if (!object) throw EOleSysError(E_NOINTERFACE);
    return object;
}
