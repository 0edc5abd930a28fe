#include "units/legacy/cvm96/ui/frmUnit_Circutor_CVM96.h"

#include <QDateTime>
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

constexpr int Px(int twips) { return TwipsToPixels(twips); }

double SystemNow() {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  return DateTimeSerial(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

QLabel* CaptionLabel(QWidget* parent, const char* text, int x, int y) { return LegacyCaptionLabel(parent, text, x, y); }

QLabel* Value(QWidget* parent, const char* text, int x, int y, int width, bool left = false) {
  return LegacyValueLabel(parent, text, x, y, width, left);
}

QGroupBox* Frame(QWidget* parent, const char* caption, int x, int y, int w, int h) {
  return LegacyFrame(parent, caption, x, y, w, h);
}

}  // namespace

frmUnit_Circutor_CVM96::frmUnit_Circutor_CVM96(std::int32_t FormIndex, UnitWindowHooks hooks,
                                               std::function<double()> Clock, QWidget* parent)
    : UnitWindowFrame("frmUnit_Circutor_CVM96", FormIndex, std::move(hooks), 0, parent),
      clock_(Clock ? std::move(Clock) : std::function<double()>(SystemNow)) {
  QWidget* screen = MainPage();
  screen->setGeometry(kUnitWindowPageLeft, 0, Px(12000), Px(9000));
  screen->setAutoFillBackground(true);
  screen->setStyleSheet(QStringLiteral("background: white;"));

  // Present values: four rows of five columns, then the stamp.
  QGroupBox* frame1 = Frame(screen, "  Medições instantâneas  ", 180, 120, 8895, 1875);
  static constexpr const char* kNowCaptions[20] = {"V",  "V12", "V23",  "V31",  "Vf", "Vf1",    "Vf2",
                                                   "Vf3", "I",  "I1",   "I2",   "I3", "P",      "Q",
                                                   "S",   "Corr", "Cos fi", "f", "DHTv", "DHTi"};
  static constexpr const char* kNowDesign[20] = {
      "00000 kV",   "00000 kV",   "00000 kV",   "00000 kV", "00000 kV",   "00000 kV", "00000 kV",
      "00000 kV",   "00000 A",    "00000 A",    "00000 A",  "00000 A",    "00000 kW ", "00000 kvar",
      "00000 kVA",  "00000 kvar", "0,000     ", "00,0 Hz", "00,0 Hz",    "00,0 Hz"};
  static constexpr int kColumns[5][3] = {{180, 480, 900}, {1980, 2220, 900}, {3660, 3840, 900},
                                         {5280, 5580, 1200}, {7260, 7740, 900}};
  static constexpr int kRows[4] = {360, 600, 840, 1080};
  // Column order of the labels: V, Vf, I, P, Cos fi; four rows each.
  static constexpr int kFirst[5] = {0, 4, 8, 12, 16};
  for (int col = 0; col < 5; ++col) {
    for (int row = 0; row < 4; ++row) {
      const int n = kFirst[col] + row;
      CaptionLabel(frame1, kNowCaptions[n], kColumns[col][0], kRows[row]);
      lblValNow_[static_cast<std::size_t>(n)] =
          Value(frame1, kNowDesign[n], kColumns[col][1], kRows[row], kColumns[col][2]);
    }
  }
  CaptionLabel(frame1, "Data", 180, 1500);
  lblValNow_[20] = Value(frame1, "<data>", 660, 1500, 8010, true);
  for (std::size_t n = 0; n < lblValNow_.size(); ++n)
    lblValNow_[n]->setObjectName(QStringLiteral("lblValNow%1").arg(n));

  // The day summary: nothing shows it.
  frame2_ = Frame(screen, "  Resumo diário  ", 9180, 120, 2415, 5775);
  static constexpr struct {
    int y;
    const char* caption;
    const char* design;
  } kSummary[18] = {{360, "P max - P", "00000 kW  "},       {600, "P max - FP", "00000 kW  "},
                    {960, "Ep - P", "0,000 kWh"},           {1200, "Ep - FP", "00000 kWh"},
                    {1440, "Ep - Total", "00000 kWh"},      {1800, "FP min - P", "00000        "},
                    {2040, "FP min - FP", "00000        "}, {2400, "Corr max - P", "00000 kvar"},
                    {2640, "Corr max - FP", "00000 kvar"},  {3000, "Vf", "00000 kV   "},
                    {3240, "Vf min", "00000 kV   "},        {3480, "Vf max", "00000 kV   "},
                    {3840, "V", "00000 kV   "},             {4080, "V min", "00000 kV   "},
                    {4320, "V max", "00000 kV   "},         {4680, "I", "00000 A     "},
                    {4920, "Imin", "00000 A     "},         {5160, "Imax", "00000 A     "}};
  for (std::size_t n = 0; n < 18; ++n) {
    CaptionLabel(frame2_, kSummary[n].caption, 180, kSummary[n].y);
    lblVal_[n] = Value(frame2_, kSummary[n].design, 900, kSummary[n].y, 1200);
  }
  frame2_->hide();

  // The day-navigation bar and the legend.
  const LegacyNavigationBar bar = BuildLegacyNavigationBar(screen, [this](std::int32_t i) { cmdGeneral_Click(i); });
  cmdGeneral_ = bar.Buttons;
  txtLcDate_ = bar.Date;
  BuildLegacyLegend(screen, 5);

  resize(kUnitWindowPageLeft + Px(11880), Px(8595));
  LoadUnitView(true);
}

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
  referenceDate_ = clock_();
  varsUpdated_ = mUnit_->VarsUpdated.Subscribe([this] { NowValuesRefresh(); });
  memMassUpdated_ = mUnit_->MemMassUpdated.Subscribe([this](double UpdatedDate) {
    if (std::floor(UpdatedDate) == lcDate_) DaySummaryRefresh();
  });
  if (!FirstLoad) {
    DayVarsLoad();
    return;
  }
  menu_ = CVM96GraphMenu();
  cmdGeneral_Click(6);
}

void frmUnit_Circutor_CVM96::UnbindUnit() {
  varsUpdated_.reset();
  memMassUpdated_.reset();
  mUnit_ = nullptr;
}

void frmUnit_Circutor_CVM96::cmdGeneral_Click(std::int32_t Index) {
  if (mUnit_ == nullptr) return;
  const double c =
      CVM96NavigateDay(Index, lcDate_, referenceDate_, mUnit_->MemMassStartDate(), mUnit_->MemMassEndDate());
  if (c == lcDate_) return;
  lcDate_ = c;
  UpdateTxtLcDate();
  DayVarsLoad();
  DaySummaryRefresh();
}

void frmUnit_Circutor_CVM96::UpdateTxtLcDate() {
  txtLcDate_->setText(QString::fromStdString(graph::LongDateText(lcDate_)));
  txtLcDate_->repaint();
}

void frmUnit_Circutor_CVM96::DayVarsLoad() {
  if (mUnit_ == nullptr) return;
  ++dayReadings_;
  dayStatus_ = mUnit_->SimulationGetVars0_(lcDate_, lcDate_ + 1, dayVars_);
  if (dayStatus_.ok()) Unit_Circutor_CVM96::SimulationGetVars1(lcDate_, lcDate_ + 1, dayVars_, daySummary_);
}

void frmUnit_Circutor_CVM96::DaySummaryRefresh() {
  lblVal_[0]->setText(QString::fromStdString(FormatGeneralDate(clock_())));
}

void frmUnit_Circutor_CVM96::NowValuesRefresh() {
  if (mUnit_ == nullptr) return;
  const auto captions = CVM96NowCaptions(mUnit_->IntervalVars(), scales_);
  for (std::size_t n = 0; n < captions.size(); ++n) lblValNow_[n]->setText(QString::fromStdString(captions[n]));
}

std::vector<GraphMenuItem> frmUnit_Circutor_CVM96::MenuGraphsCreate(std::int32_t) { return menu_.Build(); }

void frmUnit_Circutor_CVM96::MenuGraphs_Click(std::int32_t ItemId) { menu_.Click(ItemId); }

void RegisterCircutorCVM96UnitWindow(UnitWindowHooks hooks) {
  RegisterUnitWindow(kUnitTypeCircutorCVM96, [hooks](std::int32_t index) -> IChildWindow_* {
    return new frmUnit_Circutor_CVM96(index, hooks);
  });
}

}  // namespace vexor
