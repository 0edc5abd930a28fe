// The registrar meter unit: contract members, events, settings and virtual members.
#include "units/vexor/Unit_Vexor.h"

#include <algorithm>

#include "common/CoerceBytes.h"
#include "common/CoerceTexts.h"
#include "common/Intervals.h"
#include "common/Timing.h"
#include "platform/SystemFolders.h"
#include "platform/moduleFileIO.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/LoadedUnits.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/modUnit.h"
#include "units/vexor/VexorDatabaseStorage.h"
#include "units/vexor/VexorExportation.h"
#include "units/vexor/VexorMemMass.h"
#include "units/vexor/VexorReportSource.h"
#include "units/vexor/VexorSettingsReader.h"
#include "units/vexor/modUnit_Vexor.h"
#include "units/websync/WebRestoreFile.h"
#include "units/websync/WebRows.h"

namespace vexor {

namespace {

// The numeric value of the leading digits of a text (0 when there are none).
std::int64_t LeadingNumber(const std::string& s) {
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

Unit_Vexor::Unit_Vexor() : database_(std::make_unique<VexorDatabaseStorage>(*this)) {}
Unit_Vexor::~Unit_Vexor() = default;

VexorUnitStorage& Unit_Vexor::Storage() { return storage_ != nullptr ? *storage_ : *database_; }

void Unit_Vexor::Identification(const std::string& name) { identification_ = TrimBlanks(name); }

void Unit_Vexor::Unit(std::int32_t Unit0, std::int32_t Unit1) { unit_ = {std::min(Unit0, 2), std::min(Unit1, 1)}; }

double Unit_Vexor::MemMassEndDate() const {
  if (!isVirtual_) return storedEnd_;
  bool first = true;
  for (const SubUnit& s : subUnits_) {
    if (s.MemberUnit == nullptr) continue;  // only while every unit is being discarded
    const double d = s.MemberUnit->MemMassEndDate();
    if (first || d > storedEnd_) storedEnd_ = d;
    first = false;
  }
  return storedEnd_;
}

double Unit_Vexor::MemMassStartDate() const {
  if (!isVirtual_) return storedStart_;
  // A member with no data yet (start 0) would pull the start back to 0.
  storedStart_ = 0;
  for (const SubUnit& s : subUnits_) {
    if (s.MemberUnit == nullptr) continue;
    const double d = s.MemberUnit->MemMassStartDate();
    if (d != 0 && (storedStart_ == 0 || d < storedStart_)) storedStart_ = d;
  }
  return storedStart_;
}

void Unit_Vexor::MemMassName(const std::string& strNewValue) {
  memMassName_ = strNewValue;
  memMassNameStatus_ = DaoStatus::Ok();
  if (isVirtual_) return;
  std::optional<std::array<double, 2>> period;
  std::optional<ConnLogRow> row;
  if (loading_ != nullptr && loading_->DatabasePath == strNewValue) {
    period = loading_->StoredPeriod;
    row = loading_->LastAccess;
  } else {
    period = Storage().MemMassGetStoredPeriod(*this);
    memMassNameStatus_ = Storage().ReadStatus();
    row = Storage().LastConnLogRow(*this);
    if (memMassNameStatus_.ok()) memMassNameStatus_ = Storage().ReadStatus();
  }
  if (period) {
    storedStart_ = (*period)[0];
    storedEnd_ = (*period)[1];
  }
  if (row) {
    connPars_.LastAccessDate = row->Data;
    connPars_.LastAccessSetupDuration = row->DurationSetup;
    connPars_.LastAccessTotalDuration = row->DurationTotal;
    connPars_.LastAccessResult = row->Resultado;
  }
  connPars_.NextAccess = CalcNextAccess(connPars_.LastAccessDate, connPars_.AccessMode, connPars_.AccessTime);
}

std::string Unit_Vexor::ConnGetProgressInfo() {
  if (ConnStatus() != ConnStatusConnected) return "-";
  return polling_.ProgressInfo();
}

bool Unit_Vexor::AddressRefused() const {
  // A virtual unit has no device of its own.
  if (isVirtual_ || cConnPars::ValidModbusAddress(connPars_.Address)) {
    loggedBadAddress_.reset();
    return false;
  }
  // Once per wrong value: a unit polled every few milliseconds must not flood the log.
  if (loggedBadAddress_ != connPars_.Address) {
    loggedBadAddress_ = connPars_.Address;
    // Diagnostics only: the pass ends either way.
    Log("Endereço Modbus inválido; a unidade não é lida.");
  }
  return true;
}

NextMessage Unit_Vexor::ConnGetNextMessage() {
  NextMessage m;
  // No request at all for a wrong address: a masked one would reach another device.
  if (!AddressRefused()) {
    if (auto next = polling_.Next(static_cast<std::uint8_t>(connPars_.Address))) m = std::move(*next);
  }
  RaiseUnitEvent(ObjectEventCode::ConnProgress);
  return m;
}

ResponseOutcome Unit_Vexor::ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength, bool) {
  if (!isVirtual_ && !cConnPars::ValidModbusAddress(connPars_.Address)) {
    // Nothing was sent: the pass ends at once and counts no exchange.
    ResponseOutcome out;
    out.Finished = true;
    out.PerformanceVarsLocked = true;
    return out;
  }
  const std::size_t length =
      std::min(Response.size(), static_cast<std::size_t>(std::max<std::int32_t>(ResponseLength, 0)));
  const VexorPollResult r =
      polling_.Process(std::string_view(Response).substr(0, length), static_cast<std::uint8_t>(connPars_.Address),
                       MemMassEndDate(), ElapsedMilliseconds(), Storage());
  if (r.Unsupported || r.IdMismatch) idMismatchRaised_ = true;
  if (r.Unsupported) {
    // Reported like another device: the main window locks and removes the unit.
    const std::string serial = VexorPolling::SixDigits(polling_.SerialNumber);
    RaiseUnitEvent(ObjectEventCode::IdMismatch,
                   TextPair{serial, serial + " (tipo " + std::to_string(polling_.UnitType) + ")"});
  }
  if (r.IdMismatch) RaiseUnitEvent(ObjectEventCode::IdMismatch, TextPair{(*r.IdMismatch)[0], (*r.IdMismatch)[1]});
  if (r.RecordsStored) {
    // Listeners of the data-stored event read the stored period: reloaded first.
    if (r.DataStored || (*r.RecordsStored)[1] > storedEnd_) {
      if (auto period = Storage().MemMassGetStoredPeriod(*this)) {
        storedStart_ = (*period)[0];
        storedEnd_ = (*period)[1];
      }
    }
    VarsCacheInvalidate(*r.RecordsStored);
  }
  if (r.DataStored) RaiseUnitEvent(ObjectEventCode::DataStored);
  if (r.RecordsStored) {
    RaiseUnitEvent(ObjectEventCode::RecordsStored, DatePair{(*r.RecordsStored)[0], (*r.RecordsStored)[1]});
  }
  if (r.CurrentValues) {
    currentVarsStale_ = true;
    RaiseUnitEvent(ObjectEventCode::CurrentValuesUpdated, *r.CurrentValues);
  }
  return r.Outcome;
}

void Unit_Vexor::MemMassSynchronize(const DatabaseProgress& PicBoxProgress, const std::string& PicBoxProgressCaption) {
  memMassSynchronizing_ = true;
  syncStatus_ = DatabaseSynchronize(memMassName_, GetVexorDatabaseSchema(UnitType() == -3), PicBoxProgress,
                                    PicBoxProgressCaption);
  memMassSynchronizing_ = false;
  // The database is left as it was on failure, so the dates in memory stay too.
  if (!syncStatus_.ok()) return;
  for (std::size_t i = 1; i < 5; ++i) {
    web_.LocalDates[i] = 0;
    web_.StartDates[i] = 0;
  }
  RaiseUnitEvent(ObjectEventCode::DataStored);
}

void Unit_Vexor::Terminate() {
  RaiseUnitEvent(ObjectEventCode::Terminate);
  // No queue may ask a unit that has ended for a request.
  WebLeaveQueues();
}

VarsSetView Unit_Vexor::Vars(std::int32_t VarsSet) {
  const std::vector<std::int32_t>* map = VexorVarsMap(VarsSet);
  if (map == nullptr) return {};
  if (VarsSet == -1) {
    if (currentVarsStale_) {
      currentVarsStale_ = false;
      CurrentVarsBuild();
    }
    return VarsSetView(*map, currentVars_, kCurrentVarsValues, currentVarsLoaded_);
  }
  if (VarsSet < 0 || VarsSet > 6) return {};
  const auto k = static_cast<std::size_t>(VarsSet);
  // The maps name one position more than a record has (the interruption
  // list of an interval, the reference power factor of a day): it reads as absent.
  const std::size_t length = VarsSet == 0   ? kSimulationVars0Values
                             : VarsSet == 5 ? kContractDayValues
                                            : kSimulationVars1Values;
  return VarsSetView(*map, varsSets_[k], length, varsLoaded_[k]);
}

void Unit_Vexor::FileRepaired(bool restoreOwed, bool generalLost) {
  webrows::RestartAfterRepair(memMassName_, id_, web_, restoreOwed, generalLost);
  // What the repair kept is read afresh: the stored period and every set.
  if (auto period = Storage().MemMassGetStoredPeriod(*this)) {
    storedStart_ = (*period)[0];
    storedEnd_ = (*period)[1];
  }
  VarsCacheInvalidate({-1e9, 1e9});
  varsLoaded_.fill(false);
  currentVarsStale_ = true;
}

bool Unit_Vexor::ConnPollable() const {
  if (isVirtual_ || idMismatchRaised_ || locked_ || polling_.Stopped()) return false;
  return !AddressRefused();
}

DaoStatus Unit_Vexor::MemMassUpdateConnSettings() { return vexor::MemMassUpdateConnSettings(memMassName_, connPars_); }

VexorExportationSource& Unit_Vexor::ExportationSource() {
  if (!exportationSource_) exportationSource_ = std::make_unique<VexorExportationSource>(*this);
  return *exportationSource_;
}

VexorReportSource& Unit_Vexor::ReportSource() {
  if (!reportSource_) reportSource_ = std::make_unique<VexorReportSource>(*this);
  return *reportSource_;
}

vexor::VarsGraphPars& Unit_Vexor::VarsGraphPars() {
  if (!varsGraphPars_) varsGraphPars_ = std::make_unique<vexor::VarsGraphPars>();
  return *varsGraphPars_;
}

void Unit_Vexor::SubUnitAdd(Unit_Vexor& member, std::int32_t Index, double K, bool Master) {
  if (!mEventHandler_) {
    mEventHandler_ =
        std::make_unique<EventHandler>([this](ObjectEventSource& src, std::int32_t code, const EventArgs& args) {
          mEventHandler_ObjectEvent(src, code, args);
        });
  }
  member.EventHandlerAdd(*mEventHandler_, EventGroupData);
  subUnits_.push_back(SubUnit{Index, K, Master, &member});
}

void Unit_Vexor::mEventHandler_ObjectEvent(ObjectEventSource& objSource, std::int32_t lngEvent, const EventArgs& args) {
  switch (lngEvent) {
    case ObjectEventCode::Terminate:
      for (SubUnit& s : subUnits_) {
        if (s.MemberUnit != nullptr && static_cast<ObjectEventSource*>(s.MemberUnit) == &objSource) {
          s.MemberUnit = nullptr;
          break;
        }
      }
      break;
    case ObjectEventCode::RecordsStored:
      if (const auto* period = std::get_if<DatePair>(&args)) VarsCacheInvalidate(*period);
      currentVarsStale_ = true;
      RaiseUnitEvent(lngEvent, args);
      break;
    case ObjectEventCode::CurrentValuesUpdated:
      currentVarsStale_ = true;
      RaiseUnitEvent(lngEvent, args);
      break;
    default: break;
  }
}

void Unit_Vexor::LoadGraphPars(const VexorSettingsRow& row) {
  vexor::VarsGraphPars& g = VarsGraphPars();
  g.RedimPars(2);
  for (std::int32_t i = 0; i < 3; ++i) {
    const auto k = static_cast<std::size_t>(i);
    g.Identification(i, "");
    SetQuantityGraphPars(g, i, row.CotaMinima[k], row.CotaMaxima[k], row.CasasDecimais[k], row.Unidade[k]);
  }
  // Power factors have no thousands.
  static constexpr const char* kPowerFactorFormats[] = {"0", "0.0", "0.00", "0.000"};
  g.Format(1, kPowerFactorFormats[row.CasasDecimais[1] & 3]);
  Ymin(row.CotaMinima[0], row.CotaMinima[1]);
  Ymax(row.CotaMaxima[0], row.CotaMaxima[1]);
  Unit(row.Unidade[0], row.Unidade[1]);
}

void Unit_Vexor::SettingsRead(std::shared_ptr<const UnitSettingsRead> read) {
  readAhead_ = std::dynamic_pointer_cast<const VexorLoadRead>(std::move(read));
}

bool Unit_Vexor::LoadSettings(const std::string& Id, const std::string&, std::uint8_t) {
  const std::shared_ptr<const VexorLoadRead> ahead = std::move(readAhead_);
  readAhead_.reset();
  if (Id.size() != 8 && Id.size() != 13) return LoadSettingsFrom(Id, std::nullopt, {}, {}, {});
  const bool isVirtual = Id.size() == 13;
  const std::string folder = DataFolder();
  const std::string path = folder + (isVirtual ? Id : Id.substr(0, 6)) + ".mdb";
  const auto failed = [this](const DaoStatus& status) {
    loadStatus_ = status;
    ParsCacheStale = true;
    return false;
  };
  // What was read ahead is taken only from this unit's own file, and only
  // while the unit database is its storage; otherwise one open for every
  // read of the load (opening reads the file's whole layout).
  std::optional<VexorLoadRead> own;
  const VexorLoadRead* read = nullptr;
  if (ahead && ahead->Id == Id && ahead->DatabasePath == path && storage_ == nullptr) {
    read = ahead.get();
  } else {
    auto db = DaoDatabase::Open(path);
    if (!db) return failed(db.status());
    auto r = ReadVexorLoad(*db, path, Id, storage_ == nullptr);
    if (!r) return failed(r.status());
    read = &own.emplace(std::move(*r));
  }
  // A meter names no other unit: only a virtual unit looks for its members.
  const std::vector<Unit_*> units = isVirtual ? LoadedUnitsNow() : std::vector<Unit_*>();
  struct Loading {
    const VexorLoadRead*& taken;
    ~Loading() { taken = nullptr; }
  } loading{loading_};
  // Storage set apart from the database answers for the stored period and last access itself.
  if (storage_ == nullptr) loading_ = read;
  if (!LoadSettingsFrom(Id, read->Row, read->Members, units, folder)) return false;
  if (!memMassNameStatus_.ok()) {
    // A database that cannot give its stored period or last access is not
    // taken for one that has none.
    loadStatus_ = memMassNameStatus_;
    return false;
  }
  // A folder that cannot be made is reported by the exportation that needs it.
  (void)MakeExportationFolders(UnitType(), Id);
  return true;
}

bool Unit_Vexor::LoadSettingsFrom(const std::string& Id, const std::optional<VexorSettingsRow>& row,
                                  const std::vector<VexorMemberRow>& members, const std::vector<Unit_*>& units,
                                  const std::string& dataFolder) {
  ParsCacheStale = true;
  idMismatchRaised_ = false;
  if (Id.size() == 8) {
    isVirtual_ = false;
    polling_.UnitType = 3;
    if (!row) return false;
    id_ = Id;
    polling_.SerialNumber = LeadingNumber(Id.substr(0, 6));
    polling_.MeterNumber = static_cast<std::int32_t>(LeadingNumber(Id.substr(7, 1)));
    polling_.BlockMeter = row->LowestMeter >= 1 && row->LowestMeter <= 4 ? row->LowestMeter : 1;
    webClientId_ = UnitWebClientId(polling_.UnitType, Id);
    key_ = UnitKey(polling_.UnitType, Id);
    tabIndex_ = row->Indice & 32767;
    onLine_ = row->Enabled;
    identification_ = row->Identification;
    Protocol(row->Protocolo);
    connPars_.AccessMode = row->AccessMode;
    connPars_.AccessTime = row->AccessTime;
    connPars_.Address = cConnPars::ModbusAddressFromStored(row->Address);
    connPars_.Baudrate = ValidateBaudRate(row->Baudrate, 115200);
    connPars_.ConnType = row->ConnType;
    connPars_.Delay = row->Delay & 2147483647;
    connPars_.IpAddress = TrimBlanks(row->IpAddress);
    connPars_.PhoneNumber = row->PhoneNumber;
    // A TCP port above 32767 stays itself instead of folding onto another port.
    connPars_.Port = cConnPars::PortFromStored(row->Port);
    connPars_.SilentInterval = row->SilentInterval;
    connPars_.StopBit = 1;
    connPars_.Timeout = row->Timeout & 2147483647;
    connPars_.Delay = std::min(connPars_.Delay, cConnPars::kMaxDelayMs);
    connPars_.Timeout = std::min(connPars_.Timeout, cConnPars::kMaxTimeoutMs);
    polling_.MemMassFullReading = row->LeituraCompleta;
    MemMassName(dataFolder + Id.substr(0, 6) + ".mdb");
    LoadGraphPars(*row);
    web_.AutoSync = row->AutoSincronismo;
    web_.LocalDates = row->Sincronismo;
    web_.StartDates = row->InicioDeSincronizacao;
    web_.StartDates[0] = 0;
    return true;
  }
  if (Id.size() == 13) {
    isVirtual_ = true;
    polling_.UnitType = -3;
    if (!row) return false;
    id_ = Id;
    polling_.SerialNumber = 0;
    polling_.MeterNumber = 0;
    key_ = UnitKey(polling_.UnitType, Id);
    tabIndex_ = row->Indice & 32767;
    identification_ = row->Identification;
    MemMassName(dataFolder + Id + ".mdb");
    LoadGraphPars(*row);
    for (const VexorMemberRow& m : members) {
      for (Unit_* u : units) {
        if (u == nullptr || u->Key() != m.Id) continue;
        // Only registrar meters can be members.
        if (auto* v = dynamic_cast<Unit_Vexor*>(u)) SubUnitAdd(*v, m.Indice, m.K, m.Master);
        break;
      }
    }
    return true;
  }
  return false;
}

}  // namespace vexor
