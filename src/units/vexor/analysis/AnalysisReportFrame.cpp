// The analysis reports' shared layout.
#include "units/vexor/analysis/AnalysisReportFrame.h"

#include <cmath>
#include <limits>

#include "common/AppSettings.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "reports/moduleReport.h"
#include "units/vexor/simulation/SimulationUnit.h"

namespace vexor::analysis {

// Lays out the analysis reports from top to bottom, with helpers that format durations and choose
// the working day to show. The frame's constructor fixes the font sizes and measures their
// heights, which the later steps rely on. Y is the shared position: each section draws at it and
// moves it down, and callers' callbacks draw their figures at the Y they find. ReportHead sets Y
// afresh, the summary, daily and weekly parts follow, and ReportEnd comes last because it takes
// the report's height from Y.
std::string DurationText(double days) {
  if (!std::isfinite(days)) return "-";
  // Rounded to the second first, so that 59.6 s never reads as a minute short.
  const long long total = std::llround(std::fabs(days) * 86400.0);
  // Hours are not cut at a day: 1.5 days are 129600 seconds and read "36:00:00".
  const long long hours = total / 3600;
  const long long minutes = (total / 60) % 60;
  const long long seconds = total % 60;
  std::string h = std::to_string(hours);
  if (h.size() < 2) h.insert(0, 1, '0');
  auto two = [](long long v) { return std::string(v < 10 ? "0" : "") + std::to_string(v); };
  // The sign depends on the rounded total, so -0.000001 days, under a tenth of a second, reads
  // "00:00:00" without a minus.
  return std::string(days < 0 && total != 0 ? "-" : "") + h + ":" + two(minutes) + ":" + two(seconds);
}

namespace {

// A weekday of the period without intervals never holds the working day's
// extreme while another with intervals has the same value.
bool OnlyLaterHasIntervals(const WeekGroups& intervals, std::size_t kept, std::size_t later) {
  return intervals[kPostAll][kept] == 0 && intervals[kPostAll][later] != 0;
}

}  // namespace

// Starts at day 2 and lets a later day up to 6 win with a greater value; a tie keeps the earlier
// day unless only the later one has intervals. Values 5, 8, 8, 0, 0 for days 2 to 6 give day 3.
std::size_t WorkingDayMax(const WeekGroups& q, const WeekGroups& intervals) {
  std::size_t w = 2;
  for (std::size_t k = 3; k <= 6; ++k)
    if (q[kPostAll][w] < q[kPostAll][k] || (q[kPostAll][w] == q[kPostAll][k] && OnlyLaterHasIntervals(intervals, w, k)))
      w = k;
  return w;
}

// A zero counts as no value here: it never beats another day, and the first nonzero value replaces
// it. Values 0, 4, 0, 3, 6 for days 2 to 6 give day 5. If all are zero, the first day with
// intervals is taken, or day 2 when none has any.
std::size_t WorkingDayMin(const WeekGroups& q, const WeekGroups& intervals) {
  std::size_t w = 2;
  for (std::size_t k = 3; k <= 6; ++k) {
    const double v = q[kPostAll][k];
    if ((v != 0 && (q[kPostAll][w] == 0 || v < q[kPostAll][w])) ||
        (v == q[kPostAll][w] && OnlyLaterHasIntervals(intervals, w, k)))
      w = k;
  }
  return w;
}

AnalysisReportFrame::AnalysisReportFrame(const AnalysisContext& context, classReport& report,
                                         const std::string& caption)
    : ctx_(context), report_(report) {
  report_.SetPrintOptions(ReportPrintOptions{{0, caption, 1}});
  double divisor = 1.5;
  if (Printer()) {
    SmallSize = 6;
    BodySize = 8;
    TitleSize = 9;
    divisor = 2.0;
  }
  // Must come after the printer sizes are set, since the heights are measured from them.
  const auto height = [&](std::int32_t size) {
    return static_cast<float>(MeasureText(ctx_.Meter, kFace, "0", size, false).Height);
  };
  SmallHeight = height(SmallSize);
  BodyHeight = height(BodySize);
  TitleHeight = height(TitleSize);
  // Small text is moved down by part of the height difference to sit level with body text beside
  // it. Heights of 200 and 150 give 25 on the printer and about 33 on the screen.
  BaselineShift = static_cast<float>((BodyHeight - SmallHeight) / divisor);
  report_.Clear();
}

float AnalysisReportFrame::Width(std::string_view text, std::int32_t size, bool bold) const {
  return static_cast<float>(MeasureText(ctx_.Meter, kFace, text, size, bold).Width);
}

void AnalysisReportFrame::Text(std::string text, double x, double y, std::int32_t size, std::int32_t colour,
                               bool bold) {
  report_.AddText(std::move(text), ReportCoordinate(x), ReportCoordinate(y), std::nullopt, size, colour, bold, false);
}

void AnalysisReportFrame::Right(std::string text, double edge, double y, std::int32_t size, std::int32_t colour,
                                bool bold, bool measureBold) {
  // The width is taken before the text is moved away. measureBold is separate from bold, so plain
  // text can be placed by its bold width.
  const float x = static_cast<float>(edge - Width(text, size, measureBold));
  Text(std::move(text), x, y, size, colour, bold);
}

void AnalysisReportFrame::Line(double x1, double y1, double x2, double y2, std::int32_t colour) {
  report_.AddLine(ReportCoordinate(x1), ReportCoordinate(y1), ReportCoordinate(x2), ReportCoordinate(y2), colour, false,
                  false);
}

void AnalysisReportFrame::PageBreak() {
  report_.AddPageBreak();
  // Positions count from the top of the page, so the next text starts again at 0.
  Y = 0;
}

void AnalysisReportFrame::PageCheck() {
  // Only the printer has pages to fill. With a PageBottom of 15000 the break comes once Y is above
  // 14700.
  if (Printer() && Y > ctx_.PageBottom - 300) PageBreak();
}

std::string AnalysisReportFrame::Figure(double value, std::size_t var) const {
  return FormatNumberPattern(Var(var).PrefixFactor * value, Var(var).Format);
}

std::string AnalysisReportFrame::DayLabel(double day) const {
  return FormatDatePattern(day, DateFormatDayMonth + "  -  ddd");
}

std::string AnalysisReportFrame::WeekLabel(const std::vector<SimulationVars3>& weeks, std::size_t week) const {
  // weeks must hold at least element 0, or this subtraction wraps round.
  const std::size_t last = weeks.size() - 1;
  // The first week is labelled from the report's start, which may fall in the middle of a week.
  const double first = week == 1 ? ctx_.ReportStartDate : weeks[week].Date[1];
  double end = weeks[week].Date[7];
  if (week == last) {
    // An end at 00:07:29 or earlier belongs to the day before.
    end = std::floor(ctx_.ReportEndDate);
    // An end at midnight on the 10th is therefore labelled the 9th, while one at 00:15 stays the
    // 10th.
    if (ctx_.ReportEndDate - end <= kHalfIntervalLess1s) end -= 1;
  }
  return FormatDatePattern(first, DateFormatDayMonth + " - ") + FormatDatePattern(end, DateFormatDayMonth);
}

std::string AnalysisReportFrame::Stamp(double when, std::string_view before, std::string_view after) const {
  return FormatDatePattern(when, std::string(before) + DateFormatLong + std::string(after));
}

void AnalysisReportFrame::ReportHead(const std::string& title) {
  report_.AddText(title, 0, 0, std::string(kFace), TitleSize, kBlack, true, false);
  Y = static_cast<float>(2.5 * TitleHeight);
  Text("Resumo", 0, Y, BodySize, kBlack, true);
  Down(1.2);
  Line(0, Y, 7000, Y);
}

void AnalysisReportFrame::PeriodBlock(const DayTypeCounts& counts) {
  Down(0.7);
  Text("   Período de análise", 0, Y, BodySize, kBlack, false);
  struct Piece {
    std::string text;
    bool small;
  };
  // Listed from right to left, because each piece is placed to the left of the one before,
  // starting at 7000. On paper the start date and time come first.
  const Piece pieces[] = {{FormatDatePattern(ctx_.ReportEndDate, "  hh:mm"), true},
                          {"    à    " + FormatDatePattern(ctx_.ReportEndDate, DateFormatLong), false},
                          {FormatDatePattern(ctx_.ReportStartDate, "  hh:mm"), true},
                          {FormatDatePattern(ctx_.ReportStartDate, DateFormatLong), false}};
  float x = 7000;
  for (const Piece& p : pieces) {
    const std::int32_t size = p.small ? SmallSize : BodySize;
    x = static_cast<float>(x - Width(p.text, size));
    Text(p.text, x, p.small ? Y + BaselineShift : Y, size, kNavy, false);
  }
  Down(0.2);
  const char* labels[] = {"     Dias úteis", "     Sábados", "     Domingos", "     Feriados"};
  for (std::size_t i = 0; i < 4; ++i) {
    // The holiday row is left out when there are none; the other three appear even with a count of
    // 0.
    if (i == 3 && counts[3] == 0) break;
    Down(1.1);
    Text(labels[i], 0, Y, BodySize, kBlack, false);
    Right(FormatNumberPattern(counts[i], "#,###,##0"), 7000, Y, BodySize, kNavy, false, false);
  }
}

void AnalysisReportFrame::UnitLabel(const std::string& heading, const std::string& unit, double y, bool bold) {
  // Only the opening bracket is added, so a closing one must come with unit. The heading is
  // measured in its own weight, or the unit would overlap it or leave a gap.
  Text("[" + unit, Width(heading, BodySize, bold), y + BaselineShift, SmallSize, kBlack, bold);
}

void AnalysisReportFrame::SummaryHeading(const std::string& heading, const std::optional<std::string>& unit,
                                         bool rows) {
  Down(1.7);
  Text(heading, 0, Y, BodySize, kBlack, false);
  if (unit) UnitLabel(heading + " ", *unit, Y, false);
  // Without rows, Y stays on the heading's line, where a figure can be drawn beside it.
  if (rows) Down(0.2);
}

// The rows follow the order of SummaryRowsFor, so a cell can use its row number as an index there.
void AnalysisReportFrame::SummaryRows(bool energyTotal, const std::function<void(std::size_t row)>& cell) {
  const char* labels[] = {"     Dias úteis",
                          "     Sábados",
                          "     Domingos",
                          "     Ponta",
                          "     Fora de ponta indutivo",
                          "     Fora de ponta capacitivo",
                          energyTotal ? "     Total" : "     Geral"};
  for (std::size_t r = 0; r < 7; ++r) {
    Down(1.1);
    Text(labels[r], 0, Y, BodySize, kBlack, false);
    cell(r);
    // Gaps after rows 2 and 5 set apart the day types, the posts and the final row.
    if (r == 2 || r == 5) Down(0.35);
  }
}

void AnalysisReportFrame::SummaryClose() {
  Down(1.7);
  Line(0, Y, 7000, Y);
}

void AnalysisReportFrame::DailyHead(const std::string& title, const std::optional<std::string>& unit, float rightEdge,
                                    const std::vector<TableColumn>& columns) {
  Down(2.5);
  Text(title, 0, Y, BodySize, kBlack, true);
  if (unit) UnitLabel(title, *unit, Y, true);
  Down(1.2);
  Line(0, Y, rightEdge, Y);
  Down(0.5);
  Text("Dia", 0, Y, BodySize, kBlack, true);
  for (const TableColumn& c : columns)
    Text(c.Heading, static_cast<float>(c.Edge - Width(c.Measure, BodySize, true)), Y, BodySize, kBlack, true);
  Down(2);
}

void AnalysisReportFrame::DayRows(const std::vector<SimulationVars3>& weeks,
                                  const std::function<void(std::size_t week, std::size_t day)>& day) {
  // Record 0 is no week: WeeklyTables uses it for the closing row.
  for (std::size_t w = 1; w < weeks.size(); ++w) {
    for (std::size_t d = 1; d <= 7; ++d) {
      // A date of 0 marks a day with nothing to list, and it takes up no line.
      if (weeks[w].Date[d] == 0) continue;
      Text(DayLabel(weeks[w].Date[d]), 0, Y, BodySize, kNavy, false);
      day(w, d);
      Down(1.1);
      // Checked after the whole row, so a day's label and figures stay on one page.
      PageCheck();
    }
  }
}

void AnalysisReportFrame::ClosingCaption(const std::string& caption) {
  Down(0.5);
  Text(caption, 0, Y, BodySize, kNavy, true);
}

void AnalysisReportFrame::DailyClose(float rightEdge, bool weeklyFollow) {
  Down(1.7);
  Line(0, Y, rightEdge, Y);
  if (weeklyFollow && Printer()) PageBreak();
}

void AnalysisReportFrame::WeeklyTables(const std::vector<SimulationVars3>& weeks, const std::string& prefix,
                                       const std::string& third, const std::optional<std::string>& unit,
                                       const std::function<void(std::size_t week, std::size_t post)>& row, bool second,
                                       const std::function<void(std::size_t post)>& secondLine) {
  const std::size_t n = weeks.size() - 1;
  const std::size_t posts[] = {kPostPeak, kPostOffPeak, kPostAll};
  const std::string captions[] = {"Ponta", "Fora de Ponta", third};
  const char* headings[] = {"Semanal  ", "Dom", "Seg", "Ter", "Qua", "Qui", "Sex", "Sáb"};
  for (std::size_t t = 0; t < 3; ++t) {
    // On the printer, long tables start on a new page: 15 weeks break before the third table only,
    // 30 weeks before the second as well.
    if (Printer() && ((t == 1 && n > 23) || (t == 2 && n > 12))) PageBreak();
    Down(2.5);
    const std::string title = prefix + captions[t] + " ";
    Text(title, 0, Y, BodySize, kBlack, true);
    if (unit) UnitLabel(title, *unit, Y, true);
    Down(1.2);
    Line(0, Y, 9800, Y);
    Down(0.5);
    Text("Semana", 0, Y, BodySize, kBlack, true);
    for (std::size_t d = 1; d <= 8; ++d) {
      // The remainder sends the last step to column 0, so the weekly column is handled after
      // Sunday to Saturday.
      const std::size_t k = d % 8;
      const std::string h = headings[k];
      Text(h, static_cast<float>(kWeekEdges[k] - Width(h + "  ", BodySize, true)), Y, BodySize, kBlack, true);
    }
    Down(2);
    for (std::size_t w = 1; w <= n; ++w) {
      Text(WeekLabel(weeks, w), 0, Y, BodySize, kNavy, false);
      row(w, posts[t]);
      Down(1.1);
      PageCheck();
    }
    // The closing row draws record 0 for the table's post, under the same caption in all three
    // tables.
    ClosingCaption(third);
    row(0, posts[t]);
    if (second) {
      Down(1.1);
      secondLine(posts[t]);
    }
    Down(1.7);
    Line(0, Y, 9800, Y);
  }
}

void AnalysisReportFrame::ReportEnd() {
  Y = static_cast<float>(Y + 2.5 * TitleHeight);
  // Nothing may be drawn below after this, since the height is fixed from the present Y.
  report_.SetHeight(ReportCoordinate(Y));
}

}  // namespace vexor::analysis
