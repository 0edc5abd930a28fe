/*
 * Checks the billing report as a list of drawing items, the same list for the screen and for
 * paper. Example processes the worked example and puts two members in a group, a test may then
 * alter the bill through Mode or through a copy passed to SetBilling, and Assemble lays it out
 * with a fixed text meter for either device. The items are read back through Dump, Texts and Has.
 * Tests that build several facilities clear units_ between rounds, because Example sets up its
 * units again each time.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "common/AppSettings.h"
#include "common/LocaleInfo.h"
#include "facility_fixture.h"
#include "reports/moduleReport.h"

namespace vexor::test {
namespace {

using namespace BillingKind;
// One line per item: what the panel draws and the printer prints.
std::string Dump(const classReport& report) {
  std::ostringstream out;
  out << "height " << report.Height() << "\n";
  // Count is the index of the last item, not the number of items: an empty report gives -1 and the
  // loop does not run.
  for (std::int32_t i = 0; i <= report.Count(); ++i) {
    const ReportItem item = report.ItemAt(i);
    if (const ReportTextItem* t = item.Text()) {
      out << "text " << t->X << " " << t->Y << " " << t->FontName << " " << t->FontSize << " " << t->FontColor
          << (t->FontBold ? " bold" : "") << (t->FontItalic ? " italic" : "") << " |" << t->Text << "|\n";
    } else if (const ReportLineItem* l = item.Line()) {
      out << "line " << l->X1 << " " << l->Y1 << " " << l->X2 << " " << l->Y2 << "\n";
    } else if (item.Type() == ReportItemType::PageBreak) {
      out << "page\n";
    }
  }
  return out.str();
}

std::vector<std::string> Texts(const classReport& report) {
  std::vector<std::string> texts;
  for (std::int32_t i = 0; i <= report.Count(); ++i) {
    const ReportItem item = report.ItemAt(i);
    if (const ReportTextItem* t = item.Text()) texts.push_back(t->Text);
  }
  return texts;
}

// Compares whole texts, so the leading spaces of an indented label count.
bool Has(const classReport& report, const std::string& text) {
  const std::vector<std::string> t = Texts(report);
  return std::find(t.begin(), t.end(), text) != t.end();
}

class BillingReportTest : public FacilityFixture {
 protected:
  void SetUp() override {
    FacilityFixture::SetUp();
    SetCurrentLocale(PtBrLocale());
  }

  // The worked example's bill, its units in the group "Lojas".
  std::unique_ptr<Facility> Example() {
    WorkedExample();
    auto f = Load();
    EXPECT_TRUE(f->BillingProcess(kStart, kEnd));
    FacilityBilling b = f->Billing();
    b.Members[2].GroupIndex = 0;
    b.Members[3].GroupIndex = 0;
    f->SetBilling(b);
    f->SetGroups({{1, "Lojas"}});
    return f;
  }

  // The layout mode asked for: bit 0 generation, bit 1 common area billed.
  static void Mode(Facility& f, int mode) {
    FacilityBilling b = f.Billing();
    // Clearing bit 0 zeroes the installation's generation alone, and the layout goes by that
    // figure; the members keep theirs. With the bit set the worked example's own generation stays.
    if ((mode & 1) == 0) b.Consumption[Generation][FacilityScope::Installation] = 0;
    b.BillCommonArea = (mode & 2) != 0;
    f.SetBilling(b);
  }

  static classReport Assemble(const Facility& f, bool printer, std::int32_t pageBottom = 15000) {
    Facility& g = const_cast<Facility&>(f);
    FacilityServices s;
    // The facility keeps this callback after Assemble returns, so it captures the page bottom by
    // value. SetServices needs a facility that is not const, hence the cast above.
    s.PageBottom = [pageBottom] { return pageBottom; };
    g.SetServices(s);
    classReport report;
    f.BillingReportAssemble(FixedReportTextMeter(printer), report, 1);
    return report;
  }
};

TEST_F(BillingReportTest, GoldenDisplayListsOfEveryModeAndDevice) {
  for (int mode = 0; mode < 4; ++mode) {
    for (bool printer : {false, true}) {
      auto f = Example();
      Mode(*f, mode);
      const classReport report = Assemble(*f, printer);
      ExpectGolden("report_mode" + std::to_string(mode) + (printer ? "_paper" : "_screen") + ".txt", Dump(report));
      ASSERT_TRUE(report.PrintOptions());
      EXPECT_EQ(*report.PrintOptions(), (ReportPrintOptions{{0, "Faturamento", 1}}));
      units_.clear();
    }
  }
}

TEST_F(BillingReportTest, WorkedExampleFigures) {
  auto f = Example();
  const classReport report = Assemble(*f, false);
  EXPECT_TRUE(Has(report, "Faturamento de energia elétrica"));
  EXPECT_TRUE(Has(report, "(73,1%)"));  // 3.8 of 5.2 kWh
  EXPECT_TRUE(Has(report, "(100%)"));
  EXPECT_TRUE(Has(report, "4,15"));
  EXPECT_TRUE(Has(report, "2,31"));
  // The apportioned total is the sum of its column, additional charge included.
  EXPECT_TRUE(Has(report, "6,46"));
  // 3.36 + 0.50 = 3.86 would be the energy alone; with the additional charge of 2.60 the column
  // comes to 6.46.
  EXPECT_FALSE(Has(report, "3,86"));
  EXPECT_TRUE(Has(report, "Lojas"));
  EXPECT_TRUE(Has(report, "     Parcela adicional") || Has(report, "     Taxa administrativa"));
  EXPECT_GT(report.Height(), 0);
}

// The user's long date pattern, not the locale's, on screen, on the page and in the lines.
TEST_F(BillingReportTest, DatesFollowTheUsersLongDatePattern) {
  struct Case {
    const char* pattern;
    const char* drawn;
    const char* written;
  };
  for (const Case& c : {Case{"yyyy.mm.dd", "2026.05.01", "2026/05/01"}, Case{"mm.dd.yyyy", "05.01.2026", "05/01/2026"}}) {
    SCOPED_TRACE(c.pattern);
    // This setting is shared with other tests, so it is cleared at the end of the round, or they
    // would draw their dates with it.
    DateFormatLong = c.pattern;
    auto f = Example();
    const classReport report = Assemble(*f, true);
    EXPECT_TRUE(Has(report, c.drawn));
    // The period runs from 00:00 to 00:30 of one day, so both ends show the same date. Drawn dates
    // keep the pattern's dots; the page and the lines keep its order of day, month and year but
    // write slashes.
    EXPECT_TRUE(Has(report, "    à    " + std::string(c.drawn)));
    EXPECT_NE(f->BillingReportHtml(2).find(std::string(c.written) + " 00:30<"), std::string::npos);
    EXPECT_NE(f->BillingReportText(0).find(std::string(c.written) + " 00:30:00\t"), std::string::npos);
    DateFormatLong.clear();
    units_.clear();
  }
}

TEST_F(BillingReportTest, AdditionalChargeRow) {
  auto f = Example();
  FacilityBilling b = f->Billing();
  // Three states of one row follow: a cost with no text gets the fixed label, a cost with a text
  // shows the text, and a cost of 0 removes the row whatever the text says.
  b.AdditionalText.clear();
  b.AdditionalCost = 12.5;
  f->SetBilling(b);
  classReport report = Assemble(*f, false);
  EXPECT_TRUE(Has(report, "     Taxa administrativa"));
  EXPECT_TRUE(Has(report, "12,50"));
  b.AdditionalText = "Iluminação";
  f->SetBilling(b);
  EXPECT_TRUE(Has(Assemble(*f, false), "     Iluminação"));
  b.AdditionalCost = 0;
  f->SetBilling(b);
  report = Assemble(*f, false);
  EXPECT_FALSE(Has(report, "     Iluminação"));
  EXPECT_FALSE(Has(report, "     Taxa administrativa"));
}

TEST_F(BillingReportTest, KRoundedToThreeDecimals) {
  struct Case {
    double k;
    bool common;
    bool apportioned;
    bool rest;
  };
  // 0.9996 rounds to 1.000 and leaves nothing unapportioned; 0.0004 rounds to 0.000 and leaves
  // nothing apportioned. With the common area not billed, even K 1 counts as not apportioned, and
  // 0.5 shows both rows.
  for (const Case& c : {Case{0.9996, true, true, false}, Case{0.0004, true, false, true}, Case{1, false, false, true},
                        Case{0.5, true, true, true}}) {
    SCOPED_TRACE(c.k);
    auto f = Example();
    FacilityBilling b = f->Billing();
    b.IdealFractionTotal = c.k;
    b.BillCommonArea = c.common;
    f->SetBilling(b);
    const classReport report = Assemble(*f, false);
    EXPECT_EQ(Has(report, "     Área comum rateada"), c.apportioned);
    EXPECT_EQ(Has(report, "     Área comum não rateada"), c.rest);
    units_.clear();
  }
}

TEST_F(BillingReportTest, IdentificationsAreCutToTheirRoom) {
  const std::string name(120, 'W');
  const FixedReportTextMeter screen;
  // Generation and common area take their room from the name: 3600 with neither, 1800 with one of
  // them, 1500 with both.
  for (const auto& [mode, room] : {std::pair{0, 3600}, {1, 1800}, {2, 1800}, {3, 1500}}) {
    SCOPED_TRACE(mode);
    auto f = Example();
    Mode(*f, mode);
    FacilityBilling b = f->Billing();
    b.Members[2].Identification = name;
    f->SetBilling(b);
    // The expected text comes from FitTextToWidth itself, so the test fixes the room, font and
    // size, not the way of cutting. The assertion below makes sure that 120 letters do not fit.
    const std::string cut = FitTextToWidth(screen, "Arial", name, room, 9, false, 1);
    ASSERT_NE(cut, name);
    EXPECT_TRUE(Has(Assemble(*f, false), cut));
    units_.clear();
  }
}

TEST_F(BillingReportTest, AllZerosAndStrangeTypes) {
  Facility f;
  FacilityBilling b;
  MemberBilling m;
  m.Id = "00000001";
  m.Identification = "Nada";
  m.BillingType = 2;
  MemberBilling odd = m;
  odd.BillingType = 9;
  b.Members = {m, odd};
  f.SetBilling(b);
  const classReport report = Assemble(f, false);
  const std::vector<std::string> texts = Texts(report);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "(0.0%)") + std::count(texts.begin(), texts.end(), "(0,0%)"), 3);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "-     "), 2);  // the member's average and the total's
  EXPECT_FALSE(Has(report, "   Distribuidora"));
  EXPECT_TRUE(Has(report, "0,00"));
  EXPECT_TRUE(Has(report, "0000000,000 - 0000000,000"));
  // A type outside the four draws as a unit that is not apportioned: grey, no value.
  int grey = 0;
  for (std::int32_t i = 0; i <= report.Count(); ++i) {
    const ReportItem item = report.ItemAt(i);
    if (const ReportTextItem* t = item.Text(); t != nullptr && t->FontColor == 10526880) ++grey;
  }
  EXPECT_EQ(grey, 2);  // readings and consumption
}

// A distributor part of a row whose total is 0 has no share to show.
TEST_F(BillingReportTest, ShareOfAZeroRowTotal) {
  auto f = Example();
  FacilityBilling b = f->Billing();
  // The total alone is zeroed: the parts of 3.05 and 0.75 kWh remain, and their shares would
  // divide by zero.
  b.Consumption[Total][FacilityScope::Units] = 0;
  f->SetBilling(b);
  const std::vector<std::string> texts = Texts(Assemble(*f, false));
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "-"), 0);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "(0.0%)"), 2);  // distributor and generation of the units
}

TEST_F(BillingReportTest, PageBreaksOnPaperOnlyEvenRightAfterAGroupHeading) {
  auto f = Example();
  // A page bottom far out of reach gives a layout without breaks, from which the heading's
  // position is taken.
  const classReport free = Assemble(*f, true, 1000000);
  std::int32_t headingY = -1;
  for (std::int32_t i = 0; i <= free.Count(); ++i) {
    const ReportItem item = free.ItemAt(i);
    if (const ReportTextItem* t = item.Text(); t != nullptr && t->Text == "Lojas") headingY = t->Y;
  }
  ASSERT_GT(headingY, 0);
  // The bottom lies just below the heading, so the heading still fits and the row after it does
  // not.
  const classReport paper = Assemble(*f, true, headingY + 301);
  bool breakAfterHeading = false;
  // Stops one short of the last item because the body looks at i + 1.
  for (std::int32_t i = 0; i < paper.Count(); ++i) {
    const ReportItem item = paper.ItemAt(i);
    const ReportTextItem* t = item.Text();
    if (t != nullptr && t->Text == "Lojas") breakAfterHeading = paper.ItemAt(i + 1).Type() == ReportItemType::PageBreak;
  }
  EXPECT_TRUE(breakAfterHeading);
  EXPECT_GT(paper.GetPages(), 1);
  EXPECT_EQ(Assemble(*f, false, 1).GetPages(), 1);  // never on the screen
}

}  // namespace
}  // namespace vexor::test
