#pragma once
// Class activation by class identifier: objects registered as running come
// first, then in-process classes. Registrations stack, so a later one (a test
// fake) hides an earlier one until it is revoked.
#include <cstdint>
#include <functional>

#include "Unknown.h"

namespace ole {

// Creates a new instance and answers it for `iid`.
using ClassFactory = std::function<HRESULT(const Guid& iid, void** ppv)>;

HRESULT CoRegisterClass(const Guid& clsid, ClassFactory factory, std::uint32_t* cookie);
HRESULT CoRevokeClass(std::uint32_t cookie);
HRESULT CoCreateInstance(const Guid& clsid, const Guid& iid, void** ppv);

HRESULT RegisterActiveObject(IUnknown* object, const Guid& clsid, std::uint32_t* cookie);
HRESULT RevokeActiveObject(std::uint32_t cookie);
HRESULT GetActiveObject(const Guid& clsid, IUnknown** ppunk);

// Throwing helpers used by server wrappers: the running instance, or a new one.
// Failure raises EOleSysError "<text for status>, ClassID: {...}" keeping the status.
ComPtr<IUnknown> GetActiveOleObject(const Guid& clsid);
ComPtr<IUnknown> CreateComObject(const Guid& clsid);

// RAII registration for tests and hosts.
class ClassRegistration {
public:
    ClassRegistration(const Guid& clsid, ClassFactory factory);
    ~ClassRegistration();
    ClassRegistration(const ClassRegistration&) = delete;
    ClassRegistration& operator=(const ClassRegistration&) = delete;

private:
    std::uint32_t cookie_ = 0;
};

}  // namespace ole
