// The shared readers of every unit's page: the lists of marks, the server's
// date, the batch sync record and the leading settings fields. None fails
// hard; an accepted list is bounded, in key order, and compares in one pass.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "units/websync/WebSyncKeys.h"
#include "units/websync/WebSyncSession.h"
#include "units/websync/WebSyncSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexor::websync;
  if (size < 2) return 0;
  const int choice = data[0];
  const std::string_view payload(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (int kind = kKindMeasSettings; kind <= kKindInterruptions; ++kind) {
    const auto list = ParseSyncList(payload, kind);
    if (!list) continue;
    if (list->Pairs.size() > kMaxWebRecords) std::abort();
    for (std::size_t k = 1; k < list->Pairs.size(); ++k)
      if (list->Pairs[k - 1].Key >= list->Pairs[k].Key) std::abort();
    // Against itself nothing differs, in either direction.
    for (int direction : {1, 2}) {
      const TransferLists same = WebSyncListsCompare(list->Pairs, list->Pairs, kind, direction, 36526.0 + choice);
      if (!same.Get.empty() || !same.Delete.empty()) std::abort();
    }
    const TransferLists all = WebSyncListsCompare({}, list->Pairs, kind, 1, 1e-9);
    if (all.Marks.size() * KeySize(kind) != all.Get.size() * 2) std::abort();
  }
  (void)ParseServerDate(payload);
  const std::vector<int> kinds{0, 2, 3};
  if (const auto r = ParseServerSyncRecord(payload, choice % 8, 8, kinds)) {
    if (r->LastDay > 0xFFFF || r->LastMark > 0xFFFF) std::abort();
  }
  RecordReader in(payload);
  SettingsHead head;
  ReadSettingsHead(in, head);
  if (in.ok()) {
    std::vector<std::string> refused;
    CheckSettingsHead(head, refused);
    if (head.Delay < 0 || head.Delay > 3600000 || head.Timeout < 0 || head.Timeout > 60000) std::abort();
  }
  return 0;
}
