// The tests act as the meter's factory and transport.
#pragma once

#include "units/legacy/kron_mkm/Unit_Kron_MKM.h"
#include "units/legacy/support/LegacyPollAdapter.h"

namespace vexor::test {

// The unit with what only its owner may reach.
class TestKronMKM : public Unit_Kron_MKM {
 public:
  using Unit_Kron_MKM::ConnGetNextMessage;
  using Unit_Kron_MKM::ConnProcessResponse;
  using Unit_Kron_MKM::ConnType;
  using Unit_Kron_MKM::MutableIntervalVars;
  using Unit_Kron_MKM::Polling;
  using Unit_Kron_MKM::WebAccess;

  LegacyPollAdapter Adapter() {
    return LegacyPollAdapter([this] { return ConnGetNextMessage(); },
                             [this](const ByteString& r, std::int32_t n, bool t) { return ConnProcessResponse(r, n, t); },
                             3);
  }
};

}  // namespace vexor::test
