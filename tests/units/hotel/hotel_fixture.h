// A hotel unit's database in a test data folder, and export files written by
// an independent dBASE writer (Python's dbf) and read back by another
// (dbfread).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/DaoValue.h"
#include "support/DataHome.h"
#include "support/TempDir.h"

namespace vexor::test {

class HotelDatabase {
 public:
  explicit HotelDatabase(const std::string& id = "000042", const std::map<std::string, DaoValue>& settings = {});
  [[nodiscard]] std::string Path() const;
  // Writes fields of a row of a table (added when the table is empty or `add`).
  void Put(const std::string& table, const std::map<std::string, DaoValue>& fields, bool add = true);
  // Every row of a table: each row's fields by name.
  [[nodiscard]] std::vector<std::map<std::string, DaoValue>> Rows(const std::string& table) const;

  TempDir dir;
  DataHome home{dir.path()};
  std::string id;
};

// A row of an export: values in field order; dates as "YYYY-MM-DD", "" blank.
struct ExportRow {
  std::vector<std::string> Values;
  bool Deleted = false;
};
// Writes the export with fields (the dbf module's field list, e.g. "EST_DATA D;
// EST_HU N(5,0)"); numbers travel as JSON numbers. What the second reader
// found (its active records as JSON) goes to readBack. False when Python or
// its modules are missing.
bool WriteExport(const std::filesystem::path& file, const std::string& fields, const std::vector<ExportRow>& rows,
                 std::string* readBack = nullptr);

}  // namespace vexor::test
