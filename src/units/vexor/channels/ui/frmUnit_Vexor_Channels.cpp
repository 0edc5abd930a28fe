/*
 * Builds the window shared by both registrar types and connects its value boxes, time label and
 * graph to the bound unit. The constructor lays out the controls, BindUnit fills them from the
 * unit's graph parameters, and unit events then refresh the time or reload the view. Menu clicks
 * are decoded by the window model and end in the graph. The exportation page and the window
 * factories are set up here too.
 */
#include "units/vexor/channels/ui/frmUnit_Vexor_Channels.h"

#include <QLabel>
#include <array>

#include "platform/TextMeasure.h"
#include "units/framework/Unit_.h"
#include "units/framework/VarsGraphPars.h"
#include "units/vexor/channels/ChannelsExportation.h"
#include "units/vexor/channels/Unit_Vexor_Channels.h"
#include "units/vexor/channels/ui/ChannelsWindowModel.h"
#include "views/graph/xGraph.h"
#include "views/panels/xCaption.h"

namespace vexor {

namespace {

constexpr int Px(int twips) { return TwipsToPixels(twips); }

}  // namespace

frmUnit_Vexor_Channels::frmUnit_Vexor_Channels(const char* name, std::int32_t UnitType, std::int32_t FormIndex,
                                               UnitWindowHooks hooks, QWidget* parent)
    : UnitWindowFrame(name, FormIndex, std::move(hooks), EventGroupData | EventGroupUnit, parent), type_(UnitType) {
  QWidget* panel = MainPage();
  panel->setGeometry(kUnitWindowPageLeft, 0, Px(12000), Px(9000));
  // Four rows of four boxes; BindUnit relies on row r, column k being at index 4r + k.
  boxes_ = AddValueBoxes(panel, 4, 4, QPoint(0, 15), QSize(2040, 630));
  lblVars_ = UnitWindowLabel(panel, QStringLiteral("Data"), 60, 2730, "rgb(192, 192, 192)");
  lblVarsValue_ = UnitWindowLabel(panel, QStringLiteral("-"), 660, 2730, "black");
  lblVarsValue_->setObjectName(QStringLiteral("lblVarsValue"));
  lblVarsValue_->resize(Px(1800), Px(195));
  graph_ = new graph::xGraph(panel);
  graph_->setGeometry(0, Px(3180), Px(8160), Px(3900));
  graph_->SetProperty("Graph", ChannelsFirstGraph(UnitType));
  graph_->SetProperty("OrthogonalMode", 0);
  graph_->SetProperty("AxesColor", 0x404040);
  graph_->SetProperty("BarExceededColor", 0x4040FF);
  graph_->SetProperty("BarOutPeakColor", 0xFF6060);
  graph_->SetProperty("BarPeakColor", 0x40C0FF);
  graph_->SetProperty("BarReservedColor", 0x40C040);
  graph_->SetProperty("BarSelectedColor", 0xE0E0E0);
  AttachGraph(*graph_, UnitType);
  resize(Px(16170), Px(8685));
  // Comes last, so that whatever the load triggers finds the boxes and the graph already made.
  LoadUnitView(true);
}

// Done here because, once the base destructor runs, UnbindUnit would no longer resolve to this
// class's override.
frmUnit_Vexor_Channels::~frmUnit_Vexor_Channels() { Unbind(); }

// The number 4 selects the flow captions, first graph and menu; the HY constructor below passes 5
// for the quantities ones.
frmUnit_Vexor_HX::frmUnit_Vexor_HX(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent)
    : frmUnit_Vexor_Channels("frmUnit_Vexor_HX", 4, FormIndex, std::move(hooks), parent) {}

frmUnit_Vexor_HY::frmUnit_Vexor_HY(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent)
    : frmUnit_Vexor_Channels("frmUnit_Vexor_HY", 5, FormIndex, std::move(hooks), parent) {}

std::string frmUnit_Vexor_Channels::Caption(const Unit_& unit, bool ShowId) const {
  return UnitWindowCaption(unit.Id(false), unit.Identification(), ShowId, "000000", 8);
}

// Zero stands for both no unit and no value, and callers use it as "nothing read yet".
double frmUnit_Vexor_Channels::ValuesTime() const {
  Unit_* unit = Unit();
  if (unit == nullptr) return 0;
  return unit->Vars(-1).Value(-1, 2).value_or(0);
}

// A zero time leaves the label's text as it was.
void frmUnit_Vexor_Channels::ShowValuesTime() {
  if (const double time = ValuesTime(); time != 0)
    lblVarsValue_->setText(QString::fromStdString(UnitValuesTime(time)));
}

void frmUnit_Vexor_Channels::BindUnit(Unit_& unit, bool) {
  VarsGraphPars& pars = unit.VarsGraphPars();
  // ValuesTime reads through Unit(), not the parameter, so the base must already hold the unit.
  // Without a reading the boxes are blanked instead of refreshed.
  const bool present = ValuesTime() != 0;
  for (std::int32_t r = 0; r < 4; ++r) {
    for (std::int32_t k = 0; k < 4; ++k) {
      xCaption* box = boxes_[static_cast<std::size_t>(4 * r + k)];
      const ChannelsValueBox b = ChannelsBox(type_, r, k, pars.Identification(r), pars.Prefix(r));
      box->SetUnit(&unit);
      box->SetVar(b.Var);
      box->SetCaption(b.Caption);
      box->SetPrefixFactor(pars.PrefixFactor(r));
      box->SetFormatString(pars.Format(r));
      if (present)
        box->Refresh();
      else
        box->SetValue("");
    }
  }
  ShowValuesTime();
  graph_->SetUnit(&unit);
  graph_->ShowGraph();
}

// The boxes and the graph are given null so that none goes on pointing at a unit that may be
// destroyed.
void frmUnit_Vexor_Channels::UnbindUnit() {
  for (xCaption* box : boxes_) box->SetUnit(nullptr);
  graph_->SetUnit(nullptr);
}

// New current values change just the time label here; other codes go to the base's reload rule.
void frmUnit_Vexor_Channels::UnitEvent(std::int32_t code, const EventArgs&) {
  if (code == ObjectEventCode::CurrentValuesUpdated)
    ShowValuesTime();
  else
    ReloadOnEvent(code);
}

// Without a unit the channel names stay empty, but the menu keeps its full set of commands and its
// numbering.
std::vector<GraphMenuItem> frmUnit_Vexor_Channels::MenuGraphsCreate(std::int32_t) {
  std::array<std::string, 4> channels;
  if (Unit_* unit = Unit()) {
    VarsGraphPars& pars = unit->VarsGraphPars();
    for (std::int32_t n = 0; n < 4; ++n) channels[static_cast<std::size_t>(n)] = pars.Identification(n);
  }
  return ChannelsGraphsMenu(type_, channels, graph_->Graph(), graph_->Props().OrthogonalMode);
}

void frmUnit_Vexor_Channels::MenuGraphs_Click(std::int32_t ItemId) {
  const std::optional<std::int32_t> command = ChannelsMenuCommand(type_, ItemId);
  if (!command) return;
  // The toggle value is -1, not a graph code, so it must be caught before ShowGraph. The redraw
  // without an argument keeps the current graph.
  if (*command == kChannelsToggleOrthogonal) {
    graph_->SetProperty("OrthogonalMode", graph_->Props().OrthogonalMode ? 0 : 1);
    graph_->ShowGraph();
  } else {
    graph_->ShowGraph(*command);
  }
}

ChannelsExportationPage::ChannelsExportationPage(QWidget* parent) : xPanelExportation(parent) {
  setObjectName(QStringLiteral("xPanelExportation"));
}

// The exportation source belongs to the registrar, so the page lets go of it before it is
// destroyed.
ChannelsExportationPage::~ChannelsExportationPage() { SetDataSource(nullptr); }

void ChannelsExportationPage::SetUnit(Unit_* unit) {
  // The cast gives null for a null pointer and for another unit type alike, and both unbind the
  // page.
  auto* registrar = dynamic_cast<Unit_Vexor_Channels*>(unit);
  SetDataSource(registrar != nullptr ? &registrar->ExportationSource() : nullptr);
}

UnitWindowHooks ProgramChannelsWindowHooks(QWidget* mainWindow, const std::function<void(Unit_&)>& RemoveClient,
                                           const std::function<void(Unit_&, bool, bool)>& AddClient) {
  return ProgramUnitWindowHooks(mainWindow, RemoveClient, AddClient, [](std::int32_t Page, QWidget* parent) -> QWidget* {
    // This 4 is the page number, unrelated to unit type 4.
    if (Page == 4) return new ChannelsExportationPage(parent);
    return nullptr;
  });
}

void RegisterChannelsUnitWindows(UnitWindowHooks hooks) {
  // The hooks are captured by value, since the factory outlives this call and each window it makes
  // takes its own copy.
  RegisterUnitWindow(4, [hooks](std::int32_t index) -> IChildWindow_* { return new frmUnit_Vexor_HX(index, hooks); });
  RegisterUnitWindow(5, [hooks](std::int32_t index) -> IChildWindow_* { return new frmUnit_Vexor_HY(index, hooks); });
}

}  // namespace vexor
