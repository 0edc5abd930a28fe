// Unit type descriptors, the registry the drivers fill with them, and the
// names and identities derived from a type and an Id.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ByteString.h"
#include "platform/OpenFolder.h"
#include "units/framework/DatabaseTableSchema.h"
#include "units/framework/ExportedFile.h"
#include "units/framework/UnitSettingsRead.h"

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

// The form an Id must have before it becomes part of a path.
enum class UnitIdForm {
  Virtual,         // "000000-" and six digits
  RegistrarMeter,  // six serial digits, "-" and the meter digit
  SixDigits,
  EightDigits,
  SixOrEightDigits,
};

// Which records of the setup window hold a unit of the type.
enum class UnitFamily {
  Virtual,
  Registrar,  // the maker's registrars and controllers (-1 to 3)
  Channels,   // the maker's flow and quantities registrars (4, 5)
  Meter,      // another maker's meter
  Hotel,
};

class Unit_;
using UnitFactory = std::unique_ptr<Unit_> (*)();

// What a type's check of the file its units read found, as the setup page
// shows it.
struct UnitFileCheckResult {
  bool Ok = false;
  std::string Text;
};

// The export writers of a type's formats, as the folder maintenance calls
// them: the unit database's path, the format's folder (open, reached as
// checked: they write beneath it), start
// and end dates (0 and 0: the whole database) and the format's fields. Each
// gives one entry per file it tried to create; a file already in the folder
// is skipped and not reported; no folder is created. An empty entry: the
// format has no writer in this build.
struct ExportWriters {
  std::function<std::vector<ExportedFile>(const std::string& database, const OpenFolder& folder, double start,
                                          double end, const std::string&channelMask)>
      NBR14522Publico, NBR14522FK7;
  std::function<std::vector<ExportedFile>(const std::string& database, const OpenFolder& folder, double start,
                                          double end, const std::string& identification, const std::string& composition,
                                          bool propagateResiduals)>
      CCEEXml;
  std::function<std::vector<ExportedFile>(const std::string& database, const OpenFolder& folder, double start,
                                          double end, const std::string& agentCode, const std::string& assetCode,
                                          const std::string& assetType, const std::string& composition,
                                          bool propagateResiduals)>
      CCEETxt;
};

// Everything the system derives from a unit type. Each driver folder
// describes its own types; the framework only asks the registry.
struct UnitTypeDescriptor {
  std::int32_t code = 0;
  std::string_view name;         // the type's name inside its settings table name
  std::string_view description;  // what kind of device it is (not shown to users)
  std::string_view className;    // empty when no class exists
  bool created = false;          // whether the unit factory is meant to create an object for it
  std::string_view settingsTable;
  std::string_view databasePrefix;            // before the Id in the unit database file name
  int databaseIdChars = 0;                    // characters of the Id in that name; 0 means the whole Id
  std::optional<std::string_view> keyPrefix;  // none for types that never become objects
  UnitLogForm logForm = UnitLogForm::Prefixed;
  std::string_view logPrefix;
  std::string_view exportFolderPrefix;
  // Subfolders of the exportation root, in the order callers index them.
  std::vector<std::string_view> exportSubfolders;
  // The type whose exportation folders its units make, where not its own
  // (a unit that loads as another type: every registrar meter is type 3).
  std::optional<std::int32_t> exportFoldersType;
  UnitIdForm idForm = UnitIdForm::EightDigits;
  UnitFamily family = UnitFamily::Meter;
  // False: GetUnitDatabaseName gives the data folder and ".mdb" alone (the
  // virtual unit, which opens its database under its Id itself).
  bool databaseNamed = true;
  // The setup window's knowledge of a meter.
  bool modbusMeter = false;
  bool hasMasterId = false;       // its layout has "Id master"
  bool keepsMeterContext = true;  // the load takes the context byte from the settings
  bool exportColumns = false;     // its row holds "Exportação - " and each subfolder name
  std::string_view meterImage;    // image key of its node
  std::string_view meterModel;    // model text between image key and Id
  // Its database layout; none: the type keeps no database of its own.
  DatabaseSchema (*schema)() = nullptr;
  // Where its days start, in seconds past midnight: half its data interval.
  // Its day marks, the rebuild of them and the days its web exchange moves
  // all use this window.
  std::int32_t dayWindowSeconds = kSyncDayWindow15Min;
  // Creates its object; none while the type's driver is not built.
  UnitFactory factory = nullptr;
  // What its objects read from their database to load, read ahead of them
  // (Unit_::SettingsRead); none: each reads for itself.
  UnitSettingsReader readSettings = nullptr;
  // Its export writers, by format.
  ExportWriters exportWriters;
  // The setup page's check of the file its units read, from the capacity and
  // path boxes as they stand; none: its units read no file.
  UnitFileCheckResult (*fileCheck)(const std::string& capacityText, const std::string& path) = nullptr;
  // Its units exchange their data with the central server, so a file that
  // lost anything has the server's copy to take back.
  bool webExchange = false;
};

// Kept for the callers that name the row of the type table.
using UnitTypeInfo = UnitTypeDescriptor;

// The descriptors the program knows, one per code. The program fills the
// global one once at start (RegisterAllUnitTypes in units/registry) before
// anything asks it.
class UnitTypeRegistry {
 public:
  // False, and nothing changes, when the code already has a descriptor.
  bool Register(UnitTypeDescriptor descriptor);
  // The descriptor of a code; nullptr for a code never registered. Valid
  // until the next Register.
  const UnitTypeDescriptor* Find(std::int32_t code) const;
  // Every descriptor in ascending code order; valid until the next Register.
  const std::vector<UnitTypeDescriptor>& All() const { return types_; }
  // Codes whose registration was refused because they were taken already.
  const std::vector<std::int32_t>& Refused() const { return refused_; }

  static UnitTypeRegistry& Global();

 private:
  std::vector<UnitTypeDescriptor> types_;
  std::vector<std::int32_t> refused_;
};

// Every registered type, in ascending code order.
const std::vector<UnitTypeDescriptor>& UnitTypeTable();

// The row of a code; nullptr for an unknown code.
const UnitTypeInfo* FindUnitType(std::int32_t code);

// Whether the factory is meant to create an object for the code.
bool IsCreatedUnitType(std::int32_t code);

// Whether CreateUnit makes an object of the type in this build: a unit of
// any other type is saved but never loaded.
bool IsLoadableUnitType(std::int32_t code);

// A new object of the type; nullptr for an unknown type or one whose driver
// is not built.
std::unique_ptr<Unit_> CreateUnit(std::int32_t code);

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
std::string UnitKey(const UnitTypeDescriptor& type, std::string_view id);

// A unit as a message names it to the user: the name typed for it, then its
// type and Id ("\"Analisador CVM\" (Circutor-CVM96 000003)"); its type and Id
// alone when it has no name.
std::string UnitNamedText(std::int32_t code, std::string_view id, std::string_view identification);

// The "Id" column of a connection log row; nullopt when the type writes no
// row (the hotel unit, and codes outside the table, which are never units).
std::optional<std::string> UnitLogId(std::int32_t code, std::string_view id);

// The numeric value of an Id: its leading decimal digits, 0 when there are none.
std::int64_t UnitIdValue(std::string_view id);

// The client Id of the central-server requests: the Id's value as four bytes,
// most significant first; for the maker's registrars the six-digit serial as
// four bytes followed by one byte holding the meter number.
ByteString UnitWebClientId(std::int32_t code, std::string_view id);

// What the setup window's load and save know of each unit type.
// The maker's units (-1 to 5) and among them its registrars (-1 to 3).
bool IsVexorFamily(std::int32_t t);
bool IsRegistrar(std::int32_t t);
// Types listed in a meter table of the settings database.
bool IsMeterFamily(std::int32_t t);
bool IsModbusMeter(std::int32_t t);
// Meters whose layout has "Id master".
bool HasMasterId(std::int32_t t);
// The Id a meter read through a registrar names as its master: the
// registrar's first meter, six digits of its serial and "-1".
std::string RegistrarMasterId(std::int64_t registrarSerial);
// Meters whose context byte the load takes from the settings; the others hold 0.
bool KeepsMeterContext(std::int32_t t);
// The "Exportação - " columns of a meter's settings row, in stored order.
std::vector<std::string> MeterExportColumns(std::int32_t t);
// Image key of a meter's node and the model text between image key and Id.
struct MeterImageInfo {
  std::string image;
  std::string model;
};
MeterImageInfo MeterImage(std::int32_t t);

}  // namespace vexor
