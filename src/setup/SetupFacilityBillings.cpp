// The facility page's billing periods: the list, the period shown, added
// and removed, and the ends that two periods share.
#include "setup/SetupFacilityPage.h"

#include <algorithm>

#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "setup/SetupFacilityPageParts.h"

namespace vexor {

using namespace facility_page;

// Keeps the list of billing periods and the boxes of the selected one in step with the facility's
// stored rows. A list row points at its stored period through Data, an index into Billings, so
// list position and stored index can differ. Selecting, adding and removing with rows left pass
// through FacilityPageListClick to FacilityBillingShow, which reads the boxes back into the period
// being left and then fills them for the new one. Removing takes away the list row and leaves the
// stored one, so other Data values stay valid. RefreshDuplicates and PeriodStart walk the list, so
// removed periods do not count in them.
void FacilityPageModel::FacilityPageListClick(std::int32_t position) {
  if (position < 0 || position >= static_cast<std::int32_t>(BillingList.size())) return;
  BillingListIndex = position;
  FacilityBillingShow(BillingList[position].Data);
}

void FacilityPageModel::FacilityBillingShow(std::int32_t billingIndex) {
  // Must run while CurrentBilling still names the period whose texts are in the boxes; after the
  // fill they belong to another one.
  FacilityBillingRead(state_, BillingPage());
  PanelFilling = true;
  SetupFacilityRow* r = Shown();
  if (billingIndex < 0 || !r || billingIndex >= static_cast<std::int32_t>(r->Billings.size())) {
    billingIndex = -1;
    BillingListEnabled = false;
    Labels[2303].clear();
    for (std::int32_t i = 2300; i <= 2308; ++i) {
      Texts[i].clear();
      DisabledTexts.insert(i);
    }
    CommonArea = false;
    CommonAreaEnabled = false;
    BillingTools[1] = false;
  } else {
    const SetupFacilityBillingRow& b = r->Billings[billingIndex];
    const std::optional<double> start = PeriodStart(billingIndex);
    // The start is not stored but taken from the other periods' ends. With no earlier end, or one
    // not after 1 January 2000, the label shows dashes.
    Labels[2303] = start && *start > DateSerial(2000, 1, 1) ? FacilityFieldShow(2300, *start) : "- - -";
    Texts[2300] = FacilityFieldShow(2300, b.Date);
    Texts[2301] = b.Description;
    Texts[2302] = FacilityFieldShow(2302, b.TotalConsumptionKwh);
    Texts[2303] = FacilityFieldShow(2303, b.TariffPerKwh);
    Texts[2304] = b.TariffDescription;
    Texts[2305] = FacilityFieldShow(2305, b.Generation);
    Texts[2306] = b.GenerationDescription;
    Texts[2307] = FacilityFieldShow(2307, b.AdditionalCharge);
    Texts[2308] = b.AdditionalChargeDescription;
    CommonArea = b.BillCommonArea;
    BillingListEnabled = true;
    for (std::int32_t i = 2300; i <= 2308; ++i) DisabledTexts.erase(i);
    CommonAreaEnabled = true;
    BillingTools[1] = true;
  }
  PanelFilling = false;
  // Set after the fill and before RefreshDuplicates, which compares it with the selected row's
  // Data to decide whether the end comes from the box.
  state_.CurrentBilling = billingIndex;
  RefreshDuplicates();
}

// The new period is a copy of the shown one, or blank when none is shown. The limit counts stored
// rows, including those already taken off the list.
std::optional<std::string> FacilityPageModel::FacilityBillingAddNew() {
  SetupFacilityRow* r = Shown();
  if (!r) return std::nullopt;
  if (r->Billings.size() >= kFacilityPageLimit)
    return "Não é possível inserir o faturamento: uma instalação tem no máximo 10000 períodos de faturamento.";
  // What was typed into the period shown is its own before it is copied.
  FacilityBillingRead(state_, BillingPage());
  SetupFacilityBillingRow b;
  if (state_.CurrentBilling >= 0 && state_.CurrentBilling < static_cast<std::int32_t>(r->Billings.size()))
    b = r->Billings[state_.CurrentBilling];
  // The time of day is dropped, so two periods added on the same day share an end and get marked
  // as duplicates.
  b.Date = DateOnly(now_());
  r->Billings.push_back(b);
  // With three stored periods and one removed from the list, the new row sits at position 2 but
  // carries Data 3.
  BillingList.push_back({FacilityFieldShow(2300, b.Date), static_cast<std::int32_t>(r->Billings.size()) - 1, false});
  ++ListRevision;
  FacilityPageListClick(static_cast<std::int32_t>(BillingList.size()) - 1);
  return std::nullopt;
}

void FacilityPageModel::FacilityBillingRemove() {
  if (BillingListIndex < 0 || BillingListIndex >= static_cast<std::int32_t>(BillingList.size())) return;
  // Cleared first, so that the read-back in FacilityBillingShow finds no current period for the
  // removed one's boxes.
  state_.CurrentBilling = -1;
  const std::int32_t position = BillingListIndex;
  BillingList.erase(BillingList.begin() + position);
  ++ListRevision;
  if (BillingList.empty()) {
    BillingListIndex = -1;
    FacilityBillingShow(-1);
    return;
  }
  // The row that moved up is selected, or the new last one: removing position 2 of three gives
  // min(2, 1) = 1.
  FacilityPageListClick(std::min(position, static_cast<std::int32_t>(BillingList.size()) - 1));
}

void FacilityPageModel::RefreshDuplicates() {
  const SetupFacilityRow* r = Shown();
  std::vector<std::optional<double>> ends;
  for (std::size_t p = 0; p < BillingList.size(); ++p) {
    const BillingItem& item = BillingList[p];
    std::optional<double> end;
    // The selected period's box can hold typing that its stored row lacks, so the box wins for
    // that row.
    if (static_cast<std::int32_t>(p) == BillingListIndex && item.Data == state_.CurrentBilling &&
        state_.CurrentBilling >= 0) {
      // The end as the read-back will store it.
      end = ReadLocaleDate(Texts[2300], DayFirst()).value_or(0);
    } else if (r && item.Data >= 0 && item.Data < static_cast<std::int32_t>(r->Billings.size())) {
      end = r->Billings[item.Data].Date;
    }
    ends.push_back(end);
  }
  std::map<std::int64_t, std::int32_t> count;
  for (const std::optional<double>& end : ends) {
    // Counting whole seconds lets ends match that differ by less in their fractional day values.
    // Ends A, B, A count as 2 and 1, which marks the first and third rows.
    if (end) ++count[SerialToSeconds(*end)];
  }
  bool changed = false;
  for (std::size_t p = 0; p < BillingList.size(); ++p) {
    const bool duplicate = ends[p] && count[SerialToSeconds(*ends[p])] > 1;
    changed = changed || BillingList[p].Duplicate != duplicate;
    BillingList[p].Duplicate = duplicate;
  }
  if (changed) ++ListRevision;
  DateMarked = BillingListIndex >= 0 && BillingListIndex < static_cast<std::int32_t>(BillingList.size()) &&
               BillingList[BillingListIndex].Duplicate && !DisabledTexts.count(2300);
}

// Finds the latest listed end that lies before this period's own stored end. With ends of 31
// January, 28 February and 31 March, the March period starts on 28 February and the January one
// has no start. Equal ends are passed over.
std::optional<double> FacilityPageModel::PeriodStart(std::int32_t billing) {
  const SetupFacilityRow* r = Shown();
  if (!r || billing < 0 || billing >= static_cast<std::int32_t>(r->Billings.size())) return std::nullopt;
  const double own = r->Billings[billing].Date;
  std::optional<double> start;
  for (const BillingItem& item : BillingList) {
    if (item.Data < 0 || item.Data >= static_cast<std::int32_t>(r->Billings.size()) || item.Data == billing) continue;
    const double end = r->Billings[item.Data].Date;
    if (CompareSeconds(end, own) < 0 && (!start || end > *start)) start = end;
  }
  return start;
}

}  // namespace vexor
