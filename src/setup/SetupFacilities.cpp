// Facilities: their list in the settings database, their own databases, and
// the check of the bills stored in their member units.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/CoerceTexts.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "common/WorkerThreads.h"
#include "facility/FacilityTables.h"
#include "facility/UnitBillingText.h"
#include "facility/modFacility.h"
#include "platform/DaoFileMark.h"
#include "platform/DaoFileMemo.h"
#include "platform/DaoLocks.h"
#include "setup/SetupSaveSteps.h"
#include "setup/SetupSettings.h"
#include "setup/SetupUnitOps.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/framework/modUnit.h"

namespace vexor {

namespace {

constexpr std::size_t kMaxRows = kFacilityMaxRows;
// The tables of a facility's file a Salvar writes.
constexpr const char* kFacilityTables[] = {kGeneralSettingsTable, "Grupos", "Unidades", "Faturamentos"};

struct FacilityFileRows {
  struct Table {
    DaoTableDef Def;
    std::vector<std::vector<DaoValue>> Rows;
  };
  std::vector<Table> Tables;
};

bool SameRows(const FacilityFileRows& a, const FacilityFileRows& b) {
  return std::equal(
      a.Tables.begin(), a.Tables.end(), b.Tables.begin(), b.Tables.end(),
      [](const FacilityFileRows::Table& x, const FacilityFileRows::Table& y) { return x.Rows == y.Rows; });
}

bool SixDigits(const std::string& s) { return IsValidUnitId(100, s); }

SetupResult Failed(std::string message) { return SetupResult::Failure(std::move(message)); }

// Member keys: a known type prefix and an Id of that type's form. The key
// names the member's database, so nothing else may reach a path.
struct MemberKey {
  std::int32_t type;
  std::string id;
};
std::optional<MemberKey> ParseMemberKey(const std::string& key) {
  for (const UnitTypeInfo& t : UnitTypeTable()) {
    if (!t.keyPrefix || t.keyPrefix->empty()) continue;
    const std::string prefix(*t.keyPrefix);
    if (key.rfind(prefix, 0) != 0) continue;
    const std::string id = key.substr(prefix.size());
    if (IsValidUnitId(t.code, id)) return MemberKey{t.code, id};
  }
  return std::nullopt;
}

// The billing rows as the facility's database holds them.
std::vector<FacilityBillingRow> StoredBillingRows(const SetupFacilityRow& facility) {
  std::vector<FacilityBillingRow> rows;
  rows.reserve(facility.Billings.size());
  for (const SetupFacilityBillingRow& b : facility.Billings) {
    rows.push_back({.Date = b.Date,
                    .Description = b.Description,
                    .TotalConsumptionKwh = b.TotalConsumptionKwh,
                    .TariffText = b.TariffDescription,
                    .TariffRate = b.TariffPerKwh,
                    .GenerationText = b.GenerationDescription,
                    .GenerationCost = b.Generation,
                    .AdditionalText = b.AdditionalChargeDescription,
                    .AdditionalCost = b.AdditionalCharge,
                    .BillCommonArea = b.BillCommonArea});
  }
  return rows;
}

// The database of a member unit, when its key names one in the data folder
// and the file is there.
std::optional<std::string> MemberDatabase(const SetupEnvironment& env, const std::string& key) {
  const std::string path = env.DataFolder + key + ".mdb";
  std::error_code ec;
  if (!PathInsideFolder(env.DataFolder, path) || !std::filesystem::exists(path, ec)) return std::nullopt;
  return path;
}

// The bills stored in one member's file; `Whole` when every one was read.
struct MemberBills {
  bool Whole = false;
  std::vector<std::string> Texts;
};

// Each member file's bills as last read whole, kept with the file's mark:
// a Salvar that changed no member's bills reads none of their files again.
DaoFileMemo<std::vector<std::string>>& KeptBills() {
  static DaoFileMemo<std::vector<std::string>> kept;
  return kept;
}

// The bills of the member file at `path`, read whole or not at all.
MemberBills ReadBillsOf(const SetupEnvironment& env, const std::string& path) {
  MemberBills bills;
  const std::optional<DaoFileMark> before = DaoMarkOf(path);
  if (KeptBills().Take(path, before, [&](const std::vector<std::string>& texts) {
        bills.Texts = texts;
        return true;
      })) {
    bills.Whole = true;
    return bills;
  }
  {
    const DaoLockWait mayWait(env.LockWait);
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path, {.readOnly = true});
    if (!db.ok()) return bills;
    DaoResult<DaoRecordset> rs = OpenTable(*db, "Faturamentos");
    if (!rs.ok()) return bills;
    DaoStatus s;
    for (s = rs->MoveFirst(); s.ok() && !rs->Eof(); s = rs->MoveNext())
      bills.Texts.push_back(RowReader(*rs).Text("Faturamento"));
    bills.Whole = s.ok();
  }
  // Kept once the file is closed, when nothing wrote it meanwhile.
  if (bills.Whole) KeptBills().Keep(path, before, [&](std::vector<std::string>& texts) { texts = bills.Texts; });
  return bills;
}

// The bills stored in the facility's members, read whole before any is
// dropped, so that the order of the members decides nothing; a file that
// cannot be read tells nothing here, and the check that follows says why.
// Each member's file is read on a worker, let wait as the save is
// (env.LockWait).
std::vector<MemberBills> ReadMemberBills(const SetupEnvironment& env, const SetupFacilityRow& facility) {
  std::vector<MemberBills> bills(facility.Members.size());
  RunOnWorkerThreads(facility.Members.size(),
                     [&](std::size_t i) {
                       const SetupFacilityMemberRow& member = facility.Members[i];
                       if (!ParseMemberKey(member.Key)) return true;
                       const std::optional<std::string> path = MemberDatabase(env, member.Key);
                       if (path) bills[i] = ReadBillsOf(env, *path);
                       return true;
                     },
                     {});
  return bills;
}

// What the members' bills tell of what was generated.
BillGenerations GenerationsOf(const SetupFacilityRow& facility, const std::vector<MemberBills>& bills) {
  const auto meters = std::count_if(facility.Members.begin(), facility.Members.end(),
                                    [](const SetupFacilityMemberRow& m) { return m.BillingType == 1; });
  BillGenerations generations(static_cast<std::size_t>(meters));
  for (std::size_t i = 0; i < bills.size(); ++i)
    for (const std::string& text : bills[i].Texts) generations.Add(text, facility.Members[i].BillingType == 1);
  return generations;
}

// Deletes the stale bills of one member unit; when any went, the unit's
// billing synchronisation starts again. `warning`: what to say of the member.
DaoStatus CheckMemberBills(const SetupEnvironment& env, const std::function<bool(const std::string&)>& keep,
                           const SetupFacilityMemberRow& member, std::string& warning) {
  const std::optional<MemberKey> parsed = ParseMemberKey(member.Key);
  if (!parsed) {
    warning = "Chave de unidade inválida: \"" + member.Key + "\".";
    return DaoStatus::Ok();
  }
  const std::optional<std::string> path = MemberDatabase(env, member.Key);
  if (!path) return DaoStatus::Ok();
  const DaoLockWait mayWait(env.LockWait);
  DaoResult<DaoDatabase> db = DaoDatabase::Open(*path);
  const DaoStatus s = db.ok() ? DropFacilityBillings(*db, parsed->id, keep) : db.status();
  // A held file lets the user save again; any other failure costs only this
  // member, whose bills stay as they were until a later save checks them.
  if (s.ok() || s.number() == kDaoErrLocked) return s;
  warning =
      DatabaseErrorText("Os faturamentos da unidade \"" + member.ShownName + "\" não foram verificados em", *path, s) +
      ".";
  return DaoStatus::Ok();
}

// Makes a facility table hold exactly rows: a stored row whose key matches
// none goes, each of rows is edited in place or added under keyOf(row).
template <class Row, class Matches, class KeyOf, class Write>
DaoStatus StoreRows(DaoDatabase& db, const char* table, const char* keyColumn, const std::vector<Row>& rows,
                    Matches matches, KeyOf keyOf, Write write) {
  DaoResult<DaoRecordset> rs = OpenTable(db, table);
  if (!rs.ok()) return rs.status();
  DaoStatus s;
  for (s = rs->MoveFirst(); s.ok() && !rs->Eof(); s = rs->MoveNext()) {
    const DaoValue key = RowReader(*rs).Get(keyColumn);
    if (std::none_of(rows.begin(), rows.end(), [&](const Row& row) { return matches(row, key); })) {
      s = rs->Delete();
      if (!s.ok()) return s;
    }
  }
  for (const Row& row : rows) {
    if (!s.ok()) break;
    s = EditOrAdd(*rs, keyOf(row));
    if (!s.ok()) break;
    RowWriter w(*rs);
    write(w, row);
    s = w.status().ok() ? rs->Update() : w.status();
  }
  return s;
}

// StoreRows for the tables keyed by the text "Índice" of their rows.
template <class Row, class Write>
DaoStatus StoreIndexedRows(DaoDatabase& db, const char* table, const std::vector<Row>& rows, Write write) {
  return StoreRows(
      db, table, "Índice", rows, [](const Row& row, const DaoValue& v) { return row.Index == v.AsText(); },
      [](const Row& row) { return DaoValue(row.Index); }, write);
}

// Writes the facility's rows into db, inside its caller's transaction.
DaoStatus StoreFacility(DaoDatabase& db, const SetupFacilityRow& f) {
  DaoStatus s;
  {
    DaoResult<DaoRecordset> rs = OpenTable(db, kGeneralSettingsTable);
    s = rs.ok() ? EditOrAdd(*rs, DaoValue(f.Id)) : rs.status();
    if (s.ok()) {
      RowWriter w(*rs);
      w.Set("Id", f.Id);
      w.Set("Índice", f.Index);
      w.Set("Identificação", f.Name);
      w.Set("Empresa", f.Company);
      w.Set("Usuário", f.UserName);
      w.Set("Email", f.Email);
      w.Set("Telefone", f.Telephone);
      s = w.status().ok() ? rs->Update() : w.status();
    }
  }
  if (s.ok()) {
    s = StoreIndexedRows(db, "Grupos", f.Groups, [](RowWriter& w, const SetupFacilityGroupRow& g) {
      w.Set("Índice", g.Index);
      w.Set("Identificação", g.Name);
    });
  }
  if (s.ok()) {
    s = StoreIndexedRows(db, "Unidades", f.Members, [](RowWriter& w, const SetupFacilityMemberRow& m) {
      w.Set("Índice", m.Index);
      w.Set("Id", m.Key);
      w.Set("Identificação", m.ShownName == m.UnitName ? std::string() : m.ShownName);
      w.Set("K", m.CommonAreaFraction);
      w.Set("Tipo de faturamento", m.BillingType);
    });
  }
  if (s.ok()) {
    s = StoreRows(
        db, "Faturamentos", "Data", f.Billings,
        [](const SetupFacilityBillingRow& b, const DaoValue& v) { return SameSecond(b.Date, v.AsDate()); },
        [](const SetupFacilityBillingRow& b) { return DaoValue(b.Date); },
        [](RowWriter& w, const SetupFacilityBillingRow& b) {
          w.Set("Data", b.Date);
          w.Set("Descrição", b.Description);
          w.Set("Consumo total kWh", b.TotalConsumptionKwh);
          w.Set("Tarifa R$/kWh", b.TariffPerKwh);
          w.Set("Tarifa", b.TariffDescription);
          w.Set("Geração R$", b.Generation);
          w.Set("Geração", b.GenerationDescription);
          w.Set("Parcela adicional R$", b.AdditionalCharge);
          w.Set("Parcela adicional", b.AdditionalChargeDescription);
          w.Set("Faturamento da área comum", b.BillCommonArea);
        });
  }
  return s;
}

// Every row of the tables a Salvar writes into a facility's file, each
// table's in the order read; none when one of them cannot be read whole.
std::optional<FacilityFileRows> ReadFacilityRows(DaoDatabase& db) {
  FacilityFileRows rows;
  for (const char* table : kFacilityTables) {
    DaoResult<DaoRecordset> rs = OpenTable(db, table);
    if (!rs.ok()) return std::nullopt;
    FacilityFileRows::Table& read = rows.Tables.emplace_back(FacilityFileRows::Table{rs->Def(), {}});
    DaoStatus s;
    for (s = rs->MoveFirst(); s.ok() && !rs->Eof(); s = rs->MoveNext()) {
      std::vector<DaoValue>& row = read.Rows.emplace_back();
      row.reserve(static_cast<std::size_t>(rs->FieldCount()));
      for (int i = 0; i < rs->FieldCount(); ++i) {
        DaoResult<DaoValue> v = rs->Field(i);
        if (!v.ok()) return std::nullopt;
        row.push_back(std::move(*v));
      }
    }
    if (!s.ok()) return std::nullopt;
  }
  return rows;
}

// A database in memory holding `rows` as the file held them; none when the
// copy would read otherwise than the file.
std::optional<DaoDatabase> CopyInMemory(const FacilityFileRows& rows) {
  DaoResult<DaoDatabase> db = DaoDatabase::CreateInMemory();
  if (!db.ok()) return std::nullopt;
  for (const FacilityFileRows::Table& table : rows.Tables) {
    if (!db->CreateTable(table.Def).ok()) return std::nullopt;
    DaoResult<DaoRecordset> rs = OpenTable(*db, table.Def.name);
    if (!rs.ok()) return std::nullopt;
    for (const std::vector<DaoValue>& row : table.Rows) {
      DaoStatus s = rs->AddNew();
      for (std::size_t i = 0; s.ok() && i < row.size(); ++i) s = rs->SetField(static_cast<int>(i), row[i]);
      if (s.ok()) s = rs->Update();
      if (!s.ok()) return std::nullopt;
    }
  }
  const std::optional<FacilityFileRows> copied = ReadFacilityRows(*db);
  if (!copied || !SameRows(*copied, rows)) return std::nullopt;
  return std::move(*db);
}

// The facility files' rows as the setup window's load read them, kept with
// the files' marks.
DaoFileMemo<FacilityFileRows>& KeptFacilities() {
  static DaoFileMemo<FacilityFileRows> kept;
  return kept;
}

// Keeps the rows of the facility file at `path` whose mark was `before`
// when the load began to read it.
void KeepFacilityRows(const std::string& path, const std::optional<DaoFileMark>& before) {
  if (!before) return;
  std::optional<FacilityFileRows> rows;
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path, {.readOnly = true});
    if (db.ok()) rows = ReadFacilityRows(*db);
  }
  if (rows) KeptFacilities().Keep(path, before, [&](FacilityFileRows& kept) { kept = std::move(*rows); });
}

}  // namespace

bool FacilityLeftAsItIs(const SetupFacilityRow& f, const std::string& path) {
  std::optional<DaoDatabase> db;
  (void)KeptFacilities().Take(path, DaoMarkOf(path), [&](const FacilityFileRows& rows) {
    db = CopyInMemory(rows);
    return true;
  });
  if (!db) return false;
  const std::optional<FacilityFileRows> before = ReadFacilityRows(*db);
  if (!before || !StoreFacility(*db, f).ok()) return false;
  const std::optional<FacilityFileRows> after = ReadFacilityRows(*db);
  return after && SameRows(*after, *before);
}

DaoStatus SaveFacility(const SetupFacilityRow& f, const std::string& path) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  if (!db.ok()) return db.status();
  DaoStatus s = db->BeginTrans();
  if (s.ok()) s = StoreFacility(*db, f);
  if (!s.ok()) {
    (void)db->Rollback();
    return s;
  }
  return db->CommitTrans();
}

SetupResult FacilitiesLoad(SetupUnitsState& state, const SetupEnvironment& env) {
  SetupResult result;
  state.Facilities.clear();
  state.UnloadedFacilityIds.clear();
  state.CurrentFacility = -1;
  const std::string settingsPath = env.DataFolder + kSettingsDatabaseFileName;
  DaoResult<DaoDatabase> db = DaoDatabase::Open(settingsPath);
  if (!db.ok()) {
    return Failed(DatabaseErrorText("Não foi possível abrir o banco de dados", settingsPath, db.status()));
  }
  DaoResult<DaoRecordset> list = OpenTable(*db, "Instalações");
  if (!list.ok()) {
    return Failed(DatabaseErrorText("Não foi possível ler", settingsPath, list.status()));
  }
  for (DaoStatus s = list->MoveFirst(); s.ok() && !list->Eof(); s = list->MoveNext()) {
    if (state.Facilities.size() >= kMaxRows) break;
    const std::string stored = TrimBlanksAndTabs(RowReader(*list).Text("Id"));
    const std::string id = LastChars("000000" + stored, 6);
    const std::string path = env.DataFolder + "Instalação-" + id + ".mdb";
    // Cut to six digits, a longer Id would open another facility's database.
    const bool fits = !stored.empty() && stored.size() <= 6 &&
                      std::all_of(stored.begin(), stored.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!fits || !SixDigits(id) || !PathInsideFolder(env.DataFolder, path)) {
      result.Warnings.push_back("Id de instalação inválido: \"" + stored + "\".");
      continue;
    }
    const std::optional<DaoFileMark> before = DaoMarkOf(path);
    const FacilityTables tables = ReadFacilityTables(path, id);
    if (!tables.General) {
      state.UnloadedFacilityIds.push_back(id);
      result.Warnings.push_back("A instalação " + id + " não tem configurações em \"" + path +
                                "\"; ela continua na lista de instalações.");
      continue;
    }
    for (const std::string& note : tables.Notes) result.Warnings.push_back("Instalação " + id + ": " + note);
    KeepFacilityRows(path, before);
    SetupFacilityRow f;
    const FacilityGeneralRow& g = *tables.General;
    f.Id = id;
    f.Index = g.Index;
    f.Name = TrimBlanksAndTabs(g.Identification);
    f.Company = TrimBlanksAndTabs(g.Company);
    f.UserName = TrimBlanksAndTabs(g.UserName);
    f.Email = TrimBlanksAndTabs(g.Email);
    f.Telephone = TrimBlanksAndTabs(g.Telephone);
    for (const FacilityGroupRow& gr : tables.Groups) {
      f.Groups.push_back({LastChars("0000" + gr.Index, 4), TrimBlanksAndTabs(gr.Identification)});
    }
    for (const FacilityMemberRow& mr : tables.Members) {
      SetupFacilityMemberRow member;
      member.Index = TrimBlanksAndTabs(mr.Index);
      member.Key = TrimBlanksAndTabs(mr.Key);
      member.UnitName = UnitIdentificationByKey(state, member.Key);
      member.ShownName = TrimBlanksAndTabs(mr.Identification);
      if (member.ShownName.empty()) member.ShownName = member.UnitName;
      member.CommonAreaFraction = mr.K;
      member.BillingType = mr.BillingType & 3;
      f.Members.push_back(std::move(member));
    }
    for (const FacilityBillingRow& br : tables.Billings) {
      SetupFacilityBillingRow bill;
      bill.Date = br.Date;
      bill.Description = TrimBlanksAndTabs(br.Description);
      bill.TotalConsumptionKwh = br.TotalConsumptionKwh;
      bill.TariffPerKwh = br.TariffRate;
      bill.TariffDescription = TrimBlanksAndTabs(br.TariffText);
      bill.Generation = br.GenerationCost;
      bill.GenerationDescription = TrimBlanksAndTabs(br.GenerationText);
      bill.AdditionalCharge = br.AdditionalCost;
      bill.AdditionalChargeDescription = TrimBlanksAndTabs(br.AdditionalText);
      bill.BillCommonArea = br.BillCommonArea;
      f.Billings.push_back(std::move(bill));
    }
    state.Facilities.push_back(std::move(f));
  }
  return result;
}

void FacilityBillingRead(SetupUnitsState& state, const FacilityBillingPage& page) {
  if (state.CurrentBilling < 0 || state.CurrentFacility < 0) return;
  SetupFacilityRow& f = state.Facilities.at(state.CurrentFacility);
  SetupFacilityBillingRow& b = f.Billings.at(state.CurrentBilling);
  // The page writes the date day first whatever the locale's order.
  LocaleInfo dayFirst = CurrentLocale();
  dayFirst.dateOrder = DateOrder::DayMonthYear;
  b.Date = ReadLocaleDate(page.Date, dayFirst).value_or(0);
  b.Description = page.Description;
  b.TotalConsumptionKwh = ReadLocaleNumber(page.TotalConsumption).value_or(0);
  b.TariffPerKwh = ReadLocaleNumber(page.Tariff).value_or(0);
  b.TariffDescription = page.TariffDescription;
  b.Generation = ReadLocaleNumber(page.Generation).value_or(0);
  b.GenerationDescription = page.GenerationDescription;
  b.AdditionalCharge = ReadLocaleNumber(page.AdditionalCharge).value_or(0);
  b.AdditionalChargeDescription = page.AdditionalChargeDescription;
  b.BillCommonArea = page.BillCommonArea;
}

void FacilityMemberRead(SetupUnitsState& state, const FacilityMemberPage& page) {
  if (state.CurrentMemberSelection < 0 || state.CurrentFacility < 0) return;
  SetupFacilityRow& f = state.Facilities.at(state.CurrentFacility);
  if (state.CurrentMemberSelection >= 65536) {
    f.Groups.at(state.CurrentMemberSelection & 65535).Name = page.GroupName;
    return;
  }
  SetupFacilityMemberRow& m = f.Members.at(state.CurrentMemberSelection);
  m.ShownName = page.ShownName;
  m.CommonAreaFraction = ReadLocaleNumber(page.FractionPercent).value_or(0) / 100;
  m.BillingType = page.BillingType;
}

void PrepareFacilities(SetupUnitsState& state, const SetupWindowHooks& hooks) {
  if (state.CurrentFacility == -1) return;
  if (hooks.FacilityPanelRead) hooks.FacilityPanelRead();
  std::vector<SetupFacilityRow> ordered;
  for (std::int32_t row : state.FacilityTreeOrder) {
    if (row < 0 || row >= static_cast<std::int32_t>(state.Facilities.size())) continue;
    SetupFacilityRow f = state.Facilities[row];
    if (f.Id.empty()) continue;
    f.Index = static_cast<std::int32_t>(ordered.size());
    ordered.push_back(std::move(f));
  }
  state.Facilities = std::move(ordered);
  state.CurrentFacility = -1;
}

SetupResult WriteFacilityList(const SetupUnitsState& state, DaoDatabase& settings, SetupResult result) {
  DaoResult<DaoRecordset> list = OpenTable(settings, "Instalações");
  DaoStatus s = list.ok() ? DaoStatus::Ok() : list.status();
  const auto add = [&](const std::string& id) {
    if (!s.ok() || id.empty()) return;
    s = list->AddNew();
    if (!s.ok()) return;
    RowWriter w(*list);
    w.Set("Id", static_cast<std::int32_t>(std::stol(id)));
    s = w.status().ok() ? list->Update() : w.status();
  };
  for (const SetupFacilityRow& f : state.Facilities) {
    if (!f.Id.empty() && !SixDigits(f.Id)) return Failed("O Id da instalação \"" + f.Name + "\" não é válido.");
    add(f.Id);
  }
  for (const std::string& id : state.UnloadedFacilityIds) {
    // A facility made in the window under the same Id is listed already.
    if (std::any_of(state.Facilities.begin(), state.Facilities.end(),
                    [&](const SetupFacilityRow& f) { return f.Id == id; })) {
      continue;
    }
    if (!SixDigits(id)) continue;
    add(id);
    result.Warnings.push_back("A instalação " + id + " não tem configurações próprias; ela foi mantida na lista.");
  }
  if (!s.ok()) return Failed(DatabaseErrorText("Não foi possível gravar as instalações em", settings.Name(), s));
  return result;
}

bool IsValidMemberKey(const std::string& key) { return ParseMemberKey(key).has_value(); }

std::string FacilityDatabasePath(const SetupEnvironment& env, const SetupFacilityRow& f) {
  return env.DataFolder + "Instalação-" + f.Id + ".mdb";
}

SetupResult CheckFacilityBills(const SetupUnitsState& state, const SetupEnvironment& env, SetupResult result) {
  for (const SetupFacilityRow& f : state.Facilities) {
    if (f.Id.empty()) continue;
    const std::vector<MemberBills> bills = ReadMemberBills(env, f);
    const BillGenerations generations = GenerationsOf(f, bills);
    const std::vector<FacilityBillingRow> rows = StoredBillingRows(f);
    const auto keep = [&](const std::string& bill) { return BillMatchesPeriod(bill, rows, generations); };
    // The members from the last, each file on a worker; the first of them
    // that fails is told, and no member is taken after a failure.
    const std::size_t n = f.Members.size();
    std::vector<DaoStatus> done(n, DaoStatus::Ok());
    std::vector<std::string> warnings(n);
    if (n > 0 && env.BreakAt && env.BreakAt("faturamentos")) {
      done.front() = DaoStatus(kDaoErrDiskIo, "interrompido");
    } else {
      RunOnWorkerThreads(n,
                         [&](std::size_t i) {
                           // A member read whole whose bills all stay has nothing to drop: its
                           // file is not opened again.
                           const MemberBills& read = bills[n - 1 - i];
                           if (read.Whole && std::all_of(read.Texts.begin(), read.Texts.end(), keep)) return true;
                           done[i] = CheckMemberBills(env, keep, f.Members[n - 1 - i], warnings[i]);
                           return done[i].ok();
                         },
                         {});
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (!warnings[i].empty()) result.Warnings.push_back(warnings[i]);
      if (done[i].ok()) continue;
      const std::string path = env.DataFolder + f.Members[n - 1 - i].Key + ".mdb";
      SetupResult failed = Failed(DatabaseErrorText("Não foi possível verificar os faturamentos de", path, done[i]));
      if (done[i].number() == kDaoErrLocked) failed.HeldFile = path;
      return failed;
    }
  }
  return result;
}

SetupResult FacilitiesSave(SetupUnitsState& state, const SetupEnvironment& env, const SetupWindowHooks& hooks) {
  PrepareFacilities(state, hooks);
  SetupResult result;
  const std::string settingsPath = env.DataFolder + kSettingsDatabaseFileName;
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(settingsPath);
    if (!db.ok()) {
      return Failed(DatabaseErrorText("Não foi possível abrir o banco de dados", settingsPath, db.status()));
    }
    DaoStatus s = db->BeginTrans();
    if (!s.ok()) return Failed(DatabaseErrorText("Não foi possível gravar as instalações em", settingsPath, s));
    result = WriteFacilityList(state, *db, std::move(result));
    if (result.Ok) s = db->CommitTrans();
    if (!result.Ok || !s.ok()) {
      (void)db->Rollback();
      if (!result.Ok) return result;
      return Failed(DatabaseErrorText("Não foi possível gravar as instalações em", settingsPath, s));
    }
  }

  for (const SetupFacilityRow& f : state.Facilities) {
    if (f.Id.empty()) continue;
    const std::string path = FacilityDatabasePath(env, f);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
      std::string message;
      if (!env.CreateMissing(path, GetFacilityDatabaseSchema(), message)) return Failed(message);
    }
    // A file whose rows would come out as they are is left as it is.
    const DaoStatus s = RunLettingWait(
        env, hooks, [&] { return FacilityLeftAsItIs(f, path) ? DaoStatus::Ok() : SaveFacility(f, path); });
    if (!s.ok()) {
      SetupResult failed = Failed(DatabaseErrorText("Não foi possível gravar a instalação em", path, s));
      if (s.number() == kDaoErrLocked) failed.HeldFile = path;
      return failed;
    }
  }
  return RunLettingWait(env, hooks, [&] { return CheckFacilityBills(state, env, std::move(result)); });
}

}  // namespace vexor
