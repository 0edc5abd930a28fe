/*
 * Measures a text in the host window's font, with family, size and weight replaced as asked, and
 * converts the pixels to twips at 1440 per logical inch.
 */
#include "reports/ui/HostFormTextMeter.h"

#include <QFontMetricsF>
#include <QWidget>

#include "platform/TextMeasure.h"

namespace vexor {

ReportTextSize HostFormTextMeter::Measure(std::string_view face, double points, bool bold,
                                          std::string_view text) const {
  QFont font = form_.font();
  if (!face.empty()) font.setFamily(FontFamilyFor(face));
  font.setPointSizeF(points);
  font.setBold(bold);
  const QFontMetricsF m(font, &form_);
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // At 96 logical dpi one pixel is 15 twips.
  return {m.height() * 1440.0 / form_.logicalDpiY(), m.horizontalAdvance(s) * 1440.0 / form_.logicalDpiX()};
}

}  // namespace vexor
