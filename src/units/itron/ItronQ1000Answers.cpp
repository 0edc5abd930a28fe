// Decoding the Itron Q1000's answers and the values computed from them.
#include "units/itron/ItronQ1000Answers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "common/ByteString.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"

namespace vexor::itron {

namespace {

// The meter's angles are in degrees, while std::cos takes radians.
constexpr double kRad = 3.14159265358979 / 180;
constexpr double kR3 = 1.73205080756888;

// Data lengths that cover every byte a decoder reads.
constexpr std::size_t kIdentificationBytes = 62;
// The last value read is the frequency, four bytes at 170, hence 174.
constexpr std::size_t kInstantBytes = 174;
// A head of 36 bytes and 21 entries of four 4-byte values: 36 + 336 = 372 bytes.
constexpr std::size_t kPhaseBytes = 36 + 16 * 21;
// Ends with the six-byte date at 42.
constexpr std::size_t kPositionBytes = 48;
// Records start here; the block's position lies before it, in bytes 4 to 7.
constexpr std::size_t kBlockHead = 12;

bool Covers(std::string_view data, std::size_t bytes) { return data.size() >= bytes; }

// The result is dereferenced without a test, so callers must first have checked with Covers that
// the four bytes at pos exist.
double Single(std::string_view data, std::size_t pos) {
  return SingleToDouble(*CoerceArrayToSingle(data, static_cast<int>(pos), true, false));
}

// A length that cannot be negative under rounding.
double Root(double radicand) { return radicand > 0 ? std::sqrt(radicand) : 0; }

// The result is never negative, whatever the signs: active -3 and reactive 4 give 0.6. Zero active
// power gives 0 instead of a division by zero.
double PowerFactor(double reactive, double active) { return active != 0 ? std::cos(std::atan(reactive / active)) : 0; }

// Blanks inside the text stay; a text of blanks alone becomes empty.
std::string TrimBlanks(std::string s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

}  // namespace

// The order must follow the positions in Cv: Cv::Frequency is 22 and entry 22 holds code 86. The
// fourth current, position 38, has code 85, out of sequence with 79 to 81 before it.
const std::array<std::int32_t, kCurrentValues>& VarsMap() {
  static const std::array<std::int32_t, kCurrentValues> map{1,  2,  35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46,
                                                            59, 60, 61, 62, 51, 52, 53, 54, 86, 67, 68, 69, 70, 71,
                                                            72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 85, 82, 83, 84};
  return map;
}

std::optional<double> DecodeDateTime(std::string_view data, std::size_t pos) {
  if (!Covers(data, pos + 6)) return std::nullopt;
  const int month = ByteAt(data, pos), day = ByteAt(data, pos + 1), yy = ByteAt(data, pos + 2);
  const int hour = ByteAt(data, pos + 3), minute = ByteAt(data, pos + 4), second = ByteAt(data, pos + 5);
  if (yy > 99 || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const int year = yy < 30 ? 2000 + yy : 1900 + yy;
  // The day is checked after the year is resolved, since the length of February depends on it: 29
  // February is accepted for year 00 (2000) and refused for 30 (1930).
  if (day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  return DateTimeSerial(year, month, day, hour, minute, second);
}

bool HasReadHeader(std::string_view data) {
  return Covers(data, 4) && ByteAt(data, 0) == 0x0C && ByteAt(data, 1) == 0x01 && ByteAt(data, 2) == 0x00 &&
         ByteAt(data, 3) == 0x0B;
}

std::optional<IdentificationAnswer> DecodeIdentification(std::string_view data) {
  if (!HasReadHeader(data) || !Covers(data, kIdentificationBytes)) return std::nullopt;
  IdentificationAnswer a;
  for (char c : data.substr(17, 16))
    if (c != '\0') a.MeterIdentification.push_back(c);
  a.MeterIdentification = TrimBlanks(a.MeterIdentification);
  // The meter sends the constants in the reverse of the order used here: Ki at 33, Kv at 37, K at
  // 41.
  a.Constants = {Single(data, 41), Single(data, 37), Single(data, 33)};
  std::string digits;
  for (char c : data.substr(46, 16)) {
    if (c == '\0') break;
    if (c != ' ') digits.push_back(c);
  }
  // Kept even when it is not a number, so the caller can still show what the meter sent.
  a.SerialText = digits;
  std::int64_t serial = 0;
  // The field has 16 characters, so the sum below cannot overflow 64 bits. One character other
  // than a digit leaves Serial empty, whatever was summed.
  bool number = !digits.empty() && digits.size() <= 18;
  for (char c : digits) {
    if (c < '0' || c > '9') number = false;
    else serial = serial * 10 + (c - '0');
  }
  if (number) a.Serial = serial;
  return a;
}

std::optional<InstantAnswer> DecodeInstant(std::string_view data) {
  if (!HasReadHeader(data) || !Covers(data, kInstantBytes)) return std::nullopt;
  const auto clock = DecodeDateTime(data, 4);
  // A clock that is not a date discards the whole answer, measurements included.
  if (!clock) return std::nullopt;
  InstantAnswer a;
  a.MeterClock = *clock;
  for (std::size_t k = 0; k < 3; ++k) {
    a.Voltage[k] = Single(data, 12 + 4 * k);
    a.ActivePower[k] = Single(data, 40 + 4 * k);
    a.ReactivePower[k] = Single(data, 56 + 4 * k);
  }
  // Four currents against three voltages and powers: they fill bytes 24 to 39, right up to the
  // first active power.
  for (std::size_t k = 0; k < 4; ++k) a.Current[k] = Single(data, 24 + 4 * k);
  a.Frequency = Single(data, 170);
  return a;
}

std::optional<PhaseAnswer> DecodePhase(std::string_view data) {
  if (!HasReadHeader(data) || !Covers(data, kPhaseBytes)) return std::nullopt;
  PhaseAnswer a;
  for (std::size_t e = 0; e < 21; ++e)
    for (std::size_t j = 0; j < 4; ++j) a.Entries[e][j] = Single(data, 36 + 16 * e + 4 * j);
  a.Values = {Single(data, 12), Single(data, 20), Single(data, 16), Single(data, 24)};
  return a;
}

std::optional<PositionAnswer> DecodePosition(std::string_view data) {
  if (!HasReadHeader(data) || !Covers(data, kPositionBytes)) return std::nullopt;
  const auto newest = DecodeDateTime(data, 42);
  if (!newest) return std::nullopt;
  // The position is a big-endian number at byte 18.
  return PositionAnswer{GetU32BE(data, 18), *newest};
}

const std::array<const char*, kRecordCounters>& RecordCounterFields() {
  static const std::array<const char*, kRecordCounters> names{
      "Wh +", "Wh -", "varh +", "varh -", "Vh a",     "Vh b",       "Vh c",
      "Ah a", "Ah b", "Ah c",   "SLC Wh +", "SLC Wh -", "SLC varh +", "SLC varh -"};
  return names;
}

// Reads the block's position and then its records until the data end or a zero date appears. A
// malformed record refuses the whole block, including the records before it.
std::optional<BlockAnswer> DecodeBlock(std::string_view data) {
  if (!HasReadHeader(data) || !Covers(data, 8)) return std::nullopt;
  BlockAnswer a;
  a.Position = GetU32BE(data, 4);
  // Up to 12 bytes there is a position but no record; this is a valid, empty answer.
  if (data.size() <= kBlockHead) return a;
  const std::size_t body = data.size() - kBlockHead;
  // A full block is 12 + 11 × 36 = 408 bytes. The body must be a whole number of records.
  if (body % kRecordBytes != 0 || body / kRecordBytes > kRecordsPerBlock) return std::nullopt;
  for (std::size_t at = kBlockHead; at < data.size(); at += kRecordBytes) {
    // Tested before the date is decoded; otherwise a month or day of 0 would count as malformed
    // and the records already read would be lost. A year byte of 0 ends the block too, although
    // DecodeDateTime would read it as 2000.
    if (ByteAt(data, at) == 0 || ByteAt(data, at + 1) == 0 || ByteAt(data, at + 2) == 0) {
      a.ZeroDate = true;
      break;
    }
    const auto date = DecodeDateTime(data, at);
    if (!date) return std::nullopt;
    Record r;
    r.Date = *date;
    // The 14 two-byte counters begin at byte 8 of the record and fill it to its end: 8 + 28 = 36.
    for (std::size_t k = 0; k < kRecordCounters; ++k) r.Counters[k] = GetU16BE(data, at + 8 + 2 * k);
    a.Records.push_back(r);
  }
  return a;
}

// Scales the raw readings by the meter's constants. Voltages and currents are written first
// because the power loop reads them back for the apparent power.
void ApplyInstant(const InstantAnswer& a, const std::array<double, 3>& constants, InstantValues& v) {
  const double k = constants[0], kv = constants[1], ki = constants[2];
  const double scale = kv * k * ki;
  auto& c = v.Values;
  c[Cv::MeterClock] = a.MeterClock;
  for (std::size_t e = 0; e < 3; ++e) c[Cv::PhaseVoltage1 + e] = a.Voltage[e] * kv;
  for (std::size_t e = 0; e < 4; ++e) c[Cv::Current1 + e] = a.Current[e] * ki;
  for (std::size_t e = 0; e < 3; ++e) {
    const double active = a.ActivePower[e] * scale;
    // The size of the reactive power is computed, and the meter's figure gives just the sign, with
    // 0 counted as negative. Apparent 5 and active 3 give 4 or -4.
    const double sign = a.ReactivePower[e] > 0 ? 1 : -1;
    const double apparent = c[Cv::Current1 + e] * c[Cv::PhaseVoltage1 + e];
    // Apparent power below the active one (rounding in the meter): no reactive power.
    const double reactive = sign * Root(apparent * apparent - active * active);
    c[Cv::ActivePower1 + e] = active;
    c[Cv::ApparentPower1 + e] = apparent;
    c[Cv::ReactivePower1 + e] = reactive;
    c[Cv::PowerFactor1 + e] = PowerFactor(reactive, active);
  }
  c[Cv::Frequency] = a.Frequency;
}

// Turns the answer's order round, from entry and value to value table, entry and phase; phase 1
// goes to column 0. A phase outside 1 to 3 changes nothing.
void ApplyPhase(const PhaseAnswer& a, int phase, InstantValues& v) {
  if (phase < 1 || phase > 3) return;
  const auto p = static_cast<std::size_t>(phase - 1);
  for (std::size_t e = 0; e < 21; ++e)
    for (std::size_t j = 0; j < 4; ++j) v.PhaseTables[j][e][p] = a.Entries[e][j];
  for (std::size_t j = 0; j < 4; ++j) v.PhaseValues[j][p] = a.Values[j];
}

// Needs ApplyInstant and ApplyPhase for the three phases beforehand. For set 1 it replaces the
// phase voltages it starts from, so ApplyInstant must run again before each further call.
void ComputeValues(std::int32_t measuringSet, InstantValues& v) {
  if (measuringSet != 0 && measuringSet != 1) return;
  auto& c = v.Values;
  const double v1 = c[Cv::PhaseVoltage1], v2 = c[Cv::PhaseVoltage1 + 1], v3 = c[Cv::PhaseVoltage1 + 2];
  const double a1 = v.PhaseTables[1][1][0], a2 = v.PhaseTables[1][1][1], a3 = v.PhaseTables[1][1][2];
  double l12, l23, l31, mean;
  if (measuringSet == 0) {
    // Law of cosines between two phase voltages: 100 V and 100 V at 120 degrees give the root of
    // 30000, about 173.2 V.
    l12 = Root(v2 * v2 + v1 * v1 - 2 * v1 * v2 * std::cos((a1 - a2) * kRad));
    l23 = Root(v2 * v2 + v3 * v3 - 2 * v2 * v3 * std::cos((a2 - a3) * kRad));
    l31 = Root(v3 * v3 + v1 * v1 - 2 * v3 * v1 * std::cos((a3 - a1) * kRad));
    // Each voltage counts with its projection on its nominal direction. The 240 here and the +120
    // in the third angle below differ by a full turn, so they name the same direction.
    mean = (v1 + v2 * std::cos((a2 - 120) * kRad) + v3 * std::cos((a3 - 240) * kRad)) / 3;
    c[Cv::VoltageAngle1] = a1;
    c[Cv::VoltageAngle1 + 1] = a2 - 120;
    c[Cv::VoltageAngle1 + 2] = a3 + 120;
  } else {
    l12 = v1;
    l23 = Root(v3 * v3 + v1 * v1 - 2 * v1 * v3 * std::cos(a3 * kRad));
    l31 = v3;
    // The phase voltages are taken as line voltage over root 3, so 100 V becomes about 57.7 V.
    c[Cv::PhaseVoltage1] = l12 / kR3;
    c[Cv::PhaseVoltage1 + 1] = l23 / kR3;
    c[Cv::PhaseVoltage1 + 2] = l31 / kR3;
    mean = (c[Cv::PhaseVoltage1] + c[Cv::PhaseVoltage1 + 1] + c[Cv::PhaseVoltage1 + 2]) / 3;
    c[Cv::VoltageAngle1] = a1;
    c[Cv::VoltageAngle1 + 1] = a2 - 120;
    c[Cv::VoltageAngle1 + 2] = a3 - 180;
  }
  c[Cv::LineVoltage12] = l12;
  c[Cv::LineVoltage12 + 1] = l23;
  c[Cv::LineVoltage12 + 2] = l31;
  c[Cv::PhaseVoltageMean] = mean;
  const double active = c[Cv::ActivePower1] + c[Cv::ActivePower1 + 1] + c[Cv::ActivePower1 + 2];
  const double reactive = c[Cv::ReactivePower1] + c[Cv::ReactivePower1 + 1] + c[Cv::ReactivePower1 + 2];
  // Built from the two totals, not from the sum of the phases' apparent powers. A sum of squares
  // is never negative, so it needs no guard.
  const double apparent = std::sqrt(reactive * reactive + active * active);
  c[Cv::ActivePowerTotal] = active;
  c[Cv::ReactivePowerTotal] = reactive;
  c[Cv::ApparentPowerTotal] = apparent;
  c[Cv::PowerFactorTotal] = PowerFactor(reactive, active);
  c[Cv::LineVoltageMean] = mean * kR3;
  // No mean voltage: the mean current is missing, not infinite.
  c[Cv::CurrentMean] = mean != 0 ? apparent / (mean * 3) : std::numeric_limits<double>::quiet_NaN();
  c[Cv::CurrentAngle1] = v.PhaseTables[3][1][0];
  c[Cv::CurrentAngle1 + 1] = v.PhaseTables[3][1][1] - 120;
  c[Cv::CurrentAngle1 + 2] = v.PhaseTables[3][1][2] + 120;
}

}  // namespace vexor::itron
