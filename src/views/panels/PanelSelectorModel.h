// The button states of the panel selector and how the mouse and the keyboard
// change them; the widget only draws what this records.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace vexor {

// Panel identifiers of the unit windows' views (single bits).
namespace PanelId {
inline constexpr std::int32_t Graphs = 1;
inline constexpr std::int32_t Reports = 2;
inline constexpr std::int32_t Exportation = 4;
inline constexpr std::int32_t Connection = 8;
inline constexpr std::int32_t Fifth = 16;
}  // namespace PanelId

class PanelSelectorModel {
 public:
  static constexpr int kSlots = 5;
  static constexpr int kButtonPx = 32;
  // Button states; 0: never drawn.
  enum State : std::int32_t { Undrawn = 0, Normal = 1, Hover = 2, Selected = 3 };
  enum class Key { Space, Up, Down, Other };

  // The strip is known: buttons can be drawn from now on.
  void SetImageList(bool present);
  bool HasImageList() const { return hasImageList_; }
  // Fills the slots from the set of panels, increasing identifier first;
  // returns how many panels the set holds.
  int SetPanels(std::int32_t panels);
  std::int32_t SelectedPanel() const { return slots_[static_cast<std::size_t>(selected_)].panel; }
  int PanelCount() const;

  std::int32_t SlotPanel(int slot) const { return slots_[static_cast<std::size_t>(slot)].panel; }
  State SlotState(int slot) const { return slots_[static_cast<std::size_t>(slot)].state; }
  int SelectedSlot() const { return selected_; }
  int FocusSlot() const { return focus_; }

  void DrawButton(int slot, State state);
  void RedrawButtons();

  // Mouse (pixels of the control).
  void Press(int y);
  // The panel a click reports: the first slot drawn selected.
  std::optional<std::int32_t> Click() const;
  void Move(int x, int y, int width, int height);
  bool HoldsCapture() const { return capture_; }
  // The pointer left the control: no button is under it any more.
  void Leave();

  // Keyboard: a held key acts once until it is released. Returns the panel
  // to report when the key chose one.
  std::optional<std::int32_t> KeyDown(Key key);
  void KeyUp() { keyHeld_ = false; }
  void FocusIn();
  void FocusOut();

 private:
  struct Slot {
    std::int32_t panel = 0;
    State state = Undrawn;
  };
  void DrawOnly(int chosen, State chosenState);
  void MoveFocus(int step);

  std::array<Slot, kSlots> slots_{};
  int selected_ = 0;
  int focus_ = 0;
  bool hasImageList_ = false;
  bool capture_ = false;
  bool keyHeld_ = false;
};

}  // namespace vexor
