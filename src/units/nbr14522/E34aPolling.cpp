// Request, answer checks and row choice of the condominium meter.
#include "units/nbr14522/E34aPolling.h"

#include <cstdio>

#include "common/DaySerial.h"
#include "common/Intervals.h"

namespace vexor {

namespace {

// Offsets of the three totals in the answer: ten BCD digits each, the last eight used.
constexpr std::size_t kTotalOffsets[] = {5, 79, 153};

std::string EightDigits(std::uint64_t n) {
  char text[24];
  std::snprintf(text, sizeof text, "%08llu", static_cast<unsigned long long>(n % 100000000));
  return text;
}

// The 15-minute interval a moment lies in; an interval ends on its boundary.
std::int64_t IntervalOf(double t) {
  const std::int64_t s = SerialToSeconds(t) - 1;
  const std::int64_t minutes = s >= 0 ? s / 60 : -((-s + 59) / 60);
  return minutes >= 0 ? minutes / 15 : -((-minutes + 14) / 15);
}

}  // namespace

ByteString E34aRequest(std::uint32_t serial, const nbr14522::ReaderSerial& reader) {
  return nbr14522::BuildFrameSerialAddressed(serial, kE34aReadCommand, 0, 0, reader);
}

E34aAnswer E34aAnswerCheck::Check(std::string_view answer, std::uint32_t serial) {
  E34aAnswer r;
  if (answer.size() != static_cast<std::size_t>(kE34aAnswerLength) || !nbr14522::BlockCrcOk(answer)) return r;
  const std::optional<std::uint64_t> found = nbr14522::BlockSerial(answer);
  if (!found || *found != serial % 100000000) {
    ++mismatches_;
    if (mismatches_ < kE34aMismatchLimit) {
      r.Kind = E34aAnswerKind::Retry;
      return r;
    }
    r.Kind = E34aAnswerKind::Mismatch;
    // A serial that is not decimal is shown as its hexadecimal digits.
    r.Serials = {EightDigits(serial), found ? EightDigits(*found) : nbr14522::AnswerToHex(answer.substr(1, 4))};
    return r;
  }
  mismatches_ = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    // A total that is not decimal would read as 0 and the next reading as a
    // wrap of the whole range: the answer is refused instead.
    const std::optional<std::uint64_t> total = nbr14522::BcdNumber(answer, kTotalOffsets[k] + 1, 4);
    if (!total) return r;
    r.Totals[k] = static_cast<double>(*total);
  }
  r.Kind = E34aAnswerKind::Valid;
  return r;
}

BoundaryRow BoundaryRowOf(double previousDate, double now) {
  if (previousDate == 0 || IntervalOf(previousDate) == IntervalOf(now)) return BoundaryRow::None;
  const std::int64_t boundary = SerialToSeconds(RoundDateToInterval(now, 4));
  const std::int64_t after = SerialToSeconds(now) - boundary;
  const std::int64_t before = boundary - SerialToSeconds(previousDate);
  return after > before ? BoundaryRow::Previous : BoundaryRow::Current;
}

}  // namespace vexor
