// The analyser's rows come from files other programs wrote: any stamps and
// totals must give interval records within the period, or a clean refusal
// that leaves the caller's arrays as they were.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/DaoDatabase.h"
#include "support/FuzzInput.h"
#include "support/ScratchDir.h"
#include "units/framework/modDatabase.h"
#include "units/legacy/cvm96/CVM96Readers.h"
#include "units/legacy/modUnit_Circutor_CVM96.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

// Input: the start (minutes from a base day, 16 bits) or, with bit 0 of the
// first byte, a raw double; the period in minutes (16 bits); then rows until
// the input ends: a step in seconds (16 bits, signed), "Tot Ep" and "Tot Eq+"
// as raw floats (four bytes each) and a value for "P1 max".
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Made once and kept open: each input's rows replace the last one's.
  static const std::string file = fuzz::ScratchDir("cvm96_readers_fuzz") + "/cvm96.mdb";
  static vexor::DaoDatabase kept = [] {
    if (!vexor::DatabaseCreate(file, vexor::GetCircutorCVM96DatabaseSchema()).ok()) std::abort();
    auto opened = vexor::DaoDatabase::Open(file);
    if (!opened) std::abort();
    return std::move(*opened);
  }();
  using namespace vexor;

  fuzz::FuzzInput in{data, size};
  const std::uint8_t choice = in.Byte();
  const double base = 46000;
  const double start =
      (choice & 1) != 0 ? in.Double() : base + static_cast<double>((in.Byte() << 8) | in.Byte()) / 1440;
  const double end = start + static_cast<double>((in.Byte() << 8) | in.Byte()) / 1440;
  auto single = [&] {
    const std::int32_t bits = in.Int32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  };
  {
    if (!kept.BeginTrans().ok()) std::abort();
    DaoResult<DaoRecordset> rs = kept.OpenRecordset("Medições");
    if (!rs.ok()) std::abort();
    for ((void)rs->MoveFirst(); !rs->Eof(); (void)rs->MoveNext()) (void)rs->Delete();
    double t = std::isfinite(start) ? start - 0.5 : base - 0.5;
    for (int rows = 0; in.n > 0 && rows < 2000; ++rows) {
      const auto step = static_cast<std::int16_t>((in.Byte() << 8) | in.Byte());
      t += static_cast<double>(step) / 86400;
      if (!rs->AddNew().ok()) std::abort();
      if (!rs->SetField("Data", DaoValue(t)).ok() || !rs->SetField("Tot Ep", DaoValue(single())).ok() ||
          !rs->SetField("Tot Eq+", DaoValue(single())).ok() || !rs->SetField("P1 max", DaoValue(single())).ok()) {
        rs->CancelUpdate();
        continue;
      }
      (void)rs->Update();  // a repeated stamp is refused
    }
    rs->Close();
    if (!kept.CommitTrans().ok()) std::abort();
  }

  std::vector<CVM96IntervalVars> vars(1);
  vars[0].Samples = -7;
  const DaoStatus s = CVM96ReadIntervals(file, start, end, vars);
  if (!s.ok()) {
    Check(vars.size() == 1 && vars[0].Samples == -7);
  } else {
    const std::int64_t n = CVM96IntervalNumber(end) - CVM96IntervalNumber(start) + 1;
    Check(static_cast<std::int64_t>(vars.size()) <= n);
    for (std::size_t i = 0; i < vars.size(); ++i) {
      Check(vars[i].Status == 0 || vars[i].Status == 2);
      if (i > 0) Check(vars[i].Date > vars[i - 1].Date);
    }
    std::vector<CVM96PeriodVars> period;
    CVM96ReducePeriod(vars, period);
    Check(period.size() == 1);
  }
  std::vector<SimulationVars0> sim(2);
  const DaoStatus s0 = CVM96ReadSimulationVars0(file, start, end, sim);
  Check(s0.ok() == s.ok());
  if (!s0.ok()) Check(sim.size() == 2);
  else Check(sim.size() == vars.size());
  return 0;
}
