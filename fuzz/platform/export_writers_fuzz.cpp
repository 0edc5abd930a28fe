// Cells of any bytes: the ";" text must read back row by row and cell by
// cell, and the web page must carry no tag that came from a cell.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/CodePage.h"
#include "platform/ExportSheet.h"

namespace {

constexpr std::size_t kColumns = 3;

// An RFC 4180 reader with ";" between fields and CR LF after each row.
std::vector<std::vector<std::string>> ReadCsv(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '"') {
      ++i;
      while (true) {
        if (i >= text.size()) std::abort();  // an unclosed quote
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
    } else {
      while (i < text.size() && text[i] != ';' && text[i] != '\r') {
        if (text[i] == '"' || text[i] == '\n') std::abort();  // unquoted special
        field += text[i++];
      }
    }
    if (i < text.size() && text[i] == ';') {
      row.push_back(std::move(field));
      field.clear();
      ++i;
    } else if (text.substr(i, 2) == "\r\n") {
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
      i += 2;
    } else {
      std::abort();
    }
  }
  return rows;
}

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // NUL bytes separate the cells; three to a row.
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  vexor::ExportSheet sheet;
  std::size_t from = 0;
  while (from <= all.size()) {
    std::size_t end = all.find('\0', from);
    if (end == std::string_view::npos) end = all.size();
    if (sheet.Rows.empty() || sheet.Rows.back().size() == kColumns) sheet.Rows.emplace_back();
    sheet.Rows.back().push_back(vexor::ExportCell::Text(std::string(all.substr(from, end - from))));
    from = end + 1;
  }

  const auto rows = ReadCsv(vexor::ExportCsvText(sheet));
  if (rows.size() != sheet.Rows.size()) std::abort();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].size() != sheet.Rows[r].size()) std::abort();
    for (std::size_t k = 0; k < rows[r].size(); ++k) {
      std::string shown = vexor::CleanExportText(sheet.Rows[r][k].text);
      if (!shown.empty() && std::string_view("=+-@\t\r").find(shown.front()) != std::string_view::npos)
        shown.insert(shown.begin(), '\'');
      if (rows[r][k] != vexor::Utf8ToWin1252(shown)) std::abort();
    }
  }

  // Every "<" of the page is one of its own: the frame's eleven, two per row
  // and two per cell.
  const std::string page = vexor::ExportHtmText(sheet);
  std::size_t cells = 0;
  for (const auto& row : sheet.Rows) cells += row.size();
  if (Count(page, "<") != 11 + 2 * sheet.Rows.size() + 2 * cells) std::abort();
  if (Count(page, "<td ") != cells) std::abort();
  return 0;
}
