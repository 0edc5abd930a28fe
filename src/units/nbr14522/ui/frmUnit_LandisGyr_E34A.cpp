/*
 * Adapts the Modbus meter window to unit type 90 by supplying a layout, two pages and a factory.
 * The registered factory keeps the hooks and hands them to each window it creates, and the window
 * passes them to its base with the layout. ProgramE34aWindowHooks puts the page factory into those
 * hooks. The pages own no data source: SourceFor fetches the one held by the meter, and the
 * reports page lends it a message that has to be withdrawn on release.
 */
#include "units/nbr14522/ui/frmUnit_LandisGyr_E34A.h"

#include "units/nbr14522/E34aSources.h"
#include "units/nbr14522/Unit_LandisGyr_E34A.h"
#include "views/barinfo/frmBarInfo.h"

namespace vexor {

namespace {

constexpr ModbusValueBox kBoxes[] = {
    {184, "Demanda [", "W]", 0, 0, 15},
    {200, "Fator de potência", "", 1, 2040, 15, false, true},
    {19, "Consumo ativo [", "Wh]", 0, 4080, 15},
    {24, "Consumo reativo [", "varh]", 0, 6120, 15},
    // The current values hold no code 4: the box stays empty.
    {4, "Tempo restande [s]", "", -1, 0, 645, false, true},
    {15, "Tot. energia ativa [", "Wh]", 0, 2040, 645},
    {17, "Tot. energia reativa I [", "varh]", 0, 4080, 645},
    {18, "Tot. energia reativa C [", "varh]", 0, 6120, 645},
};

}  // namespace

// The web-fed label and graph positions repeat the plain ones, so both layouts look alike; change
// them in pairs. WebFedBoxes equals the number of rows in kBoxes. The panels value 15 is 1 + 2 + 4
// + 8, the four pages.
const ModbusWindowLayout kE34aWindowLayout{
    .Boxes = kBoxes,
    .WebFedBoxes = 8,
    .PhasorLeft = 0,
    .PhasorTop = 0,
    .LabelTop = 1470,
    .WebFedLabelTop = 1470,
    .GraphTop = 1980,
    .GraphHeight = 5100,
    .WebFedGraphTop = 1980,
    .WebFedGraphHeight = 5100,
    .GraphWidth = 8160,
    .FirstGraph = 1,
    .Phasor = false,
    .WebFedSummary = true,
    // The connection page too, whatever the connection.
    .WebFedPanels = 15,
};

frmUnit_LandisGyr_E34A::frmUnit_LandisGyr_E34A(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent)
    : frmUnit_ModbusMeter("frmUnit_LandisGyr_E34A", kE34aWindowLayout, "icSuppLandisGyr", 90, FormIndex,
                          std::move(hooks), parent) {
  if (Unit() == nullptr) setWindowTitle(QStringLiteral("Landis+Gyr E34A"));
}

E34aReportsPage::~E34aReportsPage() {
  // The base's destructor no longer reaches this class's release.
  SetUnit(nullptr);
}

// Any other unit type, or null, gives no source.
IReport_* E34aReportsPage::SourceFor(Unit_* unit, SourceMessage message) {
  auto* meter = dynamic_cast<Unit_LandisGyr_E34A*>(unit);
  if (meter == nullptr) return nullptr;
  MeterBillsReportSource& source = meter->ReportSource();
  source.SetMessage(std::move(message));
  return &source;
}

void E34aReportsPage::ReleaseSource() {
  // Without a bound bills source the cast gives null and nothing happens. The source stays with
  // the meter, so the page's message must not remain in it.
  if (auto* bound = dynamic_cast<MeterBillsReportSource*>(DataSource())) bound->SetMessage({});
}

IExportation_* E34aExportationPage::SourceFor(Unit_* unit) {
  auto* meter = dynamic_cast<Unit_LandisGyr_E34A*>(unit);
  return meter != nullptr ? &meter->ExportationSource() : nullptr;
}

std::function<QWidget*(std::int32_t Page, QWidget* parent)> E34aPages(IReportDialogs_& dialogs) {
  // Holds `dialogs` by reference, so it must outlive this function and any hooks that carry it.
  return [&dialogs](std::int32_t Page, QWidget* parent) -> QWidget* {
    if (Page == 2) return new E34aReportsPage(dialogs, parent);
    if (Page == 4) return new E34aExportationPage(parent);
    return nullptr;
  };
}

UnitWindowHooks ProgramE34aWindowHooks(QWidget* mainWindow, const std::function<void(Unit_&)>& RemoveClient,
                                       const std::function<void(Unit_&, bool, bool)>& AddClient,
                                       IReportDialogs_& dialogs) {
  return ProgramUnitWindowHooks(mainWindow, RemoveClient, AddClient, E34aPages(dialogs));
}

void RegisterE34aUnitWindow(UnitWindowHooks hooks) {
  // The type number must match the 90 given to the base in the constructor.
  RegisterUnitWindow(90, [hooks](std::int32_t index) -> IChildWindow_* { return new frmUnit_LandisGyr_E34A(index, hooks); });
  // A press on a bar shows the interval detail of type 90, whatever other meter windows are registered.
  barinfo::RegisterMeterBarDetails();
}

}  // namespace vexor
