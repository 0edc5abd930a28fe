/*
 * Decides whether a downloaded program may be accepted, in two stages. ReadUpdateManifest cuts the
 * manifest text into its lines, checks the Ed25519 signature with a key such as UpdatePublicKey
 * supplies, and only then interprets version, size and digest. The resulting UpdateManifest sets
 * up a DownloadVerifier, which counts and hashes bytes through Append and gives its verdict once,
 * in Finish; VerifyFile sends a file on disk along the same path. Refusals come back as false,
 * nullopt or an error text, and a manifest is handed out only after its checks have passed.
 */
#include "app/session/UpdateManifest.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cctype>
#include <charconv>
#include <fstream>

#include "app/session/SessionProtocol.h"
#include "common/moduleCRC16.h"

#ifndef VEXOR_UPDATE_PUBLIC_KEY
#define VEXOR_UPDATE_PUBLIC_KEY ""
#endif

namespace vexor::session {

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};

// The value of "key=" on the line at pos; pos moves past the line's LF.
std::optional<std::string_view> Field(std::string_view text, std::size_t& pos, std::string_view key) {
  // The key must stand exactly at pos, which fixes the order of the lines: a missing, swapped or
  // extra line makes a lookup fail. On failure pos stays where it was.
  if (text.substr(pos, key.size()) != key) return std::nullopt;
  const std::size_t lf = text.find('\n', pos);
  if (lf == std::string_view::npos) return std::nullopt;
  // With "size=120\r\n" at pos 0 the LF is at 9, so 9 - 0 - 5 = 4 characters are taken, "120\r";
  // the CR is then cut and pos becomes 10.
  std::string_view value = text.substr(pos + key.size(), lf - pos - key.size());
  if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
  pos = lf + 1;
  return value;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// True only for a 64-byte signature that matches message under the Ed25519 public key in pem. The
// size limit on pem also keeps the cast to int below in range, and the BIO reads pem in place, so
// pem must stay alive during the call.
bool VerifyEd25519(std::string_view pem, std::string_view message, std::string_view signature) {
  if (signature.size() != 64 || pem.empty() || pem.size() > kMaxManifestBytes) return false;
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return false;
  std::unique_ptr<EVP_PKEY, PkeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return false;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // The digest argument is null because Ed25519 does its own hashing; OpenSSL then needs the whole
  // message in a single EVP_DigestVerify call. Errors there can be negative, hence the comparison
  // with 1.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace

bool IsUpdateAddress(std::string_view url) { return SplitUrl(url).has_value(); }

std::string ManifestAddress(std::string_view updateUrl) { return std::string(updateUrl) + ".manifest"; }

ManifestCheck ReadUpdateManifest(std::string_view text, std::string_view publicKeyPem, std::string_view offeredVersion,
                                 std::string_view runningVersion) {
  ManifestCheck out;
  // Copies out with only Error set, so a refused manifest never carries a partly filled record.
  const auto fail = [&](std::string why) {
    out.Error = std::move(why);
    return out;
  };
  if (text.size() > kMaxManifestBytes) return fail("manifest too large");
  if (publicKeyPem.empty()) return fail("no update key");
  std::size_t pos = 0;
  const auto version = Field(text, pos, "version=");
  const auto size = Field(text, pos, "size=");
  const auto sha = Field(text, pos, "sha256=");
  // The signature covers the bytes up to here, including the line ends of the first three lines.
  // Changing LF to CR LF would therefore break it, although Field reads both forms.
  const std::size_t signedEnd = pos;
  const auto signature = Field(text, pos, "signature=");
  if (!version || !size || !sha || !signature) return fail("malformed manifest");
  // The signature line must end in LF and be the last thing in the text, since bytes after it
  // would not be covered by the signature.
  if (pos != text.size()) return fail("data after the signature");
  // The signature first: nothing else in the manifest is trusted before it.
  const std::string sig = Base64Decode(*signature);
  if (!VerifyEd25519(publicKeyPem, text.substr(0, signedEnd), sig)) return fail("bad signature");

  UpdateManifest m;
  m.Version = std::string(*version);
  // Compared as text, so a genuine manifest for another release cannot stand in for the one
  // offered.
  if (m.Version != offeredVersion) return fail("version differs from the offer");
  if (!IsStrictlyNewer(m.Version, runningVersion)) return fail("version not newer");
  // The number must fill the whole field: "120x" stops early, a value beyond 64 bits sets ec, and
  // zero is refused too.
  const auto [end, ec] = std::from_chars(size->data(), size->data() + size->size(), m.Size);
  if (ec != std::errc{} || end != size->data() + size->size() || size->empty() || m.Size == 0)
    return fail("bad size");
  if (sha->size() != 64) return fail("bad sha256");
  for (std::size_t k = 0; k < 32; ++k) {
    // Two hex digits make one byte, high digit first: "a3" gives 10 * 16 + 3 = 163. Either letter
    // case is accepted.
    const int hi = HexValue((*sha)[2 * k]), lo = HexValue((*sha)[2 * k + 1]);
    if (hi < 0 || lo < 0) return fail("bad sha256");
    m.Sha256[k] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  out.Manifest = std::move(m);
  return out;
}

std::optional<std::string> UpdatePublicKey(std::string_view builtIn, const std::filesystem::path& programFolder) {
  if (!builtIn.empty()) return std::string(builtIn);
  std::ifstream in(programFolder / kUpdateKeyFileName, std::ios::binary);
  if (!in) return std::nullopt;
  // One byte more than the limit is requested, so an oversized file shows itself as 4097 bytes
  // read and is refused rather than cut short.
  std::string pem(kMaxManifestBytes + 1, '\0');
  in.read(pem.data(), static_cast<std::streamsize>(pem.size()));
  pem.resize(static_cast<std::size_t>(in.gcount()));
  if (pem.empty() || pem.size() > kMaxManifestBytes) return std::nullopt;
  return pem;
}

std::optional<std::string> UpdatePublicKey(const std::filesystem::path& programFolder) {
  return UpdatePublicKey(VEXOR_UPDATE_PUBLIC_KEY, programFolder);
}

// Defined here so that the header needs no OpenSSL types; the destructor is defined below it
// because unique_ptr needs the complete type to delete it.
struct DownloadVerifier::Context {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> md{EVP_MD_CTX_new()};
};

DownloadVerifier::DownloadVerifier(const UpdateManifest& manifest)
    : manifest_(manifest), ctx_(std::make_unique<Context>()) {
  // A constructor cannot return an error, so a failed set-up is kept in failed_ and makes Append
  // and Finish return false.
  failed_ = !ctx_->md || EVP_DigestInit_ex(ctx_->md.get(), EVP_sha256(), nullptr) != 1;
}

DownloadVerifier::~DownloadVerifier() = default;

bool DownloadVerifier::Append(std::string_view bytes) {
  if (failed_) return false;
  // Subtracting avoids the overflow that received_ + bytes.size() could have; received_ never
  // exceeds Size, so the difference cannot wrap. With Size 100 and 90 received, 10 more bytes pass
  // and 11 fail for good.
  if (bytes.size() > manifest_.Size - received_) {
    failed_ = true;
    return false;
  }
  received_ += bytes.size();
  if (EVP_DigestUpdate(ctx_->md.get(), bytes.data(), bytes.size()) != 1) failed_ = true;
  return !failed_;
}

bool DownloadVerifier::Finish() {
  if (failed_ || received_ != manifest_.Size) return false;
  // Finalizing ends the hash context, so a second Finish or a late Append must be refused even
  // after a good result.
  failed_ = true;  // one use
  Sha256Digest digest{};
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx_->md.get(), digest.data(), &len) != 1 || len != digest.size()) return false;
  return digest == manifest_.Sha256;
}

bool VerifyFile(const std::filesystem::path& file, const UpdateManifest& manifest) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  DownloadVerifier v(manifest);
  std::string buf(1 << 16, '\0');
  while (in) {
    // The last read usually comes up short and sets the stream's fail state, yet its gcount bytes
    // still have to be hashed before the loop ends.
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    if (!v.Append(std::string_view(buf.data(), got))) return false;
  }
  // A read error also ends the loop, so it is told apart here from a normal end of file.
  if (in.bad()) return false;
  return v.Finish();
}

}  // namespace vexor::session
