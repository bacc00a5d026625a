// The frame decoder against arbitrary bytes arriving in arbitrary pieces.
//
// Input layout: byte 0 picks how many cut points follow (0..7), each next byte
// is the length of one piece; the rest is the byte stream. So every seed can
// be replayed split at chosen places.
//
// Properties: never crashes and throws nothing but ProtocolError; once it has
// thrown it stays poisoned; every message it returns survives
// encode -> decode unchanged, and can be described and traced.
#include "protocol/Protocol.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace proto = pcpos::protocol;

namespace {

void check_round_trip(const proto::Message& m) {
  (void)proto::describe(m);
  (void)proto::to_json_line(m);
  std::vector<std::uint8_t> frame;
  try {
    frame = proto::encode(m);
  } catch (const proto::ProtocolError&) {
    // Re-encoding can only grow past the limit (escapes); nothing else may fail.
    if (proto::encode_payload(m).size() <= proto::kMaxFrame) std::abort();
    return;
  }
  proto::FrameDecoder again;
  again.feed(frame);
  auto back = again.next();
  if (!back || !(*back == m) || again.buffered() != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t cuts = data[0] % 8;
  if (size < 1 + cuts) return 0;
  std::vector<std::size_t> pieces(data + 1, data + 1 + cuts);
  const std::uint8_t* stream = data + 1 + cuts;
  std::size_t left = size - 1 - cuts;

  proto::FrameDecoder decoder;
  bool failed = false;
  auto drain = [&] {
    for (;;) {
      try {
        auto m = decoder.next();
        if (failed) std::abort();  // a poisoned decoder returned
        if (!m) return;
        check_round_trip(*m);
      } catch (const proto::ProtocolError&) {
        if (!decoder.poisoned()) std::abort();
        failed = true;
        return;
      }
    }
  };

  for (std::size_t piece : pieces) {
    const std::size_t n = piece < left ? piece : left;
    decoder.feed(stream, n);
    stream += n;
    left -= n;
    drain();
  }
  decoder.feed(stream, left);
  drain();
  if (failed) {
    // Still poisoned, whatever comes next.
    const std::uint8_t ping[] = {0, 0, 0, 2, '{', '}'};
    decoder.feed(ping, sizeof ping);
    try {
      decoder.next();
      std::abort();
    } catch (const proto::ProtocolError&) {
    }
  }
  return 0;
}
