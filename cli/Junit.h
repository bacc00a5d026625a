#pragma once
// The JUnit report of `pcpos-cli test`, in the form CI servers read: one
// testsuite per plan file, one testcase per case with its time, a failure
// with its message, the steps' output in system-out. Whatever the texts
// hold (a terminal's answer, a case's name), the document stays XML 1.0:
// characters XML cannot carry, even as references, are written out visibly.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pcpos::cli {

struct JunitCase {
    std::string name;
    double seconds = 0;
    std::optional<std::string> failure;  // the message; none when the case passed
    std::string details;                 // the failure's text: where, and the failing step's output
    std::string output;                  // every step's output, in order
};

struct JunitSuite {
    std::string name;
    double seconds = 0;
    std::vector<JunitCase> cases;
};

// `text` (UTF-8, not necessarily valid) as XML character data, or as an
// attribute's value when `attribute` (line breaks and tabs then as
// references, which an attribute keeps). A byte that is no UTF-8 becomes
// U+FFFD; a control XML 1.0 refuses becomes the six characters \u00XX.
std::string XmlEscaped(std::string_view text, bool attribute);

// The whole document, with its declaration.
std::string JunitXml(const std::vector<JunitSuite>& suites);

}  // namespace pcpos::cli
