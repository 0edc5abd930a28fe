// Request 7 and answer 7 of the central-server session for 10000 units: the
// body built from the unit list, and the answer read, resolved by key and
// checked against the session's host.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "app/session/SessionProtocol.h"
#include "common/CoerceBytes.h"

namespace {

using namespace vexor;
using namespace vexor::session;

constexpr int kUnits = 10000;
const std::string kId = "0123456789ABCDEF";
const std::string kSession = "https://srv.example/0.0.162/VexorMondrel.asp";

// Four consecutive entries share a number and differ in the last byte, which runs from 1 to 4: i =
// 5 gives 100001 followed by 2.
std::vector<UnitWebEntry> Units() {
  std::vector<UnitWebEntry> out;
  for (int i = 0; i < kUnits; ++i) {
    ByteString id = CoerceLongToBytes(100000 + i / 4);
    id += static_cast<char>(1 + i % 4);
    out.push_back({0, id, true, 1});
  }
  return out;
}

// Uses the same number and last-byte formulas as Units(), so record i answers unit i.
std::string Answer7() {
  std::string p(1, '\x02');
  for (const char* a : {"https://srv.example/a/", "https://srv.example/b/"}) {
    // The length goes into a single byte, so an address must stay below 256 characters; these have
    // 22.
    p += static_cast<char>(std::string(a).size());
    p += a;
  }
  for (int i = 0; i < kUnits; ++i) {
    // Appended as a char, because a "\0" literal would add nothing.
    p += '\0';
    p += CoerceLongToBytes(100000 + i / 4);
    p += static_cast<char>(1 + i % 4);
    p += static_cast<char>(i % 2);
    p += std::string(16, '\x01');
    p += std::string(2, '\0');
  }
  return p;
}

void BM_Request7(benchmark::State& state) {
  // Built before the loop, so only the building of the body is timed.
  const auto units = Units();
  for (auto _ : state) {
    ByteString body = BuildPermissionsRequest(kId, units);
    benchmark::DoNotOptimize(body);
  }
}
BENCHMARK(BM_Request7)->Unit(benchmark::kMillisecond);

void BM_Answer7(benchmark::State& state) {
  const std::string payload = Answer7();
  std::unordered_map<std::string, std::string> classes;
  for (int i = 0; i < kUnits; ++i) {
    // Must follow the formulas in Answer7(), or classOf finds no class for the records' keys.
    const auto key = MakePermissionKey(0, 100000 + i / 4, static_cast<std::uint8_t>(1 + i % 4));
    classes[key->Key] = key->ClassName;
  }
  const auto classOf = [&](const std::string& key) -> std::optional<std::string> {
    auto it = classes.find(key);
    if (it == classes.end()) return std::nullopt;
    return it->second;
  };
  for (auto _ : state) {
    const auto answer = ReadPermissionsAnswer(payload);
    const PermissionResolution r = ResolvePermissions(*answer, kSession, classOf);
    // A run that applied fewer than all 10000 records would time less work, so it is reported as
    // an error.
    if (r.Apply.size() != kUnits) state.SkipWithError("records skipped");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Answer7)->Unit(benchmark::kMillisecond);

}  // namespace
