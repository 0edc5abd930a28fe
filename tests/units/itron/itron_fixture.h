// Answer data of an Itron Q1000 laid out for tests, the meter's frames around
// them, and a storage double for the session.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/ByteString.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "units/framework/modDatabase.h"
#include "units/itron/ItronQ1000Frame.h"
#include "units/itron/ItronQ1000Session.h"
#include "units/itron/modUnit_Itron_Q1000.h"

namespace vexor::test {

// Packs chosen test values into the byte answers of a meter, wraps them in frames and offers a
// storage double and a settings database for the same tests. Each data builder starts from one
// 4-byte header followed by zeros and then overwrites fields in place, so offsets count from the
// header's first byte and untouched bytes stay zero. The result goes through AckAndInfo or Info to
// become frames. FakeStorage keeps the records it is given in memory, while CreateItronDatabase
// writes a real database file.
inline ByteString ReadHeader() { return ByteString("\x0C\x01\x00\x0B", 4); }

// Overwrites 4 bytes in place; `pos` must leave room for them, or the data would grow past its
// fixed length.
inline void PutSingle(ByteString& data, std::size_t pos, float value) {
  const ByteString b = CoerceSingleToBytes(value);
  data.replace(pos, 4, b);
}

// The order is month, day, year, with two year digits: 2024-05-17 10:00 becomes 5, 17, 24, 10, 0,
// 0.
inline void PutDate(ByteString& data, std::size_t pos, int year, int month, int day, int hour, int minute,
                    int second = 0) {
  const char b[6] = {static_cast<char>(month), static_cast<char>(day),   static_cast<char>(year % 100),
                     static_cast<char>(hour),  static_cast<char>(minute), static_cast<char>(second)};
  // The explicit length 6 copies zero bytes too; a midnight hour would otherwise end the text
  // early.
  data.replace(pos, 6, b, 6);
}

// Identification: serial field text (16 characters, NUL padded), K, Kv, Ki,
// meter identification (16 characters).
inline ByteString IdentificationData(const std::string& serialField, float k = 1, float kv = 1, float ki = 1,
                                     const std::string& meterId = "MEDIDOR-01") {
  ByteString d = ReadHeader() + ByteString(149, '\0');
  ByteString id = meterId;
  // Padding or cutting to 16 first keeps the replacement the same size, so the fields behind it do
  // not move.
  id.resize(16, ' ');
  d.replace(17, 16, id);
  // The constants lie as Ki, Kv, K, the reverse of the parameter order.
  PutSingle(d, 33, ki);
  PutSingle(d, 37, kv);
  PutSingle(d, 41, k);
  ByteString serial = serialField;
  serial.resize(16, '\0');
  d.replace(46, 16, serial);
  return d;
}

struct Instant {
  std::array<float, 3> voltage{127, 127, 127};
  std::array<float, 4> current{10, 10, 10, 0};
  std::array<float, 3> active{1000, 1000, 1000};
  std::array<float, 3> reactive{1, 1, 1};
  float frequency = 60;
  std::array<int, 5> clock{2024, 5, 17, 10, 0};
};

inline ByteString InstantData(const Instant& in) {
  ByteString d = ReadHeader() + ByteString(196, '\0');
  PutDate(d, 4, in.clock[0], in.clock[1], in.clock[2], in.clock[3], in.clock[4]);
  // Phase k takes 4 bytes in each group, so voltages lie at 12, 16 and 20. Active power ends at 51
  // and reactive starts at 56, which leaves bytes 52 to 55 zero.
  for (std::size_t k = 0; k < 3; ++k) {
    PutSingle(d, 12 + 4 * k, in.voltage[k]);
    PutSingle(d, 40 + 4 * k, in.active[k]);
    PutSingle(d, 56 + 4 * k, in.reactive[k]);
  }
  for (std::size_t k = 0; k < 4; ++k) PutSingle(d, 24 + 4 * k, in.current[k]);
  PutSingle(d, 170, in.frequency);
  return d;
}

// Entry 1 carries the voltage angle (second value) and the current angle (fourth).
inline ByteString PhaseData(float voltageAngle, float currentAngle) {
  ByteString d = ReadHeader() + ByteString(417, '\0');
  // Entries of 16 bytes start at 36, so entry 1 starts at 52 and its second value at 56; the
  // fourth is at 64.
  PutSingle(d, 36 + 16 + 4, voltageAngle);
  PutSingle(d, 36 + 16 + 12, currentAngle);
  return d;
}

inline ByteString PositionData(std::uint32_t position, int year, int month, int day, int hour, int minute) {
  ByteString d = ReadHeader() + ByteString(86, '\0');
  // High byte first; each cast keeps the low 8 bits. Position 300 gives 0, 0, 1, 44.
  d[18] = static_cast<char>(position >> 24);
  d[19] = static_cast<char>(position >> 16);
  d[20] = static_cast<char>(position >> 8);
  d[21] = static_cast<char>(position);
  PutDate(d, 42, year, month, day, hour, minute);
  return d;
}

struct RecordStamp {
  int year, month, day, hour, minute;
};

// A block at `position` with one record per stamp; counter k of record r is r * 16 + k.
inline ByteString BlockData(std::uint32_t position, const std::vector<RecordStamp>& stamps) {
  ByteString d = ReadHeader() + ByteString(8, '\0');
  d[4] = static_cast<char>(position >> 24);
  d[5] = static_cast<char>(position >> 16);
  d[6] = static_cast<char>(position >> 8);
  d[7] = static_cast<char>(position);
  int r = 0;
  for (const RecordStamp& s : stamps) {
    ByteString rec(36, '\0');
    PutDate(rec, 0, s.year, s.month, s.day, s.hour, s.minute);
    for (int k = 0; k < 14; ++k) {
      // Numbers stay distinct across records because k ends at 13, below 16: record 1, counter 3
      // holds 19. From record 16 on the high byte is used as well.
      const int v = r * 16 + k;
      rec[8 + 2 * k] = static_cast<char>(v >> 8);
      rec[9 + 2 * k] = static_cast<char>(v & 0xFF);
    }
    d += rec;
    ++r;
  }
  return d;
}

// The meter's answer to a numbered request: an acknowledgement and one
// last information frame.
inline ByteString AckAndInfo(std::uint8_t address, const ByteString& data, int meterSend = 0, int ackOffset = 0) {
  // `meterSend` fills the upper half of the control byte, so 3 gives 0x38. `ackOffset` changes the
  // acknowledgement alone, leaving the data frame as it was.
  return *itron::FrameBuild(address, static_cast<std::uint8_t>(0x88 + ackOffset), {}) +
         *itron::FrameBuild(address, static_cast<std::uint8_t>(meterSend * 16 + 8), data);
}
// The meter's answer to an unnumbered request: one last information frame.
inline ByteString Info(std::uint8_t address, const ByteString& data, int meterSend = 0) {
  return *itron::FrameBuild(address, static_cast<std::uint8_t>(meterSend * 16 + 8), data);
}

// In-memory storage whose flags choose the outcome: `failing` makes both calls return no value,
// and `noRow` makes the settings check hand back the meter's own constants.
class FakeStorage : public itron::ItronQ1000Storage {
 public:
  std::map<double, itron::Record> rows;
  std::vector<std::array<double, 3>> checks;
  std::array<double, 3> rowConstants{2, 3, 4};
  bool failing = false;
  bool noRow = false;

  std::optional<std::int32_t> StoreRecords(const std::vector<itron::Record>& records) override {
    if (failing) return std::nullopt;
    std::int32_t added = 0;
    // Rows are keyed by date, so a record with a known date replaces the old one and adds 0 to the
    // count.
    for (const auto& r : records) added += rows.insert_or_assign(r.Date, r).second ? 1 : 0;
    return added;
  }
  std::optional<std::array<double, 3>> CheckMeterSettings(const std::string&,
                                                          const std::array<double, 3>& meter) override {
    if (failing) return std::nullopt;
    // Recorded after the `failing` test, so failed checks leave no entry here.
    checks.push_back(meter);
    return noRow ? meter : rowConstants;
  }
};

// A unit database with its settings row for `id`: enabled, address 1, serial
// port 9, K 1, then `values` over them.
inline DaoStatus CreateItronDatabase(const std::string& id, const std::map<std::string, DaoValue>& values) {
  const std::string path = DataFolder() + "Itron-Q1000-" + id + ".mdb";
  if (DaoStatus s = DatabaseCreate(path, GetItronQ1000DatabaseSchema()); !s) return s;
  auto db = DaoDatabase::Open(path);
  if (!db) return db.status();
  auto rs = db->OpenRecordset("Configurações gerais");
  if (!rs) return rs.status();
  std::map<std::string, DaoValue> row{{"Id", id},        {"Habilitado", true}, {"Endereço Modbus", 1},
                                      {"Baud", 9600},    {"Conexão", 0},       {"Porta", 9},
                                      {"Timeout", 1000}, {"K", 1.0},           {"Kv", 1.0},
                                      {"Ki", 1.0}};
  // Overrides go into the map before anything is written, so each field is set once; names not
  // among the defaults become further fields.
  for (const auto& [k, v] : values) row[k] = v;
  if (DaoStatus s = rs->AddNew(); !s) return s;
  for (const auto& [k, v] : row)
    if (DaoStatus s = rs->SetField(k, v); !s) return s;
  return rs->Update();
}

}  // namespace vexor::test
