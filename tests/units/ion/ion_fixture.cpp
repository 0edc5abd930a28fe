/*
 * Builds the byte strings an ION meter would send, and creates and reads back the unit databases
 * that the tests check. The answer builders put their payload together register by register, high
 * byte first, and pass it to IonReadAnswer, which adds the address, function, length and checksum.
 * The database helpers work on files in the data folder: CreateIonDatabase writes one settings
 * row, and the readers return the stored rows and marks in plain arrays. IonRebuiltMarks gives a
 * second, independent set of marks to compare with. IonSim wraps an external simulator process and
 * turns its request log into number pairs.
 */
#include "units/ion/ion_fixture.h"

#include <bit>
#include <sstream>

#include "common/DaySerial.h"
#include "common/moduleCRC16.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "support/SourcePath.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/modDatabase.h"
#include "units/ion/modUnit_PM_ION.h"

namespace vexor::test {

namespace {

// Appends the checksum of all bytes so far, so it must be the last step of an answer.
void PutCrc(ByteString& a) {
  const auto crc = static_cast<std::uint16_t>(Crc16Modbus(a, 0, -1, 255));
  // Crc16Modbus gives the low wire byte in its high byte.
  PutU8(a, static_cast<std::uint8_t>(crc >> 8));
  PutU8(a, static_cast<std::uint8_t>(crc & 0xFF));
}

void PutS32(ByteString& out, std::int32_t v) { PutU32BE(out, static_cast<std::uint32_t>(v)); }

}  // namespace

// The length travels in one byte, so `data` may hold at most 255 bytes.
ByteString IonReadAnswer(std::uint8_t address, const ByteString& data) {
  ByteString a;
  PutU8(a, address);
  PutU8(a, 3);
  PutU8(a, static_cast<std::uint8_t>(data.size()));
  a += data;
  PutCrc(a);
  return a;
}

ByteString IonWriteAnswer(std::uint8_t address, std::uint16_t first, std::uint16_t count) {
  ByteString a;
  PutU8(a, address);
  PutU8(a, 16);
  PutU16BE(a, first);
  PutU16BE(a, count);
  PutCrc(a);
  return a;
}

// Lays out registers 500 to 577: five for the signature, two for the identity, 25 zeros, six for
// the clock, then two for each remaining number. That makes 78 registers or 156 bytes, and 161
// bytes with address, function, length and checksum.
ByteString IonBlockAnswer(std::uint8_t address, const IonBlockValues& v) {
  ByteString d;
  // Each letter fills one register, in its low byte. Without the signature the five registers are
  // zero, and what follows keeps its place.
  for (char c : std::string("VEXOR")) PutU16BE(d, v.Signature ? static_cast<std::uint8_t>(c) : 0);
  PutS32(d, v.Identity);
  d.append(2 * 25, '\0');  // 507-531
  PutU16BE(d, static_cast<std::uint16_t>(v.Clock[0]));
  for (std::size_t i = 1; i < 6; ++i) PutU16BE(d, static_cast<std::uint16_t>(v.Clock[i]));
  PutS32(d, v.Frequency);
  for (const auto* group : {&v.V, &v.VAngles, &v.I})
    for (std::int32_t x : *group) PutS32(d, x);
  PutS32(d, v.Code85);
  for (const auto* group : {&v.IAngles, &v.P, &v.Q})
    for (std::int32_t x : *group) PutS32(d, x);
  return IonReadAnswer(address, d);
}

ByteString IonOffsetAnswer(std::uint8_t address, std::int32_t seconds) {
  ByteString d;
  PutS32(d, seconds);
  return IonReadAnswer(address, d);
}

// The answer covers 11 registers: the input count is the fourth, and the oldest and newest record
// numbers fill the last four. The rest is zero.
ByteString IonStatusAnswer(std::uint8_t address, std::int16_t inputs, std::int32_t oldest, std::int32_t newest) {
  ByteString d(6, '\0');
  PutU16BE(d, static_cast<std::uint16_t>(inputs));
  d.append(6, '\0');
  PutS32(d, oldest);
  PutS32(d, newest);
  return IonReadAnswer(address, d);
}

// Always gives 16 registers: a shorter list is filled up with zeros, and handles past the
// sixteenth are left out.
ByteString IonHandlesAnswer(std::uint8_t address, const std::vector<std::int16_t>& handles) {
  ByteString d;
  for (std::size_t i = 0; i < 16; ++i) PutU16BE(d, static_cast<std::uint16_t>(i < handles.size() ? handles[i] : 0));
  return IonReadAnswer(address, d);
}

// Each record takes 12 bytes of number, time and a zero word, plus 4 per input. With 10 inputs
// that is 52 bytes, 156 for the three. The one-byte length of the answer allows up to 18 inputs,
// 252 bytes.
ByteString IonWindowAnswer(std::uint8_t address, std::int32_t inputs, const std::vector<IonSimRecord>& records) {
  ByteString d;
  for (std::size_t k = 0; k < 3; ++k) {
    const IonSimRecord r = k < records.size() ? records[k] : IonSimRecord{};
    PutS32(d, r.Number);
    PutS32(d, static_cast<std::int32_t>(r.Unix));
    PutS32(d, 0);
    for (std::int32_t i = 0; i < inputs; ++i)
      PutU32BE(d, std::bit_cast<std::uint32_t>(
                      static_cast<std::size_t>(i) < r.Inputs.size() ? r.Inputs[static_cast<std::size_t>(i)] : 0.0f));
  }
  return IonReadAnswer(address, d);
}

// Subtracts the serial of 1970-01-01 in whole seconds, so 1970-01-02 00:00:00 gives 86400.
std::int64_t UnixOf(int year, int month, int day, int hour, int minute, int second) {
  return SerialToSeconds(DateTimeSerial(year, month, day, hour, minute, second)) -
         SerialToSeconds(DateSerial(1970, 1, 1));
}

std::vector<std::int16_t> IonAllHandles() {
  return {24483, 24484, 24485, 24486, 22660, 22661, 22662, 22663, 22664, 22665};
}

std::string IonDatabasePath(const std::string& id) { return DataFolder() + "PM-ION-" + id + ".mdb"; }

// Stops at the first step that fails and returns its status, so the caller sees whether the
// schema, the opening or a field was refused.
DaoStatus CreateIonDatabase(const std::string& id, const IonSettings& values) {
  const std::string path = IonDatabasePath(id);
  if (DaoStatus s = DatabaseCreate(path, GetPMIONDatabaseSchema()); !s) return s;
  auto db = DaoDatabase::Open(path);
  if (!db) return db.status();
  auto rs = db->OpenRecordset("Configurações gerais");
  if (!rs) return rs.status();
  IonSettings row{{"Id", id},     {"Habilitado", true}, {"Endereço Modbus", 1}, {"Baud", 9600},
                  {"Conexão", 0}, {"Porta", 9},         {"Timeout", 1000}};
  // Assignment by key lets a test replace a default as well as add a field, and each field is then
  // set once.
  for (const auto& [k, v] : values) row[k] = v;
  if (DaoStatus s = rs->AddNew(); !s) return s;
  for (const auto& [k, v] : row)
    if (DaoStatus s = rs->SetField(k, v); !s) return s;
  return rs->Update();
}

// A database or table that does not open also gives an empty list, so a test that expects rows
// should check their number.
std::vector<std::array<double, 11>> IonStoredRows(const std::string& path) {
  std::vector<std::array<double, 11>> out;
  auto db = DaoDatabase::Open(path);
  if (!db) return out;
  auto rs = db->OpenRecordset("Medições");
  for (; rs && !rs->Eof(); (void)rs->MoveNext()) {
    std::array<double, 11> r{};
    for (int i = 0; i < 11; ++i) r[static_cast<std::size_t>(i)] = rs->Field(i)->AsDouble();
    out.push_back(r);
  }
  return out;
}

std::vector<std::array<std::int64_t, 2>> IonStoredMarks(const std::string& path) {
  std::vector<std::array<std::int64_t, 2>> out;
  auto db = DaoDatabase::Open(path);
  if (!db) return out;
  auto rs = db->OpenRecordset("Medições - sincronismos");
  for (; rs && !rs->Eof(); (void)rs->MoveNext()) out.push_back({rs->Field(0)->AsInt64(), rs->Field(1)->AsInt64()});
  return out;
}

std::vector<std::array<std::int64_t, 2>> IonRebuiltMarks(const std::string& path, const std::filesystem::path& dir) {
  const std::filesystem::path copy = dir / "rebuilt.mdb";
  // Copied as the program copies a database a unit keeps open.
  if (!DaoCopyFile(path, copy.string()).ok()) return {};
  // The rebuild writes into the copy alone. If it fails the result is empty, which differs from
  // the marks of a database that has records.
  if (!DatabaseSynchronize(copy.string(), GetPMIONDatabaseSchema()).ok()) return {};
  return IonStoredMarks(copy.string());
}

// The script is found relative to this source file, so the working directory of the test run does
// not matter.
IonSim::IonSim(const std::filesystem::path& dir, std::uint8_t address, std::int32_t identity)
    : sim_(dir, (TestSourceDir(__FILE__) / "sim" / "ion_sim.py").string(),
           {"--address", std::to_string(address), "--identity", std::to_string(identity)}, "pymodbus") {}

std::vector<std::array<int, 2>> IonSim::Requests() {
  std::vector<std::array<int, 2>> out;
  for (const std::string& line : sim_.LinesAfter("req ")) {
    // The rest of the line is read as address, function and first register; the address is
    // dropped.
    std::istringstream in(line);
    int address = 0, function = 0, first = 0;
    in >> address >> function >> first;
    out.push_back({function, first});
  }
  return out;
}

}  // namespace vexor::test
