// The in-place upgrades the settings loader applies to older unit databases:
// the registrar meter settings columns, the hotel key, the general settings
// table, the meter settings folded into tagged texts, and the tag names of
// older settings texts. Each works in one transaction per file (per meter for
// the folding), so a failure leaves the file as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/DaoDatabase.h"
#include "units/framework/modSyncMarks.h"

namespace vexor {

struct UpgradeOutcome {
  bool Ok = true;
  // Why it failed, or what the log should hear of (also when Ok).
  std::string Message;
  // The file was damaged, and its repair lost rows.
  bool RepairLostRows = false;
  // It could not be read as a database and was made again.
  bool MadeAgain = false;
};

using UpgradeLog = std::function<void(const std::string&)>;

// Current column names of "Medidor N - configurações" (N = 1 to 4), and the
// columns added since, with the values older rows imply. A missing file is
// left to the check that creates it.
UpgradeOutcome UpgradeRegistrarDatabase(const std::string& path);

// A hotel database whose "Configurações gerais" still begins with "Medidor":
// checked against the hotel layout with that first field, which then becomes
// "Id" holding id & "-" & the old value. A damaged file is repaired by the
// check of the hotel layout, the key changed on its repaired copy.
UpgradeOutcome ConvertHotelDatabaseKey(const std::string& path, const std::string& id, const DatabaseProgress& progress,
                                       const UpgradeLog& log);

// Inserts the four consumption fields of "Configurações gerais" after their
// power-factor fields and sets the display units and decimals of every row.
// A table that has them already, or has no row, is not written.
UpgradeOutcome UpgradeGeneralSettingsTable(const std::string& path);
UpgradeOutcome UpgradeGeneralSettingsTable(DaoDatabase& db, const std::string& path);

// Fills "Medidor N - configurações" of the rebuilt database at newPath from
// the one-column-per-setting rows of the backup at oldPath: one tagged text
// and its "Sincronismo" per row, one transaction per meter. A meter that
// fails is logged and the next one still converted.
void ConvertMeterSettings(const std::string& newPath, const std::string& oldPath, const UpgradeLog& log);

// The tagged text of one old settings row, read through `column` (nothing
// for a column the table lacks). Characters "<" and ">" of a value are left
// out and reported through `dropped`.
struct OldSettingsValue {
  enum class Kind { Null, Text, Integer, Number, Boolean, Date };
  Kind kind = Kind::Null;
  std::string text;
  double number = 0;
  bool flag = false;
};
std::string MeterSettingsTextFromColumns(
    const std::function<std::optional<OldSettingsValue>(std::string_view column)>& column, double rowDate,
    std::int32_t& regulationCarried, const std::function<void(std::string_view tag)>& dropped = {});

// The current tag names in one settings text: the "ACL demanda" copies of the
// "Demanda" elements and the "ACL Azul" names of the free-market elements.
std::string UpgradeSettingsTagsText(std::string text);

// The same over every row of the four meters' settings tables of one file;
// "Sincronismo" is left as it was.
UpgradeOutcome UpgradeSettingsTags(const std::string& path);
UpgradeOutcome UpgradeSettingsTags(DaoDatabase& db, const std::string& path);

// What every ordinary load (no full check) applies to a registrar's file:
// the general settings table, then the tag names, over one open of the file
// (opening reads the file's whole layout, the main cost of a load). The file
// is opened into `db` unless it is open there already, and left open for
// what the load reads next.
UpgradeOutcome UpgradeRegistrarOnLoad(const std::string& path, std::optional<DaoDatabase>& db);

}  // namespace vexor
