// UTF-8 to UTF-16 in pieces: bytes may arrive split anywhere, and only whole
// characters leave, so a console never sees half of one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pcpos::unicode {

class Utf8Decoder {
public:
    /// The UTF-16 of every character completed by `bytes`; an incomplete
    /// sequence at the end waits for the next call. A byte that cannot start
    /// or continue a sequence (and overlong forms, surrogates, values past
    /// U+10FFFF) becomes U+FFFD, one per maximal bad subpart, as Windows and
    /// browsers replace them.
    std::u16string Feed(std::string_view bytes);
    /// U+FFFD for a sequence left unfinished, and a fresh start.
    std::u16string Finish();
    bool Pending() const { return need_ != 0; }

private:
    friend std::optional<std::size_t> FirstInvalidUtf8(std::string_view bytes);

    // What one byte did: it may first have broken off the sequence before it
    // (which is then one bad character), and then it is part of a sequence
    // still open, the end of a character, or a byte that is never valid here.
    enum class Kind { Open, Char, Bad };
    struct Took {
        bool broke = false;
        Kind kind = Kind::Open;
        char32_t code = 0;
    };
    Took Take(unsigned char b);
    void Reset();

    char32_t code_ = 0;
    int need_ = 0;                            // continuation bytes still to come
    unsigned char low_ = 0x80, high_ = 0xBF;  // the next continuation byte's range
};

/// The whole text at once, unfinished end included.
std::u16string Utf16FromUtf8(std::string_view bytes);

/// Where `bytes` stops being valid UTF-8: the offset of the first byte that
/// is not part of a well-formed sequence (a sequence that breaks off or is
/// cut short by the end counts from its lead byte), or nothing when all of
/// it is valid. The same rules as the decoder's, so that text checked here
/// never decodes to U+FFFD unless it spelled one.
std::optional<std::size_t> FirstInvalidUtf8(std::string_view bytes);

/// UTF-16 to UTF-8; a surrogate without its pair becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view text);

/// UTF-16 to UTF-8 without hiding what is broken: a surrogate without its
/// pair is written as the three bytes that would spell it, which is not
/// valid UTF-8, so FirstInvalidUtf8 names it rather than a U+FFFD having
/// quietly taken its place (as the system's own conversion does).
std::string Utf8KeepingLoneSurrogates(std::u16string_view text);

}  // namespace pcpos::unicode
