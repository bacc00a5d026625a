// Status texts, description trimming and the early-bound failure rule.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Probes.h"
#include "automation/Errors.h"
#include "support/Runtime.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;

namespace {

using ole::HRESULT;
using pcpos_test::ExpectedStatusText;
using pcpos_test::RuntimeIsSystems;
using probes::U8;

// Used by the OleCheck and OleError tests, which set or consume error information.
class ErrorInfoClean : public ::testing::Test {
protected:
    // Error information is per thread and survives between cases run in one
    // process: start and end every case without any.
    void SetUp() override { ole::ClearErrorInfo(); }
    // Needed even after a passing case: the OleError test, for one, ends with a description still
    // pending.
    void TearDown() override { ole::ClearErrorInfo(); }
};

// The status is unsigned so that codes with the top bit set can be written as plain hex;
// MakeStatus turns them into an HRESULT.
struct TextCase {
    std::uint32_t status;
    const char* text;
};

// Compares whole texts, so a changed word or an added full stop fails. The two success codes, 0
// and 1, have texts as well.
TEST(StatusText, WellKnownStatusesGiveTheirOwnText) {
    if (RuntimeIsSystems()) GTEST_SKIP() << "our own table; the system's runtime reads its message table instead";
    const TextCase cases[] = {
        {0x00000000u, "The operation completed successfully"},
        {0x00000001u, "The operation completed with a false result"},
        {0x80004001u, "Not implemented"},
        {0x80004002u, "No such interface supported"},
        {0x80004005u, "Unspecified error"},
        {0x8007000Eu, "Not enough memory resources are available to complete this operation"},
        {0x80070057u, "The parameter is incorrect"},
        {0x80020003u, "Member not found"},
        {0x80020005u, "Type mismatch"},
        {0x80020006u, "Unknown name"},
        {0x80020009u, "Exception occurred"},
        {0x8002000Bu, "Invalid index"},
        {0x80040154u, "Class not registered"},
        {0x80040200u, "The connection point has no such connection"},
        {0x80040202u, "The sink does not support the interface this connection point needs"},
        {0x800401E3u, "Operation unavailable"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U8(ole::StatusText(ole::MakeStatus(c.status))), c.text) << std::hex << c.status;
}

// The fallback is a fixed prefix and the code padded with zeros: 0x00ABCDEF gives 00ABCDEF. Codes
// with the top bit set are negative as an HRESULT and must still print as unsigned digits, without
// a minus sign.
TEST(StatusText, UnknownStatusesGiveEightUpperCaseHexDigits) {
    const TextCase cases[] = {
        {0x8000ABCDu, "OLE error 8000ABCD"},
        {0x80041234u, "OLE error 80041234"},
        {0x00ABCDEFu, "OLE error 00ABCDEF"},
        {0xFFFFFFFFu, "OLE error FFFFFFFF"},
        {0x80000000u, "OLE error 80000000"},
        // Small positive codes are the system's own error numbers there
        // (5 is "access denied"), so only our table leaves them unknown.
        {0x00000005u, "OLE error 00000005"},  // positive, unknown: still padded
        {0x00000007u, "OLE error 00000007"},
    };
    for (const auto& c : cases) {
        // Skips just the rows for 5 and 7 on the system's runtime; 0x00ABCDEF lies above the limit
        // and is checked on both.
        if (RuntimeIsSystems() && c.status < 0x10000u) continue;
        EXPECT_EQ(U8(ole::StatusText(ole::MakeStatus(c.status))), c.text) << std::hex << c.status;
    }
}

TEST(StatusText, WellKnownTextsAreAlreadyTrimmed) {
    // The error box appends its own full stop; a text that ends in one (or in a
    // line break) would show doubled.
    const HRESULT known[] = {ole::S_OK,
                             ole::S_FALSE,
                             ole::E_NOTIMPL,
                             ole::E_NOINTERFACE,
                             ole::E_POINTER,
                             ole::E_ABORT,
                             ole::E_FAIL,
                             ole::E_UNEXPECTED,
                             ole::E_OUTOFMEMORY,
                             ole::E_INVALIDARG,
                             ole::DISP_E_UNKNOWNINTERFACE,
                             ole::DISP_E_MEMBERNOTFOUND,
                             ole::DISP_E_PARAMNOTFOUND,
                             ole::DISP_E_TYPEMISMATCH,
                             ole::DISP_E_UNKNOWNNAME,
                             ole::DISP_E_NONAMEDARGS,
                             ole::DISP_E_BADVARTYPE,
                             ole::DISP_E_EXCEPTION,
                             ole::DISP_E_OVERFLOW,
                             ole::DISP_E_BADINDEX,
                             ole::DISP_E_BADPARAMCOUNT,
                             ole::CLASS_E_NOAGGREGATION,
                             ole::REGDB_E_CLASSNOTREG,
                             ole::CONNECT_E_NOCONNECTION,
                             ole::CONNECT_E_ADVISELIMIT,
                             ole::CONNECT_E_CANNOTCONNECT,
                             ole::MK_E_UNAVAILABLE,
                             ole::CO_E_NOTINITIALIZED,
                             ole::RPC_E_WRONG_THREAD};
    for (HRESULT hr : known) {
        const rtl::String text = ole::StatusText(hr);
        ASSERT_FALSE(text.empty()) << std::hex << hr;
        EXPECT_EQ(text, ole::TrimDescription(text)) << U8(text);
        // The system's table (Wine's especially) has no text for many of these.
        if (!RuntimeIsSystems()) {
            EXPECT_NE(text.rfind(u"OLE error", 0), 0u) << "a known status fell through: " << U8(text);
        }
    }
}

TEST(TrimDescription, DropsTrailingControlCharactersBlanksAndFullStops) {
    struct Case {
        std::u16string in;
        const char16_t* out;
    };
    const Case cases[] = {
        {u"Bad thing.\r\n", u"Bad thing"},
        {u"...", u""},
        {u"a. .", u"a"},
        {u"Version 1.2.3 failed.", u"Version 1.2.3 failed"},  // inner dots stay
        {u"  leading blanks stay. ", u"  leading blanks stay"},
        {u"tab\t", u"tab"},
        {std::u16string(u"nul\0\0", 5), u"nul"},
        {u"\x01\x1F", u""},
        {u" ", u""},
        {u"", u""},
        {u"ends with bang!", u"ends with bang!"},
        {u"\u0645\u0628\u0644\u063A.", u"\u0645\u0628\u0644\u063A"},  // non-ASCII text before the stop
        {u"x\u00A0", u"x\u00A0"},                                     // a no-break space is a character like any other
    };
    for (const auto& c : cases) EXPECT_EQ(ole::TrimDescription(c.in), c.out) << U8(c.in);
}

// --- OleCheck

TEST_F(ErrorInfoClean, OleCheckPassesSuccessAndPositiveStatuses) {
    // Failure is decided by the sign, not by whether the status is known: 7 has no text in our
    // table and still passes, and 0x7FFFFFFF is the largest value with the top bit clear.
    for (HRESULT hr : {ole::S_OK, ole::S_FALSE, ole::MakeStatus(0x00000007u), ole::MakeStatus(0x7FFFFFFFu)})
        EXPECT_NO_THROW(ole::OleCheck(hr)) << std::hex << hr;
}

TEST_F(ErrorInfoClean, OleCheckTakesTheMessageFromErrorInfoElseFromTheStatus) {
    struct Case {
        std::uint32_t status;
        std::optional<std::u16string> description;
        const char* message;
        bool described;  // the message is the description, not the status's text
    };
    const Case cases[] = {
        {0x80004005u, u"Terminal did not answer.\r\n", "Terminal did not answer", true},
        {0x8000ABCDu, u"Port busy", "Port busy", true},
        {0x80004005u, std::nullopt, "Unspecified error", false},
        {0x8000ABCDu, std::nullopt, "OLE error 8000ABCD", false},
        {0x80041234u, u"", "OLE error 80041234", false},                // empty counts as none
        {0x80070057u, u" .\r\n", "The parameter is incorrect", false},  // trims to empty: none
    };
    for (const auto& c : cases) {
        const HRESULT hr = ole::MakeStatus(c.status);
        if (c.description) ole::SetErrorInfo(*c.description);
        try {
            ole::OleCheck(hr);
            ADD_FAILURE() << "no exception for " << std::hex << c.status;
        } catch (const ole::EOleException& e) {
            EXPECT_EQ(U8(e.Message()), c.described ? c.message : ExpectedStatusText(c.status, c.message));
            EXPECT_EQ(e.ErrorCode(), hr);
        }
        EXPECT_FALSE(ole::GetErrorInfo().has_value()) << "error info left behind for " << c.message;
    }
}

TEST_F(ErrorInfoClean, OleCheckConsumesTheErrorInfo) {
    ole::SetErrorInfo(u"First failure");
    // This throw takes the description with it, so the same status below must fall back to its own
    // text.
    EXPECT_THROW(ole::OleCheck(ole::E_FAIL), ole::EOleException);
    // The second failure brought no description: an old one must not be reused.
    try {
        ole::OleCheck(ole::E_FAIL);
        // Reached only if OleCheck returned normally; it ends the test there.
        FAIL();
    } catch (const ole::EOleException& e) {
        EXPECT_EQ(U8(e.Message()), ExpectedStatusText(0x80004005u, "Unspecified error"));
    }
}

// The other thread raises an error with its own description and then leaves a second one pending
// as it ends. This thread must see neither.
TEST_F(ErrorInfoClean, ErrorInfoBelongsToTheThreadThatSetIt) {
    std::string seenThere;
    std::thread other([&] {
        ole::SetErrorInfo(u"set on another thread");
        try {
            // The exception has to be caught inside the thread, since one that escaped would
            // terminate the whole process.
            ole::OleCheck(ole::E_ABORT);
        } catch (const ole::EOleException& e) {
            seenThere = U8(e.Message());
        }
        ole::SetErrorInfo(u"left pending over there");
    });
    // After the join seenThere can be read without a lock, and the other thread's second
    // description has certainly been set.
    other.join();
    EXPECT_EQ(seenThere, "set on another thread");
    EXPECT_FALSE(ole::GetErrorInfo().has_value());
    try {
        // With nothing pending on this thread, the message must be the status's text, not either
        // description from the other thread.
        ole::OleCheck(ole::E_ABORT);
        FAIL();
    } catch (const ole::EOleException& e) {
        EXPECT_EQ(U8(e.Message()), ExpectedStatusText(0x80004004u, "Operation aborted"));
    }
}

// OleError differs from OleCheck in two ways: it ignores a pending description, and it leaves it
// in place for a later reader.
TEST_F(ErrorInfoClean, OleErrorRaisesTheStatusTextWithoutReadingErrorInfo) {
    ole::SetErrorInfo(u"not for OleError");
    try {
        // A status without a text of its own, so the message can be compared with the hex fallback
        // directly.
        ole::OleError(ole::MakeStatus(0x80041234u));
        FAIL();
    } catch (const ole::EOleSysError& e) {
        EXPECT_EQ(U8(e.Message()), "OLE error 80041234");
        EXPECT_EQ(e.ErrorCode(), ole::MakeStatus(0x80041234u));
    }
    // The description must still be there, unchanged, after the throw.
    EXPECT_EQ(ole::GetErrorInfo(), std::optional<rtl::String>(u"not for OleError"));
}

}  // namespace
