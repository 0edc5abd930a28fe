// The unit page of the setup window as data: what each control of a family
// shows for a row, how a box is normalised when left, how the connection
// rows are laid out, and how the page is read back into the row. The window
// binds these to its widgets; the tests drive them directly.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "setup/SetupRecords.h"

namespace vexor {

enum class PageFamily { Vexor, Hotel, Meter };

// Sizes of the control arrays of each family.
struct PageArraySizes {
  int Texts, Checks, Options, Lists;
};
PageArraySizes PageSizes(PageFamily family);

// The family whose page shows a unit type; nothing for a type without a page.
std::optional<PageFamily> PageFamilyOf(std::int32_t unitType);

// The values of a family's controls by index, and the texts of its labels.
struct UnitPage {
  PageFamily Family = PageFamily::Vexor;
  std::vector<std::string> Text;
  std::vector<bool> Check;
  // The selected option (link), -1 when none.
  std::int32_t Option = -1;
  // ListIndex of each list, -1 when nothing is selected.
  std::vector<std::int32_t> List;
  // The hotel brand list: 0 to 5, -1 none.
  std::int32_t Brand = -1;

  std::string Title;
  std::string BillingTabCaption;  // maker's tab 4
  bool SevenTabs = false;         // meters: with "&Medição" and "E&xportação"
  std::string ExportationCaption;
  std::string ExportRootFolder;
  std::string BillingCount;
  std::string BillingStart;
  std::string Manufacturer;
  std::string Model;
  std::string WebAddress;       // empty: no link
  std::string ConstantCaption;  // meters: label beside the meter constant; empty keeps it

  static UnitPage Blank(PageFamily family);
};

// Link options in index order and the connection kind each selects.
inline constexpr std::array<std::int32_t, 5> kLinkConnTypes{2, 1, 5, 0, 4};
inline constexpr std::array<const char*, 5> kLinkCaptions{"Nuvem", "Porta TCP cliente", "Porta TCP servidor",
                                                          "Porta COMM serial", "Porta COMM modem"};
// The option that shows a stored connection kind ("Nuvem" for an unknown one).
std::int32_t LinkOptionOf(std::int32_t connType);

// What the program's load and the window's own read found of a unit, for
// the red line of its page.
struct UnitLoadFacts {
  // Why the program's last load did not create the unit.
  std::optional<std::string> LoadFailure;
  // Why the window could not read the unit's file now; empty when it could.
  std::string Unreadable;
  bool SettingsLost = false;
  bool LinkLost = false;
  // SettingsRecreatedText of a unit loaded from what the list keeps of it.
  std::optional<std::string> Recreated;
  // The unit runs in the program (its file was read by its load).
  bool Loaded = false;
};

// The red line of the unit's page; empty when there is nothing to say.
std::string UnitLoadNotice(const UnitLoadFacts& facts);

// What the page of each family shows for a row.
UnitPage UnitPanelShow(const SetupVexorUnitRow& row);
UnitPage UnitPanelShow(const SetupMeterUnitRow& row);
UnitPage UnitPanelShow(const SetupHotelUnitRow& row);

// Copies into the row what the user changed on the page since it was shown:
// a control that still holds what the show put there leaves its field as it
// is, so viewing a unit never changes it (a limit is read again when its box
// or its unit list changed).
void UnitPanelRead(const UnitPage& shown, const UnitPage& page, SetupVexorUnitRow& row);
void UnitPanelRead(const UnitPage& shown, const UnitPage& page, SetupMeterUnitRow& row);
void UnitPanelRead(const UnitPage& shown, const UnitPage& page, SetupHotelUnitRow& row);

// What each text box of a family holds, and so how it is normalised when
// left: the one table both the normalisation and the refusal read.
enum class UnitTextKind { Identification, Plain, Number, Time };
struct UnitTextRule {
  UnitTextKind Kind = UnitTextKind::Plain;
  const char* Pattern = "";  // of a number or a time
  double Default = 0;        // a number box left without a number
  std::optional<double> Min;
  std::optional<double> Max;
  // Above it the box shows it (a number of milliseconds).
  std::optional<double> Cap;
};
UnitTextRule UnitTextRuleOf(PageFamily family, int index);

// The text a box of the family shows after the user leaves it.
std::string NormaliseUnitText(PageFamily family, int index, const std::string& text);

// Leaving a box: what it shows afterwards, and the refusal to tell (empty
// when the text is taken). A number box holding no number at all takes back
// the text it had before; a COMM port typed as a path (commLink: a serial or
// modem link is chosen) stays as typed.
struct UnitTextLeft {
  std::string Text;
  std::string Refusal;
};
UnitTextLeft UnitTextLeave(PageFamily family, int index, const std::string& typed, const std::string& before,
                           bool commLink);

// Texts that go into tagged billing texts (the identification boxes) may
// hold no "<" or ">".
bool HasTagCharacters(const std::string& text);

// A TCP port, or a COMM port number, in range for the link: 1 to 65535.
// Nothing to say for the cloud link, which uses no port.
bool PortFitsLink(std::int32_t connType, std::int64_t port);

// "Exportação automática habilitada" when one setting begins with "True".
std::string ExportationCaption(const std::vector<std::string>& settings);

// The connection rows of a link for a unit type.
enum class ConnControl { Protocol, Address, Baud, AccessMode, Ip, Port, Delay, AccessTime, Phone, Timeout, Optimised };
struct ConnRow {
  std::string Caption;
  ConnControl Control;
  int Top = -1;  // twips within the frame; -1 keeps the designed place
};
struct ConnLayout {
  std::vector<std::string> Protocols;
  std::string AddressCaption;
  // False for a link no option selects: only the protocol list is refilled.
  bool LaidOut = false;
  // Rows 1 to 10; an empty caption hides the row.
  std::array<std::optional<ConnRow>, 10> Rows;
  bool Shows(ConnControl c) const;
};
ConnLayout ConnFieldsSetup(std::int32_t unitType, std::int32_t connType);

// The items of the lists whose contents the layout does not set.
std::vector<std::string> AddressItems();
std::vector<std::string> BaudItems();
std::vector<std::string> AccessModeItems();

}  // namespace vexor
