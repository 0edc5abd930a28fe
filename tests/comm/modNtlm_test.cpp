// Digests, DES, password hashes and NTLM messages against published vectors.
#include "comm/modNtlm.h"

#include <gtest/gtest.h>

#include "common/moduleCRC16.h"
#include "web_test_util.h"

namespace vexor {
namespace {

using test::Hex;
using test::Unhex;

// The published example's AV pairs: domain "Domain", server "Server", end of list.
const char* const kTargetInfo = "02000c0044006f006d00610069006e0001000c0053006500720076006500720000000000";

TEST(Ntlm, Md4Rfc1320) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
      {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
      {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
      {"message digest", "d9130a8164549fe818874806e1c7014b"},
      {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "e33b4ddc9c38f2199c3e7b164fcc0536"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Hex(MD4(in)), out) << in;
  // 55 and 56 bytes: one and two padded blocks.
  EXPECT_EQ(MD4(std::string(55, 'x')).size(), 16u);
  EXPECT_NE(MD4(std::string(55, 'x')), MD4(std::string(56, 'x')));
}

TEST(Ntlm, Md5AndHmac) {
  EXPECT_EQ(Hex(MD5("")), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Hex(MD5("abc")), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Hex(MD5(std::string(56, 'a'))), "3b0c8ac703f828b04c6c197006d17218");
  // RFC 2104 test cases 1 and 2.
  EXPECT_EQ(Hex(HmacMd5(ByteString(16, '\x0b'), "Hi There")), "9294727a3638bb1c13f48ef8158bfc9d");
  EXPECT_EQ(Hex(HmacMd5("Jefe", "what do ya want for nothing?")), "750c783e6ab0b503eaa86e310a5db738");
}

TEST(Ntlm, DesKnownAnswers) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
      {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
      {"0101010101010101", "0000000000000001", "166b40b44aba4bd6"},
      {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
      {"0e329232ea6d0d73", "8787878787878787", "0000000000000000"},
  };
  for (const auto& [key, plain, cipher] : cases) EXPECT_EQ(Hex(DesEncrypt64(Unhex(plain), Unhex(key))), cipher) << key;
  // The 7-byte key form is checked through the LM hash and the NTLMv1 response.
}

TEST(Ntlm, PublishedHashesAndResponses) {
  const ByteString nt = NtHash("Password");
  const ByteString lm = LmHash("Password");
  ASSERT_EQ(nt.size(), 21u);
  ASSERT_EQ(lm.size(), 21u);
  EXPECT_EQ(Hex(nt.substr(0, 16)), "a4f49c406510bdcab6824ee7c30fd852");
  EXPECT_EQ(nt.substr(16), ByteString(5, '\0'));
  EXPECT_EQ(Hex(lm.substr(0, 16)), "e52cac67419a9a224a3b108f3fa6cb6d");
  const ByteString server = Unhex("0123456789abcdef");
  const ByteString client(8, '\xaa');
  EXPECT_EQ(Hex(NtlmV1Response(nt, server)), "67c43011f30298a2ad35ece64f16331c44bdbed927841f94");
  const ByteString owf = NtOwfV2(nt, "User", "Domain");
  EXPECT_EQ(Hex(owf), "0c868a403bfd7a93a3001ef22ef02e3f");
  EXPECT_EQ(Hex(LmV2Response(owf, server, client)), "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa");
  const ByteString blob = NtlmV2Blob(0, client, Unhex(kTargetInfo));
  EXPECT_EQ(Hex(NtlmV2Response(owf, server, blob).substr(0, 16)), "68cd0ab851e51c96aabc927bebef6a1c");
}

TEST(Ntlm, PasswordHashEdges) {
  // Empty password: the LM constant twice under a zero key; MD4 of nothing.
  EXPECT_EQ(Hex(LmHash("").substr(0, 16)), "aad3b435b51404eeaad3b435b51404ee");
  EXPECT_EQ(Hex(NtHash("").substr(0, 16)), "31d6cfe0d16ae931b73c59d7e0c089c0");
  // LM takes the first 14 characters upper-cased; NT all of them in their case.
  EXPECT_EQ(LmHash("abcdefghijklmnopqrst"), LmHash("ABCDEFGHIJKLMN"));
  EXPECT_NE(NtHash("abcdefghijklmnopqrst"), NtHash("abcdefghijklmn"));
  EXPECT_NE(NtHash("abc"), NtHash("ABC"));
  // "ç" upper-cases to 0xC7 for LM; NT sees U+00E7.
  EXPECT_EQ(LmHash("a\xc3\xa7"), LmHash("A\xc3\x87"));
  EXPECT_EQ(NtHash("\xc3\xa7").substr(0, 16), MD4(Bytes({0xE7, 0x00})));
  // The euro sign is U+20AC in the NT hash, as a real server computes it.
  EXPECT_EQ(NtHash("\xe2\x82\xac").substr(0, 16), MD4(Bytes({0xAC, 0x20})));
  // An overlong "/" is no "/" in a name either: one "?".
  EXPECT_EQ(Utf8ToUtf16Le("a\xc0\xaf"
                          "b"),
            Bytes({'a', 0, '?', 0, 'b', 0}));
}

ByteString ChallengeMessage(std::uint32_t flags, const ByteString& targetInfo) {
  ByteString m("NTLMSSP\0", 8);
  m += Bytes({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  m += Bytes({static_cast<int>(flags & 0xFF), static_cast<int>((flags >> 8) & 0xFF),
              static_cast<int>((flags >> 16) & 0xFF), static_cast<int>(flags >> 24)});
  m += Unhex("0123456789abcdef");
  m += ByteString(8, '\0');
  const int n = static_cast<int>(targetInfo.size());
  m += Bytes({n & 0xFF, n >> 8, n & 0xFF, n >> 8, 48, 0, 0, 0});
  m += targetInfo;
  return m;
}

std::uint32_t U16(const ByteString& m, std::size_t p) {
  return static_cast<std::uint8_t>(m[p]) | (static_cast<std::uint8_t>(m[p + 1]) << 8);
}
std::uint32_t U32(const ByteString& m, std::size_t p) { return U16(m, p) | (U16(m, p + 2) << 16); }

TEST(Ntlm, ChallengeReader) {
  const auto c = ReadNtlmChallenge(ChallengeMessage(0x00800201, Unhex(kTargetInfo)));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Flags, 0x00800201u);
  EXPECT_EQ(Hex(c->ServerChallenge), "0123456789abcdef");
  EXPECT_EQ(Hex(c->TargetInfo), kTargetInfo);
  EXPECT_FALSE(c->Timestamp);
  // Malformed: short, wrong signature, wrong type, target info past the end,
  // AV pairs without their end.
  ByteString m = ChallengeMessage(1, Unhex(kTargetInfo));
  EXPECT_FALSE(ReadNtlmChallenge(m.substr(0, 31)));
  ByteString bad = m;
  bad[0] = 'X';
  EXPECT_FALSE(ReadNtlmChallenge(bad));
  bad = m;
  bad[8] = 3;
  EXPECT_FALSE(ReadNtlmChallenge(bad));
  EXPECT_FALSE(ReadNtlmChallenge(m.substr(0, m.size() - 1)));
  EXPECT_FALSE(ReadNtlmChallenge(ChallengeMessage(1, Unhex("02000c0044006f00"))));
  // A timestamp pair is found.
  const auto t = ReadNtlmChallenge(ChallengeMessage(1, Unhex("07000800010203040506070800000000")));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Timestamp, 0x0807060504030201ull);
}

TEST(Ntlm, NegotiateMessage) {
  auto m = NtlmNegotiateMessage("", "");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->size(), 32u);
  EXPECT_EQ(U32(*m, 12), 0x00008207u);
  EXPECT_EQ(U32(*m, 20), 32u);
  EXPECT_EQ(U32(*m, 28), 32u);
  m = NtlmNegotiateMessage("DO", "");
  EXPECT_EQ(U32(*m, 12), 0x00009207u);
  EXPECT_EQ(U16(*m, 16), 2u);
  EXPECT_EQ(U32(*m, 20), 32u);
  EXPECT_EQ(m->substr(32), "DO");
  m = NtlmNegotiateMessage("DOM", "WS");
  EXPECT_EQ(U32(*m, 12), 0x0000B207u);
  EXPECT_EQ(m->substr(32), "WSDOM");  // workstation first
  EXPECT_EQ(U32(*m, 20), 34u);
}

TEST(Ntlm, AuthenticateMessageCarriesV2AndMatchingFlags) {
  NtlmCredentials creds{"User", "Domain", "WS", NtHash("Password")};
  const ByteString client(8, '\xaa');
  for (std::uint32_t flags : {0x00800201u, 0x00800202u}) {
    const bool unicode = (flags & 1) != 0;
    const auto c = ReadNtlmChallenge(ChallengeMessage(flags, Unhex(kTargetInfo)));
    const auto m = NtlmAuthenticateMessage(*c, creds, client, 0);
    ASSERT_TRUE(m);
    EXPECT_EQ(U32(*m, 8), 3u);
    EXPECT_EQ(U32(*m, 60), unicode ? 0x80808205u : 0x80808206u);
    const std::size_t k = unicode ? 2 : 1;
    EXPECT_EQ(U16(*m, 28), 6 * k);
    EXPECT_EQ(U32(*m, 32), 64u);
    EXPECT_EQ(U16(*m, 36), 4 * k);
    EXPECT_EQ(m->substr(U32(*m, 40), U16(*m, 36)), unicode ? Bytes({'U', 0, 's', 0, 'e', 0, 'r', 0}) : "User");
    EXPECT_EQ(m->substr(U32(*m, 16), 24), ByteString(24, '\0'));  // LM response zeroed
    const ByteString nt = m->substr(U32(*m, 24), U16(*m, 20));
    EXPECT_EQ(Hex(nt.substr(0, 16)), "68cd0ab851e51c96aabc927bebef6a1c");
    EXPECT_EQ(U32(*m, 56), m->size());  // the empty session key ends the message
  }
  // No password hash: nothing.
  const auto c = ReadNtlmChallenge(ChallengeMessage(1, {}));
  EXPECT_FALSE(NtlmAuthenticateMessage(*c, NtlmCredentials{"u", "d", "w", {}}, client, 0));
}

}  // namespace
}  // namespace vexor
