// CRC-16/MODBUS throughput: the table routines against a plain bitwise loop.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "common/moduleCRC16.h"

namespace {

// Fills 64 KiB from a fixed seed, so that each routine is timed on the same bytes.
std::string Buffer() {
  std::string buf(64 * 1024, '\0');
  std::uint32_t x = 12345;
  for (char& c : buf) {
    x = x * 1103515245u + 12345u;
    // Takes bits 16 to 23, because the lowest bits of such a power-of-two generator repeat after a
    // few steps.
    c = static_cast<char>(x >> 16);
  }
  return buf;
}

std::uint16_t BitwiseModbus(const std::string& s) {
  std::uint16_t crc = 0xFFFF;
  for (unsigned char b : s) {
    crc ^= b;
    // Bits go in lowest first, so the register shifts right and 0xA001 is the polynomial 0x8005
    // reversed. With a first byte of 0x01 the register is 0xFFFE; its low bit is 0, so the first
    // step only shifts, to 0x7FFF.
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

void BM_Crc16Modbus(benchmark::State& state) {
  const std::string buf = Buffer();
  for (auto _ : state) benchmark::DoNotOptimize(vexor::Crc16Modbus(buf, 0, -1, 255));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(buf.size()));
}

void BM_Crc16ModbusString(benchmark::State& state) {
  const std::string buf = Buffer();
  for (auto _ : state) benchmark::DoNotOptimize(vexor::Crc16ModbusString(buf, 0, 255));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(buf.size()));
}

void BM_BitwiseModbus(benchmark::State& state) {
  const std::string buf = Buffer();
  for (auto _ : state) benchmark::DoNotOptimize(BitwiseModbus(buf));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(buf.size()));
}

BENCHMARK(BM_Crc16Modbus);
BENCHMARK(BM_Crc16ModbusString);
BENCHMARK(BM_BitwiseModbus);

}  // namespace
