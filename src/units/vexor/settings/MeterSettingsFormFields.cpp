// The editor's fields as a table over the record and the rules between them.
#include "units/vexor/settings/MeterSettingsFormFields.h"

#include <algorithm>
#include <utility>

#include "common/CoerceTexts.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "units/vexor/settings/record/MeterSettingsText.h"

namespace vexor {
namespace {

using R = MeterSettingsRecord;

// In these patterns a 0 is a digit that is shown in any case and a # one shown only when needed.
// All three allow eight decimals, with none, two or three of them fixed.
const char* const kN8 = "#,###,##0.########";
const char* const kN2 = "#,###,##0.00######";
const char* const kN3 = "#,###,##0.000#####";

// Each row gives the index, tab, grid, format, kilo flag and record field, followed by a goal or
// an extra item for a box without a field. Grid 0 marks a box outside the tariff grids. The
// indexes skipped here, such as 22 and 108, belong to text boxes.
std::vector<SettingsNumberBox> BuildNumberBoxes() {
  std::vector<SettingsNumberBox> b = {
      {4, 1, 0, kN8, true, &R::PulseConstant},          {5, 1, 0, kN8, false, &R::TransformerLossPercent},
      {6, 2, 0, kN8, true, &R::ContractedDemandP},      {7, 2, 0, kN8, true, &R::ContractedDemandFP},
      {8, 2, 0, kN8, true, &R::AclContractedDemandP},   {9, 2, 0, kN8, true, &R::AclContractedDemandFP},
      {10, 2, 0, kN2, false, &R::SpecialPrice1},        {11, 2, 0, kN8, true, &R::SpecialThreshold1},
      {12, 2, 0, kN2, false, &R::SpecialPrice2},        {13, 2, 0, kN8, true, &R::SpecialThreshold2},
      {14, 2, 0, kN8, true, &R::SpecialMinimumBilling}, {15, 2, 0, kN8, false, &R::AclEnergyMWm},
      {16, 2, 0, kN2, false, &R::AclEnergyPrice},       {17, 2, 0, kN8, false, &R::AclTusdDiscountPercent},
      {18, 2, 0, kN8, false, &R::AclLossFactorPercent}, {19, 2, 0, kN3, false, &R::AclProinfaMWh},
      {20, 2, 0, kN8, false, &R::AclFlexMinPercent},    {21, 2, 0, kN8, false, &R::AclFlexMaxPercent},
  };
  // Boxes of the tariff grids share tab 3, the two-decimal format and no kilo scaling, so only
  // index, grid number and field vary.
  const auto grid = [&b](int index, int g, double R::*m) { b.push_back({index, 3, g, kN2, false, m}); };
  // The position in these arrays decides the box: entry i goes to the first index of its loop plus
  // i. Reordering an array therefore moves fields to other boxes, and the loop counts below must
  // match the array lengths.
  double R::*const grid3[] = {&R::BlueDemandPriceP,        &R::BlueDemandPriceFP,   &R::BlueEnergyPricePU,
                              &R::BlueEnergyPriceFPU,      &R::BlueEnergyPricePS,   &R::BlueEnergyPriceFPS,
                              &R::GreenDemandPrice,        &R::GreenEnergyPricePU,  &R::GreenEnergyPriceFPU,
                              &R::GreenEnergyPricePS,      &R::GreenEnergyPriceFPS, &R::ConventionalDemandPrice,
                              &R::ConventionalEnergyPrice, &R::ResidentialTePrice};
  double R::*const regulated23[] = {&R::BlueDemandPriceP,      &R::BlueDemandPriceFP,   &R::BlueTusdPriceP,
                                    &R::BlueTusdPriceFP,       &R::BlueTePriceP,        &R::BlueTePriceFP,
                                    &R::GreenDemandPrice,      &R::GreenTusdPriceP,     &R::GreenTusdPriceFP,
                                    &R::GreenTePriceP,         &R::GreenTePriceFP,      &R::ConventionalDemandPrice,
                                    &R::ConventionalTusdPrice, &R::ConventionalTePrice, &R::ResidentialTePrice};
  double R::*const acl12[] = {&R::AclBlueTusdDemandPriceP,           &R::AclBlueTusdDemandPriceFP,
                              &R::AclBlueTusdDemandPricePNoDiscount, &R::AclBlueTusdDemandPriceFPNoDiscount,
                              &R::AclBlueTusdEnergyPriceP,           &R::AclBlueTusdEnergyPriceFP,
                              &R::AclGreenTusdDemandPrice,           &R::AclGreenTusdDemandPriceNoDiscount,
                              &R::AclGreenTusdEnergyPriceP,          &R::AclGreenTusdEnergyPriceFP};
  double R::*const acl3[] = {&R::AclBlueTusdDemandPriceP,  &R::AclBlueTusdDemandPriceFP, &R::AclBlueTusdEnergyPriceP,
                             &R::AclBlueTusdEnergyPriceFP, &R::AclGreenTusdDemandPrice,  &R::AclGreenTusdEnergyPriceP,
                             &R::AclGreenTusdEnergyPriceFP};
  // Fills indexes 23 to 36. Each loop starts where the one before it ended, so a longer array
  // would need every later start moved.
  for (int i = 0; i < 14; ++i) grid(23 + i, 3, grid3[i]);
  for (int i = 0; i < 10; ++i) grid(37 + i, 3, acl12[i]);
  for (int i = 0; i < 15; ++i) grid(47 + i, 4, regulated23[i]);
  for (int i = 0; i < 10; ++i) grid(62 + i, 4, acl12[i]);
  // The same fields as in grid 4 appear again in grid 5: boxes 47 and 72 both stand for
  // BlueDemandPriceP. A field can thus have several boxes but one stored value.
  for (int i = 0; i < 15; ++i) grid(72 + i, 5, regulated23[i]);
  grid(87, 5, &R::YellowFlagPrice);
  grid(88, 5, &R::RedFlagPrice);
  for (int i = 0; i < 7; ++i) grid(89 + i, 5, acl3[i]);
  double R::*const taxes[] = {&R::PisPercent,
                              &R::CofinsPercent,
                              &R::IcmsPercent,
                              &R::EaeeePrice,
                              &R::EcePrice,
                              &R::AclPisPercent,
                              &R::AclCofinsPercent,
                              &R::AclConnectionCharge,
                              &R::AclCceeContribution,
                              &R::PublicLightingCharge};
  for (int i = 0; i < 10; ++i) b.push_back({96 + i, 4, 0, kN2, false, taxes[i]});
  b.push_back({106, 5, 0, kN2, false, &R::FineAmount});
  b.push_back({107, 5, 0, kN2, false, &R::DiscountAmount});
  // Takes the odd indexes 109 to 131, leaving the even ones to the matching text boxes. For k = 5
  // the box is 119, with tariff 2 and item 1.
  for (int k = 0; k < 12; ++k) b.push_back({109 + 2 * k, 5, 0, kN2, false, nullptr, -1, k / 2, k % 2});
  // Boxes 133 to 140 stand for goals 0 to 7; the goal number, not a field pointer, tells Ref where
  // the value is.
  for (int d = 0; d < 8; ++d) b.push_back({133 + d, 6, 0, kN8, true, nullptr, d});
  return b;
}

// No value means no limit, for a box whose Negative() holds; the others are bounded below by zero.
std::optional<double> LowerBound(const SettingsNumberBox& b) {
  return b.Negative() ? std::nullopt : std::optional<double>(0.0);
}

// Item starts of the three window lists, in minutes of the day.
int PeakStartMinutes(int item) { return 17 * 60 + (item - 1) * 15; }
// The remainder carries the list past midnight: item 2 is 1425 minutes, 23:45, and item 3 is 1440,
// which becomes 0, or 00:00.
int CapacitiveStartMinutes(int item) { return (23 * 60 + 30 + (item - 1) * 15) % (24 * 60); }
int ReactiveStartMinutes(int item) { return (item - 1) * 15; }
double TimeOfMinutes(int m) { return TimeSerial(m / 60, m % 60, 0); }

struct WindowFields {
  bool R::*fromMeter;
  double R::*start;
  // Counts item 0 as well, so the items with a start time run from 1 to items - 1. For the peak
  // window, 10 means items 1 to 9, from 17:00 to 19:00.
  int items;
  int (*minutes)(int);
};

WindowFields FieldsOf(SettingsTimeWindow w) {
  switch (w) {
    case SettingsTimeWindow::Peak: return {&R::PeakWindowFromMeter, &R::PeakWindowStart, 10, PeakStartMinutes};
    case SettingsTimeWindow::Capacitive:
      return {&R::CapacitiveWindowFromMeter, &R::CapacitiveWindowStart, 6, CapacitiveStartMinutes};
    case SettingsTimeWindow::Reactive: break;
  }
  // The reactive window is returned after the switch, so the function has a result on every path.
  return {&R::ReactiveIntervalFromMeter, &R::ReactiveIntervalStart, 5, ReactiveStartMinutes};
}

}  // namespace

// The order of the tests matters: a box without a field has Goal at 0 or above when it stands for
// a goal, and at -1 when the tariff and item numbers are to be used.
double& SettingsNumberBox::Ref(R& r) const {
  if (Member != nullptr) return r.*Member;
  if (Goal >= 0) return r.ConsumptionGoal[static_cast<std::size_t>(Goal)];
  return r.ExtraItemAmount[static_cast<std::size_t>(ExtraTariff)][static_cast<std::size_t>(ExtraItem)];
}

std::string& SettingsTextBox::Ref(R& r) const {
  if (Member != nullptr) return r.*Member;
  return r.ExtraItemText[static_cast<std::size_t>(ExtraTariff)][static_cast<std::size_t>(ExtraItem)];
}

// Built once and not changed afterwards, so the pointers given out by FindSettingsNumberBox stay
// valid.
const std::vector<SettingsNumberBox>& SettingsNumberBoxes() {
  static const std::vector<SettingsNumberBox> boxes = BuildNumberBoxes();
  return boxes;
}

const SettingsNumberBox* FindSettingsNumberBox(int index) {
  for (const SettingsNumberBox& b : SettingsNumberBoxes())
    if (b.Index == index) return &b;
  return nullptr;
}

const std::vector<SettingsTextBox>& SettingsTextBoxes() {
  static const std::vector<SettingsTextBox> boxes = [] {
    std::vector<SettingsTextBox> b = {{1, 1, &R::ConsumerUnitCode},
                                      {2, 1, &R::MeterMaker},
                                      {3, 1, &R::MeterSerialNumber},
                                      {22, 3, &R::Utility},
                                      {108, 5, &R::DiscountText}};
    // The even indexes 110 to 132, each one above the amount box of the same tariff and item: k =
    // 5 gives 120, beside amount box 119.
    for (int k = 0; k < 12; ++k) b.push_back({110 + 2 * k, 5, nullptr, k / 2, k % 2});
    return b;
  }();
  return boxes;
}

std::string ShownNumberText(double value, const SettingsNumberBox& box) {
  // A kilo box shows thousands of the stored unit, so a stored 1500 is shown as 1.5;
  // ReadNumberText multiplies it back.
  const double v = box.Kilo ? value / 1000 : value;
  // The value is first written out with up to 14 decimals, and the box's own format is then
  // applied to that text, the same routine that handles typed input.
  return FormatNumericText(FormatNumberPattern(v, "0.##############"), box.Format, 0);
}

std::string LeftNumberText(std::string_view text, const SettingsNumberBox& box) {
  return FormatNumericText(text, box.Format, 0, LowerBound(box));
}

double ReadNumberText(std::string_view text, const SettingsNumberBox& box) {
  // The typed text first passes through the formatting applied on leaving the box, so the stored
  // number agrees with the one shown. Text that gives no number is stored as 0.
  const double v = ReadLocaleNumber(LeftNumberText(text, box)).value_or(0);
  return box.Kilo ? v * 1000 : v;
}

// Resolutions 1, 2 and 3 select grids 3, 4 and 5, the grid numbers used in the box table.
int ShownTariffGrid(const R& record) { return EffectiveResolution(record) + 2; }

TariffBoxShows TariffBoxShown(const SettingsNumberBox& box, int shown) {
  const bool flagPrice = box.Index == 87 || box.Index == 88;
  // The two flag prices exist in grid 5 alone. Without this early return the search below would
  // report Nothing for them in the other grids instead of leaving them untouched.
  if (flagPrice && shown != 5) return TariffBoxShows::Untouched;
  // A field shared by several grids shows in each of them.
  for (const SettingsNumberBox& b : SettingsNumberBoxes())
    if (b.Grid == shown && b.Member == box.Member) return TariffBoxShows::Value;
  // Box 49 holds BlueTusdPriceP: with grid 5 shown it finds box 74 and shows the value, while grid
  // 3 has no box for that field and it ends here.
  return TariffBoxShows::Nothing;
}

// Item 0 has two sources: the window is taken from the meter, or the stored start matches none of
// the list's times.
int TimeWindowItem(const R& record, SettingsTimeWindow window) {
  const WindowFields f = FieldsOf(window);
  if (record.*f.fromMeter) return 0;
  // The exact comparison of doubles works for starts set by ReadTimeWindowItem, because both sides
  // come from the same TimeOfMinutes call.
  for (int k = 1; k < f.items; ++k)
    if (record.*f.start == TimeOfMinutes(f.minutes(k))) return k;
  return 0;
}

// Only the lower end is tested, so the caller must pass an item below the window's item count.
// Item 0 also resets the start to 0, leaving no old time behind.
void ReadTimeWindowItem(R& record, SettingsTimeWindow window, int item) {
  const WindowFields f = FieldsOf(window);
  record.*f.fromMeter = item <= 0;
  record.*f.start = item <= 0 ? 0 : TimeOfMinutes(f.minutes(item));
}

// Applying the returned change does not trigger another one: neither Holidays at 1 nor PeakWindow
// at 0 meets a condition here, so the two lists cannot keep setting each other.
std::optional<SettingsListChange> CoupledListChange(SettingsWindowList changed, int item) {
  if (changed == SettingsWindowList::PeakWindow && item >= 1)
    return SettingsListChange{SettingsWindowList::Holidays, 1};
  if (changed == SettingsWindowList::Holidays && item == 0)
    return SettingsListChange{SettingsWindowList::PeakWindow, 0};
  return std::nullopt;
}

bool ContractedDemandGreyed(int tariffItem) { return tariffItem != 0 && tariffItem != 4; }

// A flag outside 0 to 2 gives no value, which the caller must tell apart from a shading with both
// parts set.
std::optional<FlagPriceShade> FlagPriceShading(int flag) {
  switch (flag) {
    case 0: return FlagPriceShade{true, true};
    case 1: return FlagPriceShade{false, true};
    case 2: return FlagPriceShade{true, false};
    default: return std::nullopt;
  }
}

// A field is matched to its box by address: both references are resolved on the same record, and
// equal addresses mean the same value. This is why the record is taken as non-const although
// nothing is written to it.
std::optional<SettingsFieldPlace> SettingsFieldPlaceOf(std::string_view tag, R& record) {
  const SettingsField* f = FindSettingsField(tag);
  if (f == nullptr) return std::nullopt;
  std::optional<SettingsFieldPlace> place;
  if (f->Kind == SettingsFieldKind::Number) {
    // Needed because one field can have boxes in several grids; only a box outside the grids or in
    // the one shown may be chosen. A field with no such box gives no place.
    const int shown = ShownTariffGrid(record);
    for (const SettingsNumberBox& b : SettingsNumberBoxes())
      if (&b.Ref(record) == &f->NumberRef(record) && (b.Grid == 0 || b.Grid == shown))
        place = SettingsFieldPlace{SettingsControl::Text, b.Index, b.Tab};
  } else if (f->Kind == SettingsFieldKind::Text) {
    for (const SettingsTextBox& b : SettingsTextBoxes())
      if (&b.Ref(record) == &f->TextRef(record)) place = SettingsFieldPlace{SettingsControl::Text, b.Index, b.Tab};
    // Runs after the search on purpose: the combo replaces the text box as the target but keeps
    // the tab found for it, or 0 if there was none.
    if (tag == "Descrição") place = SettingsFieldPlace{SettingsControl::Combo, 0, place ? place->Tab : 0};
    if (tag == "Multa") place = SettingsFieldPlace{SettingsControl::Combo, 10, 5};
  } else {
    // Each pair is the control's index followed by its tab, so "Tarifa" leads to combo 7 on tab 2.
    static const std::pair<const char*, std::pair<int, int>> lists[] = {{"Período sazonal", {5, 1}},
                                                                        {"Resolução normativa", {6, 2}},
                                                                        {"Tarifa", {7, 2}},
                                                                        {"Grupo tarifário", {8, 3}},
                                                                        {"Incidir ICMS sobre a demanda", {9, 4}}};
    for (const auto& [name, at] : lists)
      if (tag == name) place = SettingsFieldPlace{SettingsControl::Combo, at.first, at.second};
    if (tag == "Bandeira") place = SettingsFieldPlace{SettingsControl::Option, 0, 3};
    if (tag == "Exibição de faturas") place = SettingsFieldPlace{SettingsControl::Check, 3, 7};
  }
  return place;
}

int PanelOfTab(int tab) {
  // Slot 0 is a filler that lets tabs 1 to 7 index the array directly. The panel numbers are not
  // consecutive: tab 3 gives 2 and tab 4 gives 6.
  static const int panels[8] = {-1, 0, 1, 2, 6, 7, 8, 9};
  return tab >= 1 && tab <= 7 ? panels[tab] : -1;
}

}  // namespace vexor
