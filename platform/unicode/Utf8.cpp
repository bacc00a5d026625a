/*
 * Converts text between UTF-8 and UTF-16 and finds where UTF-8 goes wrong. The decoder is a state
 * machine driven one byte at a time through Take, which keeps the open sequence in the object, so
 * input may be split between calls. Feed turns each step into UTF-16, and Finish closes what is
 * left open. FirstInvalidUtf8 drives the same Take, which keeps checking and decoding in
 * agreement. The way back goes through one encoder, whose flag decides the fate of unpaired
 * surrogates.
 */
#include "unicode/Utf8.h"

namespace pcpos::unicode {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

// Needs c to be at most U+10FFFF, which Take ensures. U+1F600 less 0x10000 is 0xF600: its upper
// ten bits, 0x3D, give D83D and its lower ten, 0x200, give DE00.
void Append(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

}  // namespace

void Utf8Decoder::Reset() {
    need_ = 0;
    code_ = 0;
    low_ = 0x80;
    high_ = 0xBF;
}

// Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, and the
// character is reported when need_ reaches 0.
Utf8Decoder::Took Utf8Decoder::Take(unsigned char b) {
    Took took;
    if (need_ != 0) {
        if (b >= low_ && b <= high_) {
            code_ = (code_ << 6) | (b & 0x3F);
            // A narrowed range holds for the second byte only; without this, E0 A0 80 would be
            // refused at its last byte.
            low_ = 0x80;
            high_ = 0xBF;
            if (--need_ == 0) {
                took.kind = Kind::Char;
                took.code = code_;
                code_ = 0;
            }
            return took;
        }
        // The sequence broke off: it is one bad character, and this byte
        // starts afresh.
        took.broke = true;
    }
    // Drops the bits and the narrowed range that a broken sequence may have left behind.
    Reset();
    if (b < 0x80) {
        took.kind = Kind::Char;
        took.code = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
        code_ = b & 0x1F;
        need_ = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        code_ = b & 0x0F;
        need_ = 2;
        // The second byte's range rules out overlong forms and surrogates.
        if (b == 0xE0) low_ = 0xA0;
        // ED 9F BF is U+D7FF, the last character before the surrogates.
        if (b == 0xED) high_ = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        code_ = b & 0x07;
        need_ = 3;
        if (b == 0xF0) low_ = 0x90;
        // F4 8F BF BF is U+10FFFF, the highest code point.
        if (b == 0xF4) high_ = 0x8F;
    } else {
        took.kind = Kind::Bad;  // a stray continuation byte, C0, C1, F5..FF
    }
    return took;
}

std::u16string Utf8Decoder::Feed(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const Took took = Take(static_cast<unsigned char>(c));
        // The broken sequence stood before this byte, so its mark goes first: E2 82 41 gives
        // U+FFFD, then 'A'.
        if (took.broke) out += kReplacement;
        if (took.kind == Kind::Char) Append(out, took.code);
        if (took.kind == Kind::Bad) out += kReplacement;
    }
    return out;
}

std::u16string Utf8Decoder::Finish() {
    std::u16string out;
    if (need_ != 0) out += kReplacement;
    Reset();
    return out;
}

std::u16string Utf16FromUtf8(std::string_view bytes) {
    Utf8Decoder decoder;
    std::u16string text = decoder.Feed(bytes);
    return text + decoder.Finish();
}

std::optional<std::size_t> FirstInvalidUtf8(std::string_view bytes) {
    Utf8Decoder decoder;
    std::size_t start = 0;  // the lead byte of the sequence being read
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!decoder.Pending()) start = i;
        const Utf8Decoder::Took took = decoder.Take(static_cast<unsigned char>(bytes[i]));
        // Tested before Bad, since the earlier fault counts: for E2 82 FF the answer is 0, not 2.
        if (took.broke) return start;
        if (took.kind == Utf8Decoder::Kind::Bad) return i;
    }
    if (decoder.Pending()) return start;
    return std::nullopt;
}

namespace {

// The tree's one UTF-8 encoder; the two callers differ only in what a
// surrogate without its pair becomes.
std::string EncodeUtf8(std::u16string_view text, bool keep_lone_surrogates) {
    std::string out;
    out.reserve(text.size());
    auto put = [&out](unsigned v) { out.push_back(static_cast<char>(v)); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The ++i consumes the low half,
            // which would otherwise be encoded again by itself.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF && !keep_lone_surrogates) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 | (c >> 6));
            put(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // A lone surrogate that was kept also comes through here: D800 becomes ED A0 80.
            put(0xE0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        } else {
            put(0xF0 | (c >> 18));
            put(0x80 | ((c >> 12) & 0x3F));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

std::string Utf8FromUtf16(std::u16string_view text) { return EncodeUtf8(text, false); }

std::string Utf8KeepingLoneSurrogates(std::u16string_view text) { return EncodeUtf8(text, true); }

}  // namespace pcpos::unicode
