#include "units/framework/DamagedFiles.h"

#include <filesystem>
#include <fstream>
#include <mutex>

namespace vexor {

bool NoteDamagedFile(const std::string& file) {
  static std::mutex m;
  const std::lock_guard lock(m);
  const std::filesystem::path note = std::filesystem::path(file).parent_path() / kDamagedFilesNoteName;
  std::ofstream out(note, std::ios::app | std::ios::binary);
  out << file << '\n';
  out.flush();
  return static_cast<bool>(out);
}

bool TakeDamagedFilesNote(const std::string& dataFolder) {
  const std::filesystem::path note = std::filesystem::path(dataFolder) / kDamagedFilesNoteName;
  std::error_code ec;
  if (!std::filesystem::exists(note, ec)) return static_cast<bool>(ec);
  std::filesystem::remove(note, ec);
  return true;
}

}  // namespace vexor
