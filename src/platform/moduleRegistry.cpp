/*
 * Maps backslash-separated key names to settings files and reads or changes their text values
 * through ValueFile. RegKeyFile turns a key into a path, and an empty path stops the operation
 * before a file is touched. Reads go through Load, changes through Update, whose callback returns
 * whether it changed the values. The RegistryGetValue and RegistrySetValue functions work on the
 * program's own key, and numbers become text before they take that same path.
 */
#include "platform/moduleRegistry.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "platform/SystemFolders.h"
#include "platform/ValueFile.h"

namespace vexor {
namespace {

// Equal means that neither name sorts before the other, so this agrees with any order kept by
// NoCaseLess.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  const NoCaseLess less;
  return !less(a, b) && !less(b, a);
}

// Key names compare without regard to case: an element names the folder that
// already exists under any case (the exact one first), else itself.
std::string ExistingElement(const std::string& folder, std::string_view part) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder + '/' + std::string(part), ec)) return std::string(part);
  std::string found;
  // A folder that cannot be listed sets ec and skips the loop, so the element keeps the spelling
  // asked for.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Listing order is unspecified, so the smallest name wins: with "VEXOR" and "Vexor" present,
    // "vexor" finds "VEXOR" every time.
    if (EqualsNoCase(name, part) && it->is_directory(ec) && (found.empty() || name < found)) found = name;
  }
  return found.empty() ? std::string(part) : found;
}

}  // namespace

std::string RegKeyFile(RegRoot root, std::string_view subkey) {
  if (root != RegRoot::CurrentUser) return {};
  std::string folder = XdgConfigHome();
  bool first = true;
  std::size_t pos = 0;
  while (true) {
    // The last element has no separator after it and runs to the end. A trailing "\" therefore
    // leaves an empty element, and the key is refused.
    const std::size_t end = subkey.find('\\', pos);
    const std::string_view part = subkey.substr(pos, end == std::string_view::npos ? subkey.npos : end - pos);
    // An element must not climb out of the store or name another place.
    if (part.empty() || part == "." || part == ".." || part.find('/') != part.npos || part.find('\0') != part.npos) {
      return {};
    }
    // "Software" is dropped in first place only. Each further element is looked up in the folder
    // built so far, so a level is searched under the spelling found for its parent.
    if (!(first && EqualsNoCase(part, "Software"))) {
      folder += '/' + ExistingElement(folder, part);
    }
    first = false;
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return folder + "/settings.conf";
}

bool RegReadString(RegRoot root, std::string_view subkey, std::string_view valueName, std::string& value,
                   bool& keyCreated) {
  const std::string file = RegKeyFile(root, subkey);
  if (file.empty()) return false;
  ValueFile store(file);
  ValueFile::Loaded loaded = store.Load();
  if (!loaded.ok) return false;
  if (!loaded.existed) {
    // Opening creates the key, as the reads of the stored settings expect.
    bool existed = false;
    // The callback changes no value; the call is made to create the file and learn whether another
    // instance did so first.
    if (!store.Update([](ValueFile::Values&) { return false; }, &existed)) return false;
    keyCreated = !existed;
    // Loaded again because another instance may have stored values between the first Load and the
    // Update.
    loaded = store.Load();
    if (!loaded.ok) return false;
  } else {
    keyCreated = false;
  }
  const auto it = loaded.values.find(std::string(valueName));
  if (it == loaded.values.end()) {
    value.clear();
    return false;
  }
  value = it->second;
  return true;
}

bool RegWriteString(RegRoot root, std::string_view subkey, std::string_view valueName, std::string_view value,
                    bool& keyCreated) {
  const std::string file = RegKeyFile(root, subkey);
  if (file.empty()) return false;
  bool existed = false;
  const bool ok = ValueFile(file).Update(
      [&](ValueFile::Values& values) {
        values[std::string(valueName)] = std::string(value);
        return true;
      },
      &existed);
  if (ok) keyCreated = !existed;
  return ok;
}

bool RegDeleteStringValue(RegRoot root, std::string_view subkey, std::string_view valueName) {
  const std::string file = RegKeyFile(root, subkey);
  if (file.empty()) return false;
  bool found = false;
  // The callback reports a change only when something was erased; an absent value makes the result
  // false even if Update succeeds.
  const bool ok = ValueFile(file).Update([&](ValueFile::Values& values) {
    found = values.erase(std::string(valueName)) > 0;
    return found;
  });
  return ok && found;
}

bool RegistryGetValue(RegRoot root, std::string_view valueName, std::string_view defaultValue, std::string& value) {
  const std::string file = RegKeyFile(root, kProgramKey);
  if (file.empty()) return false;
  ValueFile store(file);
  const ValueFile::Loaded loaded = store.Load();
  if (loaded.ok) {
    if (const auto it = loaded.values.find(std::string(valueName)); it != loaded.values.end()) {
      value = it->second;
      return true;
    }
  }
  // Checked again under the lock: another instance may have created it meanwhile.
  std::string result;
  // try_emplace keeps a value already there, so the caller gets the stored text and not its own
  // default.
  const bool ok = store.Update([&](ValueFile::Values& values) {
    const auto [it, inserted] = values.try_emplace(std::string(valueName), std::string(defaultValue));
    result = it->second;
    return inserted;
  });
  if (!ok) {
    value.clear();
    return false;
  }
  value = result;
  return true;
}

bool RegistrySetValue(RegRoot root, std::string_view valueName, std::string_view value) {
  bool keyCreated = false;
  return RegWriteString(root, kProgramKey, valueName, value, keyCreated);
}

namespace {

// The shortest text that reads back as the same number, with "." as the
// decimal point like every number stored in a text.
template <typename T>
bool SetNumberValue(RegRoot root, std::string_view valueName, T value) {
  // The shortest form of a double takes at most 24 characters. to_chars writes no terminator, so
  // the length comes from end.
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return false;
  return RegistrySetValue(root, valueName, std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

}  // namespace

bool RegistrySetValue(RegRoot root, std::string_view valueName, double value) {
  return SetNumberValue(root, valueName, value);
}

// Kept apart from double: 0.1f is stored as "0.1", but widened first it would become
// "0.10000000149011612".
bool RegistrySetValue(RegRoot root, std::string_view valueName, float value) {
  return SetNumberValue(root, valueName, value);
}

}  // namespace vexor
