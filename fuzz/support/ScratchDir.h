// One scratch folder per fuzz run, on a memory file system where there is
// one (every input may write a database: syncs there cost nothing), removed
// when the run ends.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz {

// `name` is the folder's prefix; the same name gives the same folder for the
// whole run.
inline const std::string& ScratchDir(const char* name) {
  struct Scratch {
    std::string path;
    explicit Scratch(const char* prefix) {
      std::error_code ec;
      const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                             ? std::filesystem::path("/dev/shm")
                                             : std::filesystem::temp_directory_path();
      std::string tmpl = (base / (std::string(prefix) + "_XXXXXX")).string();
      if (!mkdtemp(tmpl.data())) std::abort();
      path = tmpl;
    }
    ~Scratch() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Scratch dir(name);
  return dir.path;
}

}  // namespace fuzz
