// The registrar meter's exchange with the per-unit page of the central server:
// requests built from the unit database, replies parsed whole, checked, then
// written in one transaction; the session state, lists and dates in memory
// change only after the commit, and the events come last.
#include <cmath>
#include <limits>

#include "comm/WebManager.h"
#include "comm/modWebAnswer.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "platform/SystemFolders.h"
#include "platform/moduleFileIO.h"
#include "units/framework/UnitLogName.h"
#include "units/framework/modUnit.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/VexorSettingsReader.h"
#include "units/vexor/VexorWebStorage.h"
#include "units/websync/WebReceived.h"
#include "units/websync/WebRestoreFile.h"
#include "units/websync/WebRows.h"
#include "units/websync/WebSyncClient.h"

namespace vexor {

namespace {

// Five bytes of client id, then a 6-byte date with 9 octets for the present moment and the same
// again for the interval: 5 + 6 + 9 + 6 + 9 = 35. The append code must keep producing exactly this
// length.
constexpr std::size_t kCurrentRecordSize = 35;
// The server's layout starts with a 6-byte date where the local one has the client id, so 6 + 6 +
// 9 + 6 + 9 = 36.
constexpr std::size_t kServerRecordSize = 36;

// Keeps the low eight bits, so 0x1FF becomes 0xFF and -1 also becomes 0xFF.
std::uint8_t OctetByte(std::int32_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

// The first kind's state of each step: list, get, send, delete.
int KindOfState(std::int32_t state) { return web::OperationOf(state).Kind; }

}  // namespace

// Names the meter's rows without a session database. The read steps of WebBuildBody work through
// this form.
VexorWebTarget Unit_Vexor::WebTarget() const {
  return VexorWebTarget{memMassName_, id_, polling_.MeterNumber, connPars_.ConnType == ConnTypeWebServer};
}

// The same target plus a pointer to this unit's webDb_, so the target must not outlive the unit.
VexorWebTarget Unit_Vexor::WebSessionTarget() {
  VexorWebTarget target = WebTarget();
  target.Session = &webDb_;
  return target;
}

void Unit_Vexor::ServerRestoreRead(const FileRestore& file, const UnitRestore& unit) {
  webrows::TakeRestore(file, unit, Id(), web_);
}

DaoStatus Unit_Vexor::ReadReadingsLoss(ReadingsLoss& out) const {
  return webrows::ReadReadingsLoss(memMassName_, Id(), web_, out);
}

// Every handler should reach the session through here and not through web_ directly when it needs
// WebFed: the flag is recomputed from the connection type on each call. The HeldWhole callback is
// installed once and captures this, so a copied session still asks the same unit.
web::WebSession& Unit_Vexor::Session() {
  web_.WebFed = connPars_.ConnType == ConnTypeWebServer;
  if (!web_.Restore.HeldWhole)
    web_.Restore.HeldWhole = [this](int kind, std::int64_t key) {
      // Only measurement days can be reported as held whole; for other kinds the answer is no
      // without touching the file.
      if (kind != web::kKindMeasurements) return false;
      // A check that fails to read counts as not held whole, the same as a day found incomplete.
      const auto whole = DayHeldWhole(WebSessionTarget(), static_cast<std::int32_t>(key));
      return whole && *whole;
    };
  return web_;
}

void Unit_Vexor::WebLog(const std::string& line) const {
  websync::LogLine(webContext_.get(), UnitLogLine(*this, line));
}

void Unit_Vexor::HTTPServerUrl(const std::string& strNewValue) {
  // The address itself may carry what it should not: only the fact is logged.
  if (!websync::TakeServerUrl(webContext_.get(), strNewValue, httpServerUrl_))
    WebLog("endereço do servidor recusado (esquema ou servidor diferente do configurado).");
}

// Available is an AND of the unit's own conditions, so a single failing one, such as an empty
// server address, turns it false. A NowDate of 0 stands for current values not read yet.
bool Unit_Vexor::AccessLocked() {
  // A file met damaged takes no part until it is repaired and its marks rebuilt.
  return web::WebAccessLocked({.Available = onLine_ && !locked_ && !memMassSynchronizing_ && !isVirtual_ &&
                                            !httpServerUrl_.empty() && !RepairOwed(),
                               .Permissions = web_.Permissions,
                               .AutoSync = web_.AutoSync,
                               .FedByServer = HTTPConnType(),
                               .CurrentValuesRead = polling_.Reference().NowDate != 0,
                               .MemoryStored = polling_.MassMemoryStored});
}

// Writes the record over bytes the caller has already reserved and moves RequestPtr past it.
// RequestPtr counts from 1: with the value 1 the record fills offsets 0 to 34 and the pointer
// becomes 36. On an early return both arguments stay as they were.
void Unit_Vexor::WebAppendCurrentLocalData(ByteString& Request, std::int32_t& RequestPtr) {
  const TimeReference& r = polling_.Reference();
  // One reading is appended once: its tick identifies it, and a repeated call with the same tick
  // adds nothing.
  if (r.TickMs == lastAppendedTickMs_) return;
  // The id must be exactly 5 bytes, or the record would not be 35 long and the replace below would
  // resize Request and shift what follows. RequestPtr < 1 is tested first because the cast of a
  // negative offset would wrap to a huge number.
  if (webClientId_.size() != 5 || RequestPtr < 1 ||
      static_cast<std::size_t>(RequestPtr - 1) + kCurrentRecordSize > Request.size())
    return;
  ByteString record = webClientId_;
  record += CoerceDateTimeToBytes(r.NowDate);
  for (std::int32_t o : r.NowOctets) PutU8(record, OctetByte(o));
  record += CoerceDateTimeToBytes(r.IntervalDate);
  for (std::int32_t o : r.IntervalOctets) PutU8(record, OctetByte(o));
  Request.replace(static_cast<std::size_t>(RequestPtr - 1), kCurrentRecordSize, record);
  RequestPtr += static_cast<std::int32_t>(kCurrentRecordSize);
  // Remembered only after the bytes are in place, so a call that returned for lack of room leaves
  // the reading to be appended by a later one.
  lastAppendedTickMs_ = r.TickMs;
}

// Start counts from 1 while the parser takes an offset from 0, hence the subtraction; a Start
// below 1 is dropped before it can wrap.
void Unit_Vexor::WebProcessServerSyncs(const ByteString& ServerData, std::int32_t Start) {
  if (Start < 1) return;
  const auto record = web::ParseServerSyncRecord(ServerData, static_cast<std::size_t>(Start - 1));
  if (!record) {
    WebLog("registro de sincronismo do servidor ilegível; ignorado.");
    return;
  }
  // The local marks are handed over as a callback, so the start of the range to read is chosen by
  // ApplySyncRecord, not here.
  WebPage().ApplySyncRecord(*record, memMassName_, id_, &webDb_, [this](std::int64_t from) {
    return ReadSyncMarks(WebTarget(), web::kKindMeasurements, from);
  });
}

DaoStatus Unit_Vexor::WebEndRestore(const RestoreCounts&) {
  return webrows::EndRestore(memMassName_, &webDb_, id_, web_);
}

// Takes the server's current values into the polling reference. With Start = 1 the held date is at
// offset 0, the present date at 6 with its octets from 12, and the interval date at 21 with its
// octets from 27. A buffer too short for all 36 bytes is ignored.
void Unit_Vexor::WebProcessServerRecords(const ByteString& ServerData, std::int32_t Start) {
  if (Start < 1 || ServerData.size() < static_cast<std::size_t>(Start - 1) + kServerRecordSize) return;
  const std::size_t at = static_cast<std::size_t>(Start - 1);
  // CoerceBytesToDateTime is given positions counted from 1 and ByteAt offsets counted from 0;
  // mixing Start and at would shift a field by one byte.
  const auto held = CoerceBytesToDateTime(ServerData, Start);
  const auto now = CoerceBytesToDateTime(ServerData, Start + 6);
  const auto interval = CoerceBytesToDateTime(ServerData, Start + 21);
  // A meter this program reads keeps its own readings, stored period and time reference.
  if (!websync::ServerValuesTaken(now && interval ? held : std::nullopt, HTTPConnType(), serverHeldDate_,
                                  [this](const std::string& line) { WebLog(line); }))
    return;
  const double offset = webContext_ && webContext_->ServerTimeOffset ? webContext_->ServerTimeOffset() : 0;
  // Days become milliseconds, then the server's clock offset comes off. A held date of 45000.5
  // gives 3888043200000, and with an offset of 1500 the tick is 3888043198500.
  const double newTick = *held * 86400000.0 - offset;
  TimeReference ref = polling_.Reference();
  // An equal tick means this record was taken before: nothing is stored again and no event is
  // raised.
  if (newTick == ref.TickMs) return;
  serverHeldDate_ = *held;
  ref.TickMs = newTick;
  ref.NowDate = *now;
  for (std::size_t i = 0; i < 9; ++i) ref.NowOctets[i] = ByteAt(ServerData, at + 12 + i);
  // With a present date before the earliest accepted one, the reference takes the new tick, date
  // and octets but keeps its old interval. Nothing is stored and no event follows.
  if (*now < kRegistrarEarliestDate) {
    polling_.Reference(ref);
    return;
  }
  currentVarsStale_ = true;
  // The minute, 30 seconds and more rounding up.
  const std::int64_t seconds = SerialToSeconds(*interval);
  // 10:14:30 is 36870 seconds: 614 whole minutes with 30 left over, so it becomes 615 minutes, or
  // 10:15:00. At 10:14:29 the result stays 10:14:00.
  const std::int64_t minutes = seconds / 60 + (seconds % 60 >= 30 ? 1 : 0);
  const double rounded = SecondsToSerial(minutes * 60);
  std::optional<std::array<double, 2>> window;
  // Only an interval that differs from the one held is stored. Its date and octets change
  // together, so the reference never pairs a new date with old octets.
  if (!SameSecond(rounded, ref.IntervalDate)) {
    ref.IntervalDate = rounded;
    for (std::size_t i = 0; i < 9; ++i) ref.IntervalOctets[i] = ByteAt(ServerData, at + 27 + i);
    polling_.Reference(ref);
    if (rounded >= kRegistrarEarliestDate) {
      // Its day is held as the server's: a day a batch skipped an interval
      // of would otherwise go up shorter than the server's.
      window = Storage().MemMassStoreCurrentRecord(ref, true);
      // The window is empty when the store failed. Only a successful store refreshes the kept
      // period and drops the cached values of that window.
      if (window) {
        if (auto period = Storage().MemMassGetStoredPeriod(*this)) {
          storedStart_ = (*period)[0];
          storedEnd_ = (*period)[1];
        }
        VarsCacheInvalidate(*window);
      } else {
        WebLog("o intervalo recebido do servidor não pôde ser gravado.");
      }
    }
  }
  polling_.Reference(ref);
  // Raised after the final reference is set, so a listener that reads the unit sees the values the
  // event announces. The current-values event below follows even when the interval was not new or
  // could not be stored.
  if (window) RaiseUnitEvent(ObjectEventCode::RecordsStored, DatePair{(*window)[0], (*window)[1]});
  RaiseUnitEvent(ObjectEventCode::CurrentValuesUpdated, ref.NowDate);
}

// Builds a new loop around Session() on each call. What must survive between request and reply
// therefore has to live in web_, not in the returned object.
websync::PageLoop Unit_Vexor::WebPage() {
  return websync::PageLoop(
      *this, Session(),
      {.Context = webContext_.get(), .ClientId = webClientId_, .Page = "/Unit_Vexor.asp", .Head = &web::RequestHead});
}

// Builds the body for one state of the exchange. An empty optional means no body could be built,
// because a read failed, the list ran short or the state is unknown; a body of the head alone is a
// valid request. progressDate is filled only by states that work on a dated item.
std::optional<ByteString> Unit_Vexor::WebBuildBody(std::int32_t state, const ByteString& head,
                                                   std::string& progressDate) {
  const int kind = KindOfState(state);
  const web::TransferLists& lists = web_.Lists;
  // The context's day format wins when it is set; otherwise the locale's is used. Months have a
  // fixed pattern.
  const std::string dayFormat =
      webContext_ && !webContext_->DayFormat.empty() ? webContext_->DayFormat : LocaleDateFormat();
  const auto dayText = [&](std::string_view list) {
    const auto key = web::HeadKey(list, web::kKindMeasurements);
    return key ? FormatDatePattern(web::ItemDateOfKey(web::kKindMeasurements, *key), dayFormat) : std::string();
  };
  const auto monthText = [&](std::string_view list) {
    const auto key = web::HeadKey(list, web::kKindInterruptions);
    return key ? FormatDatePattern(web::ItemDateOfKey(web::kKindInterruptions, *key), "mm.yyyy") : std::string();
  };
  const VexorWebTarget target = WebTarget();
  switch (state) {
    case 1: return head;
    case 2: {
      auto record = ReadGeneralSettingsRecord(target);
      // Two levels of optional: an empty outer one is a failed read and gives no body, while an
      // empty inner one is a missing row and sends the head alone.
      if (!record) return std::nullopt;
      if (!*record) return head;
      return web::BuildGeneralSettingsBody(head, **record);
    }
    case 3:
    case 7:
    // The three list requests differ only in kind, which selects the start date to send.
    case 11: return web::BuildSyncListBody(head, web_.StartDates[static_cast<std::size_t>(kind)]);
    case 4:
    case 8:
    case 12: {
      const std::size_t size = web::KeySize(kind);
      // Key length depends on the kind, so it is checked before the first key is cut from the
      // list. Building the request takes nothing off the list.
      if (lists.Get.size() < size) return std::nullopt;
      if (state == 4) {
        const auto key = web::HeadKey(lists.Get, kind);
        if (!key) return std::nullopt;
        progressDate = FormatDatePattern(DateOnly(web::DateTimeOfKey(*key)), dayFormat);
      } else {
        progressDate = state == 8 ? dayText(lists.Get) : monthText(lists.Get);
      }
      return web::BuildKeyBody(head, std::string_view(lists.Get).substr(0, size));
    }
    case 5: {
      const auto key = web::HeadKey(lists.Get, kind);
      if (!key) return std::nullopt;
      progressDate = FormatDatePattern(DateOnly(web::DateTimeOfKey(*key)), dayFormat);
      auto row = ReadMeasSettingsRow(target, *key);
      if (!row) return std::nullopt;
      // A row deleted meanwhile goes as the head alone.
      if (!*row) return web::BuildMeasSettingsBody(head, std::nullopt, {}, 0);
      return web::BuildMeasSettingsBody(head, (*row)->Date, (*row)->Text, (*row)->Mark);
    }
    // All the keys to delete go in one request here, whereas states 10 and 14 send one two-byte
    // key at a time.
    case 6: return web::BuildKeyBody(head, lists.Delete);
    case 9:
    case 13: {
      const auto key = web::HeadKey(lists.Get, kind);
      // The first two bytes of Marks belong to the first key of Get, so both must be present. The
      // mark is big-endian: bytes 0x01 0x2C give 300.
      if (!key || lists.Marks.size() < 2) return std::nullopt;
      const std::int32_t mark = GetU16BE(lists.Marks, 0);
      const auto period = static_cast<std::int32_t>(*key);
      if (state == 9) {
        progressDate = dayText(lists.Get);
        auto records = ReadDayRecords(target, period);
        if (!records) return std::nullopt;
        auto body =
            WholeSendBody(target, kind, period, web::BuildMeasurementsBody(head, period, mark, *records), head.size());
        // WholeSendBody may yield nothing even though the records were read; that ends as no
        // request, just like a failed read.
        if (!body) return std::nullopt;
        return std::move(*body);
      }
      progressDate = monthText(lists.Get);
      auto records = ReadMonthRecords(target, period);
      if (!records) return std::nullopt;
      auto body =
          WholeSendBody(target, kind, period, web::BuildInterruptionsBody(head, period, mark, *records), head.size());
      if (!body) return std::nullopt;
      return std::move(*body);
    }
    case 10:
    case 14:
      if (lists.Delete.size() < 2) return std::nullopt;
      progressDate = state == 10 ? dayText(lists.Delete) : monthText(lists.Delete);
      return web::BuildKeyBody(head, std::string_view(lists.Delete).substr(0, 2));
    default: return std::nullopt;
  }
}

void Unit_Vexor::WebGetNextRequest(ByteString& Request, std::string& Url, std::string& StatusBarMessage,
                                   std::int32_t& WebOperation) {
  WebPage().NextRequest(Request, Url, httpServerUrl_, StatusBarMessage, WebOperation);
}

void Unit_Vexor::WebProcessResponse(const ByteString& Response, bool& Error) {
  WebPage().ProcessResponse(Response, Error);
}

// States 1, 3, 4, 7, 8, 11 and 12 bring data and have their own handlers. Everything else falls to
// the date reply, whose dates are stored through the callback.
bool Unit_Vexor::WebDispatch(std::int32_t state, const ByteString& payload) {
  switch (state) {
    case 1: return WebGeneralSettingsProcess(payload);
    case 3:
    case 7:
    case 11: return WebSyncListProcess(payload, KindOfState(state));
    case 4: return WebMeasSettingsProcess(payload);
    case 8: return WebMeasurementsProcess(payload);
    case 12: return WebInterruptionsProcess(payload);
    default:
      return WebPage().DateReply(payload, state, [this](const std::optional<web::SyncDateWrite>& dates) {
        return StoreSyncDates(WebSessionTarget(), dates);
      });
  }
}

// An empty payload is a valid reply without a settings row, and check then stays empty down to the
// store. An unreadable one ends the kind and leaves the unit as it was.
bool Unit_Vexor::WebGeneralSettingsProcess(const ByteString& payload) {
  std::optional<web::GeneralSettingsCheck> check;
  if (!payload.empty()) {
    const auto record = web::ParseGeneralSettings(payload);
    if (!record) {
      WebPage().EndKind(0, "configurações gerais recebidas ilegíveis; recusadas.");
      return false;
    }
    // What the row holds now: a string coming back unchanged is kept.
    std::array<std::string, 3> stored;
    // If the row is missing or cannot be read, the comparison gets three empty strings instead of
    // stopping the reply.
    if (auto current = ReadGeneralSettingsRecord(WebTarget()); current && *current) stored = (*current)->Exportation;
    check = web::CheckReceivedGeneralSettings(*record, web::ExportationFolders{ExportFolder(), PluginFolder()}, stored);
    check->Kept = Session().Restore.KeptGeneralColumns();
  }
  // Work is done on a copy of the session. A failed store returns with the copy discarded, so web_
  // never runs ahead of the file; the other reply handlers follow the same order.
  web::WebSession next = Session();
  const auto dates = next.ApplySettingsReply(next.ServerDates[0], !payload.empty());
  if (DaoStatus s = StoreGeneralSettings(WebTarget(), check, dates); !s) {
    WebLog("configurações gerais recebidas não gravadas: " + s.description());
    return false;
  }
  web_ = std::move(next);
  // The running unit follows the row only now that it is stored.
  if (!check) {
    std::string name = Identification();
    webrows::NameUnregistered(name);
    Identification(name);
  } else {
    const web::GeneralSettingsRecord& r = check->Values;
    // Fields reach the running unit only when their column was accepted. The names passed here
    // must match those used by the check, accents included.
    const auto take = [&](const char* column) { return check->Accepted(column); };
    if (take("Identificação")) Identification(r.Identification);
    websync::TakeUserSettings(r, take, UserCompany, UserName, UserEmail, UserPhone);
    websync::TakeConnSettings(r, take, connPars_);
    if (take("Leitura completa")) polling_.MemMassFullReading = r.FullReading;
    // Must come after the connection settings are taken, since the access mode and time may just
    // have changed.
    connPars_.NextAccess = CalcNextAccess(connPars_.LastAccessDate, connPars_.AccessMode, connPars_.AccessTime);
    // Graph limits, units and decimals as the row now holds them (refused ones kept).
    auto row = ReadVexorSettingsRow(memMassName_, id_, false);
    if (row && *row)
      LoadGraphPars(**row);
    else
      WebLog("limites de gráfico não recarregados.");
    for (const std::string& column : check->Refused) WebLog("campo \"" + column + "\" recebido do servidor recusado.");
  }
  RaiseUnitEvent(ObjectEventCode::SettingsLoaded);
  return true;
}

// Compares the server's list with the local marks and stores the outcome. Keys refused one by one
// are reported while the rest of the list goes on; only an unreadable list ends the kind.
bool Unit_Vexor::WebSyncListProcess(const ByteString& payload, int kind) {
  const auto server = web::ParseSyncList(payload, kind);
  if (!server) {
    WebPage().EndKind(kind, webrows::SyncListText(kind, webrows::kSyncKindWords) + " ilegível; recusada.");
    return false;
  }
  WebPage().SayRefused(webrows::SyncListText(kind, webrows::kSyncKindWords), websync::RefusedKeysText(*server));
  web::WebSession next = Session();
  const auto k = static_cast<std::size_t>(kind);
  // The local list starts at the earlier of the server's start and ours.
  std::int64_t start = 0;
  // Each kind counts its keys differently: a date-time key, days since kSyncEpochSerial, or a
  // month number in which a start of 0 stays 0.
  if (kind == web::kKindMeasSettings)
    start = web::DateTimeKey(next.StartDates[k]);
  else if (kind == web::kKindMeasurements)
    start = static_cast<std::int64_t>(std::floor(next.StartDates[k])) - static_cast<std::int64_t>(kSyncEpochSerial);
  else
    start = next.StartDates[k] == 0 ? 0 : SyncMonthNumber(std::floor(next.StartDates[k]) + 0.5);
  // With a server start of 120 and ours of 100 the local marks are read from 100, so keys known to
  // only one side still enter the comparison. Days and months are then held at 0 or above, as a
  // start before the epoch gives a negative day.
  std::int64_t from = std::min(server->First, start);
  if (kind != web::kKindMeasSettings) from = std::max<std::int64_t>(from, 0);
  const VexorWebTarget target = WebSessionTarget();
  auto local = ReadSyncMarks(target, kind, from);
  if (!local) {
    // OwnFileFailed gets the status first; the plain log line is written only when it did not take
    // the failure.
    if (!WebPage().OwnFileFailed(local.status())) WebLog("marcas locais ilegíveis: " + local.status().description());
    return false;
  }
  // Copied before next is changed below, because both the deletion and the refresh after the
  // commit depend on the value from before the comparison.
  const std::int32_t direction = next.Pending[k];
  auto dates = next.ApplySyncList(kind, next.CompareLists(kind, *local, server->Pairs));
  DaoStatus stored;
  if (direction == 1 && !next.Lists.Delete.empty()) {
    // Keys the server lacks go here, with the dates, in one transaction; a
    // meter this program polls keeps its days and months.
    const ByteString deletes = next.Lists.Delete;
    // These dates replace the ones ApplySyncList returned, and the keys were copied beforehand
    // because this call works on the same session copy.
    dates = next.LocalDeletesDone(kind);
    stored = DeleteLocalKeys(target, kind, deletes, dates);
  } else {
    stored = StoreSyncDates(target, dates);
  }
  if (!stored) {
    WebLog(webrows::SyncListText(kind, webrows::kSyncKindWords) + " não aplicada: " + stored.description());
    return false;
  }
  web_ = std::move(next);
  if (kind == web::kKindMeasurements && target.WebFed && direction == 1) {
    // Days deleted here may have been the first or the last stored.
    if (auto period = StoredPeriod(target)) {
      storedStart_ = (*period)[0];
      storedEnd_ = (*period)[1];
    }
    // Everything from the first compared day onwards is dropped from the cache, not just the
    // deleted days.
    VarsCacheInvalidate({SyncDayFirst(static_cast<std::int32_t>(from)), std::numeric_limits<double>::max()});
  }
  return true;
}

// The reply must match the key at the front of the list. With no key at all, answer stays empty
// and the reply takes the same refusal path.
bool Unit_Vexor::WebMeasSettingsProcess(const ByteString& payload) {
  const auto key = web::HeadKey(web_.Lists.Get, web::kKindMeasSettings);
  const auto answer = key ? web::ParseMeasSettingsAnswer(payload, *key) : std::nullopt;
  if (!answer) {
    WebPage().EndKind(web::kKindMeasSettings,
                      "configurações de medição recebidas ilegíveis ou de outra data; recusadas.");
    return false;
  }
  web::WebSession next = Session();
  const auto dates = next.ApplyGet(web::kKindMeasSettings, answer->ServerDate, answer->Date);
  auto stored = StoreMeasSettingsAnswer(WebSessionTarget(), *answer, dates);
  if (!stored) {
    WebLog("configurações de medição recebidas não gravadas: " + stored.status().description());
    return false;
  }
  web_ = std::move(next);
  // The last row of the list: the simulation and every kept set read them again.
  if (dates && dates->SyncDate) {
    ParsCacheStale = true;
    currentVarsStale_ = true;
    // The range is unbounded on both sides, so values of every date are calculated anew. Rows
    // before the last one are stored without this work and without an event.
    VarsCacheInvalidate({-std::numeric_limits<double>::max(), std::numeric_limits<double>::max()});
    RaiseUnitEvent(ObjectEventCode::BillingStored, DatePair{answer->Date, *stored});
  }
  return true;
}

// Stores the day at the front of the get list. The day comes from the list, so a reply arriving
// with no key or mark waiting is dropped without ending the kind.
bool Unit_Vexor::WebMeasurementsProcess(const ByteString& payload) {
  const auto key = web::HeadKey(web_.Lists.Get, web::kKindMeasurements);
  if (!key || web_.Lists.Marks.size() < 2) return false;
  const auto day = static_cast<std::int32_t>(*key);
  const auto answer = web::ParseDayAnswer(payload);
  if (!answer) {
    WebPage().EndKind(web::kKindMeasurements,
                      websync::ReceivedRefusedText("medições recebidas", true, payload, web::kIntervalRecordSize));
    return false;
  }
  web::WebSession next = Session();
  // Read from web_, where the mark of this day is still in front, and not from the copy that
  // ApplyGet advances.
  const std::int32_t mark = GetU16BE(web_.Lists.Marks, 0);
  const auto dates =
      next.ApplyGet(web::kKindMeasurements, answer->ServerDate, web::ItemDateOfKey(web::kKindMeasurements, *key));
  VexorWebTarget target = WebSessionTarget();
  // The session as it was when the day was asked: its last get may end the restore.
  target.KeepHeld = web_.Restore.Active;
  if (DaoStatus s = StoreDayAnswer(target, day, mark, answer->Records, payload, dates); !s) {
    WebPage().PeriodNotStored(web::kKindMeasurements, s, "medições de " + webrows::SyncDayText(day) + " recusadas",
                              "medições recebidas não gravadas");
    return false;
  }
  web_ = std::move(next);
  WebPage().SayRefused(
      "medições de " + webrows::SyncDayText(day),
      webrows::RefusedStampsText(answer->Records.size(), [&](std::size_t r) { return answer->Records[r].Stamp; }));
  // An emptied table has no period at all.
  if (auto period = StoredPeriod(target)) {
    // The day just stored may lie outside the period known so far, so both ends are read again. If
    // no period comes back, the old ends stay.
    storedStart_ = (*period)[0];
    storedEnd_ = (*period)[1];
  }
  // The window covers the whole day, whichever records arrived, and serves both the cache and the
  // event.
  const DatePair window{SyncDayFirst(day), SyncDayLast(day)};
  VarsCacheInvalidate(window);
  RaiseUnitEvent(ObjectEventCode::RecordsStored, window);
  return true;
}

// Follows the course of the measurements handler with a month as the unit, but leaves the stored
// start and end alone.
bool Unit_Vexor::WebInterruptionsProcess(const ByteString& payload) {
  const auto key = web::HeadKey(web_.Lists.Get, web::kKindInterruptions);
  if (!key || web_.Lists.Marks.size() < 2) return false;
  const auto month = static_cast<std::int32_t>(*key);
  const auto answer = web::ParseMonthAnswer(payload);
  if (!answer) {
    WebPage().EndKind(web::kKindInterruptions, websync::ReceivedRefusedText("interrupções recebidas", true, payload,
                                                                            web::kInterruptionRecordSize));
    return false;
  }
  web::WebSession next = Session();
  const std::int32_t mark = GetU16BE(web_.Lists.Marks, 0);
  const auto dates =
      next.ApplyGet(web::kKindInterruptions, answer->ServerDate, web::ItemDateOfKey(web::kKindInterruptions, *key));
  VexorWebTarget target = WebSessionTarget();
  // Taken from web_, not from next: ApplyGet may already have changed the restore state in the
  // copy.
  target.KeepHeld = web_.Restore.Active;
  if (DaoStatus s = StoreMonthAnswer(target, month, mark, answer->Records, payload, dates); !s) {
    WebPage().PeriodNotStored(web::kKindInterruptions, s,
                              "interrupções de " + webrows::SyncMonthText(month) + " recusadas",
                              "interrupções recebidas não gravadas");
    return false;
  }
  web_ = std::move(next);
  WebPage().SayRefused(
      "interrupções de " + webrows::SyncMonthText(month),
      webrows::RefusedStampsText(answer->Records.size(), [&](std::size_t r) { return answer->Records[r].Start; }));
  // From the first to the last moment of the month, so cached values anywhere in it are dropped
  // before listeners are told.
  const DatePair window{SyncMonthFirst(month), SyncMonthLast(month)};
  VarsCacheInvalidate(window);
  RaiseUnitEvent(ObjectEventCode::RecordsStored, window);
  return true;
}

}  // namespace vexor
