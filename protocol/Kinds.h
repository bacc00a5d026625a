// The transaction kinds, one row each: what the wire calls a kind, what the
// terminal answers it with and which of a request's inputs it carries. The
// protocol's names and checks, the component's requests and the simulator's
// answers all read this table, so a new kind is an enumerator and a row here
// (and, on the component's side, a row in component/KindCalls.h).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace pcpos::protocol {

/// What a transaction request asks the terminal to do. Every kind is paid
/// with `amount` and answered by one "sale_result". Keep the enumerators in
/// the order of kKinds' rows.
enum class TransactionKind {
    sale,
    bill_payment,
    identified_inquiry,
    government_inquiry,
    fixed_duty,
    food_basket,
    food_safety,
};
/// One more than the last enumerator above: move it along with a new kind.
inline constexpr std::size_t kKindCount = static_cast<std::size_t>(TransactionKind::food_safety) + 1;

/// The inputs of a request beyond amount, order id and card (which every
/// kind carries), as bits of KindRow::inputs.
namespace input {
inline constexpr unsigned shares = 1;    ///< multi-merchant split (share_*)
inline constexpr unsigned bill = 2;      ///< bill_id and payment_id, both required
inline constexpr unsigned sale_ids = 4;  ///< the ids of the sales asked about
inline constexpr unsigned duty = 8;      ///< provider id, service code, count
}  // namespace input

struct KindRow {
    TransactionKind kind;
    std::string_view wire_name;        ///< "kind" on the wire and in search queries
    std::string_view processing_code;  ///< ISO 8583 style, in the terminal's answer
    unsigned inputs;                   ///< bits of `input`
};

inline constexpr std::array<KindRow, kKindCount> kKinds{{
    {TransactionKind::sale, "sale", "000000", input::shares},
    {TransactionKind::bill_payment, "bill_payment", "500000", input::bill},
    {TransactionKind::identified_inquiry, "identified_inquiry", "310000", input::sale_ids},
    {TransactionKind::government_inquiry, "government_inquiry", "320000", input::sale_ids},
    {TransactionKind::fixed_duty, "fixed_duty", "510000", input::duty},
    {TransactionKind::food_basket, "food_basket", "000001", 0},
    {TransactionKind::food_safety, "food_safety", "000002", 0},
}};

namespace detail {
constexpr bool RowsInEnumOrder() {
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        if (static_cast<std::size_t>(kKinds[i].kind) != i) return false;
    }
    return true;
}
}  // namespace detail
static_assert(detail::RowsInEnumOrder(), "row i of kKinds must describe TransactionKind i");

/// The row of `kind`; `kind` must be one of the enumerators.
constexpr const KindRow& KindRowOf(TransactionKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

/// Whether requests of `kind` carry `bit` (one of `input`).
constexpr bool Carries(TransactionKind kind, unsigned bit) { return (KindRowOf(kind).inputs & bit) != 0; }

}  // namespace pcpos::protocol
