// Database layout of the Yokogawa 2480D meter.
#include "units/legacy/modUnit_Yokogawa_2480D.h"

#include "units/legacy/modUnit_Circutor_CVM96.h"

namespace vexor {

// The extremes are spelled out because AddExtremeFields would also add P, Q, S, FP and Corr by
// phase, 15 names that this table does not have. That leaves 18 fields per extreme instead of 33.
// With 11 present values and the stamp and sample count, "Medições" has 49 fields.
DatabaseSchema GetYokogawa2480DDatabaseSchema() {
  using T = SchemaType;
  DatabaseTableSchema m = MakeTable("Medições", {{"Data", T::Date}, {"Amostras", T::Long}});
  // A field added to one extreme here needs its twin added by hand to the other, since no shared
  // helper keeps the " min" and " max" lists alike.
  AddFields(
      m, {"Tot Ep+", "Tot Ep-", "Tot Eq+", "Tot Eq-",  "f",       "Vf1",      "Vf2",    "Vf3",    "I1",      "I2",
          "I3",      "P min",   "Q min",   "S min",    "FP min",  "Corr min", "Vf min", "V min",  "I min",   "f min",
          "Vf1 min", "Vf2 min", "Vf3 min", "V12 min",  "V23 min", "V31 min",  "I1 min", "I2 min", "I3 min",  "P max",
          "Q max",   "S max",   "FP max",  "Corr max", "Vf max",  "V max",    "I max",  "f max",  "Vf1 max", "Vf2 max",
          "Vf3 max", "V12 max", "V23 max", "V31 max",  "I1 max",  "I2 max",   "I3 max"},
      T::Single);
  return {ClassicMeterSettingsTable(), std::move(m), MakeUnitConnectionLogTable()};
}

}  // namespace vexor
