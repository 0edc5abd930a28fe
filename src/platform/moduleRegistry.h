// The settings store: text values of the current user's key
// "Software\Vexor\Mondrel", kept in files under $XDG_CONFIG_HOME.
#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace vexor {

// Only the current user's keys have a store here; the other roots answer
// like keys the user may not open.
enum class RegRoot { ClassesRoot, CurrentUser, LocalMachine };

inline constexpr std::string_view kProgramKey = "Software\\Vexor\\Mondrel";

// The file that holds a key of the current user: "Software\A\B" is
// $XDG_CONFIG_HOME/A/B/settings.conf. Empty for a key that has no file
// (another root, or a path with an empty, "." or ".." element).
std::string RegKeyFile(RegRoot root, std::string_view subkey);

// Reads a value, creating its key when missing. False (value empty) when the
// value is absent; false with both outputs untouched when the key cannot be
// opened. keyCreated tells whether this call created the key.
bool RegReadString(RegRoot root, std::string_view subkey, std::string_view valueName, std::string& value,
                   bool& keyCreated);

// Writes a value of any length, creating its key when missing.
bool RegWriteString(RegRoot root, std::string_view subkey, std::string_view valueName, std::string_view value,
                    bool& keyCreated);

// False when there was no such value (the key is still created).
bool RegDeleteStringValue(RegRoot root, std::string_view subkey, std::string_view valueName);

// A setting of the program's key; an absent one is created with the default.
bool RegistryGetValue(RegRoot root, std::string_view valueName, std::string_view defaultValue, std::string& value);

bool RegistrySetValue(RegRoot root, std::string_view valueName, std::string_view value);
inline bool RegistrySetValue(RegRoot root, std::string_view valueName, const char* value) {
  return RegistrySetValue(root, valueName, std::string_view(value));
}
inline bool RegistrySetValue(RegRoot root, std::string_view valueName, const std::string& value) {
  return RegistrySetValue(root, valueName, std::string_view(value));
}
// Booleans are stored "True" and "False". Only a bool itself: a number or a
// pointer must not be taken for one.
template <std::same_as<bool> T>
bool RegistrySetValue(RegRoot root, std::string_view valueName, T value) {
  return RegistrySetValue(root, valueName, std::string_view(value ? "True" : "False"));
}
// Numbers with a fraction are stored as their shortest exact text ("1.5").
bool RegistrySetValue(RegRoot root, std::string_view valueName, double value);
bool RegistrySetValue(RegRoot root, std::string_view valueName, float value);
template <std::integral T>
requires(!std::same_as<T, bool>) bool RegistrySetValue(RegRoot root, std::string_view valueName, T value) {
  return RegistrySetValue(root, valueName, std::string_view(std::to_string(value)));
}

}  // namespace vexor
