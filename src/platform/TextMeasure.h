// The fonts of the design mapped to installed families, measuring texts and
// fitting them into a width on screen or paper, and the progress line drawn
// as if straight on its window's background.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class QColor;
class QFont;
class QFontMetrics;
class QImage;
class QPaintDevice;
class QPoint;
class QString;

namespace vexor {

struct TextSize {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

inline constexpr std::string_view kEllipsisText = " ... ";

// The installed family that stands in for a font name of the design (names
// compare without case): "Tahoma", "MS Sans Serif", "Arial" and "Symbol"
// (only ever a Greek phi) are Liberation Sans, "MS Serif" is Liberation
// Serif, "Verdana" and any other name DejaVu Sans. The boxes of the design
// were measured for narrow faces: DejaVu Sans would cut their captions.
QString FontFamilyFor(std::string_view name);
// The one way every window, panel, graph and page picks a font: the family
// of the name at the size in points.
QFont DesignFont(std::string_view name, double points, bool bold = false);

// Size of the text in the font on the device (null: the screen); mode 1 in
// twips (1440 to the inch), any other mode in pixels.
TextSize GetTextExtent(const QFont& font, const QPaintDevice* device, std::string_view text, int mode);

// Keeps the end of a long text (a folder path): the text itself when it is
// narrower than width (in the metrics' pixels), else " ... " and as much of
// its end as fits. When not even five characters fit: the ellipsis alone if
// it fits, else the longest end that does.
std::string FitTextToControlWidth(const QFontMetrics& metrics, std::string_view text, int width);

// Fits a text into widthTwips on the device: mode 1 cuts at the end and
// appends " ... ", mode 0 cuts at the start and puts it in front.
std::string FitTextToDeviceWidth(const QFont& font, const QPaintDevice* device, std::string_view text, int widthTwips,
                                 int mode);

// Copies the part of the container's picture under the box (whose top-left
// corner in the container is boxTopLeft) into the box, then prints the text
// at its top-left corner in the font and colour.
void DrawProgressText(QImage& box, const QImage& container, const QPoint& boxTopLeft, const QFont& font,
                      const QColor& color, std::string_view text);

}  // namespace vexor
