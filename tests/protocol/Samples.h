#pragma once

#include "protocol/Protocol.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace pcpos::protocol::test {

/// One of every message type, with texts that exercise escaping and UTF-8.
inline std::vector<Message> SampleMessages() {
    SaleResult approved;
    approved.id = 3;
    approved.outcome = SaleOutcome::approved;
    approved.response_code = "00";
    approved.response_msg = "Approved";
    approved.rrn = "100000000042";
    approved.transaction_no = "000042";
    approved.terminal_id = "98760001";
    approved.merchant_id = "110000123456";
    approved.card_no = "603799******1234";
    approved.processing_code = "000000";
    approved.date = "1403/09/24";
    approved.time = "12:00:01";
    approved.order_id = "ORD-7";
    approved.optional_field = "line one\nline \"two\"";

    SaleResult aborted;
    aborted.id = std::numeric_limits<std::uint32_t>::max();
    aborted.outcome = SaleOutcome::aborted;
    aborted.response_code = "17";

    LogResult log;
    log.id = 9;
    log.status_code = 0;
    log.status_text = "OK";
    log.entries = {
        {"10000", "603799******1234", "000042", "100000000042", "1403/09/24", "12:00:01", "00", LogOutcome::approved},
        {"", "", "000041", "", "1403/09/24", "11:59:59", "13", LogOutcome::declined},
        {"3000", "610433******0007", "000040", "100000000040", "", "", "", LogOutcome::abandoned},
    };

    // One request of every kind, each with the inputs its kind carries.
    SaleRequest split_sale{13, "10000", "A-2"};
    split_sale.card = "603799******1234";
    split_sale.shares = "110000123456:6000,110000654321:4000";
    SaleRequest iban_sale{14, "10000"};
    iban_sale.shares = "IR120000000000000000000001:60,IR120000000000000000000002:40";
    iban_sale.share_mode = 1;
    iban_sale.share_terminal_id = "98760001";
    iban_sale.share_merchant_id = "110000123456";
    SaleRequest bill{15, "25000", "", TransactionKind::bill_payment};
    bill.bill_id = "1234567890123";
    bill.payment_id = "25000123";
    SaleRequest inquiry{16, "1000", "", TransactionKind::identified_inquiry};
    inquiry.sale_ids = "42";
    SaleRequest government{17, "1000", "G-1", TransactionKind::government_inquiry};
    government.sale_ids = "1,22,333";
    SaleRequest duty{18, "1000", "D-1", TransactionKind::fixed_duty};
    duty.duty = DutyCodes{7, 300, 2};
    log.entries.push_back({"25000", "", "000043", "100000000043", "1403/09/24", "12:00:02", "00", LogOutcome::approved,
                           TransactionKind::bill_payment, "O-9", "bill_id=1 payment_id=2"});

    return {
        split_sale,
        iban_sale,
        bill,
        inquiry,
        government,
        duty,
        SaleRequest{19, "1000", "", TransactionKind::fixed_duty},
        SaleRequest{20, "1000", "", TransactionKind::food_basket},
        SaleRequest{21, "", "", TransactionKind::food_safety},
        SearchRequest{22, "kind=bill_payment,date=1403/09/24,card=1234"},
        SaleRequest{1, "10000", "A-1"},
        SaleRequest{2, "", ""},
        SaleRequest{4, "۱۰۰ ریال \t\\", "سفارش"},
        AbortRequest{5, 1},
        LastTransactionsRequest{6, 10, 1},
        LastTransactionsRequest{7, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()},
        PingRequest{0},
        IdentifyRequest{23},
        IdentityResponse{24, "SIM-000001", "pcpos-simulator", "98760001"},
        IdentityResponse{std::numeric_limits<std::uint32_t>::max(), "x", std::string(kMaxIdentityText, '~'), "!"},
        approved,
        aborted,
        log,
        LogResult{10, -5, "no journal", {}},
        PongResponse{11},
        ErrorResponse{12, "bad_json", "bad JSON: syntax error"},
    };
}

inline std::vector<std::uint8_t> FrameOf(std::string_view payload) {
    // Sized up front: GCC 12 at -O3 misreads an insert after a 4-byte
    // initializer list as out of bounds.
    const auto n = static_cast<std::uint32_t>(payload.size());
    std::vector<std::uint8_t> out(4 + payload.size());
    out[0] = static_cast<std::uint8_t>(n >> 24);
    out[1] = static_cast<std::uint8_t>(n >> 16);
    out[2] = static_cast<std::uint8_t>(n >> 8);
    out[3] = static_cast<std::uint8_t>(n);
    std::copy(payload.begin(), payload.end(), out.begin() + 4);
    return out;
}

/// The longest run of ASCII digits in `text`: a masked card shows at most six
/// in a row, so more than that in an error or a trace is a card number
/// shown in the clear.
inline std::size_t LongestDigitRun(std::string_view text) {
    std::size_t longest = 0, run = 0;
    for (char c : text) {
        run = c >= '0' && c <= '9' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

}  // namespace pcpos::protocol::test
