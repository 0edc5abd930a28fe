// The built program as a second process beside a first copy.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>

#include "app/shell/SingleInstance.h"
#include "platform/SystemFolders.h"
#include "platform/moduleRegistry.h"
#include "support/EventLoopWait.h"
#include "ui_fixture.h"

namespace vexor::test {
namespace {

// Starts the built program as a child process while the test process can play the other copy. The
// child inherits the environment as it stands at launch, so a value the test writes to the
// settings store is seen by both.
class InstanceTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    exe_ = QStringLiteral(VEXOR_PROGRAM_PATH);
    ASSERT_TRUE(std::filesystem::exists(exe_.toStdString()));
    // The program's folder holds no data folders: its data root is the user's.
    root_ = DataRootFor(std::filesystem::path(exe_.toStdString()).parent_path().string());
  }
  std::unique_ptr<QProcess> Launch(const QStringList& args) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A leak report would change the exit code, which the tests expect to be zero.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(exe_, args);
    // An ASSERT cannot be used in a function that returns a value, so a failed start is only
    // recorded here.
    EXPECT_TRUE(p->waitForStarted(10000));
    return p;
  }
  // Still running after a while: it did not stop at the instance check.
  static bool StillRunning(QProcess& p, int ms) { return !p.waitForFinished(ms); }

  QString exe_;
  std::string root_;
};

TEST_F(InstanceTest, ASecondCopyShowsTheFirstAndEndsWithoutAWindow) {
  SingleInstance first;
  int shows = 0;
  QObject::connect(&first, &SingleInstance::ShowRequested, [&] { ++shows; });
  ASSERT_EQ(first.Check(root_), SingleInstance::Outcome::First);
  auto second = Launch({QStringLiteral("/h")});
  // The loop must turn while waiting, because the first copy lives in this process; a blocking
  // wait would leave the second unanswered.
  ASSERT_TRUE(RunUntil([&] { return second->state() == QProcess::NotRunning; }, 30000));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0);
  RunUntil([&] { return shows == 1; }, 2000);
  // The extra time would let a second, unwanted signal arrive before the count is compared.
  RunFor(100);
  EXPECT_EQ(shows, 1);
  std::string mark;
  bool created = false;
  EXPECT_FALSE(RegReadString(RegRoot::CurrentUser, kProgramKey, "ShutDownOk", mark, created))
      << "the copy that ends writes no mark";
}

TEST_F(InstanceTest, DisabledCheckLetsBothRunAndSigtermQuitsCleanly) {
  RegistrySetValue(RegRoot::CurrentUser, "InstancesCheckEnabled", "False");
  SingleInstance first;
  ASSERT_EQ(first.Check(root_), SingleInstance::Outcome::Disabled);
  auto copy = Launch({QStringLiteral("/h")});
  // Blocking is fine here, since a copy with the check disabled has nothing to answer.
  EXPECT_TRUE(StillRunning(*copy, 3000));
  // SIGTERM quits as the tray's "Sair" does: a clean unload.
  RunUntil(
      [&] {
        // The stored version serves as a sign that the start-up has got far enough. A process that
        // has no SIGTERM handler yet would die of the signal and report CrashExit.
        std::string v;
        RegistryGetValue(RegRoot::CurrentUser, "VexorMondrelVersion", "", v);
        return v != "0.0.0" && !v.empty();
      },
      20000);
  RunFor(2000);
  copy->terminate();
  ASSERT_TRUE(copy->waitForFinished(30000));
  EXPECT_EQ(copy->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(copy->exitCode(), 0);
}

TEST_F(InstanceTest, AKilledHoldersLockDoesNotBlock) {
  auto holder = Launch({QStringLiteral("/h")});
  const std::string lock = root_ + "/.vexormondrel.lock";
  ASSERT_TRUE(RunUntil([&] { return std::filesystem::exists(lock); }, 20000));
  RunFor(500);
  // kill sends SIGKILL, so none of the holder's cleanup runs and the lock file remains.
  holder->kill();
  ASSERT_TRUE(holder->waitForFinished(10000));
  ASSERT_TRUE(std::filesystem::exists(lock)) << "the lock stays behind";
  auto next = Launch({QStringLiteral("/h")});
  // A copy stopped by the leftover lock would have ended within this time.
  EXPECT_TRUE(StillRunning(*next, 4000));
  next->terminate();
  EXPECT_TRUE(next->waitForFinished(30000));
}

}  // namespace
}  // namespace vexor::test
