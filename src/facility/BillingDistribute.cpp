// The bill of a period handed to the member meters, each its own share.
#include "common/CodePage.h"
#include "facility/Facility.h"
#include "facility/UnitBillingText.h"
#include "units/framework/IFacilityUnit_.h"
#include "units/framework/Unit_.h"

namespace vexor {

namespace {

// A clause without a final period: both callers put their own opening before it and the period
// after it.
std::string Refused(const std::string& field) {
  return "o campo \"" + field + "\" contém os caracteres \"<\" ou \">\", que não podem constar de um faturamento";
}

}  // namespace

void Facility::BillingDistribute() {
  const UnitBillingPart common = UnitBillingCommonText(billing_);
  if (!common.Text) {
    // Every unit's text would carry it.
    ShowMessage("O faturamento do período não foi entregue às unidades: " + Refused(common.RefusedField) + ".",
                kExclamationOk);
    return;
  }
  // Gathered over the whole loop, so a unit that fails does not keep the others from their bill;
  // one message at the end lists the failures.
  std::vector<std::string> failures;
  for (const MemberBilling& m : billing_.Members) {
    // A member whose index does not point into members_ is passed over without a line in the
    // message, as are units that take no bill.
    if (m.Index < 0 || static_cast<std::size_t>(m.Index) >= members_.size()) continue;
    Unit_* unit = members_[static_cast<std::size_t>(m.Index)].Unit;
    if (unit == nullptr || !IsBillingReceiverType(unit->UnitType())) continue;
    auto* receiver = dynamic_cast<IFacilityUnit_*>(unit);
    if (receiver == nullptr) continue;
    const std::string who = "Unidade " + m.Id + ": ";
    const UnitBillingPart own = UnitBillingMemberText(m);
    if (!own.Text) {
      failures.push_back(who + Refused(own.RefusedField) + ".");
      continue;
    }
    // The limit below counts Windows-1252 bytes, one per character: "ç" takes two bytes in UTF-8
    // but one there.
    const std::string text = *common.Text + *own.Text;
    // A stored text is cut there: its check value would not be the text's.
    if (Utf8ToWin1252(text).size() > kUnitBillingTextMax) {
      failures.push_back(who + "o texto do faturamento excede " + std::to_string(kUnitBillingTextMax) + " caracteres.");
      continue;
    }
    // BillingSync must run over exactly the text handed over, common part included.
    if (!receiver->AddBilling(billing_.EndDate, text, BillingSync(text))) {
      failures.push_back(who + "o faturamento não pôde ser gravado no banco de dados da unidade.");
    }
  }
  if (failures.empty()) return;
  std::string prompt = "O faturamento não foi entregue às unidades abaixo:\r\n";
  for (const std::string& f : failures) prompt += "\r\n" + f;
  ShowMessage(prompt, kExclamationOk);
}

}  // namespace vexor
