// The rules of the ABB PCD window without its widgets: what each display
// tick shows from the unit's last values (the state lamps blink, 500 ms lit
// and 500 ms white), and which command a button asks for.
#pragma once

#include <cstdint>
#include <string>

#include "units/legacy/abb_pcd/Unit_ABB_PCD.h"

namespace vexor {

// Colours as 0xRRGGBB.
struct ABBPCDLook {
  std::uint32_t Fill = 0xFFFFFF;
  std::uint32_t Border = 0xC0C0C0;
  bool operator==(const ABBPCDLook&) const = default;
};

inline constexpr ABBPCDLook kABBPCDWhite{};
inline constexpr ABBPCDLook kABBPCDGreen{0x00FF00, 0x008000};
inline constexpr ABBPCDLook kABBPCDRed{0xFF0000, 0x800000};
inline constexpr ABBPCDLook kABBPCDYellow{0xFFFF00, 0x808000};

struct ABBPCDDisplay {
  std::string Caption = "ABB-PCD";
  ABBPCDLook Opened, Closed;
  // The squares around TRIP and CLOSE, and the two small buttons' rectangles.
  ABBPCDLook TripSquare, CloseSquare, SmallSquares;
  bool TripEnabled = true;
  bool CloseEnabled = false;
  bool SmallEnabled = false;
  bool operator==(const ABBPCDDisplay&) const = default;
};

class ABBPCDWindowModel {
 public:
  // The window's copy of the unit's values.
  void VarsUpdated(const ABBPCDVars& vars) { vars_ = vars; }
  // One display tick: the caption always; the rest only once the device
  // reported (Reg0092 not 0), the lamps following the blink.
  const ABBPCDDisplay& Tick();
  [[nodiscard]] const ABBPCDDisplay& Display() const { return display_; }
  [[nodiscard]] bool Blink() const { return blink_; }
  // The device counts as closed while the three low bits of Reg03A4 are 0.
  [[nodiscard]] static bool Closed(const ABBPCDVars& vars) { return (vars.Reg03A4 & 7) == 0; }
  // The even command code of button 0 (TRIP) or 1 (CLOSE); -1 for the others.
  [[nodiscard]] static std::int32_t CommandOf(std::int32_t Index);

 private:
  ABBPCDVars vars_;
  bool blink_ = false;
  ABBPCDDisplay display_;
};

}  // namespace vexor
