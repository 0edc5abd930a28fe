/*
 * Keeps a destination path and a format index in step. Load sets both from a stem and a code;
 * SelectFormat and TakeBrowsed change the index first and then call Rebuild, which gives the path
 * the extension of the current index. That order matters, since Rebuild reads the index.
 */
#include "reports/ui/ReportExportTarget.h"

#include "platform/SystemFolders.h"
#include "platform/modOffice.h"
#include "platform/moduleFileIO.h"

namespace vexor {

std::string WithoutOneTrailingSlash(std::string folder) {
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string ReportExportTarget::FormatExtension(std::int32_t formatCode) {
  switch (formatCode) {
    case ReportExportFormat::Spreadsheet: return GetSpreadsheetExtension();
    case ReportExportFormat::Document: return GetDocumentExtension();
    case ReportExportFormat::Html: return "htm";
    case ReportExportFormat::Csv: return "csv";
    case ReportExportFormat::Text: return "txt";
    default: return {};
  }
}

void ReportExportTarget::Load(const std::string& stem, std::int32_t formatCode) {
  index_ = 0;
  for (std::size_t i = 0; i < kFormatCodes.size(); ++i)
    if (kFormatCodes[i] == formatCode) index_ = i;
  // The stem is not split, so dots in it, as in a date like 2020.10.01, stay part of the name.
  fileName_ = stem + "." + FormatExtension(FormatCode());
}

void ReportExportTarget::SelectFormat(std::size_t index) {
  if (index >= kFormatCodes.size()) return;
  index_ = index;
  Rebuild(fileName_);
}

void ReportExportTarget::TakeBrowsed(const std::string& path, int entry) {
  // Entry 4 selects index 3, csv; entry 0 leaves the format as it was.
  if (entry >= 1 && entry <= static_cast<int>(kFormatCodes.size())) index_ = static_cast<std::size_t>(entry - 1);
  Rebuild(path);
  std::string folder, baseName, extension;
  SplitPath(fileName_, folder, baseName, extension);
  browseFolder_ = folder + "/";
}

void ReportExportTarget::Rebuild(const std::string& path) {
  std::string folder, baseName, extension;
  SplitPath(path, folder, baseName, extension);
  if (folder.empty()) folder = WithoutOneTrailingSlash(ExportFolder());
  // Assigned last because path can be fileName_ itself, as SelectFormat passes it.
  fileName_ = folder + "/" + baseName + "." + FormatExtension(FormatCode());
}

}  // namespace vexor
