/*
 * Decodes UTF-8 into UTF-16 byte by byte. The code bits gathered so far, the number of bytes still
 * due and the range allowed for the next byte survive between calls to Feed, so input may be cut
 * anywhere. Finish must follow the last Feed, or a sequence cut at the end goes unreported.
 */
#include "unicode/Utf8.h"

namespace pcpos::unicode {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

void Append(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // A surrogate pair carries 20 bits: U+1F600 less 0x10000 is 0xF600, whose upper part 0x3D
    // gives D83D and whose low ten bits 0x200 give DE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

}  // namespace

void Utf8Decoder::Bad(std::u16string& out) {
  out += kReplacement;
  need_ = 0;
  code_ = 0;
}

std::u16string Utf8Decoder::Feed(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (need_ != 0) {
      if (b >= low_ && b <= high_) {
        code_ = (code_ << 6) | (b & 0x3F);
        // Only the second byte can have a narrowed range; the bytes after it get the full one
        // back.
        low_ = 0x80;
        high_ = 0xBF;
        if (--need_ == 0) Append(out, code_);
        continue;
      }
      // The sequence broke off: it is one bad character, and this byte
      // starts afresh.
      Bad(out);
    }
    low_ = 0x80;
    high_ = 0xBF;
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
    } else if (b >= 0xC2 && b <= 0xDF) {
      code_ = b & 0x1F;
      need_ = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      code_ = b & 0x0F;
      need_ = 2;
      // The second byte's range rules out overlong forms and surrogates.
      if (b == 0xE0) low_ = 0xA0;
      if (b == 0xED) high_ = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      code_ = b & 0x07;
      need_ = 3;
      if (b == 0xF0) low_ = 0x90;
      if (b == 0xF4) high_ = 0x8F;
    } else {
      out += kReplacement;  // a stray continuation byte, C0, C1, F5..FF
    }
  }
  return out;
}

std::u16string Utf8Decoder::Finish() {
  std::u16string out;
  if (need_ != 0) Bad(out);
  low_ = 0x80;
  high_ = 0xBF;
  return out;
}

std::u16string Utf16FromUtf8(std::string_view bytes) {
  Utf8Decoder decoder;
  std::u16string text = decoder.Feed(bytes);
  return text + decoder.Finish();
}

}  // namespace pcpos::unicode
