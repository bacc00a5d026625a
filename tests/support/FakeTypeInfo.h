#pragma once
// Type information as a component built with the platform's tools gives it
// for its records, and the late-bound reads it describes. A test lists the
// members in order (fields, and the things a reader must pass over: methods,
// puts, getters that take an index, restricted members) and what each get
// answers; any object can then describe itself with it.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "FakeRecords.h"
#include "automation/Variant.h"

namespace pcpos::fakes {

struct DescribedMember {
    rtl::String name;
    ole::INVOKEKIND kind = ole::INVOKE_PROPERTYGET;
    // Arguments a caller must pass.
    int arguments = 0;
    ole::WORD flags = 0;  // FUNCFLAG_* bits
    ole::Variant value;   // what a property get answers
    // Answered instead of the value, as an exception of the late-bound call.
    std::optional<FieldFailure> failure;
};

// Member ids are 1, 2, ... in list order. `vtableSide` describes the
// interface as declared (TKIND_INTERFACE: a get's value travels in a trailing
// [out, retval] parameter); otherwise the dispatch side (TKIND_DISPATCH).
class Description {
public:
    Description(rtl::String typeName, std::vector<DescribedMember> members, bool vtableSide = false);

    const rtl::String& TypeName() const noexcept { return typeName_; }
    bool VtableSide() const noexcept { return vtableSide_; }
    const std::vector<DescribedMember>& Members() const noexcept { return members_; }

    // IDispatch::Invoke as the description answers it.
    HRESULT Invoke(ole::DISPID id, ole::WORD flags, ole::DISPPARAMS* params, ole::VARIANT* result,
                   ole::EXCEPINFO* excep) const;
    int Reads(const rtl::String& name) const;

private:
    rtl::String typeName_;
    std::vector<DescribedMember> members_;
    bool vtableSide_;
    mutable std::mutex mutex_;
    mutable std::map<rtl::String, int> reads_;
};

ComPtr<ole::ITypeInfo> MakeTypeInfo(std::shared_ptr<const Description> description);

// A member that is a field: a property get without arguments.
DescribedMember Prop(rtl::String name, ole::Variant value);

// An object that only describes itself: IDispatch, the description, and the
// record interfaces it is told to answer (it never serves their getters, so
// it stands only for records whose fields nobody reads early-bound).
class FakeDescribed final : public ole::ComObject<ole::IDispatch> {
public:
    FakeDescribed(std::shared_ptr<const Description> description, std::vector<ole::IID> poseAs);
    static ComPtr<FakeDescribed> Make(std::shared_ptr<const Description> description,
                                      std::vector<ole::IID> poseAs = {}) {
        return ole::MakeObject<FakeDescribed>(std::move(description), std::move(poseAs));
    }

    // A description that refers back to the object makes a cycle; a test
    // breaks it with Describe(nullptr) before it lets go.
    void Describe(std::shared_ptr<const Description> description) { description_ = std::move(description); }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(ole::UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(ole::UINT index, ole::LCID, ole::ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, ole::LPOLESTR*, ole::UINT, ole::LCID, ole::DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(ole::DISPID id, REFIID, ole::LCID, ole::WORD flags, ole::DISPPARAMS* params,
                                     ole::VARIANT* result, ole::EXCEPINFO* excep, ole::UINT*) override;

private:
    void* QueryInterfaceExtra(REFIID iid) override;

    std::shared_ptr<const Description> description_;
    std::vector<ole::IID> poseAs_;
};

}  // namespace pcpos::fakes
