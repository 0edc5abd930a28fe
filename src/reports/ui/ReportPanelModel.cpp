/*
 * Works out the texts and states the report panel shows, with no widget involved. Periods pass
 * through one formatter, ReportPeriodText, so that a typed period can be compared with the listed
 * ones as plain text. The list's marks are bits in one integer per row, and the toolbar packs the
 * tools asked for into its first rows. MoveTo, Click and FocusIn index the list without a check,
 * so Reset must have made the row first.
 */
#include "reports/ui/ReportPanelModel.h"

#include <QtCore/qnamespace.h>
#include <QString>
#include <algorithm>
#include <cmath>
#include <utility>

#include "common/CoerceTexts.h"
#include "common/LocaleFormat.h"
#include "ui/print/PrintPage.h"

namespace vexor {

std::string ReportPeriodText(double startDate, double endDate) {
  const std::string pattern = print::LongDatePattern() + " - hh:mm";
  return "  " + FormatDatePattern(startDate, pattern) + "    à    " + FormatDatePattern(endDate, pattern);
}

std::string QuotedPeriodText(const std::string& text) {
  const std::string trimmed = QString::fromStdString(text).trimmed().toStdString();
  std::string once;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    once += trimmed[i];
    // Skips the second space of a pair, so four spaces become two, and three also become two.
    if (trimmed[i] == ' ' && i + 1 < trimmed.size() && trimmed[i + 1] == ' ') ++i;
  }
  return once;
}

std::string DefaultReportExportPath(const std::string& exportFolder, const std::string& id, double startDate,
                                    double endDate) {
  const bool unsafe =
      id.find('/') != std::string::npos || id.find('\0') != std::string::npos || id == "." || id == "..";
  // No separator is added here, so exportFolder has to end in "/".
  return exportFolder + "Instalação " + (unsafe ? std::string() : id) + " - faturamento " +
         FormatDatePattern(startDate, "yyyy.mm.dd") + " - " + FormatDatePattern(endDate, "yyyy.mm.dd");
}

ReportPrintOptions JoinPrintOptions(const std::vector<classReport>& reports) {
  ReportPrintOptions joined;
  for (const classReport& r : reports) {
    if (r.PrintOptions())
      joined.insert(joined.end(), r.PrintOptions()->begin(), r.PrintOptions()->end());
    else
      joined.push_back({0, r.Title(), 1});
  }
  return joined;
}

TypedPeriod AcceptPeriodText(const std::string& typed, const std::vector<std::string>& listed, bool restricted,
                             const std::string& accepted) {
  const PeriodText read = ParsePeriodText(typed);
  // Unreadable input brings back the accepted text without counting as blocked.
  if (!read.found) return {accepted, false};
  // Rebuilt from the dates read, so the comparison below does not depend on how the user wrote
  // them.
  std::string text = ReportPeriodText(read.earlier, read.later);
  if (!restricted || std::find(listed.rbegin(), listed.rend(), text) != listed.rend()) return {std::move(text), false};
  return {accepted, true};
}

void ReportListRows::Reset(std::size_t count, std::int32_t current) {
  states_.assign(count, 0);
  if (current >= 0) states_[static_cast<std::size_t>(current)] = ReportRow::Current;
}

void ReportListRows::MoveTo(std::int32_t row, bool focused) {
  // Keeps only the hover bit: a row at 7 drops to 2, and the new row then gains 1, plus 4 when
  // focused.
  for (std::int32_t& state : states_) state &= ReportRow::Hover;
  states_[static_cast<std::size_t>(row)] |= ReportRow::Current | (focused ? ReportRow::Focus : 0);
}

void ReportListRows::Click(std::int32_t row) {
  for (std::int32_t& state : states_) state = 0;
  states_[static_cast<std::size_t>(row)] = ReportRow::Current | ReportRow::Hover | ReportRow::Focus;
}

// A row of -1 matches none and so clears the hover mark everywhere.
void ReportListRows::HoverOver(std::int32_t row) {
  for (std::size_t i = 0; i < states_.size(); ++i) {
    if (static_cast<std::int32_t>(i) == row)
      states_[i] |= ReportRow::Hover;
    else
      states_[i] &= ~ReportRow::Hover;
  }
}

void ReportListRows::FocusIn(std::int32_t current) {
  states_[static_cast<std::size_t>(current)] |= ReportRow::Current | ReportRow::Focus;
}

void ReportListRows::FocusOut() {
  for (std::int32_t& state : states_) state &= ~ReportRow::Focus;
}

bool ReportListRows::MakeCurrent(std::int32_t row) {
  if (row < 0 || row >= static_cast<std::int32_t>(states_.size()) ||
      (states_[static_cast<std::size_t>(row)] & ReportRow::Current) != 0)
    return false;
  for (std::int32_t& state : states_) state &= ~ReportRow::Current;
  states_[static_cast<std::size_t>(row)] |= ReportRow::Current;
  return true;
}

std::int32_t ReportListRows::RowAt(double x, double y, std::int32_t lastRow, std::int32_t listWidth) {
  // Rows are 300 twips high from 90 down: y = 400 gives 310 / 300, row 1. The division truncates
  // toward zero, so a point in the 90 twips above the first row counts as row 0.
  const std::int32_t row = static_cast<std::int32_t>(std::nearbyint(y - 90)) / 300;
  if (row >= 0 && row <= lastRow && x > 0 && x < listWidth) return row;
  return -1;
}

std::size_t ReportToolRows::Set(std::int32_t tools) {
  codes_ = {};
  captions_ = {};
  std::size_t n = 0;
  for (const auto& [bit, caption] : {std::pair{ReportTool::Copy, "Copiar"}, std::pair{ReportTool::Export, "Exportar"},
                                     std::pair{ReportTool::Print, "Imprimir"}}) {
    if ((tools & bit) == 0) continue;
    // Copy and Print alone give codes 1, 4, 0 and last row 1.
    codes_[n] = bit;
    captions_[n] = caption;
    ++n;
  }
  // This is 0 for no tools as well as for one, so RowAt has to check the row's code too.
  lastRow_ = n == 0 ? 0 : static_cast<std::int32_t>(n) - 1;
  // A shorter toolbar pulls the focus back to its last row.
  focused_ = std::min(focused_, lastRow_);
  return n;
}

// Only computes the target, stopped at the first and last row; focused_ is left as it is.
std::optional<std::int32_t> ReportToolRows::KeyTarget(int key) const {
  switch (key) {
    case Qt::Key_Up: return std::max(0, focused_ - 1);
    case Qt::Key_Down: return std::min(lastRow_, focused_ + 1);
    case Qt::Key_Home: return 0;
    case Qt::Key_End: return lastRow_;
    default: return std::nullopt;
  }
}

std::int32_t ReportToolRows::RowAt(double y) const {
  std::int32_t row = -1;
  if (y > 0 && y <= 390)
    row = 0;
  else if (y > 390 && y <= 780)
    row = 1;
  else if (y > 780 && y <= 1110)
    row = 2;
  if (row < 0 || row > lastRow_ || codes_[static_cast<std::size_t>(row)] == 0) return -1;
  return row;
}

}  // namespace vexor
