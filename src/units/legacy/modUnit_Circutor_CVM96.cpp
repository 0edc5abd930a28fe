// Database layout of the Circutor CVM96 analyser and the classic meters' settings table.
#include "units/legacy/modUnit_Circutor_CVM96.h"

#include <string>

#include "units/framework/UnitSettingsSchema.h"

namespace vexor {

namespace {

using T = SchemaType;

// Adds 45 Single fields, 15 for each of three phases, with the phase before the dash and the order
// after it: phase 2, order 7 and suffix " min" give "DHi2-7 min". An empty suffix gives the plain
// names.
void AddHarmonics(DatabaseTableSchema& t, const std::string& suffix) {
  for (int phase = 1; phase <= 3; ++phase)
    for (int h = 1; h <= 15; ++h)
      AddField(t, "DHi" + std::to_string(phase) + "-" + std::to_string(h) + suffix, T::Single);
}

// Each name is joined to the suffix as it stands, so the space in " min" has to come from the
// caller.
void AddWithSuffix(DatabaseTableSchema& t, std::initializer_list<const char*> names, const std::string& suffix) {
  for (const char* n : names) AddField(t, n + suffix, T::Single);
}

}  // namespace

// Fields are appended to the general meter settings table, so the order of these calls is the
// order of the columns.
DatabaseTableSchema ClassicMeterSettingsTable() {
  DatabaseTableSchema t = MakeMeterSettingsTable();
  AddElectricalMeterFields(t);
  AddSyncFields(t,
                {"Sincronismo - configurações gerais", "Sincronismo - medições", "Início de sincronização - medições"},
                SyncDates::Kept);
  return t;
}

// Adds 33 fields without distortion and 85 with it: 9 totals and 24 phase values, then 7 current
// and distortion fields and 45 harmonics. The suffix must differ between calls on one table, or
// the names would repeat.
void AddExtremeFields(DatabaseTableSchema& t, const char* suffix, bool withDistortion) {
  const std::string s = suffix;
  AddWithSuffix(t, {"P", "Q", "S", "FP", "Corr", "Vf", "V", "I", "f"}, s);
  AddWithSuffix(t, {"P1",    "P2",    "P3",    "Q1",  "Q2",  "Q3",  "S1",  "S2",  "S3",  "FP1", "FP2", "FP3",
                    "Corr1", "Corr2", "Corr3", "Vf1", "Vf2", "Vf3", "V12", "V23", "V31", "I1",  "I2",  "I3"},
                s);
  if (!withDistortion) return;
  AddWithSuffix(t, {"In", "DHTv1", "DHTv2", "DHTv3", "DHTi1", "DHTi2", "DHTi3"}, s);
  AddHarmonics(t, s);
}

// The 243 fields of "Medições" are 2 for stamp and sample count, 26 present values, 45 harmonics
// and twice 85 extremes.
DatabaseSchema GetCircutorCVM96DatabaseSchema() {
  DatabaseTableSchema m = MakeTable("Medições", {{"Data", T::Date}, {"Amostras", T::Long}});
  AddFields(
      m, {"Tot Ep", "Tot Eq+", "Tot Eq-", "f",  "P1", "P2", "P3", "Q1",    "Q2",    "Q3",    "Vf1",   "Vf2",   "Vf3",
          "V12",    "V23",     "V31",     "I1", "I2", "I3", "In", "DHTv1", "DHTv2", "DHTv3", "DHTi1", "DHTi2", "DHTi3"},
      T::Single);
  AddHarmonics(m, "");
  AddExtremeFields(m, " min", true);
  AddExtremeFields(m, " max", true);
  return {ClassicMeterSettingsTable(), std::move(m), MakeUnitConnectionLogTable()};
}

}  // namespace vexor
