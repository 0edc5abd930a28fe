// Small window helpers of the shell that child windows and dialogs call.
#pragma once

#include <QRect>
#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

namespace vexor {

class MdiFrmMain;

// True when the top-level window holding `window` is the active one, so
// key handlers may take the focus without stealing it from another program.
[[nodiscard]] bool IsAppForeground(const QWidget* window);

// The outer rectangle, in pixels from (0, 0), that a child window takes to
// fill the free area of the main window (between toolbar and status bar).
[[nodiscard]] QRect GetChildWindowRect(const MdiFrmMain& main);

// Disables or restores a window's close box. While disabled the user can
// not close the window (close box, Alt+F4, the system menu, close()); the
// program ends it with hide(), QDialog::done() or by enabling first. A window
// already in the asked state is unchanged.
void SetCloseButtonEnabled(QWidget* window, bool enabled);
[[nodiscard]] bool IsCloseButtonEnabled(const QWidget* window);

}  // namespace vexor
