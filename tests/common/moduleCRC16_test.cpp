/*
 * Checks two CRC-16 routines and the Base64 codec against known values and edge cases. The Modbus
 * routine returns a number with the register's bytes exchanged, and its string form returns the
 * same two bytes low byte first, ready to append to a frame. Both are compared with a plain
 * bitwise model over many offsets and lengths. The two CRC families read their range arguments
 * differently, which the range and count cases pin down.
 */
#include "common/moduleCRC16.h"

#include <gtest/gtest.h>

#include <string>

namespace vexor {
namespace {

const std::string kCheck = "123456789";

// Plain bitwise reference, independent of the tables.
std::uint16_t BitwiseModbus(std::string_view s, std::uint16_t crc) {
  for (unsigned char b : s) {
    // Bytes enter at the low end and the register shifts right, so 0xA001 is the polynomial 0x8005
    // with its bits reversed.
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// Exchanges the two bytes, as Crc16Modbus does in its result: 0x4B37 becomes 0x374B.
int Swapped(std::uint16_t v) { return ((v & 0xFF) << 8) | (v >> 8); }

TEST(Crc16, PublishedCheckValues) {
  EXPECT_EQ(Crc16Modbus(kCheck, 0, -1, 255), Swapped(0x4B37));  // CRC-16/MODBUS
  EXPECT_EQ(Crc16Modbus(kCheck, 0, -1, 0), Swapped(0xBB3D));    // CRC-16/ARC
  EXPECT_EQ(Crc16Poly8005(kCheck, 0, 9, 0xFFFF), 0xAEE7);       // CRC-16/CMS
  EXPECT_EQ(Crc16ModbusString(kCheck, 0, 255), Bytes({0x37, 0x4B}));
}

TEST(Crc16, FrameWithItsCrcChecksToZero) {
  EXPECT_EQ(Crc16Modbus(kCheck + Bytes({0x37, 0x4B})), 0);
  EXPECT_EQ(Crc16ModbusString(kCheck + Crc16ModbusString(kCheck)), Bytes({0, 0}));
  const std::int32_t cms = Crc16Poly8005(kCheck, 0, 9);
  std::string framed = kCheck;
  // This CRC is appended high byte first, unlike the Modbus one. The frame is then 9 + 2 = 11
  // bytes, the count passed below.
  PutU16BE(framed, static_cast<std::uint16_t>(cms));
  EXPECT_EQ(Crc16Poly8005(framed, 0, 11), 0);
}

TEST(Crc16, ModbusRangeRules) {
  const std::string ten = "0123456789";
  const int whole = Swapped(BitwiseModbus(ten, 0xFFFF));
  // The third argument is the index of the last byte, inclusive, so 0 to 3 covers "0123". From 0,
  // both -1 and an index past the end take all ten bytes.
  EXPECT_EQ(Crc16Modbus(ten, 0, -1), whole);
  EXPECT_EQ(Crc16Modbus(ten, 0, 9), whole);
  EXPECT_EQ(Crc16Modbus(ten, 0, 1000), whole);
  EXPECT_EQ(Crc16Modbus(ten, 0, 3), Swapped(BitwiseModbus("0123", 0xFFFF)));
  EXPECT_EQ(Crc16Modbus(ten, 2, 5), Swapped(BitwiseModbus("2345", 0xFFFF)));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Crc16Modbus(ten, i, i), Swapped(BitwiseModbus(ten.substr(i, 1), 0xFFFF))) << i;
  }
  // No bytes gives -1, which no 16-bit CRC can equal. The string form returns its untouched seed,
  // FF FF, instead.
  EXPECT_EQ(Crc16Modbus(""), -1);
  // Two bytes, both register bytes from the data.
  EXPECT_EQ(Crc16Modbus(Bytes({0x01, 0x03}), 0, -1, 0), Swapped(BitwiseModbus(Bytes({0x01, 0x03}), 0)));
}

TEST(Crc16, AgreesWithBitwiseForEveryLengthAndOffset) {
  std::string data;
  // The step 37 is odd, so no byte value repeats within the 80 and a wrong offset meets different
  // data.
  for (int i = 0; i < 80; ++i) data.push_back(static_cast<char>(i * 37 + 11));
  for (std::size_t off = 0; off < 9; ++off) {
    for (std::size_t len = 1; off + len <= data.size(); ++len) {
      const std::string_view part = std::string_view(data).substr(off, len);
      const auto last = static_cast<std::int32_t>(off + len - 1);
      for (int init : {0, 255}) {
        // The one-byte seed fills both halves of the register: 255 * 257 = 0xFFFF, and 0 stays 0.
        const std::uint16_t ref = BitwiseModbus(part, static_cast<std::uint16_t>(init * 257));
        ASSERT_EQ(Crc16Modbus(data, static_cast<std::int32_t>(off), last, static_cast<std::uint8_t>(init)),
                  Swapped(ref))
            << off << "+" << len;
        ASSERT_EQ(Crc16ModbusString(part, 0, static_cast<std::uint8_t>(init)), Bytes({ref & 0xFF, ref >> 8}));
      }
    }
  }
}

TEST(Crc16, ModbusStringCountRules) {
  EXPECT_EQ(Crc16ModbusString(kCheck, 4), Crc16ModbusString("1234"));
  EXPECT_EQ(Crc16ModbusString(kCheck, 20), Crc16ModbusString(kCheck));
  // A negative count takes the whole text, as the default does, and a count past the end is
  // clipped.
  EXPECT_EQ(Crc16ModbusString(kCheck, -3), Crc16ModbusString(kCheck));
  EXPECT_EQ(Crc16ModbusString(""), Bytes({0xFF, 0xFF}));
  // Read high-first, the two characters equal the array routine's number.
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(GetU16BE(Crc16ModbusString(all), 0), Crc16Modbus(all));
  EXPECT_EQ(GetU16BE(Crc16ModbusString("x"), 0), Crc16Modbus("x"));
}

TEST(Crc16, Poly8005CountRules) {
  // Here a count of zero or less takes nothing and returns the seed, whereas the Modbus string
  // form would take everything.
  EXPECT_EQ(Crc16Poly8005(kCheck, 0, 0), 0xFFFF);
  EXPECT_EQ(Crc16Poly8005(kCheck, 0, -5, 0x1234), 0x1234);
  EXPECT_EQ(Crc16Poly8005("xx" + kCheck, 2, 9), 0xAEE7);
  EXPECT_EQ(Crc16Poly8005(kCheck, 0, 50), 0xAEE7);  // clipped to the bytes present
  EXPECT_EQ(Crc16Poly8005("9", 0, 1), Crc16Poly8005(kCheck, 8, 1));
}

TEST(Base64, Rfc4648Vectors) {
  const struct {
    const char* plain;
    const char* coded;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.plain, false), c.coded);
    EXPECT_EQ(Base64Encode(c.plain, true), c.coded);
    EXPECT_EQ(Base64Decode(c.coded), c.plain);
  }
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Base64Decode(Base64Encode(all, true)), all);
  // FB FF splits into the six-bit values 62, 63 and 60, which reaches the last two characters of
  // the alphabet.
  EXPECT_EQ(Base64Encode(Bytes({0xFB, 0xFF}), false), "+/8=");
}

TEST(Base64, LineBreaksEvery57Bytes) {
  const std::string enc57 = Base64Encode(std::string(57, 'a'), true);
  ASSERT_EQ(enc57.size(), 78u);
  // 57 bytes make exactly 76 characters, and a full line gets its CR LF even when nothing follows
  // it.
  EXPECT_EQ(enc57.substr(76), "\r\n");
  EXPECT_EQ(enc57.find('='), std::string::npos);

  const std::string enc58 = Base64Encode(std::string(58, 'a'), true);
  // 76 + 2 + 4 = 82: the short last line ends without a break.
  EXPECT_EQ(enc58.size(), 82u);
  EXPECT_EQ(enc58.substr(76, 2), "\r\n");
  EXPECT_EQ(enc58.substr(80), "==");

  const std::string enc114 = Base64Encode(std::string(114, 'a'), true);
  EXPECT_EQ(enc114.size(), 156u);
  EXPECT_EQ(enc114.substr(76, 2), "\r\n");
  EXPECT_EQ(enc114.substr(154), "\r\n");
  EXPECT_EQ(Base64Encode(std::string(200, 'a'), false).find_first_of("\r\n"), std::string::npos);
}

TEST(Base64, DecodeRules) {
  const struct {
    std::string coded;
    std::string plain;
  } cases[] = {
      {"Zm9vYmFy", "foobar"},
      {"Zm9v\r\nYmFy", "foobar"},  // CR LF pairs are dropped
      {"Zm9v\nYmFy", ""},          // a lone LF is outside the alphabet
      {"Zm9v\rYmFy", ""},
      {"Zm9v\r\r\nYmFy", ""},  // the first CR stays
      {"Zg==", "f"},
      {"Zg", "f"},  // padding is not required
      {"Zm8", "fo"},
      {"Zg==Zm9v", "f"},  // everything after the first "=" is ignored
      {"Zg=*", "f"},
      {"Z", ""},
      {"Zm9vY", "foo"},
      {"Zm 9v", ""},
      {"Zm-9", ""},
      {"Zm_9", ""},
      {"=", ""},
  };
  // Invalid input gives an empty result for the whole text. A single leftover character carries
  // six bits, too few for a byte, so it is dropped: "Zm9vY" still gives "foo".
  for (const auto& c : cases) EXPECT_EQ(Base64Decode(c.coded), c.plain) << c.coded;
}

}  // namespace
}  // namespace vexor
