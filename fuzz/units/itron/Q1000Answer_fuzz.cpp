// Itron Q1000 answers from outside: the frame extractor and completeness test
// over raw bytes, every answer decoder, the session at a chosen step fed
// the bytes both raw and as the data of well-framed answers, and the bytes
// repeated without end as a line that never brings its end flag.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/EndlessAnswer.h"
#include "units/itron/ItronQ1000Answers.h"
#include "units/itron/ItronQ1000Frame.h"
#include "units/itron/ItronQ1000Session.h"

namespace {

class NullStorage : public vexor::itron::ItronQ1000Storage {
 public:
  std::optional<std::int32_t> StoreRecords(const std::vector<vexor::itron::Record>& records) override {
    return static_cast<std::int32_t>(records.size());
  }
  std::optional<std::array<double, 3>> CheckMeterSettings(const std::string&,
                                                          const std::array<double, 3>& constants) override {
    return constants;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexor::itron;
  if (size < 1) return 0;
  const int step = data[0] % 20;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  (void)ResponseEnded(bytes);
  (void)ExtractFrames(bytes);
  (void)DecodeIdentification(bytes);
  InstantValues values;
  if (const auto a = DecodeInstant(bytes)) ApplyInstant(*a, {1.5, 2, 40}, values);
  if (const auto a = DecodePhase(bytes)) ApplyPhase(*a, 1 + step % 3, values);
  ComputeValues(step % 2, values);
  (void)DecodePosition(bytes);
  (void)DecodeBlock(bytes);

  NullStorage storage;
  for (int framed = 0; framed < 2; ++framed) {
    ItronQ1000Session s;
    s.Address = 1;
    s.IdNumber = 12345;
    s.MeterConstants = {1, 1, 1};
    s.SetStep(step);
    for (int round = 0; round < 4; ++round) {
      const vexor::NextMessage m = s.Next(45430.5);
      vexor::ByteString answer(bytes);
      if (framed) {
        const auto ack = FrameBuild(1, 0x88, {});
        const auto info = FrameBuild(1, 0x08, bytes.substr(0, 1000));
        answer = *ack + (info ? *info : vexor::ByteString());
      }
      (void)s.Process(answer, m.ResponseLength, round % 2 == 1, 45430.5, storage);
    }
  }

  // The step's request, then the input over and over, in chunks sized by the
  // step byte: the answer ends within the session's longest answer.
  ItronQ1000Session endless;
  endless.Address = 1;
  endless.IdNumber = 12345;
  endless.MeterConstants = {1, 1, 1};
  endless.SetStep(2 + step % 17);
  const vexor::NextMessage m = endless.Next(45430.5);
  if (m.ResponseLength > 0) {
    (void)fuzz::EndlessAnswer(
        bytes, 16 + data[0] % 8 * 61, m.ResponseLength, m.ResponseLimit, [&](std::string_view held, bool timeout) {
          const SessionResult r =
              endless.Process(held, static_cast<std::int32_t>(held.size()), timeout, 45430.5, storage);
          return fuzz::UnitAnswer{r.Outcome.ExtraBytes, r.Outcome.Error};
        });
  }
  return 0;
}
