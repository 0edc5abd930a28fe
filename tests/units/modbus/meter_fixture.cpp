/*
 * Builds meter answers byte by byte, creates unit databases, reads their rows back and runs the
 * simulator and its checking script. Each model's function fills a zeroed data block at its
 * register offsets and passes it to MeterAnswer, which adds the header and the CRC. The database
 * helpers work in DataFolder(), so the test's data folder has to be in place before they are
 * called. Creation reports the first failure, while the readers return an empty list when a
 * database or table doesn't open.
 */
#include "units/modbus/meter_fixture.h"

#include "units/framework/VarsGraphPars.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "common/moduleCRC16.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "setup/SetupSettings.h"
#include "support/ChildProcess.h"
#include "support/EventLoopWait.h"
#include "support/SourcePath.h"
#include "units/framework/LoadedUnits.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/modbus/modUnit_ABB_M1M30.h"
#include "units/vexor/modUnit_Vexor.h"

namespace vexor::test {

// The count is a single byte, so data may hold at most 255 bytes. A block of 148 bytes gives an
// answer of 153: three of header, the data and two of CRC.
ByteString MeterAnswer(std::uint8_t address, std::uint8_t function, const ByteString& data) {
  ByteString a;
  PutU8(a, address);
  PutU8(a, function);
  PutU8(a, static_cast<std::uint8_t>(data.size()));
  a += data;
  // Taken while the answer holds just the header and data, because the CRC covers both but not
  // itself.
  const auto crc = static_cast<std::uint16_t>(Crc16Modbus(a, 0, -1, 255));
  // Crc16Modbus gives the low wire byte in its high byte.
  PutU8(a, static_cast<std::uint8_t>(crc >> 8));
  PutU8(a, static_cast<std::uint8_t>(crc & 0xFF));
  return a;
}

ByteString M1M30SerialAnswer(std::uint8_t address, const ByteString& tenBytes) {
  return MeterAnswer(address, 3, tenBytes);
}

// Each total travels as a 64-bit count of tens, high byte first. 12340 Wh becomes 1234, or 0x04D2,
// so its eight bytes end in 04 D2. Totals that aren't multiples of ten are rounded by llround.
ByteString M1M30TotalsAnswer(std::uint8_t address, const std::array<double, 4>& totals) {
  ByteString data(40, '\0');
  // Byte offsets in the order Ep+, Ep-, Eq+, Eq-. The eight bytes from 16 belong to none of them
  // and stay zero.
  constexpr std::size_t kAt[] = {0, 8, 24, 32};
  for (std::size_t k = 0; k < 4; ++k) {
    const auto count = static_cast<std::uint64_t>(std::llround(totals[k] / 10));
    for (std::size_t i = 0; i < 8; ++i) data[kAt[k] + i] = static_cast<char>((count >> (56 - 8 * i)) & 0xFF);
  }
  return MeterAnswer(address, 3, data);
}

// The 110 bytes are 55 registers, two bytes each: register 100 is at byte 0 and 154 at byte 108.
// Keys must stay within that range, as the offset isn't checked. Registers that aren't given read
// as zero.
ByteString IDM96Answer(std::uint8_t address, const std::map<int, std::uint16_t>& registers) {
  ByteString data(110, '\0');
  for (const auto& [r, v] : registers) {
    data[static_cast<std::size_t>(2 * (r - 100))] = static_cast<char>(v >> 8);
    data[static_cast<std::size_t>(2 * (r - 100) + 1)] = static_cast<char>(v & 0xFF);
  }
  return MeterAnswer(address, 3, data);
}

// The two parts differ in byte order: the serial number goes high byte first into bytes 0 to 3,
// the singles low byte first, so 1.0 is sent as 00 00 80 3F. A single at register r starts at byte
// 2r, so keys run from 2, behind the serial number, to 88, the last that fits in 180 bytes.
ByteString MultKAnswer(std::uint8_t address, std::int32_t serial, const std::map<int, float>& singles) {
  ByteString data(180, '\0');
  const auto s = static_cast<std::uint32_t>(serial);
  for (std::size_t i = 0; i < 4; ++i) data[i] = static_cast<char>((s >> (24 - 8 * i)) & 0xFF);
  for (const auto& [r, v] : singles) {
    const auto u = std::bit_cast<std::uint32_t>(v);
    for (std::size_t i = 0; i < 4; ++i) data[static_cast<std::size_t>(2 * r) + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  }
  return MeterAnswer(address, 4, data);
}

namespace {

// High byte first. The caller must provide four bytes from `at` on.
void PutU32(ByteString& data, std::size_t at, std::uint32_t u) {
  for (std::size_t i = 0; i < 4; ++i) data[at + i] = static_cast<char>((u >> (24 - 8 * i)) & 0xFF);
}

}  // namespace

ByteString MMW03Answer(std::uint8_t address, const std::array<std::int32_t, 8>& counts) {
  ByteString data(32, '\0');
  // The cast keeps the bit pattern, so a negative count goes out in two's complement: -1 becomes
  // FF FF FF FF.
  for (std::size_t i = 0; i < counts.size(); ++i) PutU32(data, 4 * i, static_cast<std::uint32_t>(counts[i]));
  return MeterAnswer(address, 3, data);
}

ByteString PM2100SerialAnswer(std::uint8_t address, std::int32_t serial) {
  ByteString data(4, '\0');
  PutU32(data, 0, static_cast<std::uint32_t>(serial));
  return MeterAnswer(address, 3, data);
}

ByteString PM2100EnergiesAnswer(std::uint8_t address, const std::array<float, 6>& singles) {
  ByteString data(24, '\0');
  // bit_cast sends the single's IEEE 754 bits, not its rounded value: 1.0 goes out as 3F 80 00 00.
  for (std::size_t i = 0; i < singles.size(); ++i) PutU32(data, 4 * i, std::bit_cast<std::uint32_t>(singles[i]));
  return MeterAnswer(address, 3, data);
}

ByteString PM1200Answer(std::uint8_t address, int first, const std::map<int, float>& singles) {
  // 36 bytes are the 18 registers from 3700. Any other start gets 148 bytes, or 74 registers,
  // which from 3900 reach 3973. A single takes two registers, so its key can be at most the last
  // but one.
  ByteString data(first == 3700 ? 36 : 148, '\0');
  for (const auto& [r, v] : singles) {
    const auto u = std::bit_cast<std::uint32_t>(v);
    const auto at = static_cast<std::size_t>(2 * (r - first));
    // For i = 0 to 3 the shifts are 8, 0, 24 and 16, which puts the low word first with each
    // word's high byte leading. 1.0, or 0x3F800000, is sent as 00 00 3F 80.
    for (std::size_t i = 0; i < 4; ++i) data[at + i] = static_cast<char>((u >> (i < 2 ? 8 - 8 * i : 40 - 8 * i)) & 0xFF);
  }
  return MeterAnswer(address, 3, data);
}

// The parts are simply joined, so DataFolder() has to end with its separator.
std::string MeterDatabasePath(const std::string& id, const ModbusMeterModel& model) {
  return DataFolder() + std::string(model.Name) + "-" + id + ".mdb";
}

// Leaves out the Id, address, port and the like, which CreateMeterDatabase supplies. Its
// connection type replaces the default 0 there.
SettingsValues CompleteMeterSettings(std::int32_t connType) {
  SettingsValues values{{"Conexão", connType},
                        {"Identificação", "Medidor da portaria"},
                        {"Auto-sincronismo - configurações", true},
                        {"Auto-sincronismo - dados", true},
                        {"K", 1.0},
                        {"Kv", 1.0},
                        {"Ki", 1.0}};
  for (const char* f :
       {"Protocolo", "Modo de acesso", "Horário de acesso", "Delay", "1 PU - tensões", "1 PU - correntes"})
    values[f] = 0;
  // Four fields per quantity, their names completed by QuantityFieldSuffix. Every quantity gets
  // the same range of 0 to 100, unit 1 and two decimals.
  for (std::int32_t i = 0; i < kQuantityCount; ++i) {
    const std::string q(QuantityFieldSuffix(i));
    values["Cota mínima - " + q] = 0.0;
    values["Cota máxima - " + q] = 100.0;
    values["Unidade - " + q] = 1;
    values["Casas decimais - " + q] = 2;
  }
  return values;
}

DaoStatus CreateMeterDatabase(const std::string& id, const SettingsValues& values, const ModbusMeterModel& model) {
  const std::string path = MeterDatabasePath(id, model);
  if (DaoStatus s = DatabaseCreate(path, model.Schema()); !s) return s;
  auto db = DaoDatabase::Open(path);
  if (!db) return db.status();
  auto rs = db->OpenRecordset("Configurações gerais");
  if (!rs) return rs.status();
  SettingsValues row{{"Id", id},     {"Habilitado", true}, {"Endereço Modbus", 1}, {"Baud", 9600},
                     {"Conexão", 0}, {"Porta", 9},         {"Timeout", 1000}};
  // Assigning by key lets the caller's values replace the defaults above as well as add fields to
  // them.
  for (const auto& [k, v] : values) row[k] = v;
  if (DaoStatus s = rs->AddNew(); !s) return s;
  // A field that can't be set ends the function before Update, so the new row isn't stored, though
  // the database file remains.
  for (const auto& [k, v] : row)
    if (DaoStatus s = rs->SetField(k, v); !s) return s;
  return rs->Update();
}

std::string SaveMeterThroughSetup(const std::string& id, std::int32_t port, std::int32_t timeoutMs) {
  SetupEnvironment env;
  env.DataFolder = DataFolder();
  env.ExportFolder = ExportFolder();
  const std::string settings = env.DataFolder + kSettingsDatabaseFileName;
  // Created only when absent, so a settings database already in the folder is kept.
  if (!std::filesystem::exists(settings))
    if (DaoStatus s = DatabaseCreate(settings, GetSettingsDatabaseSchema()); !s) return s.description();
  SetupUnitsState state;
  SetupMeterUnitRow m;
  m.Id = id;
  // The same type number is repeated in UnitTreeMap below, and the two have to agree.
  m.UnitType = 62;
  m.Identification = "Medidor " + id;
  m.Enabled = true;
  m.ConnType = ConnTypeSerial;
  m.Port = port;
  m.Baudrate = 9600;
  m.Address = 1;
  m.Timeout = timeoutMs;
  // Added as the window's "Nova Unidade" adds it.
  state.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
  if (!state.Tree.Add("Units", TreeChild, "node0", m.Identification, "Meter")) return "no tree node";
  // The Tag links the tree node to the UnitTreeMap entry that starts with the same 0.
  state.Tree.Find("node0")->Tag = 0;
  state.UnitTreeMap.push_back({0, 62});
  state.MeterUnitRows.push_back(m);
  const SetupResult r = UnitsSave(state, env);
  return r.Ok ? std::string() : r.Message;
}

DaoStatus CreateRegistrarDatabase(const std::string& meterId) {
  // The file is named after the first six characters, so "001234-1" goes to 001234.mdb, while the
  // row below keeps the whole Id.
  const std::string path = DataFolder() + meterId.substr(0, 6) + ".mdb";
  if (DaoStatus s = DatabaseCreate(path, GetVexorDatabaseSchema(false)); !s) return s;
  auto db = DaoDatabase::Open(path);
  if (!db) return db.status();
  auto rs = db->OpenRecordset("Configurações gerais");
  if (!rs) return rs.status();
  if (DaoStatus s = rs->AddNew(); !s) return s;
  if (DaoStatus s = rs->SetField("Id", DaoValue(meterId)); !s) return s;
  return rs->Update();
}

// If the database can't be created or the unit doesn't load, `ready` stays false and no provider
// is set, so a test should check it first. The provider holds a pointer to this object's own unit.
LoadedRegistrarMeter::LoadedRegistrarMeter(const std::string& meterId) {
  if (!CreateRegistrarDatabase(meterId).ok() || !unit.LoadSettings(meterId, "", 0)) return;
  SetLoadedUnitsProvider([this] { return std::vector<Unit_*>{&unit}; });
  ready = true;
}

LoadedRegistrarMeter::~LoadedRegistrarMeter() {
  // Only an object that set the provider clears it. This body runs before the `unit` member is
  // destroyed, so the provider never returns a dead unit.
  if (ready) SetLoadedUnitsProvider({});
}

// Passes the run's parameters to the Python script and returns the first line it prints, or "no
// answer" if none comes within 60 seconds.
std::string CheckMeterRun(const std::string& path, const std::string& start, int stepSeconds, int count,
                          const std::string& initial, const std::string& delta, const std::string& encoding) {
  const std::string script = (TestSourceDir(__FILE__) / "sim" / "meter_check.py").string();
  std::vector<std::string> argv{MeterSim::kPython, script, "--db", path, "--start", start,
                                "--step", std::to_string(stepSeconds), "--count", std::to_string(count),
                                "--encoding", encoding, "--initial"};
  // "--initial" is already the last argument, so the first list follows it directly and "--delta"
  // is added only ahead of the second.
  for (const std::string* list : {&initial, &delta}) {
    if (list == &delta) argv.emplace_back("--delta");
    std::size_t at = 0;
    // Cuts the list at each blank, so "1 2 3 4" gives four arguments. The last piece has no blank
    // behind it and runs to the end of the text.
    while (at < list->size()) {
      const std::size_t end = list->find(' ', at);
      argv.push_back(list->substr(at, end - at));
      at = end == std::string::npos ? list->size() : end + 1;
    }
  }
  ChildProcess checker(argv);
  RunUntil([&] { return !checker.Lines().empty(); }, 60000);
  return checker.Lines().empty() ? "no answer" : checker.Lines()[0];
}

std::vector<std::array<double, 5>> StoredRows(const std::string& path) {
  std::vector<std::array<double, 5>> out;
  auto db = DaoDatabase::Open(path);
  if (!db) return out;
  auto rs = db->OpenRecordset("Medições");
  // The recordset is tested on every turn, so a table that didn't open gives no rows instead of
  // being read.
  for (; rs && !rs->Eof(); (void)rs->MoveNext()) {
    std::array<double, 5> r{};
    // Fields are read by position, so this depends on the date and the four totals being the
    // table's first five columns.
    for (int i = 0; i < 5; ++i) r[static_cast<std::size_t>(i)] = rs->Field(i)->AsDouble();
    out.push_back(r);
  }
  return out;
}

std::vector<std::array<std::int64_t, 2>> StoredMarks(const std::string& path) {
  std::vector<std::array<std::int64_t, 2>> out;
  auto db = DaoDatabase::Open(path);
  if (!db) return out;
  auto rs = db->OpenRecordset("Medições - sincronismos");
  for (; rs && !rs->Eof(); (void)rs->MoveNext()) out.push_back({rs->Field(0)->AsInt64(), rs->Field(1)->AsInt64()});
  return out;
}

// The script is located from this source file's own path, so the directory the tests are started
// in doesn't matter.
MeterSim::MeterSim(const std::filesystem::path& dir, const std::string& model, std::uint8_t address)
    : sim_(dir, (TestSourceDir(__FILE__) / "sim" / "meter_sim.py").string(),
           {"--model", model, "--address", std::to_string(address)}, "pymodbus") {}

std::vector<std::array<int, 2>> MeterSim::Requests() {
  std::vector<std::array<int, 2>> out;
  for (const auto& l : Lines()) {
    int a = 0, f = 0, first = 0, count = 0;
    // Only lines with all four numbers count, which skips the simulator's other output. "req 1 3
    // 3700 18" yields {3, 3700}; the address and count are read but not kept.
    if (std::sscanf(l.c_str(), "req %d %d %d %d", &a, &f, &first, &count) == 4) out.push_back({f, first});
  }
  return out;
}

}  // namespace vexor::test
