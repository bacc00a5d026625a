#pragma once
// Late binding as the component's type library describes it. Where the
// module carries the library (pcpos-component.dll on Windows, TYPELIB 1),
// every member of the component and of its records is reachable by name and
// by DISPID, with the automation's own argument coercions, and the component
// answers IProvideClassInfo2. Elsewhere (our portable runtime has no type
// libraries, and a program that links the component's library without the
// resource) these answer E_NOTIMPL / nothing, and each object falls back to
// its own table of names.
#include <memory>

#include "automation/Unknown.h"
#include "automation/Variant.h"

namespace pcpos::component::typed {

// 1 when the library is there, else 0.
ole::HRESULT TypeInfoCount(ole::UINT* count);
ole::HRESULT TypeInfo(const ole::IID& iid, ole::UINT index, ole::ITypeInfo** info);
ole::HRESULT GetIDsOfNames(const ole::IID& iid, ole::LPOLESTR* names, ole::UINT count, ole::DISPID* ids);
// `object` is the interface `iid` of the object itself (its vtable is what
// the library describes).
ole::HRESULT Invoke(const ole::IID& iid, void* object, ole::DISPID id, ole::WORD flags, ole::DISPPARAMS* params,
                    ole::VARIANT* result, ole::EXCEPINFO* excep, ole::UINT* argErr);

// IProvideClassInfo2 for the component, as a part of it that shares its
// reference count: `outer` owns the holder and outlives it.
struct ClassInfo;
struct ClassInfoDeleter {
    void operator()(ClassInfo* info) const noexcept;
};
using ClassInfoPtr = std::unique_ptr<ClassInfo, ClassInfoDeleter>;
ClassInfoPtr MakeClassInfo(ole::IUnknown* outer);
// The interface asked for, not yet counted, or nullptr.
void* QueryClassInfo(ClassInfo* info, const ole::IID& iid);

}  // namespace pcpos::component::typed
