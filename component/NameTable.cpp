/*
 * Linear, case-folding lookups over a borrowed member table, which also answer IDispatch name
 * queries; the pointers returned point into that table.
 */
#include "NameTable.h"

namespace pcpos::component {

namespace {

// Lower case moves down by 32, so u'b' (98) becomes u'B' (66); other characters pass unchanged.
constexpr char16_t FoldAscii(char16_t c) noexcept { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

}  // namespace

bool SameName(std::u16string_view a, std::u16string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

// If two entries fold to the same name, the earlier one wins.
const NamedMember* NameTable::ByName(std::u16string_view name) const noexcept {
    for (const auto& m : members_)
        if (SameName(name, m.name)) return &m;
    return nullptr;
}

const NamedMember* NameTable::ById(ole::DISPID id) const noexcept {
    for (const auto& m : members_)
        if (m.id == id) return &m;
    return nullptr;
}

ole::HRESULT NameTable::GetIDsOfNames(const ole::OLECHAR* const* names, ole::UINT count,
                                      ole::DISPID* ids) const noexcept {
    // Checked before the count, so null arrays fail even when no names are asked for.
    if (!names || !ids) return ole::E_POINTER;
    if (count == 0) return ole::S_OK;
    ole::HRESULT hr = ole::S_OK;
    const NamedMember* member = names[0] ? ByName(ole::U16Str(names[0])) : nullptr;
    ids[0] = member ? member->id : ole::DISPID_UNKNOWN;
    if (!member) hr = ole::DISP_E_UNKNOWNNAME;
    // The first id stays filled in: a known name plus one argument name gives its id and
    // DISPID_UNKNOWN, with DISP_E_UNKNOWNNAME returned.
    for (ole::UINT i = 1; i < count; ++i) {
        ids[i] = ole::DISPID_UNKNOWN;
        hr = ole::DISP_E_UNKNOWNNAME;
    }
    return hr;
}

}  // namespace pcpos::component
