// The exportation panel's rules without its widgets: where the option rows
// stand for a source's bits, the interval and period texts, the destination
// (Save dialog folder, file name, filter entry) and the messages of an
// exportation. Places are in twips.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reports/IExportation_.h"
#include "ui/SaveFileDialog.h"

namespace vexor {

// " Banco de dados vazio" exports 2000-01-01 00:00 to 2000-01-02 00:00.
inline constexpr const char* kEmptyDatabasePeriod = " Banco de dados vazio";

class ExportationPanelModel {
 public:
  // Rows 0 to 4 are the check boxes chkGeneral(0) to (4), row 5 the interval.
  static constexpr std::size_t kIntervalRow = 5;
  // The bit of each row; rows stand in this order.
  static constexpr std::array<std::int32_t, 6> kRowBits = {
      ExportationOption::OpenFile,  ExportationOption::MergeDateTime, ExportationOption::StartEnd,
      ExportationOption::Linearise, ExportationOption::InsertMissing, ExportationOption::Interval};

  struct RowPlace {
    bool Visible = false;
    // The check box's or the interval label's top.
    std::int32_t Top = 0;
    bool operator==(const RowPlace&) const = default;
  };
  struct Layout {
    std::array<RowPlace, 6> Rows{};
    // The interval list's top.
    std::int32_t IntervalListTop = 0;
    // linGeneral(3).
    std::int32_t RuleY = 0;
    std::int32_t ExportTop = 0;
  };
  static Layout LayOut(std::int32_t declared);

  // " 01:00:00" for 60.
  static std::string IntervalText(std::int32_t minutes);
  // "  dd.mm.yyyy - hh:mm    à    dd.mm.yyyy - hh:mm" in the long date pattern.
  static std::string PeriodText(double startDate, double endDate);
  // What the period box shows once left; nothing when its text stays.
  static std::optional<std::string> LeftPeriodText(const std::string& text);

  struct Period {
    double StartDate = 0;
    double EndDate = 0;
    bool EmptyDatabase = false;
  };
  // Nothing when the text holds no period and is not the empty database.
  static std::optional<Period> ReadPeriod(const std::string& text);
  static std::string UnreadablePeriodMessage(const std::string& text);

  // The array for the source: `boxes` by check box (0 to 4); the insert box
  // counts only for a real period.
  static ExportationOptions Options(std::int32_t declared, const std::array<bool, 5>& boxes,
                                    std::int32_t intervalMinutes, bool emptyDatabase);
  // The error box's text for a status; empty for 0.
  static std::string StatusMessage(std::int32_t status, const std::string& description);

  ExportationPanelModel();

  const std::string& SpreadsheetExtension() const { return spreadsheetExtension_; }
  // Set once: the export folder.
  void SetUp();
  void SetId(std::string id) { id_ = std::move(id); }
  const std::string& Id() const { return id_; }

  const std::string& Folder() const { return folder_; }
  const std::string& FileName() const { return fileName_; }
  void SetFileName(std::string fileName) { fileName_ = std::move(fileName); }
  int FilterIndex() const { return filterIndex_; }
  std::string Destination() const { return folder_ + fileName_; }

  // The name for the period in the box, keeping a text file a text file.
  void RebuildFileName(const std::string& periodText);
  // A name typed with a folder, as the Save dialog's answer would give it:
  // the folder (absolute as typed, relative under the current folder) is
  // kept and the box holds the name; a folder alone gets the period's name.
  // True when something changed.
  bool TakeTypedPath(const std::string& periodText);
  // Why the destination cannot be written (no folder, a folder in the file's
  // place, no right to write); empty when it can.
  std::string DestinationProblem() const;
  // A name without "xls", "xlsx" or "txt" gets the chosen filter entry's
  // extension; true when it changed.
  bool CompleteExtension();
  // 0 a workbook, 1 text; nothing for another extension.
  std::optional<std::int32_t> FileType() const;

  SaveDialogRequest SaveRequest() const;
  void TakeBrowsed(const SaveDialogAnswer& answer);

 private:
  std::string spreadsheetExtension_;
  std::string id_;
  std::string folder_;
  std::string fileName_;
  int filterIndex_ = 1;
};

}  // namespace vexor
