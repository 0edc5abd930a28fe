// The millisecond counter and the class of the operating system.
#include "common/Timing.h"

#include <sys/utsname.h>

#include "common/Tick.h"

namespace vexor {
namespace {

std::int32_t g_osVersionIndex = 0;

}  // namespace

double ElapsedMsCounter::Next(std::uint32_t maskedTick) {
  const std::uint32_t t = maskedTick & kTickMask;
  // A flag rather than "last tick is 0", so a reading that happens to be 0
  // does not swallow the next step.
  if (started_) {
    if (t < lastTick_) total_ += 2147483648.0;
    total_ += static_cast<double>(t) - static_cast<double>(lastTick_);
  }
  started_ = true;
  lastTick_ = t;
  return total_;
}

double ElapsedMilliseconds() {
  static ElapsedMsCounter counter;
  return counter.Next(TickCount());
}

std::int32_t OSVersionIndexFor(int major, int minor) {
  if (major < 5) return -1;
  if (major == 5) return minor == 0 ? 0 : (minor == 1 ? 1 : 2);
  if (major == 6) return minor == 0 ? 3 : 4;
  return 5;
}

void GetOSVersion() {
  utsname info{};
  if (uname(&info) != 0) return;
  g_osVersionIndex = OSVersionIndexFor(10, 0);
}

std::int32_t OSVersionIndex() { return g_osVersionIndex; }

}  // namespace vexor
