// The unit type table and the names and identities derived from a type and an Id.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/ByteString.h"

namespace vexor {

// Unit type codes as stored in the settings database.
enum UnitTypeCode : std::int32_t {
  kUnitTypeVirtual = -3,
  kUnitTypeVexorLegacy = -1,
  kUnitTypeVexorMW7 = 0,
  kUnitTypeVexorMW3 = 1,
  kUnitTypeVexorTZK = 2,
  kUnitTypeVexorQN = 3,
  kUnitTypeVexorHX = 4,
  kUnitTypeVexorHY = 5,
  kUnitTypeCircutorCVM96 = 10,
  kUnitTypeYokogawa2480D = 20,
  kUnitTypeYokogawaUPD600 = 21,
  kUnitTypeKronMKM = 30,
  kUnitTypeKronTKE = 31,
  kUnitTypeKronMultK = 32,
  kUnitTypeHBETE30 = 40,
  kUnitTypeNBR14522 = 50,
  kUnitTypeABBPCD = 60,
  kUnitTypeABBIDM96 = 61,
  kUnitTypeABBM1M30 = 62,
  kUnitTypeItronQ1000 = 70,
  kUnitTypeWegMMW03 = 81,
  kUnitTypeLandisGyrE34A = 90,
  kUnitTypeFidelio = 100,
  kUnitTypePMION = 200,
  kUnitTypeSchneiderPM2100 = 201,
  kUnitTypeSchneiderPM1200 = 202,
};

// How a type writes the "Id" column of the connection log.
enum class UnitLogForm {
  Prefixed,  // log prefix followed by the Id
  EmptyId,   // a row is written with an empty Id column
  NoRecord,  // the type writes no row at all
};

struct UnitTypeInfo {
  std::int32_t code;
  std::string_view name;         // the type's name inside its settings table name
  std::string_view description;  // what kind of device it is (not shown to users)
  std::string_view className;    // empty when no class exists
  bool created;                  // whether the unit factory creates an object for it
  std::string_view settingsTable;
  std::string_view databasePrefix;  // before the Id in the unit database file name
  int databaseIdChars;              // characters of the Id in that name; 0 means the whole Id
  std::optional<std::string_view> keyPrefix;  // none for types that never become objects
  UnitLogForm logForm;
  std::string_view logPrefix;
  std::string_view exportFolderPrefix;
};

// Every row, in ascending code order.
std::span<const UnitTypeInfo> UnitTypeTable();

// The row of a code; nullptr for an unknown code.
const UnitTypeInfo* FindUnitType(std::int32_t code);

// Whether the factory creates an object for the code.
bool IsCreatedUnitType(std::int32_t code);

// The maker's registrars and controllers (types -1 to 3): Ids are six serial
// digits, a dash and the meter number, and all meters share one database.
bool IsVexorRegistrarType(std::int32_t code);

// Settings-database table listing units of the type; empty for an unknown code.
std::string UnitSettingsTable(std::int32_t code);

// The unit's database file name (without folder); empty for an unknown code.
std::string UnitDatabaseFileName(std::int32_t code, std::string_view id);

// `Key`: the type's key prefix followed by the Id exactly as stored; empty
// for a type that has no key prefix.
std::string UnitKey(std::int32_t code, std::string_view id);

// The "Id" column of a connection log row; nullopt when the type writes no
// row (the hotel unit, and codes outside the table, which are never units).
std::optional<std::string> UnitLogId(std::int32_t code, std::string_view id);

// The numeric value of an Id: its leading decimal digits, 0 when there are none.
std::int64_t UnitIdValue(std::string_view id);

// The client Id of the central-server requests: the Id's value as four bytes,
// most significant first; for the maker's registrars the six-digit serial as
// four bytes followed by one byte holding the meter number.
ByteString UnitWebClientId(std::int32_t code, std::string_view id);

}  // namespace vexor
