#include "Samples.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace pcpos::protocol {
namespace {

using test::FrameOf;
using test::LongestDigitRun;
using test::SampleMessages;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(Codec, EveryMessageTypeSurvivesARoundTrip) {
    for (const Message& m : SampleMessages()) {
        SCOPED_TRACE(Describe(m));
        std::vector<std::uint8_t> frame = Encode(m);
        ASSERT_GE(frame.size(), kHeaderSize + 2);
        const std::size_t announced =
            (std::size_t{frame[0]} << 24) | (std::size_t{frame[1]} << 16) | (std::size_t{frame[2]} << 8) | frame[3];
        EXPECT_EQ(announced, frame.size() - kHeaderSize);

        FrameDecoder decoder;
        decoder.Feed(frame);
        std::optional<Message> back = decoder.Next();
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, m);
        EXPECT_FALSE(decoder.Next().has_value());
        EXPECT_EQ(decoder.Buffered(), 0u);
    }
}

TEST(Codec, PayloadCarriesVersionIdAndTypeFirst) {
    EXPECT_EQ(EncodePayload(PingRequest{42}), R"({"v":1,"id":42,"type":"ping"})");
    EXPECT_EQ(EncodePayload(SaleRequest{3, "10000", ""}), R"({"v":1,"id":3,"type":"sale","amount":"10000"})");
    EXPECT_EQ(EncodePayload(AbortRequest{4, 3}), R"({"v":1,"id":4,"type":"abort","target":3})");
}

TEST(Codec, IdentityTravelsAsItsThreeWordsAndNothingElseIsSent) {
    EXPECT_EQ(EncodePayload(IdentifyRequest{8}), R"({"v":1,"id":8,"type":"identify"})");
    EXPECT_EQ(EncodePayload(IdentityResponse{8, "SIM-000001", "pcpos-simulator", "98760001"}),
              R"({"v":1,"id":8,"type":"identity","serial_number":"SIM-000001","model":"pcpos-simulator",)"
              R"("terminal_id":"98760001"})");
    EXPECT_EQ(Describe(IdentityResponse{8, "S", "M", "T"}), "identity id=8 serial_number=S model=M terminal_id=T");
    // A search report puts the three on one line as words: a text that would
    // split or break that line is refused before it is sent, as on receipt.
    for (const IdentityResponse& bad : {IdentityResponse{1, "S 1", "M", "T"}, IdentityResponse{1, "S", "", "T"},
                                        IdentityResponse{1, "S", "M", std::string(kMaxIdentityText + 1, 'T')},
                                        IdentityResponse{1, "S", "M\n", "T"}}) {
        SCOPED_TRACE(bad.serial_number + "/" + bad.model + "/" + bad.terminal_id);
        try {
            (void)Encode(bad);
            ADD_FAILURE() << "encoded";
        } catch (const ProtocolError& e) {
            EXPECT_EQ(e.Code(), error_code::bad_value);
            EXPECT_THAT(e.what(), HasSubstr("printable characters without spaces"));
        }
    }
}

TEST(Codec, KindsBeyondTheSaleTravelSoThatASalesOnlyReaderRefusesThem) {
    // A plain sale stays what a version 1 terminal reads, new inputs included
    // (it ignores them); every other kind has a type such a terminal refuses
    // instead of taking it for a sale.
    SaleRequest split{3, "10000", ""};
    split.shares = "1:5000,2:5000";
    EXPECT_EQ(EncodePayload(split),
              R"({"v":1,"id":3,"type":"sale","amount":"10000","shares":"1:5000,2:5000","share_mode":0})");
    SaleRequest bill{4, "10000", "", TransactionKind::bill_payment};
    bill.bill_id = "11";
    bill.payment_id = "22";
    EXPECT_EQ(
        EncodePayload(bill),
        R"({"v":1,"id":4,"type":"transaction","kind":"bill_payment","amount":"10000","bill_id":"11","payment_id":"22"})");
    EXPECT_EQ(Describe(bill), "transaction id=4 kind=bill_payment amount=10000 bill_id=11 payment_id=22");

    // And what an older terminal writes still reads: its log entries are sales.
    const auto old_log = DecodePayload(
        R"({"v":1,"id":5,"type":"log_result","status_code":0,"status_text":"OK","entries":[)"
        R"({"amount":"1","card_no":"","transaction_no":"1","rrn":"","date":"","time":"","response_code":"00","outcome":"approved"}]})");
    ASSERT_TRUE(std::holds_alternative<LogResult>(old_log));
    EXPECT_EQ(std::get<LogResult>(old_log).entries.at(0).kind, TransactionKind::sale);
}

TEST(Codec, EncodeRefusesWhatTheDecoderWouldReject) {
    SaleResult full_card;
    full_card.card_no = "6037991234567890";
    EXPECT_THROW(Encode(full_card), ProtocolError);

    LogResult log;
    log.entries.push_back(LogEntry{});
    log.entries.back().card_no = "603799123456****";
    EXPECT_THROW(Encode(log), ProtocolError);

    EXPECT_THROW(Encode(SaleRequest{1, std::string("\xff\xfe", 2), ""}), ProtocolError);

    SaleRequest full_card_request{1, "1000"};
    full_card_request.card = "6037991234567890";
    EXPECT_THROW(Encode(full_card_request), ProtocolError);

    try {
        Encode(SaleRequest{1, std::string(kMaxFrame, '1'), ""});
        FAIL() << "an oversized payload was encoded";
    } catch (const ProtocolError& e) {
        EXPECT_EQ(e.Code(), error_code::frame_too_large);
        EXPECT_THAT(e.what(), StartsWith("frame too large: "));
        EXPECT_THAT(e.what(), HasSubstr("(limit 65536)"));
    }
}

TEST(Codec, TextEscapingAndUtf8AgreeWithTheDecoder) {
    // Texts the encoder writes must come back unchanged, and texts it refuses
    // must be the ones the decoder would refuse as raw bytes.
    const std::string good[] = {
        "",
        "plain",
        std::string("nul\0inside", 10),
        "\x01\x1f\x7f \b\f\n\r\t \" \\ / </script>",
        "ریال ۱۰٬۰۰۰",
        "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",  // U+1F600, U+10FFFF
        "\xEF\xBF\xBD\xEE\x80\x80",           // U+FFFD, U+E000
    };
    for (const std::string& text : good) {
        const std::string payload = EncodePayload(SaleRequest{1, text, ""});
        EXPECT_EQ(DecodePayload(payload), Message(SaleRequest{1, text, ""})) << payload;
        for (char c : payload) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << payload;
    }
    const std::string bad[] = {
        "\xff",
        "\xC0\xAF",
        "\xC1\xBF",
        "\xE0\x80\xAF",
        "\xED\xA0\x80",  // overlong, surrogate
        "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80",
        "\xE2\x82",
        "a\x80"
        "b",
        "\xF0\x9F\x98",
    };
    for (const std::string& text : bad) {
        EXPECT_THROW(Encode(SaleRequest{1, text, ""}), ProtocolError) << text;
        EXPECT_THROW(DecodePayload(R"({"v":1,"id":1,"type":"sale","amount":")" + text + "\"}"), ProtocolError) << text;
        EXPECT_NO_THROW(ToJsonLine(SaleRequest{1, text, ""}));
    }
}

TEST(Codec, LargestPayloadThatFitsIsAccepted) {
    // An error's message is one of the few texts with no bound of its own
    // below the frame's (a sale's amount and order id have one).
    const std::string base = EncodePayload(ErrorResponse{1, "x", ""});
    const std::string message(kMaxFrame - base.size(), '7');
    std::vector<std::uint8_t> frame = Encode(ErrorResponse{1, "x", message});
    EXPECT_EQ(frame.size(), kHeaderSize + kMaxFrame);
    FrameDecoder decoder;
    decoder.Feed(frame);
    auto back = decoder.Next();
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<ErrorResponse>(*back).message, message);
}

TEST(Codec, MaskedCardNumbers) {
    struct Case {
        const char* card;
        bool masked;
    };
    const Case cases[] = {
        {"", true},
        {"603799******1234", true},
        {"************1234", true},
        {"603799*********1234", true},  // 19 characters
        {"603799**1234", true},         // 12 characters
        {"6037991234567890", false},
        {"6037991*****1234", false},      // a seventh leading digit
        {"603799*****01234", false},      // a fifth trailing digit
        {"60379912****1234", false},      // digits inside the hidden part
        {"603799*1234", false},           // too short
        {"603799**********1234", false},  // 20 characters
        {"603799-*****-1234", false},
        {"abcdef******1234", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsMaskedCardNumber(c.card), c.masked) << c.card;
    }
}

TEST(Codec, OutcomeNamesMatchTheirEnums) {
    for (auto o : {SaleOutcome::approved, SaleOutcome::declined, SaleOutcome::aborted}) {
        EXPECT_EQ(SaleOutcomeFromString(ToString(o)), o);
    }
    for (auto o : {LogOutcome::approved, LogOutcome::declined, LogOutcome::aborted, LogOutcome::abandoned,
                   LogOutcome::dropped, LogOutcome::garbage, LogOutcome::oversized}) {
        EXPECT_EQ(LogOutcomeFromString(ToString(o)), o);
    }
    EXPECT_FALSE(SaleOutcomeFromString("Approved"));
    EXPECT_FALSE(LogOutcomeFromString(""));
}

TEST(Codec, DescribeGivesOneShortReadableLine) {
    EXPECT_EQ(Describe(SaleRequest{3, "10000", ""}), "sale id=3 amount=10000");
    EXPECT_EQ(Describe(SaleRequest{3, "", "A 1"}), R"(sale id=3 amount="" order_id="A 1")");
    EXPECT_EQ(Describe(AbortRequest{4, 3}), "abort id=4 target=3");
    EXPECT_EQ(Describe(LastTransactionsRequest{5, 10, 1}), "last_transactions id=5 count=10 kind=1");
    EXPECT_EQ(Describe(PongResponse{6}), "pong id=6");
    EXPECT_EQ(Describe(ErrorResponse{0, "bad_json", "bad JSON: x"}), R"(error id=0 bad_json: "bad JSON: x")");

    for (const Message& m : SampleMessages()) {
        const std::string line = Describe(m);
        EXPECT_THAT(line, StartsWith(std::string(TypeName(m)) + " id=" + std::to_string(IdOf(m))));
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }

    // A huge amount is cut, and never in the middle of a UTF-8 sequence.
    std::string persian;
    for (int i = 0; i < 100; ++i) persian += "۱";
    const std::string line = Describe(SaleRequest{1, persian, ""});
    EXPECT_LT(line.size(), 100u);
    EXPECT_THAT(line, HasSubstr("..."));
    EXPECT_NO_THROW(DecodePayload(R"({"v":1,"id":1,"type":"sale","amount":)" +
                                  line.substr(line.find('"'), line.rfind('"') - line.find('"') + 1) + "}"));
}

TEST(Codec, TraceLinesHoldCardNumbersMasked) {
    const std::string card = "6037991234567890";
    SaleRequest grouped{1, "6037 9912 3456 7890", ""};
    grouped.bill_id = "6037991234567890123";
    grouped.kind = TransactionKind::bill_payment;
    grouped.payment_id = "1";
    SaleResult result;
    result.response_msg = "card " + card;
    result.order_id = card;
    result.optional_field = card;
    const struct {
        const char* name;
        Message message;
    } cases[] = {
        {"amount", SaleRequest{1, card, ""}},
        {"order_id", SaleRequest{1, "1", "order-" + card}},
        {"grouped_and_inputs", grouped},
        // Cut at 48 bytes in the middle of the card.
        {"cut_inside_the_card", SaleRequest{1, std::string(40, 'x') + card, ""}},
        // A control character is escaped as \u0001 right before 12 digits.
        {"escape_before_digits", SaleRequest{1,
                                             "\x01"
                                             "123456789012",
                                             ""}},
        {"search_query", SearchRequest{1, "order_id=" + card}},
        {"sale_result", result},
        {"log_result", LogResult{1, 0, card, {LogEntry{card, "", "1", "", "", "", "00", LogOutcome::approved}}}},
        {"error", ErrorResponse{1, "bad_json", "last read: '\"" + card}},
    };
    for (const auto& c : cases) {
        EXPECT_LE(LongestDigitRun(Describe(c.message)), 6u) << c.name << ": " << Describe(c.message);
        const std::string json = ToJsonLine(c.message);
        EXPECT_LE(LongestDigitRun(json), 6u) << c.name << ": " << json;
        try {
            (void)DecodePayload(json);  // masked texts may fail a field's format, but it is still JSON
        } catch (const ProtocolError& e) {
            EXPECT_NE(e.Code(), error_code::bad_json) << c.name << ": " << json;
        }
    }
}

TEST(Codec, JsonLineIsTheCompactPayload) {
    for (const Message& m : SampleMessages()) {
        const std::string line = ToJsonLine(m);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_EQ(DecodePayload(line), m);
    }
    // Even a message that cannot be encoded still traces.
    EXPECT_THAT(ToJsonLine(SaleRequest{1, std::string("a\xff", 2), ""}), HasSubstr(R"("amount":"a)"));
}

}  // namespace
}  // namespace pcpos::protocol
