// Decoding of the registrar's instantaneous registers.
#include "units/vexor/TimeReference.h"

#include "common/ByteString.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"

namespace vexor {

// Decodes instantaneous registers into a clock reference and keeps that clock running between
// answers. DecodeInstantaneous stores the caller's elapsed milliseconds beside the registrar's
// clock, and PresentTime adds the time passed since as a fraction of a day: 43,200,000 ms later is
// the clock plus 0.5. A tick of 0 marks a reference never written.
std::optional<double> TimeReference::PresentTime(double elapsedMs) const {
  if (TickMs == 0) return std::nullopt;
  return UnitClock + (elapsedMs - TickMs) / 86400000.0;
}

double RoundToMinute(double serial) {
  const std::int64_t seconds = SerialToSeconds(serial);
  std::int64_t minutes = seconds / 60;
  std::int64_t rest = seconds % 60;
  // The remainder of a negative number is negative in C++: -10 seconds becomes minute -1 and 50
  // seconds, so the rounding below works the same way before serial 0.
  if (rest < 0) {
    rest += 60;
    minutes -= 1;
  }
  // 10:15:30 goes up to 10:16, while 10:14:30 stays at 10:14.
  if (rest > 30 || (rest == 30 && (minutes % 2) != 0)) minutes += 1;
  return SecondsToSerial(minutes * 60);
}

namespace {

// Octet 2k is the low and 2k + 1 the high byte of register k; octet 8 the low
// byte of the fifth register.
std::array<std::int32_t, 9> Octets(std::string_view data, std::size_t at) {
  // The high byte of the fifth register, at offset 8, is skipped.
  std::array<std::int32_t, 9> out{};
  for (std::size_t k = 0; k < 4; ++k) {
    out[2 * k] = ByteAt(data, at + 2 * k + 1);
    out[2 * k + 1] = ByteAt(data, at + 2 * k);
  }
  out[8] = ByteAt(data, at + 9);
  return out;
}

double Date(std::string_view data, std::size_t at, std::int32_t unitType) {
  return CoerceArrayToDateTime(unitType == -1 ? -1 : 3, data, static_cast<int>(at));
}

}  // namespace

std::optional<InstantaneousValues> DecodeInstantaneous(std::string_view data, std::int32_t unitType,
                                                       std::int32_t meterNumber, double elapsedMs) {
  InstantaneousValues v;
  TimeReference& r = v.Reference;
  r.TickMs = elapsedMs;
  if (unitType >= 0 && unitType <= 3) {
    if (data.size() < 30 * 2) return std::nullopt;
    // The low word comes first: words 2 and 1 give 1 * 65536 + 2 = 65538. The cast comes before
    // the product, which could overflow 32 bits.
    v.SerialNumber = static_cast<std::int64_t>(GetU16BE(data, 2)) * 65536 + GetU16BE(data, 0);
    v.MemoryCounter = GetU16BE(data, 4);
    r.UnitClock = Date(data, 6, unitType);
    r.NowOctets = Octets(data, 12);
    r.NowDate = Date(data, 22, unitType);
    r.IntervalOctets = Octets(data, 28);
    r.IntervalDate = Date(data, 38, unitType);
  } else if (unitType == -1) {
    // The answer has a block for meters 1 to 4 only.
    if (meterNumber < 1 || meterNumber > 4 || data.size() < 68 * 2) return std::nullopt;
    v.MemoryCounter = GetU16BE(data, 0);
    r.UnitClock = Date(data, 2, unitType);
    // Blocks are 32 bytes apart after an 8-byte head, so meter 3 starts at 72. Meter 4 starts at
    // 104 and its interval date at 130, near the end of the 136 bytes required above.
    const std::size_t block = 8 + 32 * static_cast<std::size_t>(meterNumber - 1);
    r.NowOctets = Octets(data, block);
    r.NowDate = Date(data, block + 10, unitType);
    r.IntervalOctets = Octets(data, block + 16);
    r.IntervalDate = Date(data, block + 26, unitType);
  } else {
    return std::nullopt;
  }
  if (r.IntervalDate != 0) r.IntervalDate = RoundToMinute(r.IntervalDate);
  return v;
}

std::vector<std::string> TimeReferenceLogEntries(const TimeReference& held, const TimeReference& fresh) {
  std::vector<std::string> entries;
  entries.push_back(
      "RTC: " + FormatGeneralDate(fresh.UnitClock) + "*** Seconds left: " + std::to_string(fresh.NowOctets[0]) +
      " *** Now Date: " + FormatGeneralDate(fresh.NowDate) + " *** 15m Date: " + FormatGeneralDate(fresh.IntervalDate));
  // The held reference must be passed before it is overwritten with the fresh one; otherwise the
  // dates match and this entry is never made.
  if (CompareSeconds(fresh.IntervalDate, held.IntervalDate) != 0) {
    entries.push_back("\r\nCurr now Date: " + FormatGeneralDate(fresh.NowDate) + "Curr 15 min Date: " +
                      FormatGeneralDate(fresh.IntervalDate) + "\r\nPrev now Date: " + FormatGeneralDate(held.NowDate) +
                      "Prev 15 min Date: " + FormatGeneralDate(held.IntervalDate) + "\r\n");
  }
  return entries;
}

}  // namespace vexor
