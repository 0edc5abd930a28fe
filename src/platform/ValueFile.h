// A small file of named text values, replaced atomically and locked against
// other processes while it is changed; backs the settings and secret stores.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace vexor {

// Orders names without regard to ASCII case, as the registry compares its
// key and value names.
struct NoCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

class ValueFile {
 public:
  // Names compare without regard to case; a name written again in another
  // case replaces the value and keeps the name as first stored.
  using Values = std::map<std::string, std::string, NoCaseLess>;

  struct Loaded {
    bool ok = false;       // the file was read, or is absent
    bool existed = false;  // the file was there
    Values values;
  };

  explicit ValueFile(std::filesystem::path file);

  const std::filesystem::path& Path() const { return file_; }

  Loaded Load() const;

  // Under an exclusive lock: reads the values, lets edit change them and,
  // when edit returns true or the file is absent, writes them to a temporary
  // file in the same folder that is flushed and renamed over the old one.
  // The folder is created when missing. existed tells whether the file was
  // there before. False when the file could not be read or written.
  bool Update(const std::function<bool(Values&)>& edit, bool* existed = nullptr);

  // Text form of a set of values, and back; values may hold any byte.
  static std::string Serialize(const Values& values);
  static Values Parse(const std::string& text);

  // Called after the temporary file is flushed and before it is renamed
  // (tests simulate a crash there); empty restores nothing-to-do.
  static void SetBeforeRenameHook(std::function<void()> hook);

 private:
  std::filesystem::path file_;
};

}  // namespace vexor
