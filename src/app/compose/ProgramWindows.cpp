/*
 * Ties the window factories to the main window by handing each one closures that look units up and
 * add them to or remove them from the main window's connection. All of it happens once, in the
 * constructor, and the closures run later, when a window opens or works. They keep a plain pointer
 * to the main window, so that window must still exist whenever one of them is called. Three of the
 * legacy lookups return null for every index.
 */
#include "app/compose/ProgramWindows.h"

#include <cstddef>
#include <cstdint>

#include "app/ui/MdiFrmMain.h"
#include "facility/Facility.h"
#include "facility/ui/frmFacility.h"
#include "facility/ui/frmUnitsOperation.h"
#include "app/load/frmLoadSettings.h"
#include "units/framework/Unit_.h"
#include "units/hotel/ui/frmUnit_Fidelio.h"
#include "units/ion/ui/frmUnit_PM_ION.h"
#include "units/itron/ui/frmUnit_Itron_Q1000.h"
#include "units/legacy/abb_pcd/ui/frmUnit_ABB_PCD.h"
#include "units/legacy/cvm96/ui/frmUnit_Circutor_CVM96.h"
#include "units/legacy/hb_ete30/ui/frmUnit_HB_ETE30.h"
#include "units/legacy/kron_mkm/ui/frmUnit_Kron_MKM.h"
#include "units/legacy/yokogawa_2480d/ui/frmUnit_Yokogawa_2480D.h"
#include "units/modbus/ui/frmUnit_ModbusMeter.h"
#include "units/nbr14522/ui/frmUnit_LandisGyr_E34A.h"
#include "units/nbr14522/ui/frmUnit_NBR14522.h"
#include "units/vexor/channels/ui/frmUnit_Vexor_Channels.h"
#include "units/vexor/ui/frmUnit_Vexor.h"

namespace vexor {

ProgramWindows::ProgramWindows(MdiFrmMain& main) : reportDialogs_(main.Presenter()) {
  // The closures copy this pointer, so none of them refers to a local of the constructor after it
  // returns.
  MdiFrmMain* window = &main;
  const auto removeClient = [window](Unit_& unit) { window->xConnection.RemoveClient(unit); };
  const auto addClient = [window](Unit_& unit, bool current, bool removeWhenFinished) {
    window->xConnection.AddClient(unit, current, removeWhenFinished);
  };
  RegisterVexorUnitWindow(ProgramVexorWindowHooks(window, removeClient, addClient, reportDialogs_));
  RegisterChannelsUnitWindows(ProgramChannelsWindowHooks(window, removeClient, addClient));
  RegisterModbusMeterWindows(ProgramModbusMeterWindowHooks(window, removeClient, addClient, reportDialogs_));
  RegisterNbr14522UnitWindow(ProgramNbr14522WindowHooks(window, removeClient, addClient));
  RegisterE34aUnitWindow(ProgramE34aWindowHooks(window, removeClient, addClient, reportDialogs_));
  RegisterItronQ1000UnitWindow(ProgramItronQ1000WindowHooks(window, removeClient, addClient));
  RegisterIonUnitWindow(ProgramIonWindowHooks(window, removeClient, addClient));
  RegisterFidelioUnitWindow(ProgramUnitWindowHooks(window, removeClient, addClient, {}));
  // No unit of type 10 is ever loaded: the window is registered as the program opens windows by type.
  RegisterCircutorCVM96UnitWindow(ProgramUnitWindowHooks(window, removeClient, addClient, {}));
  // Nor of types 20, 30, 40 and 60, which fulfil no unit contract: no unit is found, nothing opens.
  RegisterYokogawa2480DUnitWindow([](std::int32_t) -> Unit_Yokogawa_2480D* { return nullptr; }, {});
  RegisterKronMKMUnitWindow([](std::int32_t) -> Unit_Kron_MKM* { return nullptr; });
  RegisterHBETE30UnitWindow([](std::int32_t) -> Unit_HB_ETE30* { return nullptr; }, {});
  // The hooks are built once and kept inside the closure. The cast gives null when the index leads
  // to a unit of another type, so the window is never handed a unit it can't drive.
  RegisterABBPCDUnitWindow([hooks = ProgramUnitWindowHooks(window, removeClient, addClient, {})](std::int32_t index) {
    return dynamic_cast<Unit_ABB_PCD*>(hooks.UnitAt(index));
  });
  FacilityWindowHooks facilityHooks(reportDialogs_);
  // The list is fetched at each call, so facilities added or removed since registration count.
  // With three facilities, -1 and 3 give null. The pointer is borrowed: the list keeps ownership,
  // and it must not be held past the facility's removal.
  facilityHooks.FacilityAt = [](std::int32_t index) -> Facility* {
    auto& objects = ProgramObjects();
    if (index < 0 || index >= objects.FacilitiesCount()) return nullptr;
    return objects.Facilities[static_cast<std::size_t>(index)].get();
  };
  facilityHooks.Messages = &main.Presenter();
  RegisterFacilityWindow(facilityHooks);
  // The panel gets default hooks, so nothing of the main window reaches it from here.
  RegisterOperationPanel(OperationWindowHooks{});
}

}  // namespace vexor
