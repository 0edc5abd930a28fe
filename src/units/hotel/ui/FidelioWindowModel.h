// The rules of the hotel unit's window without its widgets: the period and
// its navigation, the date box, the summary's texts and the graphs menu.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DaoStatus.h"
#include "ui/GraphsMenu.h"
#include "units/hotel/OccupancySeries.h"

namespace vexor {

// Navigation buttons 0 to 6: month, week, day back; day, week, month on; the
// current month.
inline constexpr int kFidelioNavButtons = 7;

struct FidelioPeriod {
  double Start = 0, End = 0;
  bool operator==(const FidelioPeriod&) const = default;
};

// The calendar month that holds today.
FidelioPeriod FidelioCurrentMonth(double today);
// A button's period: each end moved on its own by calendar arithmetic.
FidelioPeriod FidelioNavigate(const FidelioPeriod& p, int button, double today);
// The date box's text, and a typed text read back (false: unreadable).
std::string FidelioPeriodText(const FidelioPeriod& p);
bool FidelioReadPeriod(const std::string& text, FidelioPeriod& p);

// The fifteen value texts of the summary, in label order.
std::array<std::string, 15> FidelioSummaryTexts(const OccupancyVars2& s);

// What the summary shows of the period `p` read as `series` for the unit
// shown as `unitName`: its texts, and in red what could not be read. Figures
// it could not read are no zeros: the values stay blank but for the period.
struct FidelioSummaryShown {
  std::array<std::string, 15> Texts;
  std::string Notice;
};
FidelioSummaryShown FidelioSummaryOf(const DaoResult<std::vector<OccupancyVars1>>& series, const FidelioPeriod& p,
                                     const std::string& unitName);

// The graphs menu of a slot: twenty kinds and "Modo ortogonal", by the
// states of the slot (0 plain, 8 checked, 10 checked and disabled).
class FidelioGraphsMenu {
 public:
  FidelioGraphsMenu();
  std::vector<GraphMenuItem> Create(std::int32_t Context);
  // 4020 toggles the orthogonal mode of the slot last built; kinds change
  // nothing while the window has no graph area.
  void Click(std::int32_t ItemId);
  [[nodiscard]] std::int32_t State(int slot, int item) const { return state_.at(slot).at(item); }

 private:
  std::array<std::array<std::int32_t, 21>, 2> state_{};
  std::int32_t context_ = 0;
};

}  // namespace vexor
