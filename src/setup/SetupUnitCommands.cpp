// What the unit page's commands take from and give back to their child windows.
#include "setup/SetupUnitCommands.h"

#include <charconv>

#include "reports/ExportationSettings.h"
#include "setup/SetupUnitPage.h"
#include "units/framework/UnitTypes.h"

namespace vexor {

// Turns what the child windows report into changes on the setup rows in memory. Unit Ids are split
// into a serial and a meter number, a device's link settings go to the live rows whose Id begins
// with its serial, and an exportation result replaces a row's settings only when it differs. The
// return values tell the caller what changed.
std::int32_t DeviceSerialOf(const std::string& id) {
  const std::string head = id.substr(0, 6);
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(head.data(), head.data() + head.size(), v);
  return ec == std::errc() ? v : 0;
}

MeterEditorTarget MeterEditorTargetOf(const std::string& id) {
  MeterEditorTarget t;
  t.UnitId = DeviceSerialOf(id);
  // Only six characters, a dash and one digit set the channel: "123456-3" gives 3, while "123456"
  // and "123456-12" keep 1.
  if (id.size() == 8 && id[6] == '-' && id[7] >= '0' && id[7] <= '9') t.Channel = id[7] - '0';
  return t;
}

std::vector<std::int32_t> ApplyDeviceConnReport(std::vector<SetupVexorUnitRow>& rows, const DeviceConnReport& r) {
  std::vector<std::int32_t> changed;
  // The serial is matched as a prefix below, so an empty one would match every live row and a
  // short one would match unrelated units.
  if (r.Serial.size() != 6) return changed;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SetupVexorUnitRow& row = rows[i];
    if (row.Removed || row.Id.rfind(r.Serial, 0) != 0) continue;
    row.ConnType = r.ConnType;
    row.Address = r.Address;
    switch (r.ConnType) {
      case 0:
        row.Port = r.Port;
        row.Baudrate = r.Baudrate;
        break;
      case 1:
      case 5:
        row.IpAddress = r.IpAddress;
        row.Port = r.Port;
        break;
      case 4:
        row.Port = r.Port;
        row.Baudrate = r.Baudrate;
        row.PhoneNumber = r.PhoneNumber;
        break;
      default: break;
    }
    changed.push_back(static_cast<std::int32_t>(i));
  }
  return changed;
}

bool TakesExportation(std::int32_t t) { return HasExportationSettings(t); }

ExportationTaken TakeExportation(std::vector<std::string>& rowSettings, const std::vector<std::string>& dialog) {
  if (rowSettings == dialog) return {};
  rowSettings = dialog;
  return {true, ExportationCaption(rowSettings)};
}

std::string DatabaseCheckKey(std::int32_t t, const std::string& id) {
  if (IsVexorFamily(t)) return "Vexor-" + id;
  if (t == 32 || t == 61 || t == 62 || t == 81 || t == 90 || t == 201 || t == 202) return UnitKey(t, id);
  return {};
}

}  // namespace vexor
