// The general settings record of a registrar meter as it travels to and from
// the central server, and the checked values a received record may give.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ByteString.h"

namespace vexor::web {

// The row of "Configurações gerais" as the record orders it. Texts are UTF-8.
struct GeneralSettingsRecord {
  bool Enabled = false;
  std::string Identification, Company, UserName, Email, Phone;
  std::int32_t Connection = 0;
  std::int32_t Protocol = 0;
  std::string IpAddress;
  std::int32_t Port = 0;
  std::string PhoneNumber;
  std::int32_t AccessMode = 0;
  double AccessTime = 0;  // fraction of a day
  std::int32_t ModbusAddress = 0;
  std::int32_t Baud = 0;
  std::int32_t Delay = 0;
  std::int32_t Timeout = 0;
  bool FullReading = false;
  std::array<double, 3> Ymin{}, Ymax{};
  std::array<std::int32_t, 3> UnitCodes{}, DecimalPlaces{};
  std::array<std::string, 3> Exportation;  // XLS, TXT, plug-in

  bool operator==(const GeneralSettingsRecord&) const = default;
};

// Nothing when a text, coded in Windows-1252, passes 255 bytes or a byte
// field lies outside 0 to 255: such a row is never cut or sent.
std::optional<ByteString> BuildGeneralSettingsBody(std::string_view head, const GeneralSettingsRecord& record);

// The record read whole: nothing when the payload is shorter or longer than
// its fields. Values as they came (no limits applied yet).
std::optional<GeneralSettingsRecord> ParseGeneralSettings(std::string_view payload);

// Display of one quantity chosen by its codes.
struct QuantityDisplay {
  std::string Prefix;
  double PrefixFactor = 1;
  std::string Format;
};
QuantityDisplay DisplayOfCodes(int quantity, std::int32_t unitCode, std::int32_t decimalPlaces);

// What a received record may change, field by field. Refused fields keep the
// unit's value and are named in Refused by their column.
struct GeneralSettingsCheck {
  GeneralSettingsRecord Values;  // with the received limits applied
  std::vector<std::string> Refused;
  bool Accepted(std::string_view column) const;
};
// Where a received exportation string may point: its copy folder inside the
// exportation folder, its plug-in a ".vxp" file of the plug-in folder. Empty
// folders admit only empty values.
struct ExportationFolders {
  std::string ExportFolder;
  std::string PluginFolder;
};
// A received exportation string equal to the unit's stored one (stored, in
// the record's order) changes nothing and is taken as it is: the user may
// have chosen a copy folder outside the exportation folder, which goes up
// with every sync and comes back.
GeneralSettingsCheck CheckReceivedGeneralSettings(const GeneralSettingsRecord& received,
                                                  const ExportationFolders& folders = {},
                                                  const std::array<std::string, 3>& stored = {});

// Whether an exportation string may be taken from the server: it passes the
// check of every settings string (CheckExportationString), its field 2 (copy
// folder) is empty or inside the exportation folder, and for the plug-in
// string field 5 is empty or the plain name of an existing ".vxp" file of the
// plug-in folder.
bool ExportationStringAccepted(std::string_view value, bool plugIn, const ExportationFolders& folders);

}  // namespace vexor::web
