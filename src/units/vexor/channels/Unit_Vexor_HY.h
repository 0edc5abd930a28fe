// The maker's four-channel quantities registrar (unit type 5): mean, minimum
// and maximum of each channel per interval, shown as temperatures.
#pragma once

#include <array>
#include <vector>

#include "units/vexor/channels/ChannelsCurrentValues.h"
#include "units/vexor/channels/Unit_Vexor_Channels.h"

namespace vexor {

// One raw record, current_, is shared by the live reading, the database row and the server's
// record. StoreNewest writes its last-interval section back, and CurrentVars derives the displayed
// values from it with the channel coefficients.
class Unit_Vexor_HY : public Unit_Vexor_Channels {
 public:
  Unit_Vexor_HY();

  // The raw record as last read (its last-interval section from the database until then).
  [[nodiscard]] const QuantitiesCurrentRecord& CurrentRecord() const { return current_; }
  // Per-channel coefficients that LoadChannels reads from the settings and CurrentVars passes to
  // the conversion.
  [[nodiscard]] const std::array<double, 4>& K1() const { return k1_; }
  [[nodiscard]] const std::array<double, 4>& K2() const { return k2_; }

 protected:
  std::int32_t InfoType() const override { return 5; }
  std::uint16_t InstantRegisters() const override { return kQuantitiesInstantRegisters; }
  std::optional<ChannelInstantTests> TakeInstant(std::string_view data, double elapsedMs) override;
  std::optional<std::array<double, 2>> StoreNewest(bool fromServer) override;
  void LoadChannels(const RowReader& row) override;
  void TakeNewestRow(const RowReader& row, const std::optional<RowReader>& previous) override;
  DatabaseSchema Schema() const override;
  DaoResult<ChannelsStored> StoreImage(std::string_view image) override;
  // Element 1 is the unit's clock, zero until a reading or a server record sets it. A database row
  // does not touch it, so stored data alone does not count as a reading.
  bool ClockRead() const override { return current_[1] != 0; }
  DaoResult<std::vector<double>> ReadIntervals(DaoDatabase& db, double StartDate, double EndDate) override;
  std::vector<double> BuildDays(const std::vector<double>& intervals) const override;
  const std::vector<double>& CurrentVars() override;
  const std::vector<std::int32_t>* VarsMap(std::int32_t VarsSet) const override;
  std::size_t RecordLength(std::int32_t VarsSet) const override;
  // Batch records (Unit_Vexor_HY_Web.cpp).
  std::optional<ByteString> WebLocalRecord() const override;
  double WebLocalStamp() const override;
  std::optional<std::array<double, 2>> WebTakeServerRecord(std::string_view data, std::size_t at, double tickMs,
                                                           std::optional<double>& clock) override;

 private:
  // Element 0 is the tick stamp, 1 the clock, 21 the last interval's date and 22 to 33 its values,
  // three per channel.
  QuantitiesCurrentRecord current_{};
  std::array<double, 4> k1_{}, k2_{};
  // The cache behind CurrentVars, valid while currentStale_ is false.
  std::vector<double> currentVars_;
};

}  // namespace vexor
