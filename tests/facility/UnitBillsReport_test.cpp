/*
 * Lays out hand-built billings with UnitBillsReport and checks the result as a whole against
 * golden files and item by item. No facility or database takes part: Apportioned makes the
 * members, Lay runs the layout into a report that already holds a stray text, and TextItems and
 * Find pick out what is checked. Expected numbers are written with decimal commas, so the
 * Brazilian locale is set before each test.
 */
#include "facility/UnitBillsReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "common/DaySerial.h"
#include "common/LocaleInfo.h"
#include "facility_fixture.h"
#include "reports/moduleReport.h"

namespace vexor::test {
namespace {

using namespace BillingKind;
// These are the second index of the Consumption and Value tables; the first is the kind, such as
// Distributor or Generation.
constexpr int MT = MemberScope::Total, MU = MemberScope::Unit, MA = MemberScope::CommonArea;

std::string BillsDump(const classReport& report) {
  std::ostringstream out;
  out << "height " << report.Height() << "\n";
  // Count() is the index of the last item and not the number of items, so the bound is inclusive.
  // A report with nothing but its title has a count of 0.
  for (std::int32_t i = 0; i <= report.Count(); ++i) {
    const ReportItem item = report.ItemAt(i);
    if (const ReportTextItem* t = item.Text()) {
      // The bars around the text keep leading and trailing blanks visible in the golden file.
      out << "text " << t->X << " " << t->Y << " " << t->FontName << " " << t->FontSize << " " << t->FontColor
          << (t->FontBold ? " bold" : "") << (t->FontItalic ? " italic" : "") << " |" << t->Text << "|\n";
    } else if (const ReportLineItem* l = item.Line()) {
      // One item type covers three shapes: a filled bar, an outlined box and a plain line.
      out << (l->Bar ? (l->Filled ? "fill " : "box ") : "line ") << l->X1 << " " << l->Y1 << " " << l->X2 << " "
          << l->Y2 << " " << l->LineColor << "\n";
    } else if (item.Type() == ReportItemType::PageBreak) {
      out << "page\n";
    }
  }
  return out.str();
}

// Returns copies, so the list may outlive the report; the tests pass in a temporary one straight
// from Lay.
std::vector<ReportTextItem> TextItems(const classReport& report) {
  std::vector<ReportTextItem> texts;
  for (std::int32_t i = 0; i <= report.Count(); ++i) {
    const ReportItem item = report.ItemAt(i);
    if (const ReportTextItem* t = item.Text()) texts.push_back(*t);
  }
  return texts;
}

// Gives the first exact match or null. The pointer leads into the caller's list and holds only
// while that list stays alive and unchanged.
const ReportTextItem* Find(const std::vector<ReportTextItem>& texts, const std::string& text) {
  const auto it = std::find_if(texts.begin(), texts.end(), [&](const ReportTextItem& t) { return t.Text == text; });
  return it == texts.end() ? nullptr : &*it;
}

// An apportioned unit: 100 kWh of its own at 0.80 R$/kWh, with generation
// and a common-area share as asked.
MemberBilling Apportioned(const std::string& id, const std::string& name, bool generation, bool common) {
  MemberBilling m;
  m.Id = id;
  m.Identification = name;
  m.BillingType = 2;
  m.IdealFraction = 0.0125;
  m.PreviousDate = DateTimeSerial(2026, 10, 1, 0, 0, 0);
  m.CurrentDate = DateTimeSerial(2026, 11, 1, 0, 15, 30);
  // The readings differ by 100, the same as the unit's own total below.
  m.PreviousReading = 12345.5;
  m.CurrentReading = 12445.5;
  auto& c = m.Consumption;
  auto& v = m.Value;
  c[Total][MU] = 100;
  // Generation only splits the 100 kWh into 70 and 30; the total stays. The values are then 70 x
  // 0.80 = 56 and 30 x 0.50 = 15, together 71 instead of 80.
  c[Distributor][MU] = generation ? 70 : 100;
  c[Generation][MU] = generation ? 30 : 0;
  v[Distributor][MU] = c[Distributor][MU] * 0.8;
  v[Generation][MU] = c[Generation][MU] * 0.5;
  v[Total][MU] = v[Distributor][MU] + v[Generation][MU];
  if (common) {
    c[Total][MA] = 12.5;
    c[Distributor][MA] = generation ? 10 : 12.5;
    c[Generation][MA] = generation ? 2.5 : 0;
    v[Distributor][MA] = c[Distributor][MA] * 0.8;
    v[Generation][MA] = c[Generation][MA] * 0.5;
    v[Total][MA] = v[Distributor][MA] + v[Generation][MA];
  }
  // Has to follow the unit and common-area cells, since it adds them for each of the three kinds.
  // With both options on, the totals are 100 + 12.5 = 112.5 kWh and 71 + 9.25 = 80.25 R$.
  for (int k = 0; k < 3; ++k) {
    c[k][MT] = c[k][MU] + c[k][MA];
    v[k][MT] = v[k][MU] + v[k][MA];
  }
  return m;
}

// The four tables, a distributor meter and a unit not apportioned between them.
FacilityBilling FourUnits() {
  FacilityBilling b;
  // Matches the shares in Apportioned: 1000 kWh times the ideal fraction 0.0125 is 12.5 kWh.
  b.Consumption[Total][FacilityScope::CommonArea] = 1000;
  MemberBilling meter = Apportioned("00000010", "Entrada", false, false);
  meter.BillingType = 0;
  MemberBilling own = Apportioned("00000011", "Loja própria", false, false);
  own.BillingType = 3;
  b.Members = {meter,
               Apportioned("00000012", "Loja 2", false, false),
               own,
               Apportioned("00000013", "Loja 3", true, false),
               Apportioned("00000014", "Loja 4", false, true),
               Apportioned("00000015", "Loja 5", true, true)};
  return b;
}

class UnitBillsReportTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCurrentLocale(PtBrLocale()); }
  static classReport Lay(const FacilityBilling& b, bool printer) {
    classReport report;
    report.SetTitle("Faturas unidades");
    // A leftover in a font, size and style the bills don't use. The layout must drop it but keep
    // the title set before, and the tests check both.
    report.AddText("left over", 1, 1, "Courier", 20, 255, false, true);
    UnitBillsReport(FixedReportTextMeter(printer, printer ? 0.5 : 1.0), b, report, 0);
    return report;
  }
};

TEST_F(UnitBillsReportTest, GoldenDisplayListsOnScreenAndPaper) {
  for (bool printer : {false, true}) {
    const classReport report = Lay(FourUnits(), printer);
    ExpectGolden(std::string("unit_bills_") + (printer ? "paper" : "screen") + ".txt", BillsDump(report));
    EXPECT_EQ(report.Title(), "Faturas unidades");
    ASSERT_TRUE(report.PrintOptions());
    EXPECT_EQ(*report.PrintOptions(), (ReportPrintOptions{{0, "Faturas unidades", 1}}));
    // On paper each later frame opens a page; the title stands once.
    EXPECT_EQ(report.GetPages(), printer ? 4 : 1);
    const std::vector<ReportTextItem> texts = TextItems(report);
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const auto& t) { return t.Text == "Faturas"; }), 1);
    // One heading for each unit of billing type 2, which is four of the six members. The types 0
    // and 3 get no frame, so their names must not appear either.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const auto& t) { return t.Text == "Unidade consumidora"; }),
              4);
    EXPECT_EQ(Find(texts, "Entrada"), nullptr);
    EXPECT_EQ(Find(texts, "Loja própria"), nullptr);
    EXPECT_EQ(Find(texts, "left over"), nullptr);
    for (const ReportTextItem& t : texts) {
      EXPECT_EQ(t.FontName, "Arial") << t.Text;
      EXPECT_FALSE(t.FontItalic) << t.Text;
    }
  }
}

TEST_F(UnitBillsReportTest, NoFrameLeavesTheTitleAndFiveLargeLines) {
  FacilityBilling others = FourUnits();
  // Moves type 2 to 1 and leaves 0 and 3 alone, so there are members but none to make a frame for.
  for (MemberBilling& m : others.Members) m.BillingType = m.BillingType == 2 ? 1 : m.BillingType;
  for (bool printer : {false, true}) {
    const FixedReportTextMeter device(printer, printer ? 0.5 : 1.0);
    // The large line is measured with the same device as the layout, at size 9 on paper and 10 on
    // the screen.
    const std::int32_t hL = MeasureText(device, "Arial", "0", printer ? 9 : 10, false).Height;
    // A billing without members and one whose members are all of other types must give the same
    // empty report.
    for (const FacilityBilling& b : {FacilityBilling{}, others}) {
      const classReport report = Lay(b, printer);
      // Zero is the index of the last item, so one item is left: the title.
      EXPECT_EQ(report.Count(), 0);
      EXPECT_EQ(report.Height(), 5 * hL);
      EXPECT_EQ(report.GetPages(), 1);
    }
  }
}

TEST_F(UnitBillsReportTest, TablesByGenerationAndCommonArea) {
  // The row count follows from the two flags. With both set, the unit's 70 and 30 and the common
  // area's 10 and 2.5 come first, and 112.5 closes the table.
  struct Case {
    bool generation, common;
    std::vector<std::string> kwh;  // in row order; the last bold
    std::vector<bool> rightAligned;
  };
  const Case cases[] = {
      {false, false, {"100,000"}, {false}},
      {true, false, {"70,000", "30,000", "100,000"}, {true, true, false}},
      {false, true, {"100,000", "12,500", "112,500"}, {false, false, false}},
      {true, true, {"70,000", "30,000", "10,000", "2,500", "112,500"}, {true, true, true, true, false}},
  };
  const FixedReportTextMeter screen;
  const double mm = screen.MmX();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.generation) + std::to_string(c.common));
    FacilityBilling b;
    b.Members = {Apportioned("1", "U", c.generation, c.common)};
    const std::vector<ReportTextItem> texts = TextItems(Lay(b, false));
    // The table follows its heading; every kWh is navy, medium.
    auto it = std::find_if(texts.begin(), texts.end(),
                           [](const auto& t) { return t.Text == "Faturamento [kWh], [R$/kWh], [R$]"; });
    ASSERT_NE(it, texts.end());
    std::vector<ReportTextItem> values;
    for (++it; it != texts.end(); ++it)
      if (it->FontColor == 0x800000 && it->FontSize == 9) values.push_back(*it);
    // Each table row gives three values, in the order kWh, tariff, amount, so row r starts at 3 *
    // r. Five rows make 15 values.
    ASSERT_EQ(values.size(), 3 * c.kwh.size());
    for (std::size_t r = 0; r < c.kwh.size(); ++r) {
      const ReportTextItem& kwh = values[3 * r];
      EXPECT_EQ(kwh.Text, c.kwh[r]);
      const bool last = r + 1 == c.kwh.size();
      for (int k = 0; k < 3; ++k) EXPECT_EQ(values[3 * r + k].FontBold, last) << r;
      if (c.rightAligned[r]) {
        // The text is stored by its left edge, so its width is added to get the right one, at 53 -
        // 8 = 45 mm. The width must be measured with the row's own weight, as bold text may be
        // wider.
        EXPECT_EQ(kwh.X + MeasureText(screen, "Arial", kwh.Text, 9, last).Width, std::lround((53 - 8) * mm));
      } else {
        EXPECT_EQ(kwh.X, std::lround(9 * mm));
      }
      const ReportTextItem& value = values[3 * r + 2];
      // The amounts line up on the right in every row, 8 mm short of 168 mm.
      EXPECT_EQ(value.X + MeasureText(screen, "Arial", value.Text, 9, last).Width, std::lround((168 - 8) * mm));
    }
    EXPECT_EQ(
        Find(texts, "Consumo da área comum  =  fração ideal da unidade  x  consumo total da área comum") != nullptr,
        c.common);
  }
}

TEST_F(UnitBillsReportTest, ZeroTariffFractionAndNegativeShares) {
  FacilityBilling b;
  b.Consumption[Total][FacilityScope::CommonArea] = 1000;
  MemberBilling zero = Apportioned("1", "U", false, true);
  // Consumption and value are both zero here, so a tariff worked out as value over consumption
  // would be 0 / 0. The row must show a plain zero instead.
  zero.Consumption[Distributor][MU] = 0;
  zero.Value[Distributor][MU] = 0;
  MemberBilling negative = Apportioned("2", "V", false, false);
  // Negative amounts count as absent: the -5 must not bring up the generation rows, nor the -1 the
  // common-area rows and their formula.
  negative.Consumption[Generation][MT] = -5;
  negative.Consumption[Total][MA] = -1;
  b.Members = {zero, negative};
  const std::vector<ReportTextItem> texts = TextItems(Lay(b, false));
  // The zero of a row without consumption in the locale's own form.
  EXPECT_NE(Find(texts, "0,000000"), nullptr);
  EXPECT_EQ(Find(texts, "0.000000"), nullptr);
  EXPECT_NE(Find(texts, "0,800000"), nullptr);
  // The fraction 0.0125 is shown as a percentage with four decimals.
  const ReportTextItem* percent = Find(texts, "1,2500");
  ASSERT_NE(percent, nullptr);
  const ReportTextItem* sign = Find(texts, "%");
  ASSERT_NE(sign, nullptr);
  // The sign is a text of its own that starts exactly where the number ends, set smaller and a
  // little lower.
  EXPECT_EQ(sign->X, percent->X + MeasureText(FixedReportTextMeter(), "Arial", "1,2500", 9, false).Width);
  EXPECT_GT(sign->Y, percent->Y);
  EXPECT_EQ(sign->FontSize, 7);
  // The facility's 1000 kWh of common area, with a point for thousands and a comma for decimals.
  EXPECT_NE(Find(texts, "1.000,000"), nullptr);
  // The second unit: one row, no formula, no generation split.
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                          [](const auto& t) { return t.Text.rfind("Consumo da área comum  =", 0) == 0; }),
            1);
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const auto& t) { return t.Text == "Geração"; }), 0);
}

}  // namespace
}  // namespace vexor::test
