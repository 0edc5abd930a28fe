// The lenient reader of stored settings texts and the strict check of outside
// ones: the reader leaves every list field inside its list and every number
// finite (never negative but on the additional items); a text the check
// accepts is written again and accepted, and its second reading writes the
// same text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "units/vexor/settings/record/MeterSettingsText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexor;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  MeterSettingsRecord lenient;
  SettingsRecordFromText(lenient, text);
  for (const SettingsField& f : MeterSettingsFields()) {
    switch (f.Kind) {
      case SettingsFieldKind::Integer:
        if (f.IntegerRef(lenient) < 0 || f.IntegerRef(lenient) > f.Last) std::abort();
        break;
      case SettingsFieldKind::Number:
        if (!std::isfinite(f.NumberRef(lenient)) || (!f.Signed() && f.NumberRef(lenient) < 0)) std::abort();
        break;
      case SettingsFieldKind::Time:
        if (!(f.NumberRef(lenient) >= 0 && f.NumberRef(lenient) < 1)) std::abort();
        break;
      default: break;
    }
  }

  MeterSettingsRecord checked;
  if (ReadCheckedSettingsText(text, checked)) return 0;
  const auto written = SettingsRecordToText(checked);
  if (!written) std::abort();
  MeterSettingsRecord again;
  again.ValidFrom = checked.ValidFrom;
  if (ReadCheckedSettingsText(*written, again)) std::abort();
  if (SettingsRecordToText(again) != written) std::abort();
  return 0;
}
