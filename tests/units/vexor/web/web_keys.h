// A list of keys as the central server's sync answers carry them: one word each.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "common/ByteString.h"
#include "common/CoerceBytes.h"

namespace vexor::test {

inline ByteString Keys(std::initializer_list<std::int32_t> keys) {
  ByteString out;
  for (auto k : keys) out += CoerceWordToBytes(k);
  return out;
}

}  // namespace vexor::test
