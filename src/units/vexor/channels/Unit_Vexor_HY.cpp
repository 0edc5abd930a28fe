// The quantities registrar: its instantaneous block, its last interval and its readings.
#include "units/vexor/channels/Unit_Vexor_HY.h"

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "units/framework/SettingsRows.h"
#include "units/vexor/channels/ChannelsVars.h"
#include "units/vexor/modUnit_Vexor_HY.h"

namespace vexor {

namespace {

// The last entry repeats the first, so each index from 0 to 3 has a text and LoadChannels can pick
// one by two bits.
constexpr std::array<const char*, 4> kPrefixes{"ºC", "ºF", "K", "ºC"};

// A stored reading: -1 is the missing marker, anything else the raw 16 bits.
double StoredReading(std::int32_t stored) {
  // The sign is dropped through 16 bits, undoing the cast in StoreNewest: a stored -25536 comes
  // back as 40000.
  return stored == -1 ? -1.0 : CoerceIntegerToUnsigned(static_cast<std::int16_t>(stored));
}

}  // namespace

// The value buffer gets its full length, all zeros, before anything is computed into it.
Unit_Vexor_HY::Unit_Vexor_HY() : currentVars_(kQuantitiesCurrentValues, 0.0) { UseModel(); }

void Unit_Vexor_HY::LoadChannels(const RowReader& row) {
  vexor::VarsGraphPars& g = VarsGraphPars();
  g.RedimPars(3);
  for (std::int32_t n = 0; n < 4; ++n) {
    const std::string ch = "Canal " + std::to_string(n + 1) + " - ";
    k1_[static_cast<std::size_t>(n)] = row.Double(ch + "K1");
    k2_[static_cast<std::size_t>(n)] = row.Double(ch + "K2");
    g.Identification(n, row.Text(ch + "identificação"));
    g.Ymin(n, row.Double(ch + "cota mínima"));
    g.Ymax(n, row.Double(ch + "cota máxima"));
    g.Format(n, GraphFormat(row.Long(ch + "casas decimais")));
    // The mask keeps the index inside the array whatever the table holds: 5 & 3 gives 1, "ºF".
    g.Prefix(n, kPrefixes[static_cast<std::size_t>(row.Long(ch + "unidade") & 3)]);
    g.PrefixFactor(n, 1);
  }
}

// Channel c goes to elements 22 + 3c to 24 + 3c as mean, minimum and maximum, so the second
// channel takes 25 to 27. The previous row is ignored, as no difference between intervals is
// needed here.
void Unit_Vexor_HY::TakeNewestRow(const RowReader& row, const std::optional<RowReader>&) {
  current_[21] = row.Date("Data");
  for (std::size_t c = 0; c < 4; ++c) {
    const std::string ch = "Canal " + std::to_string(c + 1);
    current_[22 + 3 * c] = StoredReading(row.Long(ch));
    current_[23 + 3 * c] = StoredReading(row.Long(ch + " min"));
    current_[24 + 3 * c] = StoredReading(row.Long(ch + " max"));
  }
}

// A block that does not decode leaves the held record untouched. The tests compare the fresh
// record with the old one, so current_ may be replaced only after them.
std::optional<ChannelInstantTests> Unit_Vexor_HY::TakeInstant(std::string_view data, double elapsedMs) {
  const auto fresh = DecodeQuantitiesInstant(data, elapsedMs);
  if (!fresh) return std::nullopt;
  ChannelInstantTests t;
  // One record per channel active before, one time mark when the day changed.
  const int active = QuantitiesActiveChannels(current_);
  // With two active channels and a new day this gives 3: two channel records and the time mark.
  t.IntervalRecords = active + (DateOnly((*fresh)[21]) != DateOnly(current_[21]) ? 1 : 0);
  // A new interval date counts only if some channel was active before and the date is not earlier
  // than the registrar's first valid one.
  t.NewestChanged = !SameSecond((*fresh)[21], current_[21]) && active > 0 &&
                    CompareSeconds((*fresh)[21], kRegistrarEarliestDate) >= 0;
  if (!SameSecond((*fresh)[1], current_[1])) t.NewClock = (*fresh)[1];
  current_ = *fresh;
  return t;
}

// The missing marker is tested first, because converting a negative double to an unsigned type is
// undefined. Other readings keep their 16 bits: 40000 is stored as -25536.
std::optional<std::array<double, 2>> Unit_Vexor_HY::StoreNewest(bool fromServer) {
  std::array<std::int16_t, 12> values{};
  for (std::size_t i = 0; i < 12; ++i) {
    const double raw = current_[22 + i];
    values[i] = raw == -1.0 ? std::int16_t{-1} : static_cast<std::int16_t>(static_cast<std::uint16_t>(raw));
  }
  return Stored([&] { return QuantitiesStoreCurrentRecord(MemMassName(), current_[21], values, fromServer); },
                "último registro não gravado");
}

DaoResult<ChannelsStored> Unit_Vexor_HY::StoreImage(std::string_view image) {
  return QuantitiesMemMassStore(MemMassName(), DecodeQuantitiesImage(image));
}

DatabaseSchema Unit_Vexor_HY::Schema() const { return GetVexorHYDatabaseSchema(); }

// Values are recomputed on the first call after currentStale_ is set, and later calls return the
// same buffer. The reference stays tied to this object, and its contents change at the next
// recomputation.
const std::vector<double>& Unit_Vexor_HY::CurrentVars() {
  if (currentStale_) {
    currentStale_ = false;
    const QuantitiesCurrentRecord v = UpdateCurrentValues(current_, k1_, k2_);
    currentVars_.assign(v.begin(), v.end());
  }
  return currentVars_;
}

const std::vector<std::int32_t>* Unit_Vexor_HY::VarsMap(std::int32_t VarsSet) const {
  return QuantitiesVarsMap(VarsSet);
}

std::size_t Unit_Vexor_HY::RecordLength(std::int32_t VarsSet) const { return QuantitiesRecordLength(VarsSet); }

DaoResult<std::vector<double>> Unit_Vexor_HY::ReadIntervals(DaoDatabase& db, double StartDate, double EndDate) {
  return QuantitiesReadMeasurements(db, StartDate, EndDate);
}

std::vector<double> Unit_Vexor_HY::BuildDays(const std::vector<double>& intervals) const {
  return QuantitiesBuildDailyVars(intervals);
}

}  // namespace vexor
