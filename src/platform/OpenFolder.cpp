/*
 * Owns a folder's descriptor and closes it once. Moving hands the descriptor over and leaves -1
 * behind, the mark of a closed folder, which the destructor skips. Constructing with an open
 * descriptor also reports the path to an optional hook shared by the whole process.
 */
#include "platform/OpenFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace vexor {

namespace {
std::function<void(const std::string&)>& OpenedHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}
}  // namespace

OpenFolder::OpenFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
  // "/srv/data" becomes "/srv/data/", while an empty path stays empty and so never turns into the
  // root folder.
  if (!path_.empty() && path_.back() != '/') path_ += '/';
  if (fd_ >= 0 && OpenedHook()) OpenedHook()(path_);
}

void OpenFolder::SetOpenedHook(std::function<void(const std::string& path)> hook) { OpenedHook() = std::move(hook); }

OpenFolder::OpenFolder(OpenFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far would leak if it were overwritten unclosed.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

OpenFolder::~OpenFolder() {
  if (fd_ >= 0) ::close(fd_);
}

OpenFolder OpenFolder::Open(const std::string& path) {
  const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  return {fd, path};
}

bool OpenFolder::PlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == name.npos &&
         name.find('\0') == name.npos;
}

}  // namespace vexor
