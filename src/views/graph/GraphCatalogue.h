// The graph catalogue: what each graph code draws (axes from the unit's
// graph parameters, the records of its range, series, frame, title and
// caption). Every xGraph starts with it as its case table.
#pragma once

#include <cstdint>
#include <string>

#include "units/framework/ChannelsVarIds.h"

namespace vexor::graph {

class xGraph;

// The case of one code: the energy registrar's day (1-24), period (25-74),
// monthly (125-174) and free-market (75, 76) graphs; everything else goes
// to ShowGraph_ex.
void ShowGraphCatalogue(xGraph& x, std::int32_t code);
// The flow (2000-2023) and temperature (3000-3031) graphs; any other code
// draws nothing and changes nothing.
void ShowGraph_ex(xGraph& x);

// Title and axis caption of an energy registrar code for an axis prefix
// (empty title for a code outside the energy catalogue).
struct GraphTexts {
  std::string Title;
  std::string Caption;
};
GraphTexts EnergyGraphTexts(std::int32_t code, const std::string& prefix);

// The var id a period or monthly code plots (0 outside 25-74, 125-174).
std::int32_t PeriodGraphVarId(std::int32_t code);

// Var ids of channel k (0 to 3) of the flow and quantities registrars: the
// units' own. The day records of the flow registrar carry their mean flow
// under the interval flow's id.
namespace channel_vars = ::vexor::channel_vars;

}  // namespace vexor::graph
