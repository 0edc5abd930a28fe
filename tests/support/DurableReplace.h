// What an export pays so that a power cut never loses the old file: the
// finished temporary file flushed to the disk, renamed over the target and
// the folder flushed. Benchmark baselines pay it too, so ratios stay fair.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace vexor::test {

inline bool DurableReplace(const std::string& temporary, const std::string& file,
                           const std::filesystem::path& folderPath) {
  const int f = ::open(temporary.c_str(), O_RDONLY);
  bool ok = f >= 0 && ::fsync(f) == 0;
  if (f >= 0) ::close(f);
  ok = ok && std::rename(temporary.c_str(), file.c_str()) == 0;
  const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY);
  ok = ok && folder >= 0 && ::fsync(folder) == 0;
  if (folder >= 0) ::close(folder);
  return ok;
}

inline bool DurableReplace(const std::string& temporary, const std::string& file, const TempDir& dir) {
  return DurableReplace(temporary, file, dir.path());
}

}  // namespace vexor::test
