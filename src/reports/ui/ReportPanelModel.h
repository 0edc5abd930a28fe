// The report panel's rules without its widgets: the period texts, the list's
// row marks, the toolbar's tools and keys, and what a typed period becomes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reports/classReport.h"

namespace vexor {

// "  01.10.2020 - 00:00    à    02.11.2020 - 00:00" in the long date pattern.
std::string ReportPeriodText(double startDate, double endDate);
// A period text as a message quotes it: trimmed, each pair of spaces one.
std::string QuotedPeriodText(const std::string& text);
// The path, without extension, that an export of the period offers first.
// An Id that could leave the export folder ("/", NUL, "." or "..") is left out.
std::string DefaultReportExportPath(const std::string& exportFolder, const std::string& id, double startDate,
                                    double endDate);
// Every report's print options, report after report; a report without any
// is offered whole as (0, Title, 1).
ReportPrintOptions JoinPrintOptions(const std::vector<classReport>& reports);

// What a period typed into the box becomes: the period read from it in the
// panel's own form, or the last accepted text when nothing is read or the
// source offers only its own periods and this is not one of them (blocked).
struct TypedPeriod {
  std::string Text;
  bool Blocked = false;
};
TypedPeriod AcceptPeriodText(const std::string& typed, const std::vector<std::string>& listed, bool restricted,
                             const std::string& accepted);

// Bits of a row's state in the report list.
namespace ReportRow {
inline constexpr std::int32_t Current = 1;
inline constexpr std::int32_t Hover = 2;
inline constexpr std::int32_t Focus = 4;
}  // namespace ReportRow

// The marks of the report list's rows: the current report, the row under
// the pointer and the focus.
class ReportListRows {
 public:
  const std::vector<std::int32_t>& States() const { return states_; }
  std::int32_t State(std::size_t row) const { return row < states_.size() ? states_[row] : 0; }

  // A new list of `count` rows with `current` (-1 none) marked.
  void Reset(std::size_t count, std::int32_t current);
  // The keys move the current mark; the pointer's mark stays.
  void MoveTo(std::int32_t row, bool focused);
  // A click marks the row alone.
  void Click(std::int32_t row);
  void HoverOver(std::int32_t row);
  void FocusIn(std::int32_t current);
  void FocusOut();
  // The first processing marks the row current, and nothing else of it.
  void SetCurrentOnly(std::int32_t row) { states_[static_cast<std::size_t>(row)] = ReportRow::Current; }
  // Marks `row` current as a click would; false when it was already.
  bool MakeCurrent(std::int32_t row);

  // The row at a point of the list (twips), or -1.
  static std::int32_t RowAt(double x, double y, std::int32_t lastRow, std::int32_t listWidth);

 private:
  std::vector<std::int32_t> states_;
};

// Bits of the panel's tools.
namespace ReportTool {
inline constexpr std::int32_t Copy = 1;
inline constexpr std::int32_t Export = 2;
inline constexpr std::int32_t Print = 4;
}  // namespace ReportTool

// The toolbar's rows: the tools asked for, in the order copy, export,
// print, and the one the keys move to.
class ReportToolRows {
 public:
  // Returns the number of tools.
  std::size_t Set(std::int32_t tools);
  std::int32_t Code(std::size_t row) const { return codes_[row]; }
  const std::string& Caption(std::size_t row) const { return captions_[row]; }
  std::size_t Size() const { return codes_.size(); }
  std::int32_t LastRow() const { return lastRow_; }
  std::int32_t Focused() const { return focused_; }
  void Focus(std::int32_t row) { focused_ = row; }
  // The row a key moves the focus to; nothing for a key that moves nothing.
  std::optional<std::int32_t> KeyTarget(int key) const;
  // The tool's row under a height (twips), or -1.
  std::int32_t RowAt(double y) const;

 private:
  std::array<std::int32_t, 3> codes_{};
  std::array<std::string, 3> captions_{};
  std::int32_t lastRow_ = 0;
  std::int32_t focused_ = 0;
};

}  // namespace vexor
