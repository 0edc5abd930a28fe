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

// Binds the analyser to the shared legacy code: requests and answers pass through the polling
// object with the unit's address, and refused answers are logged. Setting the database path reads
// its date range at once. The measurement writer turns the accumulated record into one row,
// dividing the sums by the sample count.
const char* FaultText(CVM96AnswerFault f) {
  switch (f) {
    case CVM96AnswerFault::Exception: return "exceção";
    case CVM96AnswerFault::Function: return "função errada";
    case CVM96AnswerFault::ByteCount: return "contagem de bytes errada";
    // Not reached from ConnProcessResponse, which asks only for the three faults above.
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
    // The code is added for exceptions alone, the one fault in which the device sends one.
    if (o.Fault == CVM96AnswerFault::Exception) text += " " + std::to_string(o.ExceptionCode);
    (void)WriteLog(text + ")");
  }
  // The transport gets only the error and finished flags; the kind of fault goes no further than
  // the log.
  ResponseOutcome out;
  out.Error = o.Error;
  out.Finished = o.Finished;
  return out;
}

vexor::VarsGraphPars& Unit_Circutor_CVM96::VarsGraphPars() {
  // Created on first use and kept by the unit, so the returned reference holds as long as the unit
  // does.
  if (!graphPars_) graphPars_ = std::make_unique<vexor::VarsGraphPars>();
  return *graphPars_;
}

bool Unit_Circutor_CVM96::AccessLocked() const {
  return LegacyAccessLocked(web_, connPars_.ConnType, intervalVars_.Date);
}

DaoStatus Unit_Circutor_CVM96::Id(const std::string& strNewValue) {
  // Stored before the folders are tried, so the new id stands even when the returned status is a
  // failure.
  id_ = strNewValue;
  return LegacyIdFolders(strNewValue, kUnitTypeCircutorCVM96);
}

void Unit_Circutor_CVM96::Identification(const std::string& strNewValue) {
  identification_ = LegacyTrimSpaces(strNewValue);
}

void Unit_Circutor_CVM96::MemMassName(const std::string& strNewValue) {
  memMassName_ = strNewValue;
  // The contract's setter returns nothing, so the status is kept for MemMassStatus(). The two
  // dates are passed to be updated in place.
  memMassStatus_ = LegacyReadMemMass(memMassName_, startDate_, endDate_);
}

DaoStatus Unit_Circutor_CVM96::SaveMeasurement() {
  // The sample test below is written as a negated comparison so that a NaN count is refused along
  // with 0.
  const CVM96IntervalVars& r = intervalVars_;
  DaoStatus s;
  // Averages are sums over samples: without samples there is no row to write.
  if (!(r.Samples >= 1))
    s = DaoStatus(kDaoErrInvalidArgument, "Medição sem amostras: nenhuma linha foi gravada");
  else
    s = LegacyWriteMinuteRows(
        memMassName_, 1, [&](std::size_t) { return r.Date; },
        [&](std::size_t, RowWriter& w) {
          // The count is rounded to a whole number for its field, while the averages below divide
          // by the unrounded value.
          w.Set("Amostras", static_cast<long long>(std::nearbyint(r.Samples)));
          w.Set("Tot Ep", r.TotEp);
          w.Set("Tot Eq+", r.TotEqPlus);
          w.Set("Tot Eq-", r.TotEqMinus);
          for (std::size_t q = 0; q < kCVM96Quantities; ++q) {
            const std::string name(CVM96QuantityName(q));
            // A Sum of 690 over 3 samples is stored as 230. Quantities without an average field
            // get only their two extremes, which are written undivided.
            if (CVM96HasAverageField(q)) w.Set(name, r.Sum[q] / r.Samples);
            w.Set(name + " min", r.Min[q]);
            w.Set(name + " max", r.Max[q]);
          }
        });
  // Covers both the refused record and a failed write. The result of the logging is dropped so
  // that the caller gets the status of the measurement itself.
  if (!s.ok())
    (void)WriteLog("Circutor-CVM96 " + id_ + ": medição não gravada em \"" + memMassName_ + "\". Erro " +
                   std::to_string(s.number()) + ": " + s.description());
  return s;
}

}  // namespace vexor
