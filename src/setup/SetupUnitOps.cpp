// Adding, removing and looking up the units of the setup window.
#include "setup/SetupUnitOps.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "reports/ExportationSettings.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/modUnit.h"

namespace vexor {

namespace {

// Holds the operations on the setup window's units, which live in three row lists (Vexor, meter
// and hotel) tied to tree nodes through UnitTreeMap. A node's Tag indexes a map entry, whose
// UnitType selects the list and whose RowIndex the row. A new unit begins as a blank node with
// RowIndex -1; UnitAddNew then appends a row and fills the node. Removal only marks the row, so
// indexes held by other entries stay valid and lookups have to skip marked rows. The rest builds
// questions about units that would not load and carries new names into facilities.
constexpr const char* kHotelBrandImages[6] = {"Velto",     "VeltoAurora", "VeltoPrime",
                                              "VeltoLife", "VeltoCoast",  "VeltoSuites"};

// The decimal number padded with zeros and cut to its last n characters.
std::string LastDigits(std::int64_t value, std::size_t n) {
  std::string s = std::to_string(value);
  if (s.size() < n) s.insert(0, n - s.size(), '0');
  // The padding above makes s at least n long, so the start position cannot wrap below zero: 42
  // with n = 6 gives "000042", and 12345678 gives "345678".
  return s.substr(s.size() - n);
}

// Types whose Id is made of the second number rather than the serial.
bool IdFromContext(std::int32_t t) {
  return t == 10 || t == 20 || t == 21 || t == 30 || t == 31 || t == 40 || t == 60 || t == 61;
}

// Read through a registrar: the serial before "-" is the registrar's, whose
// master Id keeps six digits of it. The other meters addressed by the
// number after "-" keep their own serial as their master.
bool ReadThroughRegistrar(std::int32_t t) { return t == kUnitTypeABBIDM96; }

// Digits the serial typed may have: as many as the Id or master keeps of it.
std::size_t SerialWidth(std::int32_t t) {
  // For Ids made of the serial, these widths must agree with those NewUnitIdentity passes to
  // LastDigits; a wider entry would lose its leading digits there.
  if (IsVexorFamily(t) || t == 100 || ReadThroughRegistrar(t)) return 6;
  return 8;
}

std::optional<std::int64_t> ReadDigits(const std::string& text) {
  // Nine characters at most keep the value inside 32 bits, which the callers cast it to. The check
  // on end further down refuses a partly read text, so "12a" gives nothing rather than 12.
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// The row is a template parameter because the Vexor, meter and hotel rows are separate types; each
// must have these four fields.
void Identity(const NewUnitDefaults& d, auto& row) {
  row.Company = d.Company;
  row.UserName = d.UserName;
  row.Email = d.Email;
  row.Telephone = d.Telephone;
}

std::string ExportRoot(const NewUnitDefaults& d, std::int32_t type, const std::string& id) {
  // Only the first folder of the list is kept in the row; an empty list gives an empty path
  // instead of an access past its end.
  const std::vector<std::string> folders = GetExportationFolders(d.ExportFolder, type, id);
  return folders.empty() ? std::string() : folders[0];
}

// What every new unit polled over a link starts with.
void NewPolledRow(auto& r, const NewUnitEntry& e, const std::string& id, const NewUnitDefaults& d,
                  std::int32_t baudrate) {
  r.Id = id;
  r.UnitType = e.UnitType;
  r.Context = e.Context;
  r.Identification = "Unidade " + id;
  Identity(d, r);
  r.Enabled = true;
  r.AutoSyncData = r.AutoSyncSettings = true;
  r.Address = 1;
  r.Baudrate = baudrate;
  r.ConnType = 2;
  r.Delay = 500;
  r.IpAddress = "000.000.000.000";
  r.Port = 1;
  r.ExportationFolder = ExportRoot(d, e.UnitType, id);
}

}  // namespace

SetupVexorUnitRow NewVexorRow(const NewUnitEntry& e, const std::string& id, const NewUnitDefaults& d) {
  SetupVexorUnitRow r;
  // The shared defaults come first, and the branches below then set the scales and limits that
  // depend on the type.
  NewPolledRow(r, e, id, d, 115200);
  const std::vector<std::string> exportation = NewExportationStrings(e.UnitType);
  // copy_n does not grow its target, so the shorter of the two lengths bounds the copy: surplus
  // strings are dropped, and missing ones leave the row's initial values.
  std::copy_n(exportation.begin(), std::min(exportation.size(), r.Exportation.size()), r.Exportation.begin());
  if (IsRegistrar(e.UnitType)) {
    r.Decimals = {1, 3, 0, 0};
    r.UnitPrefix = {1, 0, 1, 0};
    r.MaxLimit = {100000, 1, 100000, 0};
    r.MinLimit = {0, 0.5, 0, 0};
  } else if (e.UnitType == 4) {
    r.K1.fill(1);
    r.MaxLimit.fill(10);
  } else {
    // About 0.01371. The decimal points matter, because an integer division would give 0.
    r.K1.fill(850.0 / 62000.0);
    r.K2.fill(-200);
    r.MaxLimit.fill(100);
  }
  return r;
}

SetupMeterUnitRow NewMeterRow(const NewUnitEntry& e, const std::string& id, const NewUnitDefaults& d) {
  SetupMeterUnitRow r;
  NewPolledRow(r, e, id, d, 9600);
  r.MeterKEnabled = true;
  r.K = r.Kv = r.Ki = 1;
  // The row keeps the typed serial only here when its Id is made of the second number: the entry
  // "12345678-1" of such a type gives Id "000001" and master "12345678". MeterRegistrarSerial
  // reads this text back.
  r.MasterId = std::to_string(e.SerialNumber);
  r.Exportation = NewExportationStrings(e.UnitType);
  r.Decimals = {1, 1, 1, 3};
  r.UnitPrefix = {0, 0, 1, 0};
  r.MaxLimit = {250, 5, 100000, 1};
  r.MinLimit = {0, 0, 0, 0.5};
  return r;
}

// Hotel rows do not go through NewPolledRow: of the link settings only ConnType is set, and no
// exportation folder is formed.
SetupHotelUnitRow NewHotelRow(const NewUnitEntry& e, const std::string& id, const NewUnitDefaults& d) {
  SetupHotelUnitRow r;
  r.Id = id;
  r.Context = e.Context;
  r.Identification = "Unidade " + id;
  Identity(d, r);
  r.Enabled = true;
  r.AutoSyncData = r.AutoSyncSettings = true;
  r.Capacity = 100;
  r.ConnType = 2;
  r.MaxLimit = 100;
  return r;
}

namespace {

// Whether a live row of type and id would use the database row of the new one.
bool SharesRow(std::int32_t type, const std::string& id, std::int32_t newType, const std::string& newId) {
  // Two registrar meters such as "123456-1" and "123456-2" do not clash even when they share a
  // file, since both the file and its layout fit them. A registrar and another type on one file
  // clash even with different Ids. A type without a file name never clashes.
  const std::string file = UnitDatabaseFileName(type, id);
  if (file.empty() || file != UnitDatabaseFileName(newType, newId)) return false;
  // One file, one layout: a registrar's meters share a file, an HX or HY has
  // its own with another layout.
  return id == newId || IsRegistrar(type) != IsRegistrar(newType);
}

// The one place where a Tag is checked against the map, so callers need only test for null. Do not
// keep the pointer across an insertion into UnitTreeMap, which may move the entries.
const UnitTreeMapEntry* EntryOf(const SetupUnitsState& state, const SetupTree::Node* node) {
  if (!node || node->Tag < 0 || node->Tag > state.UnitTreeMapLast()) return nullptr;
  return &state.UnitTreeMap[node->Tag];
}
UnitTreeMapEntry* EntryOf(SetupUnitsState& state, const SetupTree::Node* node) {
  // Casting const away is valid here because state itself came in as non-const; the bounds check
  // stays in one overload.
  return const_cast<UnitTreeMapEntry*>(EntryOf(std::as_const(state), node));
}

}  // namespace

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. The order also decides the order of the models in NewUnitEntryHint. Being listed does not
// by itself make a type addable; NewUnitIdentity decides that.
const std::vector<NewUnitTypeChoice>& NewUnitTypeChoices() {
  static const std::vector<NewUnitTypeChoice> choices = {
      {0, "Registrador de pulsos - 4 canais"},
      {1, "Registrador de pulsos - 1 canal"},
      {-1, "Registrador de pulsos"},
      {2, "Controlador de postos tarifários"},
      {3, "Gerenciador de energia"},
      {4, "Registrador de vazão"},
      {5, "Registrador de grandezas"},
      {10, "Analizador de Redes CVM96"},
      {20, "Transdutor de Energia 2480D"},
      {21, "Unidade de Processamento Digital UPD600"},
      {30, "Transdutor Digital Multifunção MKM"},
      {31, "Medidor de Energia TKE"},
      {32, "Medidor de Energia MultK"},
      {40, "Transdutor ETE30"},
      {50, "Medidor multitarifa padrão NBR14522"},
      {60, "Power Control Device"},
      {61, "Multimedidor de energia IDM96"},
      {62, "Multimedidor de energia M1M 30"},
      {70, "Multímetro Quantum Q1000"},
      {81, "Multimedidor de energia MMW03"},
      {90, "Medidor E34A"},
      {100, "Unidade hoteleira"},
      {200, "Medidor ION"},
      {201, "Medidor de Energia PM2100"},
      {202, "Medidor de Energia PM1200"},
  };
  return choices;
}

bool NewUnitUsesContext(std::int32_t t) { return IsRegistrar(t) || IdFromContext(t); }

std::optional<NewUnitEntry> ParseNewUnitEntry(std::int32_t unitType, const std::string& text) {
  // A probe with zeros asks only whether the type can be added, before any of the text is read.
  if (!NewUnitIdentity({unitType, 0, 0})) return std::nullopt;
  NewUnitEntry e{unitType, 0, 0};
  const std::size_t dash = text.find('-');
  // Without a dash, find gives npos and substr takes the whole text as the serial.
  const std::string serialText = text.substr(0, dash);
  const std::optional<std::int64_t> serial = ReadDigits(serialText);
  // The serial must fit where it is kept: cutting its leading digits would
  // name another unit or registrar.
  if (!serial || serialText.size() > SerialWidth(unitType) || *serial > 99999999) return std::nullopt;
  e.SerialNumber = static_cast<std::int32_t>(*serial);
  if (NewUnitUsesContext(unitType)) {
    // The second number is mandatory for these types, so "123456" alone counts as incomplete while
    // "123456-3" gives serial 123456 and Context 3.
    if (dash == std::string::npos) return std::nullopt;
    const std::optional<std::int64_t> second = ReadDigits(text.substr(dash + 1));
    if (!second) return std::nullopt;
    // A registrar has meters 1 to 4; the other numbers are kept in one byte.
    if (IsRegistrar(unitType) ? (*second < 1 || *second > 4) : *second > 255) return std::nullopt;
    e.Context = static_cast<std::int32_t>(*second);
  } else if (dash != std::string::npos) {
    // A dash is refused rather than ignored here; otherwise "123456-1" would quietly add unit
    // 123456.
    return std::nullopt;
  }
  // The same two checks that UnitAddNew makes, so an entry accepted here is not turned down there
  // as Invalid.
  const std::optional<NewUnitId> id = NewUnitIdentity(e);
  if (!id || !IsValidUnitId(unitType, id->Id)) return std::nullopt;
  return e;
}

std::string NewUnitEntryForm(std::int32_t unitType) {
  const UnitTypeDescriptor* type = FindUnitType(unitType);
  if (!type || !NewUnitIdentity({unitType, 0, 0})) return {};
  if (type->idForm == UnitIdForm::RegistrarMeter) return "123456-1 (número de série, \"-\" e o medidor, de 1 a 4)";
  // Must be tested ahead of IdFromContext: a type that satisfies both would otherwise be described
  // with an eight-digit serial, which ParseNewUnitEntry refuses for it.
  if (ReadThroughRegistrar(unitType))
    return "123456-1 (número de série do registrador através do qual a unidade é lida, até 6 dígitos, \"-\" e o "
           "número da unidade, até 255)";
  if (IdFromContext(unitType)) return "12345678-1 (número de série, \"-\" e o número da unidade, até 255)";
  if (type->idForm == UnitIdForm::SixDigits) return "123456 (número de série, até 6 dígitos)";
  return "12345678 (número de série, até 8 dígitos)";
}

std::string NewUnitEntryHint() {
  std::vector<std::string> byNumber;
  for (const NewUnitTypeChoice& c : NewUnitTypeChoices()) {
    // A type read through a registrar has its own sentence in the hint, so naming it here too
    // would describe its serial as the unit's own.
    if (!IdFromContext(c.UnitType) || ReadThroughRegistrar(c.UnitType)) continue;
    std::string model = MeterImage(c.UnitType).model;
    std::erase(model, '-');
    if (!model.empty()) byNumber.push_back(model);
  }
  std::string names;
  // Joins the names as a Portuguese list: one name stands alone, two give "A e B", three give "A,
  // B e C".
  for (std::size_t i = 0; i < byNumber.size(); ++i)
    names += (i == 0 ? "" : i + 1 == byNumber.size() ? " e " : ", ") + byNumber[i];
  return "Registradores: número de série, \"-\" e o medidor (1 a 4). IDM96: número de série do registrador "
         "através do qual é lido, \"-\" e o número da unidade. " +
         names + ": número de série, \"-\" e o número da unidade. Os demais modelos: só o número de série.";
}

// Forms the Id by kind. A registrar with serial 1234 and Context 2 gives "001234-2"; types 4, 5
// and 100 give the six digits alone. The numbers are not range-checked here, and LastDigits cuts a
// long serial silently, so ParseNewUnitEntry must have limited them first.
std::optional<NewUnitId> NewUnitIdentity(const NewUnitEntry& e) {
  const std::int32_t t = e.UnitType;
  if (IsRegistrar(t)) return NewUnitId{LastDigits(e.SerialNumber, 6) + "-" + std::to_string(e.Context), "Vexor"};
  if (t == 4 || t == 5) return NewUnitId{LastDigits(e.SerialNumber, 6), "Vexor"};
  if (t == 100) return NewUnitId{LastDigits(e.SerialNumber, 6), HotelImageKey(0)};
  const std::string image = MeterImage(t).image;
  // Types outside the meter family or without an image end here. The empty result is what other
  // functions take to mean that the window cannot add the type.
  if (!IsMeterFamily(t) || image.empty()) return std::nullopt;
  // Context 7 gives "000007" whatever the serial, so two units with different serials and the same
  // number get the same Id.
  if (IdFromContext(t)) return NewUnitId{LastDigits(e.Context, 6), image};
  return NewUnitId{LastDigits(e.SerialNumber, 8), image};
}

// A brand outside 0 to 5 falls back to the first image, which keeps the index inside the array.
std::string HotelImageKey(std::int32_t brand) { return kHotelBrandImages[brand >= 0 && brand <= 5 ? brand : 0]; }

std::string UnitImageKey(std::int32_t unitType, std::int32_t brand) {
  if (IsVexorFamily(unitType)) return "Vexor";
  if (unitType == 100) return HotelImageKey(brand);
  return MeterImage(unitType).image;
}

std::string UnitNodeKey(std::int32_t unitType, const std::string& id) {
  if (IsVexorFamily(unitType)) return "Vexor-" + id;
  if (unitType == 100) return "Fidelio-" + id;
  const MeterImageInfo m = MeterImage(unitType);
  return m.image + m.model + id;
}

std::string UnitNodeInsert(SetupUnitsState& state, const std::string& selectedKey) {
  // The entry is added first because its index becomes both the node's Tag and its key. RowIndex
  // -1 marks it blank, as UnitAddNew requires. UnitRemove leaves entries in the map, so the index
  // keeps growing and a "Unit-" key is not handed out twice.
  state.UnitTreeMap.push_back({-1, 0});
  const std::int32_t tag = state.UnitTreeMapLast();
  const std::string key = "Unit-" + std::to_string(tag);
  const std::vector<std::string> children = state.Tree.ChildKeys("Units");
  bool added = false;
  // A selected unit gets the new node just before it. With the root or an unknown key selected,
  // the first unit serves as the reference, and in an empty tree there is no sibling to stand
  // before, so the node becomes a child of the root.
  if (selectedKey != "Units" && state.Tree.Find(selectedKey)) {
    added = state.Tree.Add(selectedKey, TreePrevious, key, "Nova Unidade", "BarOff");
  } else if (!children.empty()) {
    added = state.Tree.Add(children.front(), TreePrevious, key, "Nova Unidade", "BarOff");
  } else {
    added = state.Tree.Add("Units", TreeChild, key, "Nova Unidade", "BarOff");
  }
  if (!added) return {};
  state.Tree.Find(key)->Tag = tag;
  return key;
}

// Every refusal returns before the map, the rows or the node are touched, so a result other than
// Added leaves the state as it was.
UnitAddResult UnitAddNew(SetupUnitsState& state, const std::string& selectedKey, const NewUnitEntry& entry,
                         const NewUnitDefaults& defaults) {
  SetupTree::Node* node = state.Tree.Find(selectedKey);
  UnitTreeMapEntry* map = EntryOf(state, node);
  // RowIndex other than -1 means the node already shows a unit; filling it again would leave that
  // unit's row with no node.
  if (!map || map->RowIndex != -1) return UnitAddResult::NotBlank;
  const std::optional<NewUnitId> made = NewUnitIdentity(entry);
  if (!made || !IsValidUnitId(entry.UnitType, made->Id)) return UnitAddResult::Invalid;
  const std::string& id = made->Id;
  const std::int32_t t = entry.UnitType;
  // Only live rows count, so a unit that was removed can be added again under the same Id while
  // its old row stays marked.
  const auto shares = [&](const auto& rows) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const auto& r) { return !r.Removed && SharesRow(r.UnitType, r.Id, t, id); });
  };
  if (IsVexorFamily(t)) {
    if (shares(state.VexorUnitRows)) return UnitAddResult::Duplicate;
    // The size before push_back is the position the new row is about to take; reversing the two
    // lines would point one past it.
    map->RowIndex = static_cast<std::int32_t>(state.VexorUnitRows.size());
    state.VexorUnitRows.push_back(NewVexorRow(entry, id, defaults));
  } else if (t == 100) {
    for (const SetupHotelUnitRow& r : state.HotelUnitRows) {
      if (!r.Removed && r.Id == id) return UnitAddResult::Duplicate;
    }
    map->RowIndex = static_cast<std::int32_t>(state.HotelUnitRows.size());
    state.HotelUnitRows.push_back(NewHotelRow(entry, id, defaults));
  } else {
    if (shares(state.MeterUnitRows)) return UnitAddResult::Duplicate;
    map->RowIndex = static_cast<std::int32_t>(state.MeterUnitRows.size());
    state.MeterUnitRows.push_back(NewMeterRow(entry, id, defaults));
  }
  // The type must be set along with the index, since RowIndex means nothing until UnitType tells
  // which of the three lists it belongs to.
  map->UnitType = t;
  node->Text = "Unidade " + id;
  node->ImageKey = made->ImageKey;
  return UnitAddResult::Added;
}

std::string UnitRemove(SetupUnitsState& state, const std::string& selectedKey) {
  const SetupTree::Node* node = state.Tree.Find(selectedKey);
  // The root, an unknown key and nodes not directly under "Units" leave everything unchanged and
  // give an empty key.
  if (!node || node->Parent != "Units") return {};
  // A blank node has no row to mark, so only its node is taken out. Rows are marked instead of
  // erased because erasing one would shift the RowIndex of every later row in that list.
  if (const UnitTreeMapEntry* map = EntryOf(state, node); map && map->RowIndex >= 0) {
    const std::int32_t t = map->UnitType;
    if (IsVexorFamily(t)) {
      state.VexorUnitRows.at(map->RowIndex).Removed = true;
    } else if (t == 100) {
      state.HotelUnitRows.at(map->RowIndex).Removed = true;
    } else if (IsMeterFamily(t)) {
      state.MeterUnitRows.at(map->RowIndex).Removed = true;
    }
  }
  // Read before the node is removed, while its position among its siblings can still be found.
  // With A, B and C, removing B selects C, removing C selects B, and removing the last remaining
  // unit selects "Units".
  const std::vector<std::string> siblings = state.Tree.ChildKeys("Units");
  const auto at = std::find(siblings.begin(), siblings.end(), selectedKey) - siblings.begin();
  std::string next = "Units";
  if (at + 1 < static_cast<std::ptrdiff_t>(siblings.size())) {
    next = siblings[at + 1];
  } else if (at > 0) {
    next = siblings[at - 1];
  }
  state.Tree.Remove(selectedKey);
  return next;
}

std::string UnitNodeMove(SetupUnitsState& state, const std::string& selectedKey, bool Down) {
  SetupTree::Node* s = state.Tree.Find(selectedKey);
  if (!s || s->Parent.empty()) return {};
  const std::vector<std::string> siblings = state.Tree.ChildKeys(s->Parent);
  const auto at = std::find(siblings.begin(), siblings.end(), selectedKey) - siblings.begin();
  // A signed type lets the first node's move up come out as -1 and fail the range check below.
  const std::ptrdiff_t to = Down ? at + 1 : at - 1;
  if (to < 0 || to >= static_cast<std::ptrdiff_t>(siblings.size())) return {};
  SetupTree::Node* t = state.Tree.Find(siblings[to]);
  // The two nodes keep their keys and places, and only their contents change hands. A key
  // remembered from before the move therefore names the other unit now, which is why the sibling's
  // key is returned. Anything else a node shows or points to must be swapped here as well.
  std::swap(s->Tag, t->Tag);
  std::swap(s->Text, t->Text);
  std::swap(s->ImageKey, t->ImageKey);
  std::swap(s->ExpandedImageKey, t->ExpandedImageKey);
  return t->Key;
}

std::int32_t MeterRegistrarSerial(const SetupMeterUnitRow& row) {
  const std::string& text = row.MasterId;
  // Empty, over-long or non-digit text counts as no serial. These checks also keep stol below from
  // throwing, as nine digits fit in a long.
  if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return static_cast<std::int32_t>(std::stol(text));
}

std::string MeterRegistrarId(const SetupMeterUnitRow& row) {
  // An empty result tells the callers that the meter does not depend on a registrar. Otherwise the
  // Id comes from the stored serial or, when that is 0, from the row's own Id: "123456" gives
  // "123456-1".
  if (!ReadThroughRegistrar(row.UnitType)) return {};
  const std::int32_t serial = MeterRegistrarSerial(row);
  // A row saved before it kept a serial belongs to the registrar of its own Id.
  return serial > 0 ? RegistrarMasterId(serial) : row.Id + "-1";
}

std::vector<UnitUnderRegistrar> UnitsUnderRegistrars(const SetupUnitsState& state) {
  std::vector<UnitUnderRegistrar> out;
  std::vector<std::string> registrars;
  std::vector<const SetupMeterUnitRow*> meters;
  // Walking the tree rather than the row lists gives the result the order the user sees, and that
  // order carries into the questions built from it.
  for (const std::string& key : state.Tree.ChildKeys("Units")) {
    const UnitTreeMapEntry* map = EntryOf(state, state.Tree.Find(key));
    // Blank nodes have no row, and a negative index would make the at calls below throw.
    if (!map || map->RowIndex < 0) continue;
    if (IsRegistrar(map->UnitType)) {
      const SetupVexorUnitRow& row = state.VexorUnitRows.at(map->RowIndex);
      if (!row.Removed) registrars.push_back(row.Id);
    } else if (IsMeterFamily(map->UnitType)) {
      const SetupMeterUnitRow& row = state.MeterUnitRows.at(map->RowIndex);
      if (row.Removed) continue;
      std::string registrar = MeterRegistrarId(row);
      if (!registrar.empty()) out.push_back({key, row.Identification, std::move(registrar), false});
    }
  }
  // Done after the walk because a registrar may stand further down the tree than the meters read
  // through it.
  for (UnitUnderRegistrar& u : out)
    u.RegistrarPresent = std::find(registrars.begin(), registrars.end(), u.RegistrarId) != registrars.end();
  return out;
}

std::string UnitRemoveQuestion(const SetupUnitsState& state, const std::string& selectedKey) {
  const SetupTree::Node* node = state.Tree.Find(selectedKey);
  const UnitTreeMapEntry* map = node ? EntryOf(state, node) : nullptr;
  // The meters are matched on the registrar's whole Id, so one tied to "123456-1" raises no
  // question when "123456-2" is removed.
  if (!map || map->RowIndex < 0 || !IsRegistrar(map->UnitType)) return {};
  const SetupVexorUnitRow& registrar = state.VexorUnitRows.at(map->RowIndex);
  std::string names;
  for (const UnitUnderRegistrar& u : UnitsUnderRegistrars(state))
    if (u.RegistrarId == registrar.Id) names += "\n  \"" + u.Identification + "\"";
  if (names.empty()) return {};
  return "Estas unidades são lidas através do registrador \"" + registrar.Identification + "\" (" + registrar.Id +
         ") e deixam de ser carregadas sem ele:" + names + "\n\nExcluir o registrador assim mesmo?";
}

std::string SaveWithoutRegistrarQuestion(const SetupUnitsState& state) {
  std::string lines;
  for (const UnitUnderRegistrar& u : UnitsUnderRegistrars(state)) {
    // Each missing registrar is named by Id alone, as there is no live row in the tree to take an
    // identification from.
    if (!u.RegistrarPresent) lines += "\n  \"" + u.Identification + "\": registrador " + u.RegistrarId;
  }
  if (lines.empty()) return {};
  return "Estas unidades são lidas através de um registrador que não está entre as unidades e não serão carregadas:" +
         lines + "\n\nSalvar assim mesmo?";
}

std::string SaveUnavailableTypeQuestion(const SetupUnitsState& state) {
  std::string lines;
  for (const std::string& key : state.Tree.ChildKeys("Units")) {
    const UnitTreeMapEntry* map = EntryOf(state, state.Tree.Find(key));
    // Blank nodes and loadable types need no warning; what remains is looked up in the list of its
    // family for its name and Id.
    if (!map || map->RowIndex < 0 || IsLoadableUnitType(map->UnitType)) continue;
    const std::int32_t t = map->UnitType;
    std::string name, id;
    if (IsVexorFamily(t)) {
      const SetupVexorUnitRow& row = state.VexorUnitRows.at(map->RowIndex);
      name = row.Identification, id = row.Id;
    } else if (t == 100) {
      const SetupHotelUnitRow& row = state.HotelUnitRows.at(map->RowIndex);
      name = row.Identification, id = row.Id;
    } else if (IsMeterFamily(t)) {
      const SetupMeterUnitRow& row = state.MeterUnitRows.at(map->RowIndex);
      name = row.Identification, id = row.Id;
    } else {
      // A type of no known family has no row list to read a name from, so it is left out of the
      // question.
      continue;
    }
    lines += "\n  " + UnitNamedText(t, id, name);
  }
  if (lines.empty()) return {};
  return "Estas unidades são de um tipo que não está disponível nesta versão e não serão carregadas:" + lines +
         "\n\nSalvar assim mesmo?";
}

std::string MeterRegistrarText(const SetupUnitsState& state, const SetupMeterUnitRow& row) {
  const std::string id = MeterRegistrarId(row);
  if (id.empty()) return {};
  // This searches the rows and not the tree, so it must test Removed itself; otherwise a registrar
  // just deleted would still be shown as present.
  for (const SetupVexorUnitRow& r : state.VexorUnitRows) {
    if (!r.Removed && IsRegistrar(r.UnitType) && r.Id == id)
      return "Lida através do registrador \"" + r.Identification + "\" (" + id + ").";
  }
  return "O registrador " + id +
         ", através do qual esta unidade é lida, não está entre as unidades; sem ele ela não é carregada.";
}

std::string UnitIdentificationByKey(const SetupUnitsState& state, const std::string& key) {
  if (key.rfind("Vexor-", 0) == 0) {
    // Skips the six characters of "Vexor-"; the rest is the whole Id with its meter number, so
    // each meter of a registrar has its own name.
    const std::string id = key.substr(6);
    for (const SetupVexorUnitRow& row : state.VexorUnitRows) {
      if (!row.Removed && IsRegistrar(row.UnitType) && row.Id == id) return row.Identification;
    }
    return {};
  }
  // The same types as in MeterIdentificationPropagate. A type added to only one of the two would
  // have its names either carried into facilities or looked up from them, but not both.
  for (const std::int32_t t : {32, 61, 62, 81, 90, 201, 202}) {
    // UnitKey with an empty Id gives the part in front of the Id, which works as long as the key
    // ends with the Id. The first prefix that matches ends the search, so no two listed types may
    // share one.
    const std::string prefix = UnitKey(t, "");
    if (prefix.empty() || key.rfind(prefix, 0) != 0) continue;
    const std::string id = key.substr(prefix.size());
    for (const SetupMeterUnitRow& row : state.MeterUnitRows) {
      if (!row.Removed && row.UnitType == t && row.Id == id) return row.Identification;
    }
    return {};
  }
  return {};
}

namespace {

std::vector<PropagatedMember> MembersRenamed(SetupUnitsState& state, const std::string& key,
                                             const std::string& NewIdentification) {
  std::vector<PropagatedMember> changed;
  for (std::size_t f = 0; f < state.Facilities.size(); ++f) {
    auto& members = state.Facilities[f].Members;
    const auto m =
        std::find_if(members.begin(), members.end(), [&](const SetupFacilityMemberRow& r) { return r.Key == key; });
    // A facility without this unit is skipped. In one that holds it, only the first member with
    // the key is renamed.
    if (m == members.end()) continue;
    // Compared before UnitName is overwritten, as the old name is lost after that. A member shown
    // as "Bomba 1" for unit "Bomba 1" takes the new name, while one shown as "Bomba sul" keeps its
    // own.
    if (m->ShownName == m->UnitName) m->ShownName = NewIdentification;
    m->UnitName = NewIdentification;
    // The pair holds positions, valid only until the facilities or their members are reordered or
    // removed.
    changed.push_back({static_cast<std::int32_t>(f), static_cast<std::int32_t>(m - members.begin())});
  }
  return changed;
}

}  // namespace

std::vector<PropagatedMember> MeterIdentificationPropagate(SetupUnitsState& state,
                                                           const std::string& NewIdentification) {
  // The current row may be unset or out of range, in which case nothing is renamed.
  if (state.CurrentMeterUnitRow < 0 ||
      state.CurrentMeterUnitRow >= static_cast<std::int32_t>(state.MeterUnitRows.size()))
    return {};
  const SetupMeterUnitRow& meter = state.MeterUnitRows[state.CurrentMeterUnitRow];
  const std::int32_t t = meter.UnitType;
  // Other types are not looked up as facility members by UnitIdentificationByKey, so there is
  // nothing to carry over. The meter's own row is not changed here either.
  if (t != 32 && t != 61 && t != 62 && t != 81 && t != 90 && t != 201 && t != 202) return {};
  return MembersRenamed(state, UnitKey(t, meter.Id), NewIdentification);
}

std::vector<PropagatedMember> RegistrarIdentificationPropagate(SetupUnitsState& state,
                                                               const std::string& NewIdentification) {
  if (state.CurrentVexorUnitRow < 0 ||
      state.CurrentVexorUnitRow >= static_cast<std::int32_t>(state.VexorUnitRows.size()))
    return {};
  const SetupVexorUnitRow& registrar = state.VexorUnitRows[state.CurrentVexorUnitRow];
  // The key UnitIdentificationByKey reads the registrar's name back by.
  if (!IsRegistrar(registrar.UnitType)) return {};
  // The Id includes the meter number, so renaming "123456-2" leaves the members that point to
  // "123456-1" alone.
  return MembersRenamed(state, "Vexor-" + registrar.Id, NewIdentification);
}

}  // namespace vexor
