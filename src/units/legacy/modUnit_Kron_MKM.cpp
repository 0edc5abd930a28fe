// Database layout of the Kron MKM meter.
#include "units/legacy/modUnit_Kron_MKM.h"

#include "units/legacy/modUnit_Circutor_CVM96.h"

namespace vexor {

// "Medições" comes to 88 fields: 2 for stamp and sample count, 20 present values and twice 33
// extremes. Withholding distortion leaves out the neutral current, the distortion totals and the
// harmonics.
DatabaseSchema GetKronMKMDatabaseSchema() {
  using T = SchemaType;
  DatabaseTableSchema m = MakeTable("Medições", {{"Data", T::Date}, {"Amostras", T::Long}});
  AddFields(m, {"Tot Ep+", "Tot Ep-", "Tot Eq+", "Tot Eq-", "f",   "P1",  "P2",  "P3", "Q1", "Q2",
                "Q3",      "Vf1",     "Vf2",     "Vf3",     "V12", "V23", "V31", "I1", "I2", "I3"},
            T::Single);
  AddExtremeFields(m, " min", false);
  AddExtremeFields(m, " max", false);
  return {ClassicMeterSettingsTable(), std::move(m), MakeUnitConnectionLogTable()};
}

}  // namespace vexor
