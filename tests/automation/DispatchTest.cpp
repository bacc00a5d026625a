// Puts by name: the lookup, the put itself and how each failure reads.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/Runtime.h"
#include "Probes.h"
#include "automation/Dispatch.h"
#include "automation/Errors.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;

namespace {

using ole::HRESULT;
using probes::U8;

// An IDispatch whose lookup and Invoke answer what the test scripts, and
// which records everything the caller passed.
class ScriptedDispatch final : public ole::ComObject<ole::IDispatch> {
public:
    // Script.
    HRESULT lookupStatus = ole::S_OK;
    // Given out only while lookupStatus is a success; a failed lookup answers DISPID_UNKNOWN
    // instead.
    ole::DISPID idToGive = 42;
    HRESULT invokeStatus = ole::S_OK;
    // The exception record to answer; its strings are allocated afresh for
    // every call, as they belong to the caller once handed over.
    ole::EXCEPINFO excepToGive{};
    // Kept apart from excepToGive because Invoke copies that record by value and then overwrites
    // both string members with new BSTRs. A pointer placed in excepToGive itself would be
    // replaced, never handed over.
    std::u16string excepSource, excepDescription;

    // Record.
    std::vector<std::u16string> names;
    // The count of the latest lookup only, while names grows with every lookup; a test that
    // compares the whole list must therefore make a single put on its target.
    std::uint32_t namesAsked = 0;
    // Never reset, so a zero after several puts proves that none of them got past the lookup.
    int invokes = 0;
    ole::DISPID invokedId = 0;
    std::uint16_t flags = 0;
    std::uint32_t cArgs = 0, cNamedArgs = 0;
    ole::DISPID namedId = 0;
    std::uint16_t argVt = 0;
    // Written only when the first argument is a BSTR; for any other type, or no argument, it keeps
    // the text of the call before.
    std::u16string argValue;
    bool resultPassed = false;
    bool excepPassed = false;

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(ole::UINT*) override { return ole::E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(ole::UINT, ole::LCID, ole::ITypeInfo**) override { return ole::E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, ole::LPOLESTR* n, ole::UINT count, ole::LCID,
                                            ole::DISPID* ids) override {
        namesAsked = count;
        for (std::uint32_t i = 0; i < count; ++i) names.emplace_back(ole::U16Str(n[i]));
        ids[0] = ole::Failed(lookupStatus) ? ole::DISPID_UNKNOWN : idToGive;
        return lookupStatus;
    }
    HRESULT STDMETHODCALLTYPE Invoke(ole::DISPID id, REFIID, ole::LCID, ole::WORD f, ole::DISPPARAMS* p,
                                     ole::VARIANT* result, ole::EXCEPINFO* excep, ole::UINT*) override {
        ++invokes;
        invokedId = id;
        flags = f;
        resultPassed = result != nullptr;
        excepPassed = excep != nullptr;
        if (p) {
            cArgs = p->cArgs;
            cNamedArgs = p->cNamedArgs;
            if (p->cNamedArgs > 0 && p->rgdispidNamedArgs) namedId = p->rgdispidNamedArgs[0];
            if (p->cArgs > 0 && p->rgvarg) {
                argVt = p->rgvarg[0].vt;
                if (argVt == ole::VT_BSTR) argValue = ole::BstrView(p->rgvarg[0].bstrVal);
            }
        }
        if (invokeStatus == ole::DISP_E_EXCEPTION && excep) {
            *excep = excepToGive;
            excep->bstrSource = ole::AllocBstr(excepSource);
            excep->bstrDescription = ole::AllocBstr(excepDescription);
        }
        return invokeStatus;
    }
};

// Each test gets a new fixture and with it a new target, so scripts and records never carry over.
// The error info is not part of the fixture, so it has to be cleared on both sides of a test.
class PutByName : public ::testing::Test {
protected:
    void SetUp() override { ole::ClearErrorInfo(); }
    void TearDown() override { ole::ClearErrorInfo(); }

    ole::ComPtr<ScriptedDispatch> target = ole::MakeObject<ScriptedDispatch>();
};

TEST_F(PutByName, LooksUpTheNameThenPutsOneNamedStringValue) {
    // Different from the default 42, so the id seen by Invoke can only have come from this script.
    target->idToGive = 7;
    ole::PutPropertyByName(target.Get(), u"Ip", u"127.0.0.1");

    ASSERT_EQ(target->namesAsked, 1u);
    EXPECT_EQ(target->names, std::vector<std::u16string>{u"Ip"});
    ASSERT_EQ(target->invokes, 1);
    EXPECT_EQ(target->invokedId, 7);  // the id the lookup answered, not a guess
    EXPECT_EQ(target->flags, ole::DISPATCH_PROPERTYPUT);
    EXPECT_EQ(target->cArgs, 1u);
    // Automation passes the new value of a property as an argument named DISPID_PROPERTYPUT, so
    // the single argument is counted both in cArgs and in cNamedArgs.
    EXPECT_EQ(target->cNamedArgs, 1u);
    EXPECT_EQ(target->namedId, ole::DISPID_PROPERTYPUT);
    EXPECT_EQ(target->argVt, ole::VT_BSTR);
    EXPECT_EQ(target->argValue, u"127.0.0.1");
    EXPECT_TRUE(target->excepPassed) << "without exception information a component's description is lost";
}

TEST_F(PutByName, TheValueArrivesIntact) {
    const std::u16string values[] = {
        u"",
        std::u16string(u"12\0"
                       u"34",
                       5),                                     // embedded NUL: not cut short
        u"\u0645\u0628\u0644\u063A \u06F1\u06F2\u06F0\u06F0",  // Persian text and digits
        u"\U0001F4B3 card",                                    // outside the basic plane
        u"trailing dot. ",                                     // values are not trimmed
    };
    for (const auto& v : values) {
        ole::PutPropertyByName(target.Get(), u"Amount", v);
        EXPECT_EQ(target->argValue, v) << U8(v);
    }
}

TEST_F(PutByName, AnUnknownNameSaysTheMethodIsNotSupported) {
    // This status alone gets a message with the member's name in it; the next test covers lookups
    // that fail in other ways.
    target->lookupStatus = ole::DISP_E_UNKNOWNNAME;
    try {
        ole::PutPropertyByName(target.Get(), u"Ip", u"x");
        FAIL();
    } catch (const ole::EOleError& e) {
        EXPECT_EQ(U8(e.Message()), "Method 'Ip' not supported by automation object");
    }
    EXPECT_EQ(target->invokes, 0);
}

TEST_F(PutByName, AnyOtherFailedLookupGivesTheTextForItsStatus) {
    struct Case {
        std::uint32_t status;
        const char* message;
    };
    // The middle status has no text of its own, so the message falls back to "OLE error " and the
    // code as eight hexadecimal digits.
    const Case cases[] = {
        {0x8007000Eu, "Not enough memory resources are available to complete this operation"},
        {0x80041234u, "OLE error 80041234"},
        {0x80004005u, "Unspecified error"},
    };
    for (const auto& c : cases) {
        target->lookupStatus = ole::MakeStatus(c.status);
        try {
            ole::PutPropertyByName(target.Get(), u"Ip", u"x");
            // Unlike FAIL, which returns from the test, this records the failure and lets the
            // remaining cases run.
            ADD_FAILURE() << c.message;
        } catch (const ole::EOleSysError& e) {
            EXPECT_EQ(U8(e.Message()), pcpos_test::ExpectedStatusText(c.status, c.message));
            EXPECT_EQ(e.ErrorCode(), ole::MakeStatus(c.status));
        }
    }
    EXPECT_EQ(target->invokes, 0);
}

TEST_F(PutByName, ThePutFailsOnEveryStatusButZero) {
    struct Case {
        std::uint32_t status;
        const char* message;
    };
    // The first two codes have a clear top bit, so a check of the severity bit alone would take
    // them for success. The fallback text pads with zeros: 7 reads "OLE error 00000007".
    const Case cases[] = {
        {0x00000001u, "The operation completed with a false result"},  // S_FALSE is not success here
        {0x00000007u, "OLE error 00000007"},
        {0x80004005u, "Unspecified error"},
        {0x80020003u, "Member not found"},
        {0x80020005u, "Type mismatch"},
        {0x8000ABCDu, "OLE error 8000ABCD"},
    };
    for (const auto& c : cases) {
        target->invokeStatus = ole::MakeStatus(c.status);
        try {
            ole::PutPropertyByName(target.Get(), u"Amount", u"1000");
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const ole::EOleSysError& e) {
            EXPECT_EQ(U8(e.Message()), pcpos_test::ExpectedStatusText(c.status, c.message));
            EXPECT_EQ(e.ErrorCode(), ole::MakeStatus(c.status));
        }
    }
}

TEST_F(PutByName, AnExceptionInsideTheComponentCarriesItsCodeAndDescription) {
    struct Case {
        std::uint32_t scode;
        std::uint16_t wCode;
        std::u16string description;
        std::uint32_t code;
        const char* message;
        bool described;  // the message is the description, not the code's text
    };
    // The code is the scode if it is not zero, else the wCode, else DISP_E_EXCEPTION (0x80020009).
    // So wCode 1001 with no scode gives 1001, printed as 000003E9. Trailing dots, blanks and line
    // breaks leave the description; " . " has nothing left after that and counts as no
    // description.
    const Case cases[] = {
        {0x80040001u, 0, u"Amount is out of range.\r\n", 0x80040001u, "Amount is out of range", true},
        {0x80070057u, 0, u"", 0x80070057u, "The parameter is incorrect", false},
        {0x80041234u, 0, u" . ", 0x80041234u, "OLE error 80041234", false},
        {0, 1001, u"Terminal busy.", 1001, "Terminal busy", true},
        {0, 1001, u"", 1001, "OLE error 000003E9", false},
        // No code at all must still fail as a failure, not as "completed successfully".
        {0, 0, u"", 0x80020009u, "Exception occurred", false},
    };
    for (const auto& c : cases) {
        target->invokeStatus = ole::DISP_E_EXCEPTION;
        target->excepToGive = ole::EXCEPINFO{};
        target->excepToGive.scode = ole::MakeStatus(c.scode);
        target->excepToGive.wCode = c.wCode;
        target->excepDescription = c.description;
        target->excepSource = u"PcPos";
        try {
            ole::PutPropertyByName(target.Get(), u"Amount", u"-1");
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const ole::EOleException& e) {
            EXPECT_EQ(U8(e.Message()), c.described ? c.message : pcpos_test::ExpectedStatusText(c.code, c.message));
            EXPECT_EQ(e.ErrorCode(), ole::MakeStatus(c.code)) << c.message;
            // The source is expected in every case, including those whose message falls back to
            // the code's text.
            EXPECT_EQ(e.Source(), u"PcPos");
        }
    }
}

// A component may hand back an exception record with a deferred fill-in.
// The record is taken as returned: the fill-in, which would rewrite it, is
// never called.
int g_fillInCalls = 0;
// Its text and its code 0x80041002 match no expected case, so a call would show in the message and
// the code as well as in the counter. It frees the old description first because the record owns
// that string.
ole::HRESULT STDMETHODCALLTYPE FillInLater(ole::EXCEPINFO* e) {
    ++g_fillInCalls;
    ole::SysFreeString(e->bstrDescription);
    e->bstrDescription = ole::AllocBstr(u"Filled in on demand.");
    e->scode = ole::MakeStatus(0x80041002u);
    e->pfnDeferredFillIn = nullptr;
    return ole::S_OK;
}

TEST_F(PutByName, ADeferredFillInIsNeverCalledTheRecordIsReadAsReturned) {
    struct Case {
        std::u16string description;
        std::uint32_t scode;
        std::uint32_t code;
        // Holds its text by value, since one entry stores the result of ExpectedStatusText and not
        // a literal.
        std::string message;
    };
    const Case cases[] = {
        {u"Amount is out of range.", 0x80040001u, 0x80040001u, "Amount is out of range"},
        // Nothing filled in yet: the text for the code the record holds.
        {u"", 0x80041234u, 0x80041234u, "OLE error 80041234"},
        {u"", 0, 0x80020009u, pcpos_test::ExpectedStatusText(0x80020009u, "Exception occurred")},
    };
    for (const Case& c : cases) {
        g_fillInCalls = 0;
        target->invokeStatus = ole::DISP_E_EXCEPTION;
        target->excepToGive = ole::EXCEPINFO{};
        target->excepToGive.scode = ole::MakeStatus(c.scode);
        target->excepToGive.pfnDeferredFillIn = &FillInLater;
        target->excepDescription = c.description;
        try {
            ole::PutPropertyByName(target.Get(), u"Amount", u"1");
            ADD_FAILURE() << c.message;
        } catch (const ole::EOleException& e) {
            EXPECT_EQ(U8(e.Message()), c.message);
            EXPECT_EQ(e.ErrorCode(), ole::MakeStatus(c.code)) << c.message;
        }
        // Checked outside the try block, so it also runs when the put throws nothing.
        EXPECT_EQ(g_fillInCalls, 0) << c.message;
    }
}

TEST_F(PutByName, TheThreadsErrorInfoIsNeitherUsedNorConsumed) {
    // A by-name put reports through the exception information only; a stale
    // description from an earlier early-bound call must not leak into it.
    struct Case {
        HRESULT status;
        std::string message;
    };
    const Case cases[] = {{ole::E_FAIL, pcpos_test::ExpectedStatusText(0x80004005u, "Unspecified error")},
                          {ole::DISP_E_EXCEPTION, "OLE error 80041234"}};
    for (const auto& c : cases) {
        // Set again for each case, so that the second one starts with the stale text whatever
        // reading it back did at the end of the first.
        ole::SetErrorInfo(u"stale description");
        target->invokeStatus = c.status;
        target->excepToGive = ole::EXCEPINFO{};
        // Matters only in the second case: the scripted target hands out the record for
        // DISP_E_EXCEPTION alone. That case also relies on EOleException being caught as an
        // EOleSysError.
        target->excepToGive.scode = ole::MakeStatus(0x80041234u);
        try {
            ole::PutPropertyByName(target.Get(), u"Amount", u"1");
            ADD_FAILURE();
        } catch (const ole::EOleSysError& e) {
            EXPECT_EQ(U8(e.Message()), c.message);
        }
        EXPECT_EQ(ole::GetErrorInfo(), std::optional<rtl::String>(u"stale description"));
    }
}

TEST_F(PutByName, ANullTargetIsAnInvalidPointer) {
    try {
        // There is no object to ask for the name, so the null must be turned into an exception
        // before the lookup.
        ole::PutPropertyByName(nullptr, u"Ip", u"x");
        FAIL();
    } catch (const ole::EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), ole::E_POINTER);
    }
}

}  // namespace
