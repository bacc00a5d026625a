#include "Errors.h"

#include <string>

namespace pcpos::rtl {

// Reads message_, not the moved-from parameter; this relies on message_ being declared before
// utf8_.
Exception::Exception(String message) : message_(std::move(message)), utf8_(ToUtf8(message_)) {}

EAssertionFailed::EAssertionFailed(std::u16string_view text, std::string_view file, int line)
    : Exception(String(text) + u" (" + FromUtf8(file) + u", line " + FromUtf8(std::to_string(line)) + u")") {}

String ErrorBoxText(const String& message) {
    // Compares character codes: ')' (41) is below '.' (46) and stays, 'd' (100) gains a stop.
    if (!message.empty() && message.back() > u'.') return message + u'.';
    return message;
}

String ExceptionMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return FromUtf8(e.what());
    } catch (...) {
        return u"Unknown error";
    }
}

}  // namespace pcpos::rtl
