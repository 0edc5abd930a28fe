// The facility page's text boxes: what each holds, how it is shown and
// normalised, and a box typed in and left.
#include "setup/SetupFacilityPage.h"

#include <algorithm>

#include "common/CoerceTexts.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "common/NumberEntry.h"
#include "setup/SetupFacilityPageParts.h"
#include "setup/SetupUnitPage.h"

namespace vexor {

using namespace facility_page;

namespace {

// Describes the page's text boxes in one table and handles typing into them and leaving them. The
// helpers find a box by its control index and take its kind, patterns and limits from the table.
// TextChanged stores the typing and remembers the text from before it; FacilityPageFieldValidate,
// run when the box is left, either puts that text back with a message or normalises the new one.
// Accepted text is then carried on to the tree node, member row or billing list row that shows the
// same value.
constexpr const char* kDatePattern = "DD/MM/YYYY hh:mm";

}  // namespace

const std::vector<FacilityField>& FacilityFields() {
  using K = FacilityFieldKind;
  // The first pattern serves FacilityFieldShow, for stored values, and the second
  // FacilityFieldNormalise, for typed text. The last two columns are what FacilityFieldAccepts
  // checks.
  static const std::vector<FacilityField> fields = {
      {2100, K::Text, "", "", 50, false},
      {2101, K::Text, "", "", 50, false},
      {2102, K::Text, "", "", 50, false},
      {2103, K::Text, "", "", 50, false},
      {2104, K::Text, "", "", 50, false},
      {2200, K::Text, "", "", 50, false},
      {2201, K::Text, "", "", 50, true},
      {2202, K::Number, kFractionPattern, kFractionPattern, 10, false},
      {2300, K::Date, kDatePattern, kDatePattern, 20, false},
      {2301, K::Text, "", "", 50, true},
      {2302, K::Number, "#,###,##0.########", "#,###,##0.########", 10, false},
      {2303, K::Number, "#,###,##0.00######", "#,###,##0.00######", 10, false},
      {2304, K::Text, "", "", 50, true},
      {2305, K::Number, "#,###,##0.00######", "#,###,##0.00", 10, false},
      {2306, K::Text, "", "", 50, true},
      {2307, K::Number, "#,###,##0.00", "#,###,##0.00", 10, false},
      {2308, K::Text, "", "", 50, true},
  };
  return fields;
}

// Null means the index has no entry. The helpers then let the text through unchanged, accept it,
// or show nothing.
const FacilityField* FacilityFieldOf(std::int32_t index) {
  for (const FacilityField& f : FacilityFields()) {
    if (f.Index == index) return &f;
  }
  return nullptr;
}

// A number left without a digit becomes zero in the box's own pattern, so what is stored next can
// be read as a number.
std::string FacilityFieldNormalise(std::int32_t index, const std::string& text) {
  const FacilityField* f = FacilityFieldOf(index);
  if (!f) return text;
  switch (f->Kind) {
    case FacilityFieldKind::Text: return TrimBlanksAndTabs(text);
    case FacilityFieldKind::Number: {
      const std::string n = FormatNumericText(text, f->Normalised, 0);
      // A lone "-" or separator is no number: the read-back needs one.
      if (std::none_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return FormatNumberPattern(0, f->Normalised);
      return n;
    }
    case FacilityFieldKind::Date: return FormatDateTimeText(text, f->Normalised, DayFirst());
  }
  return text;
}

// Gives an empty string for text boxes and unknown indices, because a numeric value has no form
// there.
std::string FacilityFieldShow(std::int32_t index, double value) {
  const FacilityField* f = FacilityFieldOf(index);
  if (!f || f->Kind == FacilityFieldKind::Text) return {};
  if (f->Kind == FacilityFieldKind::Date) return FormatDatePattern(value, f->Shown);
  return FormatNumberPattern(value, f->Shown);
}

bool FacilityFieldAccepts(std::int32_t index, const std::string& text) {
  const FacilityField* f = FacilityFieldOf(index);
  if (!f) return true;
  if (f->TagText && HasTagCharacters(text)) return false;
  // Length is counted in characters, not bytes: "ção" counts as 3 although it takes 5 bytes in
  // UTF-8.
  return static_cast<std::int32_t>(Utf8Chars(text).size()) <= f->MaxLength;
}

void FacilityPageModel::TextChanged(std::int32_t index, const std::string& text) {
  // try_emplace keeps the first entry. Typing 1, 12, 123 over 5 still remembers 5, the text a
  // refusal puts back. It has to run before the new text is stored.
  if (!PanelFilling) beforeTyping_.try_emplace(index, Texts[index]);
  Texts[index] = text;
  // The facility's name is the one box that follows each keystroke into the trees; other boxes
  // pass their text on when left.
  if (PanelFilling || index != 2100) return;
  if (FacilitiesSelected != kRoot) {
    if (SetupTree::Node* node = FacilitiesTree.Find(FacilitiesSelected)) node->Text = text;
  }
  if (SetupTree::Node* root = MembersTree.Find(kMembersRoot)) root->Text = text;
}

// Returns a message when the text is refused, with the earlier text back in the box, and nothing
// when it is accepted. Both refusals come before any tree or row is touched.
std::optional<std::string> FacilityPageModel::FacilityPageFieldValidate(std::int32_t index) {
  const auto typed = beforeTyping_.find(index);
  // Without recorded typing the present text stands in, so restoring it changes nothing. The copy
  // is taken before the entry is erased.
  const std::string before = typed != beforeTyping_.end() ? typed->second : Texts[index];
  if (typed != beforeTyping_.end()) beforeTyping_.erase(typed);
  const FacilityField* field = FacilityFieldOf(index);
  // Tested on the raw text, since normalising would turn a digitless entry into zero and hide it.
  if (field && field->Kind == FacilityFieldKind::Number && HoldsNoNumber(Texts[index])) {
    const std::string refused = Texts[index];
    Texts[index] = before;
    return NotANumberMessage(refused);
  }
  if (index == 2300 && !DisabledTexts.count(2300)) {
    const std::optional<double> end = ReadLocaleDate(FacilityFieldNormalise(index, Texts[index]), DayFirst());
    const std::optional<double> start = PeriodStart(state_.CurrentBilling);
    // The start comes from the stored end, not the typed one. With a stored end of 31 March and a
    // previous end of 28 February, 15 February is refused, while 28 February itself passes and is
    // then marked as a duplicate.
    if (end && start && CompareSeconds(*end, *start) < 0) {
      const std::string refused = Texts[index];
      Texts[index] = before;
      return "O término \"" + refused + "\" é anterior ao início do período (" + FacilityFieldShow(2300, *start) +
             "). O valor anterior foi mantido.";
    }
  }
  const std::string normalised = FacilityFieldNormalise(index, Texts[index]);
  // Going through TextChanged carries a trimmed facility name into both trees. It also records a
  // text as typed over, which is why the entry is erased again at the end.
  if (normalised != Texts[index]) TextChanged(index, normalised);
  const std::string& text = Texts[index];
  SetupFacilityRow* r = Shown();
  const std::int32_t member = state_.CurrentMemberSelection;
  switch (index) {
    case 2100:
      if (SetupTree::Node* root = MembersTree.Find(kMembersRoot)) root->Text = text;
      break;
    case 2200:
      // Tags from kFacilityGroupTag up are groups and lower ones index Members, so
      // kFacilityGroupTag + 2 leads to the node "Group-2".
      if (member >= kFacilityGroupTag) {
        if (SetupTree::Node* node = MembersTree.Find("Group-" + std::to_string(member - kFacilityGroupTag)))
          node->Text = text;
      }
      break;
    case 2201:
      if (r && member >= 0 && member < static_cast<std::int32_t>(r->Members.size())) {
        if (SetupTree::Node* node = MembersTree.Find("Unit-" + std::to_string(member))) node->Text = text;
        r->Members[member].ShownName = text;
      }
      break;
    case 2202:
      if (r && member >= 0 && member < static_cast<std::int32_t>(r->Members.size())) {
        // The box holds a percentage and the row a fraction: 12.5 is stored as 0.125, and
        // unreadable text as 0. It is stored before the totals are taken, so that the sum includes
        // it.
        r->Members[member].CommonAreaFraction = ReadLocaleNumber(text).value_or(0) / 100;
        std::int32_t count = 0;
        double total = 0;
        FacilityMemberTotals(state_.CurrentFacility, count, total);
        Labels[2214] = FractionText(total) + "%";
      }
      break;
    case 2300:
      if (BillingListIndex >= 0 && BillingListIndex < static_cast<std::int32_t>(BillingList.size())) {
        BillingList[BillingListIndex].Text = text;
        // Raised here for the new row text, because RefreshDuplicates raises it only when a mark
        // changes.
        ++ListRevision;
        RefreshDuplicates();
      }
      break;
    default: break;
  }
  beforeTyping_.erase(index);  // the normalised text is no typing
  return std::nullopt;
}

}  // namespace vexor
