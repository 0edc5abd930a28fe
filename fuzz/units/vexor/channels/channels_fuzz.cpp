// Flow and quantities registrar input from outside: both memory-image
// decoders, both instantaneous-block decoders, and ConnProcessResponse of
// both units fed well-framed answers carrying the input, step after step (the
// first byte picks the unit and whether the download reads everything), then
// the rest of the input as one raw answer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/moduleCRC16.h"
#include "units/vexor/channels/ChannelsCurrentValues.h"
#include "units/vexor/channels/ChannelsImage.h"
#include "units/vexor/channels/Unit_Vexor_HX.h"
#include "units/vexor/channels/Unit_Vexor_HY.h"

namespace {

template <class Unit>
void Poll(std::string_view bytes, bool fullReading) {
  Unit unit;
  unit.ConnPars().Address = 1;
  unit.MemMassFullReading(fullReading);
  std::size_t at = 0;
  for (int i = 0; i < 24; ++i) {
    const vexor::NextMessage next = unit.ConnGetNextMessage();
    if (next.Message.empty()) break;
    const int dataBytes = next.ResponseLength - 5;
    vexor::ByteString answer = vexor::Bytes({1, 3, dataBytes});
    const std::string_view slice = bytes.substr(std::min(at, bytes.size()), static_cast<std::size_t>(dataBytes));
    at += slice.size();
    answer.append(slice);
    answer.resize(static_cast<std::size_t>(next.ResponseLength - 2), '\0');
    answer += vexor::Crc16ModbusString(answer);
    (void)unit.ConnProcessResponse(answer, static_cast<std::int32_t>(answer.size()), false);
    (void)unit.ConnGetProgressInfo();
  }
  const vexor::ByteString raw(bytes.substr(std::min(at, bytes.size())));
  (void)unit.ConnGetNextMessage();
  (void)unit.ConnProcessResponse(raw, static_cast<std::int32_t>(raw.size()), false);
  (void)unit.Vars(-1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  (void)vexor::DecodeFlowImage(bytes);
  (void)vexor::DecodeQuantitiesImage(bytes);
  if (const auto r = vexor::DecodeFlowInstant(bytes, 1)) (void)vexor::ScaleCurrentValues(*r, {1, 0.5, -1, 1e300});
  if (const auto r = vexor::DecodeQuantitiesInstant(bytes, 1))
    (void)vexor::UpdateCurrentValues(*r, {1, 0.1, -1, 1e300}, {0, -40, 1, -1e300});
  if (choice & 1) {
    Poll<vexor::Unit_Vexor_HY>(bytes, choice & 2);
  } else {
    Poll<vexor::Unit_Vexor_HX>(bytes, choice & 2);
  }
  return 0;
}
