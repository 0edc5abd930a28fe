/*
 * Holds the hotel window's logic as plain functions plus one small menu class, so that it works
 * without widgets. A period is moved by the navigation buttons or read from typed text, and the
 * occupancy series read for it becomes fifteen display texts, or a notice when reading failed. The
 * graphs menu keeps a row of states for each of two slots. Create builds the items from one row
 * and remembers which, and a later Click changes that same row.
 */
#include "units/hotel/ui/FidelioWindowModel.h"

#include <cmath>

#include "common/CoerceTexts.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "units/framework/UnreadReadings.h"

namespace vexor {

namespace {

// The position is the key: entry i gets menu id 4000 + i and is drawn from state i, and the
// separators are placed by index. Reordering entries therefore changes what the ids and the stored
// states refer to.
constexpr std::array<const char*, 20> kKinds{"Ocupação",
                                             "Ocupação %",
                                             "Ocupação e Capacidade",
                                             "Ocupação e Capacidade %",
                                             "Ocupação Acumulada",
                                             "Ocupação Acumulada %",
                                             "Ocupação e Capacidade Acumuladas",
                                             "Ocupação e Capacidade Acumuladas %",
                                             "Ociosidade",
                                             "Ociosidade %",
                                             "Ociosidade e Capacidade",
                                             "Ociosidade e Capacidade %",
                                             "Ociosidade Acumulada",
                                             "Ociosidade Acumulada %",
                                             "Ociosidade e Capacidade Acumuladas",
                                             "Ociosidade e Capacidade Acumuladas %",
                                             "Capacidade",
                                             "Capacidade %",
                                             "Capacidade Acumulada",
                                             "Capacidade Acumulada %"};

// pct is already a percentage and the sign is added as plain text: 62.5 is shown as 62.5%, not
// multiplied by 100.
std::string WithPct(const std::string& value, double pct) {
  return value + "  (" + FormatNumberPattern(pct, "0.0") + "%)";
}

}  // namespace

FidelioPeriod FidelioCurrentMonth(double today) {
  const DateParts p = SplitDate(today);
  const double first = DateSerial(p.year, p.month, 1);
  // The day before the next month's first gives the right end for any month length: for February
  // 2024 it is 1 March less one day, the 29th.
  return {first, AddDays(AddMonths(first, 1), -1)};
}

// The length of the period is not kept aligned to whole months: 1 to 30 April moved one month on
// becomes 1 to 30 May. Button 6, like any unlisted number, drops p and returns the month of today.
FidelioPeriod FidelioNavigate(const FidelioPeriod& p, int button, double today) {
  switch (button) {
    case 0: return {AddMonths(p.Start, -1), AddMonths(p.End, -1)};
    case 1: return {AddDays(p.Start, -7), AddDays(p.End, -7)};
    case 2: return {AddDays(p.Start, -1), AddDays(p.End, -1)};
    case 3: return {AddDays(p.Start, 1), AddDays(p.End, 1)};
    case 4: return {AddDays(p.Start, 7), AddDays(p.End, 7)};
    case 5: return {AddMonths(p.Start, 1), AddMonths(p.End, 1)};
    default: return FidelioCurrentMonth(today);
  }
}

std::string FidelioPeriodText(const FidelioPeriod& p) {
  const std::string format = LocaleDateFormat();
  return FormatDatePattern(p.Start, format) + "    -    " + FormatDatePattern(p.End, format);
}

// p is written only after a successful read, so unreadable text leaves the caller's period as it
// was.
bool FidelioReadPeriod(const std::string& text, FidelioPeriod& p) {
  const PeriodText read = ParsePeriodText(text);
  if (!read.found) return false;
  p = {read.earlier, read.later};
  return true;
}

std::array<std::string, 15> FidelioSummaryTexts(const OccupancyVars2& s) {
  const auto n = [](double v, const char* pattern) { return FormatNumberPattern(v, pattern); };
  const std::string format = LocaleDateFormat();
  // Average and accumulated figures share one percentage, since both are the same ratio: 30 of 40
  // a day over ten days is 300 of 400. The mean capacity is "0" when there are no days, which
  // avoids dividing by zero. The period must stay last, because FidelioSummaryOf picks it by index
  // 14.
  return {
      WithPct(n(s.OccupationAve, "0.0"), s.OccupationPct),
      WithPct(n(s.OccupationAveAttainable, "0.0"), s.OccupationAveAttainablePct),
      WithPct(n(s.OccupationMax, "0"), s.OccupationMaxPct),
      WithPct(n(s.OccupationMin, "0"), s.OccupationMinPct),
      WithPct(n(s.OccupationAcc, "#,##0"), s.OccupationPct),
      WithPct(n(s.OccupationAccAttainable, "#,##0"), s.OccupationAccAttainablePct),
      WithPct(n(s.IdlenessAve, "0.0"), s.IdlenessPct),
      WithPct(n(s.IdlenessAveAttainable, "0.0"), s.IdlenessAveAttainablePct),
      WithPct(n(s.IdlenessMax, "0"), s.IdlenessMaxPct),
      WithPct(n(s.IdlenessMin, "0"), s.IdlenessMinPct),
      WithPct(n(s.IdlenessAcc, "#,##0"), s.IdlenessPct),
      WithPct(n(s.IdlenessAccAttainable, "#,##0"), s.IdlenessAccAttainablePct),
      s.Days == 0 ? std::string("0") : n(s.CapacityAcc / s.Days, "0.0"),
      n(s.CapacityAcc, "#,##0"),
      FormatDatePattern(s.StartDay, format) + "  à  " + FormatDatePattern(s.EndDay, format),
  };
}

FidelioSummaryShown FidelioSummaryOf(const DaoResult<std::vector<OccupancyVars1>>& series, const FidelioPeriod& p,
                                     const std::string& unitName) {
  if (series) return {FidelioSummaryTexts(SummarizeOccupancy(*series)), {}};
  // A summary holding just the two dates is formatted to obtain the period text; its other
  // fourteen texts, made from figures nobody read, are thrown away.
  OccupancyVars2 period;
  period.StartDay = p.Start;
  period.EndDay = p.End;
  FidelioSummaryShown shown;
  shown.Texts[14] = FidelioSummaryTexts(period)[14];
  shown.Notice = UnreadPeriodText(unitName, p.Start, p.End, series.status());
  return shown;
}

// Slot 0 starts with kind 0 selected and slot 1 with kind 6, both locked by 10. Entry 20 is the
// orthogonal mode, switched on in both slots.
FidelioGraphsMenu::FidelioGraphsMenu() {
  state_[0][0] = 10;
  state_[0][20] = 8;
  state_[1][6] = 10;
  state_[1][20] = 8;
}

std::vector<GraphMenuItem> FidelioGraphsMenu::Create(std::int32_t Context) {
  // Any context but 1 means slot 0. The choice is stored because Click receives an item id without
  // a slot.
  context_ = Context == 1 ? 1 : 0;
  const auto& s = state_[static_cast<std::size_t>(context_)];
  std::vector<GraphMenuItem> items;
  const auto separator = [&] {
    GraphMenuItem sep;
    sep.Separator = true;
    items.push_back(sep);
  };
  for (int i = 0; i < 20; ++i) {
    // Splits the twenty kinds into four groups of four and two groups of two.
    if (i == 4 || i == 8 || i == 12 || i == 16 || i == 18) separator();
    GraphMenuItem item;
    item.Text = kKinds[static_cast<std::size_t>(i)];
    item.Id = 4000 + i;
    item.Radio = true;
    // State 0 gives an unchecked item, 8 a checked one, and 10 a checked one that cannot be
    // clicked again.
    item.Checked = s[static_cast<std::size_t>(i)] != 0;
    item.Enabled = s[static_cast<std::size_t>(i)] != 10;
    items.push_back(item);
  }
  separator();
  // Follows the same state rules from entry 20, but is not marked as a radio item because it is
  // independent of the chosen kind.
  GraphMenuItem ortho;
  ortho.Text = "Modo ortogonal";
  ortho.Id = 4020;
  ortho.Checked = s[20] != 0;
  ortho.Enabled = s[20] != 10;
  items.push_back(ortho);
  return items;
}

void FidelioGraphsMenu::Click(std::int32_t ItemId) {
  if (ItemId != 4020) return;
  std::int32_t& s = state_[static_cast<std::size_t>(context_)][20];
  // After Create(1), a click turns slot 1 from 8 to 0 and the next menu for it shows the item
  // unchecked; slot 0 keeps its own state.
  s = s == 8 ? 0 : 8;
}

}  // namespace vexor
