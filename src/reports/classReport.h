// A report: a display list of drawing items in report units, the font of the
// next text, the content's height, a title and the print options offered.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reports/ReportItem.h"

namespace vexor {

// One entry of a report's print options: kind 0 a report check box, 1 a
// report caption without a box, 2 a part of the report named last; the value
// is the option bit a ticked box adds.
struct ReportPrintOption {
  std::int32_t Kind = 0;
  std::string Caption;
  std::int32_t Value = 0;
  bool operator==(const ReportPrintOption&) const = default;
};
using ReportPrintOptions = std::vector<ReportPrintOption>;

class classReport {
 public:
  classReport() = default;

  // The last index; -1 when empty.
  std::int32_t Count() const;

  // The current font, taken by the texts added after a change (sticky).
  bool FontBold() const { return fontBold_; }
  void SetFontBold(bool value) { fontBold_ = value; }
  std::int32_t FontColor() const { return fontColor_; }
  void SetFontColor(std::int32_t value) { fontColor_ = value; }
  bool FontItalic() const { return fontItalic_; }
  void SetFontItalic(bool value) { fontItalic_ = value; }
  const std::string& FontName() const { return fontName_; }
  void SetFontName(std::string value) { fontName_ = std::move(value); }
  std::int32_t FontSize() const { return fontSize_; }
  void SetFontSize(std::int32_t value) { fontSize_ = value; }

  std::int32_t Height() const { return height_; }
  void SetHeight(std::int32_t value) { height_ = value; }

  // Nothing until a source sets them (distinct from an empty list).
  const std::optional<ReportPrintOptions>& PrintOptions() const { return printOptions_; }
  void SetPrintOptions(std::optional<ReportPrintOptions> value) { printOptions_ = std::move(value); }

  const std::string& Title() const { return title_; }
  void SetTitle(std::string value) { title_ = std::move(value); }

  // What the page says in place of a report its source would not make of the
  // period: nothing of the period may be copied, exported or printed either.
  const std::string& Refusal() const { return refusal_; }
  void SetRefusal(std::string value) { refusal_ = std::move(value); }

  void AddLine(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, std::int32_t LineColor, bool Bar,
               bool Filled);
  void AddPageBreak();
  void AddPicture(std::shared_ptr<const ReportPicture> pic, std::int32_t X, std::int32_t Y);
  // Each font value given replaces the current one first.
  void AddText(std::string Text, std::int32_t X, std::int32_t Y, std::optional<std::string> FontName = {},
               std::optional<std::int32_t> FontSize = {}, std::optional<std::int32_t> FontColor = {},
               std::optional<bool> FontBold = {}, std::optional<bool> FontItalic = {});

  // Drops the items, the read position and the height; font, title and
  // print options stay.
  void Clear();
  // 0 when empty, else the page breaks plus one.
  std::int32_t GetPages() const;
  void ResetPointer() { pointer_ = -1; }

  // Each hands out the empty item where no item exists.
  ReportItem CurrentItem() const;
  ReportItem LastItem() const;
  ReportItem NextItem();
  ReportItem ItemAt(std::int32_t Index) const;

 private:
  ReportItem At(std::int64_t index) const;

  std::vector<ReportItem> items_;
  std::int64_t pointer_ = -1;
  std::string fontName_;
  std::int32_t fontSize_ = 0;
  std::int32_t fontColor_ = 0;
  bool fontBold_ = false;
  bool fontItalic_ = false;
  std::int32_t height_ = 0;
  std::string title_;
  std::string refusal_;
  std::optional<ReportPrintOptions> printOptions_;
};

}  // namespace vexor
