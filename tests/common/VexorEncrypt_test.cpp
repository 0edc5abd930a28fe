/*
 * Exercises a scrambling chain in which bytes become hexadecimal digits, the digits are scrambled
 * under a key from 0 to 99, and the key's own two digits can frame the result so that decoding
 * needs no separate key. It also covers the packing of NUL runs, with or without Base64 around it.
 * Malformed digits and bad key frames come back as an empty string.
 */
#include "common/VexorEncrypt.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "common/Tick.h"
#include "common/moduleCRC16.h"

namespace vexor {
namespace {

using E = VexorEncrypt;

std::string AllBytes() {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  return all;
}

TEST(VexorEncrypt, Nibbles) {
  EXPECT_EQ(E::CoerceBytesToNibles(Bytes({0, 10, 255})), "000AFF");
  EXPECT_EQ(E::CoerceNiblesToBytes("000AFF"), Bytes({0, 10, 255}));
  EXPECT_EQ(E::CoerceNiblesToBytes("000aff"), Bytes({0, 10, 255}));
  // The unpaired last digit is dropped: 00 and 0A make bytes, the F does not.
  EXPECT_EQ(E::CoerceNiblesToBytes("000AF"), Bytes({0, 10}));
  EXPECT_EQ(E::CoerceNiblesToBytes("00G0"), "");
  EXPECT_EQ(E::CoerceNiblesToBytes("0 "), "");
  EXPECT_EQ(E::CoerceNiblesToBytes(E::CoerceBytesToNibles(AllBytes())), AllBytes());
}

TEST(VexorEncrypt, KeyDigitsFrameTheScrambledText) {
  const std::string hex = E::CoerceBytesToNibles("segredo");
  const std::string k58 = E::EncodeMessage(hex, 58, true);
  ASSERT_EQ(k58.size(), hex.size() + 2);
  // The units digit goes in front and the tens digit at the back, so 58 gives 8...5 and 7 gives
  // 7...0.
  EXPECT_EQ(k58.front(), '8');
  EXPECT_EQ(k58.back(), '5');
  const std::string k7 = E::EncodeMessage(hex, 7, true);
  EXPECT_EQ(k7.front(), '7');
  EXPECT_EQ(k7.back(), '0');
  EXPECT_EQ(E::EncodeMessage(hex, 158, true), k58);  // only the key modulo 100 counts
  for (char c : k58.substr(1, k58.size() - 2)) EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'Z')) << c;

  const std::string empty = E::EncodeMessage("", 42, true);
  EXPECT_EQ(empty, "24");
  EXPECT_EQ(E::DecodeMessage(empty, true), "");
}

TEST(VexorEncrypt, ScramblingRoundTripsForEveryKey) {
  // Longer than the period, with every hexadecimal digit in many positions.
  const std::string hex = E::CoerceBytesToNibles(AllBytes()) + "0123456789ABCDEF";
  for (int key = 0; key < 100; ++key) {
    const std::string enc = E::EncodeMessage(hex, key, true);
    ASSERT_EQ(E::DecodeMessage(enc, true), hex) << "key " << key;
  }
  const std::string fixed = E::EncodeMessage(hex, std::nullopt, false);
  EXPECT_EQ(fixed.size(), hex.size());
  EXPECT_EQ(E::EncodeMessage(hex, 99, false), fixed);  // the key is ignored without appendKey
  EXPECT_EQ(E::DecodeMessage(fixed, false), hex);
  // Taking hex.size() characters from position 1 cuts off both key digits, so the scrambled bodies
  // themselves must differ.
  EXPECT_NE(E::EncodeMessage(hex, 12, true).substr(1, hex.size()),
            E::EncodeMessage(hex, 34, true).substr(1, hex.size()));
}

TEST(VexorEncrypt, KeyFromTickCountWhenNotGiven) {
  // The key is the tick modulo 100: 1234567 gives 67, framed as 7 in front and 6 behind.
  SetTickSource([] { return 1234567u; });
  const std::string enc = E::EncodeMessage("AB", std::nullopt, true);
  SetTickSource({});
  EXPECT_EQ(enc.front(), '7');
  EXPECT_EQ(enc.back(), '6');
  EXPECT_EQ(E::DecodeMessage(enc, true), "AB");
}

TEST(VexorEncrypt, DecodeRefusesMissingOrBadKeyDigits) {
  const std::string enc = E::EncodeMessage("4142", 31, true);
  EXPECT_EQ(E::DecodeMessage("", true), "");
  // Valid key digits with nothing between them decode to an empty text, the same answer as a
  // refusal.
  EXPECT_EQ(E::DecodeMessage("12", true), "");
  EXPECT_EQ(E::DecodeMessage("A" + enc.substr(1), true), "");
  EXPECT_EQ(E::DecodeMessage(enc.substr(0, enc.size() - 1) + "x", true), "");
  EXPECT_EQ(E::DecodeMessage("", false), "");
}

TEST(VexorEncrypt, SealedStatisticsSurviveTheStoredForm) {
  // How the web statistics are kept: text + CRC, hexadecimal, scrambled.
  const std::string text = "Estatísticas 123";
  const std::string stored = E::EncodeMessage(E::CoerceBytesToNibles(text + Crc16ModbusString(text)), 5, true);
  const std::string back = E::CoerceNiblesToBytes(E::DecodeMessage(stored, true));
  // A CRC taken over the text and its own CRC comes to zero, which shows that both survived.
  EXPECT_EQ(Crc16ModbusString(back), Bytes({0, 0}));
  EXPECT_EQ(back.substr(0, back.size() - 2), text);
}

TEST(VexorEncrypt, PackingNulRuns) {
  const std::string nul300 = "a" + std::string(300, '\0') + "b";
  // A run becomes NUL plus a count byte, where a count of 0 stands for 256. The 300 NULs are 256 +
  // 44, hence the pairs 0,0 and 0,44.
  EXPECT_EQ(E::MessageCompress(nul300, false), "a" + Bytes({0, 0, 0, 44}) + "b");
  EXPECT_EQ(E::MessageExtract(E::MessageCompress(nul300, false), false), nul300);
  EXPECT_EQ(E::MessageCompress(std::string("xy\0", 3), false), "xy" + Bytes({0, 1}));
  EXPECT_EQ(E::MessageCompress(std::string(256, '\0'), false), Bytes({0, 0}));
  EXPECT_EQ(E::MessageCompress(std::string(257, '\0'), false), Bytes({0, 0, 0, 1}));
  EXPECT_EQ(E::MessageExtract("ab" + Bytes({0}), false), "ab");  // a NUL lacking its count

  // The second AllBytes starts with a NUL, so the run is 601 long and packs as 256 + 256 + 89.
  const std::string mixed = AllBytes() + std::string(600, '\0') + AllBytes();
  const std::string packed = E::MessageCompress(mixed, true);
  EXPECT_EQ(packed.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(Base64Decode(packed), E::MessageCompress(mixed, false));
  EXPECT_EQ(E::MessageExtract(packed, true), mixed);
}

}  // namespace
}  // namespace vexor
