#pragma once

// The small part of COM that the control host and its controls speak: result codes, the
// property read by dispatch identifier, event delivery and the control's activation.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <memory>

using HRESULT = std::int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009);

constexpr bool Failed(HRESULT hr) {
    return hr < 0;
}

// The system's text for a result code, without trailing blanks, line breaks or periods;
// a null string when the system has none.
QString SystemErrorText(HRESULT code);

struct ExcepInfo {
    HRESULT scode = S_OK;
    QString source;
    QString description;
    QString helpFile;
    int helpContext = 0;
};

// Late-bound access to a control; the host only reads properties through it.
class IDispatch {
public:
    virtual ~IDispatch() = default;
    virtual HRESULT GetProperty(int dispId, QVariant* result, ExcepInfo* excepInfo) = 0;
};

// The host's event sink, connected to the control's events interface.
class IEventSink {
public:
    virtual ~IEventSink() = default;
    virtual void Invoke(int dispId, const QVariantList& args) = 0;
};

// What the host needs of a control object: persistence, the events connection and the
// default dispatch interface.
class IControlObject {
public:
    virtual ~IControlObject() = default;
    virtual HRESULT Load(const QByteArray& controlData) = 0;
    virtual HRESULT InitNew() = 0;
    virtual HRESULT Advise(IEventSink* sink) = 0;
    virtual void Unadvise() = 0;
    virtual std::shared_ptr<IDispatch> DefaultDispatch() = 0;
};
