/*
 * Turns export choices into a positional array and back, and hands a finished sheet to the
 * workbook or text writer. BuildExportationOptions and ReadExportationOptions both walk kOrder and
 * skip undeclared bits, so an element's position depends on the declared mask and both must get
 * the same one. The boxes are all Booleans, so a swap between two of them would pass the type
 * checks unnoticed.
 */
#include "reports/IExportation_.h"

#include <array>

#include "platform/ExportSheet.h"
#include "platform/moduleFileIO.h"

namespace vexor {

namespace {

// The order of the array's elements.
constexpr std::array<std::int32_t, 5> kOrder = {ExportationOption::MergeDateTime, ExportationOption::StartEnd,
                                                ExportationOption::Linearise, ExportationOption::InsertMissing,
                                                ExportationOption::Interval};

// The box field of a bit other than Interval.
bool ExportationChoice::*BoxOf(std::int32_t bit) {
  switch (bit) {
    case ExportationOption::MergeDateTime: return &ExportationChoice::MergeDateTime;
    case ExportationOption::StartEnd: return &ExportationChoice::StartEnd;
    case ExportationOption::Linearise: return &ExportationChoice::Linearise;
    // InsertMissing shares the default, so a new box bit added to kOrder needs its own case or it
    // lands in this field.
    default: return &ExportationChoice::InsertMissing;
  }
}

}  // namespace

// Declaring 2, 16 and 32 gives three elements, with Linearise at index 1 and the minutes at index
// 2; bit 1 adds nothing because kOrder lacks it.
ExportationOptions BuildExportationOptions(std::int32_t declared, const ExportationChoice& choice) {
  ExportationOptions options;
  for (std::int32_t bit : kOrder) {
    if ((declared & bit) == 0) continue;
    if (bit == ExportationOption::Interval) {
      options.emplace_back(choice.Interval);
    } else {
      options.emplace_back(choice.*BoxOf(bit));
    }
  }
  return options;
}

std::optional<ExportationChoice> ReadExportationOptions(std::int32_t declared, const ExportationOptions& options) {
  ExportationChoice choice;
  std::size_t position = 0;
  for (std::int32_t bit : kOrder) {
    if ((declared & bit) == 0) continue;
    if (position >= options.size()) return std::nullopt;
    const ExportationValue& value = options[position++];
    if (bit == ExportationOption::Interval) {
      const auto* minutes = std::get_if<std::int32_t>(&value);
      if (minutes == nullptr || *minutes <= 0) return std::nullopt;
      choice.Interval = *minutes;
    } else {
      const bool* ticked = std::get_if<bool>(&value);
      if (ticked == nullptr) return std::nullopt;
      choice.*BoxOf(bit) = *ticked;
    }
  }
  // Leftover elements mean another mask built the array: declaring only bit 2 with two elements
  // stops at position 1 and is refused.
  if (position != options.size()) return std::nullopt;
  return choice;
}

std::int32_t WriteExportationSheet(const ExportSheet& sheet, const std::string& FileName, std::int32_t FileType,
                                   std::string& ErrorDescription) {
  ErrorDescription.clear();
  // Checked before the path, so an unknown type gives Failed even where the file could not be
  // replaced.
  if (FileType != ExportationFileType::Spreadsheet && FileType != ExportationFileType::Text) {
    ErrorDescription = "Tipo de arquivo desconhecido.";
    return ExportationStatus::Failed;
  }
  // ErrorDescription stays empty on this return, so callers must go by the status.
  if (!CanReplaceFile(FileName)) return ExportationStatus::NotReplaced;
  const ExportStatus written =
      FileType == ExportationFileType::Spreadsheet ? WriteExportXlsx(sheet, FileName) : WriteExportTxt(sheet, FileName);
  if (written.ok()) return ExportationStatus::Written;
  ErrorDescription = written.Text;
  return ExportationStatus::Failed;
}

}  // namespace vexor
