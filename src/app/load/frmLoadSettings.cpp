// The settings loader: databases, unit records, unit factory and facility list.
#include "app/load/frmLoadSettings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "app/load/AppSettingsLoad.h"
#include "app/load/UnitDatabaseUpgrades.h"
#include "app/load/UnitFileCheck.h"
#include "comm/WebManager.h"
#include "comm/xConnection.h"
#include "comm/xWebServices.h"
#include "common/AppSettings.h"
#include "common/CoerceTexts.h"
#include "common/EventHandler.h"
#include "common/SentenceText.h"
#include "common/WorkerThreads.h"
#include "facility/Facility.h"
#include "facility/modFacility.h"
#include "platform/SystemFolders.h"
#include "platform/moduleFileIO.h"
#include "setup/SetupSettings.h"
#include "units/framework/DatabaseWork.h"
#include "units/framework/ListedSettingsRows.h"
#include "units/framework/LoadedUnits.h"
#include "units/framework/RepairNotice.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/framework/modUnit.h"
#include "units/vexor/Unit_Vexor.h"

namespace vexor {

namespace {

constexpr std::string_view kUnitTables = "Unidades ";
constexpr std::string_view kRemoteTables = "Unidades remotas ";
constexpr std::string_view kVirtualTables = "Unidades virtuais ";
constexpr const char* kVexorTable = "Unidades remotas Vexor";
constexpr const char* kVirtualTable = "Unidades virtuais Vexor";

// The unit type whose settings table has this name (the maker's table lists
// several types and is resolved row by row).
std::map<std::string, std::int32_t> TablesByName() {
  std::map<std::string, std::int32_t> tables;
  for (const UnitTypeDescriptor& t : UnitTypeTable()) {
    if (t.settingsTable.empty() || IsVexorFamily(t.code) || t.code == kUnitTypeVirtual) continue;
    tables.emplace(std::string(t.settingsTable), t.code);
  }
  return tables;
}

// Exchange sort by a key read once: the order the stored lists have always
// had, including among equal keys (A (2), B (2), C (1) ends C, B, A). Distinct
// keys give the same order as any sort, so they take the fast one.
template <class T>
void SortByKeys(std::vector<std::unique_ptr<T>>& items, std::vector<std::int32_t> keys) {
  std::vector<std::int32_t> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) {
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<std::unique_ptr<T>> out;
    out.reserve(items.size());
    for (std::size_t i : order) out.push_back(std::move(items[i]));
    items = std::move(out);
    return;
  }
  const std::size_t n = items.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (keys[j] < keys[i]) {
        std::swap(items[i], items[j]);
        std::swap(keys[i], keys[j]);
      }
    }
  }
}

template <class T>
void SortByTabIndex(std::vector<std::unique_ptr<T>>& items) {
  std::vector<std::int32_t> keys;
  keys.reserve(items.size());
  for (const auto& item : items) keys.push_back(item->TabIndex());
  SortByKeys(items, std::move(keys));
}

// A settings row written back from a list that kept no place holds none
// (its "Índice" the greatest, read as this): the unit takes its place from
// its list's own order, which a Salvar writes in the user's order, just
// before the next unit of its list whose place is known, else just after
// the one before it. Keys are spread so that every unit keeps its own.
constexpr std::int32_t kUnknownTabIndex = 0x7FFF;
constexpr std::int32_t kPlaceSpread = 65536;

void SortByListOrder(std::vector<std::unique_ptr<Unit_>>& units) {
  const auto unknown = [&](std::size_t i) { return units[i]->TabIndex() == kUnknownTabIndex; };
  bool any = false;
  for (std::size_t i = 0; i < units.size() && !any; ++i) any = unknown(i);
  if (!any) {
    SortByTabIndex(units);
    return;
  }
  const auto list = [&](std::size_t i) {
    const std::int32_t type = units[i]->UnitType();
    return IsVexorFamily(type) || type == kUnitTypeVirtual ? 0 : type;
  };
  constexpr std::int32_t half = kPlaceSpread / 2;
  std::vector<std::int32_t> keys(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    keys[i] = units[i]->TabIndex() * kPlaceSpread + half;
    if (!unknown(i)) continue;
    for (std::size_t j = i + 1; j < units.size(); ++j) {
      if (list(j) != list(i) || unknown(j)) continue;
      keys[i] = units[j]->TabIndex() * kPlaceSpread + half - static_cast<std::int32_t>(j - i);
      break;
    }
    if (keys[i] != kUnknownTabIndex * kPlaceSpread + half) continue;
    for (std::size_t j = i; j-- > 0;) {
      if (list(j) != list(i) || unknown(j)) continue;
      keys[i] = units[j]->TabIndex() * kPlaceSpread + half + static_cast<std::int32_t>(i - j);
      break;
    }
  }
  SortByKeys(units, std::move(keys));
}

}  // namespace

frmLoadSettings::frmLoadSettings(LoadedObjects& objects, LoaderShell shell)
    : objects_(objects), shell_(std::move(shell)) {}

std::string frmLoadSettings::Folder() const { return shell_.DataFolder.empty() ? DataFolder() : shell_.DataFolder; }

void frmLoadSettings::Log(const std::string& line) {
  logged_ = true;
  LogQuietly(line);
}

void frmLoadSettings::LogQuietly(const std::string& line) {
  if (shell_.Log) {
    shell_.Log(line);
  } else {
    WriteLog(line);
  }
}

void frmLoadSettings::Pump() {
  if (shell_.ProcessEvents) {
    shell_.ProcessEvents();
  } else if (QCoreApplication::instance()) {
    // Timers and painting only: a click must not start another load or reach
    // a list being rebuilt.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

// A load whose settings database has been read: its lists, and the check of
// its unit files, under way or done.
struct frmLoadSettings::PendingLoad {
  // Check: the unit files are checked; Failed: the settings database could
  // not be used; WithoutLists: its name was refused, and a start goes on
  // without what it lists.
  // Left: a quit ended the wait for the check, which may still be working
  // on what the load holds.
  enum class Outcome { Check, Failed, WithoutLists, Left };
  Outcome outcome = Outcome::Check;
  bool fullCheck = false;
  std::string folder;
  SetupEnvironment env;
  std::vector<UnitLoadRecord> records;
  // What the list keeps of each record's unit, by record.
  std::vector<std::optional<ListedUnit>> listed;
  std::map<std::string, std::string> failedFiles;  // path, why
  std::vector<std::int32_t> facilities;
  std::vector<std::int32_t> groups;
  std::map<std::int32_t, DatabaseSchema> schemas;
  std::vector<UnitFileCheck> files;
  ProgressRelay relay;
  // The check of the files; last, as it ends before what it works on goes.
  std::optional<WorkerRun> check;
};

frmLoadSettings::~frmLoadSettings() {
  // A check begun and never ended (a quit came before the load's step): in a
  // process that is quitting it is left with what it works on, blocked on a
  // file or not; otherwise its end finishes what it took.
  if (!pending_ || !pending_->check || QuitState == 0) return;
  try {
    if (!pending_->check->Wait({}, [] { return true; })) (void)pending_.release();
  } catch (...) {
    // What the check found, a failure included, goes unread with the load.
  }
}

void frmLoadSettings::FailFile(PendingLoad& load, const std::string& path, const std::string& why) {
  if (load.failedFiles.emplace(path, why).second) Log(why);
}

void frmLoadSettings::RepairedLoss(const UnitLoadRecord& r) {
  if (!readAgain_.insert(r.DatabasePath).second) return;
  repairedWithLoss_.push_back(UnitNamedText(r.UnitType, r.Id, r.Identification) + ": " + Quoted(r.DatabasePath));
}

void frmLoadSettings::MadeAgainSaid(const UnitLoadRecord& r) {
  if (!readAgain_.insert(r.DatabasePath).second) return;
  madeAgainFiles_.insert(r.DatabasePath);
  const UnitTypeDescriptor* type = FindUnitType(r.UnitType);
  const bool serverCopy = type != nullptr && type->webExchange && KeepsServerCopy(GetUnitDatabaseSchema(r.UnitType));
  madeAgain_.push_back(UnitNamedText(r.UnitType, r.Id, r.Identification) + ": " +
                       MadeAgainText(r.DatabasePath, r.UnitType, serverCopy) + ".");
}

namespace {

// Marks a load as running while it lives.
class Loading {
 public:
  explicit Loading(bool& flag) : flag_(flag) { flag_ = true; }
  ~Loading() { flag_ = false; }
  Loading(const Loading&) = delete;
  Loading& operator=(const Loading&) = delete;

 private:
  bool& flag_;
};

}  // namespace

bool frmLoadSettings::LoadDatabases(bool FullCheck, const DatabaseProgress& PicBoxProgress, bool& LogFileUpdated) {
  if (loading_) return false;
  const Loading running(loading_);
  std::unique_ptr<PendingLoad> load = std::move(pending_);
  if (!load) {
    load = std::make_unique<PendingLoad>();
    load->fullCheck = FullCheck;
    BeginLoad(*load, PicBoxProgress);
  }
  const bool result = EndLoad(*load, PicBoxProgress);
  // The process is quitting: a check left working keeps what it works on.
  if (load->outcome == PendingLoad::Outcome::Left) (void)load.release();
  if (logged_) LogFileUpdated = true;
  return result;
}

bool frmLoadSettings::BeginLoadDatabases(bool FullCheck, const DatabaseProgress& PicBoxProgress) {
  if (loading_ || pending_) return false;
  const Loading running(loading_);
  auto load = std::make_unique<PendingLoad>();
  load->fullCheck = FullCheck;
  BeginLoad(*load, PicBoxProgress);
  pending_ = std::move(load);
  return true;
}

void frmLoadSettings::BeginLoad(PendingLoad& load, const DatabaseProgress& PicBoxProgress) {
  const bool FullCheck = load.fullCheck;
  fatal_.clear();
  checkFailures_.clear();
  repairedWithLoss_.clear();
  madeAgain_.clear();
  madeAgainFiles_.clear();
  restoreNotes_.clear();
  restoreWarns_ = false;
  refusedFiles_.clear();
  repairsTold_.clear();
  readAgain_.clear();
  logged_ = false;

  if (FullCheck && PicBoxProgress) PicBoxProgress("Verificando bancos de dados ...");
  if (shell_.DeleteLog) {
    shell_.DeleteLog();
  } else {
    (void)DeleteLogFile();
  }
  load.folder = Folder();
  const std::string& folder = load.folder;
  const std::string settingsPath = folder + kSettingsDatabaseFileName;
  const DatabaseSchema settingsSchema = GetSettingsDatabaseSchema();

  // A name planted in the settings file's place is neither opened nor
  // replaced. A start goes on without what the file lists, and says why; a
  // reload keeps the units it has.
  if (const DaoStatus refused = DaoCheckNames(settingsPath); !refused) {
    Log(refused.description());
    const bool reload = !objects_.Units.empty();
    refusedFiles_.push_back(
        refused.description() +
        (reload ? "" : " O Sistema foi iniciado sem as unidades, instalações e grupos que ele lista."));
    load.outcome = reload ? PendingLoad::Outcome::Failed : PendingLoad::Outcome::WithoutLists;
    return;
  }

  // Older layouts named the unit tables "Unidades " and the type.
  if (FileExists(settingsPath)) {
    if (DaoResult<DaoDatabase> db = DaoDatabase::Open(settingsPath)) {
      if (DaoResult<std::vector<std::string>> names = db->TableNames()) {
        for (const std::string& name : *names) {
          if (name.starts_with(kUnitTables) && !name.starts_with(kRemoteTables) && !name.starts_with(kVirtualTables))
            (void)db->RenameTable(name, std::string(kRemoteTables) + name.substr(kUnitTables.size()));
        }
      }
    }
  }

  {
    const DatabaseOpenResult check = DatabaseOpenOrCreate(settingsPath, settingsSchema, FullCheck, PicBoxProgress);
    if (!check.Message.empty()) Log(check.Message);
    if (check.RepairLoss.LostData()) repairedWithLoss_.push_back(Quoted(settingsPath));
    if (!check.Ok) {
      load.outcome = PendingLoad::Outcome::Failed;
      return;
    }
  }
  DatabaseRepairResult opened = DatabaseRepair(settingsPath);
  if (!opened.Message.empty()) Log(opened.Message);
  if (opened.RepairLoss.LostData()) repairedWithLoss_.push_back(Quoted(settingsPath));
  if (!opened.Ok) {
    fatal_ = opened.FatalMessage;
    Log("Não foi possível abrir o banco de dados \"" + settingsPath + "\".");
    load.outcome = PendingLoad::Outcome::Failed;
    return;
  }
  DaoDatabase& settings = opened.Database;

  // The unit tables, in the order of the settings layout.
  std::vector<UnitLoadRecord>& records = load.records;
  records.reserve(1000);
  std::vector<std::optional<ListedUnit>>& listed = load.listed;
  listed.reserve(1000);
  std::set<std::string> upgraded;
  const std::map<std::string, std::int32_t> tables = TablesByName();
  load.env = SetupEnvironment{folder, ExportFolder(), {}, {}};
  const SetupEnvironment& env = load.env;
  const auto upgradeOnce = [&](const std::string& path, const char* step, auto&& run) {
    if (load.failedFiles.count(path) || !upgraded.insert(path + '\n' + step).second) return;
    const UpgradeOutcome out = run();
    if (!out.Ok) {
      FailFile(load, path, out.Message);
    } else if (!out.Message.empty()) {
      Log(out.Message);
    }
  };

  for (const DatabaseTableSchema& table : settingsSchema) {
    if (!table.TableName.starts_with(kUnitTables)) continue;
    const bool vexorTable = table.TableName == kVexorTable;
    const bool virtualTable = table.TableName == kVirtualTable;
    std::int32_t tableType = 0;
    if (!vexorTable && !virtualTable) {
      const auto it = tables.find(table.TableName);
      if (it == tables.end()) continue;
      tableType = it->second;
    }
    DaoResult<DaoRecordset> rs = OpenTable(settings, table.TableName);
    if (!rs) {
      Log("Não foi possível ler a tabela \"" + table.TableName + "\" de \"" + settingsPath + "\".");
      continue;
    }
    for (DaoStatus s; !rs->Eof(); s = rs->MoveNext()) {
      if (!s) {
        Log(DatabaseErrorText("Não foi possível ler a tabela \"" + table.TableName + "\" de", settingsPath, s));
        break;
      }
      const RowReader row(*rs);
      const std::string storedId = row.Text("Id");
      UnitLoadRecord r;
      // The name the unit list shows, kept there at every Salvar.
      r.Identification = row.Text("Identificação");
      std::optional<std::string> path;
      if (vexorTable) {
        r.UnitType = ResolveVexorType(storedId, row.Long("Tipo"), env);
        if (!IsVexorFamily(r.UnitType)) continue;
        r.Id = IsRegistrar(r.UnitType) ? storedId : LastChars("000000" + storedId, 6);
        r.Context = IsRegistrar(r.UnitType) ? (row.Long("Contexto") & 240) : 0;
        path = GetUnitDatabaseName(folder, r.UnitType, r.Id);
      } else if (virtualTable) {
        r.UnitType = kUnitTypeVirtual;
        r.Id = storedId;
        if (GetUnitDatabaseName(folder, r.UnitType, r.Id)) path = folder + UnitDatabaseFileName(r.UnitType, r.Id);
      } else {
        r.UnitType = tableType;
        r.Id = tableType == kUnitTypeFidelio ? LastChars("000000" + storedId, 6) : storedId;
        r.Context = row.Long("Contexto") & 0xFF;
        path = GetUnitDatabaseName(folder, r.UnitType, r.Id);
        // No registrar serial is kept for these meters yet; one that is
        // stored is taken when it has the form of a registrar meter's Id.
        // The ABB IDM96 belongs to the first meter of the registrar whose
        // serial its row keeps; a row saved before it kept one, to the
        // registrar of its own Id.
        if (r.UnitType == kUnitTypeABBIDM96) {
          const std::int32_t serial = row.Long("Número de série");
          r.MasterId = serial > 0 ? RegistrarMasterId(serial) : r.Id + "-1";
        } else if (!HasMasterId(r.UnitType) && r.UnitType >= 10 && r.UnitType <= 61) {
          const std::string master = row.Text("Id master");
          if (IsValidUnitId(0, master)) r.MasterId = master;
        }
      }
      if (!path) {
        Log("Id \"" + storedId + "\" inválido em \"" + table.TableName + "\": a unidade não foi carregada.");
        continue;
      }
      r.DatabasePath = *path;
      // A registrar's file has its full-check steps on the check's workers.
      if (r.UnitType == kUnitTypeFidelio && FullCheck) {
        upgradeOnce(r.DatabasePath, "hotel", [&] {
          UpgradeOutcome out =
              ConvertHotelDatabaseKey(r.DatabasePath, r.Id, PicBoxProgress, [&](const std::string& l) { Log(l); });
          if (out.MadeAgain)
            MadeAgainSaid(r);
          else if (out.RepairLostRows)
            RepairedLoss(r);
          return out;
        });
      } else if (r.UnitType == kUnitTypeVirtual) {
        upgradeOnce(r.DatabasePath, "general", [&] { return UpgradeGeneralSettingsTable(r.DatabasePath); });
      }
      if (virtualTable) {
        listed.emplace_back();
      } else {
        listed.emplace_back(ReadListedUnit(vexorTable ? 0 : tableType, row));
      }
      records.push_back(std::move(r));
    }
  }

  const auto readIds = [&](const char* name) {
    std::vector<std::int32_t> ids;
    ids.reserve(100);
    DaoResult<DaoRecordset> rs = OpenTable(settings, name);
    if (!rs) return ids;
    for (; !rs->Eof(); (void)rs->MoveNext()) ids.push_back(RowReader(*rs).Long("Id"));
    return ids;
  };
  load.facilities = readIds("Instalações");
  load.groups = readIds("Grupos");
  settings.Close();
  {
    // A file made again while the units run gets their rows by this list,
    // as this load writes a row it finds lost.
    auto byUnit = std::make_shared<std::map<std::pair<std::int32_t, std::string>, ListedUnit>>();
    for (std::size_t i = 0; i < records.size() && i < listed.size(); ++i)
      if (listed[i]) byUnit->emplace(std::pair{records[i].UnitType, records[i].Id}, *listed[i]);
    SetListedSettingsRowWriter(
        [env = load.env, byUnit](std::int32_t type, const std::string& id, DaoDatabase& unitDb) -> DaoResult<bool> {
          const auto found = byUnit->find({type, id});
          if (found == byUnit->end())
            return DaoStatus(kDaoErrInvalidArgument, "A unidade não está na lista de unidades.");
          return WriteListedUnitRow(env, found->second, type, unitDb);
        });
  }

  // Every unit database, each file on one worker with its own connections;
  // what they report goes to the log in the order of the records.
  std::map<std::int32_t, DatabaseSchema>& schemas = load.schemas;
  std::vector<UnitFileCheck>& files = load.files;
  {
    std::map<std::string, std::size_t> fileOf;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const UnitLoadRecord& r = records[i];
      if (load.failedFiles.count(r.DatabasePath)) continue;
      if (!schemas.count(r.UnitType)) schemas.emplace(r.UnitType, GetUnitDatabaseSchema(r.UnitType));
      const auto [at, added] = fileOf.emplace(r.DatabasePath, files.size());
      if (added) files.emplace_back();
      files[at->second].Records.push_back(&r);
      files[at->second].Listed.push_back(listed[i] ? &*listed[i] : nullptr);
      // Repaired by a step before the check: its marks are rebuilt there.
      if (readAgain_.count(r.DatabasePath)) {
        files[at->second].RepairLostRows = files[at->second].MarksOwed = true;
        files[at->second].MadeAgain = madeAgainFiles_.count(r.DatabasePath) > 0;
      }
    }
  }
  schemaRequests_ = static_cast<std::int32_t>(schemas.size());
  // Begun now, and waited for when the load ends: the caller's windows may
  // go on meanwhile, as nothing the check works on is theirs before then.
  load.check.emplace(BeginCheckUnitFiles(files, schemas, FullCheck, objects_.Units.empty(),
                                         PicBoxProgress ? load.relay.Reporter() : DatabaseProgress{}, load.env));
}

bool frmLoadSettings::EndLoad(PendingLoad& load, const DatabaseProgress& PicBoxProgress) {
  const bool FullCheck = load.fullCheck;
  const std::string& folder = load.folder;
  std::vector<UnitLoadRecord>& records = load.records;
  std::map<std::string, std::string>& failedFiles = load.failedFiles;
  std::vector<UnitFileCheck>& files = load.files;
  switch (load.outcome) {
    case PendingLoad::Outcome::Check: break;
    case PendingLoad::Outcome::Failed:
    case PendingLoad::Outcome::Left: return false;
    case PendingLoad::Outcome::WithoutLists:
      unitRecords_.clear();
      settingsReads_.clear();
      foldersMade_.clear();
      facilityList_.clear();
      groupList_.clear();
      LoadUnits();
      LoadFacilities();
      return true;
  }
  // Waited for with the windows alive, drawing what the check reports. A
  // quit meanwhile ends the start there, even with a check blocked on a file.
  if (load.check && !load.check->Wait(
                        [&] {
                          load.relay.Draw(PicBoxProgress);
                          Pump();
                        },
                        [] { return QuitState != 0; })) {
    load.outcome = PendingLoad::Outcome::Left;
    return false;
  }
  std::vector<UnitSettingsRecreated> recreated;
  // A server switched off in the settings brings nothing back either.
  const bool serverConfigured = AppSettings.HTTPServerEnabled && (!shell_.WebContext || [&] {
                                  const WebManagerContext context = shell_.WebContext();
                                  return !context.ServerUrl || !context.ServerUrl().empty();
                                }());
  for (const UnitFileCheck& file : files) {
    // A file made again lost every row: its line says so, not one per unit.
    if (!file.MadeAgain) recreated.insert(recreated.end(), file.Recreated.begin(), file.Recreated.end());
    for (const std::string& line : file.Lines) Log(line);
    if (!file.Failure.empty()) FailFile(load, file.Records.front()->DatabasePath, file.Failure);
    if (file.MadeAgain && file.Failure.empty())
      MadeAgainSaid(*file.Records.front());  // once: a step before the check may have said it
    else if (file.RepairLostRows)
      RepairedLoss(*file.Records.front());
    if (file.ReadAgain && file.Failure.empty()) readAgain_.insert(file.Records.front()->DatabasePath);
    if (!file.Failure.empty()) continue;
    // What was said is kept in the file, so that each thing is said once.
    std::vector<std::pair<const UnitLoadRecord*, RestoreNoteText>> said;
    for (std::size_t k = 0; k < file.UnitRestores.size() && k < file.Records.size(); ++k) {
      const UnitLoadRecord& r = *file.Records[k];
      const UnitTypeDescriptor* type = FindUnitType(r.UnitType);
      RestoreNoteContext context;
      context.UnitId = r.Id;
      const bool repairedNow = file.RepairLostRows || !file.LostTables.empty() || file.Upgraded;
      context.RepairedNow = repairedNow || !file.Recreated.empty();
      context.SettingsRowOnlyNow = !repairedNow && !file.Recreated.empty();
      context.WebExchange = type != nullptr && type->webExchange;
      context.ServerConfigured = serverConfigured;
      context.AutoSyncOff = k < file.AutoSyncOff.size() && file.AutoSyncOff[k];
      context.MadeAgain = file.MadeAgain;
      RestoreNoteText note = RestoreNote(file.Restore, file.UnitRestores[k], context);
      if (!note.Text.empty()) {
        const std::string line = UnitNamedText(r.UnitType, r.Id, r.Identification) + ": " + note.Text;
        if (note.Box) {
          Log("Restauração do servidor: " + line);
          restoreNotes_.push_back(line);
          restoreWarns_ = restoreWarns_ || note.Warns;
        } else {
          LogQuietly("Restauração do servidor: " + line);
        }
      }
      if (note.TellsDone || !note.ToldReason.empty()) said.emplace_back(&r, std::move(note));
    }
    // Said once: the file keeps the repair's line until the box that tells
    // it has been shown (ReportShown), as the log goes at the next load.
    if (!file.Restore.RepairUntold.empty())
      repairsTold_.emplace_back(file.Records.front()->DatabasePath, file.Restore.RepairUntold);
    if (!said.empty()) {
      if (DaoResult<DaoDatabase> db = DaoDatabase::Open(file.Records.front()->DatabasePath)) {
        (void)DaoRunInTransaction(*db, [&](DaoDatabase& d) {
          for (const auto& [r, note] : said) {
            if (note.TellsDone)
              if (DaoStatus s = MarkRestoreTold(d, r->Id); !s) return s;
            if (!note.ToldReason.empty())
              if (DaoStatus s = MarkRestoreWhyTold(d, r->Id, note.ToldReason); !s) return s;
          }
          return DaoStatus::Ok();
        });
      }
    }
  }
  std::vector<std::shared_ptr<const UnitSettingsRead>> reads(records.size());
  std::vector<std::optional<RestoreRead>> restores(records.size());
  std::vector<std::optional<MadeFolders>> folders(records.size());
  for (const UnitFileCheck& file : files) {
    for (std::size_t k = 0; k < file.Reads.size(); ++k)
      reads[static_cast<std::size_t>(file.Records[k] - records.data())] = file.Reads[k];
    for (std::size_t k = 0; k < file.FoldersMade.size(); ++k) {
      const UnitLoadRecord& r = *file.Records[k];
      if (file.FoldersMade[k])
        folders[static_cast<std::size_t>(&r - records.data())] =
            MadeFolders{*FoldersTypeOf(r.UnitType), *file.FoldersMade[k]};
    }
    if (!file.RestoresRead) continue;
    for (std::size_t k = 0; k < file.UnitRestores.size() && k < file.Records.size(); ++k)
      restores[static_cast<std::size_t>(file.Records[k] - records.data())] =
          RestoreRead{file.Restore, file.UnitRestores[k]};
  }
  files.clear();
  std::vector<UnitLoadRecord> usable;
  std::vector<std::shared_ptr<const UnitSettingsRead>> usableReads;
  std::vector<std::optional<RestoreRead>> usableRestores;
  std::vector<std::optional<MadeFolders>> usableFolders;
  usable.reserve(records.size());
  usableReads.reserve(records.size());
  usableRestores.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    UnitLoadRecord& r = records[i];
    if (const auto f = failedFiles.find(r.DatabasePath); f != failedFiles.end()) {
      // A file that failed its check is not opened again for the name: the
      // unit list's copy of it names the unit.
      checkFailures_.push_back({r.UnitType, r.Id, f->second, r.Identification});
      continue;
    }
    usable.push_back(std::move(r));
    usableReads.push_back(std::move(reads[i]));
    usableRestores.push_back(std::move(restores[i]));
    usableFolders.push_back(folders[i]);
  }

  const DatabaseSchema facilitySchema = GetFacilityDatabaseSchema();
  std::vector<std::int32_t> usableFacilities;
  usableFacilities.reserve(load.facilities.size());
  for (std::int32_t id : load.facilities) {
    Pump();
    const std::string path = FacilityDatabaseName(folder, id);
    if (path.empty()) {
      Log("Id " + std::to_string(id) + " inválido em \"Instalações\": a instalação não foi carregada.");
      continue;
    }
    if (const DaoStatus refused = DaoCheckNames(path); !refused) {
      Log(refused.description());
      refusedFiles_.push_back("Instalação " + std::to_string(id) + ": " + refused.description());
      continue;
    }
    const DatabaseOpenResult check = DatabaseOpenOrCreate(path, facilitySchema, FullCheck, PicBoxProgress);
    if (!check.Message.empty()) Log(check.Message);
    if (check.RepairLoss.LostData())
      repairedWithLoss_.push_back("Instalação " + std::to_string(id) + ": " + Quoted(path));
    if (!check.Ok) {
      if (check.Message.empty()) Log("Não foi possível abrir o banco de dados \"" + path + "\".");
      continue;
    }
    usableFacilities.push_back(id);
  }
  for (std::size_t i = 0; i < load.groups.size(); ++i) Pump();

  if (PicBoxProgress) PicBoxProgress("Carregando bancos de dados ...");
  SetUnitsSettingsRecreated(std::move(recreated));
  unitRecords_ = std::move(usable);
  settingsReads_ = std::move(usableReads);
  restoreReads_ = std::move(usableRestores);
  foldersMade_ = std::move(usableFolders);
  facilityList_ = std::move(usableFacilities);
  groupList_ = std::move(load.groups);
  LoadUnits();
  LoadFacilities();
  return true;
}

void frmLoadSettings::ReleaseUnits() {
  // Nothing may reach an old unit or manager once they are gone: the
  // transports and the shell let go of them first. (The web queue drops a
  // client, and the answer to its request under way, as the client goes.)
  for (auto& unit : objects_.Units) {
    if (shell_.Connections) shell_.Connections->RemoveClient(*unit);
    if (shell_.ReleaseUnit) shell_.ReleaseUnit(*unit);
  }
  for (auto& unit : objects_.Units) unit->Terminate();
  if (objects_.GlobalWebManager) objects_.GlobalWebManager->Terminate();
  objects_.GlobalWebManager.reset();
  objects_.Units.clear();
  objects_.ReadAgainDone.reset();
}

void frmLoadSettings::LoadUnits() {
  // At a reload the units ran on while the check read their files: one that
  // met its file damaged since may have marked a restore after that read, so
  // its successor reads the file itself at its first session.
  std::set<std::string> restoring;
  for (const auto& unit : objects_.Units)
    if (unit->ServerRestoreRunning()) restoring.insert(unit->Key());
  ReleaseUnits();
  objects_.Units.reserve(std::min<std::size_t>(unitRecords_.size(), kMaxLoadedObjects));
  // A virtual unit finds its members, a meter its master, among the units made before it.
  objects_.ProvideUnits();
  std::vector<UnitLoadFailure> failures = checkFailures_;
  // Where a repair lost rows, one unit of the file reads again all its
  // device still holds: the meters of a registrar share its memory and its
  // file, so one whole reading stores every meter's rows.
  std::map<std::string, Unit_*> readers;
  const auto polled = [](const Unit_& u) { return u.OnLine() && !u.Locked(); };
  const auto failed = [&](const UnitLoadRecord& r, const std::string& why) {
    Log("A unidade \"" + r.Id + "\" do tipo " + std::to_string(r.UnitType) + " não foi carregada: " + Sentence(why));
    failures.push_back({r.UnitType, r.Id, why, r.Identification.empty() ? StoredIdentification(r) : r.Identification});
  };

  for (std::size_t i = 0; i < unitRecords_.size(); ++i) {
    Pump();
    if (objects_.UnitsCount() >= kMaxLoadedObjects) {
      Log(std::to_string(unitRecords_.size() - i) + " unidades além do limite de " + std::to_string(kMaxLoadedObjects) +
          " não foram carregadas.");
      break;
    }
    const UnitLoadRecord& r = unitRecords_[i];
    std::unique_ptr<Unit_> unit = shell_.CreateUnit ? shell_.CreateUnit(r.UnitType) : CreateUnit(r.UnitType);
    if (!unit) {
      // Never another class in its place.
      failed(r, "o tipo não está disponível nesta versão");
      continue;
    }
    if (i < settingsReads_.size() && settingsReads_[i]) unit->SettingsRead(std::move(settingsReads_[i]));
    if (i < foldersMade_.size() && foldersMade_[i])
      unit->ExportFoldersMade(foldersMade_[i]->Type, r.Id, foldersMade_[i]->Made);
    if (!unit->LoadSettings(r.Id, r.MasterId, static_cast<std::uint8_t>(r.Context & 0xFF))) {
      std::string why = unit->LoadSettingsError();
      if (const auto* vexor = dynamic_cast<const Unit_Vexor*>(unit.get()); vexor && !vexor->LoadSettingsStatus().ok())
        why = std::string(kSettingsUnreadableText) + ": " +
              DatabaseErrorText("erro", r.DatabasePath, vexor->LoadSettingsStatus());
      failed(r, why.empty() ? std::string(kSettingsUnreadableText) : why);
      continue;
    }
    if (i < restoreReads_.size() && restoreReads_[i] && !restoring.count(unit->Key()))
      unit->ServerRestoreRead(restoreReads_[i]->File, restoreReads_[i]->Unit);
    if (shell_.MainEventHandler) unit->EventHandlerAdd(*shell_.MainEventHandler, EventGroupUnit);
    if (readAgain_.count(r.DatabasePath)) {
      Unit_*& reader = readers[r.DatabasePath];
      if (reader == nullptr || (!polled(*reader) && polled(*unit))) reader = unit.get();
    }
    objects_.Units.push_back(std::move(unit));
  }
  // The request kept in the file ends once the reading is stored whole, so
  // that a stop before then asks it again at the next start. One that cannot
  // be ended now stays, and costs one more reading.
  using Reading = std::map<const ObjectEventSource*, std::string>;
  auto reading = std::make_shared<Reading>();
  for (const auto& [path, reader] : readers) {
    reader->MemMassReadAll();
    if (reader->MemMassReadingAll())
      reading->emplace(reader, path);
    else
      (void)EndReadAgain(path);
  }
  if (!reading->empty()) {
    objects_.ReadAgainDone =
        std::make_unique<EventHandler>([reading](ObjectEventSource& source, std::int32_t code, const EventArgs&) {
          if (code != ObjectEventCode::RecordsStored && code != ObjectEventCode::DataStored) return;
          const auto at = reading->find(&source);
          const auto* unit = dynamic_cast<const Unit_*>(&source);
          if (at == reading->end() || unit == nullptr || unit->MemMassReadingAll()) return;
          (void)EndReadAgain(at->second);
          reading->erase(at);
        });
    for (const auto& [path, reader] : readers) {
      if (reading->count(reader)) reader->EventHandlerAdd(*objects_.ReadAgainDone, EventGroupData);
    }
  }
  // Read for this load only: a later one reads afresh.
  settingsReads_.clear();
  restoreReads_.clear();
  readAgain_.clear();
  SetUnitLoadFailures(std::move(failures));
  if (objects_.Units.empty()) return;

  SortByListOrder(objects_.Units);
  for (std::size_t i = 0; i < objects_.Units.size(); ++i) objects_.Units[i]->TabIndex(static_cast<std::int32_t>(i));

  objects_.GlobalWebManager =
      std::make_unique<WebManager>(shell_.WebContext ? shell_.WebContext() : WebManagerContext{});
  objects_.GlobalWebManager->WebServicesProvider(shell_.WebServices);
  for (auto& unit : objects_.Units) {
    if (auto* client = dynamic_cast<IWebClient_*>(unit.get())) objects_.GlobalWebManager->AddClient(*client);
  }
}

void frmLoadSettings::LoadFacilities() {
  for (auto& facility : objects_.Facilities) facility->Terminate();
  objects_.Facilities.clear();
  const std::string folder = Folder();
  std::vector<Unit_*> units;
  units.reserve(objects_.Units.size());
  for (const auto& unit : objects_.Units) units.push_back(unit.get());
  for (std::size_t i = 0; i < facilityList_.size(); ++i) {
    Pump();
    if (objects_.FacilitiesCount() >= kMaxLoadedObjects) {
      Log(std::to_string(facilityList_.size() - i) + " instalações além do limite de " +
          std::to_string(kMaxLoadedObjects) + " não foram carregadas.");
      break;
    }
    auto facility = std::make_unique<Facility>();
    if (shell_.Facilities) facility->SetServices(shell_.Facilities());
    const bool loaded = facility->LoadSettings(facilityList_[i], folder, units);
    for (const std::string& note : facility->LoadNotes()) {
      Log("Instalação " + std::to_string(facilityList_[i]) + ": " + note);
    }
    if (!loaded) {
      Log("A instalação " + std::to_string(facilityList_[i]) +
          " não foi carregada: suas configurações não puderam ser lidas. " + Sentence(facility->LoadError()));
      continue;
    }
    objects_.Facilities.push_back(std::move(facility));
  }
  SortByTabIndex(objects_.Facilities);
}

void frmLoadSettings::ReloadAllSettings(IMenuSink_& sink, const ReloadShell& reload) {
  if (reload.ShowPanel) reload.ShowPanel();

  // Windows are bound by Key: Ids repeat across types (hotel and HX "000017").
  std::vector<std::pair<IReloadableWindow_*, std::string>> unitWindows;
  for (const auto& [key, window] : objects_.UnitForms.Items()) {
    const std::int32_t i = window->FormIndex();
    unitWindows.emplace_back(window, i >= 0 && i < objects_.UnitsCount() ? objects_.Units[i]->Key() : std::string());
  }
  std::vector<std::pair<IReloadableWindow_*, std::string>> facilityWindows;
  for (const auto& [key, window] : objects_.FacilityForms.Items()) {
    const std::int32_t i = window->FormIndex();
    facilityWindows.emplace_back(
        window, i >= 0 && i < objects_.FacilitiesCount() ? objects_.Facilities[i]->Id() : std::string());
  }

  if (reload.LoadAppSettings) {
    reload.LoadAppSettings();
  } else {
    vexor::LoadAppSettings();
  }
  bool logged = false;
  if (!LoadDatabases(false, {}, logged) && reload.Message) {
    std::string text = "Não foi possível recarregar as configurações; as unidades anteriores foram mantidas.";
    if (!fatal_.empty()) text += "\r\n\r\n" + fatal_;
    for (const std::string& refused : refusedFiles_) text += "\r\n\r\n" + refused;
    reload.Message(text);
  } else if (const std::string report = LoadReportText(repairedWithLoss_, restoreNotes_, refusedFiles_, madeAgain_);
             !report.empty() && reload.LoadReport) {
    // The units a Salvar kept that did not load, and a file damaged since the
    // last load, are told as at a start.
    reload.LoadReport(report, ReportWarns(), ReportShown());
  }
  LoadMenus(sink);

  // A window open before the reload follows its unit or facility to the new
  // index (the last one of that key wins); one whose object is gone closes.
  const auto reattach = [](const auto& windows, std::int32_t count, const auto& keyAt, auto& forms) {
    for (const auto& [window, key] : windows) {
      std::int32_t found = -1;
      for (std::int32_t j = count - 1; j >= 0 && !key.empty(); --j) {
        if (keyAt(j) == key) {
          found = j;
          break;
        }
      }
      if (found < 0) {
        window->Close();
        continue;
      }
      window->FormIndex(found);
      window->Reload();
      forms.Add(std::to_string(found), window);
    }
  };
  reattach(
      unitWindows, objects_.UnitsCount(), [&](std::int32_t j) { return objects_.Units[j]->Key(); }, objects_.UnitForms);
  reattach(
      facilityWindows, objects_.FacilitiesCount(), [&](std::int32_t j) { return objects_.Facilities[j]->Id(); },
      objects_.FacilityForms);

  if (reload.OperationPanel) {
    if (IReloadableWindow_* panel = reload.OperationPanel()) {
      if (objects_.UnitsCount() < 1) {
        panel->Close();
      } else {
        panel->Reload();
      }
    }
  }
  if (reload.UpdateToolbarButtons) reload.UpdateToolbarButtons();
  if (reload.ClosePanel) reload.ClosePanel();
}

}  // namespace vexor
