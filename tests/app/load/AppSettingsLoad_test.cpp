#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/load/AppSettingsLoad.h"
#include "common/DaySerial.h"
#include "common/VexorEncrypt.h"
#include "loader_fixture.h"
#include "platform/SecretStore.h"
#include "platform/SystemFolders.h"
#include "platform/moduleRegistry.h"

namespace vexor::test {
namespace {

namespace fs = std::filesystem;

std::string Stored(std::string_view name) {
  std::string v;
  bool created = false;
  RegReadString(RegRoot::CurrentUser, kProgramKey, name, v, created);
  return v;
}

void Store(std::string_view name, std::string_view value) { RegistrySetValue(RegRoot::CurrentUser, name, value); }

TEST(AppSettingsRules, NumbersOfTheServerSettings) {
  const std::pair<const char*, std::int32_t> timeouts[] = {{"30", 60},     {"abc", 60},  {"120", 120}, {"", 60},
                                                           {"5000", 3600}, {"59,6", 60}, {"-100", 60}};
  for (const auto& [text, expected] : timeouts) EXPECT_EQ(HTTPServerTimeoutFrom(text), expected) << text;
  const std::pair<const char*, std::int32_t> intervals[] = {{"5", 5},       {"0", 5},    {"-3", 5},  {"40000", 5},
                                                            {"1440", 1440}, {"1441", 5}, {"7,6", 8}, {"x", 5}};
  for (const auto& [text, expected] : intervals) EXPECT_EQ(HTTPServerUpdateIntervalFrom(text), expected) << text;
}

TEST(AppSettingsRules, TheEnvironmentsProxy) {
  const std::pair<const char*, ProxySettings> cases[] = {
      {"http://user:secret@proxy.local:3128/", {true, "proxy.local", 3128}},
      {"proxy.local", {true, "proxy.local", 80}},
      {"http://proxy.local:http/", {true, "proxy.local", 80}},
      {"http://proxy.local:70000", {true, "proxy.local", 80}},
      {"http://[::1]:8080", {true, "::1", 8080}},
      {"", {false, "", 80}},
      {"http://", {false, "", 80}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ReadIEProxySettings(text), expected) << text;
}

TEST(AppSettingsRules, WebStatisticsRecord) {
  const WebStatisticsRecord r{DateTimeSerial(2026, 3, 4, 5, 6, 7), 10, 2, 1e6, 2.5e6, 12345};
  const std::string stored = WriteWebStatistics(r);
  EXPECT_EQ(ReadWebStatistics(stored), r);
  // A changed digit fails the CRC; text that does not decode is refused.
  std::string hex = VexorEncrypt::DecodeMessage(stored, true);
  hex[20] = hex[20] == '0' ? '1' : '0';
  EXPECT_EQ(ReadWebStatistics(VexorEncrypt::EncodeMessage(hex, 7, true)), std::nullopt);
  EXPECT_EQ(ReadWebStatistics("garbage"), std::nullopt);
  EXPECT_EQ(ReadWebStatistics(""), std::nullopt);
}

TEST_F(LoaderTest, ValuesAreReadWithTheirDefaultsAndRules) {
  Store("ShowId", "true");
  Store("HTTPServer", "  https://outro.example/  ");
  Store("HTTPServerTimeout", "30");
  AppSettingsValues v;
  AppSettingsHooks hooks;
  bool systemMenu = false;
  hooks.SetupSystemMenu = [&](bool normalQuit) { systemMenu = normalQuit; };
  hooks.SystemProxy = [] { return ProxySettings{true, "proxy.local", 3128}; };
  hooks.Today = [] { return 46000.0; };
  LoadAppSettings(v, hooks);
  EXPECT_TRUE(v.NormalQuitEnabled);
  EXPECT_TRUE(systemMenu);
  EXPECT_FALSE(v.ShowIdEnabled);
  EXPECT_EQ(v.ServerUrl, "https://outro.example/");
  EXPECT_EQ(v.HTTPServerTimeout, 60);
  EXPECT_EQ(Stored("HTTPServerTimeout"), "30");  // a value out of range is not rewritten
  EXPECT_EQ(v.HTTPServerUpdateInterval, 5);
  EXPECT_EQ(Stored("HTTPServerUpdateInterval"), "5");  // created with its default
  // Auto-track writes the proxy back, the host with one blank after it.
  EXPECT_TRUE(v.ProxyServerEnabled);
  EXPECT_EQ(v.ProxyServerIP, "proxy.local");
  EXPECT_EQ(v.ProxyServerPort, 3128);
  EXPECT_EQ(Stored("ProxyServerIP"), "proxy.local ");
  EXPECT_EQ(Stored("ProxyServerEnabled"), "True");
  EXPECT_EQ(v.WebStats.StartDate, 46000.0);

  Store("ProxyServerAutoTrack", "False");
  Store("ProxyServerPort", "99999");
  Store("HTTPServer", "   ");
  LoadAppSettings(v, hooks);
  EXPECT_EQ(v.ProxyServerIP, "proxy.local");  // read back without the blank
  EXPECT_EQ(v.ProxyServerPort, 8080);
  EXPECT_EQ(v.ServerUrl, std::string(DefaultServerUrl));
}

TEST_F(LoaderTest, TheProxyPasswordMovesOnceIntoTheSecretStore) {
  const std::string scrambled = VexorEncrypt::EncodeMessage(VexorEncrypt::CoerceBytesToNibles("s3nha"), 42, true);
  Store("ProxyServerPassword", scrambled);
  AppSettingsValues v;
  LoadAppSettings(v, {});
  EXPECT_EQ(v.ProxyServerPassword, "s3nha");
  EXPECT_EQ(Stored("ProxyServerPassword"), "");
  EXPECT_EQ(SecretRead(kProxyPasswordSecret), "s3nha");
  // A blank value (the old default) never replaces the stored password.
  Store("ProxyServerPassword", " ");
  LoadAppSettings(v, {});
  EXPECT_EQ(v.ProxyServerPassword, "s3nha");
}

TEST_F(LoaderTest, AStoredStatisticsRecordIsTakenAndABadOneRestartsOnlyTheDate) {
  const WebStatisticsRecord r{45000, 10, 2, 300, 400, 5};
  Store("WebStatistics", WriteWebStatistics(r));
  AppSettingsValues v;
  AppSettingsHooks hooks;
  hooks.Today = [] { return 46001.0; };
  LoadAppSettings(v, hooks);
  EXPECT_EQ(v.WebStats, r);
  v.WebStats.Attempts = 11;
  Store("WebStatistics", "Z" + WriteWebStatistics(r));
  LoadAppSettings(v, hooks);
  EXPECT_EQ(v.WebStats.StartDate, 46001.0);
  EXPECT_EQ(v.WebStats.Attempts, 11);
}

TEST_F(LoaderTest, WorkFilesAKilledSaveLeftGoWithTheirCompanionsWhenNoOtherCopyUsesTheFolder) {
  const std::string work = Data() + "~Configurações.mdb.123456789.tmp";
  // As a kill leaves them, and as an older start left them: the companions alone.
  const std::vector<std::string> left = {work, work + "-wal", work + "-shm", Data() + "~Unidade.mdb.987654321.tmp-wal",
                                         Data() + "~Unidade.mdb.987654321.tmp-shm",
                                         Data() + "~Unidade.mdb.987654321.tmp-journal"};
  const std::vector<std::string> kept = {Data() + "~x.12345678.tmp",   Data() + "Configurações.mdb",
                                         Data() + "Configurações.mdb-wal", Data() + "~.123456789.tmp",
                                         Data() + "~.123456789.tmp-wal", Data() + "x~Configurações.mdb.123456789.tmp-wal"};
  for (bool sole : {false, true}) {
    for (const std::string& f : kept) std::ofstream(f) << "k";
    for (const std::string& f : left) std::ofstream(f) << "w";
    // Another of the user's copies runs, on another data folder.
    ASSERT_TRUE(InitializeSystemFolders((dir_ / "program").string(), 2, sole));
    for (const std::string& f : left) EXPECT_EQ(fs::exists(f), !sole) << f;
    for (const std::string& f : kept) EXPECT_TRUE(fs::exists(f)) << f;
  }
}

// A name shaped as a work file's but leading to a file outside the data
// folder (a link, or a second name of that file), with an empty log beside
// it so that the cleaner takes it up: the start removes names only, goes on,
// and the file behind them keeps every byte.
TEST_F(LoaderTest, APlantedWorkFileNameNeverEmptiesTheFileItLeadsTo) {
  enum class Plant { Link, HardLink };
  for (const Plant plant : {Plant::Link, Plant::HardLink}) {
    SCOPED_TRACE(plant == Plant::Link ? "link" : "hard link");
    const fs::path outside = dir_ / "outra pasta" / "dados.bin";
    fs::create_directories(outside.parent_path());
    std::string content(100000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
    std::ofstream(outside, std::ios::binary | std::ios::trunc) << content;
    const std::string work = Data() + "~Configurações.mdb.123456789.tmp";
    if (plant == Plant::Link)
      fs::create_symlink(outside, work);
    else
      fs::create_hard_link(outside, work);
    std::ofstream(work + "-wal").close();

    ASSERT_TRUE(InitializeSystemFolders((dir_ / "program").string(), 1, true));
    std::ifstream in(outside, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), content);
    std::error_code ec;
    EXPECT_FALSE(fs::exists(fs::symlink_status(work + "-wal", ec)));
    // Whatever name is left still leads to the same untouched file.
    if (fs::exists(fs::symlink_status(work, ec))) {
      EXPECT_TRUE(fs::equivalent(work, outside));
    }
    fs::remove(work, ec);
    fs::remove(outside);
  }
}

TEST_F(LoaderTest, TheProgramFolderIsTheRootOnlyWithAllThreeFolders) {
  const char* had = std::getenv("XDG_DATA_HOME");
  const std::string old = had ? had : "";
  ::setenv("XDG_DATA_HOME", (dir_ / "share").c_str(), 1);
  fs::create_directories(dir_ / "two" / "Memórias");
  fs::create_directories(dir_ / "two" / "Exportados");
  ASSERT_TRUE(InitializeSystemFolders((dir_ / "two").string(), 1, true));
  EXPECT_EQ(DataFolder(), (dir_ / "share" / "Vexor" / "Mondrel" / "Memórias").string() + "/");
  EXPECT_TRUE(fs::is_directory(dir_ / "share" / "Vexor" / "Mondrel" / "Plug-ins"));
  ASSERT_TRUE(InitializeSystemFolders((dir_ / "program").string(), 1, true));
  EXPECT_EQ(DataFolder(), Data());
  if (had) {
    ::setenv("XDG_DATA_HOME", old.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
}  // namespace vexor::test
