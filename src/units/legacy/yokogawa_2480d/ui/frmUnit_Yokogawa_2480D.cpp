/*
 * Builds the analyser's window, moves it from day to day and keeps its labels in step with the
 * unit. The constructor lays out the widgets, subscribes to the unit's two events and ends by
 * choosing today, which performs the first load. Later day changes take the same path: the
 * navigation gives a date, the day's intervals are read and reduced, and the summary is refreshed.
 * Present values come separately, from the unit's record whenever it signals new ones. The factory
 * at the end lets the program open the window by unit type.
 */
#include "units/legacy/yokogawa_2480d/ui/frmUnit_Yokogawa_2480D.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "platform/ProgramIcons.h"
#include "units/legacy/ui/LegacyAnalyserWidgets.h"
#include "views/graph/GraphNavigation.h"
#include "views/unitwindow/UnitWindowFrame.h"

namespace vexor {

namespace {

constexpr int Px(int twips) { return TwipsToPixels(twips); }

}  // namespace

// Keeps a reference to the unit, which must therefore outlive the window. The labels have to exist
// before the subscriptions are made and before the first navigation, since both lead to code that
// writes to them.
frmUnit_Yokogawa_2480D::frmUnit_Yokogawa_2480D(std::int32_t FormIndex, Unit_Yokogawa_2480D& unit, bool ShowId,
                                               std::function<double()> Clock, QWidget* parent)
    : ChildWindowBase("frmUnit_Yokogawa_2480D", parent),
      unit_(unit),
      clock_(Clock ? std::move(Clock) : std::function<double()>(LegacySystemNow)) {
  this->FormIndex(FormIndex);
  auto* screen = new QWidget(this);
  screen->setGeometry(0, 0, Px(12000), Px(9000));
  screen->setAutoFillBackground(true);
  screen->setStyleSheet(QStringLiteral("background: white;"));

  // Present values: four rows of the first four columns, Cos fi and f in the fifth, then the stamp.
  static constexpr const char* kNowCaptions[18] = {"V", "V12", "V23", "V31", "Vf", "Vf1", "Vf2", "Vf3", "I",
                                                   "I1", "I2", "I3", "P", "Q", "S", "Corr", "Cos fi", "f"};
  static constexpr const char* kNowDesign[18] = {
      "00000 kV", "00000 kV", "00000 kV", "00000 kV", "00000 kV",   "00000 kV",  "00000 kV",   "00000 kV",
      "00000 A",  "00000 A",  "00000 A",  "00000 A",  "00000 kW ", "00000 kvar", "00000 kVA", "00000 kvar",
      "0,000     ", "00,0 Hz"};
  BuildLegacyPresentValues(screen, kNowCaptions, kNowDesign, lblValNow_);

  // The day summary, shown.
  frame2_ = LegacyFrame(screen, "  Resumo diário  ", 9180, 120, 2415, 5775);
  static constexpr LegacySummaryRow kSummary[19] = {
      {360, "P max", "00000 kW  "},     {600, "Consumo", "00000 kWh"},    {840, "Cos fi min", "0,000         "},
      {1080, "Corr max", "00000 kvar"}, {1440, "Vf1", "00000 kV   "},     {1680, "Vf1 min", "00000 kV   "},
      {1920, "Vf1 max", "00000 kV   "}, {2280, "Vf2", "00000 kV   "},     {2520, "Vf2 min", "00000 kV   "},
      {2760, "Vf2 max", "00000 kV   "}, {3120, "Vf3", "00000 kV   "},     {3360, "Vf3 min", "00000 kV   "},
      {3600, "Vf3 max", "00000 kV   "}, {3960, "I1", "00000 A     "},     {4200, "I1 max", "00000 A     "},
      {4560, "I2", "00000 A     "},     {4800, "I2 max", "00000 A     "}, {5160, "I3", "00000 A     "},
      {5400, "I3 max", "00000 A     "}};
  BuildLegacySummaryRows(frame2_, kSummary, lblVal_);
  // The first row shows a date and time, wider than the design's value box:
  // it takes the room up to the frame's edge so none of it is cut.
  lblVal_[0]->setGeometry(Px(660), Px(360), Px(2415 - 60 - 660), Px(195));

  const LegacyNavigationBar bar = BuildLegacyNavigationBar(screen, [this](std::int32_t i) { cmdGeneral_Click(i); });
  cmdGeneral_ = bar.Buttons;
  txtLcDate_ = bar.Date;
  BuildLegacyLegend(screen, 4);
  resize(Px(11880), Px(8595));

  // Initialise: icon, caption, display prefixes, the unit's reports, then today.
  if (const QPixmap icon = LoadProgramIconResource("icSuppYokogawa", 16); !icon.isNull()) setWindowIcon(icon);
  setWindowTitle(QString::fromStdString(UnitWindowCaption(unit_.Id(), unit_.Identification(), ShowId)));
  // The scales are read only here. Reload closes the window, so a changed display unit is picked
  // up by the next one opened.
  for (std::size_t g = 0; g < 3; ++g) scales_[g] = LegacyScaleOf(unit_.Unit()[g]);
  // Must be set before the click at the end of the constructor, which passes it on as the
  // reference for "hoje".
  referenceDate_ = clock_();
  varsUpdated_ = unit_.VarsUpdated.Subscribe([this] { NowValuesRefresh(); });
  memMassUpdated_ = unit_.MemMassUpdated.Subscribe([this](double UpdatedDate) {
    // The event's date may carry a time of day, so it is cut to its day before the comparison:
    // 45000.75 matches a window standing on 45000.
    if (std::floor(UpdatedDate) == lcDate_) DaySummaryRefresh();
  });
  // lcDate_ is still 0 here, so the date found differs from it and the first load is not skipped.
  cmdGeneral_Click(6);
}

// The subscriptions are dropped first, so that no event of the unit reaches the window while it
// closes.
void frmUnit_Yokogawa_2480D::Reload() {
  varsUpdated_.reset();
  memMassUpdated_.reset();
  Close();
}

void frmUnit_Yokogawa_2480D::cmdGeneral_Click(std::int32_t Index) {
  const double c =
      LegacyNavigateDay(Index, lcDate_, referenceDate_, unit_.MemMassStartDate(), unit_.MemMassEndDate());
  // When the navigation leaves the date as it was, the database is not read again.
  if (c == lcDate_) return;
  lcDate_ = c;
  txtLcDate_->setText(QString::fromStdString(graph::LongDateText(lcDate_)));
  DayVarsLoad();
  DaySummaryRefresh();
}

void frmUnit_Yokogawa_2480D::DayVarsLoad() {
  // Dates count in days, so adding 1 gives the next midnight. The reduction runs only on intervals
  // that were read successfully, and dayStatus_ keeps the outcome for DayVarsStatus.
  dayStatus_ = unit_.SimulationGetVars0_(lcDate_, lcDate_ + 1, dayVars_);
  if (dayStatus_.ok()) Unit_Yokogawa_2480D::SimulationGetVars1(lcDate_, lcDate_ + 1, dayVars_, daySummary_);
}

void frmUnit_Yokogawa_2480D::DaySummaryRefresh() {
  lblVal_[0]->setText(QString::fromStdString(FormatGeneralDate(clock_())));
}

void frmUnit_Yokogawa_2480D::NowValuesRefresh() {
  const auto captions = Yokogawa2480DNowCaptions(unit_.IntervalVars(), scales_);
  // Captions and labels are both arrays of 19, so the index stays within the labels.
  for (std::size_t n = 0; n < captions.size(); ++n) lblValNow_[n]->setText(QString::fromStdString(captions[n]));
}

std::vector<GraphMenuItem> frmUnit_Yokogawa_2480D::MenuGraphsCreate(std::int32_t) { return menu_.Build(); }

void frmUnit_Yokogawa_2480D::MenuGraphs_Click(std::int32_t ItemId) { menu_.Click(ItemId); }

void RegisterYokogawa2480DUnitWindow(std::function<Unit_Yokogawa_2480D*(std::int32_t FormIndex)> unitAt,
                                     std::function<bool()> ShowIdEnabled) {
  // Both callbacks are copied into the factory and run at each opening, so the unit and the ShowId
  // setting are looked up at that moment. An empty `unitAt` or a unit not found gives no window;
  // an empty `ShowIdEnabled` counts as false.
  RegisterUnitWindow(kUnitTypeYokogawa2480D, [unitAt, ShowIdEnabled](std::int32_t index) -> IChildWindow_* {
    Unit_Yokogawa_2480D* unit = unitAt ? unitAt(index) : nullptr;
    if (unit == nullptr) return nullptr;
    return new frmUnit_Yokogawa_2480D(index, *unit, ShowIdEnabled && ShowIdEnabled());
  });
}

}  // namespace vexor
