/*
 * Carries the condominium meter's settings to and from the body exchanged with the central server,
 * and checks a received record. Building and parsing walk the same order (master id, shared head,
 * graph scales), so a field added on one side must go in at the same place on the other. The check
 * copies the record and gathers the names of refused fields beside it, leaving the decision to the
 * caller.
 */
#include "units/nbr14522/E34aWebRecords.h"

#include <algorithm>
#include <cmath>

namespace vexor {

namespace {

constexpr std::array<const char*, 3> kTotals{"Tot Ep+", "Tot Eq+", "Tot Eq-"};
constexpr std::size_t kMasterIdSize = 50;  // its column

}  // namespace

MeterWebPage E34aWebPage() { return {"/Unit_LG_E34A.asp", "E34A-", MeterTotalsLayout(MeterWebTotals::Int32, 3)}; }

std::span<const char* const> E34aTotalColumns() { return kTotals; }

std::optional<ByteString> BuildE34aSettingsBody(std::string_view head, const E34aSettingsRecord& r) {
  ByteString b(head);
  if (!websync::PutText(b, r.MasterId) || !websync::PutSettingsHead(b, r, false)) return std::nullopt;
  if (!websync::PutGraphScales(b, r.Ymin, r.Ymax, r.UnitCodes, r.Decimals)) return std::nullopt;
  return b;
}

std::optional<E34aSettingsRecord> ParseE34aSettings(std::string_view payload) {
  websync::RecordReader in(payload);
  E34aSettingsRecord r;
  r.MasterId = in.Text();
  websync::ReadSettingsHead(in, r, false);
  websync::ReadGraphScales(in, r.Ymin, r.Ymax, r.UnitCodes, r.Decimals);
  // The reader is tested once, after the last field, so a payload that ends early yields no partly
  // filled record.
  if (!in.ok()) return std::nullopt;
  return r;
}

E34aSettingsCheck CheckReceivedE34aSettings(const E34aSettingsRecord& received,
                                            const std::function<bool(const std::string& id)>& isRegistrar) {
  E34aSettingsCheck check{received, {}};
  E34aSettingsRecord& v = check.Values;
  websync::CheckSettingsHead(v, check.Refused, 9600);
  // The master's clock stamps every reading: only a registrar of this program.
  if (!v.MasterId.empty() &&
      (!websync::TextAccepted(v.MasterId, kMasterIdSize) || !isRegistrar || !isRegistrar(v.MasterId)))
    check.Refused.emplace_back("Id master");
  RefuseTaggedHead(v, check.Refused);
  // Seal must hold a value here; the record's constructor gives it one.
  RefuseTaggedText("Lacre", *v.Seal, check.Refused);
  RefuseInfiniteLimits(v.Ymin, v.Ymax, check.Refused);
  return check;
}

}  // namespace vexor
