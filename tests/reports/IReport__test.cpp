/*
 * Checks what callers of the report interface may rely on: how assembly options are looked up,
 * which reports get content, and which event codes reach a handler added for the report group. The
 * fake source is called through an IReport_ reference, while events are raised on the source
 * itself.
 */
#include "reports/IReport_.h"

#include <gtest/gtest.h>

#include "FakeReportSource.h"

namespace vexor {
namespace {

TEST(IReport_, AssemblyOptionsPastTheEndReadZero) {
  EXPECT_EQ(ReportAssemblyOption(std::nullopt, 0), 0);
  const ReportAssemblyOptions options = std::vector<std::int32_t>{-1, 0, 6};
  EXPECT_EQ(ReportAssemblyOption(options, 0), -1);
  EXPECT_EQ(ReportAssemblyOption(options, 1), 0);
  EXPECT_EQ(ReportAssemblyOption(options, 2), 6);
  EXPECT_EQ(ReportAssemblyOption(options, 3), 0);
}

TEST(IReport_, FakeSourceKeepsTitlesAndBuildsOnlyWhatIsAsked) {
  testing::FakeReportSource source;
  IReport_& report = source;
  const FixedReportTextMeter screen;
  const auto titles = report.AssemblyReports(0, 0, screen);
  ASSERT_EQ(titles.size(), 3u);
  // Count is the index of the last item, so -1 means an empty report; with no options passed, just
  // the titles are set.
  for (const auto& r : titles) EXPECT_EQ(r.Count(), -1);
  const auto built = report.AssemblyReports(1, 2, FixedReportTextMeter(true), std::vector<std::int32_t>{-1, 0});
  ASSERT_EQ(built.size(), 3u);
  // The printer meter adds a page break after the text, and the break opens page two.
  EXPECT_EQ(built[0].GetPages(), 2);
  EXPECT_EQ(built[1].Count(), -1);
  EXPECT_EQ(built[2].Count(), -1);
  EXPECT_EQ(built[2].Title(), "Demanda");
}

TEST(IReport_, PanelGroupReachesBillingRecordsSettingsAndTermination) {
  testing::FakeReportSource source;
  std::vector<std::int32_t> seen;
  EventHandler handler([&](ObjectEventSource&, std::int32_t code, const EventArgs&) { seen.push_back(code); });
  IReport_& report = source;
  report.EventHandlerAdd(handler, ReportEventGroup);
  for (std::int32_t code : {5, 6, 8, -1, 1, 7}) source.DispatchListenerEvent(code);
  // Six codes were raised and five arrive, in order: 1 lies outside the group.
  EXPECT_EQ(seen, (std::vector<std::int32_t>{5, 6, 8, -1, 7}));
  // One registration goes per call, as the lists do for every source.
  report.EventHandlerRemove(handler, EventGroupData);
  report.EventHandlerRemove(handler, EventGroupUnit);
  source.DispatchListenerEvent(5);
  EXPECT_EQ(seen.size(), 5u);
}

}  // namespace
}  // namespace vexor
