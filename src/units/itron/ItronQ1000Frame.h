// The Itron Q1000 framing: flags, escapes, CRC-16/CMS and the control byte.
// Framing only; what the data of an answer mean is ItronQ1000Answers'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/ByteString.h"

namespace vexor::itron {

inline constexpr std::uint8_t kStartFlag = 0x7F;
inline constexpr std::uint8_t kEndFlag = 0x7E;
inline constexpr std::uint8_t kEscape = 0x7D;
inline constexpr std::uint8_t kFrameHead = 0xFE;
// The frame under construction, the receiver's frame and an answer's data
// never exceed this; anything longer is a failed answer.
inline constexpr std::size_t kBufferBytes = 1024;

// Control bytes.
inline constexpr std::uint8_t kConnectRequest = 0xF4;
inline constexpr std::uint8_t kConnectAck = 0xCE;
inline constexpr std::uint8_t kUnnumbered = 0xC8;
inline constexpr std::uint8_t kLastFrameBit = 0x08;

enum class FrameKind : std::uint8_t {
  ConnectRequest = 0,
  ConnectAck = 1,
  ReceiveAck = 2,
  Reject = 3,
  Numbered = 4,
  Unnumbered = 5,
};

// The control byte of a kind with the unit's two 3-bit sequence numbers.
std::uint8_t ControlByte(FrameKind kind, std::uint8_t sendSequence, std::uint8_t receiveSequence);

// The whole frame, start flag to end flag; data only for the two information
// kinds. Nothing when the frame would not fit the buffer.
std::optional<ByteString> FrameBuild(std::uint8_t address, std::uint8_t control, std::string_view data);

// Whether a response ends with an end flag that is not itself escaped (the
// run of escapes right before it has even length).
bool ResponseEnded(std::string_view response);

struct Frame {
  std::uint8_t Address = 0;
  std::uint8_t Control = 0;
  ByteString Data;
};

enum class ExtractFault {
  None,
  Crc,       // a frame whose CRC over its bytes and CRC is not 0
  Short,     // an end flag after fewer bytes than head, address, control and CRC
  Oversize,  // a frame longer than the buffer
};

struct Extracted {
  std::vector<Frame> Frames;
  ExtractFault Fault = ExtractFault::None;
  bool ok() const { return Fault == ExtractFault::None; }
};

// The frames completed in a response, in arrival order, unescaped. A start
// flag restarts the frame; bytes after the last end flag are left out. The
// first faulty frame stops the extraction.
Extracted ExtractFrames(std::string_view response);

}  // namespace vexor::itron
