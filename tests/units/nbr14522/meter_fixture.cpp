// Cache databases, meter answers and the meter simulator for the NBR 14522 tests.
#include "units/nbr14522/meter_fixture.h"

#include <cstdio>
#include <cstdlib>

#include "common/moduleCRC16.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "support/SourcePath.h"
#include "units/framework/modDatabase.h"
#include "units/nbr14522/modUnit_NBR14522.h"

namespace vexor::test {

namespace {
// Keeps the last two decimal digits: 59 becomes 0x59, and 123 becomes 0x23.
std::uint8_t Bcd(unsigned v) { return static_cast<std::uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }
}  // namespace

// Members are initialised before this body runs, so the data home is already in place when Path()
// asks for the data folder.
Nbr14522Cache::Nbr14522Cache(const std::string& unitId, const std::map<std::string, DaoValue>& settings) : id(unitId) {
  (void)DatabaseCreate(Path(), GetNBR14522DatabaseSchema());
  std::map<std::string, DaoValue> row{{"Id", DaoValue(id)},
                                      {"Habilitado", DaoValue(true)},
                                      {"Protocolo", 1},
                                      {"Baud", 9600},
                                      {"Timeout", 2000},
                                      {"Identificação", "Medidor"},
                                      {"Kv", 1.0},
                                      {"Ki", 1.0},
                                      {"K", 1.0}};
  // The caller's settings go over the defaults by field name, so a test names just what differs.
  for (const auto& [k, v] : settings) row[k] = v;
  Put("Configurações gerais", row);
}

std::string Nbr14522Cache::Path() const { return DataFolder() + id + ".mdb"; }

void Nbr14522Cache::Put(const std::string& table, const std::map<std::string, DaoValue>& fields, bool add) {
  auto db = DaoDatabase::Open(Path());
  if (!db) return;
  auto rs = db->OpenRecordset(table);
  if (!rs) return;
  (void)rs->MoveFirst();
  // With add false the first row is edited; an empty table has none, so a row is added even then.
  if (add || rs->Eof()) {
    (void)rs->AddNew();
  } else {
    (void)rs->Edit();
  }
  for (const auto& [k, v] : fields) (void)rs->SetField(k, v);
  (void)rs->Update();
}

// Rows come in primary-key order, not in the order written. A table that cannot be opened gives
// the same empty result as one without rows.
std::vector<std::map<std::string, DaoValue>> Nbr14522Cache::Rows(const std::string& table) const {
  std::vector<std::map<std::string, DaoValue>> out;
  auto db = DaoDatabase::Open(Path());
  if (!db) return out;
  auto rs = db->OpenRecordset(table);
  if (!rs) return out;
  (void)rs->SetIndex("primarykey");
  (void)rs->MoveFirst();
  while (!rs->Eof()) {
    std::map<std::string, DaoValue> row;
    for (int i = 0; i < rs->FieldCount(); ++i)
      row[rs->Def().fields[static_cast<std::size_t>(i)].name] = rs->FieldOrNull(i);
    out.push_back(std::move(row));
    (void)rs->MoveNext();
  }
  return out;
}

std::vector<std::string> Nbr14522Cache::Sqlite(const std::string& query) const {
  std::vector<std::string> out;
  const std::string out_file = (dir.path() / "sqlite.out").string();
  // The query stands in double quotes for the shell, so it must not contain any itself; SQL
  // strings use single quotes. Opening read-only keeps the check from changing the file. Error
  // output goes to the same file as the rows.
  const std::string cmd = "/usr/bin/sqlite3 -readonly '" + Path() + "' \"" + query + "\" > '" + out_file + "' 2>&1";
  // A failed run gives one marker line, so a test comparing rows fails visibly instead of seeing
  // an empty answer.
  if (std::system(cmd.c_str()) != 0) return {"sqlite3 failed"};
  FILE* f = std::fopen(out_file.c_str(), "r");
  if (!f) return out;
  char line[1 << 16];
  // One entry per output line. A line that fills the 65536-byte buffer would be split over several
  // entries.
  while (std::fgets(line, sizeof line, f)) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    out.push_back(l);
  }
  std::fclose(f);
  return out;
}

ByteString MeterBlock(std::uint8_t command, std::uint32_t serial, const std::map<std::size_t, ByteString>& at) {
  ByteString b(258, '\0');
  b[0] = static_cast<char>(command);
  // Takes the serial two digits at a time from its end, so 12345678 fills bytes 4 down to 1 with
  // 78, 56, 34 and 12.
  for (int i = 4; i >= 1; --i) {
    b[static_cast<std::size_t>(i)] = static_cast<char>(Bcd(serial % 100));
    serial /= 100;
  }
  for (const auto& [pos, bytes] : at) b.replace(pos, bytes.size(), bytes);
  // The CRC is computed after the patches, as it must cover them, and runs over bytes 0 to 255. It
  // overwrites whatever a patch put in the last two bytes.
  const std::int32_t c = Crc16Modbus(b, 0, 255, 0);
  b[256] = static_cast<char>((c >> 8) & 0xFF);
  b[257] = static_cast<char>(c & 0xFF);
  return b;
}

// 31 December 2019 at 23:59:59 becomes 23 59 59 31 12 19. The century is lost.
ByteString MeterDate(int y, int mo, int d, int h, int mi, int s) {
  return Bytes({Bcd(static_cast<unsigned>(h)), Bcd(static_cast<unsigned>(mi)), Bcd(static_cast<unsigned>(s)),
                Bcd(static_cast<unsigned>(d)), Bcd(static_cast<unsigned>(mo)), Bcd(static_cast<unsigned>(y % 100))});
}

// 123456 becomes 12 34 56. Above 999999 the leading digits are dropped, so 1234567 gives 23 45 67.
ByteString MeterCount(std::uint32_t n) { return Bytes({Bcd(n / 10000), Bcd((n / 100) % 100), Bcd(n % 100)}); }

MeterSim::MeterSim(const std::filesystem::path& dir, int framing, int address, std::uint32_t serial)
    : sim_(dir, (TestSourceDir(__FILE__) / "sim" / "meter_sim.py").string(),
           {"--framing", std::to_string(framing), "--address", std::to_string(address), "--serial",
            std::to_string(serial)},
           "crcmod") {}

}  // namespace vexor::test
