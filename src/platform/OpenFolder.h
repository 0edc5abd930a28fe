// A folder held open by its descriptor: what is written beneath it lands in
// the folder that was opened, whatever is renamed or linked into its path's
// place afterwards.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vexor {

class OpenFolder {
 public:
  OpenFolder() = default;
  // Takes `fd`, a folder opened at `path` ("/" added when it lacks one); -1
  // for a folder that could not be opened, still named by `path`.
  OpenFolder(int fd, std::string path);
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  OpenFolder(OpenFolder&& other) noexcept;
  OpenFolder& operator=(OpenFolder&& other) noexcept;
  ~OpenFolder();

  // The folder named by `path`, a link there followed: for a folder the user
  // chose, which may be one. Closed when it is not a folder or cannot be opened.
  static OpenFolder Open(const std::string& path);

  [[nodiscard]] int Fd() const { return fd_; }
  // Where it was opened (or meant to be), ending in "/": what the logs name.
  [[nodiscard]] const std::string& Path() const { return path_; }
  // Whether it is open: nothing is written beneath a closed one.
  explicit operator bool() const { return fd_ >= 0; }

  // A name that stays an entry of the folder: not empty, ".", ".." and
  // without "/" or NUL.
  static bool PlainName(std::string_view name);

  // Called with the path of each folder as it is handed back open, before
  // anyone writes beneath it (tests put another folder in its place there).
  static void SetOpenedHook(std::function<void(const std::string& path)> hook);

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace vexor
