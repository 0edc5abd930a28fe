// The millisecond counter under all millisecond arithmetic, and the class of
// the operating system the program runs on.
#pragma once

#include <cstdint>

namespace vexor {

// Milliseconds on the masked tick count (bit 31 cleared), carried across its
// wrap every 2^31 ms. The first reading gives 0.
class ElapsedMsCounter {
 public:
  double Next(std::uint32_t maskedTick);

 private:
  bool started_ = false;
  std::uint32_t lastTick_ = 0;
  double total_ = 0;
};

// Milliseconds since the first call in this process, from TickCount(); never
// jumps at a wrap provided calls come less than 24.8 days apart.
double ElapsedMilliseconds();

// Class of the system version, as the callers expect of the original table:
// -1 below 5, 0 for 5.0, 1 for 5.1, 2 other 5.x, 3 for 6.0, 4 other 6.x,
// 5 above 6.
std::int32_t OSVersionIndexFor(int major, int minor);

// Reads the system version once at start-up and sets OSVersionIndex(); a
// failed query keeps the previous value. Any running Linux is a current
// system, so a successful query gives 5 (the kernel's own numbering has
// nothing to do with the classes above).
void GetOSVersion();
// 0 until GetOSVersion ran.
std::int32_t OSVersionIndex();

}  // namespace vexor
