/*
 * Drives a report through its item list: adding, reading in sequence, random access and clearing.
 * One table runs the same checks on empty, filled and cleared reports, and the later tests cover
 * the state that items copy from the report and what Clear leaves in place.
 */
#include "reports/classReport.h"

#include <gtest/gtest.h>

#include <functional>

namespace vexor {
namespace {

// Adds nothing to its base; the tests need just an object whose owners can be counted.
struct Picture : ReportPicture {};

TEST(classReport, EdgeCases) {
  const ReportItem empty;
  // count is the index of the last item, not a quantity. Two breaks among five items therefore
  // give count 4 and pages 3, one page more than the breaks. An empty report has -1 and 0.
  struct Case {
    const char* name;
    std::function<void(classReport&)> build;
    std::int32_t count;
    std::int32_t pages;
    std::vector<std::int32_t> readTypes;  // NextItem until the empty item
  } cases[] = {
      {"new", [](classReport&) {}, -1, 0, {}},
      {"one text", [](classReport& r) { r.AddText("A", 0, 0); }, 0, 1, {0}},
      {"two page breaks",
       [](classReport& r) {
         r.AddText("A", 0, 0);
         r.AddPageBreak();
         r.AddLine(0, 0, 10, 10, 255, true, true);
         r.AddPageBreak();
         r.AddPicture(std::make_shared<Picture>(), 5, 6);
       },
       4,
       3,
       {0, 2, 1, 2, 4}},
      {"ends on a break", [](classReport& r) { r.AddPageBreak(); }, 0, 2, {2}},
      {"cleared",
       [](classReport& r) {
         r.AddText("A", 0, 0);
         r.SetHeight(900);
         r.NextItem();
         r.Clear();
       },
       -1,
       0,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    classReport r;
    c.build(r);
    EXPECT_EQ(r.Count(), c.count);
    EXPECT_EQ(r.GetPages(), c.pages);
    EXPECT_EQ(r.CurrentItem(), empty);
    std::vector<std::int32_t> types;
    // Type -1 marks the empty item that ends the reading, so the loop needs no count.
    for (ReportItem i = r.NextItem(); i.Type() != -1; i = r.NextItem()) types.push_back(i.Type());
    EXPECT_EQ(types, c.readTypes);
    // Past the end it stays empty; ResetPointer starts again.
    EXPECT_EQ(r.NextItem(), empty);
    EXPECT_EQ(r.CurrentItem(), empty);
    r.ResetPointer();
    // After a reset the pointer stands before the first item, so there is no current item until
    // NextItem moves it.
    EXPECT_EQ(r.CurrentItem(), empty);
    EXPECT_EQ(r.NextItem(), r.ItemAt(0));
    EXPECT_EQ(r.CurrentItem(), r.ItemAt(0));
    EXPECT_EQ(r.LastItem(), r.ItemAt(r.Count()));
    for (std::int32_t outside : {-1, c.count + 1, INT32_MAX, INT32_MIN}) EXPECT_EQ(r.ItemAt(outside), empty);
  }
}

TEST(classReport, FontIsStickyAndItemsKeepTheirs) {
  classReport r;
  r.AddText("A", 0, 0, "Tahoma", 9);
  r.AddText("B", 0, 300);
  r.SetFontBold(true);
  // The empty font name and size mean "as before", so Tahoma 9 carries on. Bold is copied when an
  // item is added: C gets it, A and B stay regular.
  r.AddText("C", 0, 600, {}, {}, 0xFF);
  const ReportTextItem a = *r.ItemAt(0).Text();
  const ReportTextItem b = *r.ItemAt(1).Text();
  const ReportTextItem c = *r.ItemAt(2).Text();
  EXPECT_EQ(a, (ReportTextItem{"A", 0, 0, "Tahoma", 9, 0, false, false}));
  EXPECT_EQ(b, (ReportTextItem{"B", 0, 300, "Tahoma", 9, 0, false, false}));
  EXPECT_EQ(c, (ReportTextItem{"C", 0, 600, "Tahoma", 9, 0xFF, true, false}));
}

TEST(classReport, ClearKeepsFontTitleAndOptionsAndReleasesPictures) {
  classReport r;
  auto pic = std::make_shared<Picture>();
  r.SetFontName("Arial");
  r.SetTitle("Faturamento");
  r.SetPrintOptions(ReportPrintOptions{{0, "Faturamento", 1}});
  r.AddPicture(pic, 1, 2);
  EXPECT_EQ(r.ItemAt(0).Picture()->Picture, pic);
  // The two owners are pic and the item in the report. Clear must drop the second, or a cleared
  // report would keep its pictures in memory.
  EXPECT_EQ(pic.use_count(), 2);
  r.Clear();
  EXPECT_EQ(pic.use_count(), 1);
  EXPECT_EQ(r.FontName(), "Arial");
  EXPECT_EQ(r.Title(), "Faturamento");
  EXPECT_EQ(r.PrintOptions(), (ReportPrintOptions{{0, "Faturamento", 1}}));
  EXPECT_EQ(r.Height(), 0);
}

TEST(classReport, ListsGrowPastAHundredItems) {
  classReport r;
  for (int k = 0; k < 250; ++k) r.AddLine(k, 0, k, 1, 0, false, false);
  EXPECT_EQ(r.Count(), 249);
  EXPECT_EQ(r.ItemAt(249).Line()->X1, 249);
}

}  // namespace
}  // namespace vexor
