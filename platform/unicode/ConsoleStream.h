// A stream buffer that takes the programs' UTF-8 and hands whole characters,
// as UTF-16, to a writer: the console's wide write on Windows. Lines leave as
// they end, so a program that ends without unwinding (Ctrl+C) has shown
// every finished line.
#pragma once

#include "unicode/Utf8.h"

#include <functional>
#include <streambuf>
#include <string>
#include <string_view>

namespace pcpos::unicode {

class ConsoleStreambuf : public std::streambuf {
public:
    /// Returns false when the text could not be written (the stream then
    /// reports failure, as a full disk would).
    using Writer = std::function<bool(std::u16string_view)>;

    explicit ConsoleStreambuf(Writer writer);
    /// Writes what is held; an unfinished sequence becomes U+FFFD.
    ~ConsoleStreambuf() override;
    ConsoleStreambuf(const ConsoleStreambuf&) = delete;
    ConsoleStreambuf& operator=(const ConsoleStreambuf&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    bool Emit();

    Writer writer_;
    Utf8Decoder decoder_;
    // No put area: every character passes through overflow or xsputn, so a
    // newline put alone (std::ostream::put) ends its line too.
    std::string pending_;
};

}  // namespace pcpos::unicode
