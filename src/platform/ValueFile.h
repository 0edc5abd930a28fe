// A small file of named text values, replaced atomically and locked against
// other processes while it is changed; backs the settings and secret stores.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace vexor {

class ValueFile {
 public:
  using Values = std::map<std::string, std::string>;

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
