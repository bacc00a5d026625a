// The table behind every by-name lookup where no type library answers: the
// component's settings and the result records' fields. Case folds for ASCII
// letters only, whole names only, and a DISPID is the table's, not a position.
#include <gtest/gtest.h>

#include <string>

#include "component/NameTable.h"

namespace pcpos::component::test {
namespace {

// DISPIDs with gaps, as the component's settings have them, and one name
// with letters beyond ASCII around ASCII ones.
constexpr NamedMember kMembers[] = {
    {u"Ip", 1, ole::VT_BSTR, true},
    {u"PcPosStatusCode", 3, ole::VT_I4, false},
    {u"Gr\u00FC\u00DFe", 7, ole::VT_BSTR, false},  // Grüße
};
constexpr NameTable kTable{kMembers};

ole::HRESULT Lookup(std::u16string_view name, ole::DISPID& id) {
    rtl::String copy(name);
    const ole::OLECHAR* names[] = {ole::OleStr(copy.data())};
    id = 12345;
    return kTable.GetIDsOfNames(names, 1, &id);
}

struct LookupCase {
    const char* name;  // the case's name
    const char16_t* asked;
    ole::DISPID id;  // DISPID_UNKNOWN: no such member
};

constexpr LookupCase kLookups[] = {
    {"exact", u"Ip", 1},
    {"lower_case", u"ip", 1},
    {"upper_case", u"IP", 1},
    {"mixed_case", u"pCpOsStAtUsCoDe", 3},
    {"ascii_folds_beside_non_ascii", u"GR\u00FC\u00DFE", 7},
    {"unknown", u"Port", ole::DISPID_UNKNOWN},
    {"empty", u"", ole::DISPID_UNKNOWN},
    {"prefix_of_a_name", u"PcPos", ole::DISPID_UNKNOWN},
    {"name_and_more", u"IpX", ole::DISPID_UNKNOWN},
    // Letters beyond ASCII stay as they are, whatever the locale says.
    {"non_ascii_upper_case", u"Gr\u00DC\u00DFe", ole::DISPID_UNKNOWN},
    {"dotted_capital_i", u"\u0130p", ole::DISPID_UNKNOWN},
    {"dotless_small_i", u"\u0131p", ole::DISPID_UNKNOWN},
    {"fullwidth_letters", u"\uFF29\uFF50", ole::DISPID_UNKNOWN},
};

class NameTableLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(NameTableLookup, FindsTheMemberOrNone) {
    const LookupCase& c = GetParam();
    ole::DISPID id = 0;
    const ole::HRESULT hr = Lookup(c.asked, id);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(hr, c.id == ole::DISPID_UNKNOWN ? ole::DISP_E_UNKNOWNNAME : ole::S_OK);
    EXPECT_EQ(
        SameName(c.asked, u"Ip") || SameName(c.asked, u"PcPosStatusCode") || SameName(c.asked, u"Gr\u00FC\u00DFe"),
        c.id != ole::DISPID_UNKNOWN);
}

INSTANTIATE_TEST_SUITE_P(Table, NameTableLookup, ::testing::ValuesIn(kLookups),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NameTable, FindsByTheMembersOwnDispidNotItsPosition) {
    ASSERT_NE(kTable.ById(3), nullptr);
    EXPECT_EQ(std::u16string_view(kTable.ById(3)->name), u"PcPosStatusCode");
    EXPECT_EQ(kTable.ById(2), nullptr);
    EXPECT_EQ(kTable.ById(0), nullptr);
}

// Members take no named parameters: every name after the first is unknown,
// while the first one still gets its DISPID.
TEST(NameTable, NamesAfterTheFirstAreUnknownAndTheFirstStillFound) {
    rtl::String member(u"pcposstatuscode"), parameter(u"Ip");
    const ole::OLECHAR* names[] = {ole::OleStr(member.data()), ole::OleStr(parameter.data()),
                                   ole::OleStr(parameter.data())};
    ole::DISPID ids[] = {0, 0, 0};
    EXPECT_EQ(kTable.GetIDsOfNames(names, 3, ids), ole::DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 3);
    EXPECT_EQ(ids[1], ole::DISPID_UNKNOWN);
    EXPECT_EQ(ids[2], ole::DISPID_UNKNOWN);
}

TEST(NameTable, RefusesMissingArraysAndAnswersNoNamesAndANullName) {
    ole::DISPID id = 12345;
    const ole::OLECHAR* none[] = {nullptr};
    EXPECT_EQ(kTable.GetIDsOfNames(nullptr, 1, &id), ole::E_POINTER);
    EXPECT_EQ(kTable.GetIDsOfNames(none, 1, nullptr), ole::E_POINTER);
    EXPECT_EQ(kTable.GetIDsOfNames(none, 0, &id), ole::S_OK);
    EXPECT_EQ(id, 12345);  // nothing asked, nothing written
    EXPECT_EQ(kTable.GetIDsOfNames(none, 1, &id), ole::DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, ole::DISPID_UNKNOWN);
}

}  // namespace
}  // namespace pcpos::component::test
