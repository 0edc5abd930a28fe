// NBR 14522 instantaneous values.
#include "units/nbr14522/Nbr14522InstantVars.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/ByteString.h"
#include "common/DaySerial.h"
#include "units/framework/MeterVarIds.h"

namespace vexor::nbr14522 {

namespace {

namespace mv = meter_vars;

// Decodes the meter's instantaneous-values answer into a fixed record of doubles and supplies the
// table that gives each record element its var id. UpdateInstantVars reads singles at fixed
// offsets, rounds them through ReadMeterSingle (one only widens) and scales them by Kv, Ki or
// their product. It then derives magnitudes, means and angles from elements written earlier in the
// same call, so the order of its assignments matters. The table is filled by position, so a change
// to an element index must be made in both places.
std::array<std::int32_t, kInstantValues> BuildMap() {
  std::array<std::int32_t, kInstantValues> m{};
  std::size_t i = 0;
  m[i++] = mv::Unused;
  m[i++] = mv::DateTime;
  // These runs fix the indexes UpdateInstantVars writes: ids 35 to 46 land on elements 2 to 13, 51
  // to 54 on 14 to 17, the four reserved ids on 18 to 21 and the frequency on 22. All runs
  // together give exactly 49 ids; one more would write past the array.
  for (std::int32_t c = 35; c <= 46; ++c) m[i++] = c;
  for (std::int32_t c = 51; c <= 54; ++c) m[i++] = c;
  for (std::int32_t k = 0; k < 4; ++k) m[i++] = mv::Reserved59(k);
  m[i++] = mv::Frequency;
  for (std::int32_t c = 67; c <= 81; ++c) m[i++] = c;
  m[i++] = mv::FourthCurrent;
  for (std::int32_t p = 1; p <= 3; ++p) m[i++] = mv::CurrentAngle(p);
  for (std::int32_t k = 0; k < 6; ++k) m[i++] = mv::Reserved88(k);
  m[i++] = mv::Temperature;
  return m;
}

float SingleAt(std::string_view a, std::size_t at) {
  const std::uint32_t bits = static_cast<std::uint32_t>(ByteAt(a, at)) |
                             static_cast<std::uint32_t>(ByteAt(a, at + 1)) << 8 |
                             static_cast<std::uint32_t>(ByteAt(a, at + 2)) << 16 |
                             static_cast<std::uint32_t>(ByteAt(a, at + 3)) << 24;
  float f;
  // The shifts make the byte order independent of the host, and memcpy reinterprets the bits
  // without breaking the aliasing rules a pointer cast would.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The decimal type's conversion of a single: 7 significant digits.
double Rounded7(float f) {
  const double d = f;
  // Values that are not finite come back unchanged, so UpdateInstantVars can still recognise them
  // and turn to the alternative reading.
  if (!std::isfinite(d) || std::fabs(d) >= 7.9228162514264337593543950335e28) return d;
  char text[32];
  // One digit before the point and six after make seven: 0.1 as a single widens to
  // 0.100000001490116, prints as 1.000000e-01 and comes back as 0.1.
  std::snprintf(text, sizeof text, "%.6e", d);
  return std::strtod(text, nullptr);
}

// 0x59 gives 59. Nibbles above 9 are not caught here (0x1A would give 20), so MeterDateTime checks
// with IsBcd first.
int BcdByte(std::uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }
bool IsBcd(std::uint8_t b) { return (b >> 4) <= 9 && (b & 0x0F) <= 9; }

// Adds one turn only, enough for inputs down to -360: -30 becomes 330.
double Angle360(double a) { return a < 0 ? a + 360 : a; }

}  // namespace

const std::array<std::int32_t, kInstantValues>& InstantVarsMap() {
  static const std::array<std::int32_t, kInstantValues> map = BuildMap();
  return map;
}

double ReadMeterSingle(std::string_view answer, std::size_t at) { return Rounded7(SingleAt(answer, at)); }
double ReadMeterSingleWide(std::string_view answer, std::size_t at) { return SingleAt(answer, at); }

std::optional<double> MeterDateTime(std::string_view block, std::size_t timeAt, std::size_t dateAt) {
  if (timeAt + 3 > block.size() || dateAt + 3 > block.size()) return std::nullopt;
  bool zero = true;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::uint8_t t = ByteAt(block, timeAt + i);
    const std::uint8_t d = ByteAt(block, dateAt + i);
    if (!IsBcd(t) || !IsBcd(d)) return std::nullopt;
    zero = zero && t == 0 && d == 0;
  }
  // Answered before a zero month and day can reach DateSerial; the caller tells this 0 from the
  // empty result of damaged digits.
  if (zero) return 0.0;
  const int yy = BcdByte(ByteAt(block, dateAt + 2));
  const int year = yy < 30 ? 2000 + yy : 1900 + yy;
  return DateSerial(year, BcdByte(ByteAt(block, dateAt + 1)), BcdByte(ByteAt(block, dateAt))) +
         TimeSerial(BcdByte(ByteAt(block, timeAt)), BcdByte(ByteAt(block, timeAt + 1)),
                    BcdByte(ByteAt(block, timeAt + 2)));
}

void UpdateInstantVars(std::string_view a, double Kv, double Ki, InstantRecord& v) {
  // The last byte read below is 208, the end of the single at 205, so this length covers every
  // offset.
  if (a.size() < 258) return;
  // The clock is hour, minute, second then day, month, year; a zero clock is
  // the 30 December 1899 of all-zero fields, as the date arithmetic gives it.
  if (const auto when = MeterDateTime(a, 5, 8)) {
    if (*when != 0) {
      v[1] = *when;
    } else {
      v[1] = DateSerial(2000, 0, 0);
    }
  }
  const double kvki = Kv * Ki;
  // The answer sends the single of element 2 after those of 3 to 5, and that of 6 after 7 to 9, so
  // offsets and indexes do not run in parallel.
  v[3] = ReadMeterSingle(a, 51) * kvki;
  v[4] = ReadMeterSingle(a, 55) * kvki;
  v[5] = ReadMeterSingle(a, 59) * kvki;
  v[2] = ReadMeterSingle(a, 63) * kvki;
  v[7] = ReadMeterSingle(a, 67) * kvki;
  v[8] = ReadMeterSingle(a, 71) * kvki;
  v[9] = ReadMeterSingle(a, 75) * kvki;
  v[6] = ReadMeterSingle(a, 79) * kvki;
  // Root of the sum of squares over elements already scaled above: 3 and 4 give 5. Element 10
  // comes from 2 and 6, not from the sum of 11 to 13.
  v[11] = std::sqrt(v[3] * v[3] + v[7] * v[7]);
  v[12] = std::sqrt(v[4] * v[4] + v[8] * v[8]);
  v[13] = std::sqrt(v[5] * v[5] + v[9] * v[9]);
  v[10] = std::sqrt(v[2] * v[2] + v[6] * v[6]);
  for (std::size_t i = 18; i <= 21; ++i) v[i] = 0;
  const struct {
    std::size_t primary, alternative, character, element;
  } pf[] = {{131, 151, 147, 15}, {135, 155, 148, 16}, {139, 159, 149, 17}, {143, 163, 150, 14}};
  for (const auto& p : pf) {
    const float s = ByteAt(a, p.character) == 0x43 ? -1.0f : 1.0f;
    double x = Rounded7(SingleAt(a, p.primary) * s);
    // Only a NaN or infinite primary reading gives way to the alternative, with the same sign
    // applied. The alternative is not tested, so the element can still end up not finite.
    if (!std::isfinite(x)) x = Rounded7(SingleAt(a, p.alternative) * s);
    v[p.element] = x;
  }
  v[22] = ReadMeterSingleWide(a, 183);
  v[24] = ReadMeterSingle(a, 11) * Kv;
  v[27] = Angle360(ReadMeterSingle(a, 197));
  v[25] = ReadMeterSingle(a, 15) * Kv;
  v[28] = Angle360(ReadMeterSingle(a, 201));
  v[26] = ReadMeterSingle(a, 19) * Kv;
  v[29] = Angle360(ReadMeterSingle(a, 205));
  v[23] = (v[24] + v[25] + v[26]) / 3;
  v[31] = ReadMeterSingle(a, 23) * Kv;
  v[32] = ReadMeterSingle(a, 27) * Kv;
  v[33] = ReadMeterSingle(a, 31) * Kv;
  v[30] = (v[31] + v[32] + v[33]) / 3;
  v[35] = ReadMeterSingle(a, 35) * Ki;
  // Uses the angle stored in element 27 just above, so that line must stay first. With 10 there
  // and 40 read, the difference of -30 becomes 330.
  v[39] = Angle360(v[27] - ReadMeterSingle(a, 167));
  v[36] = ReadMeterSingle(a, 39) * Ki;
  v[40] = Angle360(v[28] - ReadMeterSingle(a, 171));
  v[37] = ReadMeterSingle(a, 43) * Ki;
  v[41] = Angle360(v[29] - ReadMeterSingle(a, 175));
  v[38] = ReadMeterSingle(a, 47) * Ki;
  // Element 38, the fourth current, stays out of the mean.
  v[34] = (v[35] + v[36] + v[37]) / 3;
  for (std::size_t i = 42; i <= 47; ++i) v[i] = 0;
  v[48] = ReadMeterSingle(a, 179);
}

}  // namespace vexor::nbr14522
