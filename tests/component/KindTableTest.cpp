// The component's column of the kinds table: each kind is answered by one
// of the transaction result events and named apart from the others in the
// component's error descriptions.
#include "component/KindCalls.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pcpos::component::test {
namespace {

TEST(KindCalls, EachKindRaisesATransactionResultEventAndEveryOneIsRaised) {
    const std::set<ole::DISPID> transactionEvents{DISPID_SaleResultEvent, DISPID_BillPaymentResultEvent,
                                                  DISPID_InquiriedIdentifiedResultEvent,
                                                  DISPID_GovernmentInquiriedIdentifiedResultEvent};
    std::set<ole::DISPID> raised;
    for (const KindCall& row : kKindCalls) {
        SCOPED_TRACE(std::string(protocol::KindRowOf(row.kind).wire_name));
        EXPECT_TRUE(transactionEvents.count(row.event)) << row.event;
        raised.insert(row.event);
    }
    EXPECT_EQ(raised, transactionEvents);
}

TEST(KindCalls, NoTwoKindsShareALabel) {
    std::set<std::u16string> labels;
    for (const KindCall& row : kKindCalls) {
        SCOPED_TRACE(std::string(protocol::KindRowOf(row.kind).wire_name));
        EXPECT_FALSE(std::u16string(row.label).empty());
        EXPECT_TRUE(labels.insert(row.label).second);
    }
}

}  // namespace
}  // namespace pcpos::component::test
