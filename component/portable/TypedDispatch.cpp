// Our own runtime has no type libraries: the objects keep their own tables of
// names, and no class information is offered.
#include "component/TypedDispatch.h"

namespace pcpos::component::typed {

ole::HRESULT TypeInfoCount(ole::UINT* count) {
    if (!count) return ole::E_POINTER;
    *count = 0;
    return ole::S_OK;
}

ole::HRESULT TypeInfo(const ole::IID&, ole::UINT, ole::ITypeInfo** info) {
    if (info) *info = nullptr;
    return ole::E_NOTIMPL;
}

ole::HRESULT GetIDsOfNames(const ole::IID&, ole::LPOLESTR*, ole::UINT, ole::DISPID*) { return ole::E_NOTIMPL; }

ole::HRESULT Invoke(const ole::IID&, void*, ole::DISPID, ole::WORD, ole::DISPPARAMS*, ole::VARIANT*, ole::EXCEPINFO*,
                    ole::UINT*) {
    return ole::E_NOTIMPL;
}

struct ClassInfo {};
void ClassInfoDeleter::operator()(ClassInfo* info) const noexcept { delete info; }
ClassInfoPtr MakeClassInfo(ole::IUnknown*) { return nullptr; }
void* QueryClassInfo(ClassInfo*, const ole::IID&) { return nullptr; }

}  // namespace pcpos::component::typed
