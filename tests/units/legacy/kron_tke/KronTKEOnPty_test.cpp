// The transducer polled through the transport, by the tests' adapter, against
// the meter simulator's identity stub and input registers.
#include <gtest/gtest.h>

#include <memory>

#include "support/DataHome.h"
#include "support/PeerSkip.h"
#include "support/TempDir.h"
#include "units/legacy/kron_tke/Unit_Kron_TKE.h"
#include "units/legacy/support/LegacyPollAdapter.h"
#include "units/legacy/support/LegacyPtyLine.h"
#include "units/legacy/support/LegacySim.h"

namespace vexor {
namespace {

// Polls the transducer unit over a serial line against the simulator and judges it by the
// simulator's own log of requests. An adapter turns the unit's request and verdict structures into
// the transport's callbacks, and this receiver records the mismatch reports. The first unit has
// the right address and must go from identity to energy within one pass. The second expects
// another address and must stop after the identity in each pass.
struct PtyReceiver : IKronTKEIdMismatchReceiver_ {
  void RaiseKronTKEIdMismatch(std::int32_t, std::int32_t AddressExpected, std::int32_t AddressFound) override {
    calls.push_back({AddressExpected, AddressFound});
  }
  std::vector<std::pair<std::int32_t, std::int32_t>> calls;
};

// The callbacks hold a reference to the unit, so it has to outlive the adapter.
test::LegacyPollAdapter AdapterOf(Unit_Kron_TKE& unit) {
  return test::LegacyPollAdapter(
      [&unit](ByteString& Request, std::int32_t& BytesExpected) {
        const KronTKERequest r = unit.GetNextRequest();
        Request = r.Request;
        BytesExpected = r.BytesExpected;
      },
      [&unit](const ByteString& Data, bool& MessageCorrupted, bool& ProcessFinished) {
        const KronTKEVerdict v = unit.ProcessResponse(Data);
        MessageCorrupted = v.MessageCorrupted;
        ProcessFinished = v.ProcessFinished;
      },
      10);
}

TEST(KronTKEOnPty, IdentityThenEnergyAndOneReportForAWrongAddress) {
  test::TempDir dir;
  test::DataHome home(dir.path());
  // 305419896 is 0x12345678. Registers 20 and 21 hold 0x41200000, which is the float 10.
  test::LegacySim sim{dir.path(), 1, {"id 305419896 1", "ir 20 0x4120 0"}};
  if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
  ASSERT_EQ(sim.Failure(), "");
  test::LegacyPtyLine line(14, sim.A());

  Unit_Kron_TKE unit;
  ASSERT_TRUE(unit.Id("305419896").ok());
  ASSERT_TRUE(unit.Address(1));
  test::LegacyPollAdapter adapter = AdapterOf(unit);
  ASSERT_TRUE(line.Pass(adapter));
  EXPECT_EQ(sim.Lines("id "), (std::vector<std::string>{"id 305419896"}));
  EXPECT_EQ(sim.Lines("req "), (std::vector<std::string>{"req 1 4 20 2"}));
  EXPECT_EQ(adapter.ConnStats().Errors, 0);
  EXPECT_EQ(adapter.PassesCut(), 0);

  // The transducer answers from address 1 where 2 was set: three exchanges, one report.
  Unit_Kron_TKE moved;
  PtyReceiver receiver;
  moved.VRUManager(&receiver);
  ASSERT_TRUE(moved.Id("305419896").ok());
  ASSERT_TRUE(moved.Address(2));
  test::LegacyPollAdapter other = AdapterOf(moved);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(line.Pass(other));
  EXPECT_EQ(receiver.calls, (std::vector<std::pair<std::int32_t, std::int32_t>>{{2, 1}}));
  // One identity request from the first unit and three from the second. The energy count below
  // stays at the first unit's single read.
  EXPECT_EQ(sim.Lines("id ").size(), 4u);
  EXPECT_EQ(sim.Lines("req ").size(), 1u) << "no energy read from the wrong transducer";
}

}  // namespace
}  // namespace vexor
