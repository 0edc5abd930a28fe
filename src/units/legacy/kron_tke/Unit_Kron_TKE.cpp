// The Kron TKE transducer: its two requests, the answer check with the
// identity test, the reading writer, the interval and day caches and the
// consumption between two dates.
#include "units/legacy/kron_tke/Unit_Kron_TKE.h"

#include <charconv>
#include <cmath>

#include "common/DaySerial.h"
#include "common/moduleCRC16.h"
#include "platform/DaoDatabase.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/UnitTypes.h"
#include "units/legacy/LegacyUnitCommon.h"

namespace vexor {

namespace {

constexpr std::uint8_t kIdentityFunction = 118;
constexpr std::int32_t kIdentityAnswerLength = 13;
constexpr std::int32_t kEnergyAnswerLength = 9;
constexpr std::int64_t kSecondsPerDay = 86400;
// Intervals are named by the reading that closes them, 7 min 30 s either side of the quarter hour.
constexpr std::int64_t kHalfInterval = 450;
// The longest gap between two readings that still closes an interval: 15 min 59 s.
constexpr std::int64_t kLongestGap = 15 * 60 + 59;
constexpr double kHalfSecond = 0.5 / 86400.0;

std::int64_t SecondOfDay(double date) {
  const double t = date - std::floor(date);
  return std::llround(t * 86400.0) % kSecondsPerDay;
}

// Whether the time of day `t` falls in the window of `length` seconds that
// starts at `start`, the window running on past midnight.
bool InWindow(std::int64_t t, std::int64_t start, std::int64_t length) {
  const std::int64_t offset = ((t - start) % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
  return offset < length;
}

ByteString WithCrc(ByteString frame) {
  frame += Crc16ModbusString(frame);
  return frame;
}

DaoResult<DaoRecordset> OpenReadings(DaoDatabase& db) {
  auto rs = OpenTable(db, "Medições");
  if (!rs && rs.status().number() == kDaoErrTableNotFound)
    return DaoStatus(kDaoErrTableNotFound, "O banco de dados \"" + db.Name() + "\" não tem a tabela \"Medições\"");
  return rs;
}

}  // namespace

std::int32_t KronTKEPost(double date, double OutPeakStart, double PeakStart) {
  const std::int64_t t = SecondOfDay(date);
  if (InWindow(t, SecondOfDay(OutPeakStart) + kHalfInterval, 6 * 3600)) return kKronTKEPostFPC;
  if (InWindow(t, SecondOfDay(PeakStart) + kHalfInterval, 3 * 3600)) return kKronTKEPostP;
  return kKronTKEPostFPI;
}

DaoStatus Unit_Kron_TKE::Id(const std::string& strNewValue) {
  id_ = strNewValue;
  DaoStatus s = LegacyIdFolders(strNewValue, kUnitTypeKronTKE);
  idValid_ = s.ok();
  if (idValid_) {
    const std::string t = LegacyTrimSpaces(strNewValue);
    (void)std::from_chars(t.data(), t.data() + t.size(), idNumber_);
  }
  return s;
}

DaoStatus Unit_Kron_TKE::MemMassName(const std::string& strNewValue) {
  memMassName_ = strNewValue;
  return MemMassReadDates();
}

DaoStatus Unit_Kron_TKE::MemMassReadDates() {
  return LegacyReadMemMass(
      memMassName_, startDate_, endDate_,
      [this](const RowReader& last) {
        vars_.LastDate = last.Date("Data");
        vars_.LastEp = static_cast<float>(last.Double("Ep+"));
      },
      false);
}

void Unit_Kron_TKE::OutPeakStart(double dtmNewValue) { outPeakStart_ = dtmNewValue - std::floor(dtmNewValue); }

void Unit_Kron_TKE::PeakStart(double dtmNewValue) { peakStart_ = dtmNewValue - std::floor(dtmNewValue); }

bool Unit_Kron_TKE::Address(std::int32_t value) {
  // 0 is a broadcast and a byte holds no more than 255.
  if (value < 1 || value > 255) return false;
  address_ = value;
  return true;
}

void Unit_Kron_TKE::BuildRequests() {
  // Frames follow the settings: a new Id or address is confirmed again
  // through the identity request before any energy read.
  if (builtIdValid_ == idValid_ && builtId_ == idNumber_ && builtAddress_ == address_) return;
  builtIdValid_ = idValid_;
  builtId_ = idNumber_;
  builtAddress_ = address_;
  step_ = 0;
  errorCount_ = 0;
  mismatchReported_ = false;
  requests_[0].clear();
  requests_[1].clear();
  // The serial is four bytes, so a negative number is no serial.
  if (!idValid_ || idNumber_ < 0 || address_ < 1 || address_ > 255) return;
  ByteString identity;
  PutU8(identity, 0);  // every transducer hears it; only the one with this serial answers
  PutU8(identity, kIdentityFunction);
  PutU32BE(identity, static_cast<std::uint32_t>(idNumber_));
  requests_[0] = WithCrc(std::move(identity));
  ByteString energy;
  PutU8(energy, static_cast<std::uint8_t>(address_));
  PutU8(energy, 4);
  PutU16BE(energy, 20);
  PutU16BE(energy, 2);
  requests_[1] = WithCrc(std::move(energy));
}

KronTKERequest Unit_Kron_TKE::GetNextRequest() {
  BuildRequests();
  if (step_ != 0) return {requests_[1], requests_[1].empty() ? 0 : kEnergyAnswerLength};
  return {requests_[0], requests_[0].empty() ? 0 : kIdentityAnswerLength};
}

KronTKEVerdict Unit_Kron_TKE::ProcessResponse(std::string_view Data) {
  KronTKEVerdict v;
  // Without a valid Id and address nothing was asked: no answer can be ours.
  BuildRequests();
  if (requests_[0].empty()) {
    v.MessageCorrupted = true;
    return v;
  }
  const std::size_t expected = step_ != 0 ? kEnergyAnswerLength : kIdentityAnswerLength;
  if (Data.size() != expected || Crc16Modbus(Data) != 0) {
    v.MessageCorrupted = true;
    if (++errorCount_ >= 3)
      errorCount_ = 0;
    else
      v.ProcessFinished = false;
    return v;
  }
  errorCount_ = 0;
  // The energy answer is accepted; what its registers mean is the owner's.
  if (step_ != 0) return v;
  const std::int32_t found = ByteAt(Data, 1);
  if (found == address_) {
    step_ = 1;
    mismatchReported_ = false;
    v.ProcessFinished = false;
    return v;
  }
  // The same wrong answer at every exchange is one fault: told once until the
  // transducer answers from its address again.
  if (vruManager_ && !mismatchReported_) {
    mismatchReported_ = true;
    vruManager_->RaiseKronTKEIdMismatch(idNumber_, address_, found);
  }
  return v;
}

DaoStatus Unit_Kron_TKE::GetIntervals(double StartDate, double EndDate, std::vector<KronTKEInterval>& intervals) const {
  std::vector<KronTKEInterval> out;
  auto db = DaoDatabase::Open(memMassName_, DaoOpenOptions{false, true});
  if (!db) return db.status();
  auto rs = OpenReadings(*db);
  if (!rs) return rs.status();
  double prevDate = 0;
  float prevEp = 0;
  if (DaoStatus s = rs->Seek(DaoSeek::Less, {StartDate - kHalfSecond}); !s) return s;
  if (!rs->NoMatch()) {
    prevDate = RowReader(*rs).Date("Data");
    prevEp = static_cast<float>(RowReader(*rs).Double("Ep+"));
    if (DaoStatus s = rs->MoveNext(); !s) return s;
  } else if (DaoStatus s = rs->Seek(DaoSeek::GreaterEqual, {StartDate - kHalfSecond}); !s) {
    return s;
  }
  while (!rs->Eof()) {
    const double data = RowReader(*rs).Date("Data");
    if (CompareSeconds(data, EndDate) > 0) break;
    const float ep = static_cast<float>(RowReader(*rs).Double("Ep+"));
    const std::int64_t gap = SerialToSeconds(data) - SerialToSeconds(prevDate);
    if (prevDate != 0 && gap > 0 && gap <= kLongestGap) {
      KronTKEInterval i;
      i.Data = data;
      i.Et = ep;
      i.E = ep - prevEp;
      i.P = static_cast<float>(static_cast<double>(i.E) / (static_cast<double>(gap) / 3600.0));
      i.Posto = KronTKEPost(data, outPeakStart_, peakStart_);
      out.push_back(i);
    }
    prevDate = data;
    prevEp = ep;
    if (DaoStatus s = rs->MoveNext(); !s) return s;
  }
  intervals = std::move(out);
  return DaoStatus::Ok();
}

DaoStatus Unit_Kron_TKE::CacheAddDataTo(double dtmDate, bool ForceUpdate) {
  const double day = std::floor(dtmDate);
  auto db = DaoDatabase::Open(cacheFileName_);
  if (!db) return db.status();
  auto days = OpenTable(*db, "Cache 2a");
  if (!days) return days.status();
  if (DaoStatus s = days->Seek(DaoSeek::Equal, {day}); !s) return s;
  const bool cached = !days->NoMatch();
  if (cached && !ForceUpdate) return DaoStatus::Ok();

  const double start = day + static_cast<double>(kHalfInterval) / 86400.0;
  const double end = day + 1 + static_cast<double>(kHalfInterval - 1) / 86400.0;
  std::vector<KronTKEInterval> intervals;
  if (DaoStatus s = GetIntervals(start, end, intervals); !s) return s;
  if (intervals.empty()) return DaoStatus::Ok();

  float sum[3] = {0, 0, 0};
  float pmax[3] = {0, 0, 0};
  double pmaxDate[3] = {0, 0, 0};
  for (const KronTKEInterval& i : intervals) {
    const auto p = static_cast<std::size_t>(i.Posto);
    sum[p] += i.E;
    // A tie keeps the earlier interval.
    if (!(pmax[p] >= i.P)) {
      pmax[p] = i.P;
      pmaxDate[p] = i.Data;
    }
  }

  auto rows = OpenTable(*db, "Cache 1a");
  if (!rows) return rows.status();
  // The day's rows are replaced whole or not at all.
  DaoTransaction trans(*db);
  if (DaoStatus s = trans.Begin(); !s) return s;
  if (DaoStatus s = days->Seek(DaoSeek::Equal, {day}); !s) return s;
  if (!days->NoMatch())
    if (DaoStatus s = days->Delete(); !s) return s;
  if (DaoStatus s = rows->Seek(DaoSeek::GreaterEqual, {start - kHalfSecond}); !s) return s;
  while (!rows->Eof() && CompareSeconds(RowReader(*rows).Date("Data"), end) <= 0) {
    if (DaoStatus s = rows->Delete(); !s) return s;
    if (DaoStatus s = rows->MoveNext(); !s) return s;
  }

  if (DaoStatus s = days->AddNew(); !s) return s;
  RowWriter w(*days);
  w.Set("Data", day);
  w.Set("Ep P", sum[kKronTKEPostP]);
  w.Set("Ep FPI", sum[kKronTKEPostFPI]);
  w.Set("Ep FPC", sum[kKronTKEPostFPC]);
  w.Set("Pmax P", pmax[kKronTKEPostP]);
  w.Set("Pmax FPI", pmax[kKronTKEPostFPI]);
  w.Set("Pmax FPC", pmax[kKronTKEPostFPC]);
  w.Set("PmaxDate P", pmaxDate[kKronTKEPostP]);
  w.Set("PmaxDate FPI", pmaxDate[kKronTKEPostFPI]);
  w.Set("PmaxDate FPC", pmaxDate[kKronTKEPostFPC]);
  if (!w.status()) return w.status();
  if (DaoStatus s = days->Update(); !s) return s;

  for (const KronTKEInterval& i : intervals) {
    if (DaoStatus s = rows->AddNew(); !s) return s;
    RowWriter r(*rows);
    r.Set("Data", i.Data);
    r.Set("Et", i.Et);
    r.Set("E", i.E);
    r.Set("P", i.P);
    r.Set("Posto", i.Posto);
    if (!r.status()) return r.status();
    if (DaoStatus s = rows->Update(); !s) return s;
  }
  days->Close();
  rows->Close();
  return trans.Commit();
}

DaoStatus Unit_Kron_TKE::GetEnergyConsuption(double& StartDate, double& EndDate, float& StartEp, float& EndEp) const {
  auto db = DaoDatabase::Open(memMassName_, DaoOpenOptions{false, true});
  if (!db) return db.status();
  auto rs = OpenReadings(*db);
  if (!rs) return rs.status();
  // The quarter hour nearest the date (a half to the even one), named by its reading 7 min 30 s later.
  const auto key = [](double date) {
    const double day = std::floor(date);
    const double n = std::nearbyint(static_cast<double>(SecondOfDay(date)) / 900.0);
    return day + (n * 900.0 + static_cast<double>(kHalfInterval)) / 86400.0;
  };
  const auto find = [&rs](double k, double& date, float& ep) -> DaoStatus {
    if (DaoStatus s = rs->Seek(DaoSeek::LessEqual, {k + kHalfSecond}); !s) return s;
    if (rs->NoMatch()) {
      if (DaoStatus s = rs->MoveFirst(); !s && s.number() != kDaoErrNoCurrentRecord) return s;
      if (rs->Eof()) {
        date = k;
        ep = 0;
        return DaoStatus::Ok();
      }
    }
    date = RowReader(*rs).Date("Data");
    ep = static_cast<float>(RowReader(*rs).Double("Ep+"));
    return DaoStatus::Ok();
  };
  double startDate = 0;
  double endDate = 0;
  float startEp = 0;
  float endEp = 0;
  if (DaoStatus s = find(key(StartDate), startDate, startEp); !s) return s;
  if (DaoStatus s = find(key(EndDate), endDate, endEp); !s) return s;
  StartDate = startDate;
  EndDate = endDate;
  StartEp = startEp;
  EndEp = endEp;
  return DaoStatus::Ok();
}

DaoStatus Unit_Kron_TKE::SaveMeasurement() {
  return LegacyWriteMinuteRows(
      memMassName_, 1, [this](std::size_t) { return vars_.Date; },
      [this](std::size_t, RowWriter& w) { w.Set("Ep+", vars_.Ep); });
}

}  // namespace vexor
