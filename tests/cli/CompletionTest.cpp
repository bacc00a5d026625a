// What Tab offers at the shell's prompt, by where the cursor's word stands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LineReader.h"

namespace {

// Each row hands ShellCompletions the text before the cursor's word and the word itself, and the
// one test body compares the answer with the row's list. The rows walk along a line: its first
// word, the place after --set, the options of a member, and the events of wait. An empty list is a
// full expectation: nothing may be offered there.
struct CompletionCase {
    const char* name;
    const char* before;  // the line before the word
    const char* word;
    std::vector<std::string> offered;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CompletionCase.
void PrintTo(const CompletionCase& c, std::ostream* os) { *os << c.name; }

class Completion : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(Completion, OffersOnlyWhatFitsThere) {
    // Whole vectors are compared, so order and count matter too: options that are right but listed
    // in another order fail.
    EXPECT_EQ(pcpos::cli::ShellCompletions(GetParam().before, GetParam().word), GetParam().offered);
}

// "am" after a --set with doubled blanks gives "Amount=", so case and spacing do not matter, while
// "PcPos" there gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, Completion,
    ::testing::Values(CompletionCase{"member_at_the_start_any_case", "", "asyncsalet", {"AsyncSaleTransaction"}},
                      CompletionCase{"wait_and_exit_at_the_start", "", "e", {"exit"}},
                      CompletionCase{"writable_properties_after_set",
                                     "SerialNo --set ",
                                     "",
                                     {"Ip=", "Port=", "RetryTimeOut=", "Amount=", "ResponseTimeout=", "SerialNo=",
                                      "ComPortName=", "ConnectionType="}},
                      CompletionCase{"no_read_only_property_after_set", "AsyncSaleTransaction --set ", "PcPos", {}},
                      CompletionCase{"property_begun_after_set", "  AsyncSaleTransaction  --set ", "am", {"Amount="}},
                      CompletionCase{
                          "options_of_an_async_member", "AsyncSaleTransaction ", "--", {"--set", "--timeout"}},
                      CompletionCase{"a_plain_member_takes_no_timeout", "SetOrderId x ", "-", {"--set"}},
                      CompletionCase{"no_member_names_after_a_member", "SetOrderId ", "Async", {}},
                      CompletionCase{"events_after_wait", "wait ", "Log", {"LogResultEvent"}},
                      CompletionCase{"one_event_for_wait", "wait 16 ", "", {}},
                      CompletionCase{"wait_takes_only_its_timeout", "wait ", "--", {"--timeout"}},
                      CompletionCase{"nothing_after_wait_set", "wait --set ", "", {}},
                      CompletionCase{"nothing_after_timeout", "AsyncSaleTransaction --timeout ", "", {}},
                      CompletionCase{"nothing_after_an_unknown_word", "Nope ", "--", {}},
                      CompletionCase{"nothing_after_exit", "exit ", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
