/*
 * Lays out the analyser's window in code and keeps it in step with the unit bound to it. The
 * constructor makes the widgets and then asks the frame to load the unit; BindUnit takes the
 * scales and the reference day, subscribes to two unit events and opens a day. From there data has
 * two paths: a present-value event rewrites the labels through CVM96NowCaptions, while a change of
 * lcDate_ rereads the stored day into dayVars_ and daySummary_. mUnit_ is null while no analyser
 * is bound, so the methods that use it check it first.
 */
#include "units/legacy/cvm96/ui/frmUnit_Circutor_CVM96.h"

#include <cmath>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "platform/ProgramIcons.h"
#include "platform/TextMeasure.h"
#include "units/legacy/ui/LegacyAnalyserWidgets.h"
#include "views/graph/GraphNavigation.h"

namespace vexor {

namespace {

// Layout numbers in this window are in twips, 1440 to the inch; widgets need pixels.
constexpr int Px(int twips) { return TwipsToPixels(twips); }

}  // namespace

frmUnit_Circutor_CVM96::frmUnit_Circutor_CVM96(std::int32_t FormIndex, UnitWindowHooks hooks,
                                               std::function<double()> Clock, QWidget* parent)
    : UnitWindowFrame("frmUnit_Circutor_CVM96", FormIndex, std::move(hooks), 0, parent),
      clock_(Clock ? std::move(Clock) : std::function<double()>(LegacySystemNow)) {
  QWidget* screen = MainPage();
  // Slightly larger than the size given to resize() below (12000 by 9000 against 11880 by 8595
  // twips), so the white page reaches the right and bottom edges.
  screen->setGeometry(kUnitWindowPageLeft, 0, Px(12000), Px(9000));
  screen->setAutoFillBackground(true);
  screen->setStyleSheet(QStringLiteral("background: white;"));

  // Present values: four rows of five columns, then the stamp.
  static constexpr const char* kNowCaptions[20] = {"V",  "V12", "V23",  "V31",  "Vf", "Vf1",    "Vf2",
                                                   "Vf3", "I",  "I1",   "I2",   "I3", "P",      "Q",
                                                   "S",   "Corr", "Cos fi", "f", "DHTv", "DHTi"};
  // Matched to kNowCaptions by index, entry 15 being "Corr" in kvar. The order must also be that
  // of CVM96NowCaptions, because NowValuesRefresh copies its texts to the labels by position.
  static constexpr const char* kNowDesign[20] = {
      "00000 kV",   "00000 kV",   "00000 kV",   "00000 kV", "00000 kV",   "00000 kV", "00000 kV",
      "00000 kV",   "00000 A",    "00000 A",    "00000 A",  "00000 A",    "00000 kW ", "00000 kvar",
      "00000 kVA",  "00000 kvar", "0,000     ", "00,0 Hz", "00,0 Hz",    "00,0 Hz"};
  BuildLegacyPresentValues(screen, kNowCaptions, kNowDesign, lblValNow_);

  // The day summary: nothing shows it.
  frame2_ = LegacyFrame(screen, "  Resumo diário  ", 9180, 120, 2415, 5775);
  // The first number steps by 240 inside a group and by 360 between groups, as from 600 to 960.
  // The 18 rows fill the 18 places of lblVal_.
  static constexpr LegacySummaryRow kSummary[18] = {{360, "P max - P", "00000 kW  "},
                                                    {600, "P max - FP", "00000 kW  "},
                                                    {960, "Ep - P", "0,000 kWh"},
                                                    {1200, "Ep - FP", "00000 kWh"},
                                                    {1440, "Ep - Total", "00000 kWh"},
                                                    {1800, "FP min - P", "00000        "},
                                                    {2040, "FP min - FP", "00000        "},
                                                    {2400, "Corr max - P", "00000 kvar"},
                                                    {2640, "Corr max - FP", "00000 kvar"},
                                                    {3000, "Vf", "00000 kV   "},
                                                    {3240, "Vf min", "00000 kV   "},
                                                    {3480, "Vf max", "00000 kV   "},
                                                    {3840, "V", "00000 kV   "},
                                                    {4080, "V min", "00000 kV   "},
                                                    {4320, "V max", "00000 kV   "},
                                                    {4680, "I", "00000 A     "},
                                                    {4920, "Imin", "00000 A     "},
                                                    {5160, "Imax", "00000 A     "}};
  BuildLegacySummaryRows(frame2_, kSummary, lblVal_);
  frame2_->hide();

  // The day-navigation bar and the legend.
  const LegacyNavigationBar bar = BuildLegacyNavigationBar(screen, [this](std::int32_t i) { cmdGeneral_Click(i); });
  cmdGeneral_ = bar.Buttons;
  txtLcDate_ = bar.Date;
  BuildLegacyLegend(screen, 5);

  resize(kUnitWindowPageLeft + Px(11880), Px(8595));
  // Must stay last: binding a unit writes to txtLcDate_ and lblVal_, which are null until the
  // builders above have run.
  LoadUnitView(true);
}

// Unbinding happens here because, once this destructor ends, a virtual call from the base no
// longer reaches this class's UnbindUnit, and the event handlers hold this window's pointer.
frmUnit_Circutor_CVM96::~frmUnit_Circutor_CVM96() { Unbind(); }

void frmUnit_Circutor_CVM96::BindUnit(Unit_& unit, bool FirstLoad) {
  // The frame's list holds units of every type: a window opened on another
  // type's unit shows nothing rather than misreading it.
  mUnit_ = dynamic_cast<Unit_Circutor_CVM96*>(&unit);
  if (mUnit_ == nullptr) return;
  if (FirstLoad) {
    if (const QPixmap icon = LoadProgramIconResource("icSuppCircutor", 16); !icon.isNull()) setWindowIcon(icon);
  }
  const CVM96GroupUnits& codes = mUnit_->Unit();
  for (std::size_t g = 0; g < 3; ++g) scales_[g] = CVM96ScaleOf(codes[g]);
  // Read once per binding: navigation works from this value until the next bind, not from the time
  // of the click.
  referenceDate_ = clock_();
  varsUpdated_ = mUnit_->VarsUpdated.Subscribe([this] { NowValuesRefresh(); });
  // The event carries a date with its time, so only its day is compared: 45000.75 floors to 45000
  // and matches when the window stands on day 45000.
  memMassUpdated_ = mUnit_->MemMassUpdated.Subscribe([this](double UpdatedDate) {
    if (std::floor(UpdatedDate) == lcDate_) DaySummaryRefresh();
  });
  // A later load keeps the day and the marks of the menu and only reads the day again.
  if (!FirstLoad) {
    DayVarsLoad();
    return;
  }
  menu_ = CVM96GraphMenu();
  // lcDate_ starts at 0, so the first move to a real day differs from it and triggers the reading.
  cmdGeneral_Click(6);
}

// Drops the subscriptions before the pointer they rely on. The day and its readings stay, which
// lets a later bind resume where the window stood.
void frmUnit_Circutor_CVM96::UnbindUnit() {
  varsUpdated_.reset();
  memMassUpdated_.reset();
  mUnit_ = nullptr;
}

void frmUnit_Circutor_CVM96::cmdGeneral_Click(std::int32_t Index) {
  if (mUnit_ == nullptr) return;
  const double c =
      CVM96NavigateDay(Index, lcDate_, referenceDate_, mUnit_->MemMassStartDate(), mUnit_->MemMassEndDate());
  // A move that ends on the same day, such as one clamped at the last stored day, costs no
  // reading.
  if (c == lcDate_) return;
  // Set before the three calls below, since the date text and the reading both take the day from
  // lcDate_.
  lcDate_ = c;
  UpdateTxtLcDate();
  DayVarsLoad();
  DaySummaryRefresh();
}

void frmUnit_Circutor_CVM96::UpdateTxtLcDate() {
  txtLcDate_->setText(QString::fromStdString(graph::LongDateText(lcDate_)));
  // Paints at once instead of waiting for the event loop, so the new date is visible while the day
  // is being read.
  txtLcDate_->repaint();
}

void frmUnit_Circutor_CVM96::DayVarsLoad() {
  if (mUnit_ == nullptr) return;
  // Counts attempts, including those that fail.
  ++dayReadings_;
  dayStatus_ = mUnit_->SimulationGetVars0_(lcDate_, lcDate_ + 1, dayVars_);
  // The summary is worked out from dayVars_, so it is computed only after a successful reading.
  // Both calls span one day, from lcDate_ to lcDate_ + 1.
  if (dayStatus_.ok()) Unit_Circutor_CVM96::SimulationGetVars1(lcDate_, lcDate_ + 1, dayVars_, daySummary_);
}

void frmUnit_Circutor_CVM96::DaySummaryRefresh() {
  lblVal_[0]->setText(QString::fromStdString(FormatGeneralDate(clock_())));
}

void frmUnit_Circutor_CVM96::NowValuesRefresh() {
  if (mUnit_ == nullptr) return;
  const auto captions = CVM96NowCaptions(mUnit_->IntervalVars(), scales_);
  // Both arrays have 21 entries, so the size of one bounds the index of the other.
  for (std::size_t n = 0; n < captions.size(); ++n) lblValNow_[n]->setText(QString::fromStdString(captions[n]));
}

std::vector<GraphMenuItem> frmUnit_Circutor_CVM96::MenuGraphsCreate(std::int32_t) { return menu_.Build(); }

void frmUnit_Circutor_CVM96::MenuGraphs_Click(std::int32_t ItemId) { menu_.Click(ItemId); }

void RegisterCircutorCVM96UnitWindow(UnitWindowHooks hooks) {
  // The factory outlives this call, so it holds its own copy of the hooks and hands another to
  // each window it makes.
  RegisterUnitWindow(kUnitTypeCircutorCVM96, [hooks](std::int32_t index) -> IChildWindow_* {
    return new frmUnit_Circutor_CVM96(index, hooks);
  });
}

}  // namespace vexor
