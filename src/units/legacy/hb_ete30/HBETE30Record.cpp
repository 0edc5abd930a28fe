// Field numbers and "Medições" of the meter's record.
#include "units/legacy/hb_ete30/HBETE30Record.h"

namespace vexor {

// Fields 1 to 11 are single members with a case each; from 12 on the number falls in the range of
// one array.
double HBETE30Field(const HBETE30IntervalVars& r, int n) {
  const auto f = [](float v) { return static_cast<double>(v); };
  switch (n) {
    case 1: return r.Date;
    case 2: return r.LastDate;
    case 3: return r.Samples;
    case 4: return f(r.EpPlus);
    case 5: return f(r.LastEpPlus);
    case 6: return f(r.EpMinus);
    case 7: return f(r.LastEpMinus);
    case 8: return f(r.EqPlus);
    case 9: return f(r.LastEqPlus);
    case 10: return f(r.EqMinus);
    case 11: return f(r.LastEqMinus);
    default: break;
  }
  // Subtracts the block's first number to get the index: field 45 gives 45 - 32 = 13 in Sum, which
  // is V1. The index is not checked, so each range below must match its array's size.
  const auto at = [&](const auto& a, int first) { return f(a[static_cast<std::size_t>(n - first)]); };
  if (n >= 12 && n <= 15) return at(r.Energies, 12);
  if (n >= 16 && n <= 20) return at(r.Now, 16);
  if (n >= 21 && n <= 27) return at(r.NowPhases, 21);
  if (n >= 28 && n <= 31) return at(r.Mean, 28);
  if (n >= 32 && n <= 51) return at(r.Sum, 32);
  if (n >= 52 && n <= 63) return at(r.Min, 52);
  if (n >= 64 && n <= 75) return at(r.Max, 64);
  return 0;
}

DatabaseTableSchema HBETE30MeasurementsTable() {
  using T = SchemaType;
  DatabaseTableSchema m = MakeTable("Medições", {{"Data", T::Date}, {"Amostras", T::Single}});
  // Four registers, four means and the 20 averaged sums. SaveMeasurement sets these columns by
  // name, so a renamed column must change there too.
  AddFields(m, {"Ep+", "Ep-", "Eq+", "Eq-", "P",  "Q",  "S",  "FP", "f",  "P1", "P2", "P3", "Q1", "Q2",
                "Q3",  "S1",  "S2",  "S3",  "FP1", "FP2", "FP3", "V1", "V2", "V3", "I1", "I2", "I3", "In"},
            T::Single);
  // Adds 24 columns, the 12 minima before the 12 maxima, named like "P min".
  for (const char* suffix : {" min", " max"})
    for (const char* q : {"P", "Q", "S", "FP", "f", "V1", "V2", "V3", "I1", "I2", "I3", "In"})
      AddField(m, std::string(q) + suffix, T::Single);
  return m;
}

}  // namespace vexor
