// Variants and one-dimensional arrays: values, references they hold, bounds.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "support/Runtime.h"
#include "Probes.h"
#include "automation/Errors.h"
#include "automation/Variant.h"

namespace ole = pcpos::ole;

namespace {

using ole::ComPtr;
using ole::HRESULT;
using ole::SafeArrayPtr;
using ole::Variant;
using probes::Counted;
using probes::Refs;
using probes::U8;

// --- copies and the references they hold

TEST(Variant, ACopyOfAnObjectValueHoldsItsOwnReference) {
    // The counter is handed to the object and read after each release: it stays 0 while the copy
    // still holds the object and becomes 1 once the copy is gone.
    std::atomic<int> destroyed{0};
    // Both values live on the heap so that reset() can end each one at a chosen point. The pointer
    // MakeObject returns is a temporary that dies at the end of this statement, so the one
    // reference counted below is the variant's own.
    auto original = std::make_unique<Variant>(Variant::Dispatch(ole::MakeObject<Counted>(&destroyed).Get()));
    ole::IDispatch* object = original->pdispVal();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Refs(object), 1u);  // the temporary's reference went back

    auto copy = std::make_unique<Variant>(*original);
    EXPECT_EQ(copy->pdispVal(), object);
    EXPECT_EQ(Refs(object), 2u);

    Variant assigned;
    assigned = *copy;
    EXPECT_EQ(Refs(object), 3u);
    // Going through a const reference picks copy assignment without writing a plain
    // self-assignment, which compilers may warn about. An assignment that released the old value
    // before taking the new one would drop a reference here.
    const Variant& same = assigned;
    assigned = same;  // self-assignment keeps the one reference it has
    EXPECT_EQ(Refs(object), 3u);
    // Overwriting with an integer has to give the object back, so the count falls from 3 to 2: the
    // original and the copy.
    assigned = Variant::Int(1);
    EXPECT_EQ(Refs(object), 2u);

    original.reset();  // the copy keeps the object alive on its own
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(Refs(copy->pdispVal()), 1u);
    copy.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(Variant, ObjectReferenceSeesThroughOneByReferenceLevel) {
    auto object = ole::MakeObject<Counted>();
    Variant disp = Variant::Dispatch(object.Get());
    Variant unk = Variant::Unknown(object.Get());
    // This is the storage byRef points to, so it has to outlive byRef.
    Variant inner = Variant::Dispatch(object.Get());
    Variant byRef = Variant::RefVariant(inner.Ptr());
    // The two slots are raw pointers and add no reference; the ComPtr above keeps the object alive
    // while they are read.
    ole::IDispatch* dispatchSlot = object.Get();
    ole::IUnknown* unknownSlot = object.Get();
    EXPECT_EQ(disp.ObjectReference(), object.Get());
    EXPECT_EQ(unk.ObjectReference(), object.Get());
    EXPECT_EQ(byRef.ObjectReference(), object.Get());
    EXPECT_EQ(Variant::RefDispatch(&dispatchSlot).ObjectReference(), object.Get());
    EXPECT_EQ(Variant::RefUnknown(&unknownSlot).ObjectReference(), object.Get());
    // Null can occur at two levels: here the address of the slot is null, on the next line the
    // held object pointer is. Both give null, as do values that hold no object.
    EXPECT_EQ(Variant::RefDispatch(nullptr).ObjectReference(), nullptr);
    EXPECT_EQ(Variant::Dispatch(nullptr).ObjectReference(), nullptr);
    EXPECT_EQ(Variant::Int(5).ObjectReference(), nullptr);
    EXPECT_EQ(Variant().ObjectReference(), nullptr);
}

// --- conversion to text

TEST(VariantToText, ConvertsScalarsTheAutomationWay) {
    // These locals are the storage behind the by-reference rows, so they are declared before the
    // table and outlive it.
    ole::LONG i = -17;
    ole::BStr s = u"by ref";
    ole::BSTR sRaw = s.Get();  // borrowed: the by-reference value never frees it
    ole::VARIANT_BOOL b = ole::VARIANT_TRUE;
    Variant inner = Variant::Int(99);
    struct Case {
        Variant value;
        std::u16string text;
    };
    // The integer rows include both ends of the range, where negating INT_MIN would overflow. The
    // string with an embedded null is built with an explicit length of 3; a conversion that
    // stopped at the null would give only "a".
    const Case cases[] = {
        {Variant::Int(-42), u"-42"},
        {Variant::Int(0), u"0"},
        {Variant::Int(INT_MIN), u"-2147483648"},
        {Variant::Int(INT_MAX), u"2147483647"},
        {Variant::Str(u"127.0.0.1"), u"127.0.0.1"},
        {Variant::Str(std::u16string(u"a\0b", 3)), std::u16string(u"a\0b", 3)},
        {Variant::Str(u""), u""},
        {Variant::Bool(true), u"True"},
        {Variant::Bool(false), u"False"},
        {Variant(), u""},
        {Variant::RefInt(&i), u"-17"},
        {Variant::RefStr(&sRaw), u"by ref"},
        {Variant::RefBool(&b), u"True"},
        {Variant::RefVariant(inner.Ptr()), u"99"},
    };
    for (const auto& c : cases) EXPECT_EQ(ole::VariantToText(c.value), c.text) << U8(c.text);
}

TEST(VariantToText, ObjectsErrorsAndArraysAreATypeMismatch) {
    auto object = ole::MakeObject<Counted>();
    // The null object is listed too: it is a mismatch like a live one, unlike the empty variant,
    // which the test above expects to become an empty text.
    const Variant cases[] = {
        Variant::Dispatch(object.Get()),
        Variant::Dispatch(nullptr),
        Variant::Unknown(object.Get()),
        Variant::Error(ole::E_FAIL),
        Variant::Array(SafeArrayPtr::Vector(ole::VT_I4, 0, 1)),
    };
    for (const auto& v : cases) {
        // The conversion reports failure by throwing, so the line after the call is reached only
        // if a value was wrongly converted. An exception of another type is not caught here and
        // fails the test as well.
        try {
            ole::VariantToText(v);
            ADD_FAILURE() << "converted vt " << v.vt();
        } catch (const ole::EOleSysError& e) {
            EXPECT_EQ(e.ErrorCode(), ole::DISP_E_TYPEMISMATCH);
            EXPECT_EQ(U8(e.Message()), pcpos_test::ExpectedStatusText(0x80020005u, "Type mismatch"));
        }
    }
}

// --- by-reference values

TEST(Variant, DereferencedReadsTheCallersStorageNow) {
    ole::LONG i = 1;
    Variant ref = Variant::RefInt(&i);
    i = 2;  // read at the time of the call, not when the reference was made
    Variant v = ref.Dereferenced();
    // The result has the plain type, without the by-reference flag, so it no longer depends on the
    // life of i.
    EXPECT_EQ(v.vt(), ole::VT_I4);
    EXPECT_EQ(v.lVal(), 2);
    EXPECT_FALSE(v.IsByRef());

    ole::VariantBool b = ole::VARIANT_FALSE;
    EXPECT_EQ(Variant::RefBool(&b).Dereferenced().vt(), ole::VT_BOOL);
    EXPECT_EQ(Variant::RefBool(&b).Dereferenced().boolVal(), ole::VARIANT_FALSE);

    // A plain value dereferences to a copy of itself.
    EXPECT_EQ(Variant::Str(u"x").Dereferenced().bstrView(), u"x");
}

TEST(Variant, StoreThroughWritesMatchingTypesOnly) {
    // Over the test this goes 0, then -5, then 77, and has to stay 77 through the refused stores.
    ole::LONG i = 0;
    ole::BSTR s = nullptr;  // the by-reference string's owner: this test
    ole::VARIANT_BOOL b = ole::VARIANT_FALSE;
    Variant anything;

    EXPECT_EQ(Variant::RefInt(&i).StoreThrough(Variant::Int(-5)), ole::S_OK);
    EXPECT_EQ(i, -5);
    // The slot is null at this point, so there is no old string to free; the next test covers
    // replacing one.
    EXPECT_EQ(Variant::RefStr(&s).StoreThrough(Variant::Str(u"new")), ole::S_OK);
    EXPECT_EQ(ole::BstrView(s), u"new");
    EXPECT_EQ(Variant::RefBool(&b).StoreThrough(Variant::Bool(true)), ole::S_OK);
    EXPECT_EQ(b, ole::VARIANT_TRUE);
    // A reference to a whole variant has no fixed element type: the target starts empty and takes
    // on the type of the value stored.
    EXPECT_EQ(Variant::RefVariant(anything.Ptr()).StoreThrough(Variant::Str(u"any type")), ole::S_OK);
    EXPECT_EQ(anything.bstrView(), u"any type");

    // The stored value itself may be a reference: its target is what lands.
    ole::LONG source = 77;
    EXPECT_EQ(Variant::RefInt(&i).StoreThrough(Variant::RefInt(&source)), ole::S_OK);
    EXPECT_EQ(i, 77);

    struct Mismatch {
        Variant target;
        Variant value;
    };
    // No conversion is attempted: the text "5" is not parsed for an integer target, and the
    // integer 0 does not count as a Boolean.
    const Mismatch mismatches[] = {
        {Variant::RefInt(&i), Variant::Str(u"5")},
        {Variant::RefStr(&s), Variant::Int(5)},
        {Variant::RefBool(&b), Variant::Int(0)},
    };
    for (const auto& m : mismatches) EXPECT_EQ(m.target.StoreThrough(m.value), ole::DISP_E_TYPEMISMATCH);
    // A refused store leaves the target as it was, so all three still hold the last accepted
    // values.
    EXPECT_EQ(i, 77);
    EXPECT_EQ(ole::BstrView(s), u"new");
    EXPECT_EQ(b, ole::VARIANT_TRUE);

    EXPECT_EQ(Variant::Int(1).StoreThrough(Variant::Int(2)), ole::E_INVALIDARG);  // not a reference
    // The type is a reference and the value matches, but there is no storage to write to, which is
    // reported by status instead of being dereferenced.
    EXPECT_EQ(Variant::RefInt(nullptr).StoreThrough(Variant::Int(2)), ole::E_INVALIDARG);
    // The reference values built on this slot do not own it, so the string the first store left
    // there is freed by hand.
    ole::SysFreeString(s);
}

TEST(Variant, StoringAStringThroughAReferenceReplacesAndFreesTheOldOne) {
    ole::BSTR s = ole::SysAllocString(ole::OleStr(u"old"));  // freed by the store; a leak check catches it if not
    EXPECT_EQ(Variant::RefStr(&s).StoreThrough(Variant::Str(u"newer")), ole::S_OK);
    EXPECT_EQ(ole::BstrView(s), u"newer");
    // The store put a new string in the slot, and the slot's owner has to free that one in turn.
    ole::SysFreeString(s);
}

// --- arrays (through the owning wrapper and the runtime's functions)

TEST(SafeArray, BoundsFollowTheLowerBoundAndCount) {
    struct Case {
        ole::LONG lower;
        std::uint32_t count;
        ole::LONG ubound;
    };
    // The upper bound is lower + count - 1, so -2 with 3 elements ends at 0. An array with no
    // elements therefore ends one below its start: lower 5 with count 0 gives 4.
    const Case cases[] = {{1, 3, 3}, {-2, 3, 0}, {0, 1, 0}, {0, 0, -1}, {5, 0, 4}, {-1, 0, -2}};
    for (const auto& c : cases) {
        SafeArrayPtr a = SafeArrayPtr::Vector(ole::VT_I4, c.lower, c.count);
        // Neither output starts at a value the table expects, so a call that returned S_OK without
        // writing its result would show.
        ole::LONG lb = 12345, ub = 12345;
        // Dimensions are numbered from 1, not 0.
        EXPECT_EQ(ole::SafeArrayGetLBound(a.Get(), 1, &lb), ole::S_OK);
        EXPECT_EQ(ole::SafeArrayGetUBound(a.Get(), 1, &ub), ole::S_OK);
        EXPECT_EQ(lb, c.lower);
        EXPECT_EQ(ub, c.ubound) << "lower " << c.lower << " count " << c.count;
        EXPECT_EQ(a.LowerBound(), c.lower);
        EXPECT_EQ(a.Count(), c.count);
    }
}

TEST(SafeArray, ElementsLiveAtTheirOwnIndices) {
    // The indices -2, -1 and 0 hold 98, 99 and 100. Reading back in a second loop shows a put that
    // landed on a neighbour, which reading straight after each put would miss.
    SafeArrayPtr a = SafeArrayPtr::Vector(ole::VT_I4, -2, 3);
    for (ole::LONG i = -2; i <= 0; ++i) {
        ole::LONG v = 100 + i;
        ASSERT_EQ(ole::SafeArrayPutElement(a.Get(), &i, &v), ole::S_OK);
    }
    for (ole::LONG i = -2; i <= 0; ++i) {
        ole::LONG v = 0;
        ASSERT_EQ(ole::SafeArrayGetElement(a.Get(), &i, &v), ole::S_OK);
        EXPECT_EQ(v, 100 + i);
    }

    SafeArrayPtr strings = SafeArrayPtr::Vector(ole::VT_BSTR, 1, 2);
    ole::LONG one = 1, two = 2;
    const ole::BStr first = u"\u06F1", second = std::u16string(u"x\0y", 3);
    // For strings the put takes the BSTR itself, not the address of a variable holding it as for
    // integers, and stores a copy. The get below does take an address and fills it with a string
    // the caller owns.
    ASSERT_EQ(ole::SafeArrayPutElement(strings.Get(), &one, first.Get()), ole::S_OK);
    ASSERT_EQ(ole::SafeArrayPutElement(strings.Get(), &two, second.Get()), ole::S_OK);
    ole::BStr got;
    ASSERT_EQ(ole::SafeArrayGetElement(strings.Get(), &two, got.Put()), ole::S_OK);
    // The comparison covers all three characters, so a copy cut at the embedded null would fail.
    EXPECT_EQ(got, second.View());

    SafeArrayPtr variants = SafeArrayPtr::Vector(ole::VT_VARIANT, 0, 1);
    ole::LONG zero = 0;
    Variant v = Variant::Str(u"in a variant");
    // For a variant element the put takes the address of the variant and copies its contents, so v
    // keeps its own string.
    ASSERT_EQ(ole::SafeArrayPutElement(variants.Get(), &zero, v.Ptr()), ole::S_OK);
    Variant out;
    ASSERT_EQ(ole::SafeArrayGetElement(variants.Get(), &zero, out.Ptr()), ole::S_OK);
    EXPECT_EQ(out.bstrView(), u"in a variant");
}

TEST(SafeArray, BadAccessIsReportedByStatus) {
    SafeArrayPtr a = SafeArrayPtr::Vector(ole::VT_I4, 1, 3);
    ole::LONG v = 0;
    // The valid indices are 1 to 3. 0 and 4 lie just outside each end, and INT_MIN would overflow
    // if the lower bound 1 were subtracted from it as a 32-bit number before the check.
    for (ole::LONG index : {0, 4, -1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(ole::SafeArrayGetElement(a.Get(), &index, &v), ole::DISP_E_BADINDEX) << index;
        EXPECT_EQ(ole::SafeArrayPutElement(a.Get(), &index, &v), ole::DISP_E_BADINDEX) << index;
    }
    SafeArrayPtr empty = SafeArrayPtr::Vector(ole::VT_I4, 0, 0);
    ole::LONG zero = 0;
    // With no elements even the lower bound itself is not a valid index.
    EXPECT_EQ(ole::SafeArrayGetElement(empty.Get(), &zero, &v), ole::DISP_E_BADINDEX);

    ole::LONG bound = 0;
    EXPECT_EQ(ole::SafeArrayGetLBound(nullptr, 1, &bound), ole::E_INVALIDARG);
    EXPECT_EQ(ole::SafeArrayGetUBound(nullptr, 1, &bound), ole::E_INVALIDARG);
    EXPECT_EQ(ole::SafeArrayGetElement(nullptr, &zero, &v), ole::E_INVALIDARG);
    EXPECT_EQ(ole::SafeArrayPutElement(nullptr, &zero, &v), ole::E_INVALIDARG);
    // The array has one dimension, so 1 is the only valid number and these are its two neighbours.
    for (ole::UINT dim : {0u, 2u}) {
        EXPECT_EQ(ole::SafeArrayGetLBound(a.Get(), dim, &bound), ole::DISP_E_BADINDEX) << dim;
        EXPECT_EQ(ole::SafeArrayGetUBound(a.Get(), dim, &bound), ole::DISP_E_BADINDEX) << dim;
    }
}

TEST(SafeArray, OnlyAutomationElementTypesAreAccepted) {
    // The last one names an array type; an array of variants can hold arrays, but an array is not
    // itself an element type.
    const ole::VARTYPE refused[] = {ole::VT_EMPTY, ole::VT_NULL, ole::VT_ARRAY | ole::VT_I4};
    for (ole::VARTYPE vt : refused) {
        try {
            SafeArrayPtr a = SafeArrayPtr::Vector(vt, 0, 1);
            ADD_FAILURE() << "made an array of vt " << vt;
        } catch (const ole::EOleSysError& e) {
            EXPECT_EQ(e.ErrorCode(), ole::DISP_E_BADVARTYPE);
        }
    }
}

// Arrays a component made by hand may carry only the feature bit that says
// what their elements are, without a stored type (or interface id): the
// system's SafeArrayGetVartype cannot be relied on for those, the bits can.
TEST(SafeArray, TheElementTypeIsTheStoredOneOrWhatTheFeatureBitsSay) {
    struct Case {
        ole::VARTYPE made;
        bool storedTypeDropped;
        ole::VARTYPE elementType;
        bool objects;
    };
    // Strings, variants and both kinds of object have a feature bit of their own, so dropping the
    // stored type changes nothing for them. Integers have none, so the last row can only answer
    // VT_EMPTY.
    const Case cases[] = {
        {ole::VT_DISPATCH, false, ole::VT_DISPATCH, true},
        {ole::VT_DISPATCH, true, ole::VT_DISPATCH, true},
        {ole::VT_UNKNOWN, false, ole::VT_UNKNOWN, true},
        {ole::VT_UNKNOWN, true, ole::VT_UNKNOWN, true},
        {ole::VT_BSTR, false, ole::VT_BSTR, false},
        {ole::VT_BSTR, true, ole::VT_BSTR, false},
        {ole::VT_VARIANT, false, ole::VT_VARIANT, false},
        {ole::VT_VARIANT, true, ole::VT_VARIANT, false},
        {ole::VT_I4, false, ole::VT_I4, false},
        {ole::VT_I4, true, ole::VT_EMPTY, false},
    };
    for (const Case& c : cases) {
        SafeArrayPtr a = SafeArrayPtr::Vector(c.made, 1, 2);
        ole::SAFEARRAY* psa = a.Get();
        // Only the flags for a stored type and a stored interface id are cleared; the bit that
        // names the element kind stays, giving the hand-made form described above.
        if (c.storedTypeDropped)
            psa->fFeatures = static_cast<ole::USHORT>(psa->fFeatures & ~(ole::FADF_HAVEVARTYPE | ole::FADF_HAVEIID));
        const std::string which = "made as " + std::to_string(c.made) + (c.storedTypeDropped ? ", bit only" : "");
        EXPECT_EQ(a.ElementType(), c.elementType) << which;
        EXPECT_EQ(a.HoldsObjectReferences(), c.objects) << which;
        // A reader gets a copy (a record's getter hands one out): it says the same.
        const SafeArrayPtr copy = a.Copy();
        EXPECT_EQ(copy.ElementType(), c.elementType) << which << ", copied";
        EXPECT_EQ(copy.HoldsObjectReferences(), c.objects) << which << ", copied";
    }
    // A wrapper without an array has no feature bits to read and has to answer false.
    EXPECT_FALSE(SafeArrayPtr().HoldsObjectReferences());
}

TEST(SafeArray, ObjectElementsBalanceTheirReferences) {
    // The count is compared with its value at the start and not with zero, so objects alive before
    // this test do not disturb it.
    const long baseline = ole::LiveObjectCount();
    std::atomic<int> destroyed{0};
    {
        // Slot 1 gets the object, while slot 2 is left empty for the null read below.
        SafeArrayPtr a = SafeArrayPtr::Vector(ole::VT_DISPATCH, 1, 2);
        auto object = ole::MakeObject<Counted>(&destroyed);
        ole::LONG one = 1, two = 2;
        ASSERT_EQ(ole::SafeArrayPutElement(a.Get(), &one, static_cast<ole::IDispatch*>(object.Get())), ole::S_OK);
        EXPECT_EQ(Refs(object.Get()), 2u);  // the array's own

        // Reading hands the caller a reference of its own, to release.
        ole::IDispatch* element = nullptr;
        ASSERT_EQ(ole::SafeArrayGetElement(a.Get(), &one, &element), ole::S_OK);
        EXPECT_EQ(element, object.Get());
        EXPECT_EQ(Refs(object.Get()), 3u);
        // Giving the read reference back brings the count from 3 down to 2: the local pointer and
        // the array.
        element->Release();

        // An empty slot reads as null, without touching anything.
        ASSERT_EQ(ole::SafeArrayGetElement(a.Get(), &two, &element), ole::S_OK);
        EXPECT_EQ(element, nullptr);

        // A copy holds references of its own.
        SafeArrayPtr copy = a.Copy();
        // The three holders are now the local pointer, the array and its copy.
        EXPECT_EQ(Refs(object.Get()), 3u);

        // Overwriting a slot gives back the old reference.
        auto other = ole::MakeObject<Counted>(&destroyed);
        // Only the copy's slot changes. The first object falls from 3 to 2, because the source
        // array still holds it, and the second rises to 2.
        ASSERT_EQ(ole::SafeArrayPutElement(copy.Get(), &one, static_cast<ole::IDispatch*>(other.Get())), ole::S_OK);
        EXPECT_EQ(Refs(object.Get()), 2u);
        EXPECT_EQ(Refs(other.Get()), 2u);

        // Destroying an array releases what its slots hold, leaving each object with its local
        // pointer alone. That is why nothing is destroyed until the block ends.
        a.Reset();
        EXPECT_EQ(Refs(object.Get()), 1u);
        copy.Reset();
        EXPECT_EQ(Refs(other.Get()), 1u);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(ole::LiveObjectCount(), baseline);
}

TEST(SafeArray, AVariantOwnsItsArrayAndCopiesItDeeply) {
    std::atomic<int> destroyed{0};
    auto object = ole::MakeObject<Counted>(&destroyed);
    SafeArrayPtr array = SafeArrayPtr::Vector(ole::VT_DISPATCH, 0, 1);
    ole::LONG zero = 0;
    ole::SafeArrayPutElement(array.Get(), &zero, static_cast<ole::IDispatch*>(object.Get()));

    // The array is moved in, so no element is copied and the object keeps two references: the
    // local pointer and the array.
    Variant v = Variant::Array(std::move(array));
    EXPECT_EQ(v.vt(), ole::VT_ARRAY | ole::VT_DISPATCH);
    ASSERT_NE(v.parray(), nullptr);
    {
        Variant copy = v;
        ASSERT_NE(copy.parray(), nullptr);
        // Separate arrays, each with its own reference to the object: sharing one would free it
        // twice when both variants end.
        EXPECT_NE(copy.parray(), v.parray());
        EXPECT_EQ(Refs(object.Get()), 3u);
    }
    EXPECT_EQ(Refs(object.Get()), 2u);
    // Assigning an empty value destroys the array the variant owned, and with it the last
    // reference but the local one.
    v = Variant();
    EXPECT_EQ(Refs(object.Get()), 1u);
    // An empty wrapper gives an empty variant, not an array type with a null pointer behind it.
    EXPECT_EQ(Variant::Array(SafeArrayPtr()).vt(), ole::VT_EMPTY);
}

}  // namespace
