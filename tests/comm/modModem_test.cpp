// Modem reply recognition and the dial-number check.
#include "comm/modModem.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

// Feeds whole receive buffers to ModemReply, with look choosing which replies count: BUSY ends a
// dial but means nothing while watching for carrier loss. A word without its CR LF yields None, so
// "CONNECT 9600/ARQ" is reported only once the rest of its line is in.
TEST(ModemReply, RecognisesRepliesOnlyAtTheirLineEnd) {
  using K = ModemReplyKind;
  using L = ModemLookFor;
  struct Case {
    std::string bytes;
    L look;
    K want;
  };
  const Case cases[] = {
      {"ATE0\r\r\nOK\r\n", L::Ok, K::Ok},
      {"OK", L::Ok, K::None},
      {"OK\r", L::Ok, K::None},
      {"ok\r\n", L::Ok, K::None},
      {"\r\nCONNECT 9600/ARQ", L::DialResult, K::None},
      {"\r\nCONNECT 9600/ARQ\r\n", L::DialResult, K::Connect},
      {"\r\nCONNECT\r\n", L::DialResult, K::Connect},
      // A connect reply wins over anything before it.
      {"RING\r\n\r\nCONNECT 2400\r\n", L::DialResult, K::Connect},
      {"\r\nNO DIALTONE\r\n", L::DialResult, K::NoDialtone},
      {"\r\nBUSY\r\n", L::DialResult, K::Busy},
      {"\r\nNO ANSWER\r\n", L::DialResult, K::NoAnswer},
      {"\r\nNO CARRIER\r\n", L::DialResult, K::NoCarrier},
      {"\r\nRING\r\n", L::DialResult, K::Ring},
      {"\r\nERROR\r\n", L::DialResult, K::Error},
      // Fixed order: NO DIALTONE before BUSY, whatever came first.
      {"BUSY\r\nNO DIALTONE\r\n", L::DialResult, K::NoDialtone},
      {"BUSY", L::DialResult, K::None},
      {"\x01\x03NO CARRIER\r\n", L::CarrierLoss, K::NoCarrier},
      {"NO CARRIER\r", L::CarrierLoss, K::None},
      {"BUSY\r\n", L::CarrierLoss, K::None},
      // A word split by noise and completed later.
      {"NO CARR\r\nNO CARRIER\r\n", L::CarrierLoss, K::NoCarrier},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(ModemReply(c.bytes, c.look), c.want);
  }
}

// Parentheses and hyphens are dropped, letters upper-cased and inner blanks kept, so "(011)
// 5555-1234" becomes "011 55551234". A character such as x, CR, semicolon or 0x80 refuses the
// whole number instead of being removed, since dialling what remains could reach a wrong number.
TEST(ModemDialString, KeepsDialCharactersAndRefusesCommands) {
  struct Case {
    std::string in;
    std::optional<std::string> want;
  };
  // The limit of 20 counts what is left: 21 characters with one hyphen pass as 20 digits, while 21
  // digits are refused. Blanks alone are refused like an empty string.
  const Case cases[] = {
      {"0xx11 5555-1234", std::nullopt},
      {"(011) 5555-1234", "011 55551234"},
      {"t9,w0800*123#", "T9,W0800*123#"},
      {"+55 11 5555 1234", "+55 11 5555 1234"},
      {"P!@", "P!@"},
      {"5551234\rATH", std::nullopt},
      {"5551234;ATZ", std::nullopt},
      {"5551234\n", std::nullopt},
      {"555\x80", std::nullopt},
      {"123456789012345678901", std::nullopt},
      {"1234567890-1234567890", "12345678901234567890"},
      {"", std::nullopt},
      {"  ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ModemDialString(c.in), c.want);
  }
}

}  // namespace
}  // namespace vexor
