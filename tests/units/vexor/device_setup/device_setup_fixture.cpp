/*
 * Stands in for a Modbus RTU unit in memory, so the exchange can be tested without a port. A test
 * fills the register map with MakeModern or MakeLegacy; Exchange then takes the next frame from
 * the exchange under test, has Answer work out the reply from that map, and hands the reply back.
 * An empty reply is passed on as a failed request.
 */
#include "units/vexor/device_setup/device_setup_fixture.h"

#include <cstdio>

#include "comm/modbus/ModbusRtu.h"
#include "common/moduleCRC16.h"

namespace vexor::test {

ByteString WithCrc(ByteString frame) { return frame + Crc16ModbusString(frame); }

std::string Hex(const ByteString& bytes) {
  std::string out;
  char cell[4];
  for (char c : bytes) {
    // Without the step through uint8_t a signed char such as 0x89 would widen to FFFFFF89 and be
    // cut short by the cell.
    std::snprintf(cell, sizeof cell, "%02X ", static_cast<unsigned>(static_cast<std::uint8_t>(c)));
    out += cell;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

void FakeUnit::SetSerial(std::uint32_t serial) {
  // Low word first: 1234567 is 0x0012D687, so 0x0009 gets 0xD687 and 0x000A gets 0x0012.
  Regs[0x0009] = static_cast<std::uint16_t>(serial & 0xFFFF);
  Regs[0x000A] = static_cast<std::uint16_t>(serial >> 16);
  Regs[0x0500] = Regs[0x0009];
  Regs[0x0501] = Regs[0x000A];
}

void FakeUnit::MakeModern(int type, std::uint32_t serial) {
  const char* sig = "VEXOR";
  for (int i = 0; i < 5; ++i) Regs[static_cast<std::uint16_t>(i)] = static_cast<std::uint16_t>(sig[i]);
  Regs[0x0005] = static_cast<std::uint16_t>(type);
  Regs[0x0006] = 0x0102;
  Regs[0x0007] = 0x0304;
  Regs[0x0008] = 0x1403;  // 2001, April 3rd
  SetSerial(serial);
  Regs[0x0030] = 0x0101;
  Regs[0x0031] = 0x0B0B;
  Regs[0x0032] = 0x0100;
}

void FakeUnit::MakeLegacy(std::uint16_t serial) {
  Regs[0x0000] = 0x0102;
  Regs[0x0001] = 0x0304;
  Regs[0x0002] = serial;
  Regs[0x0003] = 0x1403;
  Regs[0x0009] = 0x0101;
  Regs[0x000A] = 0x0B0B;
}

ByteString FakeUnit::Answer(const ByteString& q) {
  ++Requests;
  if (q.size() != 8 || static_cast<std::uint8_t>(q[0]) != Address) return {};
  const std::uint8_t fn = ByteAt(q, 1);
  const std::uint16_t reg = GetU16BE(q, 2);
  const std::uint16_t val = GetU16BE(q, 4);
  if (Silent.count(reg)) return {};
  ByteString r;
  PutU8(r, Address);
  if (auto e = Exceptions.find(reg); e != Exceptions.end()) {
    PutU8(r, static_cast<std::uint8_t>(fn | 0x80));
    PutU8(r, e->second);
    return WithCrc(r);
  }
  PutU8(r, fn);
  if (fn == kModbusReadHolding) {
    PutU8(r, static_cast<std::uint8_t>(2 * val));
    // operator[] creates a missing register as 0, so a test sets just the registers it cares
    // about.
    for (int i = 0; i < val; ++i) PutU16BE(r, Regs[static_cast<std::uint16_t>(reg + i)]);
  } else {
    Writes.emplace_back(reg, val);
    Regs[reg] = val;
    PutU16BE(r, reg);
    PutU16BE(r, val);
  }
  return WithCrc(r);
}

ByteString Exchange(DeviceSetupExchange& ex, FakeUnit& unit) {
  const NextMessage m = ex.ConnGetNextMessage();
  const ByteString answer = unit.Answer(m.Message);
  ex.ConnProcessResponse(answer, m.ResponseLength, answer.empty());
  return m.Message;
}

}  // namespace vexor::test
