// A window that shows one unit or facility: the settings reload rebinds it.
#pragma once

#include <cstdint>

namespace vexor {

class IReloadableWindow_ {
 public:
  virtual std::int32_t FormIndex() const = 0;
  virtual void FormIndex(std::int32_t Index) = 0;
  // Shows the unit or facility at FormIndex afresh.
  virtual void Reload() = 0;
  // Unloads the window; it must not be used afterwards.
  virtual void Close() = 0;

 protected:
  ~IReloadableWindow_() = default;
};

}  // namespace vexor
