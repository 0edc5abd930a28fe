// The transport side of the legacy units' pty tests: one xConnection whose
// serial port `port` is the unit's end of a simulator's pair.
#pragma once

#include <cstdint>
#include <string>

#include "comm/xConnection.h"
#include "units/legacy/support/LegacyPollAdapter.h"

namespace vexor::test {

class LegacyPtyLine {
 public:
  LegacyPtyLine(std::int32_t port, const std::string& device);
  ~LegacyPtyLine();
  LegacyPtyLine(const LegacyPtyLine&) = delete;
  LegacyPtyLine& operator=(const LegacyPtyLine&) = delete;

  // One pass of the adapter's unit through the dispatcher, which drops it when
  // the pass ends; false when it did not end within a minute.
  bool Pass(LegacyPollAdapter& adapter);

  xConnection& Connection() { return conn_; }

 private:
  std::int32_t port_;
  xConnection conn_;
};

}  // namespace vexor::test
