/*
 * Turns a Description, a list of members, into COM type information and late-bound property reads.
 * FakeTypeInfo answers questions about the list, while Description::Invoke serves the values,
 * counts the reads and raises scripted failures. Both number members by list index plus one, so an
 * id taken from GetFuncDesc works in GetNames, GetDocumentation and Invoke. Objects reach this
 * through DescribedTypeInfo and DescribedInvoke, which also settle what happens when there is no
 * description.
 */
#include "FakeTypeInfo.h"

namespace pcpos::fakes {

namespace {

// Bits of a COM parameter's flags; a returned value carries out and retval together, 0x2 | 0x8 =
// 0xA.
constexpr ole::USHORT kParamIn = 0x1;
constexpr ole::USHORT kParamOut = 0x2;
constexpr ole::USHORT kParamRetval = 0x8;
const HRESULT kElementNotFound = static_cast<HRESULT>(0x8002802Bu);  // TYPE_E_ELEMENTNOTFOUND

// Shares ownership of the description, so the type information stays usable after the record that
// handed it out is gone. Attributes and function descriptions are allocated afresh on each call
// and must go back through ReleaseTypeAttr and ReleaseFuncDesc.
class FakeTypeInfo final : public ole::ComObject<ole::ITypeInfo> {
public:
    explicit FakeTypeInfo(std::shared_ptr<const Description> d) : d_(std::move(d)) {}

    HRESULT STDMETHODCALLTYPE GetTypeAttr(ole::TYPEATTR** attr) override {
        if (!attr) return ole::E_POINTER;
        auto* a = new ole::TYPEATTR{};
        a->typekind = d_->VtableSide() ? ole::TKIND_INTERFACE : ole::TKIND_DISPATCH;
        // Tells the caller the range for GetFuncDesc: valid indexes run from 0 to cFuncs - 1.
        a->cFuncs = static_cast<ole::WORD>(d_->Members().size());
        a->wTypeFlags = ole::TYPEFLAG_FDUAL | ole::TYPEFLAG_FDISPATCHABLE;
        // -1 is the COM id for "no member"; a zeroed field would name id 0 instead.
        a->memidConstructor = -1;
        a->memidDestructor = -1;
        *attr = a;
        return ole::S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFuncDesc(ole::UINT index, ole::FUNCDESC** desc) override {
        if (!desc) return ole::E_POINTER;
        *desc = nullptr;
        if (index >= d_->Members().size()) return ole::DISP_E_BADINDEX;
        const DescribedMember& m = d_->Members()[index];
        // In the vtable view a getter returns an HRESULT and hands its value out through one extra
        // last parameter; in the dispatch view that parameter does not exist. A getter without
        // arguments therefore has 1 parameter in the first view and 0 in the second.
        const bool retval = d_->VtableSide() && m.kind == ole::INVOKE_PROPERTYGET;
        const int count = m.arguments + (retval ? 1 : 0);
        auto* f = new ole::FUNCDESC{};
        // Index 0 becomes id 1, which keeps clear of 0, the COM default member, and of the
        // negative reserved ids. The lookups by id below subtract the 1 again.
        f->memid = static_cast<ole::MEMBERID>(index + 1);
        f->funckind = d_->VtableSide() ? ole::FUNC_PUREVIRTUAL : ole::FUNC_DISPATCH;
        f->invkind = m.kind;
        f->callconv = ole::CC_STDCALL;
        f->cParams = static_cast<ole::SHORT>(count);
        f->wFuncFlags = m.flags;
        // With no parameters the array pointer stays null, which delete[] in ReleaseFuncDesc
        // accepts.
        if (count > 0) {
            f->lprgelemdescParam = new ole::ELEMDESC[static_cast<std::size_t>(count)]{};
            for (int p = 0; p < count; ++p) {
                f->lprgelemdescParam[p].tdesc.vt = ole::VT_BSTR;
                f->lprgelemdescParam[p].paramdesc.wParamFlags = kParamIn;
            }
            // Replaces the "in" flag that the loop has just given the last slot.
            if (retval) f->lprgelemdescParam[count - 1].paramdesc.wParamFlags = kParamOut | kParamRetval;
        }
        *desc = f;
        return ole::S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNames(ole::MEMBERID id, ole::BSTR* names, ole::UINT max, ole::UINT* got) override {
        if (!names || !got) return ole::E_POINTER;
        *got = 0;
        if (id < 1 || static_cast<std::size_t>(id) > d_->Members().size()) return kElementNotFound;
        // No room for a name is still a success, with `*got` at 0.
        if (max == 0) return ole::S_OK;
        // Only the member's own name is returned, even if `max` has room for parameter names. The
        // caller owns the string.
        names[0] = ole::AllocBstr(d_->Members()[static_cast<std::size_t>(id - 1)].name);
        *got = 1;
        return ole::S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDocumentation(ole::MEMBERID id, ole::BSTR* name, ole::BSTR* doc, ole::DWORD* context,
                                               ole::BSTR* helpFile) override {
        if (doc) *doc = nullptr;
        if (context) *context = 0;
        if (helpFile) *helpFile = nullptr;
        // With no name wanted, the id is not checked, so an unknown id succeeds here too.
        if (!name) return ole::S_OK;
        // -1 asks about the type itself rather than one of its members.
        if (id == -1) {
            *name = ole::AllocBstr(d_->TypeName());
            return ole::S_OK;
        }
        if (id < 1 || static_cast<std::size_t>(id) > d_->Members().size()) return kElementNotFound;
        *name = ole::AllocBstr(d_->Members()[static_cast<std::size_t>(id - 1)].name);
        return ole::S_OK;
    }
    void STDMETHODCALLTYPE ReleaseTypeAttr(ole::TYPEATTR* attr) override { delete attr; }
    // Mirrors GetFuncDesc: the parameter array was allocated separately and has to be freed before
    // the description that points to it.
    void STDMETHODCALLTYPE ReleaseFuncDesc(ole::FUNCDESC* desc) override {
        if (!desc) return;
        delete[] desc->lprgelemdescParam;
        delete desc;
    }

    // Nothing a reader of records asks for.
    HRESULT STDMETHODCALLTYPE GetTypeComp(ole::ITypeComp**) override { return ole::E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVarDesc(ole::UINT, ole::VARDESC**) override { return ole::E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(ole::UINT, ole::HREFTYPE*) override { return ole::E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetImplTypeFlags(ole::UINT, ole::INT*) override { return ole::E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(ole::LPOLESTR*, ole::UINT, ole::MEMBERID*) override {
        return ole::E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(ole::PVOID, ole::MEMBERID, ole::WORD, ole::DISPPARAMS*, ole::VARIANT*,
                                     ole::EXCEPINFO*, ole::UINT*) override {
        return ole::E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDllEntry(ole::MEMBERID, ole::INVOKEKIND, ole::BSTR*, ole::BSTR*, ole::WORD*) override {
        return ole::E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetRefTypeInfo(ole::HREFTYPE, ole::ITypeInfo**) override { return ole::E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddressOfMember(ole::MEMBERID, ole::INVOKEKIND, ole::PVOID*) override {
        return ole::E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(ole::IUnknown*, REFIID, ole::PVOID*) override { return ole::E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMops(ole::MEMBERID, ole::BSTR*) override { return ole::E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ole::ITypeLib**, ole::UINT*) override { return ole::E_NOTIMPL; }
    void STDMETHODCALLTYPE ReleaseVarDesc(ole::VARDESC*) override {}

private:
    std::shared_ptr<const Description> d_;
};

}  // namespace

Description::Description(rtl::String typeName, std::vector<DescribedMember> members, bool vtableSide)
    : typeName_(std::move(typeName)), members_(std::move(members)), vtableSide_(vtableSide) {}

// The id, the kind and the argument count are checked before the read is counted, so a rejected
// call leaves Reads() unchanged. A scripted failure or a null `result` comes later and does count.
HRESULT Description::Invoke(ole::DISPID id, ole::WORD flags, ole::DISPPARAMS* params, ole::VARIANT* result,
                            ole::EXCEPINFO* excep) const {
    if (id < 1 || static_cast<std::size_t>(id) > members_.size()) return ole::DISP_E_MEMBERNOTFOUND;
    const DescribedMember& m = members_[static_cast<std::size_t>(id - 1)];
    // `flags` is a mask, so a call that combines method and property get is accepted. A member
    // that is not a getter is refused whatever the flags say.
    if (!(flags & ole::DISPATCH_PROPERTYGET) || m.kind != ole::INVOKE_PROPERTYGET) return ole::DISP_E_MEMBERNOTFOUND;
    if (!params || params->cArgs != static_cast<ole::UINT>(m.arguments)) return ole::DISP_E_BADPARAMCOUNT;
    {
        // Guards the counters only and is released before the value is copied. Counts are kept by
        // name, so members with equal names share one.
        std::lock_guard lock(mutex_);
        ++reads_[m.name];
    }
    // Late-bound failures travel in EXCEPINFO: the return value is DISP_E_EXCEPTION and the
    // scripted status sits in `scode`. A caller that passes no `excep` cannot see that status. The
    // description string belongs to the caller.
    if (m.failure) {
        if (excep) {
            *excep = ole::EXCEPINFO{};
            excep->scode = m.failure->status;
            if (m.failure->description) excep->bstrDescription = ole::AllocBstr(*m.failure->description);
        }
        return ole::DISP_E_EXCEPTION;
    }
    if (!result) return ole::E_POINTER;
    // VariantCopy clears the destination first, so `result` must be an initialized VARIANT. The
    // caller gets its own copy and must clear it.
    return ole::VariantCopy(result, &m.value.Raw());
}

int Description::Reads(const rtl::String& name) const {
    std::lock_guard lock(mutex_);
    auto it = reads_.find(name);
    return it == reads_.end() ? 0 : it->second;
}

ComPtr<ole::ITypeInfo> MakeTypeInfo(std::shared_ptr<const Description> description) {
    return ComPtr<ole::ITypeInfo>(new FakeTypeInfo(std::move(description)));
}

HRESULT DescribedTypeInfo(const std::shared_ptr<const Description>& description, ole::UINT index,
                          ole::ITypeInfo** info) {
    if (!info) return ole::E_POINTER;
    *info = nullptr;
    // Only index 0 exists, in line with the count of at most 1 that GetTypeInfoCount reports.
    if (index != 0 || !description) return ole::DISP_E_BADINDEX;
    *info = MakeTypeInfo(description).Detach();
    return ole::S_OK;
}

HRESULT DescribedInvoke(const Description* description, ole::DISPID id, ole::WORD flags, ole::DISPPARAMS* params,
                        ole::VARIANT* result, ole::EXCEPINFO* excep) {
    // A record on which Describe was not called arrives here with null and answers as if late
    // binding were not implemented.
    if (!description) return ole::E_NOTIMPL;
    return description->Invoke(id, flags, params, result, excep);
}

// Sets the name and value only; the kind, arguments, flags and failure keep the defaults of
// DescribedMember.
DescribedMember Prop(rtl::String name, ole::Variant value) {
    DescribedMember m;
    m.name = std::move(name);
    m.value = std::move(value);
    return m;
}

FakeDescribed::FakeDescribed(std::shared_ptr<const Description> description, std::vector<ole::IID> poseAs)
    : description_(std::move(description)), poseAs_(std::move(poseAs)) {}

HRESULT FakeDescribed::GetTypeInfoCount(ole::UINT* count) {
    if (!count) return ole::E_POINTER;
    *count = description_ ? 1 : 0;
    return ole::S_OK;
}

// Without a description this gives DISP_E_BADINDEX, whereas RecordObject answers E_NOTIMPL in the
// same case.
HRESULT FakeDescribed::GetTypeInfo(ole::UINT index, ole::LCID, ole::ITypeInfo** info) {
    return DescribedTypeInfo(description_, index, info);
}

HRESULT FakeDescribed::GetIDsOfNames(REFIID, ole::LPOLESTR*, ole::UINT, ole::LCID, ole::DISPID*) {
    return ole::E_NOTIMPL;
}

HRESULT FakeDescribed::Invoke(ole::DISPID id, REFIID, ole::LCID, ole::WORD flags, ole::DISPPARAMS* params,
                              ole::VARIANT* result, ole::EXCEPINFO* excep, ole::UINT*) {
    return DescribedInvoke(description_.get(), id, flags, params, result, excep);
}

// Answers for each listed interface id with the plain IDispatch pointer. The object has no methods
// beyond its own, so a caller may use the result only through the IDispatch part of the interface
// it asked for. An id that is not listed gives null.
void* FakeDescribed::QueryInterfaceExtra(REFIID iid) {
    for (const ole::IID& i : poseAs_)
        if (i == iid) return static_cast<ole::IDispatch*>(this);
    return nullptr;
}

}  // namespace pcpos::fakes
