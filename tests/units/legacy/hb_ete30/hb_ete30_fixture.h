// The tests act as the meter's factory and transport.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "units/framework/modDatabase.h"
#include "units/legacy/hb_ete30/Unit_HB_ETE30.h"
#include "units/legacy/support/LegacyPollAdapter.h"

namespace vexor::test {

// The unit with what only its owner may reach.
class TestHBETE30 : public Unit_HB_ETE30 {
 public:
  using Unit_HB_ETE30::ConnGetNextMessage;
  using Unit_HB_ETE30::ConnProcessResponse;
  using Unit_HB_ETE30::MutableIntervalVars;
  using Unit_HB_ETE30::Polling;
  using Unit_HB_ETE30::SaveMeasurement;

  LegacyPollAdapter Adapter() {
    return LegacyPollAdapter([this] { return ConnGetNextMessage(); },
                             [this](const ByteString& r, std::int32_t n, bool t) { return ConnProcessResponse(r, n, t); },
                             3);
  }
};

// The database the common schema does not make for this type: "Medições" only.
inline void MakeHBETE30Database(const std::string& path) {
  ASSERT_TRUE(DatabaseCreate(path, DatabaseSchema{HBETE30MeasurementsTable()}).ok()) << path;
}

}  // namespace vexor::test
