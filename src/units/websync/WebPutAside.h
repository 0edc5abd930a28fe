// Keys whose answer a unit refused: each is put aside with its own wait and
// asked again alone, so that a refused period costs only itself. The rules
// are the session's, in WebPutAside.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace vexor::websync {

struct PutAsideKeys {
  // When a key was last asked and the wait before it is asked again
  // (doubling, as the lists' wait); named once the wait is the longest.
  // Ordinary: put aside outside a restore, so that a sync record asks its
  // kind again once the wait passed.
  struct Asking {
    double AtMs = 0, WaitMs = 0;
    bool Named = false;
    bool Ordinary = false;
  };
  std::map<std::pair<int, std::int64_t>, Asking> Asked;  // by kind and key
  // Keys put aside so far: the page tells a period the unit put aside (its
  // own verdict, which costs that period alone) from a failed exchange.
  std::int32_t Count = 0;
  // What the unit said once of refused rows and keys (they come back at
  // every asking).
  std::set<std::string> SaidOnce;
};

}  // namespace vexor::websync
