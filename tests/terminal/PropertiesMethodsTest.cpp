// Properties and operations: which path each takes to the component, that
// arguments and results pass through untouched, and what a failure reads like.
#include <gtest/gtest.h>

#include <functional>

#include "AdapterFixture.h"
#include "support/Runtime.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;

namespace {

using namespace adapter_tests;
using ole::ComPtr;
using ole::VariantBool;
using pcpos::fakes::MemberFailure;

using Use = std::function<void(TPcPosActivexControl&)>;

// --- properties

struct TextProperty {
    // Does several jobs: it is the name the put must look up, the key of the fake's stored text,
    // and the suffix of the journal entries, so it has to match the component's spelling exactly.
    const char* name;
    // Setter and getter are type-erased so that one loop can drive properties whose accessors are
    // all differently named methods.
    std::function<void(TPcPosActivexControl&, const rtl::String&)> set;
    std::function<rtl::String(TPcPosActivexControl&)> get;
};

const TextProperty kTextProperties[] = {
    {"Ip", [](auto& a, auto& v) { a.SetIp(v); }, [](auto& a) { return a.Ip(); }},
    {"RetryTimeOut", [](auto& a, auto& v) { a.SetRetryTimeOut(v); }, [](auto& a) { return a.RetryTimeOut(); }},
    {"Amount", [](auto& a, auto& v) { a.SetAmount(v); }, [](auto& a) { return a.Amount(); }},
    {"ResponseTimeout", [](auto& a, auto& v) { a.SetResponseTimeout(v); }, [](auto& a) { return a.ResponseTimeout(); }},
    {"SerialNo", [](auto& a, auto& v) { a.SetSerialNo(v); }, [](auto& a) { return a.SerialNo(); }},
    {"ComPortName", [](auto& a, auto& v) { a.SetComPortName(v); }, [](auto& a) { return a.ComPortName(); }},
};

TEST_F(Registered, TextPropertiesArePutByTheirExactNames) {
    auto* a = Connected();
    for (const auto& p : kTextProperties) {
        // Joined returns everything journalled since the last clear, so clearing here lets the
        // comparison below also prove that the put caused no second call.
        Journal().Clear();
        // Distinct per property, with text outside ASCII and a blank at the end
        // that nothing may trim.
        const rtl::String value = rtl::FromUtf8(std::string(p.name) + " \u06F1\u06F2 ");
        p.set(*a, value);
        EXPECT_EQ(Journal().Joined(), "byname:" + std::string(p.name) + "=" + U8(value));
        // The list of looked-up names is not cleared between rounds, so the newest entry is the
        // one that belongs to this put.
        EXPECT_EQ(Fake().LookedUpNames().back(), rtl::FromUtf8(p.name));
        EXPECT_EQ(Fake().Text(p.name), value);
    }
    // Six properties put once each must leave six lookups. A seventh would mean that a name was
    // resolved twice or that Connected had looked something up.
    EXPECT_EQ(Fake().LookedUpNames().size(), std::size(kTextProperties)) << "one lookup per put";
}

TEST_F(Registered, TextPropertiesAreReadEarlyBound) {
    auto* a = Connected();
    for (const auto& p : kTextProperties) {
        const rtl::String value = rtl::FromUtf8(std::string("value of ") + p.name);
        Fake().SetText(p.name, value);
        // Cleared after the fake is prepared, so that only the read itself can appear in the
        // journal.
        Journal().Clear();
        EXPECT_EQ(p.get(*a), value) << p.name;
        EXPECT_EQ(Journal().Joined(), "get_" + std::string(p.name));
    }
    Fake().SetText("PcPosDllVersion", u"1.2.3.4");
    EXPECT_EQ(a->PcPosDllVersion(), u"1.2.3.4");
    // Covers the whole test, the version read included, because nothing empties this list along
    // the way. A single getter going by name would leave an entry.
    EXPECT_TRUE(Fake().LookedUpNames().empty());
}

TEST_F(Registered, IntegerPropertiesGoThroughTheirSlots) {
    auto* a = Connected();
    a->SetPort(8888);
    a->SetConnectionType(2);
    a->SetPort(-1);  // passed as it is: checking ranges is the component's business
    // Entries are joined with a bar in call order, so this pins the sequence as well as the
    // values. The second put of Port must show up although the property was already set.
    EXPECT_EQ(Journal().Joined(), "put_Port(8888)|put_ConnectionType(2)|put_Port(-1)");
    EXPECT_TRUE(Fake().LookedUpNames().empty());

    // These differ from the values put above (Port was last -1, ConnectionType 2), so a getter
    // that echoed a remembered put instead of asking the component would fail.
    Fake().SetInt("Port", 1024);
    Fake().SetInt("ConnectionType", 1);
    EXPECT_EQ(a->Port(), 1024);
    EXPECT_EQ(a->ConnectionType(), 1);
}

TEST_F(Registered, ByNameFailuresReachTheCallerWithTheirOwnTexts) {
    struct Case {
        const char* failing;  // fake member to fail
        MemberFailure failure;
        std::function<void(TPcPosActivexControl&)> use;
        std::uint32_t code;  // 0: not an EOleSysError
        std::string message;
    };
    MemberFailure unknownName{ole::DISP_E_UNKNOWNNAME, {}, 0, 0};
    MemberFailure outOfMemory{ole::E_OUTOFMEMORY, {}, 0, 0};
    MemberFailure raised{ole::DISP_E_EXCEPTION, u"Amount is out of range.\r\n", ole::MakeStatus(0x80040001u), 0};
    MemberFailure raisedWithoutText{ole::DISP_E_EXCEPTION, {}, ole::MakeStatus(0x80041234u), 0};
    MemberFailure notQuiteOk{ole::S_FALSE, {}, 0, 0};
    const Case cases[] = {
        {"lookup:Ip", unknownName, [](auto& a) { a.SetIp(u"127.0.0.1"); }, 0,
         "Method 'Ip' not supported by automation object"},
        {"lookup:ComPortName", unknownName, [](auto& a) { a.SetComPortName(u"COM1"); }, 0,
         "Method 'ComPortName' not supported by automation object"},
        {"lookup:SerialNo", outOfMemory, [](auto& a) { a.SetSerialNo(u"1"); }, 0x8007000Eu,
         pcpos_test::ExpectedStatusText(0x8007000Eu,
                                        "Not enough memory resources are available to complete this operation")},
        {"byname:Amount", raised, [](auto& a) { a.SetAmount(u"-5"); }, 0x80040001u, "Amount is out of range"},
        {"byname:RetryTimeOut", raisedWithoutText, [](auto& a) { a.SetRetryTimeOut(u"x"); }, 0x80041234u,
         "OLE error 80041234"},
        {"byname:ResponseTimeout", notQuiteOk, [](auto& a) { a.SetResponseTimeout(u"30"); }, 0x00000001u,
         pcpos_test::ExpectedStatusText(0x00000001u, "The operation completed with a false result")},
    };
    auto* a = Connected();
    for (const auto& c : cases) {
        Fake().ClearFailures();
        Fake().Fail(c.failing, c.failure);
        try {
            c.use(*a);
            ADD_FAILURE() << "no failure for " << c.failing;
        } catch (const ole::EOleSysError& e) {
            EXPECT_EQ(U8(e.Message()), c.message);
            EXPECT_EQ(e.ErrorCode(), ole::MakeStatus(c.code)) << c.failing;
        } catch (const ole::EOleError& e) {
            EXPECT_EQ(c.code, 0u) << c.failing << " lost its status";
            EXPECT_EQ(U8(e.Message()), c.message);
        }
    }
}

TEST_F(Registered, EarlyBoundFailuresUseTheComponentsDescriptionElseTheStatusText) {
    struct Case {
        const char* member;
        Use use;
    };
    // The get_ and put_ prefixes address the slot calls, unlike the "byname:" keys above. Text
    // properties appear only with their getters, since their puts do not use slots.
    const Case cases[] = {
        {"put_Port", [](auto& a) { a.SetPort(8888); }},
        {"put_ConnectionType", [](auto& a) { a.SetConnectionType(1); }},
        {"get_Port", [](auto& a) { a.Port(); }},
        {"get_ConnectionType", [](auto& a) { a.ConnectionType(); }},
        {"get_Ip", [](auto& a) { a.Ip(); }},
        {"get_Amount", [](auto& a) { a.Amount(); }},
        {"get_PcPosDllVersion", [](auto& a) { a.PcPosDllVersion(); }},
    };
    auto* a = Connected();
    for (const auto& c : cases) {
        // The same status is raised twice, with and without a description. The first pass must
        // yield "Terminal is busy" with its full stop and line break removed, the second the
        // generic "OLE error 8000ABCD".
        for (bool withText : {true, false}) {
            Fake().ClearFailures();
            if (withText)
                Fake().Fail(c.member, ole::MakeStatus(0x8000ABCDu), u"Terminal is busy.\r\n");
            else
                Fake().Fail(c.member, ole::MakeStatus(0x8000ABCDu));
            try {
                // Whatever a getter returns is dropped, because reaching the next line at all is
                // the failure.
                c.use(*a);
                ADD_FAILURE() << "no failure for " << c.member;
            } catch (const ole::EOleException& e) {
                EXPECT_EQ(U8(e.Message()), withText ? "Terminal is busy" : "OLE error 8000ABCD") << c.member;
                // The code has to survive in both passes; a description replaces the message only,
                // not the status.
                EXPECT_EQ(e.ErrorCode(), ole::MakeStatus(0x8000ABCDu));
            }
        }
    }
}

// --- operations

struct Operation {
    // The key under which the fake is told to fail this operation.
    const char* member;
    const char* entry;  // what the component must have received
    // Makes one call with fixed arguments and discards the result. Returned booleans, texts and
    // records are checked by the separate tests further down.
    Use use;
};

const Operation kOperations[] = {
    {"SetBillInfo", "SetBillInfo(B-1,P-2)", [](auto& a) { a.SetBillInfo(u"B-1", u"P-2"); }},
    {"SetSaleId", "SetSaleId(S-9)", [](auto& a) { a.SetSaleId(u"S-9"); }},
    {"AsyncBillPaymentTransaction", "AsyncBillPaymentTransaction", [](auto& a) { a.AsyncBillPaymentTransaction(); }},
    {"SetMultiMerchantsData", "SetMultiMerchantsData(m1:100;m2:200,2)",
     [](auto& a) { a.SetMultiMerchantsData(u"m1:100;m2:200", 2); }},
    {"AbortOperation", "AbortOperation", [](auto& a) { a.AbortOperation(); }},
    {"AsyncSaleTransaction", "AsyncSaleTransaction", [](auto& a) { a.AsyncSaleTransaction(); }},
    {"PcPosSearchPos", "PcPosSearchPos(8888,30)", [](auto& a) { a.PcPosSearchPos(8888, 30); }},
    {"NewPcPos", "NewPcPos", [](auto& a) { a.NewPcPos(); }},
    {"GetSerialPort", "GetSerialPort", [](auto& a) { a.GetSerialPort(); }},
    {"AsyncInquiriedIdentifiedTransaction", "AsyncInquiriedIdentifiedTransaction",
     [](auto& a) { a.AsyncInquiriedIdentifiedTransaction(); }},
    {"AsyncGovernmentInquiriedIdentifiedTransaction", "AsyncGovernmentInquiriedIdentifiedTransaction",
     [](auto& a) { a.AsyncGovernmentInquiriedIdentifiedTransaction(); }},
    {"AsyncLastTransactions", "AsyncLastTransactions(10,1)", [](auto& a) { a.AsyncLastTransactions(10, 1); }},
    {"SetCardInfo", "SetCardInfo(\u06F6\u06F0\u06F3\u06F7)",
     [](auto& a) { a.SetCardInfo(u"\u06F6\u06F0\u06F3\u06F7"); }},
    {"AsyncCardInfo", "AsyncCardInfo", [](auto& a) { a.AsyncCardInfo(); }},
    {"StartGettingCardInfo", "StartGettingCardInfo", [](auto& a) { a.StartGettingCardInfo(); }},
    {"StopGettingCardInfo", "StopGettingCardInfo", [](auto& a) { a.StopGettingCardInfo(); }},
    {"SetMultiMerchantsDataWithIban", "SetMultiMerchantsDataWithIban(T1,M1,IR12,3)",
     [](auto& a) { a.SetMultiMerchantsDataWithIban(u"T1", u"M1", u"IR12", 3); }},
    {"SyncCardInfo", "SyncCardInfo", [](auto& a) { a.SyncCardInfo(); }},
    {"SyncSaleTransaction", "SyncSaleTransaction", [](auto& a) { a.SyncSaleTransaction(); }},
    {"SyncInquiriedIdentifiedTransaction", "SyncInquiriedIdentifiedTransaction",
     [](auto& a) { a.SyncInquiriedIdentifiedTransaction(); }},
    {"SyncGovernmentInquiriedIdentifiedTransaction", "SyncGovernmentInquiriedIdentifiedTransaction",
     [](auto& a) { a.SyncGovernmentInquiriedIdentifiedTransaction(); }},
    {"SyncLastTransactions", "SyncLastTransactions(5,2)", [](auto& a) { a.SyncLastTransactions(5, 2); }},
    {"SetOrderId", "SetOrderId(O-1)", [](auto& a) { a.SetOrderId(u"O-1"); }},
    {"SyncSearch", "SyncSearch", [](auto& a) { a.SyncSearch(); }},
    {"AsyncSearch", "AsyncSearch", [](auto& a) { a.AsyncSearch(); }},
    {"SyncLastTransactionsV2", "SyncLastTransactionsV2(7,3)", [](auto& a) { a.SyncLastTransactionsV2(7, 3); }},
    {"AsyncLastTransactionsV2", "AsyncLastTransactionsV2(8,4)", [](auto& a) { a.AsyncLastTransactionsV2(8, 4); }},
    {"SetSearchParam", "SetSearchParam(101,102)", [](auto& a) { a.SetSearchParam(u"101,102"); }},
    {"SyncBillPaymentTransaction", "SyncBillPaymentTransaction", [](auto& a) { a.SyncBillPaymentTransaction(); }},
    {"SyncGetAccounts", "SyncGetAccounts", [](auto& a) { a.SyncGetAccounts(); }},
    {"AsyncGetAccounts", "AsyncGetAccounts", [](auto& a) { a.AsyncGetAccounts(); }},
    {"SyncGetPosDeviceInfo", "SyncGetPosDeviceInfo", [](auto& a) { a.SyncGetPosDeviceInfo(); }},
    {"AsyncGetPosDeviceInfo", "AsyncGetPosDeviceInfo", [](auto& a) { a.AsyncGetPosDeviceInfo(); }},
    {"SyncFixedDutyTransaction", "SyncFixedDutyTransaction", [](auto& a) { a.SyncFixedDutyTransaction(); }},
    {"AsyncFixedDutyTransaction", "AsyncFixedDutyTransaction", [](auto& a) { a.AsyncFixedDutyTransaction(); }},
    {"SyncFixedDutyTransaction_2", "SyncFixedDutyTransaction_2(11,22,33,O-2)",
     [](auto& a) { a.SyncFixedDutyTransaction_2(11, 22, 33, u"O-2"); }},
    {"AsyncFixedDutyTransaction_2", "AsyncFixedDutyTransaction_2(44,55,66,O-3)",
     [](auto& a) { a.AsyncFixedDutyTransaction_2(44, 55, 66, u"O-3"); }},
    {"SyncFoodBasket", "SyncFoodBasket", [](auto& a) { a.SyncFoodBasket(); }},
    {"AsyncFoodBasket", "AsyncFoodBasket", [](auto& a) { a.AsyncFoodBasket(); }},
    {"SyncFoodSafety", "SyncFoodSafety", [](auto& a) { a.SyncFoodSafety(); }},
    {"AsyncFoodSafety", "AsyncFoodSafety", [](auto& a) { a.AsyncFoodSafety(); }},
    {"SyncGovernmentInquiriedIdentifiedTransaction_2", "SyncGovernmentInquiriedIdentifiedTransaction_2(ids-1,O-4)",
     [](auto& a) { a.SyncGovernmentInquiriedIdentifiedTransaction_2(u"ids-1", u"O-4"); }},
    {"AsyncGovernmentInquiriedIdentifiedTransaction_2", "AsyncGovernmentInquiriedIdentifiedTransaction_2(ids-2,O-5)",
     [](auto& a) { a.AsyncGovernmentInquiriedIdentifiedTransaction_2(u"ids-2", u"O-5"); }},
};

TEST_F(Registered, EveryOperationReachesItsMemberWithItsArguments) {
    auto* a = Connected();
    for (const auto& op : kOperations) {
        Journal().Clear();
        op.use(*a);
        // Compares the whole journal, so an extra call made on the way to the member fails the row
        // just as a wrong argument does.
        EXPECT_EQ(Journal().Joined(), op.entry);
    }
}

TEST_F(Registered, EveryOperationRaisesTheComponentsFailure) {
    auto* a = Connected();
    // Raised before each use, so the first operation gets 0x80041001 and the next 0x80041002. With
    // a separate status per operation, a failure left over from another row cannot pass for the
    // right one.
    std::uint32_t status = 0x80041000u;
    for (const auto& op : kOperations) {
        ++status;
        // Contains the member's name for the same reason, and ends in a full stop so that the
        // trimming has something to remove.
        const rtl::String text = rtl::FromUtf8(std::string(op.member) + " failed.");
        for (bool withText : {true, false}) {
            Fake().ClearFailures();
            if (withText)
                Fake().Fail(op.member, ole::MakeStatus(status), text);
            else
                Fake().Fail(op.member, ole::MakeStatus(status));
            try {
                op.use(*a);
                ADD_FAILURE() << op.member << " swallowed its failure";
            } catch (const ole::EOleException& e) {
                EXPECT_EQ(e.ErrorCode(), ole::MakeStatus(status)) << op.member;
                // The expected text comes from the same helpers the runtime offers, so this test
                // settles which source is used for the message. The exact wording after trimming
                // is pinned by literals in the two failure tests above.
                EXPECT_EQ(e.Message(), withText ? ole::TrimDescription(text) : ole::StatusText(ole::MakeStatus(status)))
                    << op.member;
            }
        }
    }
}

TEST_F(Registered, SetOperationsPassTheirBooleanBackUnchanged) {
    struct Case {
        const char* member;
        // Returns VariantBool and not bool on purpose: a conversion to bool would turn 0x1234 into
        // true and hide any change made on the way.
        std::function<VariantBool(TPcPosActivexControl&)> use;
    };
    // These are the Set operations with a boolean result. SetBillInfo is left out because its
    // member has no such out parameter.
    const Case cases[] = {
        {"SetSaleId", [](auto& a) { return a.SetSaleId(u"1"); }},
        {"SetMultiMerchantsData", [](auto& a) { return a.SetMultiMerchantsData(u"1", 1); }},
        {"SetCardInfo", [](auto& a) { return a.SetCardInfo(u"1"); }},
        {"SetMultiMerchantsDataWithIban", [](auto& a) { return a.SetMultiMerchantsDataWithIban(u"1", u"2", u"3", 4); }},
        {"SetOrderId", [](auto& a) { return a.SetOrderId(u"1"); }},
        {"SetSearchParam", [](auto& a) { return a.SetSearchParam(u"1"); }},
    };
    auto* a = Connected();
    // True and false as the component spells them, and values no well-behaved
    // component sends, which must not be normalised on the way either. Rotated
    // so neighbouring members never share a value in a round.
    const VariantBool values[] = {ole::VARIANT_TRUE, ole::VARIANT_FALSE, VariantBool{1}, VariantBool{0x1234}};
    // In round 0 the members get TRUE, FALSE, 1, 0x1234, TRUE, FALSE; in round 1 the list starts
    // at FALSE. After four rounds each member has returned each of the four values.
    for (std::size_t round = 0; round < std::size(values); ++round) {
        // All results are set before the first call, so a wrapper that reached a neighbouring
        // member would bring back that member's different value. Members four rows apart, such as
        // SetSaleId and SetOrderId, do share a value.
        for (std::size_t i = 0; i < std::size(cases); ++i)
            Fake().SetBoolResult(cases[i].member, values[(i + round) % std::size(values)]);
        for (std::size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(cases[i].use(*a), values[(i + round) % std::size(values)]) << cases[i].member;
    }
}

TEST_F(Registered, GetSerialPortPassesItsTextBackUnchanged) {
    auto* a = Connected();
    // The empty text must come back empty and not as an error. The one with blanks and a full stop
    // would be altered by the trimming that error descriptions get, and the last one would be lost
    // in a narrow character set.
    for (const rtl::String value : {u"COM3", u"", u" COM4 .", u"\u0633\u0631\u06CC\u0627\u0644"}) {
        // The fake files the text to be returned under the method's name, in the same store that
        // holds the property texts.
        Fake().SetText("GetSerialPort", value);
        EXPECT_EQ(a->GetSerialPort(), value);
    }
}

TEST_F(Registered, SyncOperationsHandBackTheComponentsOwnRecord) {
    using pcpos::fakes::FakeAccountsInfo;
    using pcpos::fakes::FakeCardInfo;
    using pcpos::fakes::FakeDeviceInfo;
    using pcpos::fakes::FakeLogResult;
    using pcpos::fakes::FakeTransactionResult;
    // Pairs a Sync member with the record the fake should return from it, held by its base
    // interface so that all record types fit one table.
    struct Case {
        const char* member;
        // This reference keeps the record alive for the whole test, so its count can still be read
        // after the caller's reference has gone.
        ComPtr<ole::IDispatch> record;
        // Returns the bare pointer for comparing identity, while the reference that was received
        // is left in the second argument.
        std::function<ole::IDispatch*(TPcPosActivexControl&, ComPtr<ole::IDispatch>&)> use;
    };
    // Each Sync member keeps its result in `out`, so the test controls when it goes.
    auto tx = [](auto call) {
        // Wraps a call with any record type into the common signature. The typed pointer r is
        // destroyed on return, so the copy in out is the only reference left to the caller, and it
        // keeps the returned bare pointer valid.
        return [call](TPcPosActivexControl& a, ComPtr<ole::IDispatch>& out) -> ole::IDispatch* {
            auto r = call(a);
            out = r;
            return r.Get();
        };
    };
    const Case cases[] = {
        {"SyncCardInfo", ole::MakeObject<FakeCardInfo>(), tx([](auto& a) { return a.SyncCardInfo(); })},
        {"SyncSaleTransaction", FakeTransactionResult::Make(), tx([](auto& a) { return a.SyncSaleTransaction(); })},
        {"SyncInquiriedIdentifiedTransaction", FakeTransactionResult::Make(),
         tx([](auto& a) { return a.SyncInquiriedIdentifiedTransaction(); })},
        {"SyncGovernmentInquiriedIdentifiedTransaction", FakeTransactionResult::Make(),
         tx([](auto& a) { return a.SyncGovernmentInquiriedIdentifiedTransaction(); })},
        {"SyncLastTransactions", FakeLogResult::Make(), tx([](auto& a) { return a.SyncLastTransactions(1, 1); })},
        {"SyncSearch", FakeLogResult::Make(), tx([](auto& a) { return a.SyncSearch(); })},
        {"SyncLastTransactionsV2", FakeLogResult::Make(), tx([](auto& a) { return a.SyncLastTransactionsV2(1, 1); })},
        {"SyncBillPaymentTransaction", FakeTransactionResult::Make(),
         tx([](auto& a) { return a.SyncBillPaymentTransaction(); })},
        {"SyncGetAccounts", ole::MakeObject<FakeAccountsInfo>(), tx([](auto& a) { return a.SyncGetAccounts(); })},
        {"SyncGetPosDeviceInfo", ole::MakeObject<FakeDeviceInfo>(),
         tx([](auto& a) { return a.SyncGetPosDeviceInfo(); })},
        {"SyncFixedDutyTransaction", FakeTransactionResult::Make(),
         tx([](auto& a) { return a.SyncFixedDutyTransaction(); })},
        {"SyncFixedDutyTransaction_2", FakeTransactionResult::Make(),
         tx([](auto& a) { return a.SyncFixedDutyTransaction_2(1, 2, 3, u"4"); })},
        {"SyncFoodBasket", FakeTransactionResult::Make(), tx([](auto& a) { return a.SyncFoodBasket(); })},
        {"SyncFoodSafety", FakeTransactionResult::Make(), tx([](auto& a) { return a.SyncFoodSafety(); })},
        {"SyncGovernmentInquiriedIdentifiedTransaction_2", FakeTransactionResult::Make(),
         tx([](auto& a) { return a.SyncGovernmentInquiriedIdentifiedTransaction_2(u"1", u"2"); })},
    };
    auto* a = Connected();
    // The first pass calls each member before its own record is set, which proves that a null
    // result comes through as an empty pointer without an exception. Only then is the record
    // stored for the second pass.
    for (const auto& c : cases) {
        ComPtr<ole::IDispatch> out;
        EXPECT_EQ(c.use(*a, out), nullptr) << c.member << ": nothing set is an empty result";
        Fake().SetObjectResult(c.member, c.record.Get());
    }
    for (const auto& c : cases) {
        // COM offers no way to ask for a reference count, so it is read from Release after a
        // matching AddRef. With 2 references held, AddRef makes it 3 and Release answers 2,
        // leaving the count as it was.
        const auto refs = [&] {
            c.record->AddRef();
            return c.record->Release();
        };
        // Measured after the record was handed to the fake, so references already held on the
        // test's side are included. Only the difference from this number matters.
        const std::uint32_t before = refs();
        ComPtr<ole::IDispatch> out;
        EXPECT_EQ(c.use(*a, out), c.record.Get()) << c.member;
        // No increase would mean that the caller was given a pointer it does not own, and an
        // increase of two would mean that the wrapper leaks one.
        EXPECT_EQ(refs(), before + 1) << c.member << ": the caller holds exactly one reference";
        out.Reset();
        // Dropping the caller's pointer must undo the increase completely, so the wrapper may not
        // have kept a reference for itself.
        EXPECT_EQ(refs(), before) << c.member;
    }
}

}  // namespace
