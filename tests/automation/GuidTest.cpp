// Class and interface identifiers: printed in messages, parsed from settings.
#include <gtest/gtest.h>

#include "Probes.h"
#include "automation/Guid.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;

namespace {

using ole::Guid;
using probes::U8;

TEST(Guid, PrintsBracedUpperCaseAndParsesBack) {
    const Guid cases[] = {
        {0x24AF1275, 0x4E31, 0x4F79, {0xAD, 0x99, 0x80, 0xAD, 0x59, 0x45, 0x06, 0x6A}},
        {0x00000000, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        // Leading zeros in every group, so no group may be printed short.
        {0x0000000A, 0x000B, 0x000C, {0x0D, 0x0E, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05}},
    };
    for (const Guid& g : cases) {
        const rtl::String text = ole::GuidToString(g);
        ASSERT_EQ(text.size(), 38u) << U8(text);
        EXPECT_EQ(ole::ParseGuid(text), g) << U8(text);
    }
    EXPECT_EQ(U8(ole::GuidToString(cases[0])), "{24AF1275-4E31-4F79-AD99-80AD5945066A}");
    EXPECT_EQ(U8(ole::GuidToString(cases[3])), "{0000000A-000B-000C-0D0E-000102030405}");
}

TEST(Guid, ParseAcceptsLowerAndMixedCase) {
    const Guid expected{0x24AF1275, 0x4E31, 0x4F79, {0xAD, 0x99, 0x80, 0xAD, 0x59, 0x45, 0x06, 0x6A}};
    EXPECT_EQ(ole::ParseGuid(u"{24af1275-4e31-4f79-ad99-80ad5945066a}"), expected);
    EXPECT_EQ(ole::ParseGuid(u"{24Af1275-4E31-4f79-aD99-80aD5945066A}"), expected);
}

TEST(Guid, ParseRejectsAnythingButTheBracedForm) {
    const std::u16string bad[] = {
        u"",
        u"{}",
        u"24AF1275-4E31-4F79-AD99-80AD5945066A",              // no braces
        u"(24AF1275-4E31-4F79-AD99-80AD5945066A)",            // wrong brackets
        u"{24AF1275-4E31-4F79-AD99-80AD5945066A",             // closing brace missing
        u"{24AF1275-4E31-4F79-AD99-80AD5945066AB}",           // a digit too many
        u"{24AF1275-4E31-4F79-AD99-80AD5945066}",             // a digit short
        u"{24AF12754E31-4F79-AD99-80AD5945066A-}",            // dash moved
        u"{24AF1275-4E314F79--AD99-80AD5945066A}",            // dash moved inside
        u"{24AF1275-4E31-4F79-AD9980AD-5945066A}",            // last dash in the wrong place
        u"{24AF1275_4E31_4F79_AD99_80AD5945066A}",            // not dashes
        u"{24AG1275-4E31-4F79-AD99-80AD5945066A}",            // G is not hex
        u"{24AF1275-4E31-4F79-AD99-80AD5945066 }",            // blank inside
        u"{+4AF1275-4E31-4F79-AD99-80AD5945066A}",            // a sign is not a digit
        u"{\uFF12\uFF14AF1275-4E31-4F79-AD99-80AD5945066A}",  // full-width digits
        u" {24AF1275-4E31-4F79-AD99-80AD5945066A}",           // leading blank
        std::u16string(u"{24AF1275-4E31-4F79-AD99-80AD5945066\0}", 38),
    };
    for (const auto& text : bad) EXPECT_FALSE(ole::ParseGuid(text).has_value()) << U8(text);
}

}  // namespace
