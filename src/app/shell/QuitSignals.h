// SIGTERM and SIGINT turned into a call on the event loop: the handler only
// writes a byte into a socket pair that a notifier watches.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace vexor {

class QuitSignals {
 public:
  // Installs the handlers; `quit` runs on the event loop once per burst of
  // signals. Without a socket pair nothing is installed (Installed false).
  explicit QuitSignals(std::function<void()> quit);
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  bool Installed() const { return notifier_ != nullptr; }
  // The two ends, for tests: [0] read by the loop, [1] written by the handler.
  static int End(int which);

 private:
  std::function<void()> quit_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vexor
