// The rows of a meter's "Medições" come from the device and the central
// server: any table must give a period record of the period's size, or a
// clean refusal, never a crash; a rising totaliser's intervals add up to its
// readings.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/DaoTableDef.h"
#include "support/FuzzInput.h"
#include "support/ScratchDir.h"
#include "units/framework/ReadPeriodReadings.h"

namespace {

// One database for the whole run: each input writes its rows inside a
// transaction that is rolled back once they were read.
vexor::DaoDatabase& Database() {
  static vexor::DaoDatabase db = [] {
    using namespace vexor;
    DaoResult<DaoDatabase> made = DaoDatabase::Create(fuzz::ScratchDir("period_readings_fuzz") + "/meter.mdb");
    if (!made.ok()) std::abort();
    // Not required: a file another program wrote may hold null readings.
    DaoTableDef def;
    def.name = "Medições";
    def.fields = {DaoFieldDef("Data", DaoType::Date), DaoFieldDef("Tot Ep+", DaoType::Double)};
    def.fields[1].required = false;
    if (!made->CreateTable(def).ok()) std::abort();
    return std::move(*made);
  }();
  return db;
}

}  // namespace

// Input: a choice byte (bits 0-1 the roll-over: none, 1e8, a raw double,
// -1; bit 2 a raw start date), the start (minutes, 16 bits, or 8 raw bytes),
// the period in minutes (16 bits, may be 0 or off the marks), then rows
// until the input ends: a step in seconds (16 bits, signed), a kind byte
// (0 null, 1 a raw double, 2 a drop, else a rise of that many Wh) and, for
// kind 1, eight bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexor;
  DaoDatabase& db = Database();
  DaoTransaction rows(db);
  if (!rows.Begin().ok()) std::abort();

  fuzz::FuzzInput in{data, size};
  const std::uint8_t choice = in.Byte();
  double rollOver = 0;
  switch (choice & 3) {
    case 1: rollOver = 1e8; break;
    case 2: rollOver = in.Double(); break;
    case 3: rollOver = -1; break;
    default: break;
  }
  const double base = 46000;
  const double start =
      (choice & 4) != 0 ? in.Double() : base + static_cast<double>((in.Byte() << 8) | in.Byte()) / 1440;
  const double minutes = static_cast<double>((in.Byte() << 8) | in.Byte());
  const double end = start + minutes / 1440;

  bool plain = (choice & 3) == 0 || (choice & 3) == 3;  // readings only rise, whole, no roll-over
  {
    DaoResult<DaoRecordset> rs = db.OpenRecordset("Medições");
    if (!rs.ok()) std::abort();
    double t = std::isfinite(start) ? start - 0.5 : base - 0.5;
    double reading = 1000;
    for (int rows = 0; in.n > 0 && rows < 4000; ++rows) {
      const auto step = static_cast<std::int16_t>((in.Byte() << 8) | in.Byte());
      t += static_cast<double>(step) / 86400;
      // Before day 0 the date type counts a serial's fraction forward from
      // its day (-0.25 is 06:00 of day 0): the stored order is not the time
      // order, so the readings no longer rise with time.
      if (t < 0) plain = false;
      const std::uint8_t kind = in.Byte();
      DaoValue value;
      if (kind == 1) {
        const double raw = in.Double();
        value = DaoValue(raw);
        plain = false;
      } else if (kind == 2) {
        reading -= 7;
        value = DaoValue(reading);
        plain = false;
      } else if (kind != 0) {
        reading += kind;
        value = DaoValue(reading);
      }
      if (step <= 0) plain = false;  // a stamp already written is replaced
      if (!rs->AddNew().ok()) std::abort();
      // A stamp no date field takes (a raw start far out) is left out.
      if (!rs->SetField(0, DaoValue(t)).ok() || !rs->SetField(1, value).ok()) {
        rs->CancelUpdate();
        plain = false;
        continue;
      }
      (void)rs->Update();  // a repeated stamp is refused
    }
    rs->Close();
  }

  PeriodReadings r;
  r.StartReading = -12345;
  const DaoStatus s = ReadPeriodReadings(db, start, end, r, rollOver);
  if (!s.ok()) {
    if (r.StartReading != -12345 || !r.IntervalEnergy.empty()) std::abort();
    return 0;
  }
  if (r.IntervalEnergy.size() != r.IntervalPresent.size() || r.IntervalEnergy.empty() ||
      r.IntervalEnergy.size() > static_cast<std::size_t>(kMaxPeriodReadingsDays * 96))
    std::abort();
  if (plain) {
    double sum = 0;
    for (double e : r.IntervalEnergy) sum += e;
    if (std::fabs(sum - (r.EndReading - r.StartReading)) > 1e-6) std::abort();
  }
  return 0;
}
