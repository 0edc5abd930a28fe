// The mass-memory decoder on arbitrary images of every registrar type: no
// crash, rows whole and one stamp per row, the period bounding every stamp.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "units/vexor/MemMassDecoder.h"

namespace {

void Check(const vexor::MemMassPackedRows& rows, std::size_t rowBytes, const std::array<double, 2>& period) {
  if (rows.Rows.size() != rows.Stamps.size() * rowBytes) std::abort();
  for (double s : rows.Stamps)
    if (s < period[0] || s > period[1]) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the unit type and the firmware of the midnight correction.
  const std::int32_t unitType = static_cast<std::int32_t>(data[0] % 6) - 1;
  const double firmware = (data[0] & 0x80) ? vexor::kMidnightFirmwareDate : 0;
  const std::string_view image(reinterpret_cast<const char*>(data + 1), size - 1);
  const vexor::MemMassDecoded d = vexor::DecodeMemMass(image, unitType, firmware);
  std::size_t total = 0;
  for (const auto& m : d.Meters) {
    Check(m, vexor::kPackedIntervalRowBytes, d.Period);
    total += m.Stamps.size();
  }
  if (d.Interruptions.Rows.size() != d.Interruptions.Stamps.size() * vexor::kPackedInterruptionRowBytes) std::abort();
  if (total + 2 * d.Interruptions.Stamps.size() > image.size() / 8) std::abort();
  return 0;
}
