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
    // A total with a digit above 9 is refused with its whole answer, not read
    // as 0: the next reading would then look like a counter wrap and store a
    // false consumption of the whole range.
    const std::optional<std::uint64_t> total = nbr14522::BcdNumber(answer, kTotalOffsets[k] + 1, 4);
    if (!total) return r;
    r.Totals[k] = static_cast<double>(*total);
  }
  r.Kind = E34aAnswerKind::Valid;
  return r;
}

}  // namespace vexor
