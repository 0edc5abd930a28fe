// Arithmetic on interval stamps (a record carries the end of its interval),
// the serial baud rates offered in the setup windows, and small numeric helpers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace vexor {

// Slot of a stamp within a day, 0 to 95: slot k ends at 00:15 + 15k minutes.
// A stamp up to 7 min 30 s off its boundary still finds its slot; 00:00 of
// the day itself gives -1 (it belongs to the day before).
std::int32_t QuarterHourIndex(double stamp, std::int32_t dayNumber);

// Aligns a moment to a boundary: modes 0 to 2 five minutes (nearest, down,
// up), 3 to 5 fifteen minutes (nearest, down, up); any other mode gives 0.
// A moment a hair below a boundary counts as on it; an exact half goes to
// the later boundary; "up" leaves a moment on a boundary where it is.
double RoundDateToInterval(double date, std::int32_t mode);

// The 15-minute interval a reading's moment lies in, counted from day 0: the
// whole minutes to one second before it, by fifteen, so that an interval ends
// on its quarter hour. Taken on the moment to the millisecond, never rounded
// to the second first: 10:15:00.6 is not yet past 10:15.
std::int64_t QuarterHourOf(double moment);

// Which of two successive readings a 15-minute record keeps: none while both
// lie in one interval (or there was no previous reading, date 0), else the
// one nearer the quarter hour just before `now` (the new one on a tie), the
// distances again to the millisecond.
enum class BoundaryRow { None, Previous, Current };
[[nodiscard]] BoundaryRow BoundaryRowOf(double previousDate, double now);

// The time of day: the date minus its whole days.
double GetTimePart(double date);

// True for a not-a-number or an infinity.
bool IsNaNOrInf(double value);

// tan(acos(x)): the reactive energy allowed per unit of active energy at
// power factor x. Undefined for |x| >= 1 (nullopt).
std::optional<double> PowerFactorToTangent(double powerFactor);

// The tangent of the reference power factor, 0.92: the reactive energy
// billed as excess beyond it.
double ReferenceTangent();

inline constexpr std::array<std::int32_t, 12> kBaudRates{300,   600,   1200,  2400,  4800,  9600,
                                                         14400, 19200, 28800, 38400, 57600, 115200};

// The rate when it is in the list, otherwise the default.
std::int32_t ValidateBaudRate(std::int32_t rate, std::int32_t defaultRate);
// The list entry at the index; 0 outside 0 to 11.
std::int32_t BaudRateFromIndex(std::int32_t index);
// The index of a rate in the list; 0 (the index of 300) for any other rate.
std::int32_t BaudRateToIndex(std::int32_t rate);

}  // namespace vexor
