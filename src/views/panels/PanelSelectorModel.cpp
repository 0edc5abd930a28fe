/*
 * Packs the panels of a bit set into the first slots and tracks each slot's look as mouse and keys
 * act on it. Looks change through DrawButton, which does nothing until an image list is present.
 * Click only reads the look that Press or the space key left, so it must come after them.
 */
#include "views/panels/PanelSelectorModel.h"

namespace vexor {

void PanelSelectorModel::SetImageList(bool present) {
  hasImageList_ = present;
  // Slots fill from the front, so a filled slot 0 means SetPanels has run; whichever of the two
  // calls comes second draws.
  if (present && slots_[0].panel != 0) RedrawButtons();
}

int PanelSelectorModel::SetPanels(std::int32_t panels) {
  int n = 0;
  for (int bit = 0; bit < kSlots; ++bit) {
    // Panels 10 (2 + 8) put 2 in slot 0 and 8 in slot 1; filled slots keep their former state.
    if ((panels & (1 << bit)) != 0) slots_[static_cast<std::size_t>(n++)].panel = 1 << bit;
  }
  for (int k = n; k < kSlots; ++k) slots_[static_cast<std::size_t>(k)] = Slot{};
  if (hasImageList_) RedrawButtons();
  return n;
}

int PanelSelectorModel::PanelCount() const {
  int n = 0;
  for (const Slot& s : slots_) n += s.panel != 0 ? 1 : 0;
  return n;
}

void PanelSelectorModel::DrawButton(int slot, State state) {
  if (!hasImageList_ || slot < 0 || slot >= kSlots) return;
  // Hover carries the focus along; Normal moves neither index.
  if (state == Hover) focus_ = slot;
  if (state == Selected) selected_ = slot;
  slots_[static_cast<std::size_t>(slot)].state = state;
}

// The chosen slot takes chosenState, every other slot with a panel goes
// normal; each is drawn only when its look changes.
void PanelSelectorModel::DrawOnly(int chosen, State chosenState) {
  for (int k = 0; k < kSlots; ++k) {
    const Slot& s = slots_[static_cast<std::size_t>(k)];
    if (s.panel == 0) continue;
    const State want = k == chosen ? chosenState : Normal;
    if (s.state != want) DrawButton(k, want);
  }
}

void PanelSelectorModel::RedrawButtons() { DrawOnly(selected_, Selected); }

void PanelSelectorModel::Press(int y) {
  const int slot = y / kButtonPx;
  DrawOnly(slot, Selected);
}

std::optional<std::int32_t> PanelSelectorModel::Click() const {
  for (const Slot& s : slots_) {
    if (s.state == Selected && s.panel != 0) return s.panel;
  }
  return std::nullopt;
}

void PanelSelectorModel::Move(int x, int y, int width, int height) {
  int under = y / kButtonPx;
  // The first move only takes the capture; the bounds are checked from the next one on.
  if (!capture_) {
    capture_ = true;
  } else if (x < 0 || y < 0 || x > width || y > height) {
    capture_ = false;
    under = -1;
  }
  // Division truncates towards 0: y = -5 would otherwise count as slot 0.
  if (y < 0) under = -1;
  for (int k = 0; k < kSlots; ++k) {
    const Slot& s = slots_[static_cast<std::size_t>(k)];
    if (s.panel == 0) continue;
    if (k == under && s.state == Normal) {
      DrawButton(k, Hover);
    } else if (k != under && s.state == Hover) {
      DrawButton(k, Normal);
    }
  }
}

void PanelSelectorModel::Leave() {
  capture_ = false;
  for (int k = 0; k < kSlots; ++k) {
    if (slots_[static_cast<std::size_t>(k)].state == Hover) DrawButton(k, Normal);
  }
}

void PanelSelectorModel::MoveFocus(int step) {
  int next = focus_;
  bool found = false;
  for (int n = 0; n < kSlots; ++n) {
    // Adding kSlots keeps the remainder from going negative: up from slot 0 gives 4.
    next = (next + step + kSlots) % kSlots;
    if (slots_[static_cast<std::size_t>(next)].panel != 0 && next != selected_) {
      found = true;
      break;
    }
  }
  // With no other button to go to, the focus stays where it is: drawing the
  // selected button in hover would take away the look of the chosen view.
  if (!found) return;
  if (slots_[static_cast<std::size_t>(focus_)].state == Hover) DrawButton(focus_, Normal);
  // Set here too, since DrawButton may be skipped or do nothing.
  focus_ = next;
  if (slots_[static_cast<std::size_t>(next)].state != Hover) DrawButton(next, Hover);
}

std::optional<std::int32_t> PanelSelectorModel::KeyDown(Key key) {
  // One flag serves all keys, so a second key is also ignored until KeyUp.
  if (keyHeld_) return std::nullopt;
  keyHeld_ = true;
  switch (key) {
    case Key::Space:
      DrawOnly(focus_, Selected);
      return Click();
    case Key::Up: MoveFocus(-1); break;
    case Key::Down: MoveFocus(1); break;
    case Key::Other: break;
  }
  return std::nullopt;
}

// Arrow keys then start from the selected button; with none selected the focus stays.
void PanelSelectorModel::FocusIn() {
  for (int k = 0; k < kSlots; ++k) {
    const Slot& s = slots_[static_cast<std::size_t>(k)];
    if (s.panel != 0 && s.state == Selected) {
      focus_ = k;
      return;
    }
  }
}

void PanelSelectorModel::FocusOut() {
  for (int k = 0; k < kSlots; ++k) {
    if (slots_[static_cast<std::size_t>(k)].state == Hover) DrawButton(k, Normal);
  }
}

}  // namespace vexor
