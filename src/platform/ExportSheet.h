// A table to export, and its writers for the five export formats: text (0),
// ";"-separated text (1), web page (2), workbook (3) and document (4).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/LocaleInfo.h"

namespace vexor {

enum class ExportAlignment { General, Left, Center, Right };

struct ExportCellStyle {
  std::string FontName = "Arial";
  double FontSize = 10;
  bool Bold = false;
  // &HBBGGRR, red in the low byte.
  std::int32_t Color = 0;
  ExportAlignment Alignment = ExportAlignment::General;
  // A number pattern ("#,##0.0", "0.0%") for numbers, a date pattern
  // ("dd/mm/yyyy hh:nn") for day serials; empty for the general form.
  std::string Pattern;
  bool operator==(const ExportCellStyle&) const = default;
};

struct ExportCell {
  enum class Kind { Empty, Number, Date, Text };
  Kind kind = Kind::Empty;
  double number = 0;  // the value, or the day serial
  std::string text;   // UTF-8, possibly malformed when it came from outside
  ExportCellStyle style;

  static ExportCell Empty(ExportCellStyle style = {}) { return {Kind::Empty, 0, {}, std::move(style)}; }
  static ExportCell Number(double v, ExportCellStyle style = {}) { return {Kind::Number, v, {}, std::move(style)}; }
  static ExportCell Date(double serial, ExportCellStyle style = {}) {
    return {Kind::Date, serial, {}, std::move(style)};
  }
  static ExportCell Text(std::string t, ExportCellStyle style = {}) {
    return {Kind::Text, 0, std::move(t), std::move(style)};
  }
};

// The page of a document, in millimetres.
struct ExportPageMargins {
  double Top = 25;
  double Right = 15;
  double Bottom = 25;
  double Left = 25;
};

struct ExportSheet {
  std::string Title;  // the sheet's and the page's name
  std::vector<std::vector<ExportCell>> Rows;
  ExportPageMargins Margins;  // of the document (.docx)
};

struct ExportStatus {
  std::int32_t Status = 0;  // 0 written
  std::string Text;         // what went wrong, for the user
  bool ok() const { return Status == 0; }
};

// The message of a target that could not be written or replaced.
inline constexpr std::string_view kExportTargetFailed =
    "O arquivo de destino não pôde ser atualizado. Por favor, certifique-se de que ele não esteja sendo utilizado "
    "por outro aplicativo.";

// Invalid UTF-8 becomes U+FFFD; characters that XML cannot carry (controls
// other than tab, line feed and carriage return, U+FFFE, U+FFFF) are dropped.
std::string CleanExportText(std::string_view text);

// A text made safe to stand inside HTML or XML: "&", "<", ">" and both
// quotes as entities.
std::string ExportHtmlEscaped(std::string_view text);

// What a cell shows: the number or date after its pattern, the cleaned text,
// or nothing.
std::string ExportCellText(const ExportCell& cell, const LocaleInfo& locale = CurrentLocale());

// The file contents of the text formats (the .csv and .txt in Windows-1252,
// lines ending in CR LF; the .htm in UTF-8).
std::string ExportTxtText(const ExportSheet& sheet, const LocaleInfo& locale = CurrentLocale());
std::string ExportCsvText(const ExportSheet& sheet, const LocaleInfo& locale = CurrentLocale());
std::string ExportHtmText(const ExportSheet& sheet, const LocaleInfo& locale = CurrentLocale());

// A number or date pattern as a workbook format code.
std::string ExportFormatCode(const ExportCell& cell);
// Column widths of the workbook, in character units, from the widest shown text.
std::vector<double> ExportColumnWidths(const ExportSheet& sheet, const LocaleInfo& locale = CurrentLocale());

// Each writes a temporary file beside `file` and renames it over `file` when
// complete (mode 0644); on failure `file` is as it was.
ExportStatus WriteExportTxt(const ExportSheet& sheet, const std::filesystem::path& file,
                            const LocaleInfo& locale = CurrentLocale());
ExportStatus WriteExportCsv(const ExportSheet& sheet, const std::filesystem::path& file,
                            const LocaleInfo& locale = CurrentLocale());
ExportStatus WriteExportHtm(const ExportSheet& sheet, const std::filesystem::path& file,
                            const LocaleInfo& locale = CurrentLocale());
ExportStatus WriteExportXlsx(const ExportSheet& sheet, const std::filesystem::path& file,
                             const LocaleInfo& locale = CurrentLocale());
ExportStatus WriteExportDocx(const ExportSheet& sheet, const std::filesystem::path& file,
                             const LocaleInfo& locale = CurrentLocale());
// By format code 0 to 4; another code fails.
ExportStatus WriteExportSheet(const ExportSheet& sheet, const std::filesystem::path& file, std::int32_t formatCode,
                              const LocaleInfo& locale = CurrentLocale());

}  // namespace vexor
