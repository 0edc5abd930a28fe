// SIGTERM and SIGINT reach the event loop through a socket pair that no
// child inherits, whose handler neither blocks nor changes errno.
#include "app/shell/QuitSignals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <string>

namespace vexor {
namespace {

// A program started from here (the desktop opener, the updater) sees
// neither end of the pair.
TEST(QuitSignals, NoChildInheritsThePair) {
  QuitSignals signals([] {});
  ASSERT_TRUE(signals.Installed());
  for (int end = 0; end < 2; ++end) {
    const std::string probe = "[ -e /proc/self/fd/" + std::to_string(QuitSignals::End(end)) + " ]";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", probe.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "end " << end << " inherited";
  }
}

// A burst of signals far beyond what the pair holds: every handler returns
// (a blocking write would hang the program inside its own handler), errno
// is as the interrupted code left it, and the loop quits once.
TEST(QuitSignals, ABurstNeitherBlocksNorTouchesErrno) {
  int quits = 0;
  QuitSignals signals([&] { ++quits; });
  ASSERT_TRUE(signals.Installed());
  for (int i = 0; i < 20000; ++i) {
    errno = EDOM;
    ASSERT_EQ(::raise(i % 2 ? SIGINT : SIGTERM), 0);
    ASSERT_EQ(errno, EDOM) << "after signal " << i;
  }
  for (int i = 0; i < 5 && quits == 0; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace vexor
