// What one operation status row shows of its unit's current values: texts,
// the demand gauge, the interval progress, the LED state and the detail
// block; computed without a window so that the rules can be checked alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "units/framework/VarsSetView.h"

namespace vexor {

// LED states of a row.
namespace LedState {
inline constexpr std::int32_t Waiting = 0;
inline constexpr std::int32_t Normal = 1;
inline constexpr std::int32_t AboveContract = 2;
inline constexpr std::int32_t AboveTolerance = 3;
inline constexpr std::int32_t Disconnected = 5;
}  // namespace LedState

// The current-record values a row reads; absent or not a number: missing.
struct OperationValues {
  std::optional<double> UpdateTick;  // var 1, milliseconds of ElapsedMilliseconds
  std::optional<double> Date;        // var 2
  std::optional<double> Elapsed;     // var 5, seconds of the interval in progress
  std::optional<double> Demand;      // var 184, W
  std::optional<double> Contracted;  // var 11, W
  std::optional<double> Tolerance;   // var 12, fraction
  std::optional<double> TestPeriod;  // var 13
  std::optional<double> PowerFactor; // var 200
};
OperationValues ReadOperationValues(const VarsSetView& current);

// The unit's display of demand (index 0) and power factor (index 1).
struct OperationDisplay {
  double DemandFactor = 1;
  std::string DemandFormat;
  std::string DemandPrefix;
  double PfFactor = 1;
  std::string PfFormat;
  std::string PfPrefix;
};

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// A filled band of the gauge, its left relative to the gauge's left edge (twips).
struct GaugeBand {
  int Left = 0, Width = 0;
  Rgb Color;
  bool operator==(const GaugeBand&) const = default;
};

struct OperationFigures {
  bool HasDate = false;
  std::string DateText;  // "-" without a date
  std::string DemandText, UnitText, PfText;
  bool PfRed = false;
  std::vector<GaugeBand> Bands;
  std::optional<GaugeBand> Bar;
  int ProgressTwips = 0;
  // Set only when the record has a date; otherwise the row keeps its state.
  std::optional<std::int32_t> Led;
  // Days since the unit's last update, when the record tells it.
  std::optional<double> Age;
  std::string StatusText;
  std::string LastUpdateText;
  double LastUpdateTime = 0;
  std::string ContractedText;
};

// now: the day serial of the painting; nowMs: ElapsedMilliseconds.
OperationFigures ComputeOperationFigures(const OperationValues& v, const OperationDisplay& display, double now,
                                         double nowMs);

// A moment as the row writes it: the short date with "/" and "  hh:mm:ss".
std::string OperationDateText(double date);
// The moment followed by how long ago it was: "  (há hh:mm:ss)", "  (há 1
// dia)" or "  (há N dias)".
std::string LastUpdateText(double time, double now);

// The picture key of a LED state; blinking states take the parity of the
// whole second of the day, the dots their phase.
std::string LedPictureKey(std::int32_t ledState, double now, std::int32_t dotsPhase);

}  // namespace vexor
