// Display rules of the ABB PCD window.
#include "units/legacy/abb_pcd/ui/ABBPCDWindowModel.h"

namespace vexor {

// Turns the last copied values into colours and enabled flags that stay in display_ between ticks,
// and maps a button index to its even command code.
const ABBPCDDisplay& ABBPCDWindowModel::Tick() {
  display_.Caption = std::to_string(vars_.Reg0306);
  if (vars_.Reg0092 == 0) return display_;
  blink_ = !blink_;
  const bool closed = Closed(vars_);
  // With Reg03A4 = 8 the low three bits are 0, so this lamp stays white and the other blinks.
  display_.Opened = !closed && blink_ ? kABBPCDGreen : kABBPCDWhite;
  display_.Closed = closed && blink_ ? kABBPCDRed : kABBPCDWhite;
  display_.TripEnabled = closed;
  display_.TripSquare = closed ? kABBPCDGreen : kABBPCDWhite;
  display_.CloseEnabled = !closed;
  display_.CloseSquare = closed ? kABBPCDWhite : kABBPCDRed;
  display_.SmallEnabled = true;
  display_.SmallSquares = kABBPCDYellow;
  return display_;
}

std::int32_t ABBPCDWindowModel::CommandOf(std::int32_t Index) {
  if (Index == 0) return kABBPCDTrip;
  if (Index == 1) return kABBPCDClose;
  return -1;
}

}  // namespace vexor
