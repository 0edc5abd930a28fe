// A report's display list as text (one line per item, the height first)
// and finders over its items, for golden lists and layout checks.
#pragma once

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "reports/classReport.h"

namespace vexor::test {

inline constexpr std::int32_t kNavy = 8388608;
inline constexpr std::int32_t kRed = 255;

// One line per item, the height first.
inline std::string DisplayList(const classReport& r) {
  std::ostringstream out;
  out << "Height " << r.Height() << "\n";
  for (std::int32_t i = 0; i <= r.Count(); ++i) {
    const ReportItem item = r.ItemAt(i);
    if (const ReportTextItem* t = item.Text()) {
      out << "T " << t->X << ' ' << t->Y << ' ' << t->FontName << ' ' << t->FontSize << ' ' << t->FontColor
          << (t->FontBold ? " B" : " -") << (t->FontItalic ? "I" : "-") << " |" << t->Text << "|\n";
    } else if (const ReportLineItem* l = item.Line()) {
      out << "L " << l->X1 << ' ' << l->Y1 << ' ' << l->X2 << ' ' << l->Y2 << ' ' << l->LineColor
          << (l->Bar ? " bar" : " line") << (l->Filled ? " filled" : "") << "\n";
    } else if (item.Type() == ReportItemType::PageBreak) {
      out << "P\n";
    }
  }
  return out.str();
}

inline std::vector<ReportTextItem> Texts(const classReport& r) {
  std::vector<ReportTextItem> out;
  for (std::int32_t i = 0; i <= r.Count(); ++i) {
    const ReportItem item = r.ItemAt(i);
    if (const ReportTextItem* t = item.Text()) out.push_back(*t);
  }
  return out;
}

inline std::vector<ReportLineItem> Lines(const classReport& r) {
  std::vector<ReportLineItem> out;
  for (std::int32_t i = 0; i <= r.Count(); ++i) {
    const ReportItem item = r.ItemAt(i);
    if (const ReportLineItem* l = item.Line()) out.push_back(*l);
  }
  return out;
}

inline std::optional<ReportTextItem> FindText(const classReport& r, const std::string& text) {
  for (const ReportTextItem& t : Texts(r))
    if (t.Text == text) return t;
  return std::nullopt;
}

inline std::size_t CountText(const classReport& r, const std::string& text) {
  std::size_t n = 0;
  for (const ReportTextItem& t : Texts(r)) n += t.Text == text ? 1 : 0;
  return n;
}

// The texts on the line of the first text `label` (same Y), left to right
// as drawn, the label itself left out.
inline std::vector<ReportTextItem> RowOf(const classReport& r, const std::string& label, std::size_t nth = 0) {
  const std::vector<ReportTextItem> all = Texts(r);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].Text != label || nth-- != 0) continue;
    std::vector<ReportTextItem> row;
    for (std::size_t j = i + 1; j < all.size() && all[j].Y >= all[i].Y - 200 && all[j].Y <= all[i].Y + 200; ++j)
      if (all[j].Text != label) row.push_back(all[j]);
    return row;
  }
  return {};
}

}  // namespace vexor::test
