// The database files a folder saw opened, from the kernel's own account
// (inotify), so that a test tells which files a step left alone.
#pragma once

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <set>
#include <string>

namespace vexor::test {

class OpenedFiles {
 public:
  explicit OpenedFiles(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_OPEN), 0);
  }
  ~OpenedFiles() { ::close(fd_); }
  OpenedFiles(const OpenedFiles&) = delete;
  OpenedFiles& operator=(const OpenedFiles&) = delete;

  // The ".mdb" files opened since the watch began (their logs apart).
  std::set<std::string> Databases() {
    alignas(inotify_event) char buffer[1 << 16];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        const std::string name = e->len > 0 ? std::string(e->name) : std::string();
        if (name.ends_with(".mdb")) opened_.insert(name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return opened_;
  }

 private:
  int fd_;
  std::set<std::string> opened_;
};

}  // namespace vexor::test
