// The condominium meter's web answers from outside: the first byte picks a
// day and bill key, the rest goes to every reader and check of its records;
// a day answer that passes is stored in a scratch unit database in the one
// transaction a web-fed unit uses (or refused whole when it cannot be the
// day asked), and its window must hold what it stored.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/ScratchDir.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modSyncMarks.h"
#include "units/nbr14522/E34aWebRecords.h"
#include "units/nbr14522/modUnit_LandisGyr_E34A.h"
#include "units/websync/WebReceived.h"
#include "units/websync/WebRows.h"

namespace {

const vexor::MeterWebTarget& Target() {
  static const vexor::MeterWebTarget target = [] {
    const std::string path = fuzz::ScratchDir("e34a_web") + "/e34a.mdb";
    if (!vexor::DatabaseCreate(path, vexor::GetLandisGyrE34ADatabaseSchema()).ok()) __builtin_trap();
    return vexor::MeterWebTarget{path, "12345678", true, vexor::MeterTotalsStorage::LongHalfEven,
                                 vexor::E34aTotalColumns()};
  }();
  return target;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexor;
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::int32_t day = 8000 + data[0] * 4;
  const std::int64_t key = websync::DateTimeKey(36526.0 + day + 0.5);
  const MeterTotalsLayout layout = E34aWebPage().Totals;
  (void)ParseMeterServerRecord(bytes, data[0] % 8, layout);
  (void)ParseMeterBillingAnswer(bytes, key);
  (void)ParseMeterSyncRecord(bytes, data[0] % 8);
  if (auto settings = ParseE34aSettings(bytes)) {
    const E34aSettingsCheck check =
        CheckReceivedE34aSettings(*settings, [](const std::string& id) { return id == "00000042"; });
    // What the check lets through must travel back out.
    if (check.Refused.empty() && !BuildE34aSettingsBody("", check.Values)) __builtin_trap();
  }
  if (auto answer = ParseMeterDayAnswer(bytes, layout)) {
    if (bytes.size() != 6 + 18 * answer->Rows.size()) __builtin_trap();
    // An answer that cannot be the day asked is refused whole, and named so.
    const DaoStatus status = StoreMeterDayAnswer(Target(), day, 0, answer->Rows, std::nullopt);
    if (!status.ok() && !webrows::IsRefusedPeriod(status)) __builtin_trap();
    if (!status.ok()) return 0;
    // The day's window lies in the uploads of the day and the next.
    std::size_t inWindow = 0;
    for (std::int32_t upload = day; upload <= day + 1; ++upload) {
      auto stored = ReadMeterDayRows(Target(), upload);
      if (!stored) __builtin_trap();
      for (const MeterDayRow& r : *stored)
        if (r.Stamp >= SyncDayFirst(day) && r.Stamp <= SyncDayLast(day)) ++inWindow;
    }
    // Rows of one second are one row; every row stored is in the window.
    std::size_t received = 0;
    for (const MeterDayRow& r : answer->Rows)
      if (SerialToSeconds(r.Stamp) >= SerialToSeconds(SyncDayFirst(day)) &&
          SerialToSeconds(r.Stamp) <= SerialToSeconds(SyncDayLast(day)))
        ++received;
    if (inWindow > received || (inWindow == 0) != (received == 0)) __builtin_trap();
  }
  return 0;
}
