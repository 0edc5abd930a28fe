/*
 * Checks that a list exists before its size, so a titles-only request reads as 0.
 */
#include "reports/IReport_.h"

namespace vexor {

std::int32_t ReportAssemblyOption(const ReportAssemblyOptions& options, std::size_t position) {
  if (!options || position >= options->size()) return 0;
  return (*options)[position];
}

}  // namespace vexor
