// The fields of the meter settings editor without its widgets: which record
// field each numbered box of the seven tabs stands for, how a value is shown
// and read back, the time window lists and the rules that tie fields
// together. The window binds them to its controls; tests drive them directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "units/vexor/settings/record/MeterSettingsRecord.h"

namespace vexor {

// A number box: its tab, the tariff grid it belongs to (3 to 5, 0 for none),
// display pattern, whether it shows thousands of the stored value, and the
// record field (a member, a consumption goal or an additional invoice item).
struct SettingsNumberBox {
  int Index;
  int Tab;
  int Grid;
  const char* Format;
  bool Kilo;
  double MeterSettingsRecord::*Member;
  int Goal = -1;
  int ExtraTariff = -1;
  int ExtraItem = -1;

  // Only the additional invoice items may be negative.
  bool Negative() const { return ExtraTariff >= 0; }
  double& Ref(MeterSettingsRecord& r) const;
};

struct SettingsTextBox {
  int Index;
  int Tab;
  std::string MeterSettingsRecord::*Member;
  int ExtraTariff = -1;
  int ExtraItem = -1;

  std::string& Ref(MeterSettingsRecord& r) const;
};

// Every number and text box of the panels, by box index.
const std::vector<SettingsNumberBox>& SettingsNumberBoxes();
const SettingsNumberBox* FindSettingsNumberBox(int index);
const std::vector<SettingsTextBox>& SettingsTextBoxes();

// The value as its box shows it.
std::string ShownNumberText(double value, const SettingsNumberBox& box);
// A typed text as the box shows it once left: the box's pattern, no
// negative value unless the box takes one.
std::string LeftNumberText(std::string_view text, const SettingsNumberBox& box);
// The typed text read back into the record's scale (0 for no number).
double ReadNumberText(std::string_view text, const SettingsNumberBox& box);

// The tariff grid the tab "Tarifas" shows for a record: 3 to 5 by its
// effective resolution.
int ShownTariffGrid(const MeterSettingsRecord& record);
// What a box of a tariff grid shows while grid `shown` is up: the value when
// the shown grid holds its field, empty otherwise; the flag prices are left
// as they are unless their grid is the one shown.
enum class TariffBoxShows { Value, Nothing, Untouched };
TariffBoxShows TariffBoxShown(const SettingsNumberBox& box, int shown);

// The three time window lists of the tab "Medição": item 0 is "Indicado pelo
// medidor", the others start times 15 minutes apart.
enum class SettingsTimeWindow { Peak, Capacitive, Reactive };
int TimeWindowItem(const MeterSettingsRecord& record, SettingsTimeWindow window);
void ReadTimeWindowItem(MeterSettingsRecord& record, SettingsTimeWindow window, int item);

// The lists of the tab "Medição" that follow each other: a peak window other
// than the meter's makes the holidays ANEEL's, and holidays from the meter
// make the peak window the meter's. The list and item the other one takes,
// when it changes.
enum class SettingsWindowList { PeakWindow, Holidays };
struct SettingsListChange {
  SettingsWindowList List;
  int Item;
};
std::optional<SettingsListChange> CoupledListChange(SettingsWindowList changed, int item);

// The contracted peak demands apply to the blue tariffs only: greyed for
// any other tariff item.
bool ContractedDemandGreyed(int tariffItem);
// The flag prices greyed by the chosen flag (0 green, 1 yellow, 2 red);
// nothing for no choice.
struct FlagPriceShade {
  bool YellowGreyed;
  bool RedGreyed;
};
std::optional<FlagPriceShade> FlagPriceShading(int flag);

// Where the field of a tag is edited, to select it after a refused save.
enum class SettingsControl { Text, Combo, Check, Option };
struct SettingsFieldPlace {
  SettingsControl Control;
  int Index;
  int Tab;  // 0: the header, shown with every tab
};
std::optional<SettingsFieldPlace> SettingsFieldPlaceOf(std::string_view tag, MeterSettingsRecord& record);

// The panel (its picGeneral index) of tab 1 to 7.
int PanelOfTab(int tab);

}  // namespace vexor
