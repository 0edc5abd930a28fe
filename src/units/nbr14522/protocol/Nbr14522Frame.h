// NBR 14522 command frames and answer blocks, the reader serial every frame
// carries and the hexadecimal text in which answers are stored. Shared by the
// meter driver, its file writers and the condominium meter driver.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/ByteString.h"

namespace vexor::nbr14522 {

inline constexpr std::size_t kFrameLength = 66;
inline constexpr std::size_t kBlockLength = 258;
inline constexpr std::size_t kEloEnvelopeLength = 70;
inline constexpr std::size_t kEloSelectionLength = 6;
inline constexpr std::size_t kAddressedFrameLength = 68;
inline constexpr std::size_t kAddressedAnswerLength = 260;
inline constexpr std::size_t kSerialAddressedFrameLength = 71;
// Hex digits of one stored block.
inline constexpr std::size_t kBlockTextLength = 2 * kBlockLength;

inline constexpr std::uint8_t kEnq = 0x05;
inline constexpr std::uint8_t kEot = 0x04;
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kNak = 0x15;
inline constexpr std::uint8_t kWait = 0x10;

// Three BCD bytes, the six digits most significant first.
using ReaderSerial = std::array<std::uint8_t, 3>;

// The reader serial of a volume serial number given as hexadecimal digits
// (the last eight count; unreadable: "00000000"): the last six decimal
// digits of the volume serial read as an unsigned number.
ReaderSerial ReaderSerialFromVolume(std::string_view volumeSerial);

// The reader serial of the run: computed from `volumeSerial()` at the first
// call and kept, so every frame of the run carries the same three bytes.
class ReaderSerialOnce {
 public:
  const ReaderSerial& Get(const std::function<std::string()>& volumeSerial);

 private:
  std::optional<ReaderSerial> serial_;
};

// Writes the run's reader serial (the process-wide ReaderSerialOnce) at
// array[index .. index + 2]; false, and nothing written, when it does not fit.
[[nodiscard]] bool PutReaderSerial(ByteString& array, std::size_t index,
                                   const std::function<std::string()>& volumeSerial);

// True for the commands whose answers come in numbered blocks.
constexpr bool IsMassMemoryCommand(std::uint8_t code) { return code == 0x26 || code == 0x27 || code == 0x52; }

// The 66-byte command frame: CRC-16/ARC of bytes 0..63 in 64..65, low byte first.
ByteString BuildFrame14522(std::uint8_t command, std::uint8_t p1, std::uint8_t p2, const ReaderSerial& serial);
// The Elo converter selection of an address (1 to 255).
ByteString BuildEloSelection(std::uint8_t address);
// The 70-byte envelope around the command frame.
ByteString BuildFrameElo(std::uint8_t command, std::uint8_t p1, std::uint8_t p2, const ReaderSerial& serial);
// The 68-byte addressed request: the address (0 to 99) as two BCD digits,
// 0x99, the frame's first 64 bytes and a CRC-16/MODBUS of bytes 0..65.
ByteString BuildFrameLandisGyr(std::uint8_t address, std::uint8_t command, std::uint8_t p1, std::uint8_t p2,
                               const ReaderSerial& serial);
// The 71-byte request addressed by a meter's serial number (its last eight
// decimal digits as four BCD bytes after 0x99), the command frame's first
// 64 bytes following, CRC-16/ARC of bytes 5..68 in 69..70.
ByteString BuildFrameSerialAddressed(std::uint32_t meterSerial, std::uint8_t command, std::uint8_t p1,
                                     std::uint8_t p2, const ReaderSerial& serial);

// CRC-16/ARC over a whole block that ends with its own CRC is 0.
bool BlockCrcOk(std::string_view block);

// Digits of BCD bytes; nothing when a nibble is not a decimal digit.
std::optional<std::uint64_t> BcdNumber(std::string_view bytes, std::size_t index, std::size_t count);
// The meter serial number of a block (bytes 1..4).
inline std::optional<std::uint64_t> BlockSerial(std::string_view block) { return BcdNumber(block, 1, 4); }
// The block number of a mass-memory block (bytes 5..6).
inline std::optional<std::uint64_t> BlockNumber(std::string_view block) { return BcdNumber(block, 5, 2); }

// Two upper-case hexadecimal digits a byte, in byte order.
std::string AnswerToHex(std::string_view bytes);
// The bytes of such a text (either case); nothing for an odd length or a
// character that is not a hexadecimal digit.
std::optional<ByteString> AnswerFromHex(std::string_view text);

}  // namespace vexor::nbr14522
