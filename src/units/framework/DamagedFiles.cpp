#include "units/framework/DamagedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/AtomicFile.h"

namespace vexor {

namespace {
std::mutex noteMutex;

// The note's text; none when it is missing, or when the name is a link or
// one of several names of its file (planted: its text is another file's).
std::string NoteText(const std::filesystem::path& note) {
  const int fd = ::open(note.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1) {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return text;
}
}  // namespace

bool NoteDamagedFile(const std::string& file) {
  const std::lock_guard lock(noteMutex);
  const std::filesystem::path note = std::filesystem::path(file).parent_path() / kDamagedFilesNoteName;
  // Written anew, never appended through the name: one planted there is
  // replaced, and the file it led to keeps its text.
  std::string text = NoteText(note);
  text += file + '\n';
  return WriteFileAtomically(note, text, 0644);
}

bool ClearDamagedFile(const std::string& file) {
  const std::lock_guard lock(noteMutex);
  const std::filesystem::path note = std::filesystem::path(file).parent_path() / kDamagedFilesNoteName;
  std::vector<std::string> others;
  {
    std::istringstream in(NoteText(note));
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line != file) others.push_back(line);
  }
  std::error_code ec;
  if (others.empty()) return std::filesystem::remove(note, ec) || !ec;
  std::string text;
  for (const std::string& line : others) text += line + '\n';
  return WriteFileAtomically(note, text, 0644);
}

bool TakeDamagedFilesNote(const std::string& dataFolder) {
  const std::filesystem::path note = std::filesystem::path(dataFolder) / kDamagedFilesNoteName;
  std::error_code ec;
  if (!std::filesystem::exists(note, ec)) return static_cast<bool>(ec);
  std::filesystem::remove(note, ec);
  return true;
}

}  // namespace vexor
