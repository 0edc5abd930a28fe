// Answers from outside to the device setup exchange in every state. Byte 0
// picks the unit type, byte 1 what was asked of the unit (nothing, a
// configuration, a memory command, a clock setting, a download); then chunks
// of a flags byte, a length byte and that many answer bytes, each fed after one
// request. Flag 1 appends a valid CRC, so the fuzzer reaches past the framing
// into the decoders; flag 2 accepts another unit when asked; flag 4 jumps a
// running download to its last block.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>

#include "common/moduleCRC16.h"
#include "units/vexor/device_setup/DeviceSetupExchange.h"

namespace {
struct AcceptingObserver : vexor::IDeviceSetupObserver {
  vexor::DeviceSetupExchange* ex = nullptr;
  bool asked = false;
  void AskIdentity(std::int64_t, std::int64_t, bool) override { asked = true; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  AcceptingObserver obs;
  vexor::DeviceSetupExchange ex(obs);
  ex.UnitType = static_cast<std::int32_t>(data[0] % 8) - 1;
  ex.Id = data[0] >> 3;
  ex.ActivePort = data[1] >> 6;
  switch (data[1] % 6) {
    case 1: ex.QueueReadCommands(true, true); break;
    case 2: (void)ex.QueueWriteCommands({}); break;
    case 3: ex.QueueMemoryCommand(data[1] / 6 % 3); break;
    case 4: (void)ex.QueueClockCommands({2020, 10, 20, 12, 0, 0}); break;
    case 5: ex.StartDownload(); break;
    default: ex.QueueReadCommands(false, false); break;
  }
  std::size_t at = 2;
  while (at + 1 < size) {
    const std::uint8_t flags = data[at];
    const std::uint8_t asked = data[at + 1];
    at += 2;
    const std::size_t length = std::min<std::size_t>(asked, size - at);
    std::string answer(reinterpret_cast<const char*>(data + at), length);
    at += length;
    if ((flags & 1) && !answer.empty()) answer += vexor::Crc16ModbusString(answer);
    const vexor::NextMessage m = ex.ConnGetNextMessage();
    (void)ex.ConnProcessResponse(answer, m.ResponseLength, answer.empty());
    if (obs.asked) {
      obs.asked = false;
      ex.ResolveIdentity((flags & 2) != 0);
    }
    if (ex.ExchangeMode == 2 && ex.DownloadStep > 0 && (flags & 4)) ex.DownloadStep = 529;
  }
  return 0;
}
