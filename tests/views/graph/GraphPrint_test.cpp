/*
 * Checks the printed graph page at three depths: the summary table alone, the whole page on a
 * RecordingSurface whose log is searched for texts and boxes, and PDF files read back as text and
 * pixels. FakeVarsUnit or PrintFixture supplies the records, and small helpers pick the wanted
 * lines out of the log. RecordedPage and PagePoint repeat the same page scale, so a change to one
 * needs the same change to the other. A test that lends its page to the graph through
 * SetPrintSurface takes it back before it ends.
 */
#include "views/graph/GraphPrint.h"

#include <gtest/gtest.h>

#include <sstream>

#include <QLocale>
#include <QPrinterInfo>
#include <QtTest/QTest>
#include <algorithm>
#include <map>
#include <stdexcept>

#include "common/AppSettings.h"
#include "common/LocaleFormat.h"
#include "support/PdfReader.h"
#include "support/TempDir.h"
#include "ui/print/PrintPage.h"
#include "views/graph/RecordingSurface.h"
#include "views/graph/fake_vars_unit_fixture.h"
#include "views/graph/golden_fixture.h"
#include "views/graph/test_catalogue_fixture.h"

namespace vexor::graph::test {
namespace {

using vexor::test::PdfInfo;
using vexor::test::PdfPixel;
using vexor::test::PdfText;
using vexor::test::TempDir;

// A4 at 1200 dots per inch in the page units of the standard margins.
struct RecordedPage {
  RecordingSurface page{9921, 14031, true, 1200};
  RecordedPage() {
    // k is 12668 / 11905.5, about 1.064. The page is therefore 12668 units wide and its left and
    // top edges lie at about -1508.3, with the origin inside the paper.
    const double k = (40 * 56.7 + 10400) / 11905.5;
    page.SetScale(-k * 56.7 * 25, -k * 56.7 * 25, k * 11905.5, k * 16837.8);
    // Tests count boxes and index them from the start of the log, so it has to begin empty.
    page.ClearLog();
  }
};

// Graph parameters: demands in W shown in kW, energies in Wh shown in MWh.
void SetScales(VarsGraphPars& pars) {
  // The factor multiplies the stored value before it is formatted: 99000 becomes 99,0 through
  // scale 0, and 5e6 becomes 5,000 through scale 2. Scale 1 leaves its figures as they are.
  pars.PrefixFactor(0, 0.001);
  pars.Format(0, "0.0");
  pars.PrefixFactor(1, 1);
  pars.Format(1, "0.000");
  pars.Prefix(1, "");
  pars.PrefixFactor(2, 0.000001);
  pars.Format(2, "#,##0.000");
  pars.Prefix(2, "M");
}

// A single record made from id and value pairs. Both vectors are filled in the same pass, so
// map[i] names the value in rec[i], and the record length is the number of ids.
struct Summary {
  std::vector<std::int32_t> map;
  std::vector<double> rec;
  explicit Summary(const std::map<std::int32_t, double>& vars) {
    for (const auto& [id, v] : vars) {
      map.push_back(id);
      rec.push_back(v);
    }
  }
  VarsSetView View() const { return VarsSetView(map, rec, map.size(), true); }
};

// The base record that the summary tests extend with insert, which keeps the value already there
// if an id comes twice.
std::map<std::int32_t, double> AllPostsPresent() { return {{610, 1}, {611, 1}, {612, 1}, {613, 1}, {614, 1}}; }

// The log line of a text, or empty.
std::string TextLine(const RecordingSurface& s, const std::string& text) {
  // The quotes are part of the search, so the whole text has to match: "3,000" is not found inside
  // "13,000". The first match wins.
  for (const auto& l : s.Log())
    if (l.find("\"" + text + "\"") != std::string::npos) return l;
  return {};
}
// Keeps the drawing order, which lets a caller address a band of the summary table by its index.
std::vector<std::string> BoxLines(const RecordingSurface& s) {
  std::vector<std::string> out;
  for (const auto& l : s.Log())
    if (l.rfind("box ", 0) == 0) out.push_back(l);
  return out;
}
// Used to read the colour, the last field of a log line. The size test comes first because the
// subtraction would wrap around for a line shorter than the tail.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The masks are sums of bits: 27 gives 256 + 4, 28 gives 256 + 2 + 4 + 8, and 29 gives 256 + 31
// with the five low bits set. From 100 to 174 the high bit is 512 instead, and 175 already gives
// 0.
TEST(PostMask, FamiliesAndPosts) {
  const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {
      {1, 31},   {24, 31},  {25, 257},  {26, 258},  {27, 260},  {28, 270},  {29, 287},  {69, 287}, {70, 257}, {74, 287},
      {75, 287}, {76, 287}, {100, 512}, {125, 513}, {128, 526}, {170, 513}, {174, 543}, {175, 0},  {2000, 0}};
  for (const auto& [code, mask] : cases) EXPECT_EQ(PostMask(code), mask) << code;
}

// One row of the rules table. The text's colour and the band's colour are checked apart, since a
// black figure can stand on a yellow or red band.
struct RuleCase {
  const char* name;
  std::map<std::int32_t, double> vars;
  std::string text;        // a text that must be printed
  std::string textColour;  // its colour
  std::size_t box;         // the band to check
  std::string band;
};

TEST(PrintSummaryTable, RulesColourFiguresAndBands) {
  const std::string grey = "#F7F7F7", yellow = "#FFFFD0", redBand = "#FFD0D0", red = "#FF0000", black = "#000000";
  // With a contract of 100000 and a tolerance of 0.05, 104000 is 104 % and turns the band yellow,
  // while 106000 passes 105 % and turns figure and band red. The average case multiplies 100000 by
  // the load factor 0.5 and divides by 40000, giving 125 %, above the 110 % that its tolerance
  // allows. Without a contract or a tolerance the scaled demand is shown with no percent sign. The
  // power factor floor of 0.92 itself still passes.
  const std::vector<RuleCase> cases = {
      {"within contract", {{641, 99000}, {742, 100000}, {747, 0.05}}, "99,0%", black, 0, grey},
      {"within tolerance", {{641, 104000}, {742, 100000}, {747, 0.05}}, "104,0%", black, 0, yellow},
      {"beyond tolerance", {{641, 106000}, {742, 100000}, {747, 0.05}}, "106,0%", red, 0, redBand},
      {"a later post within tolerance keeps red",
       {{641, 106000}, {742, 100000}, {747, 0.05}, {642, 103000}, {743, 100000}, {748, 0.05}},
       "103,0%",
       black,
       0,
       redBand},
      {"no contract: the figure alone", {{641, 104000}, {747, 0.05}}, "104,0", black, 0, grey},
      {"no tolerance: the figure alone", {{641, 106000}, {742, 100000}}, "106,0", black, 0, grey},
      {"average against contract", {{641, 100000}, {737, 0.5}, {742, 40000}, {747, 0.1}}, "125,0%", red, 1, redBand},
      {"power factor below the floor", {{689, 0.919}}, "0,919", red, 3, redBand},
      {"power factor on the floor", {{689, 0.92}}, "0,920", black, 3, grey},
      {"excess reactive energy", {{636, 1000}}, "0,001", red, 8, redBand},
      {"no excess reactive energy", {{636, 0}}, "0,000", black, 8, grey},
      {"load factor", {{737, 0.5}}, "0,500", black, 11, grey},
  };
  FakeVarsUnit unit;
  SetScales(unit.VarsGraphPars());
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto vars = AllPostsPresent();
    vars.insert(c.vars.begin(), c.vars.end());
    const Summary sum(vars);
    // A fresh page for each case, so that the box indices start again at 0.
    RecordedPage r;
    PrintSummaryTable(r.page, sum.View(), unit.VarsGraphPars(), 31, 220);
    const std::string line = TextLine(r.page, c.text);
    ASSERT_FALSE(line.empty()) << r.page.LogText();
    EXPECT_TRUE(EndsWith(line, c.textColour)) << line;
    const auto boxes = BoxLines(r.page);
    // Must hold before boxes[c.box] is read, as the cases index up to 11.
    ASSERT_EQ(boxes.size(), 12u);
    EXPECT_TRUE(EndsWith(boxes[c.box], c.band)) << boxes[c.box];
  }
}

// An empty record and one whose demands are NaN and infinity must look the same on paper: a dash
// in each of the 44 cells.
TEST(PrintSummaryTable, MissingRecordAndNonFiniteValuesShowDashes) {
  FakeVarsUnit unit;
  SetScales(unit.VarsGraphPars());
  auto vars = AllPostsPresent();
  vars[641] = std::nan("");
  vars[642] = std::numeric_limits<double>::infinity();
  const Summary sum(vars);
  const std::vector<std::int32_t> noMap;
  const std::vector<double> noRec;
  for (const VarsSetView& v : {VarsSetView(noMap, noRec, 0, true), sum.View()}) {
    RecordedPage r;
    PrintSummaryTable(r.page, v, unit.VarsGraphPars(), 31, 220);
    int dashes = 0;
    // The quotes limit the count to texts that are a lone dash, leaving out a dash within a longer
    // text. The comparison adds 1 or 0 per log line.
    for (const auto& l : r.page.Log()) dashes += l.find("\"-\"") != std::string::npos;
    // Eight boxes of three posts and four of five.
    EXPECT_EQ(dashes, 8 * 3 + 4 * 5) << r.page.LogText();
  }
}

// Sets the company name, date format and locale that the expected page texts depend on, on top of
// the graph fixture's records.
struct PrintFixture : GraphFixture {
  PrintFixture() {
    SetScales(unit.VarsGraphPars());
    OwnerCompany = "Empresa Exemplo";
    DateFormatLong = "dd.mm.yyyy";
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  }
  // CurrentPrinter is one instance shared by the tests, so a PDF path left in it would carry over
  // into the next one.
  ~PrintFixture() {
    OwnerCompany.clear();
    DateFormatLong.clear();
    print::CurrentPrinter::Instance().SetPdfFile({});
  }
  // The summary of the range: set 1 holds a day's, set 2 a period's.
  void Summary(std::int32_t set, const std::map<std::int32_t, double>& extra) {
    // The extra values cannot replace ids 610 to 614, because insert keeps what is there. The time
    // in id 2 is assigned afterwards and does replace one given by the caller.
    auto vars = AllPostsPresent();
    vars.insert(extra.begin(), extra.end());
    vars[2] = jan31;
    unit.SetRecords(set, {vars});
  }
};

TEST(SendCurrentGraphToPrinter, PlaceFromTheScaleLeftAndScaleRestored) {
  PrintFixture f;
  f.graph.ShowGraph(1);
  RecordedPage r;
  f.graph.SetPrintSurface(&r.page);
  const auto before = r.page.Scale();
  f.graph.SendCurrentGraphToPrinter(0, 200, 8850, 3700);
  const auto& area = f.graph.State().PrintArea;
  // PrintArea is in pixels from the paper's edge, and dividing by the pixels of one unit turns it
  // back into page units. The edge lies 1508.3 units before the origin, so 8850 becomes 10358,
  // 3700 becomes 5208 and 200 becomes 1708.
  EXPECT_NEAR(area[2] / r.page.XToPixels(1), 10358, 1);
  EXPECT_NEAR(area[3] / r.page.YToPixels(1), 5208, 1);
  EXPECT_NEAR(area[1] / r.page.YToPixels(1), 1708, 1);
  EXPECT_TRUE(r.page.Scale() == before);
  EXPECT_FALSE(f.graph.State().PrintMode);
  // The page is declared after the fixture and destroyed before it, so the graph must let go of
  // its pointer first.
  f.graph.SetPrintSurface(nullptr);
}

TEST(SendCurrentGraphToPrinter, AFailingDrawingStillRestoresScaleAndPrintMode) {
  PrintFixture f;
  f.graph.ShowGraph(1);
  RecordedPage r;
  f.graph.SetPrintSurface(&r.page);
  // The real cases are drawn first and the throw comes only in print mode, so the failure strikes
  // after the print state has been changed. Drawing on the screen is unaffected.
  f.graph.SetCaseTable([](xGraph& x, std::int32_t code) {
    TestCases(x, code);
    if (x.State().PrintMode) throw std::runtime_error("driver");
  });
  const auto before = r.page.Scale();
  EXPECT_THROW(f.graph.SendCurrentGraphToPrinter(0, 200, 8850, 3700), std::runtime_error);
  EXPECT_TRUE(r.page.Scale() == before);
  EXPECT_FALSE(f.graph.State().PrintMode);
  f.graph.SetPrintSurface(nullptr);
}

TEST(PrintGraphPage, PeriodGraphOfOnePostGolden) {
  PrintFixture f;
  // The energies differ per id so that a printed figure tells where it came from: 618 gives 3,000,
  // which must appear, while 616 and 615 would give 1,000 and 6,000, which must not.
  f.Summary(2, {{616, 1e6}, {617, 2e6}, {618, 3e6}, {619, 5e6}, {615, 6e6}, {643, 50000}, {744, 100000}, {749, 0.05}});
  f.graph.LoadGraph(27, 0, DateSerial(2023, 1, 1), DateSerial(2023, 2, 1));
  RecordedPage r;
  f.graph.PrintGraphPage(r.page);
  const std::string date = TextLine(r.page, "01.01.2023 00:00  -  01.02.2023 00:00");
  EXPECT_FALSE(date.empty());
  // Only the FPC rows carry figures.
  EXPECT_FALSE(TextLine(r.page, "3,000").empty());
  EXPECT_TRUE(TextLine(r.page, "1,000").empty());
  EXPECT_TRUE(TextLine(r.page, "6,000").empty());
  ExpectGolden("print_period_fpc.log", r.page.LogText());
}

// The paper says what the drawing says across it on the screen: a day's and
// a month's graph name the day a loss took that nothing brings back.
TEST(PrintGraphPage, TheDaysALossTookArePrintedAsTheDrawingNamesThem) {
  const double jan1 = DateSerial(2023, 1, 1), jan15 = DateSerial(2023, 1, 15);
  for (const std::int32_t code : {1, 27}) {
    SCOPED_TRACE(code);
    PrintFixture f;
    std::vector<std::map<std::int32_t, double>> all;
    for (int d = 0; d < 31; ++d)
      if (jan1 + d != jan15)
        for (auto& rec : DayRecords(jan1 + d)) all.push_back(rec);
    f.unit.SetRecords(0, all);
    f.unit.SetLost(true, DateSerial(2023, 2, 3));
    if (code == 1)
      f.graph.LoadGraph(code, jan15, 0, 0);
    else
      f.graph.LoadGraph(code, 0, jan1, DateSerial(2023, 2, 1));
    const std::string note = "sem medições de " + FormatGeneralDate(jan15) + " (perdidas no reparo de " +
                             FormatGeneralDate(DateSerial(2023, 2, 3)) + ").";
    // The graph's own note is checked first, otherwise a missing note on paper could not be told
    // from one that was never made.
    ASSERT_NE(f.graph.LostNote().find(note), std::string::npos) << f.graph.LostNote();
    RecordedPage r;
    f.graph.PrintGraphPage(r.page);
    // A count of one shows that the note is neither left out, split over lines nor printed twice.
    EXPECT_EQ(std::count_if(r.page.Log().begin(), r.page.Log().end(),
                            [&](const std::string& l) { return l.find(note) != std::string::npos; }),
              1)
        << r.page.LogText();
  }
}

// A note longer than the page is wide goes whole on as many lines as it
// needs, below the date line and above the summary table: never over the
// plot or its hour labels.
TEST(PrintGraphPage, ALongNoteIsPrintedWholeBetweenTheDateAndTheSummary) {
  const double jan1 = DateSerial(2023, 1, 1);
  PrintFixture f;
  std::vector<std::map<std::int32_t, double>> all;
  // Leaves out the odd dates from 1 to 21 January, eleven days with no two adjacent, which makes
  // the note long.
  for (int d = 0; d < 31; ++d)
    if (d % 2 == 1 || d > 20)
      for (auto& rec : DayRecords(jan1 + d)) all.push_back(rec);
  f.unit.SetRecords(0, all);
  f.unit.SetLost(true, DateSerial(2023, 2, 3));
  f.graph.LoadGraph(27, 0, jan1, DateSerial(2023, 2, 1));
  const std::string note = f.graph.LostNote();
  ASSERT_GT(note.size(), 150u) << note;
  RecordedPage r;
  f.graph.PrintGraphPage(r.page);
  double dateY = -1;
  std::vector<std::pair<double, std::string>> lines;
  for (const std::string& l : r.page.Log()) {
    std::istringstream in(l);
    std::string kind;
    double x = 0, y = 0;
    if (!(in >> kind >> x >> y) || kind != "text") continue;
    const std::size_t open = l.find('"'), close = l.rfind('"');
    if (open == std::string::npos || close <= open) continue;
    const std::string text = l.substr(open + 1, close - open - 1);
    if (text.rfind("01.01.2023", 0) == 0) dateY = y;
    // Longer than an axis label, which the note also holds.
    if (text.size() > 5 && note.find(text) != std::string::npos) lines.emplace_back(y, text);
  }
  ASSERT_GT(dateY, 0) << r.page.LogText();
  // With a single line the test would say nothing about wrapping.
  ASSERT_GE(lines.size(), 2u) << r.page.LogText();
  std::string joined;
  for (const auto& [y, text] : lines) {
    EXPECT_GT(y, dateY) << text;
    EXPECT_LT(y, 6600 - 100) << text;
    joined += (joined.empty() ? "" : " ") + text;
  }
  // The lines are joined in drawing order with one space at each break, so equality means that no
  // word was lost, repeated or moved.
  EXPECT_EQ(joined, note);
}

TEST(PrintGraph, NoTargetPrintsNothing) {
  // An installed printer could serve as the target and receive the page.
  if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer is installed here";
  PrintFixture f;
  f.graph.ShowGraph(1);
  EXPECT_FALSE(f.graph.PrintGraph());
  EXPECT_FALSE(f.graph.State().PrintMode);
}

// Point coordinates (72 per inch) of a place in page units.
std::pair<int, int> PagePoint(double x, double y) {
  // The inverse of the scale in RecordedPage, with the same offset used for left and top. The
  // place (3000, 6650) gives the point (211, 383), the fractions being cut off.
  const double k = (40 * 56.7 + 10400) / 11905.5;
  const double left = -k * 56.7 * 25;
  return {static_cast<int>((x - left) * 595.276 / (k * 11905.5)),
          static_cast<int>((y - left) * 841.89 / (k * 16837.8))};
}

TEST(PrintGraph, DayGraphToPdfReadBackByAnIndependentReader) {
  PrintFixture f;
  TempDir dir;
  const auto pdf = dir / "grafico.pdf";
  print::CurrentPrinter::Instance().SetPdfFile(QString::fromStdString(pdf.string()));
  f.graph.LoadGraph(1, f.jan31, 0, 0);
  struct Band {
    double demand;
    std::array<int, 3> colour;
    const char* percent;
  };
  // The same grey, yellow and red bands as in the rules test, here as red, green and blue numbers,
  // for demands within the contract, within the 5 % tolerance and beyond it.
  const std::vector<Band> bands = {
      {99000, {247, 247, 247}, "99,0%"}, {104000, {255, 255, 208}, "104,0%"}, {106000, {255, 208, 208}, "106,0%"}};
  std::string firstText;
  for (const Band& b : bands) {
    SCOPED_TRACE(b.percent);
    // The graph was loaded once before the loop, so each print has to pick up the summary just
    // replaced in set 1.
    f.Summary(1, {{641, b.demand}, {742, 100000}, {747, 0.05}, {616, 5e6}, {689, 0.95}, {737, 0.5}});
    ASSERT_TRUE(f.graph.PrintGraph());
    EXPECT_FALSE(f.graph.State().PrintMode);
    const std::string info = PdfInfo(pdf);
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
    const std::string text = PdfText(pdf);
    for (const char* want :
         {"Empresa Exemplo - Teste", "Gráfico - 31.01.2023", "Vexor - Mondrel", "Terça-feira, 31 de janeiro de 2023",
          "Demanda Máxima", "Demanda Média", "Consumo", "Fator de Potência Mínimo", "Fator de Pot. Horário Mínimo",
          "Energia Reativa", "Correção Capacitiva Máxima", "Correção Cap. Horária Máxima", "Energia Reativa Excedente",
          "Carregamento", "Demanda Reativa", "Fator de Carga", "Geral", b.percent, "5,000"})
      EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    // A place inside the first band of the table, the one for maximum demand.
    const auto [x, y] = PagePoint(3000, 6650);
    EXPECT_EQ(PdfPixel(pdf, x, y), std::optional(b.colour));
    if (b.demand == 104000) {
      // A second print of the same graph is the same page.
      ASSERT_TRUE(f.graph.PrintGraph());
      // Printing must leave nothing behind in the graph that would alter the next page.
      EXPECT_EQ(PdfText(pdf), text);
      EXPECT_EQ(PdfPixel(pdf, x, y), std::optional(b.colour));
    }
  }
}

TEST(PrintGraph, PeriodGraphDateLine) {
  PrintFixture f;
  TempDir dir;
  const auto pdf = dir / "periodo.pdf";
  print::CurrentPrinter::Instance().SetPdfFile(QString::fromStdString(pdf.string()));
  f.Summary(2, {{615, 6e6}});
  // Code 29 has the five low bits in its mask, so the total in 615 is printed as 6,000, unlike in
  // the graph of code 27.
  f.graph.LoadGraph(29, 0, DateSerial(2020, 10, 1), DateSerial(2020, 11, 1));
  ASSERT_TRUE(f.graph.PrintGraph());
  const std::string text = PdfText(pdf);
  // Text read back from the PDF has one space on either side of the dash, where the recorded page
  // has two.
  EXPECT_NE(text.find("01.10.2020 00:00 - 01.11.2020 00:00"), std::string::npos) << text;
  EXPECT_NE(text.find("6,000"), std::string::npos) << text;
}

}  // namespace
}  // namespace vexor::graph::test
