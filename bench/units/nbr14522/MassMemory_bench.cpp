// A 35-day current mass memory of one channel group (183 blocks) read in the
// plain framing at 9600 baud of simulated line time, against the wire's own
// time; and storing its counters against bare sqlite3 inserts of the rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "common/ByteString.h"
#include "common/moduleCRC16.h"
#include "platform/DaoDatabase.h"
#include "support/TempDir.h"
#include "units/framework/modDatabase.h"
#include "units/nbr14522/Nbr14522Cache.h"
#include "units/nbr14522/modUnit_NBR14522.h"
#include "units/nbr14522/protocol/Nbr14522Link.h"

namespace vexor {
namespace {

using namespace nbr14522;
// Times two jobs on one synthetic mass memory: receiving it through the link and storing its
// counters. The block builders feed both, so each benchmark works on the same bytes. The receive
// loop hands prepared buffers straight to the link, and the line's duration is computed and added
// to the measured time. The two storing benchmarks open a newly created database in each
// iteration, one going through SaveCounters and the other through sqlite3 calls with values
// unpacked beforehand.
constexpr int kBlocks = 183;
constexpr int kValues = 35 * 288 * 3;  // 30240: 183 blocks of 166
constexpr double kBaud = 9600;

// Packs the two lowest decimal digits, one per nibble: 83 gives 0x83, and 183 gives 0x83 too,
// since the hundreds are dropped.
std::uint8_t Bcd(int v) { return static_cast<std::uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }

// Writes the CRC into the last two bytes, high byte first, so the block must already be 258 bytes
// long and have its final content. It works on its own copy.
ByteString Sealed(ByteString b) {
  const std::int32_t c = Crc16Modbus(b, 0, 255, 0);
  b[256] = static_cast<char>((c >> 8) & 0xFF);
  b[257] = static_cast<char>(c & 0xFF);
  return b;
}

std::vector<ByteString> MassBlocks() {
  std::vector<ByteString> blocks;
  for (int k = 1; k <= kBlocks; ++k) {
    ByteString b(258, '\0');
    b[0] = 0x52;
    b[1] = 0x12, b[2] = 0x34, b[3] = 0x56, b[4] = 0x78;
    // The last block is marked by adding 1000 to its number: block 182 carries 0x01 0x82, and
    // block 183 becomes 1183, carried as 0x11 0x83.
    const int n = k + (k == kBlocks ? 1000 : 0);
    b[5] = static_cast<char>(Bcd(n / 100));
    b[6] = static_cast<char>(Bcd(n % 100));
    // Fills bytes 7 to 255; at 12 bits a value, these 249 bytes hold 166 values.
    for (int j = 0; j < 249; ++j) b[7 + static_cast<std::size_t>(j)] = static_cast<char>((k * 31 + j) & 0xFF);
    blocks.push_back(Sealed(b));
  }
  return blocks;
}

ByteString Parameters() {
  ByteString p(258, '\0');
  p[0] = 0x51;
  p[1] = 0x12, p[2] = 0x34, p[3] = 0x56, p[4] = 0x78;
  const ByteString end = Bytes({0x08, 0x00, 0x00, 0x20, 0x10, 0x20});
  p.replace(12, 6, end);
  // The value count goes in as six BCD digits: 30240 becomes 0x03 0x02 0x40.
  p.replace(74, 3, Bytes({Bcd(kValues / 10000), Bcd(kValues / 100 % 100), Bcd(kValues % 100)}));
  return Sealed(p);
}

// The link takes every block after its ENQ and acknowledges it: our time on
// top of the wire's (258 + 1 bytes a block in, 66 + ACKs out, and the 100 ms
// pause before the command and after the last ACK).
void BM_ReadMassMemoryPlainAt9600(benchmark::State& state) {
  const auto blocks = MassBlocks();
  // 66 + 183 * 260 = 47,646 bytes; at ten bits a byte and 9600 baud, plus the two pauses, that is
  // about 49.83 s.
  const double wireBytes = 66 + kBlocks * (1.0 + 258 + 1);
  const double wireSeconds = wireBytes * 10 / kBaud + 0.2;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    Nbr14522Link link;
    link.ExpectedBlocks(kBlocks);
    (void)link.Next([] { return LinkCommand{0x52, 0x35, 0}; });
    ByteString rx;
    for (const auto& b : blocks) {
      rx = Bytes({kEnq}) + b;
      // The buffer is offered twice, as it would grow on a line: the ENQ alone must leave the link
      // waiting, then the ENQ with its block is processed.
      if (link.Process(rx.substr(0, 1), false, 0).What != LinkResult::Kind::More) state.SkipWithError("no wait");
      const LinkResult r = link.Process(rx, false, 0);
      if (r.What == LinkResult::Kind::Failed) state.SkipWithError("failed");
      (void)link.Next({});
    }
    if (link.AnswerBuffer().size() != kBlocks * kBlockLength) state.SkipWithError("incomplete");
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Manual time is what gets reported, so the wire's share has to be added here; no real waiting
    // takes place.
    state.SetIterationTime(ours + wireSeconds);
    state.counters["ratio_to_wire"] = (ours + wireSeconds) / wireSeconds;
  }
}
BENCHMARK(BM_ReadMassMemoryPlainAt9600)->UseManualTime()->Unit(benchmark::kMillisecond);

std::string NewCache(const test::TempDir& dir, int n) {
  const std::string path = (dir / (std::to_string(n) + ".mdb")).string();
  if (!DatabaseCreate(path, GetNBR14522DatabaseSchema())) std::abort();
  return path;
}

void BM_StoreMassMemoryCounters(benchmark::State& state) {
  test::TempDir dir;
  ByteString mass;
  for (const auto& b : MassBlocks()) mass += b;
  // Seven blocks' worth of parameters, of which just the first is filled; the rest stay zero.
  ByteString params(7 * 258, '\0');
  params.replace(0, 258, Parameters());
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new file for each iteration keeps every store an insertion into empty tables, and its
    // creation stays outside the timing.
    const std::string path = NewCache(dir, n++);
    CounterDates dates;
    state.ResumeTiming();
    auto db = DaoDatabase::Open(path);
    CountersResult r{};
    if (!db || !SaveCounters(*db, params, mass, 0, dates, r).ok() || r != CountersResult::Stored)
      state.SkipWithError("store failed");
  }
  state.counters["rows"] = kValues / 3;
}
BENCHMARK(BM_StoreMassMemoryCounters)->Unit(benchmark::kMillisecond);

// The same rows through sqlite3 alone: one transaction, one prepared insert.
void BM_StoreRowsBareSqlite(benchmark::State& state) {
  test::TempDir dir;
  std::vector<std::int32_t> values;
  ByteString mass;
  for (const auto& b : MassBlocks()) mass += b;
  (void)UnpackMassMemory(Parameters(), mass, values);
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = NewCache(dir, n++);
    state.ResumeTiming();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO \"Contadores (01-02-03)\" (\"Data\", \"Canal 01\", \"Canal 02\", "
                       "\"Canal 03\") VALUES (?, ?, ?, ?)",
                       -1, &st, nullptr);
    // Three values make one row. As i advances by 3, the date moves 3/864 of a day, which is five
    // minutes; i = 864 lands exactly one day later.
    for (std::size_t i = 0; i + 3 <= values.size(); i += 3) {
      sqlite3_bind_double(st, 1, 44000.0 + static_cast<double>(i) / 864.0);
      for (int c = 0; c < 3; ++c) sqlite3_bind_int(st, 2 + c, values[i + static_cast<std::size_t>(c)]);
      sqlite3_step(st);
      // A stepped statement must be reset before its parameters can be bound again for the next
      // row.
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  state.counters["rows"] = kValues / 3;
}
BENCHMARK(BM_StoreRowsBareSqlite)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexor
