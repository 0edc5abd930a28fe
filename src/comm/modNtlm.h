// Digests, DES, the password hashes and the NTLM messages for proxy and
// server authentication.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/ByteString.h"

namespace vexor {

// RFC 1320; 16 bytes, the first word's low byte first.
ByteString MD4(std::string_view message);
// RFC 1321.
ByteString MD5(std::string_view message);
// RFC 2104 over MD5.
ByteString HmacMd5(std::string_view key, std::string_view data);

// One 8-byte block under a 7-byte key (56 key bits, most significant bit of
// the first byte first; the parity bits of the 8-byte form are added here).
ByteString DesEncrypt(std::string_view block, std::string_view key7);
// The same with a standard 8-byte key whose parity bits are ignored.
ByteString DesEncrypt64(std::string_view block, std::string_view key8);

// 21 bytes: two DES blocks of the LM constant under the upper-cased password
// (Windows-1252, cut to 14 bytes), then 5 zero bytes. Password in UTF-8.
ByteString LmHash(std::string_view password);
// 21 bytes: MD4 of the UTF-16LE password, then 5 zero bytes.
ByteString NtHash(std::string_view password);
// 24 bytes: the challenge under the three 7-byte keys of a 21-byte hash.
ByteString NtlmV1Response(std::string_view hash21, std::string_view serverChallenge);

// HMAC-MD5 under the NT hash (its first 16 bytes) of the upper-cased user and
// the domain in UTF-16LE.
ByteString NtOwfV2(std::string_view ntHash, std::string_view user, std::string_view domain);
// 24 bytes: the proof over both challenges and the client challenge.
ByteString LmV2Response(std::string_view ntOwfV2, std::string_view serverChallenge, std::string_view clientChallenge);
// The blob whose HMAC is the NT proof: version, time (100 ns since 1601,
// little-endian), client challenge and the target information.
ByteString NtlmV2Blob(std::uint64_t timestamp, std::string_view clientChallenge, std::string_view targetInfo);
// NTProofStr (16 bytes) followed by the blob.
ByteString NtlmV2Response(std::string_view ntOwfV2, std::string_view serverChallenge, std::string_view blob);

// What the client reads of a challenge (type 2) message.
struct NtlmChallenge {
  std::uint32_t Flags = 0;
  ByteString ServerChallenge;  // 8 bytes
  ByteString TargetInfo;       // AV pairs, may be empty
  // MsvAvTimestamp of the target information, when the server sent one.
  std::optional<std::uint64_t> Timestamp;
};
// Nothing for anything but a well-formed type 2 message.
std::optional<NtlmChallenge> ReadNtlmChallenge(std::string_view message);

inline constexpr std::uint32_t kNtlmNegotiateUnicode = 0x00000001;
inline constexpr std::uint32_t kNtlmNegotiateOem = 0x00000002;

// The type 1 message (raw bytes); names in Windows-1252 from UTF-8. Nothing
// when a name does not fit its 16-bit field.
std::optional<ByteString> NtlmNegotiateMessage(std::string_view domain, std::string_view workstation);

struct NtlmCredentials {
  std::string UserName;     // UTF-8
  std::string Domain;       // UTF-8
  std::string Workstation;  // UTF-8
  ByteString NtHash;        // NtHash of the password (21 bytes)
};
// The type 3 message (raw bytes) with NTLMv2 responses and a zeroed LM
// response; names in UTF-16LE when the challenge offers Unicode, else in
// Windows-1252, and the flags say which. Nothing when a hash is missing or
// the message would not fit its 16-bit fields.
std::optional<ByteString> NtlmAuthenticateMessage(const NtlmChallenge& challenge, const NtlmCredentials& creds,
                                                  std::string_view clientChallenge, std::uint64_t timestamp);

// 100 ns intervals since 1601-01-01 UTC, now.
std::uint64_t NtlmTimestampNow();
// 8 bytes from the system's random source.
ByteString NtlmClientChallenge();

// UTF-8 to UTF-16LE; malformed bytes become "?".
ByteString Utf8ToUtf16Le(std::string_view utf8);

}  // namespace vexor
