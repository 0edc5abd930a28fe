// Shared procedures of the unit classes: scheduled access, connection log,
// unit file and folder names and lookups.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/DaySerial.h"
#include "platform/DaoStatus.h"
#include "platform/OpenFolder.h"

namespace vexor {

// Access modes: 0 none, 1 daily, 2 to 8 weekly on weekday mode - 1 (1 Sunday),
// 9 and above monthly on day mode - 8, clipped to the month's length.
//
// The instant of the next scheduled call after a call that started at
// lastAccessDate, or 0 for mode 0. A scheduled instant missed since the last
// call is answered as due (it may be in the past). When the last call is at or
// after the next scheduled instant (the clock was set back), the first
// scheduled instant after the last call is answered, so the schedule goes on.
double CalcNextAccess(double lastAccessDate, std::int32_t accessMode, double accessTime, double now = Now());

class Unit_;
class DaoDatabase;
class RowReader;
class cConnPars;
struct StoredRow;

// What every unit class takes from its "Configurações gerais" row into its
// cConnPars when it loads (the class then sets SilentInterval and StopBit,
// and a Modbus class checks Address with cConnPars::ModbusAddressFromStored):
// the stored values with their cuts.
void LoadConnPars(const RowReader& row, cConnPars& pars);

// Bit 7 of the context byte: the unit is served by the central server only.
void ApplyContext(cConnPars& pars, std::uint8_t Context);

// The last row of the unit database's "Log de conexão" in key order (the
// latest call); none when the log is empty.
DaoResult<std::optional<StoredRow>> ReadLastAccess(DaoDatabase& db);
// Restores the last modem call from that row and computes NextAccess from it;
// null: the log is empty.
void TakeLastAccess(const RowReader* last, cConnPars& pars, double now = Now());

// Records the unit's last modem call as a row of "Log de conexão" in
// "Configurações.mdb" of DataFolder and in the unit's own database. The
// settings table is keyed by the call's start alone: a row of another unit
// at the same second is never overwritten, the new row takes the next free
// second instead. Hotel units write nothing.
DaoStatus ConnLogWrite(Unit_& unit, const std::string& DataFolder);

// Zeroes the billing synchronisation dates of the unit's "Configurações
// gerais" row (key id), so the next web synchronisation sends its bills again.
DaoStatus ResetBillingSync(DaoDatabase& db, const std::string& id);

// The database step of IFacilityUnit_::AddBilling, shared by the unit classes
// that take facility bills: in one transaction, writes the bill into
// "Faturamentos" (keyed by "Data") when BillingWriteNeeded says so, and zeroes
// "Sincronismo - faturamentos" and "Início de sincronização - faturamentos" of
// the unit's "Configurações gerais" row (key id) so that the next web
// synchronisation sends the bills again. True when it wrote: the unit then
// clears the same two values in memory and raises BillingSettingsChanged and
// DataStored.
DaoResult<bool> StoreFacilityBilling(DaoDatabase& db, const std::string& id, double BillingDate,
                                     const std::string& BillingPars, std::int32_t BillingSync);

// Deletes the rows of "Faturamentos" whose text keep refuses and, when any
// went, zeroes the billing synchronisation as StoreFacilityBilling does: all
// in one transaction.
DaoStatus DropFacilityBillings(DaoDatabase& db, const std::string& id,
                               const std::function<bool(const std::string& text)>& keep);

// Ids come from databases that the central server writes too, so every Id is
// checked against its family's form before it becomes part of a path:
// registrars (-1 to 3) six digits, "-" and the meter digit; HX, HY and the
// hotel unit six digits; meters of types 32, 50, 62, 70, 81, 90, 200, 201 and
// 202 eight digits; the other meters six or eight digits; virtual units
// "000000-" and six digits.
bool IsValidUnitId(std::int32_t unitType, std::string_view id);

// Whether path, once "." and ".." are resolved, lies inside folder.
bool PathInsideFolder(std::string_view folder, std::string_view path);

// Full path of a unit's database: DataFolder (ending in "/"), the type's name
// part and ".mdb". Nothing for an Id that does not have its family's form.
std::optional<std::string> GetUnitDatabaseName(std::string_view DataFolder, std::int32_t unitType, std::string_view id);

// The exportation root (ExportFolder ending in "/", the type's folder prefix,
// the Id and "/") followed by its subfolders, in the order callers index
// them; empty for a type without folders or an Id without its family's form.
std::vector<std::string> GetExportationFolders(std::string_view ExportFolder, std::int32_t unitType,
                                               std::string_view id);

// Creates the missing folders of GetExportationFolders; false when one could
// not be created (the exportation that needs it reports its own error), or
// was refused as below (the log names it).
bool CreateExportationFolders(std::string_view ExportFolder, std::int32_t unitType, std::string_view id);
// The same for many units beneath one ExportFolder, reached (and made when
// missing) once by ReachExportationRoot: each unit then walks from it only
// its own folders. False for every unit when the root was not reached.
OpenFolder ReachExportationRoot(std::string_view ExportFolder);
bool CreateExportationFolders(const OpenFolder& root, std::string_view ExportFolder, std::int32_t unitType,
                              std::string_view id);
// An exportation folder (one of GetExportationFolders') is reached from
// ExportFolder part by part, never through a link: the part that is a link
// or not a folder, by its path, refuses it, and nothing is made, listed or
// written through it; none when each part is a folder or missing (made when
// `make`). `reached`: whether each part is a folder now.
std::optional<std::string> RefusedExportationFolder(std::string_view ExportFolder, std::string_view folder,
                                                    bool make = false, bool* reached = nullptr);
// The folder RefusedExportationFolder reaches, handed back open (empty when
// a part is refused, missing or cannot be made), and its refusal: whoever
// writes there writes beneath it, never by its path again, so a folder put
// in the path's place after the check is not written through.
struct ExportationFolderReach {
  OpenFolder Folder;
  std::optional<std::string> Refused;
};
ExportationFolderReach ReachExportationFolder(std::string_view ExportFolder, std::string_view folder,
                                              bool make = false);
// The same, the refusal told to the program's log (a unit folder, whose own
// export log it would hold).
ExportationFolderReach ReachExportationFolderLogged(std::string_view ExportFolder, std::string_view folder,
                                                    bool make = false);
// The log's line for a refused exportation folder.
std::string ExportationFolderRefusedLine(std::string_view refused);
// Whether RefusedExportationFolder refuses the folder; the refusal goes to
// the program's log, for a folder whose own export log it would hold.
bool ExportationFolderRefused(std::string_view ExportFolder, std::string_view folder, bool make = false,
                              bool* reached = nullptr);

// Caption of a unit in the menus: with ShowId the Id in its family's width
// and three spaces before the identification; "&" doubled.
std::string GetUnitMenuCaption(const Unit_& unit, bool ShowIdEnabled);

// Calendar-month periods from start to end (start, end pairs): the first
// starts at start, each ends at the first midnight of the next month, the
// last ends at end. Empty when either date is 0.
std::vector<std::pair<double, double>> GetMonthlyPeriods(double startDate, double endDate);

// Position of the last unit whose Key equals key (case-sensitive), -1 when
// none or key is empty.
std::int32_t UnitIndexByKey(std::string_view key, std::span<Unit_* const> units);

// Size to load a window's small icon at for the system's small-icon width:
// the first of 16, 20, 24, 32, 48, 64 and 128 not smaller; 0 (the icon's own
// size) above 128.
int SmallIconSize(int systemWidth);

}  // namespace vexor
