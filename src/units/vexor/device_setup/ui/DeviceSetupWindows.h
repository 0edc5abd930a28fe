// How the shell and the unit setup window open the device setup window.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "units/framework/cConnPars.h"

namespace vexor {

class frmSetupUnits_Vexor;
class Unit_;
class xConnection;

// Registers the window with the main window's settings menu ("Unidades
// &Vexor"): it opens centred with the connection dialog first, joins the
// main window's transports, and the units of the device read take its
// connection settings after each identification.
void RegisterDeviceSetupWindows();

// For the unit setup window's "C&onfigurar remota": opens the window for the
// unit `unitId` (its first six characters are the serial expected) with the
// unit's connection settings, 75 twips right of and 390 below `owner`'s
// top-left corner, connecting at once. settingsRead runs after each
// identification with the window as a unit; unloaded when it closes (the
// window is released by itself afterwards).
frmSetupUnits_Vexor* OpenDeviceSetupForUnit(QWidget* owner, xConnection* transport, const std::string& unitId,
                                            const cConnPars& pars, std::function<void(Unit_&)> settingsRead,
                                            std::function<void()> unloaded);

}  // namespace vexor
