// A file that no write of the program can change (or, with its folder,
// replace): read-only (and a read-only folder) for an ordinary user;
// immutable for root, whom permissions do not stop. Given back when the
// object ends.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace vexor::test {

class Unreplaceable {
 public:
  Unreplaceable(std::filesystem::path file, bool folderToo) : file_(std::move(file)), folder_(folderToo) {
    if (::geteuid() != 0) {
      std::filesystem::permissions(file_, std::filesystem::perms::owner_read);
      if (folder_) {
        std::filesystem::permissions(file_.parent_path(),
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
      }
      held_ = true;
      return;
    }
    held_ = SetImmutable(true);
  }
  ~Unreplaceable() {
    if (!held_) return;
    if (::geteuid() != 0) {
      if (folder_) std::filesystem::permissions(file_.parent_path(), std::filesystem::perms::owner_all);
      std::filesystem::permissions(file_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    } else {
      SetImmutable(false);
    }
  }
  Unreplaceable(const Unreplaceable&) = delete;
  Unreplaceable& operator=(const Unreplaceable&) = delete;
  // False where the file system or the capabilities allow neither way.
  [[nodiscard]] bool Held() const { return held_; }

 private:
  bool SetImmutable(bool on) {
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
  }

  std::filesystem::path file_;
  bool folder_;
  bool held_ = false;
};

}  // namespace vexor::test
