/*
 * Takes an owned copy of a view's map and records, keeping just the first RecordCount times
 * RecordLength values.
 */
#include "views/graph/GraphState.h"

namespace vexor::graph {

void VarsCopy::CopyFrom(const VarsSetView& v) {
  Map.assign(v.Map().begin(), v.Map().end());
  RecordLength = v.RecordLength();
  const std::size_t n = v.RecordCount() * RecordLength;
  Records.assign(v.Records().begin(), v.Records().begin() + static_cast<std::ptrdiff_t>(n));
  Loaded = v.Loaded();
}

}  // namespace vexor::graph
