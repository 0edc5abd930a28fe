/*
 * Turns the variant's index into a type code, so the cases must follow the order of Value's
 * alternatives.
 */
#include "reports/ReportItem.h"

namespace vexor {

std::int32_t ReportItem::Type() const {
  switch (value_.index()) {
    case 1: return ReportItemType::Text;
    case 2: return ReportItemType::Line;
    case 3: return ReportItemType::PageBreak;
    case 4: return ReportItemType::Picture;
    default: return ReportItemType::Empty;
  }
}

}  // namespace vexor
