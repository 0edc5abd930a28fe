// Flow and quantities registrar units over their own databases in a test data
// folder, and a registrar that answers their frames from a register map in
// the test's own thread (the pseudo-terminal tests use the simulator instead).
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/EventHandler.h"
#include "common/moduleCRC16.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/modDatabase.h"
#include "units/vexor/channels/Unit_Vexor_HX.h"
#include "units/vexor/channels/Unit_Vexor_HY.h"
#include "units/vexor/modUnit_Vexor_HX.h"
#include "units/vexor/modUnit_Vexor_HY.h"
#include "units/vexor/registrar_fixture.h"

namespace vexor::test {

using SettingsValues = std::map<std::string, DaoValue>;

// A unit database with one settings row: Id, enabled, address 1, serial port 9,
// K 1 on every channel, then `values` over them.
inline DaoStatus CreateChannelsDatabase(std::int32_t type, const std::string& id, const SettingsValues& values) {
  const std::string path = DataFolder() + id + ".mdb";
  if (DaoStatus s = DatabaseCreate(path, type == 4 ? GetVexorHXDatabaseSchema() : GetVexorHYDatabaseSchema()); !s)
    return s;
  auto db = DaoDatabase::Open(path);
  if (!db) return db.status();
  auto rs = db->OpenRecordset("Configurações gerais");
  if (!rs) return rs.status();
  SettingsValues row{{"Id", id},      {"Habilitado", true}, {"Endereço Modbus", 1}, {"Baud", 115200},
                     {"Conexão", 0},  {"Porta", 9},         {"Timeout", 1000}};
  for (int c = 1; c <= 4; ++c) {
    const std::string ch = "Canal " + std::to_string(c) + " - ";
    if (type == 4) {
      row[ch + "K"] = 1.0;
    } else {
      row[ch + "K1"] = 1.0;
      row[ch + "K2"] = 0.0;
    }
  }
  for (const auto& [k, v] : values) row[k] = v;
  if (DaoStatus s = rs->AddNew(); !s) return s;
  for (const auto& [k, v] : row)
    if (DaoStatus s = rs->SetField(k, v); !s) return s;
  return rs->Update();
}

// Answers read requests from a register map, with faults queued per answer.
class BytePeer {
 public:
  RegistrarMap map;
  std::uint8_t address = 1;
  // "crc", "short", "silence", "address": one per answer, in order.
  std::deque<std::string> faults;
  std::vector<std::array<int, 2>> requests;

  ByteString Answer(const ByteString& request) {
    if (request.size() != 8 || Crc16Modbus(request) != 0 || ByteAt(request, 0) != address) return {};
    const std::uint16_t first = GetU16BE(request, 2);
    const std::uint16_t count = GetU16BE(request, 4);
    requests.push_back({first, count});
    ByteString a = map.Answer(address, first, count);
    if (faults.empty()) return a;
    const std::string f = faults.front();
    faults.pop_front();
    if (f == "crc") a.back() ^= 0x5A;
    if (f == "short") a.resize(a.size() / 2);
    if (f == "silence") a.clear();
    if (f == "address") a = map.Answer(static_cast<std::uint8_t>(address + 1), first, count);
    return a;
  }
};

// One pass of a transport: requests until the unit says it finished. The
// requests of this pass only.
inline std::vector<std::array<int, 2>> RunPass(Unit_& unit, BytePeer& peer, int limit = 2000) {
  const std::size_t before = peer.requests.size();
  for (int i = 0; i < limit; ++i) {
    const NextMessage m = unit.ConnGetNextMessage();
    if (m.Message.empty()) break;
    const ByteString a = peer.Answer(m.Message);
    if (unit.ConnProcessResponse(a, static_cast<std::int32_t>(a.size()), a.empty()).Finished) break;
  }
  return {peer.requests.begin() + static_cast<std::ptrdiff_t>(before), peer.requests.end()};
}

// Events raised by a unit, with their arguments.
struct EventLog {
  std::vector<std::pair<std::int32_t, EventArgs>> events;
  EventHandler handler{[this](ObjectEventSource&, std::int32_t code, const EventArgs& args) {
    events.emplace_back(code, args);
  }};
  // Codes other than the per-request and connection ones.
  std::vector<std::int32_t> Codes() const {
    std::vector<std::int32_t> out;
    for (const auto& [code, args] : events)
      if (code < 1 || code > 3) out.push_back(code);
    return out;
  }
};

}  // namespace vexor::test
