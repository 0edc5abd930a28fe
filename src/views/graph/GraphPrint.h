// The printed page of a graph below its picture: the date line and the
// twelve boxes that sum up the graph's range per tariff post, drawn on a
// surface in page units.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "units/framework/VarsSetView.h"
#include "views/graph/GraphSurface.h"

namespace vexor {
class VarsGraphPars;
}

namespace vexor::graph {

enum class BoxRule { Plain = 0, AgainstContract = 1, AverageAgainstContract = 2, PowerFactorFloor = 3, MustBeZero = 4 };

struct SummaryBox {
  std::int32_t Column = 0;
  std::int32_t Row = 0;
  std::string Title;
  std::vector<std::string> Labels;
  double Factor = 1;
  std::string Pattern;
  std::string UnitText;
  BoxRule Rule = BoxRule::Plain;
  std::vector<std::int32_t> ValueVars;
  Colour Band = 0;
};

inline constexpr std::int32_t kPeriodFamily = 256;
inline constexpr std::int32_t kMonthlyFamily = 512;

// Family flag and post bits of a graph code.
std::int32_t PostMask(std::int32_t code);

// The twelve boxes in printing order, scales from the unit's graph parameters.
std::vector<SummaryBox> BuildSummaryBoxes(const VarsGraphPars& pars);

// Prints the table from the first record of the summary (read by var id);
// the surface is in page units with "Tahoma" 9 set, th the height of "0".
void PrintSummaryTable(GraphSurface& s, const VarsSetView& summary, const VarsGraphPars& pars, std::int32_t postMask,
                       double th);

// A value of the summary's first record; nothing when the record or the var
// is missing or the value is not a finite number.
std::optional<double> SummaryValue(const VarsSetView& summary, std::int32_t varId);

}  // namespace vexor::graph
