#pragma once
// Class activation by class identifier: objects registered as running come
// first, then in-process classes. Registrations stack, so a later one (a test
// fake) hides an earlier one until it is revoked.
#include <cstdint>
#include <functional>

#include "Unknown.h"

namespace pcpos::ole {

// Creates a new instance and answers it for `iid`.
using ClassFactory = std::function<HRESULT(REFIID iid, void** ppv)>;

HRESULT CoRegisterClass(REFCLSID clsid, ClassFactory factory, DWORD* cookie);
HRESULT CoRevokeClass(DWORD cookie);
HRESULT CoCreateInstance(REFCLSID clsid, REFIID iid, void** ppv);

HRESULT RegisterActiveObject(IUnknown* object, REFCLSID clsid, DWORD* cookie);
HRESULT RevokeActiveObject(DWORD cookie);
HRESULT GetActiveObject(REFCLSID clsid, IUnknown** ppunk);

// Throwing helpers used by server wrappers: the running instance, or a new one.
// Failure raises EOleSysError "<text for status>, ClassID: {...}" keeping the status.
ComPtr<IUnknown> GetActiveOleObject(REFCLSID clsid);
ComPtr<IUnknown> CreateComObject(REFCLSID clsid);

// RAII registration for tests and hosts.
class ClassRegistration {
public:
    ClassRegistration(REFCLSID clsid, ClassFactory factory);
    ~ClassRegistration();
    ClassRegistration(const ClassRegistration&) = delete;
    ClassRegistration& operator=(const ClassRegistration&) = delete;

private:
    DWORD cookie_ = 0;
};

}  // namespace pcpos::ole
