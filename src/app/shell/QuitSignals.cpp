#include "app/shell/QuitSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace vexor {

namespace {

int ends[2] = {-1, -1};

void OnQuitSignal(int) {
  // The interrupted code may be about to read errno. A full pair already
  // holds a pending quit: the write fails at once instead of blocking.
  const int saved = errno;
  const char c = 1;
  [[maybe_unused]] const auto n = ::write(ends[1], &c, 1);
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> quit) : quit_(std::move(quit)) {
  // Close-on-exec: children (the desktop opener, the updater) must not
  // inherit either end.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  const int flags = ::fcntl(ends[1], F_GETFL);
  if (flags < 0 || ::fcntl(ends[1], F_SETFL, flags | O_NONBLOCK) != 0 ||
      ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK) != 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    ends[0] = ends[1] = -1;
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(ends[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
    char drained[64];
    while (::read(ends[0], drained, sizeof drained) > 0) {
    }
    if (quit_) quit_();
  });
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

QuitSignals::~QuitSignals() {
  if (!notifier_) return;
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
  notifier_.reset();
  ::close(ends[0]);
  ::close(ends[1]);
  ends[0] = ends[1] = -1;
}

int QuitSignals::End(int which) { return ends[which & 1]; }

}  // namespace vexor
