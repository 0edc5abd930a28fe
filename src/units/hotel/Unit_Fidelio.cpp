/*
 * Runs one hotel unit: it loads the settings row, reads the hotel's export file, stores its days
 * and gives them back as a series. LoadSettings comes first, since it sets the database path, the
 * source path and the capacity the rest work with. A check then goes from ConnCheckDataSource
 * through ReadSource to StoreReading. Rows that could not be stored wait in unstored_ and go first
 * at the next check. The last stored day, moved on by each successful store, limits how far back
 * an ordinary reading walks.
 */
#include "units/hotel/Unit_Fidelio.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <utility>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "platform/moduleFileIO.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/UnitLogName.h"
#include "units/framework/modUnit.h"
#include "units/hotel/FidelioStore.h"
#include "units/hotel/modUnit_Fidelio.h"
#include "units/websync/WebRestoreFile.h"

namespace vexor {

namespace {

// Larger files are no daily export: they are refused unread.
constexpr std::streamoff kMaxExportBytes = 64 * 1024 * 1024;

// Removes spaces only, so tabs and line ends stay. The result points into the caller's text and
// must not outlive it.
std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The whole export, or nothing with why.
std::optional<ByteString> ReadExport(const std::string& path, std::string& why) {
  // Binary mode, because line-end translation could yield fewer bytes than the size measured below
  // and make the read fail.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "o arquivo não pôde ser aberto";
    return std::nullopt;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg gives -1 on failure, which is caught here before the cast to an unsigned size.
  if (size < 0 || size > kMaxExportBytes) {
    why = "tamanho do arquivo fora do esperado";
    return std::nullopt;
  }
  in.seekg(0);
  ByteString bytes(static_cast<std::size_t>(size), '\0');
  // A file cut short after it was measured fails here instead of leaving zero bytes at the end of
  // the buffer.
  if (!in.read(bytes.data(), size)) {
    why = "o arquivo não pôde ser lido";
    return std::nullopt;
  }
  return bytes;
}

// An adapter over the unit: events, Id and stored period all come from it. It holds a plain
// reference, which works because the unit owns the adapter.
class FidelioExportation : public IExportation_ {
 public:
  explicit FidelioExportation(Unit_Fidelio& unit) : unit_(unit) {}
  std::string Id() const override { return "Fidelio-" + unit_.Id(false); }
  void EventHandlerAdd(const EventHandler& handler, std::uint8_t group) override {
    unit_.EventHandlerAdd(handler, group);
  }
  void EventHandlerRemove(const EventHandler& handler, std::uint8_t group) override {
    unit_.EventHandlerRemove(handler, group);
  }
  // The unit offers its periods but writes no file.
  std::int32_t Export(const std::string&, std::int32_t, double, double, const ExportationOptions&,
                      std::string&) override {
    return ExportationStatus::Written;
  }
  std::int32_t GetExportationOptions() override { return ExportationOption::OpenFile; }
  std::vector<std::int32_t> GetIntervals() override { return {1440}; }
  std::vector<ReportPeriod> GetPeriodDates(std::int32_t) override {
    std::vector<ReportPeriod> periods;
    for (const auto& [start, end] : GetMonthlyPeriods(unit_.StoredFirstDate(), unit_.StoredLastDate()))
      periods.push_back({start, end});
    return periods;
  }

 private:
  Unit_Fidelio& unit_;
};

}  // namespace

Unit_Fidelio::Unit_Fidelio() : web_(FidelioStates(), kDataKind) {}

Unit_Fidelio::~Unit_Fidelio() = default;

void Unit_Fidelio::Log(const std::string& line) const {
  // Diagnostics only: a log that cannot be written changes nothing.
  (void)WriteLog(UnitLogLine(*this, line));
}

void Unit_Fidelio::DataSource(const std::string& value) { dataSource_ = std::string(TrimSpaces(value)); }

void Unit_Fidelio::Identification(const std::string& value) { identification_ = std::string(TrimSpaces(value)); }

// The text and the number are kept apart: "000042" gives the number 42 and the key
// "Fidelio-000042". Conversion stops at the first character that is no digit, and a text that
// starts with none leaves 0.
void Unit_Fidelio::Id(const std::string& value) {
  id_ = value;
  std::int64_t number = 0;
  std::from_chars(value.data(), value.data() + value.size(), number);
  idNumber_ = number;
  webClientId_ = CoerceLongToBytes(static_cast<std::int32_t>(number));
  key_ = "Fidelio-" + value;
}

// A read of another type becomes null here, and LoadSettings then opens the database itself.
void Unit_Fidelio::SettingsRead(std::shared_ptr<const UnitSettingsRead> read) {
  readAhead_ = std::dynamic_pointer_cast<const SettingsRowRead>(std::move(read));
}

bool Unit_Fidelio::LoadSettings(const std::string& Id, const std::string&, std::uint8_t Context) {
  // The Id becomes part of a path: six digits or nothing.
  const std::optional<std::string> path = GetUnitDatabaseName(DataFolder(), kUnitType, Id);
  if (!path) {
    loadStatus_ = DaoStatus(kDaoErrInvalidArgument, "Id inválido: " + Id);
    (void)WriteLog("Unidade Fidelio-" + Id + ": Id inválido; a unidade não é carregada.");
    return false;
  }
  // Taken out of the member, so a row read ahead serves one load and a later load reads the
  // database again.
  const std::shared_ptr<const SettingsRowRead> ahead = std::exchange(readAhead_, nullptr);
  std::optional<StoredRow> own;
  const StoredRow* found = nullptr;
  if (ahead && ahead->IsFor(*path, Id)) {
    // A read ahead that found no row is an answer too: the load ends below without opening the
    // database.
    found = ahead->Row ? &*ahead->Row : nullptr;
  } else {
    auto db = DaoDatabase::Open(*path);
    if (!db) {
      loadStatus_ = db.status();
      return false;
    }
    auto row = CopySettingsRow(*db, Id);
    if (!row) {
      loadStatus_ = row.status();
      return false;
    }
    // found points into own, which is declared outside this block so that the row is still there
    // after the database handle is gone.
    own = std::move(*row);
    found = own ? &*own : nullptr;
  }
  // Set before the row is tested: a missing row returns false with an Ok status, which tells it
  // from a database that could not be read.
  loadStatus_ = DaoStatus::Ok();
  if (found == nullptr) return false;
  const RowReader row(*found);
  // The unit's settings change only from here on, so a load that failed above leaves the earlier
  // ones in place.
  this->Id(Id);
  // Keeps the low 15 bits, so the index is never negative: a stored -1 becomes 32767.
  tabIndex_ = row.Long("Índice") & 0x7FFF;
  onLine_ = row.Bool("Habilitado");
  identification_ = row.Text("Identificação");
  flag_ = row.Long("Bandeira");
  capacity_ = row.Long("Capacidade");
  connType_ = row.Long("Conexão");
  // A path typed with blanks around it names no file.
  DataSource(row.Text("Fonte de dados"));
  fullReadingPending_ = row.Bool("Leitura completa");
  databasePath_ = *path;
  // An unknown stored type connects as web server, while connType_ keeps the stored value.
  connPars_.ConnType =
      connType_ == ConnTypeWebServer || connType_ == ConnTypeDataSource ? connType_ : ConnTypeWebServer;
  web_.AutoSync = {row.Bool("Auto-sincronismo - configurações"), row.Bool("Auto-sincronismo - dados")};
  web_.LocalDates[0] = row.Date("Sincronismo - configurações gerais");
  web_.LocalDates[kDataKind] = row.Date("Sincronismo - dados");
  web_.StartDates[kDataKind] = row.Date("Início de sincronização - dados");
  // Must follow the assignment above, which would undo it. connType_ is left alone, so
  // MemMassReadAll still goes by the stored type.
  if (Context & kContextCloudOnly) connPars_.ConnType = ConnTypeWebServer;
  return true;
}

vexor::VarsGraphPars& Unit_Fidelio::VarsGraphPars() {
  if (!graphPars_) graphPars_ = std::make_unique<vexor::VarsGraphPars>();
  return *graphPars_;
}

IExportation_& Unit_Fidelio::ExportationSource() {
  if (!exportation_) exportation_ = std::make_unique<FidelioExportation>(*this);
  return *exportation_;
}

void Unit_Fidelio::MemMassReadAll() {
  if (connType_ != ConnTypeDataSource) return;
  // Asked by a repair that a store met: the next check reads it all.
  if (storing_) {
    // Reading now would start a second store inside the one StoreReading is running.
    fullReadingPending_ = true;
    return;
  }
  ConnCheckDataSource(true);
}

void Unit_Fidelio::FileRepaired(bool restoreOwed, bool generalLost) {
  webrows::RestartAfterRepair(databasePath_, id_, web_, restoreOwed, generalLost);
}

DaoStatus Unit_Fidelio::MemMassSynchronize() {
  synchronizing_ = true;
  DaoStatus s = DatabaseSynchronize(databasePath_, GetFidelioDatabaseSchema());
  if (s) {
    // Only the dates of the day records are reset, and only in memory here; the date of the
    // general settings at index 0 stays.
    web_.LocalDates[kDataKind] = 0;
    web_.StartDates[kDataKind] = 0;
  } else {
    Log("sincronismo do banco de dados falhou: " + s.description());
  }
  synchronizing_ = false;
  // Raised after a failure as well, and after the flag is cleared, so handlers find the
  // synchronization ended.
  RaiseUnitEvent(ObjectEventCode::DataStored);
  return s;
}

void Unit_Fidelio::ConnCheckDataSource(bool FullReading) {
  // The pending request is consumed here; a failed store of the waiting rows puts it back before
  // returning.
  const bool full = FullReading || fullReadingPending_;
  fullReadingPending_ = false;
  current_.LastCheckTime = Now();
  // A reading the file refused is stored before the data file is read again.
  if (!unstored_.empty()) {
    std::vector<FidelioDay> rows = std::move(unstored_);
    unstored_.clear();
    // Success here also moves storedLast_, which the walk in ReadSource uses as its stopping
    // point.
    if (!StoreReading(rows)) {
      unstored_ = std::move(rows);
      fullReadingPending_ = fullReadingPending_ || full;
      return;
    }
  }
  if (dataSource_.empty() || !FileExists(dataSource_)) return;
  // Taken before the file is read: if the file changes during the reading, the older time is kept
  // and the next check reads it again.
  const double written = GetFileDateTime(dataSource_);
  // Tests for a different time, not a later one, so a file replaced by an older copy is read too.
  if (!full && written == current_.SourceFileTime) return;
  ReadSource(full);
  // Only a reading that ended well (stored, or kept for the next store)
  // waits for the next change of the file: a failed one is tried again at
  // the next call.
  if (readOk_) current_.SourceFileTime = written;
}

void Unit_Fidelio::ReadSource(bool full) {
  // Cleared first, so that the refusal below counts as a failed reading and the file's time is not
  // recorded.
  readOk_ = false;
  std::string why;
  auto bytes = ReadExport(dataSource_, why);
  const auto header = bytes ? ParseFidelioHeader(*bytes, bytes->size(), why) : std::nullopt;
  if (!header) {
    Log("arquivo de dados recusado (" + why + "); nada foi gravado.");
    return;
  }
  const LocaleInfo& locale = locale_ ? *locale_ : CurrentLocale();
  // Newest first; a record without a date is never stored, so it neither
  // becomes the newest day nor ends the walk.
  std::vector<FidelioDay> rows;
  rows.reserve(header->RecordCount);  // the header's count fits the file
  // The index is unsigned, so the test comes before the decrement: a count of 3 visits 2, 1 and 0,
  // and a count of 0 visits none.
  for (std::uint32_t k = header->RecordCount; k-- > 0;) {
    const std::string_view record =
        std::string_view(*bytes).substr(header->HeaderLength + k * header->RecordLength, header->RecordLength);
    if (FidelioRecordDeleted(record)) continue;
    const FidelioDay day = ReadFidelioRecord(*header, record, capacity_, locale);
    if (day.Day == 0) continue;
    rows.push_back(day);
    // The row is added before this test, so the last stored day is written again along with the
    // newer ones. With 45000 stored and 45002 newest in the file, the rows are 45002, 45001 and
    // 45000. If the first dated row is already at or before the stored day, nothing is stored. A
    // storedLast_ of 0 means no stored day, and the walk covers the whole file.
    if (!full && storedLast_ != 0 && std::floor(day.Day) <= storedLast_) {
      if (rows.size() == 1) {
        readOk_ = true;
        return;
      }
      break;
    }
  }
  if (rows.empty()) {
    readOk_ = true;
    return;
  }
  bytes.reset();  // its rows are out: the store takes its room
  if (!StoreReading(rows)) {
    // Read, not stored: the rows wait for the next check instead of the
    // data file being read again at every one.
    unstored_ = std::move(rows);
    readOk_ = true;
    return;
  }
  readOk_ = true;
}

// Needs at least one row, newest first, as front() and back() are read below; ReadSource returns
// before calling it with none.
bool Unit_Fidelio::StoreReading(const std::vector<FidelioDay>& rows) {
  // Filled only at the end of a successful store, so it decides the outcome in place of the result
  // of StoreRepairing.
  std::optional<FidelioStoredPeriod> period;
  // While this is set, a full reading asked for through MemMassReadAll is put off to the next
  // check.
  storing_ = true;
  (void)StoreRepairing([&] {
    auto db = DaoDatabase::Open(databasePath_);
    if (!db) {
      StoreFailed("leitura do arquivo de dados não gravada", db.status());
      return false;
    }
    const auto stored = StoreFidelioReading(*db, rows);
    if (!stored) {
      StoreFailed("leitura do arquivo de dados não gravada", stored.status());
      return false;
    }
    db->Close();
    period = *stored;
    return true;
  });
  storing_ = false;
  if (!period) return false;
  // The stored period, the current figures and the events follow only a finished store, so a
  // failed one leaves the unit showing what it showed before.
  StoreDone();
  storedFirst_ = period->First;
  storedLast_ = period->Last;
  current_.CurrentDate = rows.front().Day;
  current_.CurrentCapacity = rows.front().Capacity;
  current_.CurrentOccupation = rows.front().Occupation;
  // Oldest day first, although the rows run from newest to oldest.
  MemMassUpdated.Raise(rows.back().Day, rows.front().Day);
  MemMassChanged.Raise();
  return true;
}

// Reads the whole file on its own and stores nothing. The record comes in by value, so whatever
// the file does not supply keeps the caller's figures.
std::optional<FidelioSourceInfo> Unit_Fidelio::DataSourceGetInfo(FidelioSourceInfo info) const {
  if (dataSource_.empty() || !FileExists(dataSource_)) return std::nullopt;
  std::string why;
  const auto bytes = ReadExport(dataSource_, why);
  const auto header = bytes ? ParseFidelioHeader(*bytes, bytes->size(), why) : std::nullopt;
  if (!header) return std::nullopt;
  info.LastUpdate = header->LastUpdate();
  // The header's count is unsigned and the field signed, so a larger count stops at 2147483647
  // instead of turning negative.
  info.RecordsCount = static_cast<std::int32_t>(std::min<std::uint32_t>(
      header->RecordCount, static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())));
  const LocaleInfo& locale = locale_ ? *locale_ : CurrentLocale();
  const auto record = [&](std::uint32_t k) {
    return std::string_view(*bytes).substr(header->HeaderLength + k * header->RecordLength, header->RecordLength);
  };
  // Copies only what the record really set; a record without a date can still supply its
  // occupation.
  const auto take = [&](std::uint32_t k, double& date, std::int32_t& occupation) {
    std::uint8_t set = 0;
    const FidelioDay day = ReadFidelioRecord(*header, record(k), capacity_, locale, &set);
    if ((set & FidelioSet::Day) && day.Day != 0) date = day.Day;
    if (set & FidelioSet::Occupation) occupation = day.Occupation;
  };
  // First means first in the file, not earliest by date. Only this one undeleted record is tried,
  // even if it has no date.
  for (std::uint32_t k = 0; k < header->RecordCount; ++k)
    if (!FidelioRecordDeleted(record(k))) {
      take(k, info.FirstDate, info.FirstOccupation);
      break;
    }
  // The same from the end; a file with a single undeleted record gives it as both first and last.
  for (std::uint32_t k = header->RecordCount; k-- > 0;)
    if (!FidelioRecordDeleted(record(k))) {
      take(k, info.LastDate, info.LastOccupation);
      break;
    }
  return info;
}

// Opens its own database handle and reads stored days only, never the hotel's file. A failed open
// or read returns its status, while a period without rows succeeds with elements of zero capacity.
DaoResult<std::vector<OccupancyVars1>> Unit_Fidelio::SimulationGetVars1(double StartDate, double EndDate) const {
  auto db = DaoDatabase::Open(databasePath_, DaoOpenOptions{false, true});
  if (!db) return db.status();
  auto rows = ReadFidelioDays(*db, StartDate, EndDate);
  if (!rows) return rows.status();
  return BuildOccupancySeries(StartDate, EndDate, *rows);
}

}  // namespace vexor
