// The facility billing report as clipboard HTML (the web page, workbook and
// document exports) and as delimited text.
#include <cmath>
#include <cstdio>
#include <optional>

#include "common/CoerceTexts.h"
#include "common/LocaleFormat.h"
#include "facility/Facility.h"

namespace vexor {

namespace {

// The ten zeros after EndHTML are a place of fixed width, filled in by BillingReportHtml once the
// whole text is known.
constexpr const char* kHeader = "Version:1.0\r\nStartHTML:0000000058\r\nEndHTML:0000000000\r\n\r\n";
// Offset of those ten digits: 13 characters for the version line, 22 for the StartHTML line and 8
// for "EndHTML:" make 43. Any change to the wording of the header before them has to change this
// number too.
constexpr std::size_t kEndHtmlDigits = 43;

// The style sheet and the opening of the table; rows are appended straight after it. The sizes,
// colours and number formats of the classes are repeated in kClasses for the workbook and
// document, so a change to a class belongs in both places.
constexpr const char* kHead =
    "<html><head><meta http-equiv=Content-Type content=\"text/html; charset=utf-8\"><style>"
    "table{width:510pt;border-collapse:collapse;mso-displayed-decimal-separator:\"\\,\";"
    "mso-displayed-thousand-separator:\"\\.\";}"
    "col{mso-width-source:auto;}"
    "td{height:12.0pt;padding-top:1px;padding-left:1px;padding-right:1px;font-family:Arial, Sans-serif;"
    "text-align:left;vertical-align:bottom;white-space:nowrap;}"
    ".c1{font-size:9.0pt;font-weight:bold;}"
    ".c2{font-size:7.0pt;text-align:right;}"
    ".c3{height:10.0pt;font-size:7.0pt;text-align:right;}"
    ".c4{font-size:8.0pt;margin-left:5.0pt;}"
    ".c5{font-size:8.0pt;color:#0000FF;text-align:right;}"
    ".c6{font-size:8.0pt;margin-left:10.0pt;}"
    ".c7{font-size:8.0pt;color:#0000FF;text-align:right;mso-number-format:\"mm\\/dd\\/yyyy hh:mm\";}"
    ".c8{font-size:8.0pt;color:#0000FF;text-align:right;mso-number-format:\"\\#\\,\\#\\#\\#\\,\\#\\#0\\.0\";}"
    ".c9{font-size:8.0pt;color:#0000FF;text-align:right;mso-number-format:\"0\\.0%\";}"
    ".c10{font-size:8.0pt;color:#0000FF;text-align:right;mso-number-format:\"\\#\\,\\#\\#\\#\\,\\#\\#0\\.00\";}"
    ".c11{font-size:8.0pt;color:#0000FF;text-align:right;mso-number-format:\"\\#\\,\\#\\#\\#\\,\\#\\#0\\.0000\";}"
    ".c12{font-size:6.0pt;color:#0000FF;text-align:right;mso-number-format:\"000\\,000\\,000\\.0\";}"
    ".c13{font-size:6.0pt;color:#0000FF;text-align:right;mso-number-format:\"0\\.0000%\";}"
    "</style></head><body><table border=0 cellpadding=0 cellspacing=0 width=510>";

// The user's long date with "/" between its parts, and the time.
std::string DatePattern(const char* time) {
  // Only dots are replaced, so "dd.mm.yyyy" becomes "dd/mm/yyyy" and other separators stay as they
  // are. The time is appended as given and must bring its own leading blank.
  std::string pattern = LongDatePattern();
  for (char& c : pattern)
    if (c == '.') c = '/';
  return pattern + time;
}

// Turns short lists of pieces into rows of full width and hands each to the sink at once, keeping
// none. It holds the sink by reference, so it must not outlive the call that was given it.
class SheetBuilder {
 public:
  explicit SheetBuilder(const BillingRowSink& out) : out_(out) {}

  // What a cell holds together with how the HTML shows it. An IdLength of npos in the look means
  // that the text has no Id to set apart.
  struct Piece {
    ExportCell cell;
    BillingHtmlLook look;
  };
  static Piece Text(std::string text, std::string cls = {}, std::string style = {}) {
    return {ExportCell::Text(std::move(text)), {std::move(cls), std::move(style), {}, std::string::npos}};
  }
  // The pattern belongs to the cell and the class to its look. Finished HTML and the document show
  // the number by the pattern; the workbook takes the format of the class instead.
  static Piece Number(double v, const char* pattern, std::string cls, std::string style = {}) {
    ExportCellStyle s;
    s.Pattern = pattern;
    return {ExportCell::Number(v, std::move(s)), {std::move(cls), std::move(style), {}, std::string::npos}};
  }
  static Piece Date(double v, const std::string& pattern) {
    ExportCellStyle s;
    s.Pattern = pattern;
    return {ExportCell::Date(v, std::move(s)), {"c7", {}, {}, std::string::npos}};
  }
  static Piece Empty(std::string cls = {}) {
    return {ExportCell::Empty(), {std::move(cls), {}, {}, std::string::npos}};
  }

  // Cells after the given ones are empty up to eight.
  void Row(std::vector<Piece> pieces, bool blankBeforeEnd = false) {
    std::vector<ExportCell> cells;
    std::array<BillingHtmlLook, kBillingSheetColumns> looks;
    // The loop runs over the columns, not the pieces, so every row has the same width: missing
    // pieces become empty cells, and pieces past the last column would be dropped.
    for (std::size_t k = 0; k < kBillingSheetColumns; ++k) {
      Piece p = k < pieces.size() ? std::move(pieces[k]) : Empty();
      cells.push_back(std::move(p.cell));
      looks[k] = std::move(p.look);
    }
    // Both are passed as locals of this call that can be changed, so a sink may move from them or
    // restyle them in place.
    out_(cells, looks, blankBeforeEnd);
  }
  void EmptyRow() { Row({}); }

 private:
  const BillingRowSink& out_;
};

}  // namespace

// Keeps the rows with their looks and end marks in three parallel lists: entry n of each belongs
// to the same row, so they have to grow together, as they do in the sink below.
BillingReportSheet Facility::BillingSheet() const {
  BillingReportSheet out;
  out.Sheet.Title = "Faturamento";
  BillingSheetRows([&out](std::vector<ExportCell>& cells, std::array<BillingHtmlLook, kBillingSheetColumns>& looks,
                          bool blankBeforeEnd) {
    out.Sheet.Rows.push_back(std::move(cells));
    out.Looks.push_back(std::move(looks));
    out.BlankBeforeEnd.push_back(blankBeforeEnd);
  });
  return out;
}

// The single source of the rows for BillingSheet, the workbook, the document and the HTML, so a
// row added here appears in all four. The sink is called once per row, from top to bottom, and
// nothing is kept in between. The delimited text does not pass through here; it has a table of its
// own.
void Facility::BillingSheetRows(const BillingRowSink& sink) const {
  using namespace BillingKind;
  using B = SheetBuilder;
  constexpr int I = FacilityScope::Installation, U = FacilityScope::Units, CA = FacilityScope::CommonArea;
  const FacilityBilling& b = billing_;
  const auto& c = b.Consumption;
  const auto& v = b.Value;
  const double K = b.IdealFractionTotal;
  // Without generation, the blocks for the distributor and for generation, and the rows with the
  // cost of generation, are left out. The number of rows therefore differs from bill to bill, and
  // no sink may count on fixed row positions.
  const bool generation = c[Generation][I] > 0;

  B s(sink);
  s.Row({B::Text("Faturamento de energia elétrica", "c1")});
  s.EmptyRow();
  s.EmptyRow();
  s.Row({B::Text("Resumo", "c1")});
  s.EmptyRow();
  s.Row({B::Text("Período de faturamento", "c4")});
  const std::string dates = DatePattern(" hh:mm");
  s.Row({B::Text("Início", "c6"), B::Date(b.StartDate, dates)});
  s.Row({B::Text("Término", "c6"), B::Date(b.EndDate, dates)});
  s.EmptyRow();

  const auto shareRows = [&](const char* title, int kind) {
    s.Row({B::Text(title, "c4")});
    const int scopes[3] = {U, CA, I};
    const char* labels[3] = {"Unidades", "Área comum", "Total"};
    for (int r = 0; r < 3; ++r) {
      const int sc = scopes[r];
      // Stays 0 when the divisor is zero. Shares are fractions, which the "%" pattern shows as
      // percentages: 300 of 400 kWh is stored as 0.75.
      double share = 0;
      if (kind == Total) {
        // The total block compares scopes with the installation, the other blocks compare one
        // source with the total of the same scope.
        if (c[Total][I] != 0) share = sc == I ? 1.0 : c[Total][sc] / c[Total][I];
      } else if (c[Total][sc] != 0) {
        share = c[kind][sc] / c[Total][sc];
      }
      s.Row({B::Text(labels[r], "c6"), B::Number(c[kind][sc], "#,###,##0.0", "c8"),
             B::Number(share, "0.0%", "c9")});
    }
    s.EmptyRow();
  };
  shareRows("Medição [kWh]", Total);
  if (generation) {
    shareRows("Distribuidora [kWh]", Distributor);
    shareRows("Geração [kWh]", Generation);
  }

  s.Row({B::Text("Faturamento", "c4")});
  s.Row({B::Text("Custo distribuidora [R$/kWh]", "c6"), B::Number(b.TariffRate, "#,##0.000000", "c11")});
  if (generation) {
    s.Row({B::Text("Custo geração [R$/kWh]", "c6"), B::Number(b.GenerationRate(), "#,##0.000000", "c11")});
  }
  s.Row({B::Text("Total distribuidora [R$]", "c6"),
         B::Number(c[Distributor][I] * b.TariffRate, "#,###,##0.00", "c10")});
  if (generation) s.Row({B::Text("Total geração [R$]", "c6"), B::Number(b.GenerationCost, "#,###,##0.00", "c10")});
  // The row exists only for a cost other than zero. A text from the bill replaces the whole label,
  // unit included.
  if (b.AdditionalCost != 0) {
    s.Row({B::Text(b.AdditionalText.empty() ? std::string("Taxa administrativa [R$]") : b.AdditionalText, "c6"),
           B::Number(b.AdditionalCost, "#,###,##0.00", "c10")});
  }
  s.EmptyRow();

  s.Row({B::Text("Valores [R$]", "c4")});
  const auto valueRow = [&](const char* label, double value) {
    s.Row({B::Text(label, "c6"), B::Number(value, "#,###,##0.00", "c10")});
  };
  valueRow("Unidades", v[Total][U]);
  // Rounded K chooses the rows and plain K gives the amounts. With K at 0.75 and a common area
  // worth 200.00, the rows hold 150.00 and 50.00; the second is left out only if the rounded K is
  // 1 and the common area is billed.
  if (RoundK(K) > 0 && b.BillCommonArea) valueRow("Área comum rateada", v[Total][CA] * K);
  if (!(RoundK(K) == 1 && b.BillCommonArea)) valueRow("Área comum não rateada", (1 - K) * v[Total][CA]);
  valueRow("Total", v[Total][I]);
  s.EmptyRow();
  s.EmptyRow();

  s.Row({B::Text("Faturamento das unidades", "c1")});
  s.EmptyRow();
  // The inline style overrides the right alignment of class c2 for this first caption, which
  // stands above texts and not figures.
  s.Row({B::Text("Medidor / Identificação", "c2", "text-align:left;margin-left:5.0pt;"),
         B::Text("Leitura atual", "c2"), B::Text("Leitura anterior", "c2"), B::Text("Consumo", "c2"),
         B::Text("Área comum", "c2"), B::Text("Área comum", "c2"), B::Text("Tarifa", "c2"), B::Text("Valor", "c2")});
  s.Row({B::Empty("c3"), B::Text("[kWh]", "c3"), B::Text("[kWh]", "c3"), B::Text("[kWh]", "c3"),
         B::Text("[kWh]", "c3"), B::Text("[%]", "c3"), B::Text("[R$/kWh]", "c3"), B::Text("[R$]", "c3")});
  s.EmptyRow();

  for (const MemberBilling& m : b.Members) {
    // Exactly two blanks part the Id from the name. The HTML and the document find them by
    // IdLength and replace those two characters, so a different separator has to be changed there
    // as well.
    B::Piece name = B::Text(m.Id + "  " + m.Identification, "c4");
    // Counted as the cell shows it: a byte the cleaning replaces grows.
    name.look.IdLength = CleanExportText(m.Id).size();
    // Eight pieces, in the order of the two caption rows above. The tariff is the bill's
    // distributor rate, the same for all members, and not an average of the member's own value.
    s.Row({std::move(name), B::Number(m.CurrentReading, "000000.000", "c12"),
           B::Number(m.PreviousReading, "000000.000", "c12"),
           B::Number(m.Consumption[Total][MemberScope::Unit], "#,###,##0.0", "c8"),
           B::Number(m.Consumption[Total][MemberScope::CommonArea], "#,###,##0.0", "c10"),
           B::Number(m.IdealFraction, "0.0000%", "c13"), B::Number(b.TariffRate, "#,##0.0000", "c11"),
           B::Number(m.Value[Total][MemberScope::Total], "#,###,##0.00", "c10")});
  }
  s.EmptyRow();

  // The part of the common area that no member carries. With K at 0.75 and 200 kWh there, it shows
  // 50 kWh and 25%. When K rounds to zero the row is left out, together with the empty row after
  // it.
  if (RoundK(K) != 0) {
    s.Row({B::Text("Área comum não rateada", "c4"), B::Empty(), B::Empty(), B::Empty(),
           B::Number((1 - K) * c[Total][CA], "#,###,##0.0", "c10"), B::Number(1 - K, "0.0000%", "c13"),
           B::Number(b.TariffRate, "#,##0.0000", "c11"), B::Number((1 - K) * v[Total][CA], "#,###,##0.00", "c10")},
          true);
    s.EmptyRow();
  }
  const std::string bold = "font-weight:bold;";
  B::Piece total = B::Text("Total", "c1", "text-align:left;margin-left:5.0pt;");
  // Goes as it stands into the td tag of the HTML; the workbook and document sinks do not read it.
  total.look.Attributes = "height=16";
  // The "100%" is a text here, while its neighbours are numbers. Dress turns it into the number 1
  // for the workbook, through the format of class c13.
  s.Row({std::move(total), B::Empty(), B::Empty(), B::Number(c[Total][U], "#,###,##0.0", "c8", bold),
         B::Number(c[Total][CA], "#,###,##0.0", "c8", bold), B::Text("100%", "c13", bold),
         B::Number(b.TariffRate, "#,##0.0000", "c11", bold), B::Number(v[Total][I], "#,###,##0.00", "c10", bold)},
        true);
  s.EmptyRow();
}

namespace {

// The style sheet writes the same blue as #0000FF, with red first; here blue is in the high byte.
constexpr std::int32_t kBlue = 0xFF0000;  // &HBBGGRR

// One class of the style sheet in a form that Dress can apply to a cell, for the exports that do
// not go through HTML.
struct ClassLook {
  const char* Class;
  double Size;
  bool Bold;
  bool Blue;
  ExportAlignment Alignment;
  // The number format the class gives a pasted cell; empty for texts.
  const char* Format;
};

// The classes of the clipboard HTML's style sheet.
constexpr ClassLook kClasses[] = {
    {"c1", 9, true, false, ExportAlignment::Left, ""},
    {"c2", 7, false, false, ExportAlignment::Right, ""},
    {"c3", 7, false, false, ExportAlignment::Right, ""},
    {"c4", 8, false, false, ExportAlignment::Left, ""},
    {"c5", 8, false, true, ExportAlignment::Right, ""},
    {"c6", 8, false, false, ExportAlignment::Left, ""},
    {"c7", 8, false, true, ExportAlignment::Right, "mm/dd/yyyy hh:mm"},
    {"c8", 8, false, true, ExportAlignment::Right, "#,###,##0.0"},
    {"c9", 8, false, true, ExportAlignment::Right, "0.0%"},
    {"c10", 8, false, true, ExportAlignment::Right, "#,###,##0.00"},
    {"c11", 8, false, true, ExportAlignment::Right, "#,###,##0.0000"},
    {"c12", 6, false, true, ExportAlignment::Right, "000,000,000.0"},
    {"c13", 6, false, true, ExportAlignment::Right, "0.0000%"},
};

// Null for a name not in the table, which includes the empty class of filler cells; Dress then
// leaves its defaults in place.
const ClassLook* FindClass(const std::string& name) {
  for (const ClassLook& c : kClasses)
    if (name == c.Class) return &c;
  return nullptr;
}

// A cell styled as its class and inline style have it; workbook formats
// replace the cell's own pattern.
void Dress(ExportCell& cell, const BillingHtmlLook& look, bool workbookFormats) {
  ExportCellStyle& s = cell.style;
  // Defaults for cells without a class. They are set first so that the class can replace them, and
  // the inline style after it can replace the class, as in a browser.
  s.FontName = "Arial";
  s.FontSize = 10;
  s.Alignment = ExportAlignment::Left;
  const ClassLook* c = FindClass(look.Class);
  if (c != nullptr) {
    s.FontSize = c->Size;
    s.Bold = c->Bold;
    s.Color = c->Blue ? kBlue : 0;
    s.Alignment = c->Alignment;
  }
  // Looks for these two declarations only, spelled without blanks. Other inline styles, such as
  // margins, have no effect on the cell.
  if (look.Style.find("font-weight:bold") != std::string::npos) s.Bold = true;
  if (look.Style.find("text-align:left") != std::string::npos) s.Alignment = ExportAlignment::Left;
  // The document stops here and keeps the patterns set in BillingSheetRows. So do cells whose
  // class has no number format, which keeps captions and names from being read as numbers further
  // down.
  if (!workbookFormats || c == nullptr || *c->Format == '\0') return;
  if (cell.kind == ExportCell::Kind::Text) {
    // A figure written as text ("100%") is a number once pasted.
    std::string text = cell.text;
    double scale = 1;
    // The sign is taken off before reading and made up for by the scale: "100%" is read as 100 and
    // stored as 1, which the percent format shows as 100% again.
    if (!text.empty() && text.back() == '%') {
      text.pop_back();
      scale = 100;
    }
    const std::optional<double> value = ReadLocaleNumber(text);
    // A text that does not read as a number stays a text, with the look already given to it.
    if (!value) return;
    // The new cell receives the style set above, so that only its pattern is left to fill in.
    cell = ExportCell::Number(*value / scale, s);
  }
  cell.style.Pattern = c->Format;
}

}  // namespace

// The same rows as the HTML, dressed with the number formats of the classes. A reading built with
// "000000.000" therefore ends up with the format of c12, "000,000,000.0".
ExportSheet Facility::BillingWorkbookSheet() const {
  ExportSheet sheet;
  sheet.Title = "Faturamento";
  BillingSheetRows(
      [&sheet](std::vector<ExportCell>& cells, std::array<BillingHtmlLook, kBillingSheetColumns>& looks, bool) {
        for (std::size_t k = 0; k < cells.size(); ++k) Dress(cells[k], looks[k], true);
        sheet.Rows.push_back(std::move(cells));
      });
  return sheet;
}

ExportSheet Facility::BillingDocumentSheet() const {
  ExportSheet sheet;
  sheet.Margins = {.Top = 20, .Right = 15, .Bottom = 20, .Left = 15};
  BillingSheetRows(
      [&sheet](std::vector<ExportCell>& cells, std::array<BillingHtmlLook, kBillingSheetColumns>& looks, bool) {
        for (std::size_t k = 0; k < cells.size(); ++k) {
          ExportCell& cell = cells[k];
          // False keeps each number's own pattern, since the document shows figures as they are
          // meant to be read and not as a pasted cell would.
          Dress(cell, looks[k], false);
          // The page keeps the blanks after a member's Id.
          const std::size_t id = looks[k].IdLength;
          if (cell.kind == ExportCell::Kind::Text && id != std::string::npos && id + 2 <= cell.text.size())
            cell.text.replace(id, 2, "\u00a0\u00a0");
        }
        sheet.Rows.push_back(std::move(cells));
      });
  return sheet;
}

// Builds the whole text in one string: the clipboard header, the style sheet, the rows, the
// closing tags, and last the length written back into the header. For file types 2 and 4 the
// numbers are written out by their patterns; for others they stay plain, and the formats in the
// style sheet are left to shape them.
std::string Facility::BillingReportHtml(std::int32_t FileType) const {
  const bool finished = FileType == 2 || FileType == 4;
  std::string text = kHeader;
  // An estimate to save regrowing, not a limit: 100 members reserve 72192 bytes, and a longer text
  // still fits.
  text.reserve(8192 + billing_.Members.size() * 640);
  text += kHead;
  // Rows are written as the cell model hands them over: a page of many
  // members never holds all its cells at once.
  BillingSheetRows([&](std::vector<ExportCell>& cells, std::array<BillingHtmlLook, kBillingSheetColumns>& looks,
                       bool blankBeforeEnd) {
    text += "<tr>";
    for (std::size_t k = 0; k < kBillingSheetColumns; ++k) {
      const ExportCell& cell = cells[k];
      const BillingHtmlLook& look = looks[k];
      text += "<td";
      if (!look.Attributes.empty()) text += " " + look.Attributes;
      if (!look.Class.empty()) text += " class=" + look.Class;
      if (!look.Style.empty()) text += " style='" + look.Style + "'";
      // An empty cell closes its own tag, so the rest of the loop, with its "</td>", has to be
      // skipped.
      if (cell.kind == ExportCell::Kind::Empty) {
        text += " />";
        continue;
      }
      text += ">";
      if (cell.kind == ExportCell::Kind::Number) {
        text += finished ? FormatNumberPattern(cell.number, cell.style.Pattern)
                        : FormatGeneralNumber(WithoutZeroSign(cell.number));
      } else if (cell.kind == ExportCell::Kind::Date) {
        text += ExportCellText(cell);
      } else {
        // Texts from the settings are escaped as they are placed; the
        // entity step below leaves the escapes as they are.
        const std::string shown = ExportCellText(cell);
        // The Id goes into a smaller span, and the two blanks after it become "&nbsp;" so that
        // HTML does not fold them into one. The name is taken from two characters past the Id,
        // since those blanks are already written. Both parts are escaped separately, because the
        // cut is measured on the unescaped text.
        if (look.IdLength != std::string::npos && look.IdLength + 2 <= shown.size()) {
          text += "<span style='font-size:6.0pt;'>" + ExportHtmlEscaped(shown.substr(0, look.IdLength)) +
                  "</span>&nbsp;&nbsp;" + ExportHtmlEscaped(shown.substr(look.IdLength + 2));
        } else {
          text += ExportHtmlEscaped(shown);
        }
      }
      text += "</td>";
    }
    text += blankBeforeEnd ? " </tr>" : "</tr>";
  });
  text += "</table>\r\n</body>\r\n</html>";
  // Has to come before the count, as replacing a character by an entity makes the text longer.
  EncodeHtmlEntities(text);
  // The length in characters: the text stays UTF-8, as it declares.
  std::size_t length = 0;
  // One step per character: one of two bytes in UTF-8 adds 1 to the length, not 2.
  for (std::string_view rest = text; !rest.empty(); ++length) rest.remove_prefix(FirstUtf8Char(rest).size());
  char digits[32];
  // Ten digits with leading zeros, so a length of 12345 is written as 0000012345. The replacement
  // below is as long as the zeros it covers, so the length just counted still holds.
  std::snprintf(digits, sizeof digits, "%010zu", length);
  const std::string field(digits);
  text.replace(kEndHtmlDigits, 10, field.substr(field.size() - 10));
  return text;
}

// A table for other programs to read: a header row and one row per member, with no summary and no
// totals. It is built apart from BillingSheetRows, and its numbers go without a pattern.
std::string Facility::BillingReportText(std::int32_t FileType) const {
  using namespace BillingKind;
  const FacilityBilling& b = billing_;
  ExportSheet sheet;
  sheet.Title = "Faturamento";
  // Matched to the cells of a row by position alone. A column added, removed or moved here needs
  // the same change in the row below, or the figures stand under the wrong captions.
  static const char* const kHeaders[20] = {"Id do medidor",
                                           "Grupo",
                                           "Identificação",
                                           "Fração da área comum",
                                           "Data da leitura anterior",
                                           "Data da leitura atual",
                                           "Leitura anterior [kWh]",
                                           "Leitura atual [kWh]",
                                           "Consumo distribuidora [kWh]",
                                           "Consumo geração [kWh]",
                                           "Consumo área comum distribuidora [kWh]",
                                           "Consumo área comum geração [kWh]",
                                           "Consumo total [kWh]",
                                           "Tarifa distribuidora [R$/kWh]",
                                           "Custo geração [R$/kWh]",
                                           "Custo parcela adicional [R$/kWh]",
                                           "Valor distribuidora [R$]",
                                           "Valor geração [R$]",
                                           "Valor parcela adicional [R$]",
                                           "Valor total [R$]"};
  std::vector<ExportCell> header;
  for (const char* h : kHeaders) header.push_back(ExportCell::Text(h));
  sheet.Rows.push_back(std::move(header));

  ExportCellStyle dateStyle;
  dateStyle.Pattern = DatePattern(" hh:mm:ss");
  // Both rates belong to the bill and not to a member, so they are taken once before the loop.
  const double generationRate = b.GenerationRate();
  const double additionalRate = b.AdditionalRate();
  for (const MemberBilling& m : b.Members) {
    const auto& mc = m.Consumption;
    // A member without a group, or with an index past the end of groups_, gets an empty cell
    // rather than none, which keeps the later columns in place.
    const std::string group = m.GroupIndex >= 0 && static_cast<std::size_t>(m.GroupIndex) < groups_.size()
                                  ? groups_[static_cast<std::size_t>(m.GroupIndex)].Identification
                                  : std::string();
    const double total = mc[Total][MemberScope::Total];
    // Twenty cells in the order of kHeaders. The additional value is worked out here from the
    // member's total consumption: 200 kWh at a rate of 0.05 give 10.00. The other values are taken
    // as the bill holds them.
    std::vector<ExportCell> row = {ExportCell::Text(m.Id),
                                   ExportCell::Text(group),
                                   ExportCell::Text(m.Identification),
                                   ExportCell::Number(m.IdealFraction),
                                   ExportCell::Date(m.PreviousDate, dateStyle),
                                   ExportCell::Date(m.CurrentDate, dateStyle),
                                   ExportCell::Number(m.PreviousReading),
                                   ExportCell::Number(m.CurrentReading),
                                   ExportCell::Number(mc[Distributor][MemberScope::Unit]),
                                   ExportCell::Number(mc[Generation][MemberScope::Unit]),
                                   ExportCell::Number(mc[Distributor][MemberScope::CommonArea]),
                                   ExportCell::Number(mc[Generation][MemberScope::CommonArea]),
                                   ExportCell::Number(total),
                                   ExportCell::Number(b.TariffRate),
                                   ExportCell::Number(generationRate),
                                   ExportCell::Number(additionalRate),
                                   ExportCell::Number(m.Value[Distributor][MemberScope::Total]),
                                   ExportCell::Number(m.Value[Generation][MemberScope::Total]),
                                   ExportCell::Number(total * additionalRate),
                                   ExportCell::Number(m.Value[Total][MemberScope::Total])};
    sheet.Rows.push_back(std::move(row));
  }
  // Only type 1 gives CSV; any other value falls to the TXT form, with the same rows.
  return FileType == 1 ? ExportCsvText(sheet) : ExportTxtText(sheet);
}

}  // namespace vexor
