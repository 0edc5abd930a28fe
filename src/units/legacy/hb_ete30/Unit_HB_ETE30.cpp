// The meter unit: identity, the stored period and last registers, polling
// through its three frames, and the measurement writer.
#include "units/legacy/hb_ete30/Unit_HB_ETE30.h"

#include <cmath>

#include "comm/modbus/ModbusRtu.h"
#include "platform/moduleFileIO.h"
#include "units/legacy/LegacyUnitCommon.h"

namespace vexor {

namespace {

inline constexpr std::uint8_t kFunction67 = 67;

// The fraction of a day serial, from 0 up to but not including 1: 45000.75 gives 0.75, which is
// 18:00.
double TimeOfDay(double date) { return date - std::floor(date); }

}  // namespace

const std::array<LegacyRequest, kHBETE30Steps>& HBETE30RequestTable() {
  // Static, so the returned reference stays valid after the call. Each row ends with the expected
  // answer length: 39 registers of 2 bytes plus address, function, byte count and a 2-byte CRC
  // make 83.
  static constexpr std::array<LegacyRequest, kHBETE30Steps> table{{
      {kModbusReadHolding, 100, 39, 83},
      {kFunction67, 0, 2, 9},
      {kModbusWriteMultiple, 127, 12, kModbusWriteAnswerLength},
  }};
  return table;
}

DaoStatus Unit_HB_ETE30::Id(const std::string& strNewValue) {
  id_ = strNewValue;
  return LegacyIdFolders(strNewValue, kUnitTypeHBETE30);
}

void Unit_HB_ETE30::Identification(const std::string& strNewValue) {
  identification_ = LegacyTrimSpaces(strNewValue);
}

void Unit_HB_ETE30::OutPeakStart(double dtmNewValue) { outPeakStart_ = TimeOfDay(dtmNewValue); }

void Unit_HB_ETE30::PeakStart(double dtmNewValue) { peakStart_ = TimeOfDay(dtmNewValue); }

void Unit_HB_ETE30::MemMassName(const std::string& strNewValue) {
  memMassName_ = strNewValue;
  // The reader fills a copy, so a failure part of the way through cannot leave the record with a
  // mix of old and new registers.
  HBETE30IntervalVars last = intervalVars_;
  memMassStatus_ = LegacyReadMemMass(
      memMassName_, startDate_, endDate_,
      [&last](const RowReader& row) {
        // The stored registers go to the Last fields; the present ones and the rest of the record
        // keep their values.
        last.LastDate = row.Date("Data");
        last.LastEpPlus = static_cast<float>(row.Double("Ep+"));
        last.LastEqPlus = static_cast<float>(row.Double("Eq+"));
        last.LastEpMinus = static_cast<float>(row.Double("Ep-"));
        last.LastEqMinus = static_cast<float>(row.Double("Eq-"));
      },
      false);
  // Copies back only after success; the failure itself stays in memMassStatus_.
  if (memMassStatus_.ok()) intervalVars_ = last;
}

NextMessage Unit_HB_ETE30::ConnGetNextMessage() {
  // The address is read from connPars_ on each call, so a change made by the owner applies from
  // the next frame.
  const LegacyPolling::Next next = polling_.NextMessage(connPars_.Address);
  return NextMessage{next.Message, next.ResponseLength, next.MessageDelay};
}

ResponseOutcome Unit_HB_ETE30::ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength,
                                                   bool Timeout) {
  (void)Timeout;  // a time-out arrives as a wrong length
  const LegacyPolling::Outcome o = polling_.ProcessResponse(Response, ResponseLength, connPars_.Address);
  ResponseOutcome out;
  out.Error = o.Error;
  out.Finished = o.Finished;
  return out;
}

DaoStatus Unit_HB_ETE30::SaveMeasurement() {
  const HBETE30IntervalVars& r = intervalVars_;
  // In the order of the record's Sum array, because the loop below pairs name and value by index.
  static const char* const kSums[kHBETE30Sums] = {"f",   "P1",  "P2",  "P3", "Q1", "Q2", "Q3", "S1", "S2", "S3",
                                                  "FP1", "FP2", "FP3", "V1", "V2", "V3", "I1", "I2", "I3", "In"};
  // One list serves both Min and Max, which share the same order; the suffix tells their columns
  // apart.
  static const char* const kExtremes[kHBETE30Extremes] = {"P",  "Q",  "S",  "FP", "f",  "V1",
                                                          "V2", "V3", "I1", "I2", "I3", "In"};
  DaoStatus s;
  // The sums are divided by the sample count: without samples there is no row.
  if (r.Samples < 1)
    s = DaoStatus(kDaoErrInvalidArgument, "Medição sem amostras: nenhuma linha foi gravada");
  else
    s = LegacyWriteMinuteRows(
        memMassName_, 1, [&](std::size_t) { return r.Date; },
        [&](std::size_t, RowWriter& w) {
          // Column names must be those of HBETE30MeasurementsTable(). The row's date is not set
          // here: it comes from the callback above.
          w.Set("Amostras", static_cast<float>(r.Samples));
          w.Set("Ep+", r.EpPlus);
          w.Set("Ep-", r.EpMinus);
          w.Set("Eq+", r.EqPlus);
          w.Set("Eq-", r.EqMinus);
          const char* means[] = {"P", "Q", "S", "FP"};
          for (std::size_t i = 0; i < 4; ++i) w.Set(means[i], r.Mean[i]);
          // Each stored value is the mean over the interval: a V1 sum of 690 over 3 samples is
          // written as 230. The check on Samples above keeps the divisor at 1 or more.
          for (std::size_t i = 0; i < kHBETE30Sums; ++i)
            w.Set(kSums[i], r.Sum[i] / static_cast<float>(r.Samples));
          for (std::size_t i = 0; i < kHBETE30Extremes; ++i) {
            w.Set(std::string(kExtremes[i]) + " min", r.Min[i]);
            w.Set(std::string(kExtremes[i]) + " max", r.Max[i]);
          }
        });
  // Reached by a refused record and by a failed write alike. The log's own result is dropped, so
  // the caller still receives the measurement's error.
  if (!s.ok())
    (void)WriteLog("HB-ETE30 " + id_ + ": medição não gravada em \"" + memMassName_ + "\". Erro " +
                   std::to_string(s.number()) + ": " + s.description());
  return s;
}

}  // namespace vexor
