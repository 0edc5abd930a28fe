// A storage double: records what the unit hands to storage.
#pragma once

#include <vector>

#include "units/vexor/Unit_Vexor.h"

namespace vexor::test {

// Each store call is recorded before failing is looked at, so a test can see what was handed over
// even when the store reports failure.
class RecordingStorage : public VexorUnitStorage {
 public:
  struct Stored {
    ByteString image;
    std::int32_t unitType;
    double firmwareDate;
  };
  std::vector<Stored> images;
  std::vector<TimeReference> currentRecords;
  // Answered by both store calls as the period written, whatever they were given, unless failing
  // is set.
  std::array<double, 2> window{45000, 45001};
  // Set: every store fails.
  bool failing = false;
  // The two lookups answer this and logRow as the test set them; left empty, they tell the unit
  // that nothing was found.
  std::optional<std::array<double, 2>> period;
  std::optional<ConnLogRow> logRow;

  std::optional<std::array<double, 2>> MemMassStore(const ByteString& image, std::int32_t unitType,
                                                    double firmwareDate) override {
    images.push_back({image, unitType, firmwareDate});
    if (failing) return std::nullopt;
    return window;
  }
  std::optional<std::array<double, 2>> MemMassStoreCurrentRecord(const TimeReference& reference, bool) override {
    currentRecords.push_back(reference);
    if (failing) return std::nullopt;
    return window;
  }
  std::optional<std::array<double, 2>> MemMassGetStoredPeriod(const Unit_Vexor&) override { return period; }
  std::optional<ConnLogRow> LastConnLogRow(const Unit_Vexor&) override { return logRow; }
};

}  // namespace vexor::test
