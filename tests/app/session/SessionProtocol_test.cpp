/*
 * Checks the session protocol at the level of single bytes, without a driver or a network. An
 * answer passes CheckSessionAnswer first, which tests the envelope, and its payload then goes to
 * the reader for that request; requests are built and compared with expected bytes at fixed
 * offsets. The remaining tests cover the rules applied to what was read: version order, ranges for
 * interval and timeout, acceptable addresses, which permission records apply, and the status
 * texts.
 */
#include "app/session/SessionProtocol.h"

#include <gtest/gtest.h>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/LocaleInfo.h"
#include "common/moduleCRC16.h"
#include "session_answers.h"

namespace vexor::session {
namespace {

std::string Hex(std::string_view hex) { return CoerceHexToArray(hex).value(); }

TEST(SessionAnswer, DocumentedVector) {
  // Two count bytes (0005), the request code 01, sixteen identifier characters "0123456789ABCDEF",
  // a six-byte payload and two CRC bytes. The payload holds month, day, year from 2000, hour,
  // minute and second: 0a 0c 14 0e 0f 00 is 12 October 2020, 14:15:00.
  const std::string response = Hex("000501303132333435363738394142434445460a0c140e0f00abfb");
  const auto checked = CheckSessionAnswer(response, kSessionStart, test::kId);
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked->ServerCount, 5);
  const auto answer = ReadSessionAnswer(checked->Payload);
  ASSERT_TRUE(answer);
  EXPECT_DOUBLE_EQ(answer->ServerDate, DateTimeSerial(2020, 10, 12, 14, 15, 0));
}

TEST(SessionAnswer, EnvelopeFailuresStopBeforeThePayload) {
  const std::string good = test::Answer(kSettings, "payload", 5);
  std::string badCrc = good;
  // Count, code and identifier take 2 + 1 + 16 = 19 bytes, so byte 20 is the second payload
  // character. The CRC still belongs to the old payload.
  badCrc[20] ^= 1;
  std::string count = good;
  count[0] = '\xFF';  // outside the CRC
  // The cut answers of 10 and 3 bytes are shorter than the 21 bytes an envelope takes with no
  // payload at all, so they must be refused before any field is read.
  struct Case {
    std::string response;
    std::uint8_t code;
    bool ok;
  } cases[] = {
      {good, kSettings, true},
      {count, kSettings, true},
      {badCrc, kSettings, false},
      {good, kPendingActions, false},  // another request's echo
      {"", kSettings, false},
      {"Error! anything", kSettings, false},
      {good.substr(0, 10), kSettings, false},
      {good.substr(0, 3), kSettings, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckSessionAnswer(c.response, c.code, test::kId).has_value(), c.ok) << c.response.size();
}

TEST(SessionAnswer, InvalidServerDateIsMalformed) {
  // In turn: month 13, 30 February, hour 24, minute 60, year byte 100, and a date that lacks its
  // sixth byte.
  for (const char* hex : {"0d0c140e0f00", "021e140e0f00", "0a0c14180f00", "0a0c140e3c00", "0a0c640e0f00", "0a0c140e0f"})
    EXPECT_FALSE(ReadSessionAnswer(Hex(hex))) << hex;
  EXPECT_TRUE(ReadSessionAnswer(Hex("021d180e0f00")));  // 29 February 2024
}

TEST(SessionRequest, RevisionIsSplitIntoTwoBytes) {
  // 300 is 0x012C, so it needs the second byte; 162 (0xA2) fits in the last one and would not show
  // a lost high byte.
  const struct {
    int revision;
    const char* bytes;
  } cases[] = {{162, "000000a2"}, {300, "0000012c"}};
  for (const auto& c : cases) {
    const auto body = BuildSessionRequest(test::kId, {}, {0, 0, c.revision}, {});
    ASSERT_TRUE(body);
    // head, four empty owner texts, then the version bytes
    EXPECT_EQ(body->substr(21, 4), Hex(c.bytes)) << c.revision;
    // The sum is 88 and holds only while the owner texts are empty: each then takes just its
    // length byte.
    EXPECT_EQ(body->size(), 17u + 4 + 4 + 1 + 16 + 6 + 40);
  }
}

TEST(SessionRequest, TextsPast255BytesAreRefused) {
  OwnerInfo owner;
  // One length byte can count to 255. Name stays at that limit while Phone goes one past it, so
  // the refusal comes from Phone.
  owner.Name = std::string(255, 'a');
  EXPECT_TRUE(BuildSessionRequest(test::kId, owner, {0, 0, 162}, {}));
  owner.Phone = std::string(256, 'b');
  EXPECT_FALSE(BuildSessionRequest(test::kId, owner, {0, 0, 162}, {}));
  EXPECT_TRUE(BuildAddressRequest(test::kId, std::string(255, 'h')));
  EXPECT_FALSE(BuildAddressRequest(test::kId, std::string(256, 'h')));
}

TEST(SessionRequest, PermissionRecords) {
  // A record is eight bytes: type, five key bytes, the on-line flag and the last number of the
  // entry. The key 00 03 20 10 02 holds 0x00032010 = 204816, then 2.
  const std::vector<UnitWebEntry> units = {
      {0, Hex("0003201002"), true, 0},  // registrar 204816-2 on line, serial
      {-1, "ABCD", false, 3},           // four characters take five
      {10, "ZZZZZ", true, 1},           // no record for this type
      {202, "12345", false, 2},
  };
  const auto body = BuildPermissionsRequest(test::kId, units);
  EXPECT_EQ(body.substr(0, 17), RequestHead(kPermissions, test::kId));
  // Four units give three records, as type 10 has none.
  ASSERT_EQ(body.size(), 17u + 3 * 8);
  EXPECT_EQ(body.substr(17, 8), Hex("0000032010020100"));
  // Type -1 is written as 0 and "ABCD" is filled up with a zero byte. The explicit length keeps
  // the zeros inside the literal.
  EXPECT_EQ(body.substr(25, 8), std::string("\0ABCD\0\0\3", 8));
  // The literal is split because \xCA would otherwise take the digits after it as part of the
  // escape. 0xCA is type 202.
  EXPECT_EQ(body.substr(33, 8), std::string("\xCA"
                                            "12345\0\2",
                                            8));
}

TEST(SessionRequest, EmailHeadIsZeroPaddedToSixteen) {
  const auto body = BuildEmailRequest("ABC", "x@y");
  // The padding goes on the left: thirteen zeros, then the three characters given.
  EXPECT_EQ(body.substr(0, 17), std::string("\x0B") + "0000000000000ABC");
}

TEST(Version, NumericStrictlyNewer) {
  // Parts are compared as numbers, so 162 beats 99 although "99" sorts later as text. Malformed
  // versions count as not newer: a trailing space, a missing or empty part, letters, a plus sign,
  // or a part above 65535.
  const struct {
    const char* offered;
    const char* running;
    bool newer;
  } cases[] = {
      {"0.0.162", "0.0.99", true}, {"0.0.99", "0.0.162", false}, {"0.0.162", "0.0.162", false},
      {"1.0.0", "0.9.999", true},  {"0.1.0", "0.0.65535", true}, {"0.0.163 ", "0.0.162", false},
      {"0.0", "0.0.1", false},     {"a.b.c", "0.0.1", false},    {"0.0.65536", "0.0.1", false},
      {"0..1", "0.0.0", false},    {"+1.0.0", "0.0.0", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsStrictlyNewer(c.offered, c.running), c.newer) << c.offered << " " << c.running;
}

TEST(PendingActions, RecordAndUpdateOfferArgument) {
  // Six date bytes, four code bytes, then the argument as a text with its length in front. The
  // spaces around the commas must not reach the offer's fields.
  const std::string record = Hex("0a0c140e0f00") + CoerceLongToBytes(3) + *EncodeText(" 0.0.170 , True , https://h/p");
  const auto action = ReadPendingAction(record);
  ASSERT_TRUE(action);
  EXPECT_EQ(action->Code, 3);
  const auto offer = ReadActionUpdateOffer(action->Argument);
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->Version, "0.0.170");
  EXPECT_TRUE(offer->Forced);
  EXPECT_EQ(offer->Url, "https://h/p");
  EXPECT_FALSE(ReadActionUpdateOffer("0.0.170,True"));
  EXPECT_FALSE(ReadActionUpdateOffer(""));
  // One byte short, the text no longer fills its stated length. The next cut, at 10 bytes, ends
  // after the code and has no text at all.
  EXPECT_FALSE(ReadPendingAction(record.substr(0, record.size() - 1)));
  EXPECT_FALSE(ReadPendingAction(record.substr(0, 10)));
}

TEST(SettingsAnswer, ReadsWholeOrNothing) {
  // The two three-byte times are hours, minutes and seconds: 01 00 00 is 3600 seconds and 00 02 00
  // is 120.
  const std::string payload =
      *EncodeText("https://s/") + Hex("010000") + Hex("000200") + *EncodeText("0.0.170,https://h/f");
  const auto a = ReadSettingsAnswer(payload);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->ServerUrl, "https://s/");
  EXPECT_EQ(a->IntervalSeconds, 3600);
  EXPECT_EQ(a->TimeoutSeconds, 120);
  EXPECT_EQ(a->Offer, "0.0.170,https://h/f");
  // Each shorter prefix, from the empty one on, must be refused, so a truncated answer cannot
  // yield some of its fields.
  for (std::size_t cut = 0; cut < payload.size(); ++cut)
    EXPECT_FALSE(ReadSettingsAnswer(payload.substr(0, cut))) << cut;
}

TEST(SettingsAnswer, IntervalAndTimeoutOnlyRaisedWithinRange) {
  // An hour from the server is 60 minutes, not a minute past midnight.
  EXPECT_EQ(RaisedIntervalMinutes(5, 3600), 60);
  EXPECT_EQ(RaisedIntervalMinutes(90, 3600), 90);
  EXPECT_EQ(RaisedIntervalMinutes(5, 60), 5);
  // 1441 minutes is more than a day, so the value is ignored and the current 5 stays; it is not
  // cut down to 1440.
  EXPECT_EQ(RaisedIntervalMinutes(5, 1441 * 60), 5);
  EXPECT_EQ(RaisedIntervalMinutes(5, 0), 5);
  EXPECT_EQ(RaisedTimeoutSeconds(60, 120), 120);
  EXPECT_EQ(RaisedTimeoutSeconds(120, 60), 120);
  // Likewise one second past the hour is ignored, not lowered to 3600.
  EXPECT_EQ(RaisedTimeoutSeconds(60, 3601), 60);
  EXPECT_TRUE(IntervalMinutesValid(90));
  EXPECT_FALSE(IntervalMinutesValid(0));
  EXPECT_FALSE(IntervalMinutesValid(1441));
  EXPECT_FALSE(TimeoutSecondsValid(59));
  EXPECT_TRUE(TimeoutSecondsValid(3600));
}

TEST(SettingsAnswer, AddressTakenOnlyOverHttps) {
  // Both the address in use and the offered one must be https. A user part or an overlong address
  // is refused even then.
  EXPECT_TRUE(MayTakeServerAddress("https://a/", "https://b/"));
  EXPECT_FALSE(MayTakeServerAddress("http://a/", "https://b/"));
  EXPECT_FALSE(MayTakeServerAddress("https://a/", "http://b/"));
  EXPECT_FALSE(MayTakeServerAddress("https://a/", "file:///etc"));
  EXPECT_FALSE(MayTakeServerAddress("https://a/", "https://user@b/"));
  EXPECT_FALSE(MayTakeServerAddress("https://a/", "https://" + std::string(260, 'b')));
}

std::string PermissionRecordBytes(std::uint8_t type, std::int32_t n, std::uint8_t m, std::uint8_t index) {
  // The record is 25 bytes: type, four-byte number, one further key byte, address index, four day
  // numbers and two closing bytes.
  std::string r(1, static_cast<char>(type));
  r += CoerceLongToBytes(n);
  r += static_cast<char>(m);
  r += static_cast<char>(index);
  for (std::int32_t d : {44000, 44001, 44002, 44003}) r += CoerceLongToBytes(d);
  r += '\1';
  r += '\0';
  return r;
}

TEST(PermissionsAnswer, BadRecordsAreSkippedTheRestApply) {
  // The first byte counts the addresses that follow. A record's index starts at 0, so with two
  // addresses index 2 is outside.
  const std::string payload = std::string(1, '\2') + *EncodeText("https://s/u1") + *EncodeText("http://s/u2") +
                              PermissionRecordBytes(0, 204816, 2, 0) +      // applies
                              PermissionRecordBytes(0, 999, 1, 0) +         // unknown key
                              PermissionRecordBytes(4, 204816, 0, 0) +      // another class
                              PermissionRecordBytes(32, 7, 0, 2) +          // index outside
                              PermissionRecordBytes(32, 7, 0, 1) +          // another scheme
                              PermissionRecordBytes(77, 1, 0, 0) +          // no such type
                              PermissionRecordBytes(201, 123456789, 0, 0);  // applies, eight digits
  const auto answer = ReadPermissionsAnswer(payload);
  ASSERT_TRUE(answer);
  // Reading keeps all seven records; ResolvePermissions decides which of them apply.
  ASSERT_EQ(answer->Records.size(), 7u);
  EXPECT_EQ(answer->Records[0].Days[3], 44003);
  const auto classOf = [](const std::string& key) -> std::optional<std::string> {
    if (key == "Vexor-204816-2") return "Unit_Vexor";
    if (key == "Vexor-204816") return "Unit_Vexor";
    if (key == "Kron-MultK-00000007") return "Unit_Kron_MultK";
    // 123456789 has nine digits and the key keeps the last eight, 23456789.
    if (key == "Schneider-PM2100-23456789") return "Unit_Schneider_PM2100";
    return std::nullopt;
  };
  // The host is in capitals here and in small letters in the records' addresses, which must not
  // stop the first record from applying.
  const auto r = ResolvePermissions(*answer, "https://S/VexorMondrel.asp", classOf);
  ASSERT_EQ(r.Apply.size(), 2u);
  EXPECT_EQ(r.Apply[0].Key, "Vexor-204816-2");
  EXPECT_EQ(r.Apply[0].Url, "https://s/u1");
  EXPECT_EQ(r.Apply[1].Key, "Schneider-PM2100-23456789");
  EXPECT_EQ(r.Skipped.size(), 5u);
}

TEST(PermissionsAnswer, Shapes) {
  EXPECT_TRUE(ReadPermissionsAnswer(std::string(1, '\0')));
  // With no addresses listed, index 0 points at nothing, so the record is read but does not apply
  // although its class matches.
  const std::string one = std::string(1, '\0') + PermissionRecordBytes(0, 1, 1, 0);
  const auto a = ReadPermissionsAnswer(one);
  ASSERT_TRUE(a);
  EXPECT_TRUE(
      ResolvePermissions(*a, "https://s/", [](const std::string&) { return std::string("Unit_Vexor"); }).Apply.empty());
  EXPECT_FALSE(ReadPermissionsAnswer(one.substr(0, one.size() - 1)));  // short last record
  EXPECT_FALSE(ReadPermissionsAnswer(""));
  EXPECT_FALSE(ReadPermissionsAnswer("\1\5abc"));  // address text runs past the end
}

TEST(StatusTexts, Figures) {
  // The expected texts have a decimal comma, so the locale must be set before the first one is
  // formatted.
  SetCurrentLocale(PtBrLocale());
  // Zero requests must give 0%, with no division by zero.
  EXPECT_EQ(FormatLocalConnInfo(0, 0, 0), "0 solicitações,  0,0 respostas/s,  0 erros (0%)");
  EXPECT_EQ(FormatErrorShare(10, 200), "(5%)");
  EXPECT_EQ(FormatErrorShare(1, 8), "(12%)");  // 12.5 rounds to even
  EXPECT_EQ(FormatWebPerformance(40, 2), "40 acessos,  2 erros (5%)");
  EXPECT_EQ(FormatWebPerformance(0, 0), "0 acessos,  0 erros (0%)");
  EXPECT_EQ(FormatNextAccess(300), "Próximo acesso em  00:05:00");
  EXPECT_EQ(FormatNextAccess(86399), "Próximo acesso em  23:59:59");
}

}  // namespace
}  // namespace vexor::session
