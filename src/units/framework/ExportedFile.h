// One file an export writer tried to create, as the exportation folder maintenance collects them.
#pragma once

#include <cstdint>
#include <string>

namespace vexor {

struct ExportedFile {
  std::string FileName;     // full path of the file written or attempted
  std::int32_t Result = 0;  // 0 written, -1 the file could not be opened for writing
};

}  // namespace vexor
