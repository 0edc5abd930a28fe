// The layout every analysis report of the registrar shares: metrics from
// measured heights, the head, the period block, the summary section, the
// daily and weekly tables, page handling and the closing height. The
// builders give only their texts, columns and cells.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Holidays.h"
#include "reports/ReportTextMeter.h"
#include "reports/classReport.h"
#include "units/vexor/simulation/SimulationTypes.h"

namespace vexor::analysis {

inline constexpr std::int32_t kBlack = 0;
inline constexpr std::int32_t kNavy = 8388608;
inline constexpr std::int32_t kRed = 255;
inline constexpr std::int32_t kGrey = 12632256;
inline constexpr std::string_view kFace = "Arial";
// Below it a power factor is marked.
inline constexpr double kReferencePowerFactor = 0.92;

// The screen picture box, or the printer.
inline constexpr std::int32_t kScreen = 0;
inline constexpr std::int32_t kPrinter = 1;

// Tariff posts.
inline constexpr std::size_t kPostAll = 0;
inline constexpr std::size_t kPostPeak = 1;
inline constexpr std::size_t kPostOffPeakInductive = 2;
inline constexpr std::size_t kPostOffPeakCapacitive = 3;
inline constexpr std::size_t kPostOffPeak = 4;

// How one display variable is shown: figures are PrefixFactor times the
// stored value, formatted with Format.
struct AnalysisVar {
  std::string Format = "#,###,##0";
  std::string Prefix;
  double PrefixFactor = 1;
};

// What every builder reads besides its records: the device, the report
// period and the end of the stored data, and the unit's display variables
// (0 demands, 1 power factor, 2 energies).
struct AnalysisContext {
  std::int32_t DeviceKind = kScreen;
  const ReportTextMeter& Meter;
  // The printable bottom of a page, in report units (printer only).
  double PageBottom = 0;
  double ReportStartDate = 0;
  double ReportEndDate = 0;
  double ReportDataEndDate = 0;
  std::array<AnalysisVar, 3> Vars{};
};

// A duration in days as hours (at least two digits), minutes and seconds,
// rounded to the whole second first: 1.5 days is "36:00:00".
std::string DurationText(double days);

// A column of a daily table: its heading, the text its place is measured
// from (the heading with trailing blanks, or its first letters) and its edge.
struct TableColumn {
  std::string Heading;
  std::string Measure;
  float Edge = 0;
};

class AnalysisReportFrame {
 public:
  // Sets the print options to (0, caption, 1), measures the metrics and clears the report.
  AnalysisReportFrame(const AnalysisContext& context, classReport& report, const std::string& caption);

  const AnalysisContext& Context() const { return ctx_; }
  bool Printer() const { return ctx_.DeviceKind != kScreen; }
  const AnalysisVar& Var(std::size_t index) const { return ctx_.Vars[index]; }

  std::int32_t SmallSize = 7, BodySize = 9, TitleSize = 10;
  float SmallHeight = 0, BodyHeight = 0, TitleHeight = 0, BaselineShift = 0;
  float Y = 0;

  float Width(std::string_view text, std::int32_t size, bool bold = false) const;
  void Text(std::string text, double x, double y, std::int32_t size, std::int32_t colour, bool bold);
  // Right-aligned at an edge, measured at the size and weight given.
  void Right(std::string text, double edge, double y, std::int32_t size, std::int32_t colour, bool bold,
             bool measureBold);
  void Line(double x1, double y1, double x2, double y2, std::int32_t colour = kBlack);
  // Y grows by k body heights.
  void Down(double k) { Y = static_cast<float>(Y + k * BodyHeight); }
  void PageBreak();
  // On paper: a row that passed the page's bottom moves what follows to a new page.
  void PageCheck();

  std::string Figure(double value, std::size_t var) const;
  std::string DayLabel(double day) const;
  std::string WeekLabel(const std::vector<SimulationVars3>& weeks, std::size_t week) const;
  // "-  " + the long date + " hh:mm" and the like.
  std::string Stamp(double when, std::string_view before, std::string_view after) const;

  void ReportHead(const std::string& title);
  void PeriodBlock(const DayTypeCounts& counts);
  // The heading of a summary block with its unit label ("[" + text), then
  // the 0.2 step before its rows when `rows`.
  void SummaryHeading(const std::string& heading, const std::optional<std::string>& unit, bool rows = true);
  void UnitLabel(const std::string& heading, const std::string& unit, double y, bool bold);
  // The seven standard rows: cell(row) draws the figures of row 0 to 6 at Y.
  void SummaryRows(bool energyTotal, const std::function<void(std::size_t row)>& cell);
  // The section's closing rule.
  void SummaryClose();

  // The title, its unit label, the rule and the column headings.
  void DailyHead(const std::string& title, const std::optional<std::string>& unit, float rightEdge,
                 const std::vector<TableColumn>& columns);
  // One row per day of the period: day(week, weekday) draws its cells at Y.
  void DayRows(const std::vector<SimulationVars3>& weeks,
               const std::function<void(std::size_t week, std::size_t day)>& day);
  // Y += 0.5: the closing row's caption.
  void ClosingCaption(const std::string& caption);
  // Y += 1.7, the rule, and on paper the page break when weekly tables follow.
  void DailyClose(float rightEdge, bool weeklyFollow);

  // The three weekly tables (peak, off-peak, all posts). row(week, post) draws
  // a week's cells (week 0 the closing row); secondLine(post), when given,
  // draws the line under the closing row, which `second` says is drawn.
  void WeeklyTables(const std::vector<SimulationVars3>& weeks, const std::string& prefix, const std::string& third,
                    const std::optional<std::string>& unit,
                    const std::function<void(std::size_t week, std::size_t post)>& row, bool second,
                    const std::function<void(std::size_t post)>& secondLine);

  void ReportEnd();

 private:
  const AnalysisContext& ctx_;
  classReport& report_;
};

// Edges of the weekly tables' weekday columns, Sunday to Saturday (index 1 to 7).
inline constexpr std::array<float, 8> kWeekEdges{9800, 2200, 3200, 4200, 5200, 6200, 7200, 8200};

// The working weekday (2 Monday to 6 Friday) of Weeks(0), post 0: the
// greatest, or the least that is not 0, the earliest on equal values among
// the days that have intervals.
std::size_t WorkingDayMax(const WeekGroups& q, const WeekGroups& intervals);
std::size_t WorkingDayMin(const WeekGroups& q, const WeekGroups& intervals);

}  // namespace vexor::analysis
