// Fuzzes the readers of typed dates, periods, times and numbers, and the
// pattern formatters with arbitrary patterns.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/CoerceTexts.h"
#include "common/LocaleFormat.h"

// Cuts the input into a pattern and a text and runs the locale, date, period and number helpers
// over them. Results are discarded, so only a crash, a hang or a sanitizer report counts as a
// failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data + 1), size - 1);
  // The first byte picks where the pattern ends.
  const std::size_t split = data[0] % 32 <= all.size() ? data[0] % 32 : all.size();
  // The pattern has at most 31 bytes: a first byte of 40 asks for 8, but with 5 bytes present it
  // takes all 5 and leaves the text empty.
  const std::string_view pattern = all.substr(0, split);
  const std::string_view text = all.substr(split);

  (void)vexor::ReadLocaleDate(text);
  (void)vexor::ReadLocaleNumber(text);
  // The stamp goes to the formatter unchecked, so the formatter also meets whatever the parser
  // returns for unreadable text.
  const double stamp = vexor::ParseDateTimeStamp(text);
  (void)vexor::FormatDatePattern(stamp, pattern);
  (void)vexor::ParseDateTimeText(text);
  (void)vexor::FormatDateTimeText(text, pattern);
  (void)vexor::ParsePeriodText(text);
  (void)vexor::FormatPeriodText(text, pattern, " à ");
  (void)vexor::FormatTimeText(text, pattern);
  (void)vexor::FormatNumericText(text, pattern, 0, -1e6, 1e6);
  (void)vexor::FormatNumericText(text, pattern, 0);
  (void)vexor::ParseTwoNumbers(text);
  (void)vexor::SplitText(text, ',');
  std::string html(text);
  vexor::EncodeHtmlEntities(html);
  if (const auto number = vexor::ReadLocaleNumber(text)) (void)vexor::FormatNumberPattern(*number, pattern);
  return 0;
}
