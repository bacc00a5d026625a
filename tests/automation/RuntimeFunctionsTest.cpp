// The runtime's string, variant and array functions: who allocates, who
// frees, what a copy holds. Components built against the platform rely on
// exactly these rules, so they are checked here case by case.
#include <gtest/gtest.h>

#include <string>

#include "OleAuto.h"
#include "Probes.h"

namespace ole = pcpos::ole;

namespace {

using namespace ole;
using probes::Counted;
using probes::Refs;

std::u16string Text(BSTR s) { return std::u16string(BstrView(s)); }

// ---- strings

TEST(RuntimeStrings, LengthsCountCharactersUpToThePrefixNotUpToTheFirstNul) {
    struct Case {
        const char* name;
        std::u16string text;
    };
    const Case cases[] = {
        {"plain", u"127.0.0.1"},
        {"empty", u""},
        {"embedded NUL", std::u16string(u"a\0b", 3)},
        {"trailing NUL", std::u16string(u"ab\0", 3)},
        {"only NULs", std::u16string(2, u'\0')},
        {"beyond the basic plane", u"\U0001F4B3 card"},
    };
    for (const auto& c : cases) {
        BSTR s = SysAllocStringLen(OleStr(c.text.data()), static_cast<UINT>(c.text.size()));
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(SysStringLen(s), c.text.size()) << c.name;
        EXPECT_EQ(SysStringByteLen(s), 2 * c.text.size()) << c.name;
        EXPECT_EQ(Text(s), c.text) << c.name;
        EXPECT_EQ(s[c.text.size()], u'\0') << c.name << ": not terminated";
        SysFreeString(s);
    }
}

TEST(RuntimeStrings, NullIsTheEmptyStringEverywhere) {
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    SysFreeString(nullptr);  // must be harmless

    // SysAllocString stops at the first NUL; SysAllocStringLen without
    // characters gives that many NULs.
    BSTR cut = SysAllocString(OleStr(u"ab\0cd"));
    EXPECT_EQ(SysStringLen(cut), 2u);
    BSTR zeros = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(Text(zeros), std::u16string(3, u'\0'));
    BSTR empty = SysAllocString(OleStr(u""));
    ASSERT_NE(empty, nullptr) << "an empty string is a string, not NULL";
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(cut);
    SysFreeString(zeros);
    SysFreeString(empty);
}

// ---- variants

TEST(RuntimeVariants, CopyDeepCopiesStringsAndArraysAndCountsObjects) {
    std::atomic<int> destroyed{0};
    IDispatch* object = MakeObject<Counted>(&destroyed).Detach();  // ours: one reference

    VARIANT str;
    VariantInit(&str);
    str.vt = VT_BSTR;
    str.bstrVal = SysAllocStringLen(OleStr(u"x\0y"), 3);

    VARIANT disp;
    VariantInit(&disp);
    disp.vt = VT_DISPATCH;
    disp.pdispVal = object;
    object->AddRef();  // the variant's own

    VARIANT arr;
    VariantInit(&arr);
    arr.vt = VT_ARRAY | VT_DISPATCH;
    arr.parray = SafeArrayCreateVector(VT_DISPATCH, 5, 1);
    LONG at = 5;
    ASSERT_EQ(SafeArrayPutElement(arr.parray, &at, object), S_OK);
    EXPECT_EQ(Refs(object), 3u);  // ours, the variant's, the array's

    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &str), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, str.bstrVal) << "the string must be copied, not shared";
    EXPECT_EQ(Text(copy.bstrVal), std::u16string(u"x\0y", 3));

    // Copying over a value frees what the target held (the string above).
    ASSERT_EQ(VariantCopy(&copy, &disp), S_OK);
    EXPECT_EQ(copy.pdispVal, object);
    EXPECT_EQ(Refs(object), 4u);

    ASSERT_EQ(VariantCopy(&copy, &arr), S_OK);  // releases the dispatch copy, copies the array
    EXPECT_EQ(Refs(object), 4u);                // -1 for the dispatch, +1 for the copied element
    ASSERT_NE(copy.parray, nullptr);
    EXPECT_NE(copy.parray, arr.parray);
    LONG lower = 0;
    EXPECT_EQ(SafeArrayGetLBound(copy.parray, 1, &lower), S_OK);
    EXPECT_EQ(lower, 5);

    // Clear frees and resets to empty; clearing twice is harmless.
    for (VARIANT* v : {&copy, &arr, &disp, &str}) {
        EXPECT_EQ(VariantClear(v), S_OK);
        EXPECT_EQ(v->vt, VT_EMPTY);
        EXPECT_EQ(VariantClear(v), S_OK);
    }
    EXPECT_EQ(Refs(object), 1u);
    object->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(RuntimeVariants, ByReferenceValuesAreNeitherCopiedNorFreed) {
    BSTR owned = SysAllocString(OleStr(u"caller's"));
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &owned;
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &ref), S_OK);
    EXPECT_EQ(copy.pbstrVal, &owned);
    EXPECT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(VariantClear(&ref), S_OK);
    EXPECT_EQ(Text(owned), u"caller's");  // still the caller's, still alive
    SysFreeString(owned);
}

// ---- arrays

TEST(RuntimeArrays, BoundsFollowTheLowerBoundAndIndicesOutsideAreRefused) {
    struct Case {
        LONG lower;
        ULONG count;
    };
    for (const Case c : {Case{0, 3}, Case{1, 3}, Case{-2, 4}, Case{100, 1}, Case{1, 0}}) {
        SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, c.lower, c.count);
        ASSERT_NE(psa, nullptr);
        LONG lb = 0, ub = 0;
        EXPECT_EQ(SafeArrayGetDim(psa), 1u);
        EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lb), S_OK);
        EXPECT_EQ(SafeArrayGetUBound(psa, 1, &ub), S_OK);
        EXPECT_EQ(lb, c.lower);
        EXPECT_EQ(ub, c.lower + static_cast<LONG>(c.count) - 1);
        EXPECT_EQ(SafeArrayGetLBound(psa, 0, &lb), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayGetUBound(psa, 2, &ub), DISP_E_BADINDEX);
        for (LONG i = c.lower; i < c.lower + static_cast<LONG>(c.count); ++i) {
            LONG v = 1000 + i;
            EXPECT_EQ(SafeArrayPutElement(psa, &i, &v), S_OK) << i;
        }
        for (LONG i = c.lower; i < c.lower + static_cast<LONG>(c.count); ++i) {
            LONG v = 0;
            EXPECT_EQ(SafeArrayGetElement(psa, &i, &v), S_OK) << i;
            EXPECT_EQ(v, 1000 + i);
        }
        for (LONG outside : {c.lower - 1, c.lower + static_cast<LONG>(c.count)}) {
            LONG v = 7;
            EXPECT_EQ(SafeArrayGetElement(psa, &outside, &v), DISP_E_BADINDEX) << outside;
            EXPECT_EQ(SafeArrayPutElement(psa, &outside, &v), DISP_E_BADINDEX) << outside;
            EXPECT_EQ(v, 7);
        }
        EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
    }
    LONG any = 0, index = 0;
    EXPECT_EQ(SafeArrayGetLBound(static_cast<SAFEARRAY*>(nullptr), 1, &any), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(static_cast<SAFEARRAY*>(nullptr), &index, &any), E_INVALIDARG);
    EXPECT_EQ(SafeArrayCreateVector(VT_ARRAY, 0, 1), nullptr);
}

TEST(RuntimeArrays, ElementsGoInAndOutAsCopies) {
    // Strings: the array keeps its own copy; a read hands out another.
    SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 1, 2);
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(strings, &vt), S_OK);
    EXPECT_EQ(vt, VT_BSTR);
    LONG at = 2;
    BSTR mine = SysAllocStringLen(OleStr(u"n\0l"), 3);
    ASSERT_EQ(SafeArrayPutElement(strings, &at, mine), S_OK);
    SysFreeString(mine);  // the array must not have kept this one
    BSTR out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(strings, &at, &out), S_OK);
    EXPECT_EQ(Text(out), std::u16string(u"n\0l", 3));
    BSTR again = nullptr;
    ASSERT_EQ(SafeArrayGetElement(strings, &at, &again), S_OK);
    EXPECT_NE(out, again);
    SysFreeString(out);
    SysFreeString(again);
    at = 1;  // never written: the empty string
    ASSERT_EQ(SafeArrayGetElement(strings, &at, &out), S_OK);
    EXPECT_EQ(out, nullptr);

    // Objects: a put adds the array's reference, a get adds the reader's,
    // a put over a slot releases what it held.
    std::atomic<int> destroyed{0};
    IDispatch* a = MakeObject<Counted>(&destroyed).Detach();
    IDispatch* b = MakeObject<Counted>(&destroyed).Detach();
    SAFEARRAY* objects = SafeArrayCreateVector(VT_DISPATCH, 0, 1);
    at = 0;
    ASSERT_EQ(SafeArrayPutElement(objects, &at, a), S_OK);
    EXPECT_EQ(Refs(a), 2u);
    IDispatch* read = nullptr;
    ASSERT_EQ(SafeArrayGetElement(objects, &at, &read), S_OK);
    EXPECT_EQ(read, a);
    EXPECT_EQ(Refs(a), 3u);
    read->Release();
    ASSERT_EQ(SafeArrayPutElement(objects, &at, b), S_OK);
    EXPECT_EQ(Refs(a), 1u);
    EXPECT_EQ(Refs(b), 2u);

    // Variants: stored and read with VariantCopy.
    SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(OleStr(u"inside"));
    ASSERT_EQ(SafeArrayPutElement(variants, &at, &v), S_OK);
    VariantClear(&v);
    ASSERT_EQ(SafeArrayGetElement(variants, &at, &v), S_OK);
    EXPECT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(Text(v.bstrVal), u"inside");
    VariantClear(&v);

    // A copy of an array is deep and counts its objects again.
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(objects, &copy), S_OK);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->pvData, objects->pvData);
    EXPECT_EQ(Refs(b), 3u);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    EXPECT_EQ(Refs(b), 2u);
    SAFEARRAY* none = objects;
    EXPECT_EQ(SafeArrayCopy(nullptr, &none), S_OK);
    EXPECT_EQ(none, nullptr);

    EXPECT_EQ(SafeArrayDestroy(strings), S_OK);
    EXPECT_EQ(SafeArrayDestroy(variants), S_OK);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
    a->Release();
    EXPECT_EQ(destroyed, 1);
    b->Release();  // the array still holds b
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(SafeArrayDestroy(objects), S_OK);
    EXPECT_EQ(destroyed, 2) << "destroying the array releases every object it holds";
}

}  // namespace
