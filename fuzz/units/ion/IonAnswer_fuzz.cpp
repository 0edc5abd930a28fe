// ION meter answers from outside, in every state of the recorder dialogue:
// the input's bytes framed as the answer each state expects (a status of any
// input count, windows of any records and stamps, blocks of any identity),
// each step choosing by one byte whether it gets them or a sound answer, and
// the raw bytes as they came.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/moduleCRC16.h"
#include "units/ion/IonRecorder.h"

namespace {

vexor::ByteString Framed(std::string_view bytes, const vexor::NextMessage& m) {
  vexor::ByteString answer;
  if (m.ResponseLength == 8) {
    answer = m.Message.substr(0, 6);
  } else {
    const int dataBytes = m.ResponseLength - 5;
    answer = vexor::Bytes({1, 3, dataBytes});
    answer.append(bytes.substr(0, static_cast<std::size_t>(std::max(dataBytes, 0))));
    answer.resize(static_cast<std::size_t>(m.ResponseLength - 2), '\0');
  }
  answer += vexor::Crc16ModbusString(answer);
  return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto store = [](const std::vector<vexor::IonRecord>& records) -> std::optional<vexor::DatePair> {
    vexor::DatePair span{0, 0};
    for (const vexor::IonRecord& r : records)
      if (r.Date > 0) span = {span[0] == 0 ? r.Date : span[0], r.Date};
    return span;
  };
  vexor::IonRecorderPolling p;
  p.FullReading(size > 0 && (data[0] & 1));
  vexor::IonRecorderPolling::Context ctx{4321, size > 1 ? data[1] * 100.0 : 0, 0};
  std::size_t at = 2;
  for (int step = 0; step < 40 && at < size; ++step) {
    const auto next = p.Next(1);
    if (!next) break;
    const std::uint8_t choice = data[at++];
    const std::string_view rest = bytes.substr(std::min(at, size));
    const vexor::ByteString answer = choice & 1 ? vexor::ByteString(rest) : Framed(rest, *next);
    const vexor::IonPollResult r = p.Process(answer, ctx, store);
    if (r.Current) ctx.CurrentClock = r.Current->Clock;
    if (r.Stored) ctx.MemMassEndDate = (*r.Stored)[1];
    at += static_cast<std::size_t>(choice >> 1);
  }
  // Decoding alone, with any layout the status could give.
  vexor::IonRecorderLayout layout;
  layout.InputCount = size > 0 ? data[0] % 20 : 0;
  layout.TimeOffsetHours = size > 1 ? static_cast<std::int8_t>(data[1]) : 0;
  for (std::size_t q = 0; q < layout.InputColumns.size(); ++q)
    layout.InputColumns[q] = size > q + 2 ? static_cast<std::int8_t>(data[q + 2]) % 20 : -1;
  (void)vexor::DecodeIonWindow(bytes, layout);
  if (size >= 161) (void)vexor::DecodeIonBlock(bytes.substr(0, 161));
  return 0;
}
