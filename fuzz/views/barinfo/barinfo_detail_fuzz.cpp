// The bar-detail routines (the meters' too) over arbitrary records, graph codes, bar indexes
// and graph parameters: missing and repeated ids, NaN, infinities, huge
// values, empty sets and indexes outside the records must neither crash nor
// read outside the set.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/FuzzInput.h"
#include "views/barinfo/BarInfoDetails.h"
#include "views/graph/RecordingSurface.h"

namespace {

// Ids the details read, so that the fuzzer finds them.
constexpr std::int32_t kIds[] = {2,     3,     4,     8,     11,    12,    13,    19,    31,    184,   188,   192,
                                 200,   204,   208,   212,   610,   611,   613,   615,   616,   641,   643,   650,
                                 662,   742,   744,   747,   749,   901,   902,   904,   905,   909,   910,   913,
                                 915,   917,   918,   919,   920,   923,   924,   20004, 20005, 20016, 20017, 20028,
                                 20040, 20052, 21003, 21004, 21006, 21009, 21022, 0,     -1};
// Graph codes the input picks by index, with 0 and -1 among them as codes outside the ordinary
// ones.
constexpr std::int32_t kCodes[] = {1,   2, 24, 25,   29,   42,   62,   70,   74,   75,   76,   127,  130, 174,
                                   175, 0, -1, 2000, 2011, 2012, 2023, 2024, 3000, 3015, 3016, 3031, 3032};

}  // namespace

// The order of the reads is the input format: moving, adding or dropping one changes what every
// saved input stands for.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexor;
  using namespace vexor::barinfo;
  fuzz::FuzzInput r{data, size};
  const std::uint8_t kind = r.Byte() % 6;
  BarInfoInput in;
  const std::uint8_t pick = r.Byte();
  // About nine picks in ten take a listed code, so 30 % 27 = 3 gives code 25; from 230 up the code
  // is an arbitrary 32-bit number.
  in.Graph = pick < 230 ? kCodes[pick % (sizeof kCodes / sizeof kCodes[0])] : r.Int32();
  const std::uint8_t bar = r.Byte();
  // The small indexes run from 0 to 11, as the record count below does, so an index falls both
  // inside the set and past its end; from 200 up it may also be negative or huge.
  in.BarIndex = bar < 200 ? bar % 12 : r.Int32();
  in.PeriodStart = r.Double();

  VarsGraphPars pars;
  // The bound asked for is -1 to 4. The loop goes by UBound(), so with a bound of -1 no parameter
  // is set.
  pars.RedimPars(static_cast<std::int32_t>(r.Byte() % 6) - 1);
  for (std::int32_t k = 0; k <= pars.UBound(); ++k) {
    pars.PrefixFactor(k, r.Double());
    pars.Prefix(k, (r.Byte() & 1) ? "k" : "");
    static const char* kFormats[] = {"#,##0.0", "0.000", "", "#,###,##0.###", "0"};
    pars.Format(k, kFormats[r.Byte() % 5]);
  }
  // A byte whose low three bits are zero, one value in eight, leaves the details without
  // parameters at all.
  in.Pars = (r.Byte() & 7) != 0 ? &pars : nullptr;

  std::vector<std::int32_t> map;
  const std::size_t mapLen = r.Byte() % 24;
  for (std::size_t i = 0; i < mapLen; ++i) map.push_back(kIds[r.Byte() % (sizeof kIds / sizeof kIds[0])]);
  // A record may be shorter than the map says.
  const std::size_t recordLength = mapLen == 0 ? 0 : mapLen - (r.Byte() % 2 == 0 ? 0 : r.Byte() % mapLen);
  const std::size_t records = r.Byte() % 12;
  std::vector<double> values;
  // The values fill whole records of recordLength, not of the map's length, so a short record
  // really lacks its last ids.
  for (std::size_t i = 0; i < records * recordLength; ++i) {
    const std::uint8_t how = r.Byte();
    // Below 160 the value is a quarter step from 0 to 9.75, and 151 to 159 add 45000: 151 gives 31
    // / 4 + 45000 = 45007.75. From 160 up the double is arbitrary, NaN and infinities included.
    values.push_back(how < 160 ? static_cast<double>(how % 40) / 4 + 45000 * (how > 150) : r.Double());
  }
  in.Records = VarsSetView(map, values, recordLength, true);
  int loads = 0;
  in.LoadDetailGraph = [&loads](std::int32_t, double, double, double) { ++loads; };

  graph::RecordingSurface surface(400, 640, false);
  surface.SetFontSize(8.25);
  BarInfoCanvas canvas(surface);
  const BarInfoColours colours;
  // The last three kinds share one routine and differ only in the table of details handed to it.
  switch (kind) {
    case 0: (void)DrawEnergyDetail(canvas, in, colours); break;
    case 1: (void)DrawFlowDetail(canvas, in, colours); break;
    case 2: (void)DrawTemperatureDetail(canvas, in, colours); break;
    case 3: (void)DrawMeterDetail(canvas, in, colours, kMeterVars0Detail); break;
    case 4: (void)DrawMeterDetail(canvas, in, colours, kIDM96Vars0Detail); break;
    default: (void)DrawMeterDetail(canvas, in, colours, kE34AVars0Detail); break;
  }
  (void)PlaceAtMouse(r.Double(), r.Double(), canvas.Width(), canvas.Height());
  return 0;
}
