// What the central server allows a web client: from which date each kind may
// be read or written (0: not at all) and a forced direction per kind.
#pragma once

#include <cstdint>

namespace vexor {

struct WebPermissions {
  double SettingsRead = 0, SettingsWrite = 0, DataRead = 0, DataWrite = 0;
  // 0 direction by connection kind, 1 download, 2 upload.
  std::int32_t ForcedSettings = 0, ForcedData = 0;

  bool operator==(const WebPermissions&) const = default;
};

}  // namespace vexor
