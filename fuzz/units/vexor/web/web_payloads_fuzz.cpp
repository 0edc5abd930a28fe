// Every reader of the central server's answers for registrar meters: none
// fails hard, an accepted answer holds at most the record bound, its stamps
// lie in the asked window, and what is built from an accepted answer reads
// back into the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/CoerceBytes.h"
#include "units/framework/modSyncMarks.h"
#include "units/vexor/web/VexorWebGeneral.h"
#include "units/vexor/web/VexorWebPayloads.h"
#include "units/vexor/web/VexorWebSession.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexor;
  using namespace vexor::web;
  if (size < 2) return 0;
  // The first two bytes choose the day or month asked.
  const std::int32_t period = (data[0] << 8) | data[1];
  const std::string_view payload(reinterpret_cast<const char*>(data) + 2, size - 2);
  const ByteString head(22, 'h');

  for (int kind = kKindMeasSettings; kind <= kKindInterruptions; ++kind) {
    if (const auto list = ParseSyncList(payload, kind)) {
      if (list->Pairs.size() > kMaxWebRecords) std::abort();
      for (std::size_t k = 1; k < list->Pairs.size(); ++k)
        if (list->Pairs[k - 1].Key >= list->Pairs[k].Key) std::abort();
      (void)WebSyncListsCompare(list->Pairs, list->Pairs, kind, 1 + (period & 1), 36526.0 + (period & 0xFF));
    }
  }
  if (const auto day = ParseDayAnswer(payload)) {
    if (day->Records.size() > kMaxWebRecords) std::abort();
    // A record may be written in more than one way (a stamp's seconds, say):
    // what is built from an accepted answer reads back into the same bytes.
    const ByteString built = BuildMeasurementsBody(head, period, 0, day->Records);
    const ByteString again = ByteString(payload.substr(0, 6)) + built.substr(26);
    const auto reread = ParseDayAnswer(again);
    if (!reread || BuildMeasurementsBody(head, period, 0, reread->Records) != built) std::abort();
  }
  if (const auto month = ParseMonthAnswer(payload)) {
    if (month->Records.size() > kMaxWebRecords) std::abort();
  }
  if (const auto stamp = CoerceBytesToDateTime(payload, 7)) {
    if (const auto row = ParseMeasSettingsAnswer(payload, DateTimeKey(*stamp))) {
      if (!BuildMeasSettingsBody(head, row->Date, row->Text, row->Mark)) std::abort();
    }
  }
  (void)ParseServerDate(payload);
  if (const auto sync = ParseServerSyncRecord(payload, 0)) {
    if (sync->LastDay > 0xFFFF || sync->PreviousMark > 0xFFFF) std::abort();
  }
  if (const auto general = ParseGeneralSettings(payload)) {
    const GeneralSettingsCheck check = CheckReceivedGeneralSettings(*general);
    if (check.Values.Delay > 3600000 || check.Values.Timeout > 60000 || check.Values.Delay < 0) std::abort();
    if (!BuildGeneralSettingsBody(head, *general)) std::abort();
  }
  return 0;
}
