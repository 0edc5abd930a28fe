// A small NBR 14522 meter model for the export tests: its answers as stored
// hex texts, a cache database written through the database layer, and the
// unit's exportation folders.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "common/ByteString.h"
#include "platform/DaoValue.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"

namespace vexor::test {

// Whether the run's reader serial is the tests' 123456.
bool ReaderSerialFixed();

// A 258-byte answer block: command, meter serial (BCD), bytes set at positions.
ByteString Block(std::uint8_t command, std::uint32_t serial, const std::map<std::size_t, ByteString>& at = {});
ByteString Bcd(std::uint64_t value, std::size_t bytes);
std::string Hex(const ByteString& bytes);
// The parameters answer of a group: channel codes, ratios num/den 1/1, the
// count of 0x27 values, the end of the billing period (BCD).
ByteString Parameters(std::uint8_t command, std::array<std::uint8_t, 3> codes, std::uint32_t count27 = 0,
                      const std::map<std::size_t, ByteString>& more = {});
// A mass-memory answer of `blocks` blocks whose values are 0, 1, 2, ...
ByteString MassMemory(std::uint8_t command, std::size_t blocks);

class ExportCache {
 public:
  explicit ExportCache(double K = 1, double Kv = 1, double Ki = 1, const std::string& id = "12345678");
  [[nodiscard]] const std::string& Path() const { return path_; }
  // Adds a row to a table.
  void Put(const std::string& table, const std::map<std::string, DaoValue>& fields);
  // Sets fields of the settings row.
  void Settings(const std::map<std::string, DaoValue>& fields);
  // Rows of group g's counters stamped start + 5 min × (i + 1), i < count, in one transaction.
  void Counters(int g, double start, int count, const std::function<std::array<std::int32_t, 3>(int)>& value);

  TempDir dir;
  std::string id;

 private:
  std::string path_;
};

// Writes a file's whole content.
void WriteText(const std::string& path, const std::string& text);
// The whole content of a file ("" when missing).
std::string ReadFile(const std::string& path);
// Python 3 on a script of this folder; its output and status.
struct Run {
  std::string Out;
  int Status = -1;
};
Run Python(const std::string& script, const std::string& args);

}  // namespace vexor::test
