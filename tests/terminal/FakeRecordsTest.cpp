// The record fakes are what the console tests read results from; a fake that
// served the wrong shape would let a broken reader pass. Pinned here.
#include <gtest/gtest.h>

#include <memory>

#include "AdapterFixture.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;

namespace {

using namespace pcpos::fakes;
using adapter_tests::U8;
using ole::ComPtr;

TEST(FakeLogResult, ServesACopyOfItsEntriesWithTheChosenBounds) {
    // Taken before any fake exists, so the count at the end must return to exactly this number.
    // The inner block closes first, which destroys the local pointers; one reference left over
    // anywhere would keep an object alive and fail the last check.
    const long baseline = ole::LiveObjectCount();
    {
        auto first = FakeLog::Make();
        auto second = FakeLog::Make();
        first->Set(LogField::Amount, u"1000");
        second->Set(LogField::Rrn, u"R2");
        auto result = FakeLogResult::Make();
        // Two entries from lower bound -1 occupy indexes -1 and 0. A reader that assumed the first
        // index is 0 would start at the second entry.
        result->SetLogs({first, second}, -1);

        ole::SafeArrayPtr logs;
        ASSERT_EQ(result->get_Logs(logs.Put()), ole::S_OK);  // the caller's own copy
        ASSERT_TRUE(logs);
        EXPECT_EQ(logs.ElementType(), ole::VT_DISPATCH);
        ole::LONG lb = 0, ub = 0;
        ole::SafeArrayGetLBound(logs.Get(), 1, &lb);
        ole::SafeArrayGetUBound(logs.Get(), 1, &ub);
        EXPECT_EQ(lb, -1);
        EXPECT_EQ(ub, 0);
        EXPECT_EQ(first->RefCount(), 3u) << "ours, the fake's array, the copy";

        // SafeArrayGetElement hands out a dispatch element with a reference added for the caller.
        // Adopt takes that reference over, so resetting entry is what gives it back.
        ole::IDispatch* element = nullptr;
        ole::LONG index = 0;
        ASSERT_EQ(ole::SafeArrayGetElement(logs.Get(), &index, &element), ole::S_OK);
        ComPtr<pcpos::_PcPosLog> entry = ComPtr<pcpos::_PcPosLog>::Adopt(static_cast<pcpos::_PcPosLog*>(element));
        EXPECT_EQ(entry.Get(), static_cast<pcpos::_PcPosLog*>(second.Get()));
        ole::BStr rrn;
        ASSERT_EQ(entry->get_Rrn(rrn.Put()), ole::S_OK);  // callable through the record's own slots
        EXPECT_EQ(rrn, u"R2");
        EXPECT_EQ(second->Reads(LogField::Rrn), 1);
        EXPECT_EQ(second->TotalReads(), 1);

        // Destroying the copied array releases its hold on its elements, which takes first from 3
        // references to 2: the local pointer and the fake's own array.
        logs.Reset();
        entry.Reset();
        EXPECT_EQ(first->RefCount(), 2u);
    }
    EXPECT_EQ(ole::LiveObjectCount(), baseline);
}

TEST(FakeLogResult, FailsAndEmptiesOnDemand) {
    ole::ClearErrorInfo();
    auto result = FakeLogResult::Make();
    result->SetStatusCode(7).SetStatusText(u"ok").SetNullLogs();
    // A deliberately non-null start value: finding null afterwards proves that the getter wrote
    // its out parameter.
    ole::SAFEARRAY* raw = reinterpret_cast<ole::SAFEARRAY*>(0x1);
    ASSERT_EQ(result->get_Logs(&raw), ole::S_OK);
    EXPECT_EQ(raw, nullptr);

    result->Fail(LogResultField::Logs, ole::MakeStatus(0x80041234u), u"No log.");
    EXPECT_EQ(result->get_Logs(&raw), ole::MakeStatus(0x80041234u));
    EXPECT_EQ(ole::GetErrorInfo(), std::optional<rtl::String>(u"No log."));
    result->Fail(LogResultField::StatusText, ole::E_FAIL);
    ole::BStr text;
    EXPECT_EQ(result->get_StatusText(text.Put()), ole::E_FAIL);
    EXPECT_FALSE(ole::GetErrorInfo().has_value()) << "no description was scripted";
    ole::LONG code = 0;
    EXPECT_EQ(result->get_StatusCode(&code), ole::S_OK);
    EXPECT_EQ(code, 7);
    // The successful null read and the failed read both count.
    EXPECT_EQ(result->Reads(LogResultField::Logs), 2);
}

TEST(FakeTransactionResult, AnyFieldCanFailAndEveryReadIsCounted) {
    ole::ClearErrorInfo();
    auto r = FakeTransactionResult::Make();
    r->Set(TxField::CardNo, u"603799******1234").SetStatusCode(-2).Fail(TxField::OrderId, ole::E_ABORT, u"gone");
    ole::BStr s;
    EXPECT_EQ(r->get_CardNo(s.Put()), ole::S_OK);
    EXPECT_EQ(s, u"603799******1234");
    ole::LONG code = 0;
    EXPECT_EQ(r->get_PcPosStatusCode(&code), ole::S_OK);
    EXPECT_EQ(code, -2);
    EXPECT_EQ(r->get_OrderId(s.Put()), ole::E_ABORT);
    // A missing description becomes an empty string here, so it fails the comparison instead of
    // throwing.
    EXPECT_EQ(U8(ole::GetErrorInfo().value_or(u"")), "gone");
    EXPECT_EQ(r->get_Rrn(s.Put()), ole::S_OK);
    EXPECT_EQ(s, u"") << "an unset field reads empty";
    EXPECT_EQ(r->Reads(TxField::CardNo), 1);
    EXPECT_EQ(r->Reads(TxField::OrderId), 1);
    // The four are CardNo, the status code, the failed OrderId and the unset Rrn.
    EXPECT_EQ(r->TotalReads(), 4);
    EXPECT_EQ(r->Reserved2(), ole::E_NOTIMPL);
}

}  // namespace
