// Registrar answers from outside: the reply check, the instantaneous decoder and a pass.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "units/vexor/ModbusRtu.h"
#include "units/vexor/TimeReference.h"
#include "units/vexor/VexorPolling.h"

namespace {
class NullStorage : public vexor::VexorStorage {
 public:
  std::optional<std::array<double, 2>> MemMassStore(const vexor::ByteString&, std::int32_t, double) override {
    return std::array<double, 2>{0, 0};
  }
  std::optional<std::array<double, 2>> MemMassStoreCurrentRecord(const vexor::TimeReference&) override {
    return std::nullopt;
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto reply = vexor::ModbusCheckReadHoldingReply(bytes, 1, static_cast<int>(size))) {
    (void)reply->Data();
  }
  for (int type : {-1, 0, 3}) {
    for (int meter : {0, 1, 4, 5}) (void)vexor::DecodeInstantaneous(bytes, type, meter, 1);
  }
  // A pass fed the same bytes, behind a valid frame, at each early step.
  NullStorage storage;
  vexor::VexorPolling p;
  p.SerialNumber = 42;
  p.MeterNumber = 1;
  for (int i = 0; i < 8; ++i) {
    auto next = p.Next(1);
    if (!next) break;
    vexor::ByteString answer = vexor::Bytes({1, 3, 0});
    answer.append(bytes.substr(0, static_cast<std::size_t>(next->ResponseLength - 5)));
    answer.resize(static_cast<std::size_t>(next->ResponseLength - 2), '\0');
    answer += vexor::Bytes({0, 0});
    (void)p.Process(answer, 1, 0, 1, storage);
  }
  return 0;
}
