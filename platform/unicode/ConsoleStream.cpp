#include "unicode/ConsoleStream.h"

namespace pcpos::unicode {

namespace {

// Past this much without a newline the text leaves anyway.
constexpr std::size_t kHeld = 4096;

}  // namespace

ConsoleStreambuf::ConsoleStreambuf(Writer writer) : writer_(std::move(writer)) {}

ConsoleStreambuf::~ConsoleStreambuf() {
    Emit();
    const std::u16string rest = decoder_.Finish();
    if (!rest.empty()) writer_(rest);
}

bool ConsoleStreambuf::Emit() {
    // The decoder keeps a sequence cut at the end for the next call.
    const std::u16string text = decoder_.Feed(pending_);
    pending_.clear();
    return text.empty() || writer_(text);
}

ConsoleStreambuf::int_type ConsoleStreambuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return Emit() ? traits_type::not_eof(c) : c;
    pending_ += traits_type::to_char_type(c);
    if ((pending_.back() == '\n' || pending_.size() >= kHeld) && !Emit()) return traits_type::eof();
    return c;
}

std::streamsize ConsoleStreambuf::xsputn(const char* s, std::streamsize n) {
    const std::string_view text(s, static_cast<std::size_t>(n));
    pending_ += text;
    if ((text.find('\n') != std::string_view::npos || pending_.size() >= kHeld) && !Emit()) return 0;
    return n;
}

int ConsoleStreambuf::sync() { return Emit() ? 0 : -1; }

}  // namespace pcpos::unicode
