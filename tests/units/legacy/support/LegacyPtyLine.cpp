// Passes of a legacy unit over the serial transport.
#include "units/legacy/support/LegacyPtyLine.h"

#include "comm/SerialPortPath.h"
#include "support/EventLoopWait.h"

namespace vexor::test {

// Binds a port number to a device path for the object's lifetime and runs passes over it, holding
// the caller until the adapter's pass ends.
LegacyPtyLine::LegacyPtyLine(std::int32_t port, const std::string& device) : port_(port) {
  SetSerialPortPath(port_, device);
}

LegacyPtyLine::~LegacyPtyLine() {
  // The connection stops before its port loses the path.
  conn_.Terminate();
  SetSerialPortPath(port_, {});
}

bool LegacyPtyLine::Pass(LegacyPollAdapter& adapter) {
  if (adapter.ConnPars().Port != port_) adapter.UseSerialPort(port_, adapter.ConnPars().Timeout > 0 ? adapter.ConnPars().Timeout : 3000);
  conn_.AddClient(adapter, false, true);
  // The dispatcher drops a client when its pass ends, so an empty client list marks the end.
  return RunUntil([&] { return conn_.xConnComm(0).ClientCount() == 0; }, 60000);
}

}  // namespace vexor::test
