/*
 * Builds the window of one Modbus meter and keeps it in step with its unit. The constructor
 * creates the widgets from a layout, and PrepareMainPage later gives them the unit and either the
 * direct or the web-fed arrangement. It reads webFed_ and firstLoad_, so BindUnit, which sets
 * them, has to come first. Resizes pass through a timer to Arrange, whose result, arranged_, also
 * sizes the reports page. The report and exportation pages come from a page factory and borrow
 * their sources from the meter, and the end of the code ties unit types to window classes.
 */
#include "units/modbus/ui/frmUnit_ModbusMeter.h"

#include <QLabel>
#include <algorithm>
#include <QResizeEvent>

#include "platform/ProgramIcons.h"
#include "platform/TextMeasure.h"
#include "units/framework/Unit_.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/cConnPars.h"
#include "units/modbus/ModbusMeterSources.h"
#include "units/modbus/ModbusMeterUnit.h"
#include "views/barinfo/frmBarInfo.h"
#include "views/graph/SummaryPanel.h"
#include "views/graph/xGraph.h"
#include "views/panels/xCaption.h"
#include "views/panels/xGraphPhasorial.h"

namespace vexor {

namespace {

constexpr int Px(int twips) { return TwipsToPixels(twips); }
// A drag sends many resizes; the arrangement waits for them to stop.
constexpr int kArrangeDelayMs = 120;
// The current values' time in the meters' current-values set.
constexpr std::int32_t kValuesTimeVar = 2;

}  // namespace

// The layout is kept by reference, so it must outlive the window. The widgets are made here
// without a unit, except the phasor diagram, which waits until a layout asks for it.
frmUnit_ModbusMeter::frmUnit_ModbusMeter(const char* name, const ModbusWindowLayout& layout, const char* icon,
                                         std::int32_t BarInfoType, std::int32_t FormIndex, UnitWindowHooks hooks,
                                         QWidget* parent)
    : UnitWindowFrame(name, FormIndex, std::move(hooks), EventGroupData | EventGroupUnit, parent),
      layout_(layout),
      icon_(icon) {
  QWidget* panel = MainPage();
  panel->setGeometry(kUnitWindowPageLeft, 0, Px(18000), Px(9000));
  panel->setStyleSheet(QStringLiteral("background: white;"));
  for (const ModbusValueBox& b : layout_.Boxes) {
    auto* box = new xCaption(panel);
    box->move(Px(b.Left), Px(b.Top));
    // Same order as layout_.Boxes: PrepareMainPage pairs the two by index.
    boxes_.push_back(box);
  }
  picGraphAbstract_ = new graph::AbstractPicture(panel);
  picGraphAbstract_->move(Px(layout_.SummaryLeft), Px(layout_.SummaryTop));
  picGraphAbstract_->hide();
  lblVars_ = UnitWindowLabel(panel, QStringLiteral("Data"), 60, layout_.LabelTop, "rgb(192, 192, 192)");
  lblVarsValue_ = UnitWindowLabel(panel, QStringLiteral("-"), 660, layout_.LabelTop, "black");
  lblVarsValue_->setObjectName(QStringLiteral("lblVarsValue"));
  // A label outside a Qt layout does not grow with its text, so it gets room here for the time
  // that replaces "-".
  lblVarsValue_->resize(Px(1800), Px(195));
  graph_ = new graph::xGraph(panel);
  graph_->setGeometry(0, Px(layout_.GraphTop), Px(layout_.GraphWidth), Px(layout_.GraphHeight));
  graph_->SetProperty("OrthogonalMode", 0);
  graph_->SetProperty("ShowFrame", 0);
  graph_->SetProperty("AxesColor", 0x404040);
  graph_->SetProperty("BarExceededColor", 0x4040FF);
  graph_->SetProperty("BarOutPeakColor", 0xFF6060);
  graph_->SetProperty("BarPeakColor", 0x40C0FF);
  graph_->SetProperty("BarReservedColor", 0x40C040);
  graph_->SetProperty("BarSelectedColor", 0xE0E0E0);
  AttachGraph(*graph_, BarInfoType);

  arrangeTimer_.setSingleShot(true);
  arrangeTimer_.setInterval(kArrangeDelayMs);
  connect(&arrangeTimer_, &QTimer::timeout, this, [this] { Arrange(); });
  resize(Px(16170), Px(8460));
  // Until here resize events start no timer and Arrange returns at once, so nothing is arranged
  // while widgets are still missing.
  suspended_ = false;
  // Still inside the constructor: a virtual call made from here reaches this class's overrides,
  // not those of a model's class.
  LoadUnitView(true);
  Arrange();
}

frmUnit_ModbusMeter::~frmUnit_ModbusMeter() {
  // The listener dies with the window: no later event of the unit reaches it.
  suspended_ = true;
  // Done here because in the base destructor a virtual call would no longer reach this class's
  // UnbindUnit.
  Unbind();
}

// The base constructor has already tried to load the unit, so the model's fixed title is set only
// when there is none. The number passed as BarInfoType is also the unit type the class is
// registered under; this holds for all six models.
frmUnit_ABB_M1M30::frmUnit_ABB_M1M30(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent)
    : frmUnit_ModbusMeter("frmUnit_ABB_M1M30", kModbusMeterWindowLayout, "icSuppAbb", 62, FormIndex,
                          std::move(hooks), parent) {
  if (Unit() == nullptr) setWindowTitle(QStringLiteral("ABB M1M 30"));
}

frmUnit_ABB_IDM96::frmUnit_ABB_IDM96(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent)
    : frmUnit_ModbusMeter("frmUnit_ABB_IDM96", kModbusMeterFixedWindowLayout, "icSuppABB", 61, FormIndex,
                          std::move(hooks), parent) {
  if (Unit() == nullptr) setWindowTitle(QStringLiteral("ABB IDM96"));
}

frmUnit_Kron_MultK::frmUnit_Kron_MultK(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent)
    : frmUnit_ModbusMeter("frmUnit_Kron_MultK", kModbusMeterWindowLayout, "icSuppKron", 32, FormIndex,
                          std::move(hooks), parent) {
  if (Unit() == nullptr) setWindowTitle(QStringLiteral("Kron MultK"));
}

frmUnit_Schneider_PM1200::frmUnit_Schneider_PM1200(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent)
    : frmUnit_ModbusMeter("frmUnit_Schneider_PM1200", kSchneiderPM1200WindowLayout, "icSuppSchneider", 202, FormIndex,
                          std::move(hooks), parent) {
  if (Unit() == nullptr) setWindowTitle(QStringLiteral("Schneider PM1200"));
}

frmUnit_Weg_MMW03::frmUnit_Weg_MMW03(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent)
    : frmUnit_ModbusMeter("frmUnit_Weg_MMW03", kModbusMeterWindowLayout, "icSuppWeg", 81, FormIndex,
                          std::move(hooks), parent) {
  if (Unit() == nullptr) setWindowTitle(QStringLiteral("Weg MMW03"));
}

frmUnit_Schneider_PM2100::frmUnit_Schneider_PM2100(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent)
    : frmUnit_ModbusMeter("frmUnit_Schneider_PM2100", kModbusMeterWindowLayout, "icSuppSchneider", 201, FormIndex,
                          std::move(hooks), parent) {
  if (Unit() == nullptr) setWindowTitle(QStringLiteral("Schneider PM2100"));
}

std::string frmUnit_ModbusMeter::Caption(const Unit_& unit, bool ShowId) const {
  return UnitWindowCaption(unit.Id(false), unit.Identification(), ShowId, layout_.CaptionIdPad, 8);
}

// Works out the web-fed rule from the unit itself instead of reading webFed_, so the answer does
// not depend on BindUnit having run.
std::int32_t frmUnit_ModbusMeter::Panels(Unit_& unit) {
  return ModbusWebFedLayout(layout_, unit.ConnPars().ConnType == ConnTypeWebServer) ? layout_.WebFedPanels
                                                                                   : ModbusWindowPanels(false);
}

// Returns 0 both without a unit and without a stored time; PrepareMainPage reads 0 as "no values
// yet".
double frmUnit_ModbusMeter::ValuesTime() const {
  Unit_* unit = Unit();
  if (unit == nullptr) return 0;
  return unit->Vars(-1).Value(-1, kValuesTimeVar).value_or(0);
}

// Only records how the unit is to be shown and sets the icon; the widgets get the unit in
// PrepareMainPage.
void frmUnit_ModbusMeter::BindUnit(Unit_& unit, bool FirstLoad) {
  firstLoad_ = FirstLoad;
  webFed_ = ModbusWebFedLayout(layout_, unit.ConnPars().ConnType == ConnTypeWebServer);
  if (const QPixmap icon = LoadProgramIconResource(icon_, 16); !icon.isNull()) setWindowIcon(icon);
}

void frmUnit_ModbusMeter::PrepareMainPage(Unit_& unit) {
  // Built whole from the layout each time: a reload into the web-fed layout
  // leaves nothing of the direct one behind.
  VarsGraphPars& pars = unit.VarsGraphPars();
  const ModbusGraphsPage page = ModbusGraphsPageOf(layout_, webFed_);
  // Without a time there is nothing to show yet: the boxes are blanked and the phasor diagram is
  // not refreshed.
  const bool present = ValuesTime() != 0;
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    xCaption* box = boxes_[i];
    // Boxes past the page's count are released from the unit as well as hidden. With 10 boxes
    // built and a count of 4, those at 4 to 9 end here.
    if (i >= page.Boxes) {
      box->SetUnit(nullptr);
      box->hide();
      continue;
    }
    const ModbusValueBox& b = layout_.Boxes[i];
    box->SetVar(b.Var);
    // A negative group is looked up as group 0, so -1 reads Prefix(0). The helpers below still get
    // b with its own Group.
    const std::int32_t group = std::max(b.Group, 0);
    box->SetCaption(ModbusBoxCaption(b, pars.Prefix(group), pars.PrefixFactor(group)));
    box->SetPrefixFactor(ModbusBoxFactor(b, pars.PrefixFactor(group)));
    box->SetFormatString(ModbusBoxFormat(b, pars.Format(group)));
    box->SetUnit(&unit);
    if (present)
      box->Refresh();
    else
      box->SetValue("");
    box->show();
  }
  if (page.Phasor) {
    // Made the first time a layout needs it, then kept and only hidden, so code elsewhere in the
    // window must expect null.
    if (phasor_ == nullptr) {
      phasor_ = new xGraphPhasorial(MainPage());
      phasor_->setObjectName(QStringLiteral("xGraphPhasorial"));
      phasor_->setGeometry(Px(layout_.PhasorLeft), Px(layout_.PhasorTop), Px(4800), Px(3150));
      phasor_->SetImageList(DefaultPhasorImageList());
      phasor_->SetCaption("Diagrama fasorial");
    }
    phasor_->SetPU(pars.PU(0), pars.PU(1));
    phasor_->SetPrefixFactor(pars.PrefixFactor(3), pars.PrefixFactor(4));
    phasor_->SetFormatString(pars.Format(3), "0");
    phasor_->SetUnit(&unit);
    if (present) phasor_->Refresh();
    phasor_->show();
  } else if (phasor_ != nullptr) {
    phasor_->SetUnit(nullptr);
    phasor_->hide();
  }
  lblVars_->move(lblVars_->x(), Px(page.LabelTop));
  lblVarsValue_->move(lblVarsValue_->x(), Px(page.LabelTop));
  if (present) lblVarsValue_->setText(QString::fromStdString(UnitValuesTime(ValuesTime())));
  graph_->SetUnit(&unit);
  // Set on each preparation, so a mode chosen in the graph menu lasts only until the next one.
  graph_->SetProperty("OrthogonalMode", 1);
  graph_->setGeometry(0, Px(page.GraphTop), graph_->width(), Px(page.GraphHeight));
  if (page.Summary) {
    graph::InstallSummaryPanel(*graph_, *picGraphAbstract_);
  } else {
    // Both links to the summary are cut, so the graph does not go on using a picture that is
    // hidden below.
    graph_->SetAbstractPicture(nullptr);
    graph_->SetSummaryHook({});
  }
  picGraphAbstract_->setVisible(page.Summary);
  // The picture was created before the graph, and Qt stacks later siblings on top; without this
  // the graph would cover it where they overlap.
  picGraphAbstract_->raise();
  graph_->show();
  // The fixed design redraws the graph shown on a reload.
  if (layout_.Fixed && !firstLoad_)
    graph_->ShowGraph();
  else
    graph_->ShowGraph(layout_.FirstGraph);
}

// The widgets stay built, ready for PrepareMainPage to give them another unit. The summary picture
// is given no unit in this window, so it has none to release.
void frmUnit_ModbusMeter::UnbindUnit() {
  for (xCaption* box : boxes_) box->SetUnit(nullptr);
  if (phasor_ != nullptr) phasor_->SetUnit(nullptr);
  graph_->SetUnit(nullptr);
}

// New values change only the time text here; every other code is left to ReloadOnEvent.
void frmUnit_ModbusMeter::UnitEvent(std::int32_t code, const EventArgs&) {
  if (code == ObjectEventCode::CurrentValuesUpdated)
    lblVarsValue_->setText(QString::fromStdString(UnitValuesTime(ValuesTime())));
  else
    ReloadOnEvent(code);
}

// SizeReports passes over a hidden page, so a size missed in the meantime is caught up when page 2
// appears.
void frmUnit_ModbusMeter::PageShown(std::int32_t Panel) {
  if (Panel == 2) SizeReports();
}

// Works from arranged_, not the window's present size, so the reports follow the same settled size
// as the main page. It does nothing while page 2 is absent, hidden or of another class.
void frmUnit_ModbusMeter::SizeReports() {
  auto* panel = dynamic_cast<xPanelReports*>(Page(2));
  if (panel == nullptr || !panel->isVisibleTo(this)) return;
  const ModbusSize want = ModbusReportsPanelSize(arranged_, kUnitWindowPageLeft, panel->y());
  // Compared in pixels but handed over in twips, hence the factor; an unchanged size causes no new
  // layout.
  if (panel->size() != QSize(want.Width, want.Height))
    panel->Resize(want.Width * kUnitWindowTwips, want.Height * kUnitWindowTwips);
}

void frmUnit_ModbusMeter::resizeEvent(QResizeEvent* event) {
  UnitWindowFrame::resizeEvent(event);
  // Starting a running timer begins its interval again: resizes at 0, 50 and 100 ms lead to one
  // arrangement, at about 220 ms.
  if (!suspended_) arrangeTimer_.start();
}

void frmUnit_ModbusMeter::Arrange() {
  if (suspended_) return;
  const ModbusSize size = ModbusArrangedClient(width(), height());
  // Different window sizes can give the same arranged size; those are dropped, so arrangements_
  // counts real changes only.
  if (size == arranged_) return;
  // Stored before SizeReports runs, which reads it.
  arranged_ = size;
  ++arrangements_;
  MainPage()->resize(size.Width - kUnitWindowPageLeft + 2, size.Height + 4);
  SizeReports();
}

// Chooses the target by the same rule and arguments as PrintContent; the two must change together,
// or the window would offer one thing and print another. A missing reports page counts as not
// ready.
bool frmUnit_ModbusMeter::ReadyToPrint() {
  switch (ModbusPrintTarget(ShownPage(), !layout_.Fixed)) {
    case 1: return graph_->ReadyToPrint();
    case 2: {
      const auto* panel = dynamic_cast<xPanelReports*>(Page(2));
      return panel != nullptr && panel->PrintsReports();
    }
    default: return false;
  }
}

void frmUnit_ModbusMeter::PrintContent() {
  switch (ModbusPrintTarget(ShownPage(), !layout_.Fixed)) {
    case 1: graph_->PrintGraph(); break;
    case 2:
      if (auto* panel = dynamic_cast<xPanelReports*>(Page(2))) panel->PrintReports(false);
      break;
    default: break;
  }
}

// Built from the graph and mode of the moment, so a menu kept from an earlier call may show an old
// state.
std::vector<GraphMenuItem> frmUnit_ModbusMeter::MenuGraphsCreate(std::int32_t) {
  return ModbusGraphsMenu(graph_->Graph(), graph_->Props().OrthogonalMode);
}

void frmUnit_ModbusMeter::MenuGraphs_Click(std::int32_t ItemId) {
  const std::optional<std::int32_t> command = ModbusMenuCommand(ItemId);
  // An id that stands for no command is ignored.
  if (!command) return;
  if (*command == kModbusToggleOrthogonal) {
    graph_->SetProperty("OrthogonalMode", graph_->Props().OrthogonalMode ? 0 : 1);
    // Without a number the same graph is drawn again, now in the new mode; other commands are
    // themselves the number of the graph to show.
    graph_->ShowGraph();
  } else {
    graph_->ShowGraph(*command);
  }
}

// --- pages -------------------------------------------------------------------

ModbusMeterReportsPage::ModbusMeterReportsPage(IReportDialogs_& dialogs, QWidget* parent)
    : xPanelReports(dialogs, parent), ownMessages_(std::make_unique<QtMessagePresenter>()) {
  setObjectName(QStringLiteral("xPanelReports"));
  ownMessages_->Owner = this;
  messages_ = ownMessages_.get();
  SetTools(ReportTool::Print);
  // The handler reads messages_ when it runs, so a presenter set later through UseMessages is used
  // here too.
  connect(this, &xPanelReports::EditionAttemptBlocked, this,
          [this] { (void)messages_->Show({kModbusOnlyBillingPeriods, MsgBoxStyle::Critical, "Mondrel"}); });
}

// Takes back the callback that captures this page, since the source belongs to the meter and can
// live on after it. Virtual calls from a destructor stop at this class, so overrides in a derived
// page are not reached.
ModbusMeterReportsPage::~ModbusMeterReportsPage() { SetUnit(nullptr); }

// The presenter is borrowed and must outlive its use by the page; ownMessages_ stays alive but
// idle.
void ModbusMeterReportsPage::UseMessages(IMessagePresenter_* messages) {
  messages_ = messages;
  SetMessagePresenter(messages);
}

// The old source is released first because ReleaseSource finds it through DataSource(). After the
// switch it could no longer be found and would keep its callback into this page.
void ModbusMeterReportsPage::SetUnit(Unit_* unit) {
  ReleaseSource();
  SetDataSource(
      SourceFor(unit, [this](const std::string& text) { (void)messages_->Show({text, MsgBoxStyle::Critical, "Mondrel"}); }));
}

// A null unit also ends in null, as dynamic_cast passes null through. The source returned stays
// the meter's.
IReport_* ModbusMeterReportsPage::SourceFor(Unit_* unit, SourceMessage message) {
  auto* meter = dynamic_cast<ModbusMeterUnit*>(unit);
  if (meter == nullptr) return nullptr;
  MeterBillsReportSource& source = meter->ReportSource();
  source.SetMessage(std::move(message));
  return &source;
}

// An empty function replaces the callback; with no source bound, or one of another class, nothing
// happens.
void ModbusMeterReportsPage::ReleaseSource() {
  if (auto* bound = dynamic_cast<MeterBillsReportSource*>(DataSource())) bound->SetMessage({});
}

ModbusMeterExportationPage::ModbusMeterExportationPage(QWidget* parent) : xPanelExportation(parent) {
  setObjectName(QStringLiteral("xPanelExportation"));
}

// Detaching is enough here: unlike the reports source, this one was given no callback into the
// page.
ModbusMeterExportationPage::~ModbusMeterExportationPage() { SetDataSource(nullptr); }

void ModbusMeterExportationPage::SetUnit(Unit_* unit) { SetDataSource(SourceFor(unit)); }

IExportation_* ModbusMeterExportationPage::SourceFor(Unit_* unit) {
  auto* meter = dynamic_cast<ModbusMeterUnit*>(unit);
  return meter != nullptr ? &meter->ExportationSource() : nullptr;
}

// The factory holds dialogs by reference, so the dialogs must outlive every window that may still
// create a page. Pages other than 2 and 4 give null.
std::function<QWidget*(std::int32_t Page, QWidget* parent)> ModbusMeterPages(IReportDialogs_& dialogs) {
  return [&dialogs](std::int32_t Page, QWidget* parent) -> QWidget* {
    if (Page == 2) return new ModbusMeterReportsPage(dialogs, parent);
    if (Page == 4) return new ModbusMeterExportationPage(parent);
    return nullptr;
  };
}

UnitWindowHooks ProgramModbusMeterWindowHooks(QWidget* mainWindow, const std::function<void(Unit_&)>& RemoveClient,
                                              const std::function<void(Unit_&, bool, bool)>& AddClient,
                                              IReportDialogs_& dialogs) {
  return ProgramUnitWindowHooks(mainWindow, RemoveClient, AddClient, ModbusMeterPages(dialogs));
}

// Each factory keeps its own copy of the hooks, so they can be called long after this function has
// returned.
void RegisterModbusMeterWindows(UnitWindowHooks hooks) {
  RegisterUnitWindow(62, [hooks](std::int32_t index) -> IChildWindow_* { return new frmUnit_ABB_M1M30(index, hooks); });
  RegisterUnitWindow(61, [hooks](std::int32_t index) -> IChildWindow_* { return new frmUnit_ABB_IDM96(index, hooks); });
  RegisterUnitWindow(32, [hooks](std::int32_t index) -> IChildWindow_* { return new frmUnit_Kron_MultK(index, hooks); });
  RegisterUnitWindow(202, [hooks](std::int32_t index) -> IChildWindow_* {
    return new frmUnit_Schneider_PM1200(index, hooks);
  });
  RegisterUnitWindow(81, [hooks](std::int32_t index) -> IChildWindow_* { return new frmUnit_Weg_MMW03(index, hooks); });
  RegisterUnitWindow(201, [hooks](std::int32_t index) -> IChildWindow_* {
    return new frmUnit_Schneider_PM2100(index, hooks);
  });
  barinfo::RegisterMeterBarDetails();
}

}  // namespace vexor
