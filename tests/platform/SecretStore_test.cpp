/*
 * Runs the secret store over replaceable backends: an in-memory primary that plays the desktop's
 * secret service and, in most tests, the real file fallback. The tests follow one password through
 * writing, reading and deleting, from the file into the service, and out of the old scrambled
 * setting. The backends are shared by the whole process, so a test has to install its own pair
 * before the first secret call, and TearDown replaces it again.
 */
#include "platform/SecretStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "home_fixture.h"
#include "platform/FileSecretBackend.h"
#include "platform/MemorySecretBackend.h"
#include "platform/moduleRegistry.h"
#include "support/FileBytes.h"

namespace vexor {
namespace {

class SecretStoreTest : public test::HomeFixture {
 protected:
  // Installs a primary of the given availability and the real file fallback.
  MemorySecretBackend* Install(bool serviceRunning) {
    auto primary = std::make_unique<MemorySecretBackend>(serviceRunning);
    // The pointer is taken before the move because the store then owns the backend. Use it only
    // until the next SetSecretBackends call.
    MemorySecretBackend* raw = primary.get();
    SetSecretBackends(std::move(primary), std::make_unique<FileSecretBackend>());
    return raw;
  }
  void TearDown() override {
    // Memory backends on both sides, so that nothing after this test reaches a file through the
    // pair it installed.
    SetSecretBackends(std::make_unique<MemorySecretBackend>(), std::make_unique<MemorySecretBackend>());
    HomeFixture::TearDown();
  }
  std::string SecretFile() const { return FileSecretBackend().FilePath(); }
};

TEST_F(SecretStoreTest, SecretServiceKeepsThePasswordAndNothingElseDoes) {
  MemorySecretBackend* service = Install(true);
  ASSERT_TRUE(SecretWrite(kProxyPasswordSecret, "s3cr3t"));
  EXPECT_EQ(SecretRead(kProxyPasswordSecret), "s3cr3t");
  // The service keeps the value under the name "ProxyServerPassword", the same name the old
  // setting has in the registry tests below.
  EXPECT_EQ(service->Contents().at("ProxyServerPassword"), "s3cr3t");
  EXPECT_FALSE(std::filesystem::exists(SecretFile()));
  ASSERT_TRUE(SecretDelete(kProxyPasswordSecret));
  EXPECT_EQ(SecretRead(kProxyPasswordSecret), std::nullopt);
  EXPECT_TRUE(SecretDelete(kProxyPasswordSecret));  // already gone is fine
}

TEST_F(SecretStoreTest, WithoutAServiceTheFileIsReadableByTheUserAlone) {
  Install(false);
  // An equals sign and a line break would split a simple name=value line, so reading this back
  // shows that the file format keeps them.
  ASSERT_TRUE(SecretWrite(kProxyPasswordSecret, "p=w\nd"));
  struct stat st {};
  ASSERT_EQ(::stat(SecretFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(SecretRead(kProxyPasswordSecret), "p=w\nd");
  // Rewriting keeps the mode even if someone widened it.
  ::chmod(SecretFile().c_str(), 0644);
  ASSERT_TRUE(SecretWrite(kProxyPasswordSecret, "other"));
  ASSERT_EQ(::stat(SecretFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The settings store never sees it.
  EXPECT_EQ(test::FileBytes(RegKeyFile(RegRoot::CurrentUser, kProgramKey)).find("other"), std::string::npos);
}

TEST_F(SecretStoreTest, FileCopyMovesIntoTheServiceOnceOneRuns) {
  Install(false);
  ASSERT_TRUE(SecretWrite(kProxyPasswordSecret, "early"));
  // The new primary starts empty, so "early" can only come from the file. The read on the next
  // line does the move: it fills the service and takes the text out of the file.
  MemorySecretBackend* service = Install(true);
  EXPECT_EQ(SecretRead(kProxyPasswordSecret), "early");
  EXPECT_EQ(service->Contents().at("ProxyServerPassword"), "early");
  EXPECT_EQ(test::FileBytes(SecretFile()).find("early"), std::string::npos);
}

TEST_F(SecretStoreTest, ScrambledSettingMovesOnceAndIsBlanked) {
  MemorySecretBackend* service = Install(true);
  ASSERT_TRUE(RegistrySetValue(RegRoot::CurrentUser, "ProxyServerPassword", "XYZ"));
  int calls = 0;
  const auto unscramble = [&](std::string_view s) {
    ++calls;
    return "plain-" + std::string(s);
  };
  ASSERT_TRUE(MoveScrambledValueToSecrets(kProxyPasswordSecret, unscramble));
  EXPECT_EQ(service->Contents().at("ProxyServerPassword"), "plain-XYZ");
  std::string stored;
  ASSERT_TRUE(RegistryGetValue(RegRoot::CurrentUser, "ProxyServerPassword", "", stored));
  EXPECT_EQ(stored, "");
  // The setting is blank by now, so the second call succeeds without unscrambling anything and
  // leaves the stored secret alone.
  ASSERT_TRUE(MoveScrambledValueToSecrets(kProxyPasswordSecret, unscramble));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(SecretRead(kProxyPasswordSecret), "plain-XYZ");
}

TEST_F(SecretStoreTest, FailedMoveKeepsTheScrambledValue) {
  class Refusing : public MemorySecretBackend {
   public:
    // Failed means that the service answered and refused. The store must then not fall back to the
    // file, and the scrambled value has to stay, being the only copy left.
    Status Write(const std::string&, const std::string&) override { return Status::Failed; }
  };
  SetSecretBackends(std::make_unique<Refusing>(), std::make_unique<FileSecretBackend>());
  ASSERT_TRUE(RegistrySetValue(RegRoot::CurrentUser, "ProxyServerPassword", "XYZ"));
  EXPECT_FALSE(MoveScrambledValueToSecrets(kProxyPasswordSecret, [](std::string_view s) { return std::string(s); }));
  std::string stored;
  ASSERT_TRUE(RegistryGetValue(RegRoot::CurrentUser, "ProxyServerPassword", "", stored));
  EXPECT_EQ(stored, "XYZ");
  EXPECT_FALSE(std::filesystem::exists(SecretFile()));  // a refusal is not a missing service
}

}  // namespace
}  // namespace vexor
