// The shell's pictures, drawn by code: the toolbar's pictograms, the menu
// item marks and the image lists the main window lends to other windows.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <string>
#include <string_view>
#include <vector>

namespace vexor {

// The picture of a toolbar button by its key ("ShowOperationPanel",
// "NextWindow", ...); a null icon for an unknown key.
QIcon ToolbarPicture(std::string_view key);

// imlMenuItemBitmaps: 1 hide to the tray, 2 show the window, 3 quit.
QIcon MenuItemBitmap(int index);

// A picture of one of the main window's image lists by list and key
// ("imlWebServices", "ServerEnabled"); a null pixmap when the list has no
// such key. Lists: imlWebServices, imlxPanelReports, imlxPanelOperation,
// imlMenuItemBitmaps ("1" to "3"), imlMousePointers, imlExplorer.
QPixmap ImageListPicture(std::string_view list, std::string_view key);
std::vector<std::string> ImageListKeys(std::string_view list);

}  // namespace vexor
