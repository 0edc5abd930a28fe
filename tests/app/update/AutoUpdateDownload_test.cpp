/*
 * Runs downloads of a signed program file from a loopback server and checks which of them end in a
 * replaced program file. Run makes one whole try: it starts an offer, waits for Completed and
 * installs only when that reported success. The table test spoils the manifest, the file, the
 * offer or the key, one at a time. The retry test keeps a single download object through a failed
 * try and a second one, because the checked manifest has to carry over.
 */
#include "app/update/AutoUpdateDownload.h"

#include <gtest/gtest.h>

#include <map>

#include "app/update/UpdateInstall.h"
#include "comm/http_fixture.h"
#include "comm/xSocketManager.h"
#include "support/EventLoopWait.h"
#include "support/TempDir.h"
#include "support/UpdateSigning.h"

namespace vexor::update {
namespace {

namespace fs = std::filesystem;
using test::HttpReply;
using test::HttpSeen;
using test::UpdateSigning;

HttpReply Answer(const std::string& body, int status = 200) {
  const std::string reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Other";
  return {"HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\n\r\n" + body};
}

// A loopback server with the new program and its manifest, the download into
// a private folder, and the program file the good download may replace.
class UpdateDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(signing.Ok());
    fs::create_directories(downloads);
    fs::create_directories(folder);
    UpdateSigning::WriteAll(program, "old program");
    fresh.assign(300000, '\0');
    // A fixed pattern that repeats after 251 bytes: byte 2 is 262 % 251 = 11. The hash below is
    // taken only once it is complete.
    for (std::size_t k = 0; k < fresh.size(); ++k) fresh[k] = static_cast<char>(k * 131 % 251);
    sha = signing.Sha256(fresh);
    server.Handler = [this](const HttpSeen& seen) {
      const auto it = pages.find(seen.Target);
      return it == pages.end() ? Answer("nothing here", 404) : it->second;
    };
  }

  std::string Url(const std::string& path = "/VexorMondrel") const {
    return "http://127.0.0.1:" + std::to_string(server.Port()) + path;
  }

  // When Start refuses the offer the other fields keep their defaults, so a refusal also reads as
  // not ok and not installed.
  struct Outcome {
    bool started = false;
    bool ok = false;
    std::string error;
    bool installed = false;
  };

  // One download of the offer; the program file changes only when it passed.
  Outcome Run(const UpdateOffer& offer, const std::string& key) {
    // An empty key stands for having none. "0.0.162" is the running version that an offer has to
    // exceed.
    AutoUpdateDownload download(downloads, "0.0.162", key.empty() ? std::nullopt : std::optional(key));
    Outcome out;
    bool done = false;
    download.Completed = [&](bool ok, const std::string& error) {
      out.ok = ok;
      out.error = error;
      done = true;
    };
    out.started = download.Start(offer);
    // A refused offer has nothing to wait for; going on would only use up the whole wait and fail.
    if (!out.started) return out;
    EXPECT_TRUE(test::RunUntil([&] { return done; }, 20000));
    if (out.ok) {
      // The manifest is dereferenced only after a good download, when a checked one is there, and
      // the install is given it along with the file.
      out.installed = InstallProgramFile(download.File(), program, *download.Manifest()).Status ==
                      InstallStatus::Installed;
    }
    return out;
  }

  // As on the main window, for the sockets' failure reports.
  xSocketManager sockets;
  // Must stay ahead of signing, downloads and folder, whose initialisers use it; program in turn
  // uses folder.
  test::TempDir tmp;
  UpdateSigning signing{tmp.path()};
  fs::path downloads = tmp / "run";
  fs::path folder = tmp / "programa";
  fs::path program = folder / "VexorMondrel";
  std::string fresh, sha;
  test::HttpFixture server;
  std::map<std::string, HttpReply> pages;
};

TEST_F(UpdateDownloadTest, OnlyTheGoodSignedDownloadReplacesTheProgram) {
  const std::string good = signing.Sign(UpdateSigning::Body("0.0.170", fresh.size(), sha));
  std::string badSignature = good;
  // "signature=" has 10 characters, so an offset of 14 hits the fifth character of the value. The
  // signed text before it stays as it was.
  badSignature[good.find("signature=") + 14] ^= 0x01;
  std::string tampered = fresh;
  // One bit differs and the length stays, so the size check passes and the hash has to catch it.
  tampered[4321] ^= 0x01;
  // As long as a SHA-256 in hex, so the row fails on the hash's value and not on its form.
  const std::string zeros(64, '0');
  // A row that stops early takes the defaults below: status 200, version 0.0.170, the good key and
  // an expected refusal. Only the first row expects success.
  const struct {
    const char* name;
    std::string manifest;  // empty: no manifest page
    std::string file;
    int fileStatus = 200;
    // The version in the offer, which must equal the signed one: 0.0.171 against a manifest for
    // 0.0.170 is refused. In the last row both say 0.0.99, which is older than 0.0.162 because 99
    // < 162, though as text "99" would sort after "162".
    std::string offered = "0.0.170";
    const char* key = "good";
    bool ok = false;
  } rows[] = {
      {"good", good, fresh, 200, "0.0.170", "good", true},
      {"other key", good, fresh, 200, "0.0.170", "other"},
      {"no key", good, fresh, 200, "0.0.170", ""},
      {"bad signature", badSignature, fresh},
      {"signed by the other key", signing.Sign(UpdateSigning::Body("0.0.170", fresh.size(), sha), "other"), fresh},
      {"hash", signing.Sign(UpdateSigning::Body("0.0.170", fresh.size(), zeros)), fresh},
      {"size short", signing.Sign(UpdateSigning::Body("0.0.170", fresh.size() - 1, sha)), fresh},
      {"size long", signing.Sign(UpdateSigning::Body("0.0.170", fresh.size() + 1, sha)), fresh},
      {"tampered file", good, tampered},
      {"file 404", good, "gone", 404},
      {"no manifest", "", fresh},
      {"oversized manifest", good + std::string(4200, '#'), fresh},
      {"version mismatch", good, fresh, 200, "0.0.171"},
      {"older", signing.Sign(UpdateSigning::Body("0.0.99", fresh.size(), sha)), fresh, 200, "0.0.99"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Without this the row with no manifest would be served the one from the row before.
    pages.clear();
    if (!row.manifest.empty()) pages["/VexorMondrel.manifest"] = Answer(row.manifest);
    pages["/VexorMondrel"] = Answer(row.file, row.fileStatus);
    const std::string key = std::string(row.key).empty() ? std::string() : signing.PublicKey(row.key);
    const Outcome o = Run({row.offered, Url()}, key);
    EXPECT_EQ(o.ok, row.ok) << o.error;
    EXPECT_EQ(o.installed, row.ok);
    // Holds for the refusals before the download as well as those after it: the old program must
    // be intact byte for byte.
    EXPECT_EQ(UpdateSigning::ReadAll(program), row.ok ? fresh : std::string("old program"));
    // Nothing refused stays in the download folder.
    if (row.ok) {
      // Puts the starting state back for the next row. A download left behind here would make that
      // row's check for a missing file fail.
      UpdateSigning::WriteAll(program, "old program");
      fs::remove(downloads / "VexorMondrel");
    } else {
      EXPECT_FALSE(fs::exists(downloads / "VexorMondrel"));
    }
  }
}

TEST_F(UpdateDownloadTest, RefusedBeforeAnyRequest) {
  pages["/VexorMondrel.manifest"] = Answer(signing.Sign(UpdateSigning::Body("0.0.170", fresh.size(), sha)));
  pages["/VexorMondrel"] = Answer(fresh);
  for (const std::string& url : {std::string("ftp://127.0.0.1/VexorMondrel"), std::string("file:///bin/sh"),
                                 std::string("/VexorMondrel"), std::string("http:///x")}) {
    // The key is good, so the address alone is the reason: two other schemes, one address with no
    // scheme and one with no host.
    EXPECT_FALSE(Run({"0.0.170", url}, signing.PublicKey()).started) << url;
  }
  // The reverse case: the address is good and only the key is missing.
  EXPECT_FALSE(Run({"0.0.170", Url()}, "").started);
  // Both pages are ready to be served, so an empty list shows that the refusals came before any
  // contact.
  EXPECT_TRUE(server.Requests.empty());
}

TEST_F(UpdateDownloadTest, TheOfferAndManifestHoldForTheRetry) {
  pages["/VexorMondrel.manifest"] = Answer(signing.Sign(UpdateSigning::Body("0.0.170", fresh.size(), sha)));
  // The manifest is good and only the file fails, so the first try ends with a checked manifest in
  // hand.
  pages["/VexorMondrel"] = Answer("busy", 503);
  // Made here and not through Run, which would end the object after one try.
  AutoUpdateDownload download(downloads, "0.0.162", signing.PublicKey());
  std::vector<bool> results;
  std::int64_t lastReceived = -1, lastTotal = -1;
  download.Completed = [&](bool ok, const std::string&) { results.push_back(ok); };
  download.Progress = [&](std::int64_t r, std::int64_t t) {
    lastReceived = r;
    lastTotal = t;
  };
  ASSERT_TRUE(download.Start({"0.0.170", Url()}));
  ASSERT_TRUE(test::RunUntil([&] { return results.size() == 1; }, 20000));
  EXPECT_FALSE(results[0]);
  // Another offer is not taken while this one stands; the retry fetches only
  // the file, under the manifest already checked.
  pages["/VexorMondrel"] = Answer(fresh);
  // Spoils the manifest, so a retry that fetched it again could not succeed.
  pages["/VexorMondrel.manifest"] = Answer("changed");
  ASSERT_TRUE(download.Retry());
  // Called while the retry is running; had it been taken, the version checked below would be
  // 0.0.180.
  EXPECT_FALSE(download.Start({"0.0.180", Url("/Other")}));
  ASSERT_TRUE(test::RunUntil([&] { return results.size() == 2; }, 20000));
  EXPECT_TRUE(results[1]) << download.Error();
  EXPECT_EQ(download.Offer().Version, "0.0.170");
  EXPECT_EQ(UpdateSigning::ReadAll(download.File()), fresh);
  // The last progress report has to show the whole file, 300000 of 300000 bytes; the starting -1
  // would remain if none came.
  EXPECT_EQ(lastReceived, static_cast<std::int64_t>(fresh.size()));
  EXPECT_EQ(lastTotal, static_cast<std::int64_t>(fresh.size()));
  int manifestRequests = 0;
  // Each match adds 1. The count covers both tries, so 1 means that the retry did not ask for the
  // manifest.
  for (const HttpSeen& s : server.Requests) manifestRequests += s.Target == "/VexorMondrel.manifest";
  EXPECT_EQ(manifestRequests, 1);
}

}  // namespace
}  // namespace vexor::update
