/*
 * Builds meter answers byte by byte and stores them in a temporary cache database that the export
 * functions read like a real one. Parameters and MassMemory lay out their fields and pass them to
 * Block, and Hex turns the result into the text kept in the table fields. ExportCache creates the
 * schema and the settings row when constructed, and its other methods each open the database anew.
 * Results of the database writes are dropped, so a failed write shows up as a failing expectation
 * in the test. The reader serial is fixed during static initialisation, ahead of the tests.
 */
#include "units/nbr14522/exports/exports_fixture.h"

#include <fstream>
#include <sstream>

#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "support/CommandOutput.h"
#include "support/SourcePath.h"
#include "units/framework/modDatabase.h"
#include "units/nbr14522/Nbr14522Cache.h"
#include "units/nbr14522/modUnit_NBR14522.h"
#include "units/nbr14522/protocol/Nbr14522Frame.h"

namespace vexor::test {

namespace {
// Every file of the tests carries the reader serial 123456, whatever volume
// the tests run from: the run's serial is fixed by its first use.
const bool kReaderSerialFixed = [] {
  // 0x0001E240 is 123456 in decimal. The three-byte buffer is just large enough to take the serial
  // at position 0.
  ByteString s(3, '\0');
  return nbr14522::PutReaderSerial(s, 0, [] { return std::string("0001E240"); });
}();
}  // namespace

bool ReaderSerialFixed() { return kReaderSerialFixed; }

// Fills from the last byte backwards with two decimal digits a byte, so 73 in three bytes is 00 00
// 73. Digits that do not fit are dropped from the front.
ByteString Bcd(std::uint64_t value, std::size_t bytes) {
  ByteString b(bytes, '\0');
  for (std::size_t i = bytes; i-- > 0; value /= 100) b[i] = static_cast<char>(((value / 10) % 10) << 4 | (value % 10));
  return b;
}

// The patches go in last and in rising position, so they may overwrite the command or serial. A
// patch must end within the 258 bytes, or the block grows. No CRC is computed: the last two bytes
// stay zero unless patched.
ByteString Block(std::uint8_t command, std::uint32_t serial, const std::map<std::size_t, ByteString>& at) {
  ByteString b(nbr14522::kBlockLength, '\0');
  b[0] = static_cast<char>(command);
  b.replace(1, 4, Bcd(serial, 4));
  for (const auto& [pos, bytes] : at) b.replace(pos, bytes.size(), bytes);
  return b;
}

std::string Hex(const ByteString& bytes) { return nbr14522::AnswerToHex(bytes); }

ByteString Parameters(std::uint8_t command, std::array<std::uint8_t, 3> codes, std::uint32_t count27,
                      const std::map<std::size_t, ByteString>& more) {
  std::map<std::size_t, ByteString> at{{195, ByteString(reinterpret_cast<const char*>(codes.data()), 3)},
                                       {77, Bcd(count27, 3)},
                                       // End of the period: 23:59:59 31/12/19.
                                       {18, Bcd(235959, 3)},
                                       {21, Bcd(311219, 3)}};
  // Numerators go to 128, 134 and 140, denominators to 131, 137 and 143, three BCD bytes each.
  for (std::size_t k = 0; k < 3; ++k) {
    at[128 + 6 * k] = Bcd(1, 3);
    at[131 + 6 * k] = Bcd(1, 3);
  }
  // Assigned after the defaults, so a caller's bytes replace a default set at the same position.
  for (const auto& [pos, bytes] : more) at[pos] = bytes;
  return Block(command, 12345678, at);
}

ByteString MassMemory(std::uint8_t command, std::size_t blocks) {
  ByteString out;
  std::uint32_t v = 0;
  std::string stream;
  // Each pass packs two 12-bit values into three bytes, and 83 passes fill the 249 data bytes of a
  // block with 166 values. The middle byte holds the top four bits of both, the first value's in
  // its upper half: 330 and 331 (0x14A, 0x14B) become 4A 11 4B. Values start again at 0 after
  // 4095.
  for (std::size_t i = 0; i < blocks * 83; ++i, v += 2) {
    const std::uint32_t a = v % 4096, b = (v + 1) % 4096;
    stream += static_cast<char>(a & 0xFF);
    stream += static_cast<char>((a >> 8) << 4 | (b >> 8));
    stream += static_cast<char>(b & 0xFF);
  }
  // The block number counts from 1 in two BCD bytes at 5, and the data fills 7 to 255, leaving the
  // last two bytes alone.
  for (std::size_t k = 0; k < blocks; ++k)
    out += Block(command, 12345678, {{5, Bcd(k + 1, 2)}, {7, stream.substr(249 * k, 249)}});
  return out;
}

// The path is made from dir, which must therefore stay declared before path_.
ExportCache::ExportCache(double K, double Kv, double Ki, const std::string& unitId)
    : id(unitId), path_((dir.path() / (unitId + ".mdb")).string()) {
  (void)DatabaseCreate(path_, GetNBR14522DatabaseSchema());
  Put("Configurações gerais", {{"Id", DaoValue(id)},
                               {"Habilitado", DaoValue(true)},
                               {"Protocolo", 1},
                               {"Baud", 9600},
                               {"Timeout", 2000},
                               {"Identificação", "Medidor"},
                               {"K", K},
                               {"Kv", Kv},
                               {"Ki", Ki}});
}

void ExportCache::Put(const std::string& table, const std::map<std::string, DaoValue>& fields) {
  auto db = DaoDatabase::Open(path_);
  if (!db) return;
  auto rs = db->OpenRecordset(table);
  if (!rs) return;
  (void)rs->AddNew();
  for (const auto& [k, v] : fields) (void)rs->SetField(k, v);
  (void)rs->Update();
}

void ExportCache::Settings(const std::map<std::string, DaoValue>& fields) {
  auto db = DaoDatabase::Open(path_);
  if (!db) return;
  auto rs = db->OpenRecordset("Configurações gerais");
  // Edits the row a newly opened recordset stands on, which is the one the constructor added.
  if (!rs) return;
  (void)rs->Edit();
  for (const auto& [k, v] : fields) (void)rs->SetField(k, v);
  (void)rs->Update();
}

void ExportCache::Counters(int g, double start, int count,
                           const std::function<std::array<std::int32_t, 3>(int)>& value) {
  auto db = DaoDatabase::Open(path_);
  if (!db) return;
  (void)db->BeginTrans();
  {
    // The inner scope closes the recordset before the transaction is committed.
    auto rs = db->OpenRecordset("Contadores" + nbr14522::GroupSuffix(g));
    if (!rs) return;
    const std::string s = nbr14522::GroupSuffix(g);
    for (int i = 0; i < count; ++i) {
      // A day has 288 steps of five minutes, so i = 0 is stamped one step after start and i = 287
      // exactly one day after it.
      const auto v = value(i);
      (void)rs->AddNew();
      (void)rs->SetField("Data", start + (i + 1) / 288.0);
      // The channel numbers are cut from the suffix at 2, 5 and 8: " (19-20-21)" gives Canal 19,
      // 20 and 21.
      for (std::size_t k = 0; k < 3; ++k) (void)rs->SetField("Canal " + s.substr(2 + 3 * k, 2), v[k]);
      (void)rs->Update();
    }
  }
  (void)db->CommitTrans();
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Binary mode keeps CR LF as stored, which the size and golden checks need.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Run Python(const std::string& script, const std::string& args) {
  const std::string dir = TestSourceDir(__FILE__).string();
  // The script is looked up beside this source file. Its error output joins Out, so a Python
  // traceback appears in the test's message. The arguments reach the shell unchanged, so callers
  // quote paths themselves.
  const CommandOutput o = RunCommand("/usr/bin/python3 '" + dir + "/" + script + "' " + args + " 2>&1");
  return {o.Text, o.Status};
}

}  // namespace vexor::test
