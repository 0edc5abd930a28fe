// The analyser unit: identity, database summary, polling through the request
// table, and the measurement writer.
#include "units/legacy/cvm96/Unit_Circutor_CVM96.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/DaoDatabase.h"
#include "platform/SystemFolders.h"
#include "platform/moduleFileIO.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modUnit.h"

namespace vexor {

namespace {

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Minutes since day serial 0 of a stamp, seconds dropped; the time of day is
// read to the second so that 10:15:00 stored as 10:14:59.9999 stays 10:15.
std::int64_t MinuteOf(double date) {
  const double day = std::floor(date);
  const auto seconds = static_cast<std::int64_t>(std::llround((date - day) * 86400.0));
  return static_cast<std::int64_t>(day) * 1440 + seconds / 60;
}

const char* FaultText(CVM96AnswerFault f) {
  switch (f) {
    case CVM96AnswerFault::Exception: return "exceção";
    case CVM96AnswerFault::Function: return "função errada";
    case CVM96AnswerFault::ByteCount: return "contagem de bytes errada";
    default: return "";
  }
}

}  // namespace

NextMessage Unit_Circutor_CVM96::ConnGetNextMessage() {
  const CVM96Polling::Next next = polling_.NextMessage(connPars_.Address);
  return NextMessage{next.Message, next.ResponseLength, next.MessageDelay};
}

ResponseOutcome Unit_Circutor_CVM96::ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength,
                                                         bool Timeout) {
  (void)Timeout;  // a time-out arrives as a wrong length
  const CVM96Polling::Outcome o = polling_.ProcessResponse(Response, ResponseLength, connPars_.Address);
  // Only the faults a device makes on purpose are logged: the rest are line noise the counters show.
  if (o.Fault == CVM96AnswerFault::Exception || o.Fault == CVM96AnswerFault::Function ||
      o.Fault == CVM96AnswerFault::ByteCount) {
    std::string text = "Circutor-CVM96 " + id_ + ": resposta recusada no passo " + std::to_string(polling_.Step) +
                       " (" + FaultText(o.Fault);
    if (o.Fault == CVM96AnswerFault::Exception) text += " " + std::to_string(o.ExceptionCode);
    (void)WriteLog(text + ")");
  }
  ResponseOutcome out;
  out.Error = o.Error;
  out.Finished = o.Finished;
  return out;
}

vexor::VarsGraphPars& Unit_Circutor_CVM96::VarsGraphPars() {
  if (!graphPars_) graphPars_ = std::make_unique<vexor::VarsGraphPars>();
  return *graphPars_;
}

bool Unit_Circutor_CVM96::AccessLocked() const {
  const CVM96Permissions& p = permissions_;
  if (!webAccessEnabled_ || locked_) return true;
  if (p.ForcedSyncSettings == 1) return !(p.PermissionSettingsRead != 0 && autoSync_[0]);
  if (p.ForcedSyncSettings == 2) return !(p.PermissionSettingsWrite != 0 && autoSync_[0]);
  if (p.ForcedSyncData == 1) return !(p.PermissionDataRead != 0 && autoSync_[1]);
  if (p.ForcedSyncData == 2) return !(p.PermissionDataWrite != 0 && autoSync_[1]);
  if (connPars_.ConnType == ConnTypeWebServer)
    return !((p.PermissionSettingsRead != 0 && autoSync_[0]) || (p.PermissionDataRead != 0 && autoSync_[1]));
  if (intervalVars_.Date == 0) return true;
  return !((p.PermissionSettingsWrite != 0 && autoSync_[0]) || (p.PermissionDataWrite != 0 && autoSync_[1]));
}

DaoStatus Unit_Circutor_CVM96::Id(const std::string& strNewValue) {
  id_ = strNewValue;
  std::int32_t value = 0;
  const std::string t = Trim(strNewValue);
  const char* end = t.data() + t.size();
  const auto [ptr, ec] = std::from_chars(t.data(), end, value);
  if (t.empty() || ec != std::errc() || ptr != end)
    return DaoStatus(ec == std::errc::result_out_of_range ? kDaoErrOverflow : kDaoErrTypeMismatch,
                     "Identificador inválido: \"" + strNewValue + "\"");
  // A folder that cannot be made is reported by the exportation that needs it.
  (void)CreateExportationFolders(ExportFolder(), kUnitTypeCircutorCVM96, id_);
  return DaoStatus::Ok();
}

void Unit_Circutor_CVM96::Identification(const std::string& strNewValue) { identification_ = Trim(strNewValue); }

void Unit_Circutor_CVM96::MemMassName(const std::string& strNewValue) {
  memMassName_ = strNewValue;
  memMassStatus_ = DaoStatus::Ok();
  auto db = DaoDatabase::Open(memMassName_, DaoOpenOptions{false, true});
  if (!db) {
    memMassStatus_ = db.status();
    return;
  }
  {
    auto rs = OpenTable(*db, "Medições");
    if (!rs) {
      memMassStatus_ = rs.status();
      return;
    }
    if (!rs->Eof()) {
      const double first = RowReader(*rs).Date("Data");
      if (DaoStatus s = rs->MoveLast(); !s) {
        memMassStatus_ = s;
        return;
      }
      startDate_ = first;
      endDate_ = RowReader(*rs).Date("Data");
    }
  }
  // The log must be there with its index, although nothing of it is used.
  auto log = OpenTable(*db, "Log de conexão");
  if (!log) {
    memMassStatus_ = log.status();
    return;
  }
  if (DaoStatus s = log->MoveLast(); !s && s.number() != kDaoErrNoCurrentRecord) memMassStatus_ = s;
}

DaoStatus Unit_Circutor_CVM96::SaveMeasurement() {
  DaoStatus s = WriteMeasurementRow();
  if (!s.ok())
    (void)WriteLog("Circutor-CVM96 " + id_ + ": medição não gravada em \"" + memMassName_ + "\". Erro " +
                   std::to_string(s.number()) + ": " + s.description());
  return s;
}

DaoStatus Unit_Circutor_CVM96::WriteMeasurementRow() {
  const CVM96IntervalVars& r = intervalVars_;
  // Averages are sums over samples: without samples there is no row to write.
  if (!(r.Samples >= 1))
    return DaoStatus(kDaoErrInvalidArgument, "Medição sem amostras: nenhuma linha foi gravada");
  auto db = DaoDatabase::Open(memMassName_);
  if (!db) return db.status();
  auto rs = OpenTable(*db, "Medições");
  if (!rs) return rs.status();
  DaoTransaction trans(*db);
  if (DaoStatus s = trans.Begin(); !s) return s;

  const std::int64_t key = MinuteOf(r.Date);
  const double keyDate = static_cast<double>(key) / 1440.0;
  // MinuteOf reads to the nearest second: a stamp up to half a second before
  // the key still belongs to its minute.
  if (DaoStatus s = rs->Seek(DaoSeek::GreaterEqual, {keyDate - 0.5 / 86400.0}); !s) return s;
  bool edit = false;
  if (!rs->NoMatch()) {
    const double found = RowReader(*rs).Date("Data");
    edit = MinuteOf(found) == key;
  }
  if (DaoStatus s = edit ? rs->Edit() : rs->AddNew(); !s) return s;
  RowWriter w(*rs);
  w.Set("Data", r.Date);
  w.Set("Amostras", static_cast<long long>(std::nearbyint(r.Samples)));
  w.Set("Tot Ep", r.TotEp);
  w.Set("Tot Eq+", r.TotEqPlus);
  w.Set("Tot Eq-", r.TotEqMinus);
  for (std::size_t q = 0; q < kCVM96Quantities; ++q) {
    const std::string name(CVM96QuantityName(q));
    if (CVM96HasAverageField(q)) w.Set(name, r.Sum[q] / r.Samples);
    w.Set(name + " min", r.Min[q]);
    w.Set(name + " max", r.Max[q]);
  }
  if (!w.status().ok()) {
    rs->CancelUpdate();
    return w.status();
  }
  if (DaoStatus s = rs->Update(); !s) {
    rs->CancelUpdate();
    return s;
  }
  rs->Close();
  return trans.Commit();
}

}  // namespace vexor
