// The export dialog's destination and format, kept together so that the
// file's extension always names the format written into it. No widgets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "reports/IReport_.h"

namespace vexor {

// The folder without the one "/" it may end with ("/" itself is kept).
std::string WithoutOneTrailingSlash(std::string folder);

class ReportExportTarget {
 public:
  // Format code of each option button, in their order on the dialog; the
  // Save dialog's filter entries follow the same order, from 1.
  static constexpr std::array<std::int32_t, 5> kFormatCodes = {ReportExportFormat::Spreadsheet,
                                                               ReportExportFormat::Document, ReportExportFormat::Html,
                                                               ReportExportFormat::Csv, ReportExportFormat::Text};
  static std::string FormatExtension(std::int32_t formatCode);

  // `stem` is the path without its extension; an unknown code is the first.
  void Load(const std::string& stem, std::int32_t formatCode);
  // Another format: same folder and name, the format's extension.
  void SelectFormat(std::size_t index);
  // A path chosen in the Save dialog under filter entry `entry`: the format
  // follows the entry (an entry out of range keeps it); a path without a
  // folder goes to the export folder.
  void TakeBrowsed(const std::string& path, int entry);

  const std::string& FileName() const { return fileName_; }
  std::size_t FormatIndex() const { return index_; }
  std::int32_t FormatCode() const { return kFormatCodes[index_]; }
  // Where the next Save dialog opens ("/" at the end).
  const std::string& BrowseFolder() const { return browseFolder_; }
  void SetBrowseFolder(std::string folder) { browseFolder_ = std::move(folder); }

 private:
  void Rebuild(const std::string& path);

  std::string fileName_;
  std::size_t index_ = 0;
  std::string browseFolder_;
};

}  // namespace vexor
