// Every row of the kinds table, through the codec: a kind that cannot make
// the trip by its wire name, or that shares a name or a processing code with
// another, is a row written wrong.
#include "protocol/Inputs.h"
#include "protocol/Kinds.h"
#include "protocol/Protocol.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pcpos::protocol {
namespace {

class KindRows : public ::testing::TestWithParam<KindRow> {};

// The smallest request of the row's kind that the decoder takes.
SaleRequest RequestOf(const KindRow& row) {
    SaleRequest r{9, "1000", "O-1", row.kind};
    if (row.inputs & input::bill) {
        r.bill_id = "11";
        r.payment_id = "22";
    }
    return r;
}

TEST_P(KindRows, TravelUnderTheirWireName) {
    const KindRow& row = GetParam();
    EXPECT_EQ(ToString(row.kind), row.wire_name);
    EXPECT_EQ(TransactionKindFromString(row.wire_name), row.kind);

    const SaleRequest sent = RequestOf(row);
    EXPECT_EQ(DecodePayload(EncodePayload(sent)), Message{sent});
    std::string problem;
    EXPECT_EQ(ParseSearchQuery("kind=" + std::string(row.wire_name), problem).size(), 1u) << problem;
}

INSTANTIATE_TEST_SUITE_P(Table, KindRows, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindRow>& info) {
                             // The row number keeps two rows of one name apart, so
                             // that the table's check below reports them.
                             return std::to_string(info.index) + "_" + std::string(info.param.wire_name);
                         });

TEST(KindTable, NoTwoKindsShareAWireNameOrAProcessingCode) {
    std::set<std::string_view> names, codes;
    for (const KindRow& row : kKinds) {
        EXPECT_TRUE(names.insert(row.wire_name).second) << "wire name " << row.wire_name << " twice";
        EXPECT_TRUE(codes.insert(row.processing_code).second) << "processing code " << row.processing_code << " twice";
        EXPECT_EQ(row.processing_code.size(), 6u) << row.wire_name;
    }
}

}  // namespace
}  // namespace pcpos::protocol
