// The reader of stored bill texts over arbitrary text: unclosed and nested
// tags, repeated blocks, numbers and dates of any form must neither crash nor
// read outside the text; a bill read back always has exactly one row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/TaggedTexts.h"
#include "facility/UnitBillingText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // Half the inputs start with a period the reader accepts, so it goes on to the blocks.
  if (size > 0 && (data[0] & 1)) text = "<Início>2021.02.01 00:00:00</Início>" + text;
  const double start = vexor::GetTagDateTime(text, "Início", 0);
  const auto bill = vexor::ReadUnitBilling(text, start, start + 28, "00000258", vexor::MeterBillTags());
  if (bill && bill->Members.size() != 1) std::abort();
  return 0;
}
