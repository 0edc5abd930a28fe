// Answers of any content: the envelope and every payload reader either refuse
// or produce records whose parts lie inside the answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/session/SessionProtocol.h"

using namespace vexor::session;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  if (const auto a = CheckSessionAnswer(in, kSettings, "0123456789ABCDEF"); a && a->Payload.size() + 21 != in.size())
    std::abort();
  ReadSessionAnswer(in);
  ReadSyncMarksAnswer(in);
  if (const auto p = ReadPendingAction(in)) ReadActionUpdateOffer(p->Argument);
  ReadSettingsAnswer(in);
  if (const auto perm = ReadPermissionsAnswer(in)) {
    const auto r = ResolvePermissions(*perm, "https://s/", [](const std::string&) { return std::string("Unit_Vexor"); });
    if (r.Apply.size() + r.Skipped.size() != perm->Records.size()) std::abort();
    for (const auto& x : r.Apply)
      if (x.Record.AddressIndex >= perm->Addresses.size()) std::abort();
  }
  return 0;
}
