// Registrar answers from outside: the read-answer check the registrar makes,
// the instantaneous decoder and a pass fed the bytes in well-framed answers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "comm/modbus/ModbusRtu.h"
#include "common/moduleCRC16.h"
#include "units/vexor/TimeReference.h"
#include "units/vexor/VexorPolling.h"

namespace {
class NullStorage : public vexor::VexorStorage {
 public:
  std::optional<std::array<double, 2>> MemMassStore(const vexor::ByteString&, std::int32_t, double) override {
    return std::array<double, 2>{0, 0};
  }
  std::optional<std::array<double, 2>> MemMassStoreCurrentRecord(const vexor::TimeReference&, bool) override {
    return std::nullopt;
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto count = static_cast<std::uint16_t>(size >= 5 ? (size - 5) / 2 : 0);
  if (const vexor::ModbusReply reply = vexor::ModbusParseReadReply(bytes, 1, vexor::kModbusReadHolding, count);
      reply.Ok()) {
    (void)vexor::DecodeInstantaneous(reply.Data(), 0, 1, 1);
  }
  for (int type : {-1, 0, 3}) {
    for (int meter : {0, 1, 4, 5}) (void)vexor::DecodeInstantaneous(bytes, type, meter, 1);
  }
  // A pass fed the same bytes in valid frames, at each early step.
  NullStorage storage;
  vexor::VexorPolling p;
  p.SerialNumber = 42;
  p.MeterNumber = 1;
  for (int i = 0; i < 8; ++i) {
    auto next = p.Next(1);
    if (!next) break;
    const int dataBytes = next->ResponseLength - 5;
    vexor::ByteString answer = vexor::Bytes({1, 3, dataBytes});
    answer.append(bytes.substr(0, static_cast<std::size_t>(dataBytes)));
    answer.resize(static_cast<std::size_t>(next->ResponseLength - 2), '\0');
    answer += vexor::Crc16ModbusString(answer);
    (void)p.Process(answer, 1, 0, 1, storage);
  }
  return 0;
}
