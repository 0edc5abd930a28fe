// The phasor diagram of a meter's three phase voltages and currents: six
// arrows on a circular scale and a table of magnitudes and angles, redrawn at
// every new set of the unit's current values.
#pragma once

#include <QImage>
#include <QLabel>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/EventHandler.h"
#include "units/framework/VarsSetView.h"
#include "views/panels/PhasorRaster.h"

namespace vexor {

class Unit_;

// The two pictures of the diagram: the arrow template and the background
// (a 208 x 208 scale with its bands, ticks and labels).
struct PhasorImageList {
  ArrowTemplate Arrow{};
  PhasorPixels Background;
};
PhasorImageList DefaultPhasorImageList();

// Magnitude (stored units) and angle (degrees) of each phasor: voltages 1 to
// 3, then currents 1 to 3. A value the unit lacks or that is not a finite
// number stays missing (NaN).
using PhasorValues = std::array<std::array<double, 2>, 6>;
PhasorValues ReadPhasorValues(const VarsSetView& current);

class xGraphPhasorial : public QWidget {
  Q_OBJECT

 public:
  // Var ids of magnitude and angle, arrow colours (0x00BBGGRR) and caption
  // rows, in drawing order.
  struct Phasor {
    std::int32_t MagnitudeVar, AngleVar, Color, CaptionTop;
  };
  static const std::array<Phasor, 6> kPhasors;

  explicit xGraphPhasorial(QWidget* parent = nullptr);
  ~xGraphPhasorial() override;

  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& text);
  void SetFormatString(const std::string& amp, const std::string& ang);
  void SetPrefixFactor(double voltage, double current);
  // A base of exactly 0 counts as 1.
  void SetPU(double baseV, double baseI);
  void SetImageList(std::optional<PhasorImageList> images);

  Unit_* Unit() const { return unit_; }
  void SetUnit(Unit_* unit);
  void Refresh();

  // Draws the values given; the diagram's entry for the unit's values.
  void DrawDiagram(const PhasorValues& values);

  const PhasorPixels& DiagramPixels() const { return pixels_; }
  const QImage& DiagramImage() const { return diagram_; }
  const QImage& CaptionImage() const { return captions_; }
  int ArrowDrawings() const { return arrowDrawings_; }
  int CaptionDrawings() const { return captionDrawings_; }
  // The magnitude and angle texts last written, in phasor order.
  const std::array<std::array<std::string, 2>, 6>& CaptionTexts() const { return captionTexts_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Withdraw();
  void DrawCaptions();

  std::unique_ptr<EventHandler> mEventHandler_;
  Unit_* unit_ = nullptr;
  std::string caption_;
  std::string formatAmp_ = "0", formatAng_ = "0";
  double prefixV_ = 1, prefixI_ = 1;
  double baseV_ = 1, baseI_ = 1;
  std::optional<PhasorImageList> images_;
  PhasorValues last_{};
  PhasorPixels pixels_;
  QImage diagram_;
  QImage captions_;
  QLabel* title_ = nullptr;
  int arrowDrawings_ = 0;
  int captionDrawings_ = 0;
  std::array<std::array<std::string, 2>, 6> captionTexts_{};
};

}  // namespace vexor
