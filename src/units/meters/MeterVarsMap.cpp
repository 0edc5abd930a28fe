/*
 * Picks a list of variable numbers by set: -1, 0 and 4 give back the caller's own spans, 1 to 3
 * the constant arrays here. Nothing is copied, so the caller's arrays must outlive the result.
 */
#include "units/meters/MeterVarsMap.h"

namespace vexor {

namespace {

constexpr std::int32_t kMapSet1[] = {2, 8};
constexpr std::int32_t kMapSet2[] = {2};
constexpr std::int32_t kMapSet3[] = {3, 4};

}  // namespace

std::span<const std::int32_t> MeterVarsMap(std::int32_t VarsSet, std::span<const std::int32_t> current,
                                           std::span<const std::int32_t> profile, std::span<const std::int32_t> set4) {
  switch (VarsSet) {
    case -1: return current;
    case 0: return profile;
    case 1: return kMapSet1;
    case 2: return kMapSet2;
    case 3: return kMapSet3;
    case 4: return set4;
    default: return {};
  }
}

}  // namespace vexor
