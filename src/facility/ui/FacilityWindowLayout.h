// Where the facility window puts its report panel for a client size: the
// rules the window binds, kept apart so that tests drive them directly.
#pragma once

#include <cstdint>
#include <optional>

namespace vexor {

// Twips of the window's parts.
inline constexpr std::int32_t kFacilityReportsLeft = 660;
inline constexpr std::int32_t kFacilityReportsTop = 45;
// Below this client size the panel is laid out as if it were this large.
inline constexpr std::int32_t kFacilityMinClientWidth = 8130;
inline constexpr std::int32_t kFacilityMinClientHeight = 2265;

struct FacilityReportsSize {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  bool operator==(const FacilityReportsSize&) const = default;
};

class FacilityWindowLayout {
 public:
  // The client area in pixels (15 twips each): the report panel's size in
  // twips when the client size changed since the last layout, nothing when
  // it did not.
  std::optional<FacilityReportsSize> Arrange(std::int32_t clientWidthPx, std::int32_t clientHeightPx);
  // The size the panel should have after the last layout.
  [[nodiscard]] FacilityReportsSize ReportsSize() const { return reports_; }

 private:
  std::int32_t lastWidth_ = -1;
  std::int32_t lastHeight_ = -1;
  FacilityReportsSize reports_;
};

}  // namespace vexor
