/*
 * Feeds length-prefixed JSON frames to a FrameDecoder and checks the messages that come out, or
 * the error that does. Bytes go in through Feed, and Next is called until it returns nothing or
 * throws ProtocolError. An error poisons the decoder for good, so each malformed input gets a
 * decoder of its own. Two tables drive most failure cases: DecoderRejects pins code, text and
 * request id, while DecoderErrors checks that no error text gives away a card number. The
 * remaining tests cover chunking, size and length limits, text encoding and deep nesting.
 */
#include "Samples.h"
#include "unicode/Utf8.h"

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
using ::testing::Not;
using ::testing::StartsWith;

// Joins the frames with nothing between them, so the decoder has only the length headers to find
// where one ends. The order is that of SampleMessages(), which lets the tests compare the decoded
// list with it directly.
std::vector<std::uint8_t> AllSamplesAsOneStream() {
    std::vector<std::uint8_t> stream;
    for (const Message& m : SampleMessages()) {
        // Kept in a variable because begin() and end() must belong to the same vector; two calls
        // of Encode would give iterators into two temporaries.
        auto f = Encode(m);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    return stream;
}

/// Feeds `stream` in the given chunks, draining after each; returns the messages.
std::vector<Message> DecodeInChunks(const std::vector<std::uint8_t>& stream, const std::vector<std::size_t>& cuts) {
    FrameDecoder decoder;
    std::vector<Message> out;
    // Offset of the first byte that has not been fed yet.
    std::size_t from = 0;
    // An empty result from Next() means that no whole frame is left in the buffer and ends the
    // loop. A ProtocolError is not caught here, so it leaves DecodeInChunks and fails the calling
    // test.
    auto drain = [&] {
        while (auto m = decoder.Next()) out.push_back(std::move(*m));
    };
    // Cuts are absolute offsets, not lengths. They must not decrease or pass stream.size(),
    // because cut - from is unsigned and would wrap. For a 9-byte stream, cuts {3, 5} give feeds
    // of 3, 2 and 4 bytes.
    for (std::size_t cut : cuts) {
        decoder.Feed(stream.data() + from, cut - from);
        drain();
        from = cut;
    }
    // The tail after the last cut. Without cuts it is the whole stream, and after a cut at
    // stream.size() it is a feed of zero bytes, which must change nothing.
    decoder.Feed(stream.data() + from, stream.size() - from);
    drain();
    // Whole frames went in, so a leftover byte means that some length was miscounted. It has to be
    // EXPECT: the fatal ASSERT macros return without a value and do not compile in a function that
    // returns a vector.
    EXPECT_EQ(decoder.Buffered(), 0u);
    return out;
}

// Two feeds per run, with the split falling in turn inside a header, inside a payload and between
// two frames. The result must not depend on where it falls.
TEST(Decoder, SplitAtEveryByteBoundary) {
    const auto stream = AllSamplesAsOneStream();
    const auto expected = SampleMessages();
    // Both ends are included: cut 0 makes the first feed empty and cut stream.size() the second.
    // ASSERT stops at the first cut that fails, as later ones would mostly repeat the same
    // failure.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        ASSERT_EQ(DecodeInChunks(stream, {cut}), expected) << "cut at " << cut;
    }
}

TEST(Decoder, OneByteAtATime) {
    const auto stream = AllSamplesAsOneStream();
    std::vector<std::size_t> cuts;
    // Starts at 1 and stops before size() because DecodeInChunks feeds the last byte itself. A
    // 4-byte stream gets cuts 1, 2 and 3, hence four feeds of one byte.
    for (std::size_t i = 1; i < stream.size(); ++i) cuts.push_back(i);
    EXPECT_EQ(DecodeInChunks(stream, cuts), SampleMessages());
}

// With no cuts there is a single feed, so repeated Next() calls must work through all the frames
// without new input in between.
TEST(Decoder, CoalescedFramesInOneFeed) { EXPECT_EQ(DecodeInChunks(AllSamplesAsOneStream(), {}), SampleMessages()); }

TEST(Decoder, TruncatedInputWaitsWithoutError) {
    const auto frame = Encode(SaleRequest{1, "10000", ""});
    // Covers each proper prefix of the frame: nothing at all, 1 to 3 bytes of the header, the
    // header alone, then the header with part of the payload. The full length is left out because
    // there Next() would return the message.
    for (std::size_t n = 0; n < frame.size(); ++n) {
        FrameDecoder decoder;
        decoder.Feed(frame.data(), n);
        EXPECT_FALSE(decoder.Next().has_value()) << n << " bytes";
        EXPECT_FALSE(decoder.Poisoned());
        // The count includes the header bytes. Next() must leave an incomplete frame in the buffer
        // untouched, or the next feed would be read from the wrong offset.
        EXPECT_EQ(decoder.Buffered(), n);
    }
}

TEST(Decoder, OversizedHeaderFailsBeforeThePayloadArrives) {
    // The length is four bytes, most significant first: 1 * 65536 + 0x11 * 256 + 0x70 = 65536 +
    // 4352 + 112.
    const std::uint8_t header[] = {0x00, 0x01, 0x11, 0x70};  // 70000
    FrameDecoder decoder;
    // Three bytes do not make a length yet, so the decoder has to wait, even though 0x00 0x01 0x11
    // already implies a size over the limit.
    decoder.Feed(header, 3);
    EXPECT_FALSE(decoder.Next().has_value());
    // Completes the header and sends no payload. The error therefore has to come from the
    // announced length alone, before the decoder waits for or stores data that it would refuse
    // anyway.
    decoder.Feed(header + 3, 1);
    try {
        decoder.Next();
        // FAIL() records the failure and returns from the test; by default it throws nothing, so
        // the catch below does not see it.
        FAIL() << "no error";
    } catch (const ProtocolError& e) {
        EXPECT_STREQ(e.what(), "frame too large: 70000 bytes (limit 65536)");
        EXPECT_EQ(e.Code(), error_code::frame_too_large);
        // The request id is part of the JSON payload, which has not arrived, so the error cannot
        // carry one.
        EXPECT_FALSE(e.RequestId());
    }
    EXPECT_TRUE(decoder.Poisoned());
    // The four header bytes were buffered before the error; poisoning drops them.
    EXPECT_EQ(decoder.Buffered(), 0u);

    // The largest announcement the header can make is no different.
    FrameDecoder huge;
    // Announces 4294967295 bytes. Adding the header size to that in 32 bits would wrap round to 3
    // and look like a tiny frame, so the limit has to be tested without such a sum.
    const std::uint8_t max[] = {0xff, 0xff, 0xff, 0xff};
    huge.Feed(max, 4);
    EXPECT_THROW(huge.Next(), ProtocolError);

    // One past the limit.
    FrameDecoder just_over;
    // 1 * 65536 + 1 = 65537, which shows that the check starts directly above 65536.
    const std::uint8_t over[] = {0x00, 0x01, 0x00, 0x01};
    just_over.Feed(over, 4);
    EXPECT_THROW(just_over.Next(), ProtocolError);
}

TEST(Decoder, MessagesBeforeABadFrameAreDeliveredThenItPoisons) {
    auto stream = Encode(PingRequest{1});
    const auto second = Encode(PingRequest{2});
    stream.insert(stream.end(), second.begin(), second.end());
    // The length header of this frame fits its payload; only the JSON inside is broken. The
    // decoder thus fails on parsing, not on framing.
    const auto bad = FrameOf("{nope");
    stream.insert(stream.end(), bad.begin(), bad.end());

    FrameDecoder decoder;
    // All three frames go in together. Feed must not throw for the third one, since that would
    // cost the caller the two good messages before it; the error waits for the third Next().
    decoder.Feed(stream);
    EXPECT_EQ(decoder.Next(), Message(PingRequest{1}));
    EXPECT_EQ(decoder.Next(), Message(PingRequest{2}));
    EXPECT_THROW(decoder.Next(), ProtocolError);

    // Poisoned: valid input no longer helps, and the same error comes back.
    decoder.Feed(Encode(PingRequest{3}));
    // Input fed after the error is discarded, not stored, so the buffer cannot grow while a peer
    // keeps sending.
    EXPECT_EQ(decoder.Buffered(), 0u);
    try {
        decoder.Next();
        FAIL() << "poisoned decoder returned";
    } catch (const ProtocolError& e) {
        EXPECT_THAT(e.what(), StartsWith("bad JSON: "));
    }
}

// One row of the rejection table: a payload without its length header, and everything the
// resulting error must report.
struct BadPayload {
    // Becomes the last part of the test name, so it must be unique in the table and consist of
    // letters, digits and underscores.
    const char* name;
    // A std::string, not a char pointer, because one row contains a NUL byte in the middle of its
    // payload.
    std::string payload;
    // Does not own its text. The rows fill it from the error_code constants; a temporary string
    // would leave it dangling by the time the test runs.
    std::string_view code;
    const char* message;  // the start of what()
    // nullopt means that the error must carry no id, which differs from id 0:
    // error_without_message sends id 0 and expects it back. The id is expected even when another
    // field fails, as in missing_version, so that the peer can match the error to its request.
    std::optional<std::uint32_t> id = std::nullopt;
};

class DecoderRejects : public ::testing::TestWithParam<BadPayload> {};

// Expects exactly one outcome for each row: a ProtocolError with the given text, code and id. If
// the payload is accepted instead, the failure message describes what it was decoded as.
TEST_P(DecoderRejects, WithAClearError) {
    const BadPayload& c = GetParam();
    FrameDecoder decoder;
    decoder.Feed(FrameOf(c.payload));
    try {
        auto m = decoder.Next();
        FAIL() << "accepted as " << (m ? Describe(*m) : "nothing");
    } catch (const ProtocolError& e) {
        EXPECT_THAT(e.what(), StartsWith(c.message));
        EXPECT_EQ(e.Code(), c.code);
        EXPECT_EQ(e.RequestId(), c.id);
    }
    EXPECT_TRUE(decoder.Poisoned());
    // The bad frame is not skipped. Calling Next() again throws again instead of reporting that
    // there is nothing to read.
    EXPECT_THROW(decoder.Next(), ProtocolError);
}

TEST(Decoder, ErrorTextsArePrintableAsciiWhateverTheInput) {
    // The message goes back to the peer in an error frame, and onto screens.
    for (std::string payload : {std::string("{\"v\":1,\"id\":1,\"type\":\"sale\",\"amount\":\"\xff\xfe\"}"),
                                std::string("\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85"), std::string("{\"a\":\x01}")}) {
        FrameDecoder decoder;
        decoder.Feed(FrameOf(payload));
        try {
            decoder.Next();
            // ADD_FAILURE, unlike FAIL, does not leave the test, so the remaining payloads are
            // still tried.
            ADD_FAILURE() << "accepted";
        } catch (const ProtocolError& e) {
            // Works on a copy in a std::string, which lives until the loop ends. Bytes from 0x80
            // up fail whether char is signed or not: as negative values they are below 0x20, as
            // positive ones they are not below 0x7f.
            for (char c : std::string(e.what())) {
                EXPECT_TRUE(c >= 0x20 && c < 0x7f) << e.what();
            }
            // This is how the text travels back to the peer, so Encode has to accept it even when
            // the input was not valid UTF-8.
            EXPECT_NO_THROW(Encode(ErrorResponse{0, e.Code(), e.what()}));
        }
    }
}

// The fields of a valid sale_result without braces or envelope, so that a row needs to spoil just
// one of them. SaleResultWith depends on the compact form: no space after a colon, and each field
// separated from the next by a comma directly followed by a quote.
const std::string kSaleResultFields =
    R"("outcome":"approved","response_code":"00","response_msg":"Approved","rrn":"1",)"
    R"("transaction_no":"1","terminal_id":"t","merchant_id":"m","card_no":"603799******1234",)"
    R"("processing_code":"000000","date":"1403/09/24","time":"12:00:01","order_id":"",)"
    R"("optional_field":"")";

// Builds a sale_result with id 8 in which one field has another value. The value is raw JSON, so a
// string must bring its own quotes: ("rrn", "12") turns "rrn":"1" into "rrn":12, a number where
// text is expected. The field must be one of those in kSaleResultFields.
std::string SaleResultWith(const std::string& field, const std::string& value) {
    std::string fields = kSaleResultFields;
    // The opening quote and the colon make the search match a whole key, not the tail of a longer
    // one or a piece of a value.
    const std::string key = "\"" + field + "\":";
    auto at = fields.find(key);
    // The old value ends where the next comma and quote begin, so no value in kSaleResultFields
    // may contain that pair. The last field has none after it; find then returns npos and the
    // replacement runs to the end of the text.
    auto end = fields.find(",\"", at + key.size());
    fields.replace(at + key.size(), (end == std::string::npos ? fields.size() : end) - at - key.size(), value);
    return R"({"v":1,"id":8,"type":"sale_result",)" + fields + "}";
}

// A complete, valid log entry. The row log_entry_not_object puts it in front of a bad one, which
// shows that the error names the index of the entry at fault, entries[1], and not simply the
// first.
const std::string kEntry = R"({"amount":"1","card_no":"","transaction_no":"1","rrn":"","date":"","time":"",)"
                           R"("response_code":"00","outcome":"approved"})";

// Several rows sit just past a limit: id 4294967296 is 2^32, count 2147483648 is 2^31, and the
// long serial number has 33 characters against 32. nul_byte passes the length 9 explicitly, as a
// plain literal would end at its NUL. Rows with two faults fix the order of the checks:
// version_negative also lacks an id, yet the version is what gets reported. The function at the
// end turns each row's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Table, DecoderRejects,
    ::testing::Values(
        BadPayload{"zero_length", "", error_code::empty_frame, "empty frame (length 0)"},
        BadPayload{"not_json", "{nope", error_code::bad_json, "bad JSON: "},
        BadPayload{"trailing_bytes", R"({"v":1,"id":1,"type":"ping"}x)", error_code::bad_json, "bad JSON: "},
        BadPayload{"two_objects", R"({"v":1,"id":1,"type":"ping"}{})", error_code::bad_json, "bad JSON: "},
        BadPayload{"invalid_utf8", "{\"v\":1,\"id\":1,\"type\":\"sale\",\"amount\":\"\xff\"}", error_code::bad_json,
                   "bad JSON: "},
        BadPayload{"number_overflow", R"({"v":1,"id":1,"type":"ping","x":1E400})", error_code::bad_json, "bad JSON: "},
        BadPayload{"nul_byte", std::string("{\"v\":1,\0}", 9), error_code::bad_json, "bad JSON: "},
        BadPayload{"array", R"([1,2])", error_code::not_an_object, "payload is not a JSON object"},
        BadPayload{"string", R"("ping")", error_code::not_an_object, "payload is not a JSON object"},
        BadPayload{"null", "null", error_code::not_an_object, "payload is not a JSON object"},
        BadPayload{"number", "1", error_code::not_an_object, "payload is not a JSON object"},
        BadPayload{"missing_version", R"({"id":1,"type":"ping"})", error_code::missing_field, "missing field 'v'", 1},
        BadPayload{"version_2", R"({"v":2,"id":1,"type":"ping"})", error_code::unsupported_version,
                   "unsupported version 2", 1},
        BadPayload{"version_0", R"({"v":0,"id":1,"type":"ping"})", error_code::unsupported_version,
                   "unsupported version 0", 1},
        BadPayload{"version_negative", R"({"v":-1,"type":"ping"})", error_code::unsupported_version,
                   "unsupported version -1"},
        BadPayload{"version_text", R"({"v":"1","id":1,"type":"ping"})", error_code::wrong_type,
                   "field 'v' has the wrong type", 1},
        BadPayload{"version_float", R"({"v":1.0,"id":1,"type":"ping"})", error_code::wrong_type,
                   "field 'v' has the wrong type", 1},
        BadPayload{"missing_id", R"({"v":1,"type":"ping"})", error_code::missing_field, "missing field 'id'"},
        BadPayload{"id_text", R"({"v":1,"id":"1","type":"ping"})", error_code::wrong_type,
                   "field 'id' has the wrong type"},
        BadPayload{"id_float", R"({"v":1,"id":1.5,"type":"ping"})", error_code::wrong_type,
                   "field 'id' has the wrong type"},
        BadPayload{"id_bool", R"({"v":1,"id":true,"type":"ping"})", error_code::wrong_type,
                   "field 'id' has the wrong type"},
        BadPayload{"id_negative", R"({"v":1,"id":-1,"type":"ping"})", error_code::bad_value,
                   "field 'id' is out of range"},
        BadPayload{"id_too_big", R"({"v":1,"id":4294967296,"type":"ping"})", error_code::bad_value,
                   "field 'id' is out of range"},
        BadPayload{"missing_type", R"({"v":1,"id":1})", error_code::missing_field, "missing field 'type'", 1},
        BadPayload{"type_number", R"({"v":1,"id":1,"type":7})", error_code::wrong_type,
                   "field 'type' has the wrong type", 1},
        BadPayload{"unknown_type", R"({"v":1,"id":1,"type":"x"})", error_code::unknown_type, "unknown message type 'x'",
                   1},
        BadPayload{"type_case", R"({"v":1,"id":1,"type":"Ping"})", error_code::unknown_type,
                   "unknown message type 'Ping'", 1},
        BadPayload{"sale_without_amount", R"({"v":1,"id":3,"type":"sale"})", error_code::missing_field,
                   "missing field 'amount'", 3},
        BadPayload{"sale_amount_number", R"({"v":1,"id":3,"type":"sale","amount":10000})", error_code::wrong_type,
                   "field 'amount' has the wrong type", 3},
        BadPayload{"sale_amount_null", R"({"v":1,"id":3,"type":"sale","amount":null})", error_code::wrong_type,
                   "field 'amount' has the wrong type", 3},
        BadPayload{"sale_order_id_number", R"({"v":1,"id":3,"type":"sale","amount":"1","order_id":5})",
                   error_code::wrong_type, "field 'order_id' has the wrong type", 3},
        BadPayload{"identity_without_model",
                   R"({"v":1,"id":6,"type":"identity","serial_number":"S1","terminal_id":"T1"})",
                   error_code::missing_field, "missing field 'model'", 6},
        BadPayload{"identity_model_number",
                   R"({"v":1,"id":6,"type":"identity","serial_number":"S1","model":7,"terminal_id":"T1"})",
                   error_code::wrong_type, "field 'model' has the wrong type", 6},
        BadPayload{"identity_model_with_space",
                   R"({"v":1,"id":6,"type":"identity","serial_number":"S1","model":"A B","terminal_id":"T1"})",
                   error_code::bad_value, "field 'model' is not 1 to 32 printable characters without spaces", 6},
        BadPayload{"identity_empty_terminal_id",
                   R"({"v":1,"id":6,"type":"identity","serial_number":"S1","model":"M","terminal_id":""})",
                   error_code::bad_value, "field 'terminal_id' is not 1 to 32 printable characters without spaces", 6},
        BadPayload{"identity_serial_too_long",
                   R"({"v":1,"id":6,"type":"identity","serial_number":"123456789012345678901234567890123",)"
                   R"("model":"M","terminal_id":"T1"})",
                   error_code::bad_value, "field 'serial_number' is not 1 to 32 printable characters without spaces",
                   6},
        BadPayload{"identity_serial_line_break",
                   R"({"v":1,"id":6,"type":"identity","serial_number":"S\n1","model":"M","terminal_id":"T1"})",
                   error_code::bad_value, "field 'serial_number' is not 1 to 32 printable characters without spaces",
                   6},
        BadPayload{"abort_without_target", R"({"v":1,"id":4,"type":"abort"})", error_code::missing_field,
                   "missing field 'target'", 4},
        BadPayload{"abort_target_negative", R"({"v":1,"id":4,"type":"abort","target":-3})", error_code::bad_value,
                   "field 'target' is out of range", 4},
        BadPayload{"log_count_text", R"({"v":1,"id":5,"type":"last_transactions","count":"10","kind":1})",
                   error_code::wrong_type, "field 'count' has the wrong type", 5},
        BadPayload{"log_count_too_big", R"({"v":1,"id":5,"type":"last_transactions","count":2147483648,"kind":1})",
                   error_code::bad_value, "field 'count' is out of range", 5},
        BadPayload{"log_kind_missing", R"({"v":1,"id":5,"type":"last_transactions","count":1})",
                   error_code::missing_field, "missing field 'kind'", 5},
        BadPayload{"sale_result_bad_outcome", SaleResultWith("outcome", R"("maybe")"), error_code::bad_value,
                   "field 'outcome' has an unknown value 'maybe'", 8},
        BadPayload{"sale_result_full_card", SaleResultWith("card_no", R"("6037991234567890")"), error_code::bad_value,
                   "field 'card_no' is not a masked card number", 8},
        BadPayload{"sale_result_rrn_number", SaleResultWith("rrn", "12"), error_code::wrong_type,
                   "field 'rrn' has the wrong type", 8},
        BadPayload{"sale_result_bad_date", SaleResultWith("date", R"("2024-12-14")"), error_code::bad_value,
                   "field 'date' is not empty nor of the form ####/##/##", 8},
        BadPayload{"sale_result_bad_time", SaleResultWith("time", R"("12:00")"), error_code::bad_value,
                   "field 'time' is not empty nor of the form ##:##:##", 8},
        BadPayload{"log_entries_object",
                   R"({"v":1,"id":9,"type":"log_result","status_code":0,"status_text":"OK","entries":{}})",
                   error_code::wrong_type, "field 'entries' has the wrong type", 9},
        BadPayload{
            "log_entry_not_object",
            R"({"v":1,"id":9,"type":"log_result","status_code":0,"status_text":"OK","entries":[)" + kEntry + R"(,3]})",
            error_code::wrong_type, "field 'entries[1]' has the wrong type", 9},
        BadPayload{
            "log_entry_missing_outcome",
            R"({"v":1,"id":9,"type":"log_result","status_code":0,"status_text":"OK","entries":[{"amount":"1","card_no":"","transaction_no":"1","rrn":"","date":"","time":"","response_code":"00"}]})",
            error_code::missing_field, "missing field 'entries[0].outcome'", 9},
        BadPayload{"error_without_message", R"({"v":1,"id":0,"type":"error","code":"x"})", error_code::missing_field,
                   "missing field 'message'", 0},
        // One malformed input per kind: what the component refuses to send,
        // a terminal refuses to read.
        BadPayload{"transaction_without_kind", R"({"v":1,"id":30,"type":"transaction","amount":"1"})",
                   error_code::missing_field, "missing field 'kind'", 30},
        BadPayload{"unknown_kind", R"({"v":1,"id":31,"type":"transaction","kind":"refund","amount":"1"})",
                   error_code::bad_value, "field 'kind' has an unknown value 'refund'", 31},
        BadPayload{"sale_unmasked_card", R"({"v":1,"id":32,"type":"sale","amount":"1","card":"6037991234561234"})",
                   error_code::bad_value, "field 'card' is not a masked card number", 32},
        BadPayload{"sale_shares_not_adding_up",
                   R"({"v":1,"id":33,"type":"sale","amount":"1","shares":"1:50,2:40","share_mode":1})",
                   error_code::bad_value, "bad sale request: the percentages add up to 90, not 100", 33},
        BadPayload{
            "sale_iban_share_without_ids",
            R"({"v":1,"id":34,"type":"sale","amount":"1","shares":"IR120000000000000000000001:5","share_mode":0})",
            error_code::bad_value, "bad sale request: a share's merchant id is not 1-15 digits", 34},
        BadPayload{"bill_without_payment_id",
                   R"({"v":1,"id":35,"type":"transaction","kind":"bill_payment","amount":"1","bill_id":"1"})",
                   error_code::missing_field, "missing field 'payment_id'", 35},
        BadPayload{
            "bill_id_not_digits",
            R"({"v":1,"id":36,"type":"transaction","kind":"bill_payment","amount":"1","bill_id":"1a","payment_id":"2"})",
            error_code::bad_value, "bad bill_payment request: the bill id is not 1-64 digits", 36},
        BadPayload{"identified_inquiry_empty_id",
                   R"({"v":1,"id":37,"type":"transaction","kind":"identified_inquiry","amount":"1","sale_ids":"1,,2"})",
                   error_code::bad_value, "bad identified_inquiry request: the sale ids", 37},
        BadPayload{"government_inquiry_ids_not_text",
                   R"({"v":1,"id":38,"type":"transaction","kind":"government_inquiry","amount":"1","sale_ids":12})",
                   error_code::wrong_type, "field 'sale_ids' has the wrong type", 38},
        BadPayload{
            "fixed_duty_code_as_text",
            R"({"v":1,"id":39,"type":"transaction","kind":"fixed_duty","amount":"1","provider_id":"7","service_code":1,"count":1})",
            error_code::wrong_type, "field 'provider_id' has the wrong type", 39},
        BadPayload{
            "fixed_duty_count_zero",
            R"({"v":1,"id":40,"type":"transaction","kind":"fixed_duty","amount":"1","provider_id":7,"service_code":1,"count":0})",
            error_code::bad_value, "bad fixed_duty request: the count is not 1-99", 40},
        BadPayload{"food_basket_without_amount", R"({"v":1,"id":41,"type":"transaction","kind":"food_basket"})",
                   error_code::missing_field, "missing field 'amount'", 41},
        BadPayload{"food_safety_unmasked_card",
                   R"({"v":1,"id":42,"type":"transaction","kind":"food_safety","amount":"1","card":"603799123456789"})",
                   error_code::bad_value, "field 'card' is not a masked card number", 42},
        BadPayload{"search_unknown_code", R"({"v":1,"id":43,"type":"search","query":"colour=red"})",
                   error_code::bad_value, "field 'query' is malformed: unknown search code 'colour'", 43},
        BadPayload{"search_code_twice", R"({"v":1,"id":44,"type":"search","query":"rrn=1,rrn=2"})",
                   error_code::bad_value, "field 'query' is malformed: 'rrn' is given twice", 44},
        BadPayload{"search_empty", R"({"v":1,"id":45,"type":"search","query":""})", error_code::bad_value,
                   "field 'query' is malformed: the query is empty", 45},
        BadPayload{
            "entry_unknown_kind",
            R"({"v":1,"id":46,"type":"log_result","status_code":0,"status_text":"OK","entries":[)"
            R"({"amount":"1","card_no":"","transaction_no":"1","rrn":"","date":"","time":"","response_code":"00","outcome":"approved","kind":"x"}]})",
            error_code::bad_value, "field 'entries[0].kind' has an unknown value 'x'", 46}),
    [](const ::testing::TestParamInfo<BadPayload>& info) { return std::string(info.param.name); });

// A peer's malformed frame must not make us repeat the card number it
// carries: error texts go back to the peer, into traces and onto screens.
struct CardInFrame {
    // Used as the end of the test name, so the same rule holds as for BadPayload: unique, with
    // letters, digits and underscores only.
    const char* name;
    // Has a card number, in one run or in groups of four, at the spot where parsing or a field
    // check fails, which is where an error text is most likely to quote its input.
    std::string payload;
    const char* message;  // the start of what()
};

class DecoderErrors : public ::testing::TestWithParam<CardInFrame> {};

// Follows the error text along the way it takes afterwards: first what() itself, then the
// ErrorResponse made from it, in both of its printed forms.
TEST_P(DecoderErrors, NeverRepeatACardNumber) {
    const CardInFrame& c = GetParam();
    FrameDecoder decoder;
    decoder.Feed(FrameOf(c.payload));
    try {
        auto m = decoder.Next();
        FAIL() << "accepted as " << (m ? Describe(*m) : "nothing");
    } catch (const ProtocolError& e) {
        // Ties the row to the failure it is meant for. Without this, an earlier error that never
        // came near the card would pass the digit checks too.
        EXPECT_THAT(e.what(), StartsWith(c.message));
        // At most the six digits a masked card shows; the offsets are short.
        EXPECT_LE(LongestDigitRun(e.what()), 6u) << e.what();
        // The JSON parser's own message can go on with "last read" and the raw input it had
        // consumed, which here includes the card. That part must be gone, not merely shortened.
        EXPECT_THAT(e.what(), Not(HasSubstr("last read"))) << e.what();
        // An error without a request id is answered with id 0, as happens when the JSON could not
        // be parsed.
        const ErrorResponse reply{e.RequestId().value_or(0), e.Code(), e.what()};
        // Describe and ToJsonLine each produce their own text from the reply, so both are checked
        // and not just the message they contain.
        EXPECT_LE(LongestDigitRun(Describe(reply)), 6u) << Describe(reply);
        EXPECT_LE(LongestDigitRun(ToJsonLine(reply)), 6u) << ToJsonLine(reply);
    }
}

// Sixteen digits without a break: a text that repeated the number whole would show a run of 16,
// far over the 6 allowed.
const std::string kCard = "6037991234567890";

// The card is placed in strings, keys, bare numbers and field values, since each fails along a
// different path. The unclosed rows end right after the last digit. number_overflow is well-formed
// JSON whose exponent 999 no double can hold. In type_cut_inside_the_card, 20 letters come before
// the 16 digits, so the card takes up characters 21 to 36 and a shortened quote may end in the
// middle of it.
INSTANTIATE_TEST_SUITE_P(
    Table, DecoderErrors,
    ::testing::Values(
        CardInFrame{"unclosed_string", R"({"v":1,"id":1,"type":"sale","amount":"1","card":")" + kCard,
                    "bad JSON: syntax error while parsing value - invalid string: missing closing quote at byte "},
        CardInFrame{"control_character", R"({"v":1,"id":1,"type":"sale","order_id":")" + kCard + "\x01\"}",
                    "bad JSON: syntax error while parsing value - invalid string: control character"},
        CardInFrame{"bad_escape", R"({"v":1,"id":1,"type":"sale","order_id":")" + kCard + R"(\q"})",
                    "bad JSON: syntax error while parsing value - invalid string: forbidden character after "
                    "backslash at byte "},
        CardInFrame{"unclosed_key", R"({"v":1,")" + kCard, "bad JSON: syntax error while parsing object key"},
        CardInFrame{"malformed_number", R"({"v":1,"id":1,"type":"sale","amount":)" + kCard + ".}",
                    "bad JSON: syntax error while parsing value - invalid number; expected digit after '.' at byte "},
        CardInFrame{"malformed_exponent", R"({"v":1,"id":1,"type":"sale","amount":)" + kCard + "e}",
                    "bad JSON: syntax error while parsing value - invalid number"},
        CardInFrame{"number_overflow", R"({"v":1,"id":1,"type":"ping","x":)" + kCard + "e999}",
                    "bad JSON: number overflow"},
        CardInFrame{"version", R"({"v":)" + kCard + R"(,"id":1,"type":"ping"})", "unsupported version"},
        CardInFrame{"type", R"({"v":1,"id":1,"type":")" + kCard + R"("})", "unknown message type '603799"},
        CardInFrame{"type_in_groups", R"({"v":1,"id":1,"type":"6037 9912 3456 7890"})", "unknown message type '603799"},
        // The card straddles the place where a long type is cut.
        CardInFrame{"type_cut_inside_the_card", R"({"v":1,"id":1,"type":")" + std::string(20, 'x') + kCard + R"("})",
                    "unknown message type"},
        CardInFrame{"kind", R"({"v":1,"id":1,"type":"transaction","kind":")" + kCard + R"(","amount":"1"})",
                    "field 'kind' has an unknown value '603799"},
        CardInFrame{"outcome", SaleResultWith("outcome", "\"" + kCard + "\""), "field 'outcome' has an unknown value"},
        CardInFrame{"search_code", R"({"v":1,"id":1,"type":"search","query":")" + kCard + R"(=1"})",
                    "field 'query' is malformed: unknown search code"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Decoder, QuotedPiecesOfLongTextsEndOnACharacter) {
    // Two-byte letters after one ASCII byte: a cut by byte count at any even
    // length falls inside a letter.
    std::string letters = "a";
    // Gives 1 + 60 * 2 = 121 bytes. A cut after 40 bytes, for example, would keep the "a", 19
    // whole letters and the first half of the twentieth.
    for (int i = 0; i < 60; ++i) letters += "\xD8\xB3";
    // The same text as a message type, a search code and a kind: three values that the decoder
    // quotes back when it does not know them.
    for (const std::string& payload :
         {R"({"v":1,"id":1,"type":")" + letters + R"("})",
          R"({"v":1,"id":1,"type":"search","query":")" + letters + R"(=1"})",
          R"({"v":1,"id":1,"type":"transaction","kind":")" + letters + R"(","amount":"1"})"}) {
        FrameDecoder decoder;
        decoder.Feed(FrameOf(payload));
        try {
            decoder.Next();
            ADD_FAILURE() << "accepted";
        } catch (const ProtocolError& e) {
            // nullopt means that no invalid byte was found, so no letter was cut in half.
            EXPECT_EQ(unicode::FirstInvalidUtf8(e.what()), std::nullopt) << e.what();
            // The quote must still show the beginning of the text. Dropping or escaping the
            // letters would also give valid UTF-8, but would not tell the reader what was sent.
            EXPECT_THAT(e.what(), HasSubstr("a\xD8\xB3")) << e.what();
            // The letters alone take 121 bytes, so a message below 120 cannot contain them all:
            // this proves that the text was shortened.
            EXPECT_LT(std::string_view(e.what()).size(), 120u) << e.what();
        }
    }
}

// The std::string fill constructor repeats a single byte only; a letter of several bytes needs
// this loop.
std::string Repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Echoed texts are bounded on arrival, so that every answer and every journal
// entry carrying them fits a frame. Characters are counted as the component
// counts them (UTF-16 code units), not as bytes or code points.
TEST(Decoder, AmountAndOrderIdAreBoundedInCharacters) {
    struct Case {
        const char* name;
        // Pasted into the JSON without escaping, so it must not contain quotes, backslashes or
        // control characters.
        std::string text;
        bool accepted;
    };
    // The limit is 64 UTF-16 units. Two-byte and three-byte letters count as one unit each, so 64
    // of them pass at 128 and 192 bytes. A four-byte symbol counts as two: 32 of them make 64 and
    // pass, and the added "x" makes 65. The row with 65000 digits still fits a frame of 65536
    // bytes, so it is the field limit that refuses it and not the frame limit.
    const Case cases[] = {
        {"64 ASCII", std::string(64, 'x'), true},
        {"65 ASCII", std::string(65, 'x'), false},
        {"64 two-byte letters", Repeated("\xd8\xb3", 64), true},
        {"65 two-byte letters", Repeated("\xd8\xb3", 65), false},
        {"64 three-byte letters", Repeated("\xe2\x82\xac", 64), true},
        // 33 code points but 65 UTF-16 units: beyond what the component sends.
        {"32 astral symbols and one more", Repeated("\xf0\x9f\x98\x80", 32) + "x", false},
        {"32 astral symbols", Repeated("\xf0\x9f\x98\x80", 32), true},
        {"most of a frame", std::string(65000, '7'), false},
    };
    for (const Case& c : cases) {
        // Each text is tried in both fields and under both spellings of the request, four payloads
        // per case, because the limit has to hold on each of these paths.
        for (const char* field : {"amount", "order_id"}) {
            for (const char* type : {R"("type":"sale")", R"("type":"transaction","kind":"food_basket")"}) {
                SCOPED_TRACE(std::string(c.name) + " as " + field + " of " + type);
                // The other field gets a short valid value, so the field under test is the only
                // possible reason for a refusal.
                const std::string other = std::string(field) == "amount" ? "order_id" : "amount";
                const std::string payload = std::string(R"({"v":1,"id":5,)") + type + ",\"" + field + "\":\"" + c.text +
                                            "\",\"" + other + "\":\"1\"}";
                FrameDecoder decoder;
                decoder.Feed(FrameOf(payload));
                if (c.accepted) {
                    const auto m = decoder.Next();
                    // Both spellings are expected to decode to a SaleRequest, food_basket
                    // included. The pointer is null if there is no message or it has another type,
                    // and the ASSERT below stops before it is used.
                    const auto* sale = m ? std::get_if<SaleRequest>(&*m) : nullptr;
                    ASSERT_NE(sale, nullptr);
                    // The text must come back byte for byte; an accepted value may not be trimmed
                    // or shortened.
                    EXPECT_EQ(std::string(field) == "amount" ? sale->amount : sale->order_id, c.text);
                    continue;
                }
                try {
                    const auto m = decoder.Next();
                    ADD_FAILURE() << "accepted as " << (m ? Describe(*m) : "nothing");
                } catch (const ProtocolError& e) {
                    EXPECT_EQ(e.Code(), error_code::bad_value);
                    EXPECT_EQ(e.RequestId(), 5u);
                    EXPECT_THAT(e.what(), ::testing::HasSubstr("longer than 64 characters"));
                    // Holds for the 65000-digit row too, so the refusal cannot quote the whole
                    // value back.
                    EXPECT_LT(std::string_view(e.what()).size(), 200u);
                }
            }
        }
    }
}

TEST(Decoder, ToleratesWhitespaceAndUnknownFields) {
    FrameDecoder decoder;
    // Has the fields in another order, with "v" near the end, so decoding may not rely on
    // position. The trailing line break is whitespace and does not count as trailing bytes, unlike
    // the "x" in the table above. order_id is absent and is expected as an empty string.
    decoder.Feed(FrameOf(" {\n \"type\" : \"sale\", \"amount\":\"5\", \"id\":7, \"v\":1, \"note\":[1,{}] }\r\n"));
    EXPECT_EQ(decoder.Next(), Message(SaleRequest{7, "5", ""}));
}

TEST(Decoder, EscapedTextIsUnescaped) {
    FrameDecoder decoder;
    // In a raw string the backslashes reach the JSON parser as they are, so it is the decoder that
    // has to resolve the escapes.
    decoder.Feed(FrameOf(R"({"v":1,"id":7,"type":"sale","amount":"\u06f1\u06f0\"\n"})"));
    // Here the compiler resolves the escapes, so the expected amount is two non-ASCII digits, a
    // quote and a real line break. The comparison needs this source to be compiled as UTF-8. It
    // also shows that the decoder does not restrict an amount to ASCII digits.
    EXPECT_EQ(decoder.Next(), Message(SaleRequest{7, "۱۰\"\n", ""}));
}

TEST(Decoder, DeeplyNestedJsonIsRejectedNotCrashed) {
    std::string payload = R"({"v":1,"id":1,"type":"ping","x":)";
    // 30000 opening and 30000 closing brackets plus the short envelope stay below the limit of
    // 65536 bytes, so the JSON parser really gets to see the nesting.
    payload += std::string(30000, '[') + std::string(30000, ']') + "}";
    FrameDecoder decoder;
    decoder.Feed(FrameOf(payload));
    // Valid JSON, unknown field: accepted; the point is that nothing overflows.
    EXPECT_EQ(decoder.Next(), Message(PingRequest{1}));

    FrameDecoder unclosed;
    // Here the input ends with 60000 arrays still open. That must surface as an ordinary
    // ProtocolError, so the failure path has to cope with the depth as well.
    unclosed.Feed(FrameOf(std::string(60000, '[')));
    EXPECT_THROW(unclosed.Next(), ProtocolError);
}

}  // namespace
}  // namespace pcpos::protocol
