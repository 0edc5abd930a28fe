// The Itron Q1000 framing.
#include "units/itron/ItronQ1000Frame.h"

#include <array>
#include <cstring>

#include "common/moduleCRC16.h"

namespace vexor::itron {


// Sequence numbers are cut to three bits. A numbered frame has the send number in bits 4 to 6, the
// last-frame bit, and the receive number in the low bits: 2 and 7 give 2 × 16 + 8 + 7 = 0x2F. Its
// top bit stays clear, which tells it from the other kinds.
std::uint8_t ControlByte(FrameKind kind, std::uint8_t sendSequence, std::uint8_t receiveSequence) {
  const auto s = static_cast<std::uint8_t>(sendSequence & 7);
  const auto r = static_cast<std::uint8_t>(receiveSequence & 7);
  switch (kind) {
    case FrameKind::ConnectRequest: return kConnectRequest;
    case FrameKind::ConnectAck: return kConnectAck;
    case FrameKind::ReceiveAck: return static_cast<std::uint8_t>(0x88 + r);
    case FrameKind::Reject: return static_cast<std::uint8_t>(0x98 + r);
    case FrameKind::Numbered: return static_cast<std::uint8_t>(s * 16 + 8 + r);
    case FrameKind::Unnumbered: return kUnnumbered;
  }
  return kUnnumbered;
}

std::optional<ByteString> FrameBuild(std::uint8_t address, std::uint8_t control, std::string_view data) {
  // The five bytes are head, address, control and the two of the CRC, so at most 1019 bytes of
  // data fit.
  if (data.size() + 5 > kBufferBytes) return std::nullopt;
  ByteString raw;
  raw.reserve(data.size() + 5);
  PutU8(raw, kFrameHead);
  PutU8(raw, address);
  PutU8(raw, control);
  raw.append(data);
  // Computed before escaping, because the receiver removes the escapes before it checks.
  PutU16BE(raw, static_cast<std::uint16_t>(Crc16Poly8005(raw, 0, static_cast<std::int32_t>(raw.size()))));
  ByteString out;
  // Room for the worst case, with each byte escaped, and the two flags.
  out.reserve(raw.size() * 2 + 2);
  PutU8(out, kStartFlag);
  for (char c : raw) {
    const auto b = static_cast<std::uint8_t>(c);
    // The escaped byte itself is unchanged: 0x7E goes out as 0x7D 0x7E.
    if (b == kStartFlag || b == kEndFlag || b == kEscape) PutU8(out, kEscape);
    out.push_back(c);
  }
  PutU8(out, kEndFlag);
  return out;
}

bool ResponseEnded(std::string_view response) {
  if (response.empty() || ByteAt(response, response.size() - 1) != kEndFlag) return false;
  std::size_t run = 0;
  // Escapes pair up from the left: 7D 7E is an escaped data byte (run 1), 7D 7D 7E an escaped
  // escape and a true end (run 2).
  for (std::size_t i = response.size() - 1; i-- > 0 && ByteAt(response, i) == kEscape;) ++run;
  return run % 2 == 0;
}

Extracted ExtractFrames(std::string_view response) {
  Extracted out;
  std::array<char, kBufferBytes> frame;
  std::size_t length = 0;
  bool escaped = false;
  bool overflow = false;
  // Excess bytes are dropped and remembered; the fault is raised only at the end flag, and a new
  // start flag clears it.
  const auto store = [&](const char* from, std::size_t count) {
    const std::size_t room = kBufferBytes - length;
    if (count > room) {
      overflow = true;
      count = room;
    }
    std::memcpy(frame.data() + length, from, count);
    length += count;
  };
  const char* p = response.data();
  const char* const end = p + response.size();
  while (p < end) {
    if (!escaped) {
      // Runs of plain bytes (anything but 0x7D to 0x7F) go in at once.
      const auto* q = reinterpret_cast<const std::uint8_t*>(p);
      const auto* const stop = reinterpret_cast<const std::uint8_t*>(end);
      while (q != stop && (*q < kEscape || *q > kStartFlag)) ++q;
      const auto* next = reinterpret_cast<const char*>(q);
      if (next != p) {
        store(p, static_cast<std::size_t>(next - p));
        p = next;
        continue;
      }
    }
    const char c = *p++;
    const auto b = static_cast<std::uint8_t>(c);
    // After an escape even a flag value is plain data.
    if (escaped && b != kEscape) {
      store(&c, 1);
      escaped = false;
      continue;
    }
    switch (b) {
      case kStartFlag:
        length = 0;
        overflow = false;
        break;
      case kEndFlag: {
        if (overflow) {
          out.Fault = ExtractFault::Oversize;
          return out;
        }
        if (length < 5) {
          out.Fault = ExtractFault::Short;
          return out;
        }
        const std::string_view f(frame.data(), length);
        // The CRC taken over the frame and its own CRC bytes is 0 for an intact frame.
        if (Crc16Poly8005(f, 0, static_cast<std::int32_t>(length)) != 0) {
          out.Fault = ExtractFault::Crc;
          return out;
        }
        // A frame of 9 bytes carries 4 of data: three come before them and two after.
        out.Frames.push_back(Frame{ByteAt(f, 1), ByteAt(f, 2), ByteString(f.substr(3, length - 5))});
        length = 0;
        break;
      }
      case kEscape:
        if (escaped) store(&c, 1);
        escaped = !escaped;
        break;
      default: store(&c, 1); break;
    }
  }
  return out;
}

}  // namespace vexor::itron
