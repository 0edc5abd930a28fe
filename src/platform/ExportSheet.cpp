/*
 * Renders a table of styled cells into five export formats and puts the result on disk. The text,
 * CSV and web page contents are built whole in memory, the document as XML parts zipped with
 * minizip, and the workbook through libxlsxwriter. ExportCellText decides what a cell shows,
 * except in the workbook, which stores the numbers and dates themselves beside a format code. Each
 * writer reaches the disk through WriteWith, whose callback fills a temporary path and answers
 * whether it succeeded, so a callback has to report every failed step, closing included.
 */
#include "platform/ExportSheet.h"

#include <minizip/zip.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <tuple>

#include "common/CodePage.h"
#include "common/CoerceTexts.h"
#include "common/LocaleFormat.h"
#include "platform/AtomicFile.h"

namespace vexor {
namespace {

constexpr mode_t kExportMode = 0644;

// The longest shown text a workbook cell takes, in bytes as its writer counts.
constexpr std::size_t kMaxCellBytes = 32767;
// The worksheet limits of the .xlsx format. WriteExportXlsx refuses a larger table before it makes
// a file, rather than cutting it.
constexpr std::size_t kMaxRows = 1048576;
constexpr std::size_t kMaxColumns = 16384;

// Text that a spreadsheet would take for a formula (or that hides its start).
bool StartsLikeFormula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// Goes byte by byte, which suits UTF-8: the bytes of a multibyte character are all 0x80 or above
// and cannot equal one of the five. Malformed input passes through as it is, so text from a cell
// goes through CleanExportText first.
std::string XmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Swaps the byte order, as the stored colour has red lowest and HTML and Word want it first:
// 0x336699 gives "996633". Anything above the low 24 bits is dropped.
std::string HexColour(std::int32_t color) {
  const auto c = static_cast<std::uint32_t>(color);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return buf;
}

// The same words serve CSS text-align and Word's w:jc. General has no word and gives an empty
// view, so CellAlignment handles it before calling.
std::string_view AlignmentName(ExportAlignment a) {
  switch (a) {
    case ExportAlignment::Left: return "left";
    case ExportAlignment::Center: return "center";
    case ExportAlignment::Right: return "right";
    case ExportAlignment::General: break;
  }
  return {};
}

// A shown number or date aligns right unless its style says otherwise.
std::string_view CellAlignment(const ExportCell& cell) {
  if (cell.style.Alignment != ExportAlignment::General) return AlignmentName(cell.style.Alignment);
  return cell.kind == ExportCell::Kind::Number || cell.kind == ExportCell::Kind::Date ? "right" : "left";
}

// The UTF-8 prefix of at most `bytes` bytes that ends on a character's end.
std::string_view Utf8Prefix(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  // text[end] is the first byte left out. While it is a continuation byte the cut lies inside a
  // character, so it moves back to the lead byte: "aé" (61 C3 A9) cut at 2 gives "a".
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Rows may differ in length, and the longest one sets the count. A sheet without rows gives 0.
std::size_t ColumnCount(const ExportSheet& sheet) {
  std::size_t n = 0;
  for (const auto& row : sheet.Rows) n = std::max(n, row.size());
  return n;
}

std::string Delimited(const ExportSheet& sheet, const LocaleInfo& locale, bool csv) {
  std::string out;
  for (const auto& row : sheet.Rows) {
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (k > 0) out += csv ? ';' : '\t';
      std::string text = ExportCellText(row[k], locale);
      // Only Text cells get the apostrophe, so a number shown as "-5" stays a number while the
      // text "=1+1" becomes "'=1+1". It is added before the steps below, so in a .csv it lands
      // inside the quotes and in a .txt a leading tab is still seen.
      if (row[k].kind == ExportCell::Kind::Text && StartsLikeFormula(text)) text.insert(text.begin(), '\'');
      if (csv) {
        // A field is quoted only when it holds the separator, a quote or a line break, and inner
        // quotes are doubled: a;b"c becomes "a;b""c".
        if (text.find_first_of(";\"\r\n") != std::string::npos) {
          std::string quoted = "\"";
          for (char c : text) {
            if (c == '"') quoted += '"';
            quoted += c;
          }
          text = quoted + '"';
        }
      } else {
        // The tab-separated form has no quoting, so a tab or line break inside a cell would shift
        // columns or split the row.
        for (char& c : text)
          if (c == '\t' || c == '\r' || c == '\n') c = ' ';
      }
      out += text;
    }
    out += "\r\n";
  }
  return Utf8ToWin1252(out);
}

ExportStatus Failed() { return {1, std::string(kExportTargetFailed)}; }

ExportStatus WriteWith(const std::filesystem::path& file,
                       const std::function<bool(const std::filesystem::path&)>& writer) {
  // A folder in the target's place stays; the rename over it would fail anyway.
  std::error_code ec;
  // The error_code overload answers false for a missing target instead of throwing, so a new file
  // goes on to the writer.
  if (std::filesystem::is_directory(file, ec)) return Failed();
  return WriteFileAtomicallyWith(file, writer, kExportMode) ? ExportStatus{} : Failed();
}

ExportStatus WriteText(const std::filesystem::path& file, const std::string& data) {
  return WriteWith(file, [&](const std::filesystem::path& tmp) {
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr) return false;
    // A short write still goes on to fclose, which comes first in the return so that the file is
    // closed either way. Its result counts because buffered bytes may reach the disk only there.
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return (std::fclose(f) == 0) && ok;
  });
}

// Characters of a pattern's text around its placeholders, quoted for a
// workbook format code.
void AppendLiteral(std::string& code, char c) {
  // These characters stand for themselves in a format code. Others get a backslash, or a literal
  // "d" or "h" would be read as a day or an hour.
  if (std::string_view(" ()-+$/:").find(c) != std::string_view::npos) {
    code += c;
  } else {
    code += '\\';
    code += c;
  }
}

// A worksheet name holds at most 31 characters, counted here as characters and not bytes, and may
// not contain []:*?/\. Each such character becomes a space, so "Vendas 01/02" gives "Vendas 01
// 02".
std::string SheetName(std::string_view title) {
  std::string name;
  std::size_t chars = 0;
  const std::string clean = CleanExportText(title);
  for (std::string_view c : Utf8Chars(clean)) {
    if (chars == 31) break;
    if (c.size() == 1 && std::string_view("[]:*?/\\'\t\r\n").find(c[0]) != std::string_view::npos) {
      name += ' ';
    } else {
      name += c;
    }
    ++chars;
  }
  // An empty result tells WriteExportXlsx to let the library pick a name.
  if (name.find_first_not_of(' ') == std::string::npos) return {};
  return name;
}

bool ZipEntry(zipFile zip, const char* name, const std::string& data) {
  zip_fileinfo info{};
  if (zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) !=
      ZIP_OK)
    return false;
  // Empty data makes an empty entry without a write call. The entry is closed even after a failed
  // write, and the close must succeed too because it finishes the compressed stream.
  bool ok = data.empty() || zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) == ZIP_OK;
  ok = (zipCloseFileInZip(zip) == ZIP_OK) && ok;
  return ok;
}

// Builds one Word run from the cell's style and the given text; the cell's own text and kind are
// not read, which lets the title pass a bare styled cell. The w:rPr children stand in the order
// the schema sets, so a new property has to go in at its place.
std::string DocxRun(const ExportCell& cell, const std::string& text) {
  const ExportCellStyle& s = cell.style;
  const std::string face = XmlEscaped(CleanExportText(s.FontName));
  std::string run = "<w:r><w:rPr><w:rFonts w:ascii=\"" + face + "\" w:hAnsi=\"" + face + "\" w:cs=\"" + face + "\"/>";
  if (s.Bold) run += "<w:b/>";
  run += "<w:color w:val=\"" + HexColour(s.Color) + "\"/>";
  // Word counts font sizes in half points: 10.5 becomes 21. The clamp keeps zero, negative and
  // huge sizes within what Word takes.
  const long halfPoints = std::lround(std::clamp(s.FontSize, 1.0, 1638.0) * 2);
  run += "<w:sz w:val=\"" + std::to_string(halfPoints) + "\"/></w:rPr>";
  std::string piece;
  // Tabs and line breaks are elements of their own in a run, so the text gathered so far is
  // written before each. "a\tb" gives a w:t, a w:tab and a second w:t. xml:space keeps the spaces
  // at a piece's ends.
  const auto flush = [&] {
    if (!piece.empty()) run += "<w:t xml:space=\"preserve\">" + XmlEscaped(piece) + "</w:t>";
    piece.clear();
  };
  for (char c : text) {
    if (c == '\n') {
      flush();
      run += "<w:br/>";
    } else if (c == '\t') {
      flush();
      run += "<w:tab/>";
    } else if (c != '\r') {
      // A carriage return is dropped, so CR LF makes one break and not two.
      piece += c;
    }
  }
  flush();
  return run + "</w:r>";
}

// Millimetres to twentieths of a point.
int Twips(double mm) { return static_cast<int>(std::lround(mm * 1440.0 / 25.4)); }

}  // namespace

// Decodes each character from its lead byte and copies it only if the whole sequence is valid.
// Lead bytes 0x80 to 0xC1 and above 0xF4 leave len at 0, which counts as invalid.
std::string CleanExportText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    char32_t cp = 0;
    if (b < 0x80) {
      len = 1, cp = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      len = 2, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3, cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4, cp = b & 0x07;
    }
    // The length is checked before any following byte is read, so a sequence cut off at the end of
    // the text is invalid and not read past.
    bool ok = len > 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // The least code point each length may encode, indexed by length; a lower one is an overlong
    // form. E0 80 AF decodes to 0x2F, below the 0x800 that three bytes need, and is rejected.
    // Surrogates and values above 0x10FFFF are rejected too.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      // U+FFFD in UTF-8. Only one byte is skipped, so decoding resumes at the next one and a good
      // character after a broken sequence survives: C3 followed by "A" gives U+FFFD and "A".
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    const bool forbidden = (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0xFFFE || cp == 0xFFFF;
    if (!forbidden) out.append(s.substr(i, len));
    i += len;
  }
  return out;
}

std::string ExportHtmlEscaped(std::string_view text) { return XmlEscaped(text); }

std::string ExportCellText(const ExportCell& cell, const LocaleInfo& locale) {
  switch (cell.kind) {
    case ExportCell::Kind::Empty: return {};
    case ExportCell::Kind::Text: return CleanExportText(cell.text);
    case ExportCell::Kind::Number:
      return cell.style.Pattern.empty() ? FormatGeneralNumber(WithoutZeroSign(cell.number), locale)
                                        : FormatNumberPattern(cell.number, cell.style.Pattern, locale);
    case ExportCell::Kind::Date:
      // Such a serial never reaches the date formatters. ExportColumnWidths tests the same bound
      // before using its own reader, so the two must change together.
      if (!std::isfinite(cell.number) || std::fabs(cell.number) > 2958465.0) return "-";
      return cell.style.Pattern.empty() ? FormatGeneralDate(cell.number, locale)
                                        : FormatDatePattern(cell.number, cell.style.Pattern, locale);
  }
  return {};
}

std::string ExportTxtText(const ExportSheet& sheet, const LocaleInfo& locale) {
  return Delimited(sheet, locale, false);
}

std::string ExportCsvText(const ExportSheet& sheet, const LocaleInfo& locale) { return Delimited(sheet, locale, true); }

std::string ExportHtmText(const ExportSheet& sheet, const LocaleInfo& locale) {
  const auto escaped = [](std::string_view text) {
    // The order matters: escaping after the entity step would turn the "&" of an entity into
    // "&amp;".
    std::string out = XmlEscaped(CleanExportText(text));
    EncodeHtmlEntities(out);
    return out;
  };
  std::string out =
      "<html>\r\n<head>\r\n<meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">\r\n<title>" +
      escaped(sheet.Title) + "</title>\r\n</head>\r\n<body>\r\n<table border=0 cellpadding=0 cellspacing=0>\r\n";
  for (const auto& row : sheet.Rows) {
    out += "<tr>";
    for (const ExportCell& cell : row) {
      const ExportCellStyle& s = cell.style;
      char size[32];
      std::snprintf(size, sizeof size, "%.1f", s.FontSize);
      out += "<td style=\"font-family:" + escaped(s.FontName) + ";font-size:" + size + "pt;";
      if (s.Bold) out += "font-weight:bold;";
      out += "color:#" + HexColour(s.Color) + ";text-align:" + std::string(CellAlignment(cell)) + "\">";
      out += escaped(ExportCellText(cell, locale));
      out += "</td>";
    }
    out += "</tr>\r\n";
  }
  out += "</table>\r\n</body>\r\n</html>\r\n";
  return out;
}

// Translates a cell's pattern for the workbook. A number's placeholders pass unchanged and other
// characters become literals: "0 kg" gives "0 \k\g". An empty number pattern, a Text or an Empty
// cell gives an empty code, for which lookUp sets no number format.
std::string ExportFormatCode(const ExportCell& cell) {
  std::string code;
  const std::string& p = cell.style.Pattern;
  if (cell.kind == ExportCell::Kind::Number) {
    for (char c : p) {
      if (std::string_view("0#,.%").find(c) != std::string_view::npos)
        code += c;
      else
        AppendLiteral(code, c);
    }
    return code;
  }
  if (cell.kind != ExportCell::Kind::Date) return code;
  // Without a code the workbook would show the bare serial, so a date always gets one.
  if (p.empty()) return "dd/mm/yyyy hh:mm";
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    // A backslash makes the next character literal, and the extra step of i keeps it from being
    // read as a placeholder. A lone backslash at the end is itself a literal.
    if (c == '\\' && i + 1 < p.size()) {
      AppendLiteral(code, p[++i]);
    } else if (c == 'n' || c == 'N') {
      // Minutes are "n" in a pattern but "m" in a workbook, which tells them from months by the
      // hours or seconds beside them: "dd/mm/yyyy hh:nn" gives "dd/mm/yyyy hh:mm".
      code += 'm';
    } else if (std::string_view("dmyhsDMYHS").find(c) != std::string_view::npos) {
      code += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else {
      AppendLiteral(code, c);
    }
  }
  return code;
}

// Measures shown texts cell by cell, except for patterned numbers, which the first pass only
// collects and the loop at the end measures. A column without any shown text keeps width 0.
std::vector<double> ExportColumnWidths(const ExportSheet& sheet, const LocaleInfo& locale) {
  std::vector<double> widths(ColumnCount(sheet), 0.0);
  const auto widen = [&](std::size_t column, const ExportCellStyle& style, std::string_view shown) {
    // The widest line of the shown text, scaled from the sheet's 11-point
    // character width; bold runs wider.
    double widest = 0;
    // Counts the characters of the current line and starts again at each line feed, so a cell of
    // several lines is as wide as its longest.
    std::size_t chars = 0;
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (std::all_of(shown.begin(), shown.end(), ascii)) {
      // Each byte a character (most shown texts).
      for (const char c : shown) {
        if (c == '\n') {
          chars = 0;
          continue;
        }
        widest = std::max(widest, static_cast<double>(++chars));
      }
    } else {
      for (std::string_view c : Utf8Chars(shown)) {
        if (c == "\n") {
          chars = 0;
          continue;
        }
        widest = std::max(widest, static_cast<double>(++chars));
      }
    }
    // Ten characters in 22-point bold scale by 22 / 11 * 1.1 = 2.2, and with 2 units of margin
    // give 24. The result stops at 255, the widest column a workbook allows.
    const double scale = std::clamp(style.FontSize, 1.0, 409.0) / 11.0 * (style.Bold ? 1.1 : 1.0);
    widths[column] = std::max(widths[column], std::min(255.0, widest * scale + 2.0));
  };
  // Patterned numbers are many: per column and style only the largest
  // magnitude is written, with every optional decimal; no other value of the
  // same pattern outgrows it.
  struct Widest {
    // Points at the style inside the sheet's own cell, which stays put for the whole call.
    const ExportCellStyle* style;
    double magnitude;
    bool negative;
  };
  std::vector<std::vector<Widest>> numbers(widths.size());
  // Dates are many too: each column's last date pattern is read once.
  struct Dates {
    std::string pattern;
    std::optional<DateTextPattern> reader;
  };
  std::vector<Dates> dates(widths.size());
  std::string shown;
  for (const auto& row : sheet.Rows) {
    for (std::size_t k = 0; k < row.size(); ++k) {
      const ExportCell& cell = row[k];
      if (cell.kind == ExportCell::Kind::Date && !cell.style.Pattern.empty() && std::isfinite(cell.number) &&
          std::fabs(cell.number) <= 2958465.0) {
        Dates& d = dates[k];
        // The reader is built again only when the pattern differs from that of the column's
        // previous date.
        if (!d.reader || d.pattern != cell.style.Pattern) {
          d.pattern = cell.style.Pattern;
          d.reader.emplace(d.pattern, locale);
        }
        // AppendTo adds to the buffer, so it is emptied first; reusing it spares an allocation per
        // date.
        shown.clear();
        d.reader->AppendTo(shown, cell.number);
        widen(k, cell.style, shown);
        continue;
      }
      // The general form is widest for no particular value.
      if (cell.kind != ExportCell::Kind::Number || cell.style.Pattern.empty() || !std::isfinite(cell.number)) {
        if (cell.kind != ExportCell::Kind::Empty) widen(k, cell.style, ExportCellText(cell, locale));
        continue;
      }
      auto& list = numbers[k];
      // Compared by value, so cells with equal styles share one entry wherever their style objects
      // lie.
      auto it = std::find_if(list.begin(), list.end(), [&](const Widest& w) { return *w.style == cell.style; });
      if (it == list.end()) it = list.insert(list.end(), Widest{&cell.style, 0, false});
      // Magnitude and sign are kept apart, so 1000 and -3 are measured as -1000: at worst a sign
      // too wide.
      it->magnitude = std::max(it->magnitude, std::fabs(cell.number));
      it->negative = it->negative || cell.number < 0;
    }
  }
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    for (const Widest& w : numbers[k]) {
      std::string pattern = w.style->Pattern;
      const std::size_t point = pattern.find('.');
      // Optional decimals are made fixed, since the largest value may show fewer than a smaller
      // one. With "0.##" 10 needs no decimals but 9.25 needs two, so 10 is measured under "0.00".
      // The "#" before the point stay.
      if (point != std::string::npos)
        std::replace(pattern.begin() + static_cast<std::ptrdiff_t>(point), pattern.end(), '#', '0');
      const double value = w.negative ? -w.magnitude : w.magnitude;
      widen(k, *w.style, FormatNumberPattern(value, pattern, locale));
    }
  }
  return widths;
}

ExportStatus WriteExportTxt(const ExportSheet& sheet, const std::filesystem::path& file, const LocaleInfo& locale) {
  return WriteText(file, ExportTxtText(sheet, locale));
}

ExportStatus WriteExportCsv(const ExportSheet& sheet, const std::filesystem::path& file, const LocaleInfo& locale) {
  return WriteText(file, ExportCsvText(sheet, locale));
}

ExportStatus WriteExportHtm(const ExportSheet& sheet, const std::filesystem::path& file, const LocaleInfo& locale) {
  return WriteText(file, ExportHtmText(sheet, locale));
}

ExportStatus WriteExportXlsx(const ExportSheet& sheet, const std::filesystem::path& file, const LocaleInfo& locale) {
  if (sheet.Rows.size() > kMaxRows || ColumnCount(sheet) > kMaxColumns) return Failed();
  return WriteWith(file, [&](const std::filesystem::path& tmp) {
    lxw_workbook* book = workbook_new(tmp.c_str());
    if (book == nullptr) return false;
    const std::string name = SheetName(sheet.Title);
    lxw_worksheet* ws = workbook_add_worksheet(book, name.empty() ? nullptr : name.c_str());
    // If the library refuses the title as a name, the sheet gets the default name. If that fails
    // as well, ok is false, the loops are skipped and the book is still closed.
    if (ws == nullptr) ws = workbook_add_worksheet(book, nullptr);
    bool ok = ws != nullptr;
    using Key = std::tuple<std::string, double, bool, std::int32_t, int, std::string>;
    // One workbook format for each distinct look, not one per cell. The formats belong to the book
    // and are freed when it closes, so the map only borrows them.
    std::map<Key, lxw_format*> formats;
    const auto lookUp = [&](const ExportCell& cell) {
      const ExportCellStyle& s = cell.style;
      const std::string code = ExportFormatCode(cell);
      const Key key{s.FontName, s.FontSize, s.Bold, s.Color, static_cast<int>(s.Alignment), code};
      auto it = formats.find(key);
      if (it != formats.end()) return it->second;
      lxw_format* f = workbook_add_format(book);
      const std::string face = CleanExportText(s.FontName);
      format_set_font_name(f, face.c_str());
      format_set_font_size(f, std::clamp(s.FontSize, 1.0, 409.0));
      if (s.Bold) format_set_bold(f);
      const auto c = static_cast<std::uint32_t>(s.Color);
      // The library wants red in the high byte: 0x0000FF becomes 0xFF0000. It reads a plain 0 as
      // no colour set, so black goes in as its own constant.
      const lxw_color_t rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
      format_set_font_color(f, rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb);
      if (s.Alignment == ExportAlignment::Left) format_set_align(f, LXW_ALIGN_LEFT);
      if (s.Alignment == ExportAlignment::Center) format_set_align(f, LXW_ALIGN_CENTER);
      if (s.Alignment == ExportAlignment::Right) format_set_align(f, LXW_ALIGN_RIGHT);
      if (!code.empty()) format_set_num_format(f, code.c_str());
      formats.emplace(key, f);
      return f;
    };
    // A column's cells mostly share a style: skip the lookup for a repeat.
    struct Last {
      const ExportCell* cell = nullptr;
      lxw_format* format = nullptr;
    };
    std::vector<Last> last(ColumnCount(sheet));
    const auto formatOf = [&](const ExportCell& cell, std::size_t column) {
      Last& l = last[column];
      // The kind is compared as well as the style, because the format code depends on both: one
      // style used for a number and a date needs two formats.
      if (l.cell != nullptr && l.cell->kind == cell.kind && l.cell->style == cell.style) return l.format;
      l.cell = &cell;
      l.format = lookUp(cell);
      return l.format;
    };
    for (std::size_t r = 0; ok && r < sheet.Rows.size(); ++r) {
      const auto& row = sheet.Rows[r];
      for (std::size_t k = 0; ok && k < row.size(); ++k) {
        const ExportCell& cell = row[k];
        const auto rr = static_cast<lxw_row_t>(r);
        const auto cc = static_cast<lxw_col_t>(k);
        lxw_error e = LXW_NO_ERROR;
        switch (cell.kind) {
          case ExportCell::Kind::Empty: break;
          case ExportCell::Kind::Number:
          case ExportCell::Kind::Date:
            // A workbook cannot show a date before serial 0, so that and any value that is not
            // finite become the text "-". Its format is looked up as a Text cell's, without a
            // number code. It goes to lookUp directly because formatOf keeps the address of its
            // cell, and this one is a temporary.
            if (std::isfinite(cell.number) && (cell.kind == ExportCell::Kind::Number || cell.number >= 0))
              e = worksheet_write_number(ws, rr, cc, WithoutZeroSign(cell.number), formatOf(cell, k));
            else
              e = worksheet_write_string(ws, rr, cc, "-", lookUp(ExportCell::Text("", cell.style)));
            break;
          case ExportCell::Kind::Text: {
            // Utf8Prefix returns a view into the cleaned temporary, so it is copied into a string
            // within the same statement.
            const std::string text(Utf8Prefix(CleanExportText(cell.text), kMaxCellBytes));
            // Written as a string, "=1+1" stays text and needs no apostrophe as in Delimited. An
            // empty text writes no cell.
            if (!text.empty()) e = worksheet_write_string(ws, rr, cc, text.c_str(), formatOf(cell, k));
            break;
          }
        }
        ok = e == LXW_NO_ERROR;
      }
    }
    const std::vector<double> widths = ExportColumnWidths(sheet, locale);
    for (std::size_t k = 0; ok && k < widths.size(); ++k)
      ok = worksheet_set_column(ws, static_cast<lxw_col_t>(k), static_cast<lxw_col_t>(k), widths[k], nullptr) ==
           LXW_NO_ERROR;
    // Closing frees the workbook whatever happened before.
    return (workbook_close(book) == LXW_NO_ERROR) && ok;
  });
}

ExportStatus WriteExportDocx(const ExportSheet& sheet, const std::filesystem::path& file, const LocaleInfo& locale) {
  const std::size_t columns = ColumnCount(sheet);
  const std::vector<double> widths = ExportColumnWidths(sheet, locale);
  std::string body;
  if (!sheet.Title.empty()) {
    ExportCellStyle titleStyle;
    titleStyle.Bold = true;
    titleStyle.FontSize = 12;
    body += "<w:p>" + DocxRun(ExportCell::Text("", titleStyle), CleanExportText(sheet.Title)) + "</w:p>";
  }
  // Without columns the whole table is left out, and the document holds only the title, if there
  // is one.
  if (columns > 0) {
    body += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid>";
    // A character unit counts as 120 twentieths of a point, so a width of 10 gives 1200, or 60
    // points. The cell widths below use the same factor and must agree with this grid.
    for (double w : widths) body += "<w:gridCol w:w=\"" + std::to_string(std::lround(w * 120)) + "\"/>";
    body += "</w:tblGrid>";
    for (const auto& row : sheet.Rows) {
      body += "<w:tr>";
      for (std::size_t k = 0; k < columns; ++k) {
        body += "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(std::lround(widths[k] * 120)) +
                "\" w:type=\"dxa\"/></w:tcPr><w:p>";
        // A short row is filled up to the full column count. The paragraph is written even for a
        // missing cell, since Word requires one in every table cell.
        if (k < row.size()) {
          body += "<w:pPr><w:jc w:val=\"" + std::string(CellAlignment(row[k])) + "\"/></w:pPr>";
          const std::string text = ExportCellText(row[k], locale);
          if (!text.empty()) body += DocxRun(row[k], text);
        }
        body += "</w:p></w:tc>";
      }
      body += "</w:tr>";
    }
    // Word expects a paragraph after a table that ends the body.
    body += "</w:tbl><w:p/>";
  }
  // A4 portrait with the sheet's margins.
  const ExportPageMargins& m = sheet.Margins;
  // The section properties must be the last element of the body. A margin of 25 mm becomes 25 *
  // 1440 / 25.4, rounded to 1417.
  body += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"" + std::to_string(Twips(m.Top)) +
          "\" w:right=\"" + std::to_string(Twips(m.Right)) + "\" w:bottom=\"" + std::to_string(Twips(m.Bottom)) +
          "\" w:left=\"" + std::to_string(Twips(m.Left)) +
          "\" w:header=\"709\" w:footer=\"709\" w:gutter=\"0\"/></w:sectPr>";
  const std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
      body + "</w:body></w:document>";
  // The part name here, the relationship's target below and the zip entry's name must all point to
  // word/document.xml, or Word will not find the text.
  const std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
  const std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/></Relationships>";
  return WriteWith(file, [&](const std::filesystem::path& tmp) {
    zipFile zip = zipOpen64(tmp.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) return false;
    bool ok = ZipEntry(zip, "[Content_Types].xml", types);
    ok = ok && ZipEntry(zip, "_rels/.rels", rels);
    ok = ok && ZipEntry(zip, "word/document.xml", document);
    // Closing writes the zip's central directory and frees the handle, so it runs even when an
    // entry failed.
    ok = (zipClose(zip, nullptr) == ZIP_OK) && ok;
    return ok;
  });
}

ExportStatus WriteExportSheet(const ExportSheet& sheet, const std::filesystem::path& file, std::int32_t formatCode,
                              const LocaleInfo& locale) {
  switch (formatCode) {
    case 0: return WriteExportTxt(sheet, file, locale);
    case 1: return WriteExportCsv(sheet, file, locale);
    case 2: return WriteExportHtm(sheet, file, locale);
    case 3: return WriteExportXlsx(sheet, file, locale);
    case 4: return WriteExportDocx(sheet, file, locale);
    // An unknown code is refused before anything touches the disk.
    default: return {1, "Formato de exportação desconhecido."};
  }
}

}  // namespace vexor
