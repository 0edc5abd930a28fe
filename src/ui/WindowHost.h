// What a window below the program reaches of the main window that hosts it:
// the loaded units, the transports and the sharing of connection settings.
// The main window registers itself while it lives; without a host a window
// sees no units and no transport.
#pragma once

#include <vector>

namespace vexor {

class Unit_;
class xConnection;

class IWindowHost_ {
 public:
  // The loaded units, by TabIndex.
  [[nodiscard]] virtual std::vector<Unit_*> HostedUnits() const = 0;
  // The transports that serve the units.
  virtual xConnection& Transports() = 0;
  // The loaded units of the device read by Unit (same six-digit Id) take its
  // connection settings.
  virtual void SyncUnitConnSettings(Unit_& Unit) = 0;

 protected:
  ~IWindowHost_() = default;
};

// Null unregisters; a host unregisters itself before it goes.
void RegisterWindowHost(IWindowHost_* host);
[[nodiscard]] IWindowHost_* WindowHost();

}  // namespace vexor
