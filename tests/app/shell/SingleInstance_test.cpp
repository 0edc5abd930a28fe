/*
 * Checks how copies of the program share one data root: the first to take it holds it, and a later
 * one passes its request on and steps back. The line reader is fed text directly, while the other
 * tests run real SingleInstance objects in this process, which meet through a lock file in the
 * root and a local socket at InstanceServerPath. A holder can react only while the event loop
 * turns, so tests that await its signals spin the loop with RunUntil. The fixture puts the runtime
 * folder and the data root under the temporary folder.
 */
#include "app/shell/SingleInstance.h"

#include <gtest/gtest.h>

#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>

#include "platform/moduleRegistry.h"
#include "shell_fixture.h"
#include "support/EventLoopWait.h"

namespace vexor {
namespace {

TEST(InstanceLineReader, OnlyTheTwoCommandsOnOneShortLine) {
  // Only the result of the last part is compared. "show" without a newline stays Pending, but 16
  // characters without one are already refused, and of two lines in one piece the first decides.
  const std::pair<std::vector<std::string>, InstanceCommand> cases[] = {
      {{"show\n"}, InstanceCommand::Show},       {{"quit\n"}, InstanceCommand::Quit},
      {{"sh", "ow\n"}, InstanceCommand::Show},   {{"show"}, InstanceCommand::Pending},
      {{"SHOW\n"}, InstanceCommand::Reject},     {{"show \n"}, InstanceCommand::Reject},
      {{"\n"}, InstanceCommand::Reject},         {{"0123456789abcdef"}, InstanceCommand::Reject},
      {{"quit\nshow\n"}, InstanceCommand::Quit},
  };
  for (const auto& [parts, expected] : cases) {
    InstanceLineReader r;
    InstanceCommand got = InstanceCommand::Pending;
    for (const auto& p : parts) got = r.Feed(p);
    EXPECT_EQ(got, expected) << parts.front();
  }
  InstanceLineReader r;
  EXPECT_EQ(r.Feed("bad\n"), InstanceCommand::Reject);
  EXPECT_EQ(r.Feed("show\n"), InstanceCommand::Reject) << "nothing after a refused line";
}

class SingleInstanceTest : public test::TempSettingsTest {
 protected:
  void SetUp() override {
    TempSettingsTest::SetUp();
    ::setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    std::filesystem::create_directories(dir_ / "run");
    // owner_all is mode 0700, which the XDG base directory specification asks of a runtime folder.
    std::filesystem::permissions(dir_ / "run", std::filesystem::perms::owner_all);
    // The folder itself is not created here; tests that need it before Check make it themselves.
    root_ = (dir_ / "data").string() + "/";
  }
  std::string root_;
};

TEST_F(SingleInstanceTest, TheSecondCopyAsksTheFirstToShow) {
  SingleInstance first;
  int shows = 0;
  int quits = 0;
  QObject::connect(&first, &SingleInstance::ShowRequested, [&] { ++shows; });
  QObject::connect(&first, &SingleInstance::QuitRequested, [&] { ++quits; });
  ASSERT_EQ(first.Check(root_), SingleInstance::Outcome::First);

  // The second copy runs its check while the first's loop turns.
  SingleInstance second;
  // Starts at a value other than the expected one, so the later comparison fails if the queued
  // check never ran.
  SingleInstance::Outcome outcome = SingleInstance::Outcome::First;
  QMetaObject::invokeMethod(
      &second, [&] { outcome = second.Check(root_, 2000); }, Qt::QueuedConnection);
  ASSERT_TRUE(test::RunUntil([&] { return shows == 1; }, 5000));
  EXPECT_EQ(outcome, SingleInstance::Outcome::ShownOther);
  EXPECT_EQ(quits, 0);

  // True from Send is not taken as proof that the signal fired; the count is awaited separately.
  EXPECT_TRUE(SingleInstance::Send(root_, "quit", 1000));
  ASSERT_TRUE(test::RunUntil([&] { return quits == 1; }, 5000));
  EXPECT_EQ(shows, 1);
}

TEST_F(SingleInstanceTest, OtherTextChangesNothingAndClosesTheConnection) {
  SingleInstance first;
  int raised = 0;
  QObject::connect(&first, &SingleInstance::ShowRequested, [&] { ++raised; });
  QObject::connect(&first, &SingleInstance::QuitRequested, [&] { ++raised; });
  ASSERT_EQ(first.Check(root_), SingleInstance::Outcome::First);
  // A wrong word, 64 bytes with no newline, and a valid word with more text after it.
  for (const QByteArray& text : {QByteArray("hello\n"), QByteArray(64, 's'), QByteArray("show now please\n")}) {
    QLocalSocket s;
    s.connectToServer(QString::fromStdString(InstanceServerPath(root_)));
    ASSERT_TRUE(s.waitForConnected(2000));
    s.write(text);
    s.flush();
    // The test never closes this socket, so the unconnected state can only come from the other
    // end.
    EXPECT_TRUE(test::RunUntil([&] { return s.state() == QLocalSocket::UnconnectedState; }, 3000)) << text.constData();
  }
  test::RunFor(100);
  EXPECT_EQ(raised, 0);
}

TEST_F(SingleInstanceTest, DisabledCheckLetsBothRunAndNobodyAnswersWhenNoHolder) {
  RegistrySetValue(RegRoot::CurrentUser, "InstancesCheckEnabled", "False");
  SingleInstance a;
  SingleInstance b;
  EXPECT_EQ(a.Check(root_), SingleInstance::Outcome::Disabled);
  EXPECT_EQ(b.Check(root_), SingleInstance::Outcome::Disabled);
  EXPECT_FALSE(SingleInstance::Send(root_, "show", 300));
}

TEST_F(SingleInstanceTest, ALockWithoutListenerIsUnreachable) {
  std::filesystem::create_directories(root_);
  // Taking the lock directly makes the root look held while no server listens. The doubled slash
  // from root_ is harmless on POSIX paths.
  QLockFile held(QString::fromStdString(root_) + QStringLiteral("/.vexormondrel.lock"));
  ASSERT_TRUE(held.tryLock(0));
  SingleInstance second;
  EXPECT_EQ(second.Check(root_, 300), SingleInstance::Outcome::Unreachable);
  EXPECT_FALSE(second.SoleCopyOnDataRoot());
}

// A restart starts the new copy only after the old one let go of the root.
TEST_F(SingleInstanceTest, AReleasedRootBelongsToTheNextCopy) {
  SingleInstance first;
  ASSERT_EQ(first.Check(root_), SingleInstance::Outcome::First);
  // A copy on another data folder leaves this one alone on its own.
  SingleInstance elsewhere;
  ASSERT_EQ(elsewhere.Check((dir_ / "other").string(), 300), SingleInstance::Outcome::First);
  EXPECT_TRUE(first.SoleCopyOnDataRoot());
  EXPECT_TRUE(elsewhere.SoleCopyOnDataRoot());
  // Release gives up both the lock and the listener while the object lives on: Send then fails and
  // a new copy becomes First.
  first.Release();
  EXPECT_FALSE(first.SoleCopyOnDataRoot());
  EXPECT_FALSE(SingleInstance::Send(root_, "show", 300));
  SingleInstance next;
  EXPECT_EQ(next.Check(root_, 300), SingleInstance::Outcome::First);
}

TEST_F(SingleInstanceTest, ServerNameFollowsTheCanonicalRoot) {
  std::filesystem::create_directories(dir_ / "data");
  std::filesystem::create_symlink(dir_ / "data", dir_ / "alias");
  // The two spellings differ by a link and a trailing slash, and both must lead to one socket
  // path.
  EXPECT_EQ(InstanceServerPath(root_), InstanceServerPath((dir_ / "alias").string()));
  EXPECT_NE(InstanceServerPath(root_), InstanceServerPath((dir_ / "other").string()));
  // rfind from position 0 is a prefix test: the socket lies under XDG_RUNTIME_DIR.
  EXPECT_EQ(InstanceServerPath(root_).rfind((dir_ / "run").string(), 0), 0u);
}

// At least one, not exactly one, as other copies may be running on the machine.
TEST(CountInstances, CountsThisProcess) { EXPECT_GE(CountInstances(OwnProgramFileName()), 1); }

}  // namespace
}  // namespace vexor
