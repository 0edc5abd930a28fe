// The facility billing report over arbitrary bills: figures huge, negative or
// not finite, any billing type and group, names of any bytes. The drawn
// report keeps its height past the start; the clipboard page keeps eight
// cells a row, carries no tag that came from a text and counts its own
// length; the .txt and .csv lines keep twenty fields whatever the names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/AppSettings.h"
#include "facility/Facility.h"
#include "reports/ReportTextMeter.h"
#include "reports/classReport.h"
#include "support/FuzzInput.h"

namespace {

constexpr std::size_t kFields = 20;

double Value(fuzz::FuzzInput& in) {
  switch (in.Byte() % 8) {
    case 0: return 0;
    case 1: return in.Double();
    case 2: return std::numeric_limits<double>::quiet_NaN();
    case 3: return in.Byte() % 2 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    case 4: return in.Byte() % 2 ? 1e300 : -1e18;
    case 5: return in.Int32() / 7.0;
    default: return in.Int32() / 1000.0;
  }
}

// A date: a sound one most often, else any value.
double Date(fuzz::FuzzInput& in) { return in.Byte() % 4 ? 40000 + in.Int32() % 20000 / 96.0 : Value(in); }

std::string Text(fuzz::FuzzInput& in) {
  const std::size_t n = in.Byte() % 8 == 0 ? 300 : in.Byte() % 24;
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(in.Byte()));
  return s;
}

void Matrix(vexor::BillingMatrix& m, fuzz::FuzzInput& in) {
  for (auto& row : m)
    for (double& v : row) v = Value(in);
}

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The page's own tags; a "<" before anything else came from a text.
void CheckPage(const std::string& clip) {
  const std::size_t start = clip.find("<html>");
  if (start != 57 || clip.compare(0, 35, "Version:1.0\r\nStartHTML:0000000058\r\n") != 0) std::abort();
  // EndHTML counts characters; in sound UTF-8, every byte but the continuation bytes.
  std::size_t chars = 0;
  for (const char c : clip) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  const std::string length = std::to_string(chars);
  const std::string end = "EndHTML:" + std::string(10 - length.size(), '0') + length;
  if (clip.compare(35, end.size(), end) != 0) std::abort();
  static const std::string_view kTags[] = {"<tr>",    "</tr>",    "<td ",    "<td>",    "</td>",  "<span ",
                                           "</span>", "<table ",  "</table>", "<html>", "</html>", "<head>",
                                           "</head>", "<meta ",   "<style>", "</style>", "<body>", "</body>"};
  for (std::size_t at = clip.find('<'); at != std::string::npos; at = clip.find('<', at + 1)) {
    bool known = false;
    for (std::string_view tag : kTags) known = known || clip.compare(at, tag.size(), tag) == 0;
    if (!known) std::abort();
  }
  // Eight cells between each row's start and end.
  for (std::size_t row = clip.find("<tr>"); row != std::string::npos; row = clip.find("<tr>", row + 1)) {
    const std::size_t close = clip.find("</tr>", row);
    if (close == std::string::npos) std::abort();
    const std::string_view cells(clip.data() + row, close - row);
    if (Count(cells, "<td") != vexor::kBillingSheetColumns) std::abort();
  }
}

// RFC 4180 with ";" between fields and CR LF after each row: the fields of each row.
std::vector<std::size_t> CsvFields(std::string_view text) {
  std::vector<std::size_t> rows;
  std::size_t fields = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '"') {
      for (++i;; ++i) {
        if (i >= text.size()) std::abort();
        if (text[i] != '"') continue;
        if (i + 1 < text.size() && text[i + 1] == '"') {
          ++i;
          continue;
        }
        ++i;
        break;
      }
    } else {
      for (; i < text.size() && text[i] != ';' && text[i] != '\r'; ++i)
        if (text[i] == '"' || text[i] == '\n') std::abort();
    }
    ++fields;
    if (i < text.size() && text[i] == ';') {
      ++i;
    } else if (text.substr(i, 2) == "\r\n") {
      rows.push_back(fields);
      fields = 0;
      i += 2;
    } else {
      std::abort();
    }
  }
  return rows;
}

void CheckLines(const std::string& txt, const std::string& csv, std::size_t members) {
  std::size_t lines = 0;
  for (std::size_t from = 0; from < txt.size();) {
    const std::size_t end = txt.find("\r\n", from);
    if (end == std::string::npos) std::abort();
    const std::string_view line(txt.data() + from, end - from);
    if (Count(line, "\t") != kFields - 1 || line.find_first_of("\r\n") != std::string_view::npos) std::abort();
    ++lines;
    from = end + 2;
  }
  if (lines != members + 1) std::abort();
  const std::vector<std::size_t> rows = CsvFields(csv);
  if (rows.size() != members + 1) std::abort();
  for (std::size_t n : rows)
    if (n != kFields) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in{data, size};
  static const char* const kPatterns[] = {"", "dd.mm.yyyy", "mm.dd.yyyy", "yyyy.mm.dd"};
  vexor::DateFormatLong = kPatterns[in.Byte() % 4];

  vexor::FacilityBilling b;
  b.StartDate = Date(in);
  b.EndDate = Date(in);
  b.TariffRate = Value(in);
  b.GenerationCost = Value(in);
  b.AdditionalCost = Value(in);
  b.IdealFractionTotal = Value(in);
  b.BillCommonArea = in.Byte() % 2;
  b.AdditionalText = Text(in);
  b.TariffText = Text(in);
  b.GenerationText = Text(in);
  b.Description = Text(in);
  Matrix(b.Consumption, in);
  Matrix(b.Value, in);
  std::vector<vexor::FacilityGroup> groups(in.Byte() % 4);
  for (vexor::FacilityGroup& g : groups) {
    g.Index = in.Int32();
    g.Identification = Text(in);
  }
  for (std::size_t k = in.Byte() % 12; k > 0; --k) {
    vexor::MemberBilling m;
    m.Index = in.Int32();
    m.Id = Text(in);
    m.GroupIndex = in.Byte() % 2 ? in.Int32() : static_cast<std::int32_t>(in.Byte() % 6) - 1;
    m.Identification = Text(in);
    m.IdealFraction = Value(in);
    m.BillingType = in.Byte() % 2 ? in.Int32() : in.Byte() % 5;
    m.PreviousDate = Date(in);
    m.CurrentDate = Date(in);
    m.PreviousReading = Value(in);
    m.CurrentReading = Value(in);
    Matrix(m.Consumption, in);
    Matrix(m.Value, in);
    b.Members.push_back(std::move(m));
  }
  const std::size_t members = b.Members.size();

  vexor::Facility f;
  f.SetGroups(std::move(groups));
  f.SetBilling(std::move(b));
  const bool printer = in.Byte() % 2;
  const std::int32_t pageBottom = in.Int32();
  vexor::FacilityServices services;
  services.PageBottom = [pageBottom] { return pageBottom; };
  f.SetServices(std::move(services));
  vexor::classReport report;
  f.BillingReportAssemble(vexor::FixedReportTextMeter(printer, printer ? 1.064 : 1.0), report, in.Int32());
  if (report.Height() < 0) std::abort();

  // Finished numbers or plain values: the cells are the same.
  CheckPage(f.BillingReportHtml(in.Byte() % 2 ? 2 : 3));
  CheckLines(f.BillingReportText(0), f.BillingReportText(1), members);
  vexor::DateFormatLong.clear();
  return 0;
}
