// A number drawn right-aligned in a fixed room loses its leading digits and
// reads as another number when it does not fit: the value boxes and the
// phasor legend take a smaller size, down to a floor still read at a glance.
#pragma once

#include <QFont>
#include <QString>
#include <optional>
#include <string_view>

namespace vexor {

struct FontSteps {
  double Points = 0;
  double FloorPoints = 0;
  double StepPoints = 0;
};

// The largest size from Points down to FloorPoints, in steps, at which the
// text fits `room` pixels; none when it does not fit even at the floor.
std::optional<QFont> FontToFit(const QString& text, int room, std::string_view face, FontSteps steps,
                               bool bold = false);

}  // namespace vexor
