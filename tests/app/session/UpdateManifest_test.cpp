/*
 * Checks how an update is accepted, from the signed manifest to the downloaded bytes. The fixture
 * makes two key pairs and a program file with command-line tools, and Sign appends a signature to
 * a manifest body; ReadUpdateManifest then judges the manifest and VerifyFile the program against
 * it. Further tests cover the address rules, the verifier that is fed piece by piece, and where
 * the public key is looked up. The fixture needs openssl, sha256sum and base64 on the path.
 */
#include "app/session/UpdateManifest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/TempDir.h"

namespace vexor::session {
namespace {

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Keys and signatures come from the openssl tool, independent of our code.
class UpdateManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "good" signs the manifests; "other" is a valid key that signed none of them, so its refusal
    // is due to the mismatch and not to an unreadable key.
    for (const char* name : {"good", "other"}) {
      const auto key = dir / (std::string(name) + ".key");
      Shell("openssl genpkey -algorithm ed25519 -out '" + key.string() + "' 2>/dev/null");
      Shell("openssl pkey -in '" + key.string() + "' -pubout -out '" + (dir / (std::string(name) + ".pub")).string() + "'");
    }
    goodPub = ReadAll(dir / "good.pub");
    otherPub = ReadAll(dir / "other.pub");
    program = std::string(100000, '\0');
    // A repeating pattern of 251 different byte values, starting 0, 131, 11, so the file contains
    // zero bytes and is plainly binary.
    for (std::size_t k = 0; k < program.size(); ++k) program[k] = static_cast<char>(k * 131 % 251);
    WriteAll(dir / "program.bin", program);
    Shell("sha256sum '" + (dir / "program.bin").string() + "' | cut -c1-64 > '" + (dir / "sum").string() + "'");
    // Drops the newline that cut leaves after the 64 digits.
    programSha = ReadAll(dir / "sum").substr(0, 64);
  }

  std::string Sign(const std::string& body, const char* key = "good") {
    WriteAll(dir / "body", body);
    // Ed25519 signs the message itself and not a digest of it, hence -rawin.
    Shell("openssl pkeyutl -sign -rawin -inkey '" + (dir / (std::string(key) + ".key")).string() + "' -in '" +
        (dir / "body").string() + "' -out '" + (dir / "sig").string() + "'");
    // The 64-byte signature becomes 88 characters, which base64 would wrap at 76 without -w0; the
    // manifest needs it on one line.
    Shell("base64 -w0 '" + (dir / "sig").string() + "' > '" + (dir / "sig.b64").string() + "'");
    return body + "signature=" + ReadAll(dir / "sig.b64") + "\n";
  }

  std::string Body(const std::string& version, std::uint64_t size, const std::string& sha) {
    return "version=" + version + "\nsize=" + std::to_string(size) + "\nsha256=" + sha + "\n";
  }

  test::TempDir tmp;
  // Initialised from tmp, so it must be declared after it.
  std::filesystem::path dir = tmp.path();
  std::string goodPub, otherPub, program, programSha;
};

TEST_F(UpdateManifestTest, OnlyTheGoodManifestPasses) {
  const std::string good = Sign(Body("0.0.170", program.size(), programSha));
  std::string badSignature = good;
  // Changes the third character of the signature and leaves its length alone.
  badSignature[good.find("signature=") + 12] ^= 0x01;
  std::string tampered = good;
  // Turns size=100000 into size=200000 under the old signature.
  tampered[good.find("size=") + 5] = '2';  // after signing
  const std::string zeros(64, '0');
  const struct {
    const char* name;
    std::string manifest;
    std::string key;
    const char* offer;
    bool readable;  // manifest accepted
    bool fileOk;    // the program file matches it
  } cases[] = {
      {"good", good, goodPub, "0.0.170", true, true},
      {"other key", good, otherPub, "0.0.170", false, false},
      {"no key", good, "", "0.0.170", false, false},
      {"bad signature", badSignature, goodPub, "0.0.170", false, false},
      {"signed after change", tampered, goodPub, "0.0.170", false, false},
      {"hash", Sign(Body("0.0.170", program.size(), zeros)), goodPub, "0.0.170", true, false},
      {"size", Sign(Body("0.0.170", program.size() - 1, programSha)), goodPub, "0.0.170", true, false},
      {"size larger", Sign(Body("0.0.170", program.size() + 1, programSha)), goodPub, "0.0.170", true, false},
      {"version mismatch", good, goodPub, "0.0.171", false, false},
      {"older", Sign(Body("0.0.99", program.size(), programSha)), goodPub, "0.0.99", false, false},
      {"same", Sign(Body("0.0.162", program.size(), programSha)), goodPub, "0.0.162", false, false},
      {"oversized", Sign(Body("0.0.170", program.size(), programSha) + "x=" + std::string(4100, 'x') + "\n"),
       goodPub, "0.0.170", false, false},
      {"trailing data", good + "extra\n", goodPub, "0.0.170", false, false},
      {"bad size text", Sign(Body("0.0.170", 0, programSha)), goodPub, "0.0.170", false, false},
  };
  for (const auto& c : cases) {
    // 0.0.162 is the running version, so properly signed manifests for 0.0.162 and 0.0.99 are
    // still refused. A wrong hash or a size off by one passes here and fails at the file.
    const auto check = ReadUpdateManifest(c.manifest, c.key, c.offer, "0.0.162");
    EXPECT_EQ(check.Manifest.has_value(), c.readable) << c.name << ": " << check.Error;
    // The && keeps VerifyFile from being handed a manifest that was not accepted.
    EXPECT_EQ(check.Manifest && VerifyFile(dir / "program.bin", *check.Manifest), c.fileOk) << c.name;
  }
}

TEST(UpdateAddress, OnlyHttp) {
  EXPECT_TRUE(IsUpdateAddress("https://h/VexorMondrel.bin"));
  // The scheme is matched whatever its case, and a port is allowed.
  EXPECT_TRUE(IsUpdateAddress("HTTP://h:8080/x"));
  for (const char* url : {"file:///tmp/x", "ftp://h/x", "/tmp/x", "https:///x", "javascript:x", ""})
    EXPECT_FALSE(IsUpdateAddress(url)) << url;
  EXPECT_EQ(ManifestAddress("https://h/p.bin"), "https://h/p.bin.manifest");
}

TEST(DownloadVerifierTest, StopsPastTheSize) {
  UpdateManifest m;
  m.Size = 3;
  // sha256("abc")
  const std::string hex = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  // Two hex digits make one byte: "ba" becomes 186.
  for (std::size_t k = 0; k < 32; ++k) m.Sha256[k] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * k, 2), nullptr, 16));
  {
    DownloadVerifier v(m);
    EXPECT_TRUE(v.Append("ab"));
    EXPECT_TRUE(v.Append("c"));
    EXPECT_TRUE(v.Finish());
  }
  {
    DownloadVerifier v(m);
    EXPECT_TRUE(v.Append("ab"));
    // Two more bytes would make 4 against a size of 3. The whole piece is refused and not counted,
    // so Received stays at 2, and Finish fails from then on.
    EXPECT_FALSE(v.Append("cd"));
    EXPECT_EQ(v.Received(), 2u);
    EXPECT_FALSE(v.Finish());
  }
  {
    DownloadVerifier v(m);
    EXPECT_TRUE(v.Append("ab"));
    EXPECT_FALSE(v.Finish());  // short
  }
}

TEST(UpdateKey, BuiltInFirstThenTheProgramFolder) {
  test::TempDir dir;
  EXPECT_FALSE(UpdatePublicKey("", dir.path()));
  // A built-in key is enough without a file; the folder is consulted when the built-in text is
  // empty.
  EXPECT_EQ(UpdatePublicKey("PEM", dir.path()), "PEM");
  WriteAll(dir / kUpdateKeyFileName, "KEY");
  EXPECT_EQ(UpdatePublicKey("", dir.path()), "KEY");
  // Replaces the short key file with one too long to be accepted.
  WriteAll(dir / kUpdateKeyFileName, std::string(5000, 'k'));
  EXPECT_FALSE(UpdatePublicKey("", dir.path()));
}

}  // namespace
}  // namespace vexor::session
