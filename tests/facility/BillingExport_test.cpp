/*
 * Checks how a facility's bill looks once it leaves the program, as an HTML page and as lines
 * separated by tabs or semicolons. The bill comes either from Example, which processes the worked
 * example and then edits the result, or from fields set by hand on a bare Facility. Some tests
 * search the returned string; others export to a temporary folder and have Read pass the files to
 * Python scripts, so that the parsing shares nothing with the code that wrote them. The decimal
 * commas expected here depend on the Brazilian locale set in SetUp.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "common/CodePage.h"
#include "common/LocaleFormat.h"
#include "common/LocaleInfo.h"
#include "facility_fixture.h"
#include "support/CommandOutput.h"
#include "support/PeerSkip.h"

namespace vexor::test {
namespace {

using namespace BillingKind;
using Table = std::vector<std::vector<std::string>>;

// Runs a reader script over the files; the tables it read, one per file.
std::vector<Table> Read(const std::string& script, const std::string& args, const std::vector<std::string>& files) {
  // The script and file names are quoted here but args is not, so a caller that passes a semicolon
  // must bring its own quotes or the shell would end the command there. Joining stderr to the
  // output puts a Python error into the failure text.
  std::string command = "/usr/bin/python3 '" + (kDir / script).string() + "' " + args;
  for (const std::string& f : files) command += " '" + f + "'";
  const test::CommandOutput run = test::RunCommand(command + " 2>&1");
  EXPECT_TRUE(run.Ok()) << run.Text;
  const std::string& out = run.Text;
  // A line of == closes a table and opens the next, so one table too many stands at the end: two
  // files give rows, ==, rows, ==, hence three tables, and pop_back drops the empty third.
  std::vector<Table> tables(1);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line == "==") {
      tables.emplace_back();
      continue;
    }
    std::vector<std::string> row;
    std::size_t start = 0;
    // Cells arrive in hex, so a comma or line break inside a text cannot be taken for a separator.
    // At the last cell comma is npos, and the oversized count makes substr run to the end of the
    // line; an empty line still gives a row of one cell.
    for (;;) {
      const std::size_t comma = line.find(',', start);
      row.push_back(FromHex(line.substr(start, comma - start)));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    tables.back().push_back(std::move(row));
  }
  tables.pop_back();
  return tables;
}

class BillingExportTest : public FacilityFixture {
 protected:
  void SetUp() override {
    FacilityFixture::SetUp();
    SetCurrentLocale(PtBrLocale());
  }

  // GroupIndex is a position in the list given to SetGroups, not the number 1 stored beside the
  // name: 0 picks "Lojas; térreo", whose semicolon the CSV has to protect. The edit comes after
  // BillingProcess, which makes the bill.
  std::unique_ptr<Facility> Example() {
    WorkedExample();
    auto f = Load();
    EXPECT_TRUE(f->BillingProcess(kStart, kEnd));
    f->SetGroups({{1, "Lojas; térreo"}});
    FacilityBilling b = f->Billing();
    b.Members[2].GroupIndex = 0;
    f->SetBilling(b);
    return f;
  }

  static std::string Html(const Facility& f, int type) { return f.BillingReportHtml(type); }
};

TEST_F(BillingExportTest, ClipboardHeaderAndLength) {
  auto f = Example();
  const std::string html = Html(*f, 2);
  // The fields take 35 + 20 bytes and two more follow, so the page begins at offset 57 from zero;
  // StartHTML counts from one and says 58.
  EXPECT_EQ(html.find("<html>"), 57u);
  EXPECT_EQ(html.substr(0, 35), "Version:1.0\r\nStartHTML:0000000058\r\n");
  char digits[16];
  std::snprintf(digits, sizeof digits, "%010zu", Utf8Chars(html).size());
  EXPECT_EQ(html.substr(35, 20), std::string("EndHTML:") + digits + "\r\n");
  EXPECT_EQ(html.substr(html.size() - 26), "</table>\r\n</body>\r\n</html>");
  EXPECT_NE(html.find("In&iacute;cio</td><td class=c7>01/05/2026 00:00</td>"), std::string::npos);
  EXPECT_NE(html.find("<td class=c10>4,15</td>"), std::string::npos);
  EXPECT_NE(html.find("<td class=c9>73,1%</td>"), std::string::npos);
  EXPECT_NE(html.find("<td class=c13 style='font-weight:bold;'>100%</td>"), std::string::npos);
  EXPECT_NE(html.find("<td height=16 class=c1 style='text-align:left;margin-left:5.0pt;'>Total</td><td /><td />"),
            std::string::npos);
  EXPECT_NE(html.find("<td class=c4><span style='font-size:6.0pt;'>00000012</span>&nbsp;&nbsp;Loja 2</td>"),
            std::string::npos);
}

TEST_F(BillingExportTest, SpreadsheetDiffersInNumberCellsOnly) {
  auto f = Example();
  const std::string web = Html(*f, 2), doc = Html(*f, 4), sheet = Html(*f, 3);
  EXPECT_EQ(web, doc);
  ASSERT_NE(web, sheet);
  EXPECT_NE(sheet.find("<td class=c10>4,147</td>"), std::string::npos);
  EXPECT_EQ(Html(*f, 7), sheet);  // any other type writes plain values
  const auto cells = [](const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = text.find("<table");
    while ((at = text.find("<td", at + 1)) != std::string::npos) out.push_back(text.substr(at, text.find('>', at) - at));
    return out;
  };
  // Takes what stands between a cell's opening tag and the next closing tag. A self-closed cell
  // has no end of its own, so its text runs into the following cell; both pages are cut the same
  // way and the positions still match.
  const auto contents = [](const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = text.find("<table"); (at = text.find("<td", at + 1)) != std::string::npos;) {
      const std::size_t open = text.find('>', at);
      out.push_back(text.substr(open + 1, text.find("</td>", open) - open - 1));
    }
    return out;
  };
  // Equal opening tags mean equal cell counts too, which lets the loop below pair a, b and opening
  // by index.
  ASSERT_EQ(cells(web), cells(sheet));
  const std::vector<std::string> a = contents(web), b = contents(sheet), opening = cells(web);
  int differing = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    ++differing;
    EXPECT_TRUE(opening[i].find("class=c7") == std::string::npos) << "a date changed: " << a[i];
    EXPECT_NE(b[i].find_first_of("0123456789"), std::string::npos) << b[i];
  }
  EXPECT_GT(differing, 10);
}

TEST_F(BillingExportTest, TextsAreEscapedOnceAndStayUtf8) {
  auto f = Example();
  FacilityBilling b = f->Billing();
  b.Members[2].Identification = "A&B <Ó> 1ª niño";
  b.AdditionalText = "Taxa \"extra\" <i>";
  f->SetBilling(b);
  const std::string html = Html(*f, 2);
  // Ó becomes a named entity while ª and ñ stay as UTF-8 bytes. A second escaping would also
  // escape the ampersands made by the first, and this text would not be found.
  EXPECT_NE(html.find("A&amp;B &lt;&Oacute;&gt; 1ª niño"), std::string::npos);
  EXPECT_NE(html.find("Taxa &quot;extra&quot; &lt;i&gt;"), std::string::npos);
  EXPECT_EQ(html.find("<i>"), std::string::npos);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%010zu", Utf8Chars(html).size());
  EXPECT_EQ(html.substr(43, 10), digits);
  // Multi-byte characters must remain in the page, or a count of bytes would pass the check above
  // as well.
  EXPECT_LT(Utf8Chars(html).size(), html.size());
}

TEST_F(BillingExportTest, PagesAndTextsReadBackByIndependentReaders) {
  auto f = Example();
  FacilityBilling b = f->Billing();
  // The names set an equals sign in the middle against one at the start, and the Id holds a tab, a
  // semicolon and quotes, so each delimiter also occurs inside a field.
  b.Members[2].Identification = "<b>x</b> & =1+1";
  b.Members[3].Identification = "=1+1";
  b.Members[3].Id = "tab\there;semi\"q\"";
  f->SetBilling(b);
  test::TempDir dir;
  const std::string htm = (dir / "f.htm").string(), txt = (dir / "f.txt").string(), csv = (dir / "f.csv").string();
  std::string error;
  // The bill held covers this period, so the export writes the edited texts instead of processing
  // the records again.
  ASSERT_EQ(f->ExportReports(kStart, kEnd, htm, {ReportExportFormat::Html, false}, error), 0) << error;
  ASSERT_EQ(f->ExportReports(kStart, kEnd, txt, {ReportExportFormat::Text, false}, error), 0) << error;
  ASSERT_EQ(f->ExportReports(kStart, kEnd, csv, {ReportExportFormat::Csv, false}, error), 0) << error;

  const std::vector<Table> page = Read("read_html.py", "", {htm});
  ASSERT_EQ(page.size(), 1u);
  bool found = false;
  for (const auto& row : page[0]) {
    EXPECT_EQ(row.size(), 8u);
    if (row[0] == "00000012\u00a0\u00a0<b>x</b> & =1+1") found = true;
  }
  EXPECT_TRUE(found);

  for (const auto& [file, delimiter] : {std::pair{txt, std::string("tab")}, {csv, std::string(";")}}) {
    SCOPED_TRACE(delimiter);
    const std::vector<Table> lines = Read("read_csv.py", "'" + delimiter + "'", {file});
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 6u);  // header, four members and the closing empty line
    for (std::size_t r = 0; r < 5; ++r) EXPECT_EQ(lines[0][r].size(), 20u) << r;
    EXPECT_EQ(lines[0][0][12], "Consumo total [kWh]");
    EXPECT_EQ(lines[0][3][2], "<b>x</b> & =1+1");
    // A text that begins with the equals sign gets an apostrophe, which keeps a spreadsheet from
    // taking it for a formula; the name in row 3 has the sign further on and stays as it is.
    EXPECT_EQ(lines[0][4][2], "'=1+1");
    EXPECT_EQ(lines[0][3][1], "Lojas; térreo");
    EXPECT_EQ(lines[0][3][12], "3,34");
    EXPECT_EQ(lines[0][1][4], "01/05/2026 00:00:00");
  }
  EXPECT_EQ(Read("read_csv.py", "';'", {csv})[0][4][0], "tab\there;semi\"q\"");
}

TEST_F(BillingExportTest, TextLinesExactly) {
  Facility f;
  FacilityBilling b;
  // Windows-1252, as the file is written.
  EXPECT_EQ(f.BillingReportText(1),
            Utf8ToWin1252(
                "Id do medidor;Grupo;Identificação;Fração da área comum;Data da leitura anterior;Data da leitura "
                "atual;Leitura anterior [kWh];Leitura atual [kWh];Consumo distribuidora [kWh];Consumo geração [kWh];"
                "Consumo área comum distribuidora [kWh];Consumo área comum geração [kWh];Consumo total [kWh];"
                "Tarifa distribuidora [R$/kWh];Custo geração [R$/kWh];Custo parcela adicional [R$/kWh];"
                "Valor distribuidora [R$];Valor geração [R$];Valor parcela adicional [R$];Valor total [R$]\r\n"));
  MemberBilling m;
  m.Id = "00000001";
  m.Identification = "Sem unidade";
  m.IdealFraction = 0.25;
  b.Members = {m};
  b.TariffRate = 0.8;
  f.SetBilling(b);
  const std::string tab = f.BillingReportText(0);
  const std::string line = tab.substr(tab.find("\r\n") + 2);
  // With no groups the second field is empty, dates left at 0 come out as day serial zero,
  // 30/12/1899, and the bill's tariff of 0.8 stands in the fourteenth field of the member's line.
  EXPECT_EQ(line, "00000001\t\tSem unidade\t0,25\t30/12/1899 00:00:00\t30/12/1899 00:00:00\t0\t0\t0\t0\t0\t0\t0\t0,8\t0\t0\t0\t0\t0\t0\r\n");
  const std::string csv = f.BillingReportText(1);
  std::string swapped = csv;
  for (char& c : swapped)
    if (c == ';') c = '\t';
  EXPECT_EQ(swapped, tab);
}

// A distributor or generation member has an ideal fraction of 0, so its
// share of a negative common area is -0: the text, the CSV and the page
// write it, and the sums it enters, as 0.
TEST_F(BillingExportTest, AShareThatShowsAsZeroHasNoSign) {
  Facility f;
  FacilityBilling b;
  MemberBilling m;
  m.Id = "00000002";
  m.Identification = "Geração";
  const double commonArea = -42.5, fraction = 0.0;
  // -42.5 * 0.0 is -0.0 in floating point; it equals 0 but would print with its sign.
  m.Consumption[Distributor][MemberScope::CommonArea] = commonArea * fraction;
  m.Consumption[Generation][MemberScope::CommonArea] = commonArea * fraction;
  m.Consumption[Total][MemberScope::Total] = commonArea * fraction;
  m.Value[Distributor][MemberScope::Total] = commonArea * fraction;
  m.Value[Total][MemberScope::Total] = commonArea * fraction;
  b.Members = {m};
  f.SetBilling(b);
  const std::string tab = f.BillingReportText(0);
  EXPECT_EQ(tab.substr(tab.find("\r\n") + 2),
            Utf8ToWin1252("00000002\t\tGeração\t0\t30/12/1899 00:00:00\t30/12/1899 00:00:00\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0"
                          "\t0\t0\r\n"));
  std::string csv = f.BillingReportText(1);
  for (char& c : csv)
    if (c == ';') c = '\t';
  EXPECT_EQ(csv, tab);
  for (int type : {0, 1}) EXPECT_EQ(Html(f, type).find(">-0<"), std::string::npos) << type;
}

// An Id with a byte that is no UTF-8 shows its replacement whole in the small
// span: the page stays UTF-8 and EndHTML its length in characters.
TEST_F(BillingExportTest, AnIdThatIsNoUtf8StaysWholeInItsSpan) {
  Facility f;
  FacilityBilling b;
  MemberBilling m;
  // The literal is split because a hex escape takes in all the hex digits that follow it: written
  // together, the 1 would belong to the escape instead of being a character of its own.
  m.Id = "\xff" "1";
  m.Identification = "Loja";
  b.Members = {m};
  f.SetBilling(b);
  const std::string html = Html(f, 2);
  // The byte FF is replaced by U+FFFD, three bytes in UTF-8 but one character, so cutting the Id
  // by bytes would split it.
  EXPECT_NE(html.find("<span style='font-size:6.0pt;'>\xEF\xBF\xBD" "1</span>&nbsp;&nbsp;Loja</td>"),
            std::string::npos);
  std::size_t chars = 0;
  // Walks the page one character at a time. A one-byte result of 80 hex or above is a byte that
  // belongs to no UTF-8 character.
  for (std::string_view rest = html; !rest.empty(); ++chars) {
    const std::string_view c = FirstUtf8Char(rest);
    ASSERT_TRUE(c.size() > 1 || static_cast<unsigned char>(c[0]) < 0x80) << "not UTF-8 at " << html.size() - rest.size();
    rest.remove_prefix(c.size());
  }
  char field[32];
  std::snprintf(field, sizeof field, "EndHTML:%010zu", chars);
  EXPECT_EQ(html.substr(35, 18), field);
}

TEST_F(BillingExportTest, NoMemberGivesTheHeaderAlone) {
  Facility f;
  const std::string text = f.BillingReportText(0);
  EXPECT_EQ(text.find("\r\n"), text.size() - 2);
  const std::string html = f.BillingReportHtml(2);
  EXPECT_EQ(html.find("&Aacute;rea comum n&atilde;o rateada</td><td />"), std::string::npos);  // K 0: no such row
}

// Random names: the page parses back with eight cells a row, the lines keep twenty fields.
TEST_F(BillingExportTest, RandomTextsReadBack) {
  std::mt19937 rng(1214);
  const std::string alphabet = "ab;\t\"'<>&=+-@/\\ çãÓªñ\r\n";
  // The alphabet is cut into whole characters, since picking single bytes would split ç or Ó and
  // give invalid UTF-8.
  const std::vector<std::string> pieces = [&] {
    std::vector<std::string> out;
    for (std::string_view c : Utf8Chars(alphabet)) out.emplace_back(c);
    return out;
  }();
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1), length(0, 12);
  const auto text = [&] {
    std::string s;
    for (std::size_t n = length(rng); n > 0; --n) s += pieces[pick(rng)];
    return s;
  };
  test::TempDir dir;
  std::vector<std::string> pages, csvs, txts;
  for (int round = 0; round < 30; ++round) {
    Facility f;
    f.SetGroups({{0, text()}});
    FacilityBilling b;
    b.AdditionalText = text();
    // A charge other than 0 brings its row, and with it the random text, onto the page.
    b.AdditionalCost = 1;
    b.IdealFractionTotal = 0.5;
    for (int i = 0; i < 3; ++i) {
      MemberBilling m;
      m.Id = text();
      m.Identification = text();
      // The indexes are -1, 0 and 1 for a list of one group: before it, in it and past its end.
      m.GroupIndex = i - 1;
      b.Members.push_back(m);
    }
    f.SetBilling(b);
    const std::string base = (dir / std::to_string(round)).string();
    std::string error;
    ASSERT_EQ(f.ExportReports(0, 0, base + ".htm", {ReportExportFormat::Html, false}, error), 0);
    ASSERT_EQ(f.ExportReports(0, 0, base + ".csv", {ReportExportFormat::Csv, false}, error), 0);
    ASSERT_EQ(f.ExportReports(0, 0, base + ".txt", {ReportExportFormat::Text, false}, error), 0);
    pages.push_back(base + ".htm");
    csvs.push_back(base + ".csv");
    txts.push_back(base + ".txt");
  }
  for (const Table& t : Read("read_html.py", "", pages)) {
    for (const auto& row : t) EXPECT_EQ(row.size(), 8u);
  }
  for (const auto& [files, delimiter] : {std::pair{csvs, std::string("';'")}, {txts, std::string("tab")}}) {
    for (const Table& t : Read("read_csv.py", delimiter, files)) {
      // Header, three members and the closing empty line: a line break inside a name must not add
      // a row.
      ASSERT_EQ(t.size(), 5u);
      for (std::size_t r = 0; r < 4; ++r) EXPECT_EQ(t[r].size(), 20u) << delimiter;
    }
  }
}

TEST_F(BillingExportTest, GoldenPage) {
  auto f = Example();
  ExpectGolden("report.htm", Html(*f, 2));
}

}  // namespace
}  // namespace vexor::test
