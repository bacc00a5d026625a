#pragma once
// The component's side of each transaction kind (protocol/Kinds.h has the
// wire's side): the event its Async form raises and the name its error
// descriptions give it. Kept apart from the protocol's table because the
// protocol must not know the contract's event identifiers.
#include <array>
#include <cstddef>

#include "PcPosContract.h"
#include "protocol/Kinds.h"

namespace pcpos::component {

struct KindCall {
    protocol::TransactionKind kind;
    ole::DISPID event;
    const char16_t* label;
};

inline constexpr std::array<KindCall, protocol::kKindCount> kKindCalls{{
    {protocol::TransactionKind::sale, DISPID_SaleResultEvent, u"Sale"},
    {protocol::TransactionKind::bill_payment, DISPID_BillPaymentResultEvent, u"Bill payment"},
    {protocol::TransactionKind::identified_inquiry, DISPID_InquiriedIdentifiedResultEvent, u"Identified inquiry"},
    {protocol::TransactionKind::government_inquiry, DISPID_GovernmentInquiriedIdentifiedResultEvent,
     u"Government identified inquiry"},
    {protocol::TransactionKind::fixed_duty, DISPID_SaleResultEvent, u"Fixed duty payment"},
    {protocol::TransactionKind::food_basket, DISPID_SaleResultEvent, u"Food basket purchase"},
    {protocol::TransactionKind::food_safety, DISPID_SaleResultEvent, u"Food safety purchase"},
}};

namespace detail {
constexpr bool KindCallsInEnumOrder() {
    for (std::size_t i = 0; i < kKindCalls.size(); ++i)
        if (static_cast<std::size_t>(kKindCalls[i].kind) != i) return false;
    return true;
}
}  // namespace detail
static_assert(detail::KindCallsInEnumOrder(), "row i of kKindCalls must describe TransactionKind i");

constexpr const KindCall& KindCallOf(protocol::TransactionKind kind) {
    return kKindCalls[static_cast<std::size_t>(kind)];
}

}  // namespace pcpos::component
