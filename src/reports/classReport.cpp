/*
 * Builds a report's display list by appending items, and reads it back by index or through a
 * cursor. Each text stores its own copy of the current font, so later font changes leave earlier
 * items alone. The cursor starts before the first item, so NextItem must run before CurrentItem
 * can yield one.
 */
#include "reports/classReport.h"

#include <algorithm>

namespace vexor {

// A loop over the items must include this value: three items give 2.
std::int32_t classReport::Count() const { return static_cast<std::int32_t>(items_.size()) - 1; }

void classReport::AddLine(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, std::int32_t LineColor,
                          bool Bar, bool Filled) {
  items_.emplace_back(ReportLineItem{X1, Y1, X2, Y2, LineColor, Bar, Filled});
}

void classReport::AddPageBreak() { items_.emplace_back(ReportPageBreakItem{}); }

void classReport::AddPicture(std::shared_ptr<const ReportPicture> pic, std::int32_t X, std::int32_t Y) {
  items_.emplace_back(ReportPictureItem{std::move(pic), X, Y});
}

void classReport::AddText(std::string Text, std::int32_t X, std::int32_t Y, std::optional<std::string> FontName,
                          std::optional<std::int32_t> FontSize, std::optional<std::int32_t> FontColor,
                          std::optional<bool> FontBold, std::optional<bool> FontItalic) {
  // Values given here also hold for later texts: after a call with size 12, one without a size
  // uses 12 too.
  if (FontName) fontName_ = std::move(*FontName);
  if (FontSize) fontSize_ = *FontSize;
  if (FontColor) fontColor_ = *FontColor;
  if (FontBold) fontBold_ = *FontBold;
  if (FontItalic) fontItalic_ = *FontItalic;
  items_.emplace_back(ReportTextItem{std::move(Text), X, Y, fontName_, fontSize_, fontColor_, fontBold_, fontItalic_});
}

void classReport::Clear() {
  items_.clear();
  // Back before the first item, so that reading a refilled report does not start partway through.
  pointer_ = -1;
  height_ = 0;
}

// Breaks separate pages, so two breaks make three pages, and a break as the last item still counts
// a page after it.
std::int32_t classReport::GetPages() const {
  if (items_.empty()) return 0;
  return static_cast<std::int32_t>(std::count_if(
             items_.begin(), items_.end(), [](const ReportItem& i) { return i.Type() == ReportItemType::PageBreak; })) +
         1;
}

// The signed index lets the cursor's -1 be caught before the cast to an unsigned position.
ReportItem classReport::At(std::int64_t index) const {
  if (index < 0 || index >= static_cast<std::int64_t>(items_.size())) return {};
  return items_[static_cast<std::size_t>(index)];
}

ReportItem classReport::CurrentItem() const { return At(pointer_); }

ReportItem classReport::LastItem() const { return items_.empty() ? ReportItem() : items_.back(); }

ReportItem classReport::NextItem() {
  // Stops short of overflow; far past the end it stays past the end.
  if (pointer_ < static_cast<std::int64_t>(items_.size())) ++pointer_;
  return At(pointer_);
}

ReportItem classReport::ItemAt(std::int32_t Index) const { return At(Index); }

}  // namespace vexor
