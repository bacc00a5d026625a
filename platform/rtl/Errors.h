#pragma once
// Error classes of the runtime library. Failures travel as exceptions of these
// classes; the toolkit's guard turns whatever leaves a handler into an error box.
#include <exception>
#include <string>
#include <string_view>

#include "Text.h"

namespace pcpos::rtl {

class Exception : public std::exception {
public:
    explicit Exception(String message);
    const String& Message() const noexcept { return message_; }
    // UTF-8 copy for logs and test failure output.
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    String message_;
    std::string utf8_;
};

// A text that is not a valid number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A failed internal assertion; the message carries where it failed.
class EAssertionFailed : public Exception {
public:
    EAssertionFailed(std::u16string_view text, std::string_view file, int line);
};

// The text of the default error box: the message, with a full stop appended
// when its last character sorts above the full stop. "Done." and "Failed!"
// stay as they are; "Not found" gains one.
String ErrorBoxText(const String& message);

// The message of an exception of ours or of the standard library; "Unknown
// error" for anything else.
String ExceptionMessage(std::exception_ptr error);

}  // namespace pcpos::rtl
