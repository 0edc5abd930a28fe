// What another program with write access to a shared folder can do between
// the program's check of a folder and its writes there: the folder renamed
// away and a link to an outside folder put in its place. The swap happens
// each time a folder under one of the watched paths is handed back open,
// so it comes after the check and before any write, every time.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "platform/OpenFolder.h"

namespace vexor::test {

class FolderSwap {
 public:
  // Each watched folder swapped for a link to `outside`.
  FolderSwap(std::set<std::string> watched, std::filesystem::path outside)
      : watched_(std::move(watched)), outside_(std::move(outside)) {
    std::filesystem::create_directories(outside_);
    OpenFolder::SetOpenedHook([this](const std::string& path) {
      std::string folder = path;
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      if (!watched_.contains(folder)) return;
      std::error_code ec;
      if (std::filesystem::symlink_status(folder, ec).type() != std::filesystem::file_type::directory) return;
      std::filesystem::rename(folder, Moved(folder));
      std::filesystem::create_directory_symlink(outside_, folder);
      ++swaps_;
    });
  }
  ~FolderSwap() { OpenFolder::SetOpenedHook({}); }
  FolderSwap(const FolderSwap&) = delete;
  FolderSwap& operator=(const FolderSwap&) = delete;

  // Where a swapped folder went (what was written there is in it).
  static std::string Moved(const std::string& folder) { return folder + " (movida)"; }
  // Every watched folder back in its place, the links gone.
  void Restore() const {
    for (const std::string& folder : watched_) {
      std::error_code ec;
      if (std::filesystem::symlink_status(folder, ec).type() != std::filesystem::file_type::symlink) continue;
      std::filesystem::remove(folder);
      std::filesystem::rename(Moved(folder), folder);
    }
  }
  [[nodiscard]] int Swaps() const { return swaps_; }
  // Entries of the outside folder, at every depth.
  [[nodiscard]] std::size_t OutsideEntries() const {
    std::size_t n = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(outside_); it != decltype(it)(); ++it) ++n;
    return n;
  }

 private:
  std::set<std::string> watched_;
  std::filesystem::path outside_;
  int swaps_ = 0;
};

}  // namespace vexor::test
