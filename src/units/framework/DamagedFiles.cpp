/*
 * Keeps a text note of damaged files in their own folder, one path per line. Adding and clearing
 * rewrite the whole note under one lock, while taking it deletes it and reports that it was there.
 */
#include "units/framework/DamagedFiles.h"

#include <filesystem>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/moduleFileIO.h"

namespace vexor {

namespace {
// Held across both the read and the rewrite; otherwise two threads could each write back a copy
// lacking the other's change.
std::mutex noteMutex;
}  // namespace

bool NoteDamagedFile(const std::string& file) {
  const std::lock_guard lock(noteMutex);
  const std::filesystem::path note = std::filesystem::path(file).parent_path() / kDamagedFilesNoteName;
  // Written anew, never appended through the name: one planted there is
  // replaced, and the file it led to keeps its text.
  std::string text = ReadOwnFile(note.string());
  text += file + '\n';
  return WriteFileAtomically(note, text, 0644);
}

bool ClearDamagedFile(const std::string& file) {
  const std::lock_guard lock(noteMutex);
  const std::filesystem::path note = std::filesystem::path(file).parent_path() / kDamagedFilesNoteName;
  std::vector<std::string> others;
  {
    std::istringstream in(ReadOwnFile(note.string()));
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line != file) others.push_back(line);
  }
  std::error_code ec;
  // With no note to delete, remove returns false but sets no error, which counts as success too.
  if (others.empty()) return std::filesystem::remove(note, ec) || !ec;
  std::string text;
  for (const std::string& line : others) text += line + '\n';
  return WriteFileAtomically(note, text, 0644);
}

bool TakeDamagedFilesNote(const std::string& dataFolder) {
  const std::filesystem::path note = std::filesystem::path(dataFolder) / kDamagedFilesNoteName;
  std::error_code ec;
  // A lookup that fails counts as noted, so the check still runs.
  if (!std::filesystem::exists(note, ec)) return static_cast<bool>(ec);
  std::filesystem::remove(note, ec);
  return true;
}

}  // namespace vexor
