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
#include "units/websync/WebSyncSettings.h"

namespace vexor::web {

// The row of "Configurações gerais" as the record orders it: the shared
// leading fields, then the registrar's quantities. Texts are UTF-8.
struct GeneralSettingsRecord : websync::SettingsHead {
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
  // Typed by the user since a loss: the unit's value stays (not a refusal).
  std::vector<std::string> Kept;
  bool Accepted(std::string_view column) const;
};
using websync::ExportationFolders;
// A received exportation string equal to the unit's stored one (stored, in
// the record's order) changes nothing and is taken as it is: the user may
// have chosen a copy folder outside the exportation folder, which goes up
// with every sync and comes back.
GeneralSettingsCheck CheckReceivedGeneralSettings(const GeneralSettingsRecord& received,
                                                  const ExportationFolders& folders = {},
                                                  const std::array<std::string, 3>& stored = {});

using websync::ExportationStringAccepted;

}  // namespace vexor::web
