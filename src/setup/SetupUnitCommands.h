// What the unit page's commands take from and give back to their child
// windows, on the window's records alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "setup/SetupRecords.h"

namespace vexor {

// The serial of a maker's unit: the number the first six characters of its Id write.
std::int32_t DeviceSerialOf(const std::string& id);

// What the meter settings editor opens: the serial and the registrar's meter
// (1 for an Id without one).
struct MeterEditorTarget {
  std::int32_t UnitId = 0;
  std::int32_t Channel = 1;
};
MeterEditorTarget MeterEditorTargetOf(const std::string& id);

// Connection settings the device set-up window read from a device.
struct DeviceConnReport {
  std::string Serial;  // six digits
  std::int32_t Address = 0;
  std::int32_t Baudrate = 0;
  std::int32_t ConnType = 0;
  std::string IpAddress;
  std::string PhoneNumber;
  std::int32_t Port = 0;
};

// Gives the live rows of the serial the settings their link uses; returns
// the indexes changed. Only the window's rows change: Save writes them and
// the reload applies them, Cancel drops them.
std::vector<std::int32_t> ApplyDeviceConnReport(std::vector<SetupVexorUnitRow>& rows, const DeviceConnReport& report);

// The exportation dialog's result for a row: nothing when every setting is
// the same, else the new settings and the caption of the page.
struct ExportationTaken {
  bool Changed = false;
  std::string Caption;
};
// Whether the page of a type takes the dialog's result at all.
bool TakesExportation(std::int32_t unitType);
ExportationTaken TakeExportation(std::vector<std::string>& rowSettings, const std::vector<std::string>& dialog);

// The key of the running unit whose database the check command synchronises;
// empty for a type without one.
std::string DatabaseCheckKey(std::int32_t unitType, const std::string& id);

}  // namespace vexor
