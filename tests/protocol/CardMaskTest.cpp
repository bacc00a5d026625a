#include "protocol/CardMask.h"

#include <gtest/gtest.h>

#include <string>

namespace pcpos::protocol {
namespace {

struct MaskCase {
    const char* name;
    std::string text;
    std::string masked;
};

class CardMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(CardMask, MasksCardNumbersAndNothingElse) {
    EXPECT_EQ(MaskCardNumbers(GetParam().text), GetParam().masked);
    // Masking what is masked changes nothing.
    EXPECT_EQ(MaskCardNumbers(GetParam().masked), GetParam().masked);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CardMask,
    ::testing::Values(
        // 16 digits whose check digit fails, as in the frames that leaked.
        MaskCase{"sixteen_digits", "6037991234567890", "603799******7890"},
        MaskCase{"nineteen_digits", "6037991234567890123", "603799*********0123"},
        MaskCase{"fifteen_digits_kept", "603799123456789", "603799123456789"},
        MaskCase{"twenty_digits_still_masked", "60379912345678901234", "603799**********1234"},
        MaskCase{"thirty_digits", std::string(30, '7'), "777777" + std::string(20, '*') + "7777"},
        MaskCase{"inside_text", R"(last read: '"6037991234567890')", R"(last read: '"603799******7890')"},
        MaskCase{"two_cards", "a=6037991234567890,b=6104331234567890123", "a=603799******7890,b=610433*********0123"},
        MaskCase{"blank_groups", "card 6037 9912 3456 7890 ok", "card 603799******7890 ok"},
        MaskCase{"dash_groups", "6037-9912-3456-7890", "603799******7890"},
        MaskCase{"mixed_groups", "6037 9912-3456 7890", "603799******7890"},
        MaskCase{"uneven_groups", "603799 1234567890", "603799******7890"},
        MaskCase{"double_blank_splits", "60379912  34567890", "60379912  34567890"},
        MaskCase{"other_separator_splits", "60379912/34567890", "60379912/34567890"},
        MaskCase{"trailing_dash_kept", "6037991234567890-", "603799******7890-"},
        MaskCase{"bill_id_13", "bill_id=1234567890123 payment_id=456", "bill_id=1234567890123 payment_id=456"},
        MaskCase{"rrn_12", "rrn=100000000042", "rrn=100000000042"},
        MaskCase{"iban_kept", "IR123456789012345678901234", "IR123456789012345678901234"},
        MaskCase{"iban_in_shares", "IR123456789012345678901234:60", "IR123456789012345678901234:60"},
        MaskCase{"iban_in_groups", "IR12 3456 7890 1234 5678 9012 34", "IR12 3456 7890 1234 5678 9012 34"},
        MaskCase{"iban_22_digits", "DE1234567890123456789012", "DE1234567890123456789012"},
        MaskCase{"letters_before_a_card", "IR6037991234567890", "IR603799******7890"},
        MaskCase{"lower_case_letters_are_not_an_iban", "ir123456789012345678901234", "ir123456**************1234"},
        MaskCase{"iban_of_wrong_length", "IR12345678901234567890123", "IR123456*************0123"},
        MaskCase{"persian_digits",
                 "\xDB\xB6\xDB\xB0\xDB\xB3\xDB\xB7\xDB\xB9\xDB\xB9\xDB\xB1\xDB\xB2\xDB\xB3"
                 "\xDB\xB4\xDB\xB5\xDB\xB6\xDB\xB7\xDB\xB8\xDB\xB9\xDB\xB0",
                 "\xDB\xB6\xDB\xB0\xDB\xB3\xDB\xB7\xDB\xB9\xDB\xB9******\xDB\xB7\xDB\xB8\xDB\xB9\xDB\xB0"},
        MaskCase{"non_ascii_around",
                 "\xD9\x83\xD8\xA7\xD8\xB1\xD8\xAA"
                 "6037991234567890\xE2\x80\x8F",
                 "\xD9\x83\xD8\xA7\xD8\xB1\xD8\xAA"
                 "603799******7890\xE2\x80\x8F"},
        MaskCase{"bad_utf8_around",
                 "\xff"
                 "6037991234567890\xc3",
                 "\xff"
                 "603799******7890\xc3"},
        MaskCase{"masked_card_kept", "603799******7890", "603799******7890"}, MaskCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CardMask, MasksEveryTextFieldOfAMessage) {
    const std::string card = "6037991234567890";
    const std::string masked = "603799******7890";
    SaleResult r;
    r.response_msg = "x" + card;
    r.order_id = card;
    r.optional_field = card;
    LogResult log{1,
                  0,
                  card,
                  {LogEntry{card, "", "1", "", "", "", "00", LogOutcome::approved, TransactionKind::sale, card,
                            "shares=" + card + ":1"}}};
    SaleRequest sale{1, card, card};
    sale.shares = card + ":1";
    Message messages[] = {r, log, sale, SearchRequest{1, "order_id=" + card}, ErrorResponse{1, card, card}};
    for (Message& m : messages) {
        MaskCardNumbersIn(m);
        EXPECT_EQ(ToJsonLine(m).find("1234567890"), std::string::npos) << ToJsonLine(m);
        EXPECT_NE(ToJsonLine(m).find(masked), std::string::npos) << ToJsonLine(m);
    }
}

struct PieceCase {
    const char* name;
    std::string text;
    std::size_t max;
    std::string piece;
};

class QuotablePiece : public ::testing::TestWithParam<PieceCase> {};

TEST_P(QuotablePiece, IsMaskedAndCutOnCharacters) {
    EXPECT_EQ(protocol::QuotablePiece(GetParam().text, GetParam().max), GetParam().piece);
}

INSTANTIATE_TEST_SUITE_P(Table, QuotablePiece,
                         ::testing::Values(PieceCase{"short_kept", "refund", 32, "refund"},
                                           // Cut after 5 bytes would fall inside the third two-byte letter.
                                           PieceCase{"cut_before_a_split_letter", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", 5,
                                                     "\xD8\xB3\xD9\x84..."},
                                           PieceCase{"cut_before_a_split_emoji", "ab\xF0\x9F\x98\x80z", 5, "ab..."},
                                           PieceCase{"cut_at_an_edge", "ab\xF0\x9F\x98\x80z", 6,
                                                     "ab\xF0\x9F\x98\x80..."},
                                           // Masked before the cut: the cut keeps no more digits than the mask.
                                           PieceCase{"card_masked_then_cut", "6037991234567890", 10, "603799****..."},
                                           PieceCase{"controls_and_bad_bytes", "a\nb\x01\xff", 32, "a?b??"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pcpos::protocol
