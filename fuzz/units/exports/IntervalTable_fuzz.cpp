// The shared interval table over arbitrary periods, intervals and lines:
// every slot of the grid is asked for at most once, the text holds one line
// per written slot, and the sheet the same rows. Built with
// float-cast-overflow, so a stamp reaching an integer unchecked aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "support/FuzzInput.h"
#include "units/exports/IntervalTable.h"

namespace {

double Value(fuzz::FuzzInput& in) {
  switch (in.Byte() % 6) {
    case 0: return 0;
    case 1: return in.Double();
    case 2: return std::numeric_limits<double>::quiet_NaN();
    case 3: return in.Byte() % 2 ? 1e300 : -1e300;
    default: return in.Int32() / 100.0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexor::exports;
  fuzz::FuzzInput in{data, size};
  const std::int32_t intervals[] = {15, 30, 60, 180, 360, 720, 1440, 0};
  const std::int32_t t = intervals[in.Byte() % 8];
  const double start = in.Byte() % 4 == 0 ? Value(in) : 45170 + in.Byte() / 7.0;
  const double end = in.Byte() % 4 == 0 ? Value(in) : start + in.Byte() / 12.0;
  IntervalTable table;
  table.Grid = IntervalGrid::Of(start, end, t);
  if (table.Grid.N > 3000) return 0;
  // A stamp's slot is never below what a later stamp gets.
  const double a = Value(in), b = Value(in);
  const auto sa = table.Grid.SlotOf(a), sb = table.Grid.SlotOf(b);
  if (sa && sb && a <= b && *sa > *sb) std::abort();
  table.MergeDateTime = in.Byte() % 2;
  table.Columns.resize(in.Byte() % 20, IntervalColumn{"v", "0"});
  std::vector<std::uint8_t> asked(static_cast<std::size_t>(table.Grid.N + 1), 0);
  std::int64_t written = 0;
  const std::uint8_t mask = in.Byte();
  table.Line = [&](std::int64_t s, IntervalLine& l) {
    if (s < 1 || s > table.Grid.N || l.Values.size() != table.Columns.size()) std::abort();
    if (asked[static_cast<std::size_t>(s)]++ > 0) std::abort();
    if ((mask >> (s % 8)) & 1) return false;
    for (IntervalValue& v : l.Values) v.Number = Value(in);
    l.Red = in.Byte() % 2;
    ++written;
    return true;
  };
  const std::string text = IntervalTableText(table);
  std::int64_t lineEnds = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) lineEnds += text[i] == '\r' && text[i + 1] == '\n';
  if (lineEnds != written + 1) std::abort();
  asked.assign(asked.size(), 0);
  const std::int64_t textLines = written;
  written = 0;
  const vexor::ExportSheet sheet = IntervalTableSheet(table, start, end);
  if (written != textLines) std::abort();
  if (static_cast<std::int64_t>(sheet.Rows.size()) != written + 2) std::abort();
  return 0;
}
