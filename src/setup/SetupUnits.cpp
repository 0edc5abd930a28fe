// Loading the units of the setup window from the databases and saving them back.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <variant>

#include "common/CoerceTexts.h"
#include "common/DaySerial.h"
#include "common/SentenceText.h"
#include "common/Tick.h"
#include "common/WorkerThreads.h"
#include "platform/DaoLocks.h"
#include "setup/SetupSaveSteps.h"
#include "setup/SetupSettings.h"
#include "setup/SetupUnitOps.h"
#include "setup/UnitRowMemo.h"
#include "units/framework/DatabaseWork.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/Unit_.h"
#include "units/framework/cConnPars.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/framework/modUnit.h"

namespace vexor {

namespace {

constexpr const char* kVexorTable = "Unidades remotas Vexor";
constexpr const char* kHotelTable = "Unidades remotas Fidelio";
constexpr const char* kVirtualTable = "Unidades virtuais Vexor";
constexpr const char* kLogTable = "Log de conexão";

// The meter tables in load order.
constexpr std::int32_t kMeterLoadOrder[] = {50, 70, 200, 201, 202, 90, 10, 20, 21, 30, 31, 32, 81, 40, 60, 61, 62};

constexpr const char* kVexorExport[3] = {"Exportação - XLS", "Exportação - TXT", "Exportação - Plug-in"};
// Registrar quantities (elements 0 to 2) and meter quantities (elements 0 to 3).
constexpr const char* kRegistrarQuantities[3] = {"demandas", "fatores de potência", "consumos"};
constexpr const char* kMeterQuantities[4] = {"tensões", "correntes", "demandas", "fatores de potência"};

std::string Channel(int n, const char* suffix) { return "Canal " + std::to_string(n) + " - " + suffix; }
std::string Col(const char* head, const char* quantity) { return std::string(head) + quantity; }

std::int32_t HeldIn(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v < lo || v > hi ? 0 : v; }
std::int32_t LoadConnType(std::int32_t v) { return (v == 0 || v == 1 || v == 2 || v == 4 || v == 5) ? v : 2; }

double NowOf(const SetupEnvironment& env) { return env.Now ? env.Now() : Now(); }

// ---- Load -----------------------------------------------------------------

struct OpenRow {
  DaoDatabase db;
  DaoRecordset rs;
  // The row as read, for the Salvar, once the file is closed again.
  std::optional<UnitRowRead> read;
};

// Opens a unit database and finds its general-settings row for key; noRow:
// the file was read and holds none; else, when it fails, `why` says what
// kept the file from being read.
std::optional<OpenRow> FindGeneralRow(const std::string& path, const std::string& key, SetupResult& result, bool& noRow,
                                      std::string& why) {
  noRow = false;
  const auto failed = [&](std::string warning, std::string reason) {
    result.Warnings.push_back(std::move(warning));
    why = std::move(reason);
  };
  const auto unread = [&](const DaoStatus& s) {
    return "seu banco de dados \"" + path + "\" não pôde ser lido (erro " + std::to_string(s.number()) + ": " +
           WithoutFinalStop(s.description()) + ")";
  };
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    failed("Banco de dados \"" + path + "\" não encontrado.", "seu banco de dados \"" + path + "\" não foi encontrado");
    return std::nullopt;
  }
  const std::optional<DaoFileMark> before = DaoMarkOf(path);
  // Opened alone where no unit has the file open: such opens on several
  // workers then do not wait for each other.
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path, {.aloneWhenFree = true});
  if (!db.ok()) {
    failed(DatabaseErrorText("Não foi possível abrir o banco de dados", path, db.status()), unread(db.status()));
    return std::nullopt;
  }
  DaoResult<DaoRecordset> rs = OpenTable(*db, kGeneralSettingsTable);
  if (!rs.ok()) {
    failed(DatabaseErrorText("Não foi possível ler", path, rs.status()), unread(rs.status()));
    return std::nullopt;
  }
  DaoStatus s = rs->Seek(DaoSeek::Equal, {DaoValue(key)});
  if (!s.ok()) {
    failed(DatabaseErrorText("Não foi possível ler", path, s), unread(s));
    return std::nullopt;
  }
  if (rs->NoMatch()) {
    noRow = true;
    return std::nullopt;
  }
  std::optional<UnitRowRead> read = ReadUnitRow(path, key, before, *rs);
  return OpenRow{std::move(*db), std::move(*rs), std::move(read)};
}

template <class Row>
void ReadIdentity(const RowReader& r, Row& row) {
  row.Identification = r.Text("Identificação");
  row.Company = r.Text("Empresa");
  row.UserName = r.Text("Usuário");
  row.Email = r.Text("Email");
  row.Telephone = r.Text("Telefone");
  row.Enabled = r.Bool("Habilitado");
  row.AutoSyncData = r.Bool("Auto-sincronismo - dados");
  row.AutoSyncSettings = r.Bool("Auto-sincronismo - configurações");
}

// "Protocolo" as a meter's row stores its framing variant; nothing where the
// column keeps what it holds.
std::optional<std::int32_t> StoredProtocol(std::int32_t type, std::int32_t mode) {
  if (type == 50) return mode >= 0 && mode <= 2 ? std::optional<std::int32_t>(mode + 1) : std::nullopt;
  if (type == 90) {
    if (mode == 0) return 1;
    if (mode == 1) return 4;
    return std::nullopt;
  }
  return type == 70 ? 5 : 0;
}

std::int32_t ProtocolMode(std::int32_t type, std::int32_t stored) {
  if (type == 50) return (stored >= 1 && stored <= 3) ? stored - 1 : 0;
  if (type == 90) return stored == 4 ? 1 : 0;
  return 0;
}

void ReadConnection(const RowReader& r, ConnSettings& row) {
  row.Address = r.Long("Endereço Modbus");
  row.ConnType = LoadConnType(r.Long("Conexão"));
  row.Port = r.Long("Porta");
  row.Baudrate = r.Long("Baud");
  row.IpAddress = r.Text("Endereço IP");
  row.PhoneNumber = r.Text("Número de telefone");
  row.AccessMode = HeldIn(r.Long("Modo de acesso"), 0, 39);
  row.AccessTime = r.Date("Horário de acesso");
  row.Delay = r.Long("Delay");
  row.Timeout = r.Long("Timeout");
}

}  // namespace

std::int32_t ResolveVexorType(const std::string& id, std::int32_t stored, const SetupEnvironment& env) {
  if (IsValidUnitId(0, id)) return IsRegistrar(stored) ? stored : 0;
  if (stored == 4 || stored == 5) return stored;
  const std::string key = LastChars("000000" + id, 6);
  const std::optional<std::string> path = GetUnitDatabaseName(env.DataFolder, 4, key);
  if (path) {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(*path);
    if (db.ok()) {
      DaoResult<DaoTableDef> def = db->TableDef(kGeneralSettingsTable);
      if (def.ok() && def->FieldIndex("Canal 1 - K1") >= 0) return 5;
    }
  }
  return 4;
}

namespace {

// A unit's file that holds no settings row for it lists it all the same,
// made of a new unit's row and what the list keeps, in its place in the
// user's order where the list keeps that (else where its list's own order
// puts it, see PlaceByListOrder): the user finds it where the start-up box
// sends him and saves it back.
constexpr std::int32_t kLostSettingsOrder = 0x7FFFFFFF;

std::int32_t ListedOrder(const ListedUnit& listed) { return listed.Index.value_or(kLostSettingsOrder); }

NewUnitDefaults LostRowDefaults(const SetupEnvironment& env) {
  NewUnitDefaults d;
  d.ExportFolder = env.ExportFolder;
  return d;
}

// How a recreated row is reached: by the list's link whenever the list
// keeps one, name or not; else through the server where the unit's context
// says only the server reaches it; else by nothing, disabled, so that a unit
// polled by the program is neither fed nor polled until the user gives its
// link (a unit fed by the server takes its days from the server's copy).
void TakeListedLink(const ListedUnit& listed, auto& row) {
  row.SettingsLost = true;
  if (!listed.Identification.empty()) row.Identification = listed.Identification;
  if (listed.LinkKept) {
    static_cast<ConnSettings&>(row) = listed.Link;
  } else if ((listed.Context & kContextCloudOnly) != 0) {
    row.ConnType = ConnTypeWebServer;
  } else {
    row.ConnType = ConnTypeSerial;
    row.Enabled = false;
    row.LinkLost = true;
  }
}

// The key of a listed unit of the maker's table, of its type.
std::string VexorKey(const ListedUnit& listed, std::int32_t type) {
  return IsRegistrar(type) ? listed.Id : LastChars("000000" + listed.Id, 6);
}

// The rows a unit whose file lost its own is shown with: a new unit's of its
// type, with what the list keeps of it.
SetupVexorUnitRow LostVexorRow(const SetupEnvironment& env, const ListedUnit& listed, std::int32_t type) {
  const std::string key = VexorKey(listed, type);
  std::int32_t context = listed.Context & 0xFF;
  // A registrar's context carries its meter number.
  if (IsRegistrar(type)) context = (context & 0x80) | (key[7] - '0');
  SetupVexorUnitRow row = NewVexorRow({type, 0, context}, key, LostRowDefaults(env));
  TakeListedLink(listed, row);
  return row;
}

SetupHotelUnitRow LostHotelRow(const SetupEnvironment& env, const ListedUnit& listed) {
  const std::string key = LastChars("000000" + listed.Id, 6);
  SetupHotelUnitRow row = NewHotelRow({100, 0, listed.Context & 0xFF}, key, LostRowDefaults(env));
  row.SettingsLost = true;
  if (!listed.Identification.empty()) row.Identification = listed.Identification;
  if (listed.LinkKept) {
    row.ConnType = listed.Link.ConnType == ConnTypeDataSource ? ConnTypeDataSource : ConnTypeWebServer;
    row.DataSource = listed.DataSource;
  } else if ((listed.Context & kContextCloudOnly) == 0) {
    row.ConnType = ConnTypeDataSource;
    row.Enabled = false;
    row.LinkLost = true;
  }
  return row;
}

SetupMeterUnitRow LostMeterRow(const SetupEnvironment& env, const ListedUnit& listed) {
  const std::int32_t type = listed.Table;
  const std::string& id = listed.Id;
  // A master kept in the lost row starts over as a new unit's: its own serial.
  std::int32_t serial = type == kUnitTypeABBIDM96 ? listed.SerialNumber : 0;
  if (HasMasterId(type)) serial = static_cast<std::int32_t>(std::strtol(id.c_str(), nullptr, 10));
  SetupMeterUnitRow row = NewMeterRow({type, serial, listed.Context & 0xFF}, id, LostRowDefaults(env));
  row.Context = KeepsMeterContext(type) ? (listed.Context & 0xFF) : 0;
  if (!HasMasterId(type) && type != kUnitTypeABBIDM96) row.MasterId.clear();
  TakeListedLink(listed, row);
  if (listed.LinkKept) row.ProtocolMode = ProtocolMode(type, listed.Protocol);
  return row;
}

// A listed unit whose file could not be read is shown as the list keeps it,
// and kept listed: its file, which may hold all its settings, is not written.
void KeepUnreadable(auto& row, std::string why) {
  row.SettingsLost = false;
  row.Unreadable = std::move(why);
}

// What the load read of one listed unit from its own database; no row when
// it has none to show, with the warnings of why.
struct LoadedUnit {
  std::optional<UnitRowRead> Read;  // kept once its file is closed
  std::int32_t Type = 0;
  std::variant<std::monostate, SetupVexorUnitRow, SetupHotelUnitRow, SetupMeterUnitRow> Row;
  UnitNodeItem Item;
  SetupResult Result;
};

void LoadVexorRow(const SetupEnvironment& env, const ListedUnit& settings, LoadedUnit& out) {
  SetupResult& result = out.Result;
  const std::string& storedId = settings.Id;
  const std::int32_t type = ResolveVexorType(storedId, settings.StoredType, env);
  std::int32_t context = settings.Context & 0xFF;
  const std::string key = IsRegistrar(type) ? storedId : LastChars("000000" + storedId, 6);
  const std::optional<std::string> path = GetUnitDatabaseName(env.DataFolder, type, key);
  if (!path) {
    result.Warnings.push_back("Id \"" + storedId + "\" inválido em \"" + kVexorTable + "\".");
    return;
  }
  // A registrar's context carries its meter number.
  if (IsRegistrar(type)) context = (context & 0x80) | (key[7] - '0');
  bool noRow = false;
  std::string why;
  std::optional<OpenRow> found = FindGeneralRow(*path, key, result, noRow, why);
  if (!found) {
    SetupVexorUnitRow row = LostVexorRow(env, settings, type);
    if (noRow) {
      RefreshMeterBilling(env, row);
    } else {
      KeepUnreadable(row, why);
    }
    out.Item = {"Vexor", "Vexor-" + key, row.Identification, ListedOrder(settings), {}, 0};
    out.Type = type;
    out.Row = std::move(row);
    return;
  }
  const RowReader r(found->rs);

  SetupVexorUnitRow row;
  row.Id = key;
  row.UnitType = type;
  row.Context = context;
  ReadIdentity(r, row);
  ReadConnection(r, row);
  row.SilentInterval = r.Long("Silêncio");
  row.FullReading = r.Bool("Leitura completa");
  const std::vector<std::string> folders = GetExportationFolders(env.ExportFolder, type, key);
  row.ExportationFolder = folders.empty() ? std::string() : folders[0];
  for (int i = 0; i < 3; ++i) row.Exportation[i] = r.Text(kVexorExport[i]);
  if (IsRegistrar(type)) {
    for (int i = 0; i < 3; ++i) {
      const char* q = kRegistrarQuantities[i];
      row.MinLimit[i] = r.Double(Col("Cota mínima - ", q));
      row.MaxLimit[i] = r.Double(Col("Cota máxima - ", q));
      row.UnitPrefix[i] = HeldIn(r.Long(Col("Unidade - ", q)), 0, i == 1 ? 1 : 2);
      row.Decimals[i] = r.Long(Col("Casas decimais - ", q)) & 3;
    }
    ReadMeterBilling(found->db, context & 0x7F, NowOf(env), row);
  } else {
    for (int n = 1; n <= 4; ++n) {
      const int i = n - 1;
      row.ChannelEnabled[i] = r.Bool(Channel(n, "habilitado"));
      row.ChannelIdentification[i] = r.Text(Channel(n, "identificação"));
      row.K1[i] = r.Double(Channel(n, type == 4 ? "K" : "K1"));
      row.K2[i] = type == 5 ? r.Double(Channel(n, "K2")) : 0;
      row.MinLimit[i] = r.Double(Channel(n, "cota mínima"));
      row.MaxLimit[i] = r.Double(Channel(n, "cota máxima"));
      row.UnitPrefix[i] = HeldIn(r.Long(Channel(n, "unidade")), 0, 2);
      row.Decimals[i] = r.Long(Channel(n, "casas decimais")) & 3;
    }
  }
  out.Item = {
      row.Enabled ? "Vexor" : "VexorOffGrayed", "Vexor-" + key, r.Text("Identificação"), r.Long("Índice"), {}, 0};
  out.Type = type;
  out.Row = std::move(row);
  out.Read = std::move(found->read);
}

void LoadHotelRow(const SetupEnvironment& env, const ListedUnit& settings, LoadedUnit& out) {
  SetupResult& result = out.Result;
  const std::string key = LastChars("000000" + settings.Id, 6);
  const std::optional<std::string> path = GetUnitDatabaseName(env.DataFolder, 100, key);
  if (!path) {
    result.Warnings.push_back("Id \"" + settings.Id + "\" inválido em \"" + kHotelTable + "\".");
    return;
  }
  bool noRow = false;
  std::string why;
  std::optional<OpenRow> found = FindGeneralRow(*path, key, result, noRow, why);
  if (!found) {
    SetupHotelUnitRow row = LostHotelRow(env, settings);
    if (!noRow) KeepUnreadable(row, why);
    out.Item = {HotelImageKey(0), "Fidelio-" + key, row.Identification, ListedOrder(settings), {}, 0};
    out.Type = 100;
    out.Row = std::move(row);
    return;
  }
  const RowReader r(found->rs);
  SetupHotelUnitRow row;
  row.Id = key;
  row.Context = settings.Context & 0xFF;
  ReadIdentity(r, row);
  row.Brand = HeldIn(r.Long("Bandeira"), 0, 5);
  row.Capacity = r.Long("Capacidade");
  row.ConnType = r.Long("Conexão") == 3 ? 3 : 2;
  row.DataSource = r.Text("Fonte de dados");
  row.FullReading = r.Bool("Leitura completa");
  row.MinLimit = r.Double("Cota mínima - ocupações");
  row.MaxLimit = r.Double("Cota máxima - ocupações");
  row.UnitPrefix = HeldIn(r.Long("Unidade - ocupações"), 0, 1);
  const std::string image = HotelImageKey(row.Brand) + (row.Enabled ? "" : "OffGrayed");
  out.Item = {image, "Fidelio-" + key, r.Text("Identificação"), r.Long("Índice"), {}, 0};
  out.Type = 100;
  out.Row = std::move(row);
  out.Read = std::move(found->read);
}

void LoadMeterRow(const SetupEnvironment& env, const ListedUnit& settings, LoadedUnit& out) {
  SetupResult& result = out.Result;
  const std::int32_t type = settings.Table;
  const std::string& id = settings.Id;
  if (type == 50 && id.empty()) return;
  const std::optional<std::string> path = GetUnitDatabaseName(env.DataFolder, type, id);
  if (!path) {
    result.Warnings.push_back("Id \"" + id + "\" inválido em \"" + UnitSettingsTable(type) + "\".");
    return;
  }
  const std::vector<std::string> folders = GetExportationFolders(env.ExportFolder, type, id);
  bool noRow = false;
  std::string why;
  std::optional<OpenRow> found = FindGeneralRow(*path, id, result, noRow, why);
  if (!found) {
    SetupMeterUnitRow row = LostMeterRow(env, settings);
    if (!noRow) KeepUnreadable(row, why);
    const MeterImageInfo image = MeterImage(type);
    out.Item = {image.image, image.image + image.model + id, row.Identification, ListedOrder(settings), {}, 0};
    out.Type = type;
    out.Row = std::move(row);
    return;
  }
  const RowReader r(found->rs);
  SetupMeterUnitRow row;
  row.Id = id;
  row.UnitType = type;
  row.Context = KeepsMeterContext(type) ? (settings.Context & 0xFF) : 0;
  ReadIdentity(r, row);
  if (HasMasterId(type)) row.MasterId = r.Text("Id master");
  // The IDM96 keeps its registrar's serial in the settings row instead.
  if (type == kUnitTypeABBIDM96 && settings.SerialNumber > 0) row.MasterId = std::to_string(settings.SerialNumber);
  row.ProtocolMode = ProtocolMode(type, r.Long("Protocolo"));
  ReadConnection(r, row);
  if (IsModbusMeter(type)) {
    row.MeterKEnabled = true;
    row.K = r.Double("K");
    row.Kv = r.Double("Kv");
    row.Ki = r.Double("Ki");
  } else if (type == 90) {
    row.MeterKEnabled = true;
    row.K = row.Kv = row.Ki = 1;
  } else {
    row.MeterKEnabled = r.Bool("K do medidor");
    row.K = r.Double("K");
    row.Kv = r.Double("Kv");
    row.Ki = r.Double("Ki");
    row.MeasurementSet = r.Long("Conjunto de medição");
  }
  for (int i = type == 90 ? 2 : 0; i < 4; ++i) {
    const char* q = kMeterQuantities[i];
    row.MinLimit[i] = r.Double(Col("Cota mínima - ", q));
    row.MaxLimit[i] = r.Double(Col("Cota máxima - ", q));
    const std::int32_t unit = r.Long(Col("Unidade - ", q));
    row.UnitPrefix[i] = i < 2 ? (unit & 1) : HeldIn(unit, 0, 2);
    row.Decimals[i] = r.Long(Col("Casas decimais - ", q)) & 3;
  }
  if (type != 90) {
    row.PuVoltage = r.Double("1 PU - tensões");
    row.PuCurrent = r.Double("1 PU - correntes");
  }
  row.ExportationFolder = folders.empty() ? std::string() : folders[0];
  for (const std::string& column : MeterExportColumns(type)) row.Exportation.push_back(r.Text(column));
  const MeterImageInfo image = MeterImage(type);
  out.Item = {image.image + (row.Enabled ? "" : "OffGrayed"),
              image.image + image.model + id,
              r.Text("Identificação"),
              r.Long("Índice"),
              {},
              0};
  out.Type = type;
  out.Row = std::move(row);
  out.Read = std::move(found->read);
}

// A unit whose place neither its file nor its list keeps (a list written
// before it kept places, its file unread) takes it from its list's own
// order, which a Salvar writes in the user's order: just before the next
// unit of its list whose place is known, else just after the one before it.
// Equal places stay in load order, so that it lands between the two.
void PlaceByListOrder(const std::vector<ListedUnit>& listed, std::vector<LoadedUnit>& loaded) {
  const auto known = [&](std::size_t j) {
    return !std::holds_alternative<std::monostate>(loaded[j].Row) && loaded[j].Item.Order != kLostSettingsOrder;
  };
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    if (std::holds_alternative<std::monostate>(loaded[i].Row) || loaded[i].Item.Order != kLostSettingsOrder) continue;
    std::optional<std::int32_t> order;
    for (std::size_t j = i + 1; j < loaded.size() && !order; ++j)
      if (listed[j].Table == listed[i].Table && known(j)) order = loaded[j].Item.Order;
    for (std::size_t j = i; j-- > 0 && !order;)
      if (listed[j].Table == listed[i].Table && known(j)) order = loaded[j].Item.Order;
    if (order) loaded[i].Item.Order = *order;
  }
}

// Takes the units read, in the order listed, into the records.
void TakeLoadedUnits(SetupUnitsState& state, std::vector<LoadedUnit>& loaded, std::vector<UnitNodeItem>& items,
                     SetupResult& result) {
  for (LoadedUnit& unit : loaded) {
    for (std::string& warning : unit.Result.Warnings) result.Warnings.push_back(std::move(warning));
    const auto take = [&](auto& rows, auto& row) {
      state.UnitTreeMap.push_back({static_cast<std::int32_t>(rows.size()), unit.Type});
      rows.push_back(std::move(row));
      items.push_back(std::move(unit.Item));
    };
    if (auto* v = std::get_if<SetupVexorUnitRow>(&unit.Row)) take(state.VexorUnitRows, *v);
    if (auto* h = std::get_if<SetupHotelUnitRow>(&unit.Row)) take(state.HotelUnitRows, *h);
    if (auto* m = std::get_if<SetupMeterUnitRow>(&unit.Row)) take(state.MeterUnitRows, *m);
  }
}

// Places each node item among the units in ascending order, equal orders in
// load order, and adds the nodes. Two units with the same node key (a
// six-digit key stored with and without its leading zeros): the one loaded
// first gets the node, the second none of its own.
void BuildUnitsTree(SetupUnitsState& state, std::vector<UnitNodeItem>& items) {
  SetupTree& tree = state.Tree;
  tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
  SetupTree::Node* root = tree.Find("Units");
  root->ExpandedImageKey = "MenuUnitsOpened";
  root->Expanded = true;
  std::vector<std::size_t> placed;
  placed.reserve(items.size());
  std::unordered_set<std::string_view> keys;
  for (std::size_t j = 0; j < items.size(); ++j) {
    const std::string& key = items[j].NodeKey;
    if (!key.empty() && !tree.Find(key) && keys.insert(key).second) placed.push_back(j);
  }
  std::stable_sort(placed.begin(), placed.end(),
                   [&](std::size_t a, std::size_t b) { return items[a].Order < items[b].Order; });
  for (std::size_t j : placed) {
    const UnitNodeItem& item = items[j];
    if (tree.Add("Units", TreeChild, item.NodeKey, item.NodeText, item.ImageKey))
      tree.Find(item.NodeKey)->Tag = static_cast<std::int32_t>(j);
  }
}

// ---- Save -----------------------------------------------------------------

template <class Row>
void WriteCommon(RowWriter& w, const Row& row, std::int32_t position) {
  w.Set("Id", row.Id);
  w.Set("Índice", position);
  w.Set("Habilitado", row.Enabled);
  w.Set("Identificação", row.Identification);
  w.Set("Empresa", row.Company);
  w.Set("Usuário", row.UserName);
  w.Set("Email", row.Email);
  w.Set("Telefone", row.Telephone);
  w.Set("Conexão", row.ConnType);
  w.Set("Auto-sincronismo - configurações", row.AutoSyncSettings);
  w.Set("Auto-sincronismo - dados", row.AutoSyncData);
  w.Set("Sincronismo - configurações gerais", 0.0);
}

void WriteConnection(RowWriter& w, const ConnSettings& row) {
  w.Set("Endereço IP", row.IpAddress);
  w.Set("Porta", row.Port);
  w.Set("Número de telefone", row.PhoneNumber);
  w.Set("Modo de acesso", row.AccessMode);
  w.Set("Horário de acesso", row.AccessTime);
  w.Set("Endereço Modbus", row.Address);
  w.Set("Baud", row.Baudrate);
  w.Set("Delay", row.Delay);
  w.Set("Timeout", row.Timeout);
}

void WriteVexor(RowWriter& w, const SetupVexorUnitRow& row, std::int32_t position) {
  WriteCommon(w, row, position);
  WriteConnection(w, row);
  w.Set("Protocolo", 0);
  w.Set("Silêncio", row.SilentInterval);
  w.Set("Leitura completa", row.FullReading);
  if (IsRegistrar(row.UnitType)) {
    for (int i = 0; i < 3; ++i) {
      const char* q = kRegistrarQuantities[i];
      w.Set(Col("Cota mínima - ", q), row.MinLimit[i]);
      w.Set(Col("Cota máxima - ", q), row.MaxLimit[i]);
      w.Set(Col("Unidade - ", q), row.UnitPrefix[i]);
      w.Set(Col("Casas decimais - ", q), row.Decimals[i]);
    }
  } else {
    for (int n = 1; n <= 4; ++n) {
      const int i = n - 1;
      w.Set(Channel(n, "habilitado"), row.ChannelEnabled[i]);
      w.Set(Channel(n, "identificação"), row.ChannelIdentification[i]);
      w.Set(Channel(n, "cota mínima"), row.MinLimit[i]);
      w.Set(Channel(n, "cota máxima"), row.MaxLimit[i]);
      w.Set(Channel(n, "unidade"), row.UnitPrefix[i]);
      w.Set(Channel(n, "casas decimais"), row.Decimals[i]);
      if (row.UnitType == 4) {
        w.Set(Channel(n, "K"), row.K1[i]);
      } else {
        w.Set(Channel(n, "K1"), row.K1[i]);
        w.Set(Channel(n, "K2"), row.K2[i]);
      }
    }
  }
  // HX and HY too: the load reads these columns, so the save keeps them.
  for (int i = 0; i < 3; ++i) w.Set(kVexorExport[i], row.Exportation[i]);
}

void WriteMeterLimits(RowWriter& w, const SetupMeterUnitRow& row, int first) {
  for (int i = first; i < 4; ++i) {
    const char* q = kMeterQuantities[i];
    w.Set(Col("Cota mínima - ", q), row.MinLimit[i]);
    w.Set(Col("Cota máxima - ", q), row.MaxLimit[i]);
    w.Set(Col("Unidade - ", q), row.UnitPrefix[i]);
    w.Set(Col("Casas decimais - ", q), row.Decimals[i]);
  }
}

void WriteMeter(RowWriter& w, const SetupMeterUnitRow& row, std::int32_t position) {
  const std::int32_t t = row.UnitType;
  WriteCommon(w, row, position);
  WriteConnection(w, row);
  if (const auto protocol = StoredProtocol(t, row.ProtocolMode)) w.Set("Protocolo", *protocol);
  // Loaded for every meter that has the column, so saved for all of them.
  if (HasMasterId(t)) w.Set("Id master", row.MasterId);
  if (t == 90) {
    WriteMeterLimits(w, row, 2);
  } else {
    if (!IsModbusMeter(t)) {
      w.Set("Conjunto de medição", row.MeasurementSet);
      w.Set("K do medidor", row.MeterKEnabled);
    }
    w.Set("K", row.K);
    w.Set("Kv", row.Kv);
    w.Set("Ki", row.Ki);
    w.Set("1 PU - tensões", row.PuVoltage);
    w.Set("1 PU - correntes", row.PuCurrent);
    WriteMeterLimits(w, row, 0);
  }
  const std::vector<std::string> columns = MeterExportColumns(t);
  for (std::size_t i = 0; i < columns.size() && i < row.Exportation.size(); ++i) {
    w.Set(columns[i], row.Exportation[i]);
  }
}

void WriteHotel(RowWriter& w, const SetupHotelUnitRow& row, std::int32_t position) {
  WriteCommon(w, row, position);
  w.Set("Bandeira", row.Brand);
  w.Set("Capacidade", row.Capacity);
  w.Set("Fonte de dados", row.DataSource);
  w.Set("Leitura completa", row.FullReading);
  w.Set("Cota mínima - ocupações", row.MinLimit);
  w.Set("Cota máxima - ocupações", row.MaxLimit);
  w.Set("Unidade - ocupações", row.UnitPrefix);
}

// Appends to the new settings database the rows of a table of the old one,
// every field of the new table taken by name. A table the old file lacks is
// skipped; any other failure is reported.
DaoStatus CarryTable(DaoDatabase& oldDb, DaoDatabase& newDb, const std::string& table) {
  DaoResult<std::string> present = oldDb.FindTable(table);
  if (!present.ok()) return DaoStatus::Ok();
  DaoResult<DaoRecordset> from = OpenTable(oldDb, table);
  if (!from.ok()) return from.status();
  DaoResult<DaoRecordset> to = OpenTable(newDb, table);
  if (!to.ok()) return to.status();
  const DaoTableDef def = to->Def();
  DaoStatus s = from->MoveFirst();
  while (s.ok() && !from->Eof()) {
    s = to->AddNew();
    if (!s.ok()) return s;
    const RowReader r(*from);
    RowWriter w(*to);
    for (const DaoFieldDef& field : def.fields) {
      if (from->FieldIndex(field.name) >= 0) w.Set(field.name, r.Get(field.name));
    }
    if (!w.status().ok()) return w.status();
    s = to->Update();
    if (!s.ok()) return s;
    s = from->MoveNext();
  }
  return s;
}

}  // namespace

void ReadMeterBilling(DaoDatabase& db, std::int32_t meter, double now, SetupVexorUnitRow& row) {
  row.BillingPeriodCount = 0;
  row.CurrentBillingPeriodStart = 0;
  const std::string meterTable = "Medidor " + std::to_string(meter) + " - configurações";
  DaoResult<DaoRecordset> rs = OpenTable(db, meterTable);
  if (!rs.ok()) return;
  row.BillingPeriodCount = static_cast<std::int32_t>(rs->RecordCount().value_or(0));
  if (rs->Seek(DaoSeek::LessEqual, {DaoValue(now)}).ok() && !rs->NoMatch()) {
    row.CurrentBillingPeriodStart = RowReader(*rs).Date("Data");
  }
}

void RefreshMeterBilling(const SetupEnvironment& env, SetupVexorUnitRow& row) {
  row.BillingPeriodCount = 0;
  row.CurrentBillingPeriodStart = 0;
  if (!IsRegistrar(row.UnitType) || !IsValidUnitId(row.UnitType, row.Id)) return;
  const std::string path = env.DataFolder + row.Id.substr(0, 6) + ".mdb";
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  if (!db.ok()) return;
  ReadMeterBilling(*db, row.Id.back() - '0', NowOf(env), row);
}

SetupResult UnitsLoad(SetupUnitsState& state, const SetupEnvironment& env, const SetupWindowHooks& hooks) {
  state.Tree.Remove("Units");
  state.UnitTreeMap.clear();
  state.VexorUnitRows.clear();
  state.MeterUnitRows.clear();
  state.HotelUnitRows.clear();
  state.CurrentVexorUnitRow = state.CurrentMeterUnitRow = state.CurrentHotelUnitRow = -1;

  SetupResult result;
  const std::string settingsPath = env.DataFolder + kSettingsDatabaseFileName;
  DaoResult<DaoDatabase> db = DaoDatabase::Open(settingsPath);
  if (!db.ok()) {
    return SetupResult::Failure(
        DatabaseErrorText("Não foi possível abrir o banco de dados", settingsPath, db.status()));
  }
  std::vector<std::pair<std::int32_t, DaoRecordset>> tables;
  double total = 0;
  const auto open = [&](std::int32_t type, const std::string& name) -> bool {
    DaoResult<DaoRecordset> rs = OpenTable(*db, name);
    if (!rs.ok()) {
      result = SetupResult::Failure(
          DatabaseErrorText("Não foi possível ler a tabela \"" + name + "\" de", settingsPath, rs.status()));
      return false;
    }
    total += static_cast<double>(rs->RecordCount().value_or(0));
    tables.emplace_back(type, std::move(*rs));
    return true;
  };
  if (!open(0, kVexorTable) || !open(100, kHotelTable)) return result;
  for (std::int32_t type : kMeterLoadOrder) {
    if (!open(type, UnitSettingsTable(type))) return result;
  }
  total += static_cast<double>(db->RecordCount(kVirtualTable).value_or(0));

  std::vector<ListedUnit> listed;
  listed.reserve(static_cast<std::size_t>(total));
  for (auto& [type, rs] : tables) {
    for (DaoStatus s = rs.MoveFirst(); s.ok() && !rs.Eof(); s = rs.MoveNext()) {
      listed.push_back(ReadListedUnit(type, RowReader(rs)));
    }
  }
  tables.clear();
  db->Close();

  // Each unit's own database is read on a worker (opening a file is most of
  // the load), while this thread draws the progress; the records keep the
  // order of the lists.
  std::vector<LoadedUnit> loaded(listed.size());
  std::atomic<std::size_t> done = 0;
  {
    SetupProgress progress(hooks, "Carregando configurações ...");
    std::size_t shown = 0;
    RunOnWorkerThreads(
        listed.size(),
        [&](std::size_t i) {
          const DaoLockWait mayWait;  // a brief hold by another program is waited out
          const ListedUnit& unit = listed[i];
          if (unit.Table == 0) {
            LoadVexorRow(env, unit, loaded[i]);
          } else if (unit.Table == 100) {
            LoadHotelRow(env, unit, loaded[i]);
          } else {
            LoadMeterRow(env, unit, loaded[i]);
          }
          if (loaded[i].Read) KeepUnitRow(*std::exchange(loaded[i].Read, std::nullopt));
          ++done;
          return true;
        },
        [&] {
          for (const std::size_t now = done.load(); shown < now;) progress.Step(static_cast<double>(++shown), total, 1);
        });
  }
  PlaceByListOrder(listed, loaded);
  std::vector<UnitNodeItem> items;
  items.reserve(loaded.size());
  TakeLoadedUnits(state, loaded, items, result);
  BuildUnitsTree(state, items);
  const std::vector<std::string> children = state.Tree.ChildKeys("Units");
  if (!children.empty() && hooks.NodeClick) hooks.NodeClick(children.front());
  return result;
}

ListedUnit ReadListedUnit(std::int32_t table, const RowReader& settings) {
  ListedUnit unit;
  unit.Table = table;
  unit.Id = settings.Text("Id");
  unit.Context = settings.Long("Contexto");
  if (table == 0) unit.StoredType = settings.Long("Tipo");
  if (table == kUnitTypeABBIDM96) unit.SerialNumber = settings.Long("Número de série");
  unit.Identification = settings.Text("Identificação");
  // A list carried from before it kept links holds zeros there: a link is
  // one a Salvar writes (the server, a data source, or a port), whatever
  // the name, which may be empty.
  const std::int32_t conn = settings.Long("Conexão");
  unit.LinkKept = conn == ConnTypeWebServer || conn == ConnTypeDataSource || settings.Long("Porta") != 0;
  ReadConnection(settings, unit.Link);
  // A hotel's data source is no link a meter has: kept as stored, not made fed.
  if (table == 100) unit.Link.ConnType = conn;
  unit.Link.SilentInterval = settings.Long("Silêncio");
  unit.Protocol = settings.Long("Protocolo");
  unit.DataSource = settings.Text("Fonte de dados");
  const std::string index = settings.Text("Índice");
  std::int32_t position = 0;
  const auto [end, ec] = std::from_chars(index.data(), index.data() + index.size(), position);
  if (!index.empty() && ec == std::errc() && end == index.data() + index.size() && position >= 0) unit.Index = position;
  return unit;
}

DaoResult<bool> WriteListedUnitRow(const SetupEnvironment& env, const ListedUnit& listed, std::int32_t type,
                                   DaoDatabase& unitDb) {
  SetupUnitsState state;
  SavedUnit unit;
  unit.Written = true;
  unit.RowIndex = 0;
  unit.Type = type;
  unit.SettingsLost = true;
  bool linkLost = false;
  if (listed.Table == 0) {
    if (!IsVexorFamily(type)) return DaoStatus(kDaoErrInvalidArgument, "Tipo de unidade inválido.");
    state.VexorUnitRows.push_back(LostVexorRow(env, listed, type));
    unit.Id = state.VexorUnitRows[0].Id;
    linkLost = state.VexorUnitRows[0].LinkLost;
  } else if (listed.Table == 100) {
    state.HotelUnitRows.push_back(LostHotelRow(env, listed));
    unit.Id = state.HotelUnitRows[0].Id;
    linkLost = state.HotelUnitRows[0].LinkLost;
  } else {
    state.MeterUnitRows.push_back(LostMeterRow(env, listed));
    unit.Id = state.MeterUnitRows[0].Id;
    linkLost = state.MeterUnitRows[0].LinkLost;
  }
  // A link the list did not keep is no one's statement, the server's own included.
  unit.LinkLost = !listed.LinkKept;
  if (DaoStatus s = WriteUnitRow(state, unit, ListedOrder(listed), unitDb); !s) return s;
  return !linkLost;
}

DaoStatus CopySettingsTables(const std::string& oldPath, const std::string& newPath,
                             const std::vector<std::string>& written) {
  std::error_code ec;
  if (!std::filesystem::exists(oldPath, ec)) return DaoStatus::Ok();
  DaoResult<DaoDatabase> oldDb = DaoDatabase::Open(oldPath);
  if (!oldDb.ok()) return oldDb.status();
  DaoResult<DaoDatabase> newDb = DaoDatabase::Open(newPath);
  if (!newDb.ok()) return newDb.status();
  DaoResult<std::vector<std::string>> names = oldDb->TableNames();
  if (!names.ok()) return names.status();
  std::vector<std::string> carried;
  for (const std::string& name : *names) {
    const auto same = [&](const std::string& w) { return DaoSameName(w, name); };
    if (std::none_of(written.begin(), written.end(), same)) carried.push_back(name);
  }
  std::stable_partition(carried.begin(), carried.end(),
                        [](const std::string& name) { return !DaoSameName(name, kLogTable); });
  DaoStatus s = newDb->BeginTrans();
  for (const std::string& table : carried) {
    if (!s.ok()) break;
    DaoResult<std::string> present = newDb->FindTable(table);
    if (!present.ok()) {
      if (present.status().number() != kDaoErrTableNotFound) {
        s = present.status();
        break;
      }
      DaoResult<DaoTableDef> def = oldDb->TableDef(table);
      s = def.ok() ? newDb->CreateTable(*def) : def.status();
      if (!s.ok()) break;
    }
    s = CarryTable(*oldDb, *newDb, table);
  }
  if (!s.ok()) {
    (void)newDb->Rollback();
    return s;
  }
  return newDb->CommitTrans();
}

SetupResult CollectSavedUnits(const SetupUnitsState& state, const SetupEnvironment& env,
                              std::vector<SavedUnit>& units) {
  const std::vector<std::string> nodes = state.Tree.ChildKeys("Units");
  units.assign(nodes.size(), {});
  std::int32_t position = 0;
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    SavedUnit& u = units[k];
    const SetupTree::Node* node = state.Tree.Find(nodes[k]);
    if (node->Tag < 0 || node->Tag >= static_cast<std::int32_t>(state.UnitTreeMap.size())) continue;
    const UnitTreeMapEntry entry = state.UnitTreeMap[node->Tag];
    if (entry.RowIndex < 0) continue;
    u.Skipped = false;
    u.Position = position++;
    const std::int32_t type = entry.UnitType;
    if (!IsVexorFamily(type) && type != 100 && !IsMeterFamily(type)) continue;
    u.Written = true;
    u.RowIndex = entry.RowIndex;
    u.Type = type;
    if (IsVexorFamily(type)) {
      const SetupVexorUnitRow& row = state.VexorUnitRows.at(entry.RowIndex);
      u.Id = row.Id, u.Identification = row.Identification, u.Context = row.Context;
      u.Link = row, u.Protocol = 0, u.SettingsLost = row.SettingsLost;
      u.LinkLost = row.LinkLost, u.Unreadable = row.Unreadable;
    } else if (type == 100) {
      const SetupHotelUnitRow& row = state.HotelUnitRows.at(entry.RowIndex);
      u.Id = row.Id, u.Identification = row.Identification, u.Context = row.Context;
      u.Link.ConnType = row.ConnType, u.DataSource = row.DataSource, u.SettingsLost = row.SettingsLost;
      u.LinkLost = row.LinkLost, u.Unreadable = row.Unreadable;
    } else {
      const SetupMeterUnitRow& row = state.MeterUnitRows.at(entry.RowIndex);
      u.Id = row.Id, u.Identification = row.Identification, u.Context = row.Context;
      if (type == kUnitTypeABBIDM96) u.SerialNumber = MeterRegistrarSerial(row);
      u.Link = row, u.Protocol = StoredProtocol(type, row.ProtocolMode), u.SettingsLost = row.SettingsLost;
      u.LinkLost = row.LinkLost, u.Unreadable = row.Unreadable;
    }
    const std::optional<std::string> path = GetUnitDatabaseName(env.DataFolder, type, u.Id);
    if (!path || !PathInsideFolder(env.DataFolder, *path)) {
      return SetupResult::Failure("O Id \"" + u.Id + "\" da unidade \"" + u.Identification + "\" não é válido.");
    }
    u.Path = *path;
    u.LostDefaults = LostRowDefaults(env);
  }
  return {};
}

DaoStatus WriteUnitList(DaoDatabase& settings, const std::vector<SavedUnit>& units) {
  for (const SavedUnit& unit : units) {
    if (!unit.Written) continue;
    DaoResult<DaoRecordset> listed = OpenTable(settings, UnitSettingsTable(unit.Type));
    if (!listed.ok()) return listed.status();
    DaoStatus s = listed->AddNew();
    if (!s.ok()) return s;
    RowWriter w(*listed);
    w.Set("Id", unit.Id);
    w.Set("Tipo", unit.Type);
    w.Set("Contexto", unit.Context & 0xFF);
    w.Set("Índice", std::to_string(unit.Position));
    if (unit.Type == kUnitTypeABBIDM96 && unit.SerialNumber > 0) w.Set("Número de série", unit.SerialNumber);
    w.Set("Identificação", unit.Identification);
    // A unit kept while its file is unreadable, of a list that kept no link:
    // none is made up for it, or a later loss would take it for the link.
    if (!unit.Unreadable.empty() && unit.LinkLost) {
      s = w.status().ok() ? listed->Update() : w.status();
      if (!s.ok()) return s;
      continue;
    }
    w.Set("Conexão", unit.Link.ConnType);
    if (unit.Type == 100) {
      w.Set("Fonte de dados", unit.DataSource);
    } else {
      if (unit.Protocol) w.Set("Protocolo", *unit.Protocol);
      WriteConnection(w, unit.Link);
      w.Set("Silêncio", unit.Link.SilentInterval);
    }
    s = w.status().ok() ? listed->Update() : w.status();
    if (!s.ok()) return s;
  }
  return DaoStatus::Ok();
}

namespace {

// The unit's row as the page holds it, or (shown) as the page showed it
// before any edit: a lost unit's page starts as a new unit's row.
DaoStatus WriteUnitColumns(DaoRecordset& rs, const SetupUnitsState& state, const SavedUnit& unit, std::int32_t position,
                           bool shown) {
  RowWriter w(rs);
  if (IsVexorFamily(unit.Type)) {
    const SetupVexorUnitRow& row = state.VexorUnitRows.at(unit.RowIndex);
    WriteVexor(w, shown ? NewVexorRow({row.UnitType, 0, row.Context}, row.Id, unit.LostDefaults) : row, position);
  } else if (unit.Type == 100) {
    const SetupHotelUnitRow& row = state.HotelUnitRows.at(unit.RowIndex);
    WriteHotel(w, shown ? NewHotelRow({100, 0, row.Context}, row.Id, unit.LostDefaults) : row, position);
  } else {
    const SetupMeterUnitRow& row = state.MeterUnitRows.at(unit.RowIndex);
    // As the load made it: a master starts over as its own serial.
    const auto serial = HasMasterId(row.UnitType) ? static_cast<std::int32_t>(std::strtol(row.Id.c_str(), nullptr, 10))
                                                  : unit.SerialNumber;
    WriteMeter(w, shown ? NewMeterRow({row.UnitType, serial, row.Context}, row.Id, unit.LostDefaults) : row, position);
  }
  return w.status();
}

}  // namespace

bool UnitRowUnchanged(const SetupUnitsState& state, const SavedUnit& unit, std::int32_t position,
                      const StoredRow& stored) {
  // A lost row's write also marks the restore its file owes.
  if (unit.SettingsLost) return false;
  DaoRecordset* rs = ScratchRow(stored.Def);
  if (rs == nullptr || rs->FieldCount() != static_cast<int>(stored.Values.size())) return false;
  // The stored row in the edit buffer, as an edit of it starts, then written
  // over as the Salvar writes it; never updated.
  DaoStatus s = rs->AddNew();
  for (std::size_t i = 0; s && i < stored.Values.size(); ++i) s = rs->SetField(static_cast<int>(i), stored.Values[i]);
  if (s) s = WriteUnitColumns(*rs, state, unit, position, false);
  bool same = s.ok();
  for (int i = 0; same && i < rs->FieldCount(); ++i) {
    DaoResult<DaoValue> v = rs->Field(i);
    same = v && *v == stored.Values[static_cast<std::size_t>(i)];
  }
  rs->CancelUpdate();
  return same;
}

DaoStatus WriteUnitRow(const SetupUnitsState& state, const SavedUnit& unit, std::int32_t position, DaoDatabase& unitDb,
                       bool newFile) {
  DaoResult<DaoRecordset> general = OpenTable(unitDb, kGeneralSettingsTable);
  DaoStatus s = general.ok() ? EditOrAdd(*general, DaoValue(unit.Id)) : general.status();
  if (!s.ok()) return s;
  const bool keepsServerCopy = KeepsServerCopy(GetUnitDatabaseSchema(unit.Type));
  // While the server's copy of the general settings is still to come back,
  // a Salvar is the user's statement of what he typed: the columns that
  // differ from what the page showed, and the name and link the unit list
  // keeps too, stay as typed; only the rest comes back.
  std::optional<StoredRow> shown;
  DaoResult<FileRestore> before = keepsServerCopy ? ReadFileRestore(unitDb) : DaoResult<FileRestore>(FileRestore{});
  // Unreadable, the state is the restore's own business; the Salvar goes on.
  const bool generalOwed = before.ok() && before->Pending && before->GeneralLost;
  // A row the page made anew (a lost one, or a new unit's in a new file) is
  // stated as against the new unit's row the page started from.
  const bool typedAnew = unit.SettingsLost || newFile;
  if (keepsServerCopy && typedAnew) {
    s = WriteUnitColumns(*general, state, unit, position, true);
    if (!s.ok()) return s;
    shown = CopyRow(*general);
  } else if (generalOwed) {
    DaoResult<bool> owed = ServerRestorePending(unitDb, unit.Id);
    if (owed.ok() && *owed) shown = CopyRow(*general);
  }
  s = WriteUnitColumns(*general, state, unit, position, false);
  std::vector<std::string> stated;
  if (s.ok() && shown) {
    const StoredRow saved = CopyRow(*general);
    if (typedAnew && !unit.LinkLost) stated = UnitListColumns();
    for (std::size_t i = 0; i < saved.Values.size() && i < shown->Values.size(); ++i)
      if (!(saved.Values[i] == shown->Values[i])) stated.push_back(saved.Def.fields[i].name);
  }
  if (s.ok()) s = general->Update();
  // Settings written anew over a file that had lost them: what the server
  // keeps of the unit comes back into the file before anything goes up.
  // A file that already owes them keeps what the Salvar of another of its
  // units stated.
  if (s.ok() && unit.SettingsLost && keepsServerCopy)
    s = MarkServerRestore(unitDb, RestoreCause::SettingsLost, {kGeneralSettingsTable}, !generalOwed);
  // Owed before the statement, which only a file owing its restore keeps.
  else if (s.ok() && newFile && keepsServerCopy)
    s = MarkServerRestore(unitDb, RestoreCause::NewFile);
  if (s.ok() && !stated.empty()) s = StateGeneralSettings(unitDb, unit.Id, stated);
  return s;
}

bool SetupEnvironment::CreateMissing(const std::string& path, const DatabaseSchema& schema, std::string& message,
                                     const DatabaseFill& fill) const {
  if (CreateDatabase) {
    if (!CreateDatabase(path, schema, message)) return false;
    if (!fill) return true;
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    const DaoStatus s = db.ok() ? DaoRunInTransaction(*db, fill) : db.status();
    if (!s.ok()) message = CannotCreateMessage(path, s);
    return s.ok();
  }
  if (!fill) {
    const DatabaseOpenResult r = DatabaseOpenOrCreate(path, schema, false);
    message = r.Message;
    return r.Ok;
  }
  const DaoStatus s = DatabaseCreate(path, schema, NewUnitFileFill(schema, fill));
  if (!s.ok()) message = CannotCreateMessage(path, s);
  return s.ok();
}

}  // namespace vexor
