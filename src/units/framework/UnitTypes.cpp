// The unit type table and the names and identities derived from a type and an Id.
#include "units/framework/UnitTypes.h"

#include <algorithm>
#include <array>

#include "common/CoerceBytes.h"

namespace vexor {
namespace {

using enum UnitLogForm;

// clang-format off
constexpr std::array<UnitTypeInfo, 26> kTable{{
  {-3, "Vexor", "virtual unit (sum of other units)", "Unit_Vexor", true,
   "Unidades virtuais Vexor", "", 0, "Vexor-", EmptyId, "", "Vexor "},
  {-1, "Vexor", "maker's legacy registrars and controllers (MW7L, MW3L, older TZK)", "Unit_Vexor", true,
   "Unidades remotas Vexor", "", 6, "Vexor-", Prefixed, "Vexor ", "Vexor "},
  {0, "Vexor", "maker's 4-channel pulse registrar MW7", "Unit_Vexor", true,
   "Unidades remotas Vexor", "", 6, "Vexor-", Prefixed, "Vexor-MW7L ", "Vexor "},
  {1, "Vexor", "maker's 1-channel pulse registrar MW3", "Unit_Vexor", true,
   "Unidades remotas Vexor", "", 6, "Vexor-", Prefixed, "Vexor-MW3L ", "Vexor "},
  {2, "Vexor", "maker's tariff-period controller TZK", "Unit_Vexor", true,
   "Unidades remotas Vexor", "", 6, "Vexor-", Prefixed, "Vexor-TZK ", "Vexor "},
  {3, "Vexor", "maker's energy manager QN", "Unit_Vexor", true,
   "Unidades remotas Vexor", "", 6, "Vexor-", Prefixed, "Vexor-QN ", "Vexor "},
  {4, "Vexor", "maker's flow registrar HX", "Unit_Vexor_HX", true,
   "Unidades remotas Vexor", "", 0, "Vexor-", Prefixed, "Vexor-HX ", "Vexor "},
  {5, "Vexor", "maker's quantities registrar HY", "Unit_Vexor_HY", true,
   "Unidades remotas Vexor", "", 0, "Vexor-", Prefixed, "Vexor-HY ", "Vexor "},
  {10, "Circutor-CVM96", "analyser", "Unit_Circutor_CVM96", false,
   "Unidades remotas Circutor-CVM96", "Circutor-CVM96-", 0, std::nullopt, Prefixed, "Circutor-CVM96 ", "Circutor-CVM96 "},
  {20, "Yokogawa-2480D", "legacy meter", "", false,
   "Unidades remotas Yokogawa-2480D", "Yokogawa-2480D-", 0, std::nullopt, Prefixed, "Yokogawa-2480D ", "Yokogawa-2480D "},
  {21, "Yokogawa-UPD600", "legacy meter", "", false,
   "Unidades remotas Yokogawa-UPD600", "Yokogawa-UPD600-", 0, std::nullopt, Prefixed, "Yokogawa-UPD600 ", "Yokogawa-UPD600 "},
  {30, "Kron-MKM", "legacy meter", "", false,
   "Unidades remotas Kron-MKM", "Kron-MKM-", 0, std::nullopt, Prefixed, "Kron-MKM ", "Kron-MKM "},
  {31, "Kron-TKE", "legacy meter", "", false,
   "Unidades remotas Kron-TKE", "Kron-TKE-", 0, std::nullopt, Prefixed, "Kron-TKE ", "Kron-TKE "},
  {32, "Kron-MultK", "Modbus energy meter", "Unit_Kron_MultK", true,
   "Unidades remotas Kron-MultK", "Kron-MultK-", 0, "Kron-MultK-", Prefixed, "Kron-MultK ", "Kron-MultK "},
  {40, "H&B-ETE30", "legacy meter", "", false,
   "Unidades remotas H&B-ETE30", "HB-ETE30-", 0, std::nullopt, Prefixed, "HB-ETE30 ", "HB-ETE30 "},
  {50, "NBR14522", "NBR 14522 meter", "Unit_NBR14522", true,
   "Unidades remotas NBR14522", "", 0, "NBR14522-", Prefixed, "NBR14522 ", "Medidor "},
  {60, "ABB-PCD", "legacy meter", "", false,
   "Unidades remotas ABB-PCD", "ABB-PCD-", 0, std::nullopt, Prefixed, "ABB-PCD ", "ABB-PCD "},
  {61, "ABB-IDM96", "Modbus energy meter", "Unit_ABB_IDM96", true,
   "Unidades remotas ABB-IDM96", "ABB-IDM96-", 0, "ABB-IDM96-", Prefixed, "ABB-IDM96 ", "ABB-IDM96 "},
  {62, "ABB-M1M30", "Modbus energy meter", "Unit_ABB_M1M30", true,
   "Unidades remotas ABB-M1M30", "ABB-M1M30-", 0, "ABB-M1M30-", Prefixed, "ABB-M1M30 ", "ABB-M1M30 "},
  {70, "Itron-Q1000", "meter", "Unit_Itron_Q1000", true,
   "Unidades remotas Itron-Q1000", "Itron-Q1000-", 0, "Itron-Q1000-", Prefixed, "Itron-Q1000 ", "Itron-Q1000 "},
  {81, "Weg-MMW03", "Modbus energy meter", "Unit_Weg_MMW03", true,
   "Unidades remotas Weg-MMW03", "Weg-MMW03-", 0, "Weg-MMW03-", Prefixed, "Weg-MMW03 ", "Weg-MMW03 "},
  {90, "Landis+Gyr-E34A", "condominium meter", "Unit_LandisGyr_E34A", true,
   "Unidades remotas Landis+Gyr-E34A", "Landis+Gyr-E34A-", 0, "Landis+Gyr-E34A-", Prefixed, "Landis+Gyr-E34A ", "Landis+Gyr-E34A "},
  {100, "Fidelio", "hotel occupancy", "Unit_Fidelio", true,
   "Unidades remotas Fidelio", "Fidelio-", 0, "Fidelio-", NoRecord, "", "Fidelio "},
  {200, "PM-ION", "meter", "Unit_PM_ION", true,
   "Unidades remotas PM-ION", "PM-ION-", 0, "PM-ION-", Prefixed, "PM-ION ", "PM-ION "},
  {201, "Schneider-PM2100", "Modbus energy meter", "Unit_Schneider_PM2100", true,
   "Unidades remotas Schneider-PM2100", "Schneider-PM2100-", 0, "Schneider-PM2100-", Prefixed, "Schneider-PM2100 ", "Schneider-PM2100 "},
  {202, "Schneider-PM1200", "Modbus energy meter", "Unit_Schneider_PM1200", true,
   "Unidades remotas Schneider-PM1200", "Schneider-PM1200-", 0, "Schneider-PM1200-", Prefixed, "Schneider-PM1200 ", "Schneider-PM1200 "},
}};
// clang-format on

constexpr bool Ascending() {
  for (std::size_t i = 1; i < kTable.size(); ++i)
    if (kTable[i - 1].code >= kTable[i].code) return false;
  return true;
}
static_assert(Ascending(), "FindUnitType searches the table by code");

// The first `chars` characters of the Id, or all of it for 0.
std::string_view IdPart(std::string_view id, int chars) {
  return chars > 0 ? id.substr(0, static_cast<std::size_t>(chars)) : id;
}

}  // namespace

std::span<const UnitTypeInfo> UnitTypeTable() { return kTable; }

const UnitTypeInfo* FindUnitType(std::int32_t code) {
  const auto it = std::lower_bound(kTable.begin(), kTable.end(), code,
                                   [](const UnitTypeInfo& row, std::int32_t c) { return row.code < c; });
  return it != kTable.end() && it->code == code ? &*it : nullptr;
}

bool IsCreatedUnitType(std::int32_t code) {
  const UnitTypeInfo* t = FindUnitType(code);
  return t && t->created;
}

bool IsVexorRegistrarType(std::int32_t code) { return code >= -1 && code <= 3; }

std::string UnitSettingsTable(std::int32_t code) {
  const UnitTypeInfo* t = FindUnitType(code);
  return t ? std::string(t->settingsTable) : std::string();
}

std::string UnitDatabaseFileName(std::int32_t code, std::string_view id) {
  const UnitTypeInfo* t = FindUnitType(code);
  if (!t) return {};
  std::string name(t->databasePrefix);
  name += IdPart(id, t->databaseIdChars);
  name += ".mdb";
  return name;
}

std::string UnitKey(std::int32_t code, std::string_view id) {
  const UnitTypeInfo* t = FindUnitType(code);
  if (!t || !t->keyPrefix) return {};
  std::string key(*t->keyPrefix);
  key += id;
  return key;
}

std::optional<std::string> UnitLogId(std::int32_t code, std::string_view id) {
  const UnitTypeInfo* t = FindUnitType(code);
  if (!t) return std::nullopt;
  switch (t->logForm) {
    case UnitLogForm::NoRecord:
      return std::nullopt;
    case UnitLogForm::EmptyId:
      return std::string();
    case UnitLogForm::Prefixed:
      break;
  }
  std::string out(t->logPrefix);
  out += id;
  return out;
}

std::int64_t UnitIdValue(std::string_view id) {
  std::int64_t value = 0;
  // Ids are at most 13 characters; the cap only guards against overflow.
  for (std::size_t i = 0; i < id.size() && i < 18; ++i) {
    const char c = id[i];
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

ByteString UnitWebClientId(std::int32_t code, std::string_view id) {
  if (IsVexorRegistrarType(code)) {
    ByteString out = CoerceLongToBytes(static_cast<std::int32_t>(UnitIdValue(id.substr(0, 6))));
    const std::string_view meter = id.size() > 7 ? id.substr(7) : std::string_view();
    PutU8(out, static_cast<std::uint8_t>(UnitIdValue(meter) & 0xFF));
    return out;
  }
  return CoerceLongToBytes(static_cast<std::int32_t>(UnitIdValue(id)));
}

}  // namespace vexor
