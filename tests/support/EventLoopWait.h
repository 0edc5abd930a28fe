// Running the Qt event loop in tests until a condition holds.
#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

namespace vexor::test {

// One turn of the loop that sleeps while nothing is due. A condition may
// turn on another thread's work, which posts nothing here, so the caller
// keeps a short timer running to look again. Spinning instead would keep a
// core busy for every waiting test, taken from the peers and the other tests
// that run beside it.
inline void WaitForEvents() {
  if (QAbstractEventDispatcher::instance() != nullptr) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Looks again every 2 ms while alive (nothing where the thread has no loop).
class LoopTick {
 public:
  LoopTick() {
    if (QAbstractEventDispatcher::instance() != nullptr) tick_.start(2);
  }

 private:
  QTimer tick_;
};

// Processes events until `done` holds or `limitMs` passed; true when it held.
inline bool RunUntil(const std::function<bool()>& done, int limitMs = 60000) {
  QElapsedTimer t;
  t.start();
  const LoopTick tick;
  while (!done()) {
    if (t.elapsed() > limitMs) return false;
    WaitForEvents();
  }
  return true;
}

// Lets the loop run for `ms` (used only to show that nothing more happens).
inline void RunFor(int ms) {
  QElapsedTimer t;
  t.start();
  const LoopTick tick;
  while (t.elapsed() < ms) WaitForEvents();
}

}  // namespace vexor::test
