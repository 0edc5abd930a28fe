/*
 * Checks how a downloaded program file takes the place of the installed one, and how download
 * progress becomes a percentage. A shared fixture puts an old program in its own folder, a new
 * file beside that folder and a manifest with the new file's size and SHA-256. The install cases
 * then vary the download's bytes or the folder's rights, and compare the returned status, the
 * program's bytes and the exact list of names left in the folder.
 */
#include "app/update/UpdateInstall.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <limits>

#include "support/TempDir.h"
#include "support/UpdateSigning.h"

namespace vexor::update {
namespace {

namespace fs = std::filesystem;
using test::UpdateSigning;

// Percentages round down: 1 of 3 gives 33, and kMax / 2 of kMax gives 49 because kMax is odd and
// the halving drops a remainder. With totals near kMax even a 64-bit received * 100 would
// overflow.
TEST(DownloadPercentTest, SixtyFourBitsAndBounds) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const struct {
    std::int64_t received, total;
    std::int32_t percent;
  } rows[] = {
      {0, 0, 0},       {500, 0, 0},           {500, -1, 0},  // total unknown
      {1, 3, 33},      {50, 100, 50},         {99, 100, 99}, {100, 100, 100},
      {150, 100, 100},  // never above 100
      // Past 32 bits the product of the original overflowed.
      {3'000'000'000, 6'000'000'000, 50},   {kMax - 1, kMax, 99}, {kMax / 2, kMax, 49},
  };
  for (const auto& r : rows) EXPECT_EQ(DownloadPercent(r.received, r.total), r.percent) << r.received << "/" << r.total;
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder);
    UpdateSigning::WriteAll(program, oldBytes);
    fs::permissions(program, fs::perms(0755));
    newBytes.assign(70000, '\0');
    for (std::size_t k = 0; k < newBytes.size(); ++k) newBytes[k] = static_cast<char>(k * 7 % 253);
    UpdateSigning::WriteAll(downloaded, newBytes);
    manifest.Version = "0.0.170";
    manifest.Size = newBytes.size();
    const std::string hex = signing.Sha256(newBytes);
    for (std::size_t i = 0; i < 32; ++i)
      manifest.Sha256[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  }

  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before they are compared as
    // a list; a leftover temporary file would show up as an extra name.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Declaration order matters: tmp is built before the members that take their paths from it, and
  // folder before program.
  test::TempDir tmp;
  UpdateSigning signing{tmp.path()};
  fs::path folder = tmp / "programa com espaço";
  fs::path program = folder / "VexorMondrel";
  fs::path downloaded = tmp / "download";
  std::string oldBytes = "old program";
  std::string newBytes;
  session::UpdateManifest manifest;
};

TEST_F(InstallTest, ReplacesTheProgramAndKeepsTheOldOneAsBackup) {
  struct stat before {};
  ASSERT_EQ(::stat(program.c_str(), &before), 0);
  const InstallResult r = InstallProgramFile(downloaded, program, manifest);
  ASSERT_EQ(r.Status, InstallStatus::Installed) << r.Error;
  EXPECT_EQ(UpdateSigning::ReadAll(program), newBytes);
  EXPECT_EQ(fs::status(program).permissions() & fs::perms::all, fs::perms(0755));
  // The backup is the old file itself (a hard link), not a copy.
  struct stat backup {};
  ASSERT_EQ(::stat(BackupPathFor(program).c_str(), &backup), 0);
  EXPECT_EQ(backup.st_ino, before.st_ino);
  EXPECT_EQ(UpdateSigning::ReadAll(BackupPathFor(program)), oldBytes);
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"VexorMondrel", "VexorMondrel.anterior"}));

  // A second update replaces the backup with the program it replaces.
  UpdateSigning::WriteAll(downloaded, newBytes);
  ASSERT_EQ(InstallProgramFile(downloaded, program, manifest).Status, InstallStatus::Installed);
  // The first update's bytes are now the backup; the old program is gone from the folder.
  EXPECT_EQ(UpdateSigning::ReadAll(BackupPathFor(program)), newBytes);
}

TEST_F(InstallTest, AFileThatNoLongerMatchesItsManifestChangesNothing) {
  const struct {
    const char* name;
    std::string bytes;
  } rows[] = {
      {"changed byte", [&] {
         // The size stays 70000, so the digest alone can reveal this one: byte 1234 goes from 36
         // to 4. The short and long rows miss the size by one.
         std::string b = newBytes;
         b[1234] ^= 0x20;
         return b;
       }()},
      {"short", newBytes.substr(0, newBytes.size() - 1)},
      {"long", newBytes + "x"},
      {"empty", ""},
  };
  for (const auto& row : rows) {
    UpdateSigning::WriteAll(downloaded, row.bytes);
    const InstallResult r = InstallProgramFile(downloaded, program, manifest);
    EXPECT_EQ(r.Status, InstallStatus::Failed) << row.name;
    EXPECT_EQ(UpdateSigning::ReadAll(program), oldBytes) << row.name;
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"VexorMondrel"}) << row.name;
  }
  fs::remove(downloaded);
  EXPECT_EQ(InstallProgramFile(downloaded, program, manifest).Status, InstallStatus::Failed);
  EXPECT_EQ(UpdateSigning::ReadAll(program), oldBytes);
}

// Runs the install as a user that cannot write the folder: as root, in a
// child process that gives up its rights first.
InstallStatus InstallWithoutRights(const fs::path& downloaded, const fs::path& program,
                                   const session::UpdateManifest& manifest) {
  if (::geteuid() != 0) return InstallProgramFile(downloaded, program, manifest).Status;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The group goes first, since after setuid the process no longer has the right to change it.
    // The child leaves through _exit, so it runs no destructors or exit handlers that belong to
    // the parent's test.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    const InstallResult r = InstallProgramFile(downloaded, program, manifest);
    ::_exit(static_cast<int>(r.Status));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? static_cast<InstallStatus>(WEXITSTATUS(status)) : InstallStatus::Failed;
}

TEST_F(InstallTest, AFolderTheUserCannotWriteIsLeftAlone) {
  // The unprivileged user must be able to reach the folder and read the download, or the install
  // could fail for another reason than the folder's missing write right.
  fs::permissions(tmp.path(), fs::perms(0755));
  fs::permissions(downloaded, fs::perms(0644));
  fs::permissions(folder, fs::perms(0555));
  EXPECT_EQ(InstallWithoutRights(downloaded, program, manifest), InstallStatus::FolderNotWritable);
  fs::permissions(folder, fs::perms(0755));
  EXPECT_EQ(UpdateSigning::ReadAll(program), oldBytes);
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"VexorMondrel"});
}

}  // namespace
}  // namespace vexor::update
