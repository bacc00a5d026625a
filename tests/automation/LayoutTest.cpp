// The runtime's structures are shared with components built against the
// platform, so their sizes and member offsets must be the platform's own, as
// its documentation gives them, on 32-bit and on 64-bit.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "OleAuto.h"
#include "automation/Variant.h"

namespace ole = pcpos::ole;

namespace {

using namespace ole;

constexpr bool k64 = sizeof(void*) == 8;
constexpr std::size_t P = sizeof(void*);

// Widths of the scalars.
static_assert(sizeof(OLECHAR) == 2);
static_assert(sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(DWORD) == 4);
static_assert(sizeof(VARIANT_BOOL) == 2 && sizeof(VARTYPE) == 2 && sizeof(SCODE) == 4 && sizeof(HRESULT) == 4);
static_assert(sizeof(DISPID) == 4 && sizeof(LCID) == 4);

// GUID: 16 bytes, Data4 at 8.
static_assert(sizeof(GUID) == 16);
static_assert(offsetof(GUID, Data2) == 4 && offsetof(GUID, Data3) == 6 && offsetof(GUID, Data4) == 8);

// VARIANT: the type word, three reserved words, the value at 8; 16 bytes on
// 32-bit, 24 on 64-bit (the value union holds a pair of pointers).
static_assert(offsetof(VARIANT, vt) == 0);
static_assert(offsetof(VARIANT, wReserved1) == 2 && offsetof(VARIANT, wReserved2) == 4 &&
              offsetof(VARIANT, wReserved3) == 6);
static_assert(offsetof(VARIANT, lVal) == 8 && offsetof(VARIANT, bstrVal) == 8 && offsetof(VARIANT, pdispVal) == 8 &&
              offsetof(VARIANT, parray) == 8 && offsetof(VARIANT, byref) == 8 && offsetof(VARIANT, boolVal) == 8);
static_assert(sizeof(VARIANT) == (k64 ? 24 : 16));

// SAFEARRAY: cDims, fFeatures, cbElements, cLocks, then the data pointer at
// 12 on 32-bit / 16 on 64-bit, the first bound right after it.
static_assert(offsetof(SAFEARRAY, cDims) == 0 && offsetof(SAFEARRAY, fFeatures) == 2);
static_assert(offsetof(SAFEARRAY, cbElements) == 4 && offsetof(SAFEARRAY, cLocks) == 8);
static_assert(offsetof(SAFEARRAY, pvData) == (k64 ? 16 : 12));
static_assert(offsetof(SAFEARRAY, rgsabound) == (k64 ? 24 : 16));
static_assert(sizeof(SAFEARRAYBOUND) == 8 && offsetof(SAFEARRAYBOUND, lLbound) == 4);
static_assert(sizeof(SAFEARRAY) == (k64 ? 32 : 24));

// DISPPARAMS: two pointers, then the two counts.
static_assert(offsetof(DISPPARAMS, rgvarg) == 0 && offsetof(DISPPARAMS, rgdispidNamedArgs) == P);
static_assert(offsetof(DISPPARAMS, cArgs) == 2 * P && offsetof(DISPPARAMS, cNamedArgs) == 2 * P + 4);
static_assert(sizeof(DISPPARAMS) == (k64 ? 24 : 16));

// EXCEPINFO: two words, three strings, the help context, a reserved
// pointer, the deferred-fill function, the status code.
static_assert(offsetof(EXCEPINFO, wCode) == 0 && offsetof(EXCEPINFO, wReserved) == 2);
static_assert(offsetof(EXCEPINFO, bstrSource) == (k64 ? 8 : 4));
static_assert(offsetof(EXCEPINFO, bstrDescription) == (k64 ? 16 : 8));
static_assert(offsetof(EXCEPINFO, bstrHelpFile) == (k64 ? 24 : 12));
static_assert(offsetof(EXCEPINFO, dwHelpContext) == (k64 ? 32 : 16));
static_assert(offsetof(EXCEPINFO, pvReserved) == (k64 ? 40 : 20));
static_assert(offsetof(EXCEPINFO, pfnDeferredFillIn) == (k64 ? 48 : 24));
static_assert(offsetof(EXCEPINFO, scode) == (k64 ? 56 : 28));
static_assert(sizeof(EXCEPINFO) == (k64 ? 64 : 32));

// A BSTR's length prefix is where a component built against the platform
// reads it: the four bytes before the first character, counting bytes.
TEST(Layout, ABstrCarriesItsByteLengthJustBeforeItsCharacters) {
    BSTR s = SysAllocStringLen(OleStr(u"abc\0de"), 6);
    ASSERT_NE(s, nullptr);
    std::uint32_t prefix = 0;
    std::memcpy(&prefix, reinterpret_cast<const char*>(s) - 4, 4);
    EXPECT_EQ(prefix, 12u);
    EXPECT_EQ(s[6], u'\0');
    SysFreeString(s);
}

// An array's element type sits in the four bytes before the descriptor,
// and its feature bits say so.
TEST(Layout, AnArrayKeepsItsElementTypeBeforeTheDescriptor) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_DISPATCH, 1, 2);
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(psa->cbElements, P);
#ifdef _WIN32
    // The system's runtime keeps an interface array's interface id (the 16
    // bytes before the descriptor) instead of its type; the bits it reserves
    // for itself (0xF008) are its own business.
    EXPECT_EQ(psa->fFeatures & ~0xF008u, static_cast<unsigned>(FADF_HAVEIID | FADF_DISPATCH));
    GUID iid{};
    std::memcpy(&iid, reinterpret_cast<const char*>(psa) - sizeof(GUID), sizeof(GUID));
    EXPECT_TRUE(IsEqualGUID(iid, IID_IDispatch));
#else
    EXPECT_EQ(psa->fFeatures, FADF_HAVEVARTYPE | FADF_DISPATCH);
    std::uint32_t vt = 0;
    std::memcpy(&vt, reinterpret_cast<const char*>(psa) - 4, 4);
    EXPECT_EQ(vt, static_cast<std::uint32_t>(VT_DISPATCH));
#endif
    SafeArrayDestroy(psa);
}

}  // namespace
