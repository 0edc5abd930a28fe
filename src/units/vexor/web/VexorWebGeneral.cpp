/*
 * Turns a general settings record into a request body and back, and judges a received record
 * before its values are used. Building and parsing handle the fields in the same order, shared
 * head, graph scales, then exportation texts, and give nothing if one step fails.
 * CheckReceivedGeneralSettings instead works field by field and lists refused columns by name. A
 * change to the order must be made on both sides.
 */
#include "units/vexor/web/VexorWebGeneral.h"

#include <algorithm>
#include <cmath>

namespace vexor::web {

using websync::PutByte;
using websync::PutDouble;
using websync::PutText;

std::optional<ByteString> BuildGeneralSettingsBody(std::string_view head, const GeneralSettingsRecord& r) {
  ByteString b(head);
  if (!websync::PutSettingsHead(b, r)) return std::nullopt;
  if (!websync::PutGraphScales(b, r.Ymin, r.Ymax, r.UnitCodes, r.DecimalPlaces)) return std::nullopt;
  for (const std::string& t : r.Exportation)
    if (!PutText(b, t)) return std::nullopt;
  return b;
}

std::optional<GeneralSettingsRecord> ParseGeneralSettings(std::string_view payload) {
  websync::RecordReader in(payload);
  GeneralSettingsRecord r;
  websync::ReadSettingsHead(in, r);
  websync::ReadGraphScales(in, r.Ymin, r.Ymax, r.UnitCodes, r.DecimalPlaces);
  for (std::string& t : r.Exportation) t = in.Text();
  // Tested once after the reads, so a short payload or one with bytes left over discards the whole
  // record.
  if (!in.ok() || !in.AtEnd()) return std::nullopt;
  return r;
}

// Quantity 1 uses just the lowest bit of the unit code: code 1 with 2 decimals gives "%", factor
// 100 and "0.00", so 0.92 is shown as 92.00. The masks keep other codes inside the tables: unit
// code 5 becomes 1, "k".
QuantityDisplay DisplayOfCodes(int quantity, std::int32_t unitCode, std::int32_t decimalPlaces) {
  static const std::array<const char*, 4> kAmountFormats{"#,###,##0", "#,###,##0.0", "#,###,##0.00", "#,###,##0.000"};
  static const std::array<const char*, 4> kFactorFormats{"0", "0.0", "0.00", "0.000"};
  QuantityDisplay d;
  if (quantity == 1) {
    const bool percent = (unitCode & 1) != 0;
    d.Prefix = percent ? "%" : "";
    d.PrefixFactor = percent ? 100 : 1;
    d.Format = kFactorFormats[static_cast<std::size_t>(decimalPlaces & 3)];
    return d;
  }
  static const std::array<const char*, 4> kPrefixes{"", "k", "M", ""};
  static const std::array<double, 4> kFactors{1, 0.001, 0.000001, 1};
  d.Prefix = kPrefixes[static_cast<std::size_t>(unitCode & 3)];
  d.PrefixFactor = kFactors[static_cast<std::size_t>(unitCode & 3)];
  d.Format = kAmountFormats[static_cast<std::size_t>(decimalPlaces & 3)];
  return d;
}

bool GeneralSettingsCheck::Accepted(std::string_view column) const {
  return websync::ReceivedColumnTaken(Refused, Kept, column);
}

GeneralSettingsCheck CheckReceivedGeneralSettings(const GeneralSettingsRecord& received,
                                                  const ExportationFolders& folders,
                                                  const std::array<std::string, 3>& stored) {
  GeneralSettingsCheck c;
  GeneralSettingsRecord& v = c.Values;
  // A refused value also stays in Values, so ask Accepted with the column's name before using it.
  v = received;
  websync::CheckSettingsHead(v, c.Refused);
  static const std::array<const char*, 3> kQuantities{"demandas", "fatores de potência", "consumos"};
  for (std::size_t i = 0; i < 3; ++i) {
    // NaN and the infinities are refused.
    if (!std::isfinite(v.Ymin[i])) c.Refused.push_back(std::string("Cota mínima - ") + kQuantities[i]);
    if (!std::isfinite(v.Ymax[i])) c.Refused.push_back(std::string("Cota máxima - ") + kQuantities[i]);
  }
  static const std::array<const char*, 3> kExportColumns{"Exportação - XLS", "Exportação - TXT",
                                                         "Exportação - Plug-in"};
  for (std::size_t i = 0; i < 3; ++i)
    if (v.Exportation[i] != stored[i] && !ExportationStringAccepted(v.Exportation[i], i == 2, folders))
      c.Refused.emplace_back(kExportColumns[i]);
  return c;
}

}  // namespace vexor::web
