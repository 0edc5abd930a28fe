// Application-wide events: hidden mode on and off, the query before the
// program unloads, and the Kron TKE identity mismatch.
#pragma once

#include <QObject>
#include <cstdint>

#include "units/framework/IKronTKEIdMismatchReceiver_.h"

namespace vexor {

class classEventsManager : public QObject, public IKronTKEIdMismatchReceiver_ {
  Q_OBJECT
 public:
  using QObject::QObject;

  void FireHiddenModeOff() { Q_EMIT HiddenModeOff(); }
  void FireHiddenModeOn() { Q_EMIT HiddenModeOn(); }
  // Listeners may set Cancel; with none it comes back unchanged.
  bool FireQueryUnloadEvent(bool Cancel) {
    Q_EMIT QueryUnload(Cancel);
    return Cancel;
  }
  void FireKronTKEIdMismatch(std::int32_t Id, std::int32_t AddressExpected, std::int32_t AddressFound) {
    Q_EMIT KronTKEIdMismatch(Id, AddressExpected, AddressFound);
  }
  // What a Kron TKE unit calls on the receiver it was given.
  void RaiseKronTKEIdMismatch(std::int32_t Id, std::int32_t AddressExpected, std::int32_t AddressFound) override {
    FireKronTKEIdMismatch(Id, AddressExpected, AddressFound);
  }

 Q_SIGNALS:
  void HiddenModeOff();
  void HiddenModeOn();
  // Connect directly: Cancel is the caller's variable.
  void QueryUnload(bool& Cancel);
  void KronTKEIdMismatch(std::int32_t Id, std::int32_t AddressExpected, std::int32_t AddressFound);
};

// Created on first use; lives to the end of the program.
classEventsManager& GlobalEventsManager();

}  // namespace vexor
