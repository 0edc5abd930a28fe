/*
 * Keeps one program-wide host pointer, null until registration, which both functions share.
 */
#include "ui/WindowHost.h"

namespace vexor {

namespace {
IWindowHost_*& Current() {
  static IWindowHost_* host = nullptr;
  return host;
}
}  // namespace

void RegisterWindowHost(IWindowHost_* host) { Current() = host; }
IWindowHost_* WindowHost() { return Current(); }

}  // namespace vexor
