// How the program's windows and menus meet a small screen, and how a window
// opened over an owner that disables itself stays usable.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QMenu;
class QWidget;

namespace vexor {

// The part of the screen windows may take: the available geometry of the
// window's screen (the primary one when none is given), unless set.
QRect AvailableScreenArea(const QWidget* window = nullptr);
// Puts another area in place of the screen's (tests); an empty rectangle
// gives the screen back.
void SetAvailableScreenArea(const QRect& area);

// What a window manager adds around a window before it is shown and its real
// frame is known: borders and a title bar.
inline constexpr QSize kWindowFrameReserve{16, 40};

// The size a fixed-size window of the design size takes in the area: the
// design size when it fits with its frame, otherwise cut to the area, made
// wider or taller by a scroll bar of extent where the other side has room.
QSize FittedWindowSize(QSize design, QSize area, QSize frame, int scrollBarExtent);

// Gives a fixed-size window its design size bounded by the available area,
// with its controls on a page inside a scroll area that fills the window, so
// no control is ever out of reach. The page is `page` when a layout of the
// window lays out that widget, or else a new page that takes the window's own
// child widgets where they are placed. `beside` is what the window lays out
// around the page and keeps in sight, never scrolled (a row of buttons): the
// window is that much larger than the page's design. Returns the page.
QWidget* FitFixedWindow(QWidget* window, QSize design, QWidget* page = nullptr, QSize beside = QSize(0, 0));

// Moves a window to wanted (its frame's top-left corner) or as near as keeps
// the whole frame inside the available area.
void MoveOntoScreen(QWidget* window, QPoint wanted);

// Disables owner while window is open over it and keeps window usable: a
// window made the child of its owner would otherwise be disabled with it.
void DisableOwnerUnder(QWidget* owner, QWidget* window);

// A menu taller than the screen scrolls instead of spreading into columns
// past the screen's edge; its submenus must be given the same.
void ScrollWhenLong(QMenu* menu);

}  // namespace vexor
