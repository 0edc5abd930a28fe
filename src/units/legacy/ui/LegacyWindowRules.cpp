// Rules of the analysers' windows.
#include "units/legacy/ui/LegacyWindowRules.h"

#include <cmath>

#include "common/DaySerial.h"

namespace vexor {

namespace {

// Whole day of a date, an exact half to the even day.
double NearestDay(double date) { return std::nearbyint(date); }

GraphMenuItem Separator() {
  GraphMenuItem s;
  s.Separator = true;
  return s;
}

}  // namespace

// The factor is a divisor: with code 1 a value of 12500 is shown as 12.5 with prefix "k". Unknown
// codes divide by 1, so a caller never divides by zero.
LegacyGroupScale LegacyScaleOf(std::int32_t code) {
  if (code == 1) return {"k", 1000};
  if (code == 2) return {"M", 1000000};
  return {"", 1};
}

// Moves first and clamps afterwards, so a step past either end lands on the last or first stored
// day. "hoje" is clamped as well and leads to the last stored day when the reference day is later.
double LegacyNavigateDay(std::int32_t Index, double LcDate, double ReferenceDate, double StartDate, double EndDate) {
  double c = LcDate;
  switch (Index) {
    case 0: c = AddMonths(LcDate, -1); break;
    case 1: c = LcDate - 7; break;
    case 2: c = LcDate - 1; break;
    case 3: c = LcDate + 1; break;
    case 4: c = LcDate + 7; break;
    case 5: c = AddMonths(LcDate, 1); break;
    case 6: c = NearestDay(ReferenceDate); break;
    // An unknown index returns the day untouched, without the clamp.
    default: return LcDate;
  }
  // Whole days are compared, so a last stamp of 45010.6 counts as day 45010: a week on from 45008
  // gives 45015, which becomes 45010.
  const double E = std::floor(EndDate), S = std::floor(StartDate);
  bool clamped = false;
  if (c > E) {
    c = E;
    clamped = true;
  } else if (c < S) {
    c = S;
    clamped = true;
  }
  // Without stored data both limits are 0 and a later day is clamped to 0, which is no usable day.
  if (clamped && c == 0) c = NearestDay(ReferenceDate);
  return c;
}

// The menus are not copied and must outlive this object. The entry count must equal the number of
// captions other than "|" over all submenus, and current must lie below it; the extra last state
// belongs to the orthogonal entry, which starts checked.
LegacyGraphMenu::LegacyGraphMenu(const std::vector<LegacyGraphSubmenu>* menus, std::int32_t entries,
                                 std::int32_t current)
    : menus_(menus), states_(static_cast<std::size_t>(entries) + 1, 0), current_(current) {
  states_[static_cast<std::size_t>(current_)] = 10;
  states_.back() = 8;
}

// Positions run on through all submenus and skip separators: "A", "|", "B" in one submenu and "C"
// in the next get 0, 1 and 2. Click relies on the same numbering.
std::vector<GraphMenuItem> LegacyGraphMenu::Build() const {
  std::vector<GraphMenuItem> root;
  std::int32_t position = 0;
  for (const LegacyGraphSubmenu& m : *menus_) {
    if (m.Title == nullptr) {
      root.push_back(Separator());
      continue;
    }
    GraphMenuItem head;
    head.Text = m.Title;
    for (const std::string& caption : m.Entries) {
      if (caption == "|") {
        head.Submenu.push_back(Separator());
        continue;
      }
      GraphMenuItem e;
      e.Text = caption;
      e.Id = kMenuGraphBase + position;
      e.Radio = true;
      const std::int32_t state = states_[static_cast<std::size_t>(position)];
      // Bit 8 checks an entry and bit 2 disables it. The current graph's 10 sets both, so it shows
      // its mark and cannot be chosen again.
      e.Checked = (state & 8) != 0;
      e.Enabled = (state & 2) == 0;
      head.Submenu.push_back(e);
      ++position;
    }
    root.push_back(head);
  }
  GraphMenuItem orthogonal;
  orthogonal.Text = "Modo ortogonal";
  orthogonal.Id = kMenuGraphBase + Orthogonal();
  orthogonal.Checked = states_.back() == 8;
  root.push_back(orthogonal);
  return root;
}

void LegacyGraphMenu::Click(std::int32_t ItemId) {
  const std::int32_t position = ItemId - kMenuGraphBase;
  if (position == Orthogonal()) {
    auto& s = states_.back();
    s = s == 8 ? 0 : 8;
  } else if (position >= 0 && position < Orthogonal()) {
    // The old entry is cleared before the new one is set; in the other order a click on the
    // current entry would lose its mark.
    states_[static_cast<std::size_t>(current_)] = 0;
    states_[static_cast<std::size_t>(position)] = 10;
    current_ = position;
  }
}

}  // namespace vexor
