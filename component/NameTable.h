#pragma once
// Members a host reaches by name through IDispatch when no type library
// answers for the object: the component's settings and the result records'
// fields. Internal to the component.
#include <cstddef>
#include <span>
#include <string_view>

#include "automation/Variant.h"

namespace pcpos::component {

struct NamedMember {
    const char16_t* name;
    ole::DISPID id;
    ole::VARTYPE type;
    bool writable;
};

// Automation names are case-insensitive. Only ASCII letters fold: every name
// in our tables is ASCII, and the host's locale must never decide which
// member a name finds.
bool SameName(std::u16string_view a, std::u16string_view b) noexcept;

// A view of a table that outlives it (in practice a constexpr array).
class NameTable {
public:
    constexpr explicit NameTable(std::span<const NamedMember> members) noexcept : members_(members) {}

    const NamedMember* ByName(std::u16string_view name) const noexcept;
    const NamedMember* ById(ole::DISPID id) const noexcept;
    std::span<const NamedMember> Members() const noexcept { return members_; }

    // IDispatch::GetIDsOfNames over the table. No member takes named
    // parameters, so every name after the first is unknown.
    ole::HRESULT GetIDsOfNames(const ole::OLECHAR* const* names, ole::UINT count, ole::DISPID* ids) const noexcept;

private:
    std::span<const NamedMember> members_;
};

}  // namespace pcpos::component
