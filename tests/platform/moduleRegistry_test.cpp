/*
 * Tests a registry-like settings store in which a backslash-separated key becomes a folder under
 * the config home and its values sit in one settings.conf. Most tests write through the registry
 * calls and read back through the same calls. Where those calls would hide a detail, such as the
 * spelling of a stored name, the test loads the file itself through ValueFile. The last two tests
 * cover what a crash leaves behind and what happens when two processes write at once.
 */
#include "platform/moduleRegistry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "home_fixture.h"
#include "platform/ValueFile.h"
#include "support/FileBytes.h"

namespace vexor {
namespace {

using RegistryTest = test::HomeFixture;

// The leading "Software" part gives no folder of its own. An empty path is the refusal: it comes
// back for a root without a store, for a ".." part, for a slash inside a part and for an empty
// part between two backslashes.
TEST_F(RegistryTest, ProgramKeyLivesUnderTheConfigHome) {
  EXPECT_EQ(RegKeyFile(RegRoot::CurrentUser, kProgramKey), ConfigHome() + "/Vexor/Mondrel/settings.conf");
  EXPECT_EQ(RegKeyFile(RegRoot::LocalMachine, kProgramKey), "");
  EXPECT_EQ(RegKeyFile(RegRoot::CurrentUser, "Software\\..\\x"), "");
  EXPECT_EQ(RegKeyFile(RegRoot::CurrentUser, "Software\\a/b"), "");
  EXPECT_EQ(RegKeyFile(RegRoot::CurrentUser, "Software\\\\x"), "");
}

TEST_F(RegistryTest, AbsentSettingIsCreatedWithItsDefault) {
  // Seeded with text that is neither default, so a call that left the output alone would be
  // noticed.
  std::string value = "old";
  ASSERT_TRUE(RegistryGetValue(RegRoot::CurrentUser, "HTTPServerTimeout", "60", value));
  EXPECT_EQ(value, "60");
  // Now stored: a different default no longer applies.
  ASSERT_TRUE(RegistryGetValue(RegRoot::CurrentUser, "HTTPServerTimeout", "99", value));
  EXPECT_EQ(value, "60");
  // Starts as true so that the false below can only come from the call: the key already existed
  // after the first read.
  bool created = true;
  ASSERT_TRUE(RegReadString(RegRoot::CurrentUser, kProgramKey, "HTTPServerTimeout", value, created));
  EXPECT_FALSE(created);
  EXPECT_EQ(value, "60");
}

TEST_F(RegistryTest, ValuesRoundTripWhateverTheirContent) {
  // Each round adds 18 bytes, so the 40 rounds give 720, well past the 254 checked below.
  const std::string longList = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "\r\n/tmp/~00000000" + std::to_string(i % 10) + "/";
    return s;
  }();
  ASSERT_GT(longList.size(), 254u);
  // The NUL case passes its length of 10 explicitly; built from the bare literal, the string would
  // stop after "nul" and test nothing.
  const std::string cases[] = {
      "",                              // an empty value is a value
      std::string(254, 'x'),           // the old limit
      longList,                        // longer than it: kept whole
      "a=b\\c\n\r\\n",                 // separators and escapes of the file
      std::string("nul\0inside", 10),  // any byte
      "Memórias \xE2\x82\xAC",         // UTF-8
  };
  for (const std::string& v : cases) {
    ASSERT_TRUE(RegistrySetValue(RegRoot::CurrentUser, "Value", v));
    std::string back = "stale";
    ASSERT_TRUE(RegistryGetValue(RegRoot::CurrentUser, "Value", "default", back));
    EXPECT_EQ(back, v);
  }
  // Names with the file's own separators round-trip too.
  ASSERT_TRUE(RegistrySetValue(RegRoot::CurrentUser, "odd=name\\", "1"));
  // The empty name is an ordinary value name, stored beside the others and not mistaken for a
  // missing one.
  ASSERT_TRUE(RegistrySetValue(RegRoot::CurrentUser, "", "default value"));
  std::string back;
  ASSERT_TRUE(RegistryGetValue(RegRoot::CurrentUser, "odd=name\\", "x", back));
  EXPECT_EQ(back, "1");
  ASSERT_TRUE(RegistryGetValue(RegRoot::CurrentUser, "", "x", back));
  EXPECT_EQ(back, "default value");
}

TEST_F(RegistryTest, SetValueWritesBooleansAndNumbersAsText) {
  std::string v;
  ASSERT_TRUE(RegistrySetValue(RegRoot::CurrentUser, "B", true));
  // The result is not checked here because the default is empty: a value that was not stored would
  // fail the comparison that follows.
  RegistryGetValue(RegRoot::CurrentUser, "B", "", v);
  EXPECT_EQ(v, "True");
  ASSERT_TRUE(RegistrySetValue(RegRoot::CurrentUser, "B", false));
  RegistryGetValue(RegRoot::CurrentUser, "B", "", v);
  EXPECT_EQ(v, "False");
  ASSERT_TRUE(RegistrySetValue(RegRoot::CurrentUser, "N", 5));
  RegistryGetValue(RegRoot::CurrentUser, "N", "", v);
  EXPECT_EQ(v, "5");
  // A number with a fraction is a number, never a Boolean.
  const struct {
    double value;
    const char* text;
  } numbers[] = {{1.5, "1.5"}, {-0.25, "-0.25"}, {0.0, "0"}, {0.1, "0.1"}, {1e20, "1e+20"}};
  for (const auto& n : numbers) {
    ASSERT_TRUE(RegistrySetValue(RegRoot::CurrentUser, "D", n.value));
    RegistryGetValue(RegRoot::CurrentUser, "D", "", v);
    EXPECT_EQ(v, n.text);
  }
  // 1.1f widened to double is about 1.10000002, so this checks that the extra digits do not reach
  // the stored text.
  ASSERT_TRUE(RegistrySetValue(RegRoot::CurrentUser, "F", 1.1f));
  RegistryGetValue(RegRoot::CurrentUser, "F", "", v);
  EXPECT_EQ(v, "1.1");
}

TEST_F(RegistryTest, NamesCompareWithoutRegardToCase) {
  ASSERT_TRUE(RegistrySetValue(RegRoot::CurrentUser, "ShowId", "True"));
  std::string v;
  ASSERT_TRUE(RegistryGetValue(RegRoot::CurrentUser, "SHOWID", "False", v));
  EXPECT_EQ(v, "True");
  // Written under another case: the same value, keeping its first name.
  ASSERT_TRUE(RegistrySetValue(RegRoot::CurrentUser, "showid", "False"));
  // Loaded from the file because a lookup through the registry calls ignores case and could not
  // show which spelling was kept.
  const ValueFile::Loaded loaded = ValueFile(RegKeyFile(RegRoot::CurrentUser, kProgramKey)).Load();
  ASSERT_TRUE(loaded.ok);
  ASSERT_EQ(loaded.values.size(), 1u);
  EXPECT_EQ(loaded.values.begin()->first, "ShowId");
  EXPECT_EQ(loaded.values.begin()->second, "False");
  EXPECT_TRUE(RegDeleteStringValue(RegRoot::CurrentUser, kProgramKey, "SHOWid"));
  bool created = true;
  EXPECT_FALSE(RegReadString(RegRoot::CurrentUser, kProgramKey, "ShowId", v, created));

  // Key names too: another case reaches the key that exists.
  EXPECT_EQ(RegKeyFile(RegRoot::CurrentUser, "SOFTWARE\\vexor\\MONDREL"),
            RegKeyFile(RegRoot::CurrentUser, kProgramKey));
  bool keyCreated = true;
  // The key is spelled in a third way, and keyCreated must turn false: a second folder differing
  // only in case would split the settings in two.
  ASSERT_TRUE(RegWriteString(RegRoot::CurrentUser, "software\\VEXOR\\mondrel", "V", "1", keyCreated));
  EXPECT_FALSE(keyCreated);
  ASSERT_TRUE(RegReadString(RegRoot::CurrentUser, kProgramKey, "v", v, created));
  EXPECT_EQ(v, "1");
  // A key that does not exist yet keeps the case it is created with.
  ASSERT_TRUE(RegWriteString(RegRoot::CurrentUser, "Software\\Vexor\\NewKey", "V", "1", keyCreated));
  EXPECT_TRUE(keyCreated);
  // Asked for in lower case, the path still comes back as NewKey, because the folder that exists
  // decides the spelling.
  EXPECT_EQ(RegKeyFile(RegRoot::CurrentUser, "Software\\vexor\\newkey"), ConfigHome() + "/Vexor/NewKey/settings.conf");
}

// Reading is not free of side effects: a missing key is created, the output is emptied and the
// call still returns false, since the value itself is absent.
TEST_F(RegistryTest, ReadOfMissingKeyCreatesItAndFails) {
  std::string value = "x";
  bool created = false;
  EXPECT_FALSE(RegReadString(RegRoot::CurrentUser, "Software\\Vexor\\Other", "V", value, created));
  EXPECT_TRUE(created);
  EXPECT_EQ(value, "");
  EXPECT_TRUE(std::filesystem::exists(RegKeyFile(RegRoot::CurrentUser, "Software\\Vexor\\Other")));

  // A delete that finds nothing also leaves the key behind, which is why the write below reports
  // created as false.
  EXPECT_FALSE(RegDeleteStringValue(RegRoot::CurrentUser, "Software\\Vexor\\Third", "V"));
  EXPECT_TRUE(std::filesystem::exists(RegKeyFile(RegRoot::CurrentUser, "Software\\Vexor\\Third")));

  ASSERT_TRUE(RegWriteString(RegRoot::CurrentUser, "Software\\Vexor\\Third", "V", "1", created));
  EXPECT_FALSE(created);
  EXPECT_TRUE(RegDeleteStringValue(RegRoot::CurrentUser, "Software\\Vexor\\Third", "V"));
  EXPECT_FALSE(RegReadString(RegRoot::CurrentUser, "Software\\Vexor\\Third", "V", value, created));

  // Another root has no store: outputs stay as they were.
  value = "kept";
  // Set to true, the opposite of what a successful open of an existing key reports, so an
  // untouched flag can be told from a written one.
  created = true;
  EXPECT_FALSE(RegReadString(RegRoot::LocalMachine, kProgramKey, "V", value, created));
  EXPECT_EQ(value, "kept");
  EXPECT_TRUE(created);
}

TEST_F(RegistryTest, CrashBeforeRenameLeavesTheOldFileWhole) {
  ASSERT_TRUE(RegistrySetValue(RegRoot::CurrentUser, "ShowId", "True"));
  const std::string file = RegKeyFile(RegRoot::CurrentUser, kProgramKey);
  const std::string before = test::FileBytes(file);
  // The statement runs in a child process, so the hook is never set in this one and the later
  // writes complete normally. Exit code 7 proves the hook was reached, that is, that the new
  // content was prepared but not yet renamed over the store.
  EXPECT_EXIT(
      {
        ValueFile::SetBeforeRenameHook([] { ::_exit(7); });
        RegistrySetValue(RegRoot::CurrentUser, "ShowId", std::string(100000, 'z'));
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(test::FileBytes(file), before);
  std::string v;
  ASSERT_TRUE(RegistryGetValue(RegRoot::CurrentUser, "ShowId", "", v));
  EXPECT_EQ(v, "True");
  // The next write clears what the crash left beside the store.
  const auto entries = [&] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e :
         std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
      ++n;
    return n;
  };
  EXPECT_EQ(entries(), 3u);  // store, lock, leftover
  // An ordinary write must bring the folder back to two entries, the store and its lock, or each
  // crash would leave one more file for good.
  ASSERT_TRUE(RegistrySetValue(RegRoot::CurrentUser, "ShowId", "False"));
  EXPECT_EQ(entries(), 2u);
}

// Both children change the same file. A write replaces the file as a whole, so one that did not
// hold off the other process between reading and renaming would drop the other's latest values.
TEST_F(RegistryTest, TwoProcessesWritingKeepEveryValue) {
  constexpr int kWrites = 60;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    // The child must leave through _exit: returning would let it carry on with the rest of the
    // test run as a second copy of the parent.
    if (children[c] == 0) {
      bool ok = true;
      for (int i = 0; i < kWrites; ++i) {
        // The write stands left of && so that it still runs after an earlier failure; the other
        // way round, the first failure would skip the remaining writes.
        ok = RegistrySetValue(RegRoot::CurrentUser, "P" + std::to_string(c) + "_" + std::to_string(i),
                              std::string(300 + i, static_cast<char>('a' + c))) &&
             ok;
      }
      ::_exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  const ValueFile::Loaded loaded = ValueFile(RegKeyFile(RegRoot::CurrentUser, kProgramKey)).Load();
  ASSERT_TRUE(loaded.ok);
  // Two children with 60 distinct names each make 120 values; fewer means a lost update.
  EXPECT_EQ(loaded.values.size(), 2u * kWrites);
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < kWrites; ++i) {
      const auto it = loaded.values.find("P" + std::to_string(c) + "_" + std::to_string(i));
      ASSERT_NE(it, loaded.values.end());
      // The length (300 to 359) and the letter differ by writer and index, so a value stored under
      // the wrong name is caught as well.
      EXPECT_EQ(it->second, std::string(300 + i, static_cast<char>('a' + c)));
    }
  }
}

}  // namespace
}  // namespace vexor
