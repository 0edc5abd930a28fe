// An NBR 14522 unit's cache database in a test data folder, answers as a
// meter gives them, and the meter simulator on a pseudo-terminal.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/ByteString.h"
#include "platform/DaoValue.h"
#include "support/DataHome.h"
#include "support/PtySimulator.h"
#include "support/TempDir.h"

namespace vexor::test {

// A data folder with the unit's database (schema of type 50) and its settings row.
class Nbr14522Cache {
 public:
  explicit Nbr14522Cache(const std::string& id = "12345678", const std::map<std::string, DaoValue>& settings = {});
  [[nodiscard]] std::string Path() const;
  // Writes fields of a row of a table (added when the table is empty or `add`).
  void Put(const std::string& table, const std::map<std::string, DaoValue>& fields, bool add = true);
  // Every row of a table: each row's fields by name.
  [[nodiscard]] std::vector<std::map<std::string, DaoValue>> Rows(const std::string& table) const;
  // sqlite3 on the file: the first column of a query's rows, as text.
  [[nodiscard]] std::vector<std::string> Sqlite(const std::string& query) const;

  TempDir dir;
  DataHome home{dir.path()};
  std::string id;
};

// A block the meter sends: command, serial, bytes set at positions, CRC.
ByteString MeterBlock(std::uint8_t command, std::uint32_t serial, const std::map<std::size_t, ByteString>& at = {});
// Six BCD bytes of a date-time: time then date.
ByteString MeterDate(int y, int mo, int d, int h, int mi, int s);
// Three BCD bytes of a six-digit count.
ByteString MeterCount(std::uint32_t n);

class MeterSim {
 public:
  MeterSim(const std::filesystem::path& dir, int framing, int address, std::uint32_t serial = 12345678);
  [[nodiscard]] const std::string& SkipReason() const { return sim_.SkipReason(); }
  [[nodiscard]] const std::string& Failure() const { return sim_.Failure(); }
  [[nodiscard]] std::string A() const { return sim_.A(); }
  // A command of the simulator's stdin; waits until taken.
  void Do(const std::string& line) { sim_.Command(line); }
  // Command codes the meter was sent, in order ("cmd CC P1 P2" lines).
  std::vector<std::string> Commands() { return sim_.LinesAfter("cmd "); }
  std::vector<std::string> Lines() { return sim_.Lines(); }

 private:
  PtySimulator sim_;
};

}  // namespace vexor::test
