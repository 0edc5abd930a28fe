// The meter settings editor window: its controls, the fields of the seven
// tabs bound to the selected record, and the commands over the record list.
#include "units/vexor/settings/ui/frmSetupUnits_Vexor_Meters.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <optional>
#include <vector>

#include "common/AppInfo.h"
#include "common/CoerceTexts.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "common/NumberEntry.h"
#include "platform/SystemFolders.h"
#include "platform/WindowHelpers.h"
#include "platform/modClipboard.h"
#include "ui/IconAnimation.h"
#include "units/vexor/settings/MeterSettingsText.h"
#include "ui/ScreenFit.h"
#include "units/vexor/settings/ui/frmSetupUnits_Vexor_Meters_PasteOptions.h"

namespace vexor {
namespace {

using R = MeterSettingsRecord;

constexpr int kTwipsPerPixel = 15;
int Px(int twips) { return twips / kTwipsPerPixel; }
QRect Twips(int x, int y, int w, int h) { return QRect(Px(x), Px(y), Px(w), Px(h)); }

const char* const kN8 = "#,###,##0.########";
const char* const kN2 = "#,###,##0.00######";
const char* const kN3 = "#,###,##0.000#####";

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// A number box: its panel (tab), the tariff grid it belongs to (3 to 5, 0
// for none), format, scale, sign and record field.
struct NumberBox {
  int index;
  int tab;
  int grid;
  const char* format;
  bool kilo;
  double R::*member;
  int goal = -1;
  int extraTariff = -1;
  int extraItem = -1;

  bool Negative() const { return extraTariff >= 0; }
  double& Ref(R& r) const {
    if (member != nullptr) return r.*member;
    if (goal >= 0) return r.ConsumptionGoal[static_cast<std::size_t>(goal)];
    return r.ExtraItemAmount[static_cast<std::size_t>(extraTariff)][static_cast<std::size_t>(extraItem)];
  }
};

struct TextBox {
  int index;
  int tab;
  std::string R::*member;
  int extraTariff = -1;
  int extraItem = -1;

  std::string& Ref(R& r) const {
    if (member != nullptr) return r.*member;
    return r.ExtraItemText[static_cast<std::size_t>(extraTariff)][static_cast<std::size_t>(extraItem)];
  }
};

std::vector<NumberBox> BuildNumberBoxes() {
  std::vector<NumberBox> b = {
      {4, 1, 0, kN8, true, &R::PulseConstant},          {5, 1, 0, kN8, false, &R::TransformerLossPercent},
      {6, 2, 0, kN8, true, &R::ContractedDemandP},      {7, 2, 0, kN8, true, &R::ContractedDemandFP},
      {8, 2, 0, kN8, true, &R::AclContractedDemandP},   {9, 2, 0, kN8, true, &R::AclContractedDemandFP},
      {10, 2, 0, kN2, false, &R::SpecialPrice1},        {11, 2, 0, kN8, true, &R::SpecialThreshold1},
      {12, 2, 0, kN2, false, &R::SpecialPrice2},        {13, 2, 0, kN8, true, &R::SpecialThreshold2},
      {14, 2, 0, kN8, true, &R::SpecialMinimumBilling}, {15, 2, 0, kN8, false, &R::AclEnergyMWm},
      {16, 2, 0, kN2, false, &R::AclEnergyPrice},       {17, 2, 0, kN8, false, &R::AclTusdDiscountPercent},
      {18, 2, 0, kN8, false, &R::AclLossFactorPercent}, {19, 2, 0, kN3, false, &R::AclProinfaMWh},
      {20, 2, 0, kN8, false, &R::AclFlexMinPercent},    {21, 2, 0, kN8, false, &R::AclFlexMaxPercent},
  };
  const auto grid = [&b](int index, int g, double R::*m) { b.push_back({index, 3, g, kN2, false, m}); };
  double R::*const grid3[] = {&R::BlueDemandPriceP,        &R::BlueDemandPriceFP,   &R::BlueEnergyPricePU,
                              &R::BlueEnergyPriceFPU,      &R::BlueEnergyPricePS,   &R::BlueEnergyPriceFPS,
                              &R::GreenDemandPrice,        &R::GreenEnergyPricePU,  &R::GreenEnergyPriceFPU,
                              &R::GreenEnergyPricePS,      &R::GreenEnergyPriceFPS, &R::ConventionalDemandPrice,
                              &R::ConventionalEnergyPrice, &R::ResidentialTePrice};
  double R::*const regulated23[] = {&R::BlueDemandPriceP,      &R::BlueDemandPriceFP,   &R::BlueTusdPriceP,
                                    &R::BlueTusdPriceFP,       &R::BlueTePriceP,        &R::BlueTePriceFP,
                                    &R::GreenDemandPrice,      &R::GreenTusdPriceP,     &R::GreenTusdPriceFP,
                                    &R::GreenTePriceP,         &R::GreenTePriceFP,      &R::ConventionalDemandPrice,
                                    &R::ConventionalTusdPrice, &R::ConventionalTePrice, &R::ResidentialTePrice};
  double R::*const acl12[] = {&R::AclBlueTusdDemandPriceP,           &R::AclBlueTusdDemandPriceFP,
                              &R::AclBlueTusdDemandPricePNoDiscount, &R::AclBlueTusdDemandPriceFPNoDiscount,
                              &R::AclBlueTusdEnergyPriceP,           &R::AclBlueTusdEnergyPriceFP,
                              &R::AclGreenTusdDemandPrice,           &R::AclGreenTusdDemandPriceNoDiscount,
                              &R::AclGreenTusdEnergyPriceP,          &R::AclGreenTusdEnergyPriceFP};
  double R::*const acl3[] = {&R::AclBlueTusdDemandPriceP,  &R::AclBlueTusdDemandPriceFP, &R::AclBlueTusdEnergyPriceP,
                             &R::AclBlueTusdEnergyPriceFP, &R::AclGreenTusdDemandPrice,  &R::AclGreenTusdEnergyPriceP,
                             &R::AclGreenTusdEnergyPriceFP};
  for (int i = 0; i < 14; ++i) grid(23 + i, 3, grid3[i]);
  for (int i = 0; i < 10; ++i) grid(37 + i, 3, acl12[i]);
  for (int i = 0; i < 15; ++i) grid(47 + i, 4, regulated23[i]);
  for (int i = 0; i < 10; ++i) grid(62 + i, 4, acl12[i]);
  for (int i = 0; i < 15; ++i) grid(72 + i, 5, regulated23[i]);
  grid(87, 5, &R::YellowFlagPrice);
  grid(88, 5, &R::RedFlagPrice);
  for (int i = 0; i < 7; ++i) grid(89 + i, 5, acl3[i]);
  double R::*const taxes[] = {&R::PisPercent,
                              &R::CofinsPercent,
                              &R::IcmsPercent,
                              &R::EaeeePrice,
                              &R::EcePrice,
                              &R::AclPisPercent,
                              &R::AclCofinsPercent,
                              &R::AclConnectionCharge,
                              &R::AclCceeContribution,
                              &R::PublicLightingCharge};
  for (int i = 0; i < 10; ++i) b.push_back({96 + i, 4, 0, kN2, false, taxes[i]});
  b.push_back({106, 5, 0, kN2, false, &R::FineAmount});
  b.push_back({107, 5, 0, kN2, false, &R::DiscountAmount});
  for (int k = 0; k < 12; ++k) b.push_back({109 + 2 * k, 5, 0, kN2, false, nullptr, -1, k / 2, k % 2});
  for (int d = 0; d < 8; ++d) b.push_back({133 + d, 6, 0, kN8, true, nullptr, d});
  return b;
}

const std::vector<NumberBox>& NumberBoxes() {
  static const std::vector<NumberBox> boxes = BuildNumberBoxes();
  return boxes;
}

const NumberBox* NumberBoxOf(int index) {
  for (const NumberBox& b : NumberBoxes())
    if (b.index == index) return &b;
  return nullptr;
}

const std::vector<TextBox>& TextBoxes() {
  static const std::vector<TextBox> boxes = [] {
    std::vector<TextBox> b = {{1, 1, &R::ConsumerUnitCode},
                              {2, 1, &R::MeterMaker},
                              {3, 1, &R::MeterSerialNumber},
                              {22, 3, &R::Utility},
                              {108, 5, &R::DiscountText}};
    for (int k = 0; k < 12; ++k) b.push_back({110 + 2 * k, 5, nullptr, k / 2, k % 2});
    return b;
  }();
  return boxes;
}

int GridOfResolution(int r) { return r + 2; }

QString ShownNumber(double value, const NumberBox& b) {
  const double v = b.kilo ? value / 1000 : value;
  return Q(FormatNumericText(FormatNumberPattern(v, "0.##############"), b.format, 0));
}

std::optional<double> LowerBound(const NumberBox& b) {
  return b.Negative() ? std::nullopt : std::optional<double>(0.0);
}

// The typed text as the box would show it once left, then as a number.
double ReadNumber(const QString& text, const NumberBox& b) {
  const std::string shown = FormatNumericText(S(text), b.format, 0, LowerBound(b));
  const double v = ReadLocaleNumber(shown).value_or(0);
  return b.kilo ? v * 1000 : v;
}

// Item starts of the three window lists, in minutes of the day.
int PeakStartMinutes(int item) { return 17 * 60 + (item - 1) * 15; }
int CapacitiveStartMinutes(int item) { return (23 * 60 + 30 + (item - 1) * 15) % (24 * 60); }
int ReactiveStartMinutes(int item) { return (item - 1) * 15; }
double TimeOfMinutes(int m) { return TimeSerial(m / 60, m % 60, 0); }

int WindowItem(bool fromMeter, double start, int items, int (*minutes)(int)) {
  if (fromMeter) return 0;
  for (int k = 1; k < items; ++k)
    if (start == TimeOfMinutes(minutes(k))) return k;
  return 0;
}

void ReadWindow(int item, bool& fromMeter, double& start, int (*minutes)(int)) {
  fromMeter = item <= 0;
  start = item <= 0 ? 0 : TimeOfMinutes(minutes(item));
}

void SetBackground(QLineEdit* box, bool grey) {
  QPalette p = box->palette();
  p.setColor(QPalette::Base, grey ? QColor(224, 224, 224) : QColor(Qt::white));
  box->setPalette(p);
}

// Toolbar pictures: 0 copy, 1 copy focused, 2 paste disabled, 3 paste enabled, 4 paste focused.
QIcon ToolbarPicture(int which) {
  QPixmap pm(22, 22);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const bool paste = which >= 2;
  const QColor ink = which == 2 ? QColor(160, 160, 160) : QColor(30, 60, 120);
  if (which == 1 || which == 4) {
    p.setPen(QPen(QColor(0, 120, 215), 1.5));
    p.setBrush(QColor(204, 228, 247));
    p.drawRoundedRect(QRectF(0.75, 0.75, 20.5, 20.5), 3, 3);
  }
  p.setPen(QPen(ink, 1.2));
  if (!paste) {
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 3.5, 9, 11));
    p.drawRect(QRectF(8.5, 7.5, 9, 11));
    for (int y = 10; y <= 16; y += 3) p.drawLine(QPointF(10.5, y + 0.5), QPointF(15.5, y + 0.5));
  } else {
    p.setBrush(which == 2 ? QColor(225, 225, 225) : QColor(205, 160, 95));
    p.drawRoundedRect(QRectF(4.5, 4.5, 13, 15), 1.5, 1.5);
    p.setBrush(which == 2 ? QColor(200, 200, 200) : QColor(150, 150, 150));
    p.drawRect(QRectF(8, 2.5, 6, 4));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7.5, 8.5, 7, 9));
  }
  p.end();
  return QIcon(pm);
}

void ShowWarning(QWidget* owner, const QString& text) { QMessageBox::warning(owner, Q(std::string(kAppTitle)), text); }

}  // namespace

frmSetupUnits_Vexor_Meters::frmSetupUnits_Vexor_Meters(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmSetupUnits_Vexor_Meters"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(Px(10260), Px(8235));
  setModal(false);
  // The twips of the layout were measured with an 8-point dialog font.
  QFont small = font();
  small.setPointSize(8);
  setFont(small);
  dataFolder_ = DataFolder();
  showMessage_ = [this](const QString& text) { ShowWarning(this, text); };
  fatal_ = [this](const std::string& message) {
    QMessageBox::critical(this, Q(std::string(kAppTitle)), Q(message));
    QApplication::exit(2);
  };
  BuildHeader();
  BuildPanels();
  // Key preview: the window sees every key of its controls first.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  installEventFilter(this);
  FitFixedWindow(this, size());
  ClearAndDisableFields();
  fieldsDisabled_ = true;
}

frmSetupUnits_Vexor_Meters::~frmSetupUnits_Vexor_Meters() { ClipboardViewerRemove(clipboardViewer_); }

QLineEdit* frmSetupUnits_Vexor_Meters::MakeBox(int index, QWidget* parent, bool text) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QStringLiteral("txtGeneral_%1").arg(index));
  e->setMaxLength(index == 0 ? 20 : text ? 50 : 10);
  const bool left = index == 108 || (index >= 110 && index <= 132 && index % 2 == 0);
  e->setAlignment(left ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
  e->setMinimumWidth(60);
  txt_[static_cast<std::size_t>(index)] = e;
  return e;
}

QComboBox* frmSetupUnits_Vexor_Meters::MakeCombo(int index, QWidget* parent, bool editable) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QStringLiteral("cboGeneral_%1").arg(index));
  c->setEditable(editable);
  if (editable) c->setInsertPolicy(QComboBox::NoInsert);
  cbo_[static_cast<std::size_t>(index)] = c;
  if (index >= 1 && index <= 7)
    connect(c, &QComboBox::currentIndexChanged, this, [this, index] { ApplyFieldRules(index); });
  return c;
}

QCheckBox* frmSetupUnits_Vexor_Meters::MakeCheck(int index, QWidget* parent, const QString& caption) {
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(QStringLiteral("chkGeneral_%1").arg(index));
  chk_[static_cast<std::size_t>(index)] = c;
  return c;
}

void frmSetupUnits_Vexor_Meters::BuildHeader() {
  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setGeometry(Twips(60, 60, 1890, 7590));
  auto* datesLabel = new QLabel(QStringLiteral("Vigências"), frame);
  datesLabel->setGeometry(Px(135), Px(120), Px(1755), Px(240));
  dates_ = new QListWidget(frame);
  dates_->setObjectName(QStringLiteral("lstDates"));
  dates_->setGeometry(Px(135) - Px(60), Px(375) - Px(60), Px(1755), Px(7215) - 4);
  dates_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  datesLabel->move(Px(75), Px(60));
  connect(dates_, &QListWidget::currentRowChanged, this, &frmSetupUnits_Vexor_Meters::OnDateSelected);

  auto* validLabel = new QLabel(QStringLiteral("Em vigor a partir de"), this);
  validLabel->setGeometry(Twips(1965, 405, 1980, 240));
  validLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  MakeBox(0, this, true)->setGeometry(Twips(3975, 360, 1800, 315));
  auto* descLabel = new QLabel(QStringLiteral("relativo"), this);
  descLabel->setGeometry(Twips(5790, 405, 750, 240));
  descLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  MakeCombo(0, this, true)->setGeometry(Twips(6600, 360, 3600, 315));

  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("tabGeneral"));
  for (const char* t :
       {"Medição", "Contrato", "Tarifas", "Tributos", "Multas e descontos", "Meta de consumo", "Opções"})
    tabs_->addTab(QString::fromUtf8(t));
  tabs_->setExpanding(false);
  // Seven captions in the strip's width: narrower padding than the style's.
  tabs_->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 4px 7px; }"));
  tabs_->setGeometry(Twips(2085, 840, 8100, 360));
  connect(tabs_, &QTabBar::currentChanged, this, &frmSetupUnits_Vexor_Meters::OnTabChanged);

  const int pictures[2][2] = {{0, 1}, {3, 4}};
  for (int i = 0; i < 2; ++i) {
    auto* b = new QToolButton(this);
    b->setObjectName(QStringLiteral("picToolbar_%1").arg(i));
    b->setGeometry(Twips(i == 0 ? 120 : 540, 7730, 360, 360));
    b->setIcon(ToolbarPicture(pictures[i][0]));
    b->setIconSize(QSize(22, 22));
    b->setAutoRaise(true);
    b->setCursor(HandCursor(2, false));
    b->setToolTip(i == 0 ? QStringLiteral("Copiar") : QStringLiteral("Colar"));
    toolbar_[static_cast<std::size_t>(i)] = b;
  }
  connect(toolbar_[0], &QToolButton::pressed, this, &frmSetupUnits_Vexor_Meters::CopySettingsToClipboard);
  connect(toolbar_[1], &QToolButton::pressed, this, [this] { PasteSettings(false); });
  toolbar_[1]->setIcon(ToolbarPicture(2));
  toolbar_[1]->setEnabled(false);

  const char* captions[4] = {"&Inserir", "&Excluir", "&Salvar", "&Cancelar"};
  const int xs[4] = {6210, 7230, 8250, 9270};
  for (int i = 0; i < 4; ++i) {
    cmd_[static_cast<std::size_t>(i)] = new QPushButton(QString::fromUtf8(captions[i]), this);
    cmd_[static_cast<std::size_t>(i)]->setGeometry(Twips(xs[i], 7740, 915, 375));
    cmd_[static_cast<std::size_t>(i)]->setAutoDefault(false);
  }
  cmd_[0]->setObjectName(QStringLiteral("cmdInsert"));
  cmd_[1]->setObjectName(QStringLiteral("cmdDelete"));
  cmd_[2]->setObjectName(QStringLiteral("cmdSave"));
  cmd_[3]->setObjectName(QStringLiteral("cmdCancel"));
  cmd_[2]->setDefault(true);
  cmd_[1]->setEnabled(false);
  connect(cmd_[0], &QPushButton::clicked, this, &frmSetupUnits_Vexor_Meters::OnInsert);
  connect(cmd_[1], &QPushButton::clicked, this, &frmSetupUnits_Vexor_Meters::OnDelete);
  connect(cmd_[2], &QPushButton::clicked, this, &frmSetupUnits_Vexor_Meters::OnSave);
  connect(cmd_[3], &QPushButton::clicked, this, &QWidget::close);
}

void frmSetupUnits_Vexor_Meters::BuildPanels() {
  const QRect area = Twips(2085, 1200, 8100, 6420);
  const auto panel = [&](int index) {
    auto* p = new QFrame(this);
    p->setObjectName(QStringLiteral("picGeneral_%1").arg(index));
    p->setFrameShape(QFrame::StyledPanel);
    p->setGeometry(area);
    p->setVisible(index == 0);
    pic_[static_cast<std::size_t>(index)] = p;
    return p;
  };
  const auto label = [](const char* text, QWidget* parent) { return new QLabel(QString::fromUtf8(text), parent); };

  // Tab 1.
  {
    QWidget* p = panel(0);
    auto* g = new QGridLayout(p);
    const char* captions[] = {"Código da unidade consumidora", "Fabricante/modelo do medidor",
                              "Número de série do medidor", "Constante de medição (kWh/p)",
                              "Perdas de transformação (%)"};
    for (int i = 0; i < 5; ++i) {
      g->addWidget(label(captions[i], p), i, 0);
      g->addWidget(MakeBox(i + 1, p, i < 3), i, 1);
    }
    const char* lists[] = {"Posto horário - P", "Posto horário - FPC", "Intervalo reativo (sincronização)", "Feriado",
                           "Período sazonal"};
    for (int i = 0; i < 5; ++i) {
      g->addWidget(label(lists[i], p), 5 + i, 0);
      g->addWidget(MakeCombo(1 + i, p, false), 5 + i, 1);
    }
    g->setRowStretch(10, 1);
    g->setColumnStretch(1, 1);
  }
  // Tab 2.
  {
    QWidget* p = panel(1);
    auto* g = new QGridLayout(p);
    g->addWidget(label("Faturamento segundo resolução", p), 0, 0);
    g->addWidget(MakeCombo(6, p, false), 0, 1, 1, 3);
    g->addWidget(label("Tarifa contratada", p), 1, 0);
    g->addWidget(MakeCombo(7, p, false), 1, 1, 1, 3);
    g->addWidget(label("Demanda contratada (kW)      P", p), 2, 0);
    g->addWidget(MakeBox(6, p, false), 2, 1);
    g->addWidget(label("ACL - P", p), 2, 2);
    g->addWidget(MakeBox(8, p, false), 2, 3);
    g->addWidget(label("FP", p), 3, 0, Qt::AlignRight);
    g->addWidget(MakeBox(7, p, false), 3, 1);
    g->addWidget(label("ACL - FP", p), 3, 2);
    g->addWidget(MakeBox(9, p, false), 3, 3);
    g->addWidget(label("Período de teste", p), 4, 0);
    g->addWidget(MakeCheck(0, p, QString()), 4, 1);
    g->addWidget(label("Especial - Tarifa 1 (R$/MWh)", p), 5, 0);
    g->addWidget(MakeBox(10, p, false), 5, 1);
    g->addWidget(label("a partir de (kWh)", p), 5, 2);
    g->addWidget(MakeBox(11, p, false), 5, 3);
    g->addWidget(label("Especial - Tarifa 2 (R$/MWh)", p), 6, 0);
    g->addWidget(MakeBox(12, p, false), 6, 1);
    g->addWidget(label("a partir de (kWh)", p), 6, 2);
    g->addWidget(MakeBox(13, p, false), 6, 3);
    const char* rest[] = {"Especial - Faturamento mínimo (kWh)", "ACL - Energia contratada (MWm)",
                          "ACL - Preço médio (R$/MWh)",          "ACL - Desconto na TUSD (%)",
                          "ACL - Fator de perdas (%)",           "ACL - PROINFA (MWh)",
                          "ACL - Flexibilidade mínima (%)",      "ACL - Flexibilidade máxima (%)"};
    for (int i = 0; i < 8; ++i) {
      g->addWidget(label(rest[i], p), 7 + i, 0);
      g->addWidget(MakeBox(14 + i, p, false), 7 + i, 1);
    }
    g->setRowStretch(15, 1);
  }
  // Tab 3.
  {
    QWidget* p = panel(2);
    auto* top = new QGridLayout;
    top->addWidget(label("Concessionária", p), 0, 0);
    top->addWidget(MakeBox(22, p, true), 0, 1);
    top->addWidget(label("Grupo tarifário", p), 1, 0);
    top->addWidget(MakeCombo(8, p, false), 1, 1);
    top->setColumnStretch(1, 1);
    auto* v = new QVBoxLayout(p);
    v->addLayout(top);
    auto* holder = new QWidget(p);
    v->addWidget(holder, 1);
    BuildTariffGrids(holder);
  }
  // Tab 4.
  {
    QWidget* p = panel(6);
    auto* g = new QGridLayout(p);
    const char* captions[] = {"PIS (%)",
                              "COFINS (%)",
                              "ICMS (%)",
                              "EAEEE (R$/MWh)",
                              "ECE (R$/MWh)",
                              "ACL - PIS sobre o ICMS (%)",
                              "ACL - COFINS sobre o ICMS (%)",
                              "ACL - Encargo de conexão (R$)",
                              "ACL - Contribuição CCEE (R$)",
                              "COSIP (R$)"};
    for (int i = 0; i < 10; ++i) {
      g->addWidget(label(captions[i], p), i, 0);
      g->addWidget(MakeBox(96 + i, p, false), i, 1);
    }
    g->addWidget(MakeCombo(9, p, false), 2, 2);
    g->addWidget(MakeCheck(1, p, QStringLiteral("Incidir ICMS sobre o preço efetivo (DEVEC)")), 5, 2);
    g->addWidget(MakeCheck(2, p, QStringLiteral("Incidir tributos sobre o desconto na TUSD")), 6, 2);
    g->setRowStretch(10, 1);
    g->setColumnStretch(2, 1);
  }
  // Tab 5.
  {
    QWidget* p = panel(7);
    auto* g = new QGridLayout(p);
    g->setVerticalSpacing(2);
    g->addWidget(label("Parcelas aplicadas em todas as faturas", p), 0, 0, 1, 4);
    g->addWidget(label("Multa (R$)", p), 1, 0);
    g->addWidget(MakeBox(106, p, false), 1, 1);
    g->addWidget(label("por", p), 1, 2);
    g->addWidget(MakeCombo(10, p, true), 1, 3);
    g->addWidget(label("Desconto (R$)", p), 2, 0);
    g->addWidget(MakeBox(107, p, false), 2, 1);
    g->addWidget(label("por", p), 2, 2);
    g->addWidget(MakeBox(108, p, true), 2, 3);
    g->addWidget(label("Parcelas aplicadas na fatura correspondente", p), 3, 0, 1, 4);
    const char* tariffs[] = {"Tarifa Azul",     "Tarifa Verde", "Tarifa Convencional",
                             "Tarifa Especial", "ACL Azul",     "ACL Verde"};
    for (int k = 0; k < 12; ++k) {
      g->addWidget(
          new QLabel(QStringLiteral("%1 - parcela %2 (R$)").arg(QString::fromUtf8(tariffs[k / 2])).arg(k % 2 + 1), p),
          4 + k, 0);
      g->addWidget(MakeBox(109 + 2 * k, p, false), 4 + k, 1);
      g->addWidget(label("por", p), 4 + k, 2);
      g->addWidget(MakeBox(110 + 2 * k, p, true), 4 + k, 3);
    }
    g->setColumnStretch(3, 1);
    g->setRowStretch(16, 1);
  }
  // Tab 6.
  {
    QWidget* p = panel(8);
    auto* g = new QGridLayout(p);
    g->addWidget(label("Meta de consumo (kWh/dia)", p), 0, 0, 1, 2);
    const char* days[] = {"Segunda-feira", "Terça-feira", "Quarta-feira", "Quinta-feira",
                          "Sexta-feira",   "Sábado",      "Domingo",      "Feriado"};
    for (int d = 0; d < 8; ++d) {
      g->addWidget(label(days[d], p), 1 + d, 0);
      g->addWidget(MakeBox(133 + d, p, false), 1 + d, 1);
    }
    g->setRowStretch(9, 1);
    g->setColumnStretch(2, 1);
  }
  // Tab 7.
  {
    QWidget* p = panel(9);
    auto* v = new QVBoxLayout(p);
    v->addWidget(label("Relatórios \"Resumo\" e \"Faturas\"", p));
    const char* bits[] = {"Exibir resumo",
                          "Exibir fatura na tarifa Azul",
                          "Exibir fatura na tarifa Verde",
                          "Exibir fatura na tarifa Convencional",
                          "Exibir fatura na tarifa Especial",
                          "Exibir fatura no ACL Azul",
                          "Exibir fatura no ACL Verde"};
    for (int i = 0; i < 7; ++i) v->addWidget(MakeCheck(3 + i, p, QString::fromUtf8(bits[i])));
    v->addSpacing(16);
    const char* flags[] = {"Mesclar postos horários FPI e FPC", "Mesclar tarifas TUSD e TE",
                           "Embutir bandeira tarifária na TE", "Embutir tributos nas tarifas"};
    for (int i = 0; i < 4; ++i) v->addWidget(MakeCheck(10 + i, p, QString::fromUtf8(flags[i])));
    v->addStretch(1);
  }
  for (int i = 0; i < 3; ++i)
    connect(opt_[static_cast<std::size_t>(i)], &QRadioButton::toggled, this,
            &frmSetupUnits_Vexor_Meters::ApplyFlagColours);
}

void frmSetupUnits_Vexor_Meters::BuildTariffGrids(QWidget* holder) {
  auto* stack = new QGridLayout(holder);
  stack->setContentsMargins(0, 0, 0, 0);
  const auto heading = [](const char* text, QWidget* parent) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setAlignment(Qt::AlignCenter);
    return l;
  };
  for (int grid = 3; grid <= 5; ++grid) {
    auto* p = new QWidget(holder);
    p->setObjectName(QStringLiteral("picGeneral_%1").arg(grid));
    pic_[static_cast<std::size_t>(grid)] = p;
    stack->addWidget(p, 0, 0);
    auto* g = new QGridLayout(p);
    g->setContentsMargins(0, 0, 0, 0);
    g->setVerticalSpacing(1);
    const char* columns[] = {"Azul", "Verde", "Convencional", "B1 Residencial"};
    for (int c = 0; c < 4; ++c) g->addWidget(heading(columns[c], p), 0, 2 + c);
    const int base = grid == 3 ? 23 : grid == 4 ? 47 : 72;
    const auto box = [&](int index, int row, int col) { g->addWidget(MakeBox(index, p, false), row, col); };
    const char* rowsRes1[] = {"Demanda (R$/kW)", "", "Consumo (R$/MWh)", "", "", ""};
    const char* rowsRes23[] = {"Demanda (R$/kW)", "", "Consumo TUSD (R$/MWh)", "", "Consumo TE (R$/MWh)", ""};
    const char* posts1[] = {"P", "FP", "PU", "FPU", "PS", "FPS"};
    const char* posts23[] = {"P", "FP", "P", "FP", "P", "FP"};
    for (int r = 0; r < 6; ++r) {
      g->addWidget(new QLabel(QString::fromUtf8(grid == 3 ? rowsRes1[r] : rowsRes23[r]), p), 1 + r, 0);
      g->addWidget(new QLabel(QString::fromUtf8(grid == 3 ? posts1[r] : posts23[r]), p), 1 + r, 1);
    }
    if (grid == 3) {
      for (int r = 0; r < 6; ++r) box(23 + r, 1 + r, 2);
      box(29, 1, 3);
      for (int r = 0; r < 4; ++r) box(30 + r, 3 + r, 3);
      box(34, 1, 4);
      box(35, 3, 4);
      box(36, 3, 5);
    } else {
      for (int r = 0; r < 6; ++r) box(base + r, 1 + r, 2);
      box(base + 6, 1, 3);
      for (int r = 0; r < 4; ++r) box(base + 7 + r, 3 + r, 3);
      box(base + 11, 1, 4);
      box(base + 12, 3, 4);
      box(base + 13, 5, 4);
      box(base + 14, 5, 5);
    }
    int row = 7;
    if (grid == 5) {
      g->addWidget(new QLabel(QStringLiteral("Bandeira tarifária"), p), row, 0);
      const char* flags[] = {"Verde", "Amarela", "Vermelha"};
      for (int i = 0; i < 3; ++i) {
        auto* o = new QRadioButton(QString::fromUtf8(flags[i]), p);
        o->setObjectName(QStringLiteral("optGeneral_%1").arg(i));
        opt_[static_cast<std::size_t>(i)] = o;
        g->addWidget(o, row + i, 1, 1, 2);
      }
      box(87, row + 1, 3);
      box(88, row + 2, 3);
      g->addWidget(new QLabel(QStringLiteral("(R$/MWh)"), p), row + 1, 4);
      g->addWidget(new QLabel(QStringLiteral("(R$/MWh)"), p), row + 2, 4);
      row += 3;
    }
    g->addWidget(heading("Azul", p), row, 2);
    g->addWidget(heading("Verde", p), row, 3);
    ++row;
    const int acl = grid == 3 ? 37 : grid == 4 ? 62 : 89;
    if (grid == 5) {
      g->addWidget(new QLabel(QStringLiteral("ACL TUSD (R$/kW)"), p), row, 0);
      g->addWidget(new QLabel(QStringLiteral("P"), p), row, 1);
      g->addWidget(new QLabel(QStringLiteral("FP"), p), row + 1, 1);
      box(acl, row, 2);
      box(acl + 1, row + 1, 2);
      box(acl + 4, row, 3);
      g->addWidget(new QLabel(QStringLiteral("ACL TUSD (R$/MWh)"), p), row + 2, 0);
      g->addWidget(new QLabel(QStringLiteral("P"), p), row + 2, 1);
      g->addWidget(new QLabel(QStringLiteral("FP"), p), row + 3, 1);
      box(acl + 2, row + 2, 2);
      box(acl + 3, row + 3, 2);
      box(acl + 5, row + 2, 3);
      box(acl + 6, row + 3, 3);
      row += 4;
    } else {
      g->addWidget(new QLabel(QStringLiteral("ACL TUSD (R$/kW)"), p), row, 0);
      const char* marks[] = {"P  sujeita a desconto", "FP", "P  não sujeita a desconto", "FP"};
      for (int r = 0; r < 4; ++r) g->addWidget(new QLabel(QString::fromUtf8(marks[r]), p), row + r, 1);
      for (int r = 0; r < 4; ++r) box(acl + r, row + r, 2);
      box(acl + 6, row, 3);
      box(acl + 7, row + 2, 3);
      g->addWidget(new QLabel(QStringLiteral("ACL TUSD (R$/MWh)"), p), row + 4, 0);
      g->addWidget(new QLabel(QStringLiteral("P"), p), row + 4, 1);
      g->addWidget(new QLabel(QStringLiteral("FP"), p), row + 5, 1);
      box(acl + 4, row + 4, 2);
      box(acl + 5, row + 5, 2);
      box(acl + 8, row + 4, 3);
      box(acl + 9, row + 5, 3);
      row += 6;
    }
    g->setRowStretch(row, 1);
    p->setVisible(grid == 3);
  }
}

void frmSetupUnits_Vexor_Meters::InitializeFormFields() {
  const auto fill = [this](int combo, std::initializer_list<const char*> items) {
    for (const char* item : items) cbo_[static_cast<std::size_t>(combo)]->addItem(QString::fromUtf8(item));
  };
  const QSignalBlocker b1(cbo_[1]), b2(cbo_[2]), b3(cbo_[3]), b4(cbo_[4]), b5(cbo_[5]), b6(cbo_[6]), b7(cbo_[7]);
  fill(0, {"ao início da medição", "ao faturamento de <mês> de <ano>", "ao reajuste das tarifas",
           "à mudança do contrato", "à substituição do medidor", "à substituição dos TCs"});
  fill(1,
       {"            Indicado pelo medidor", "                  17:00  -  20:00", "                  17:15  -  20:15",
        "                  17:30  -  20:30", "                  17:45  -  20:45", "                  18:00  -  21:00",
        "                  18:15  -  21:15", "                  18:30  -  21:30", "                  18:45  -  21:45",
        "                  19:00  -  22:00"});
  fill(2,
       {"            Indicado pelo medidor", "                  23:30  -  05:30", "                  23:45  -  05:45",
        "                  00:00  -  06:00", "                  00:15  -  06:15", "                  00:30  -  06:30"});
  fill(3, {"            Indicado pelo medidor", "                         00:00", "                         00:15",
           "                         00:30", "                         00:45"});
  fill(4, {"            Indicado pelo medidor", "             Definido pela ANEEL"});
  fill(5, {"                        Padrão", "                  Período úmido", "                   Período seco"});
  fill(6, {"          Padrão", " ANEEL 456 / 2000", " ANEEL 414 / 2010", " ANEEL 547 / 2013"});
  fill(7, {"            Azul", "           Verde", "     Convencional", "         Especial", "         ACL Azul",
           "         ACL Verde"});
  fill(8, {"        A1", "        A2", "        A3", "        A3a", "        A4", "        AS", "        B1",
           "        B2", "        B3", "        B4"});
  fill(9, {"Incidir sobre a demanda faturada", "Incidir sobre a demanda registrada", "Não incidir sobre a demanda",
           "Não incidir sobre a demanda e a TUSD"});
  fill(10, {"", "Multa por atraso no pagamento"});
  for (int i = 0; i < kComboCount; ++i) {
    if (cbo_[static_cast<std::size_t>(i)]->isEditable())
      cbo_[static_cast<std::size_t>(i)]->setEditText(QString());
    else
      cbo_[static_cast<std::size_t>(i)]->setCurrentIndex(-1);
  }
}

MeterSettingsRecord* frmSetupUnits_Vexor_Meters::Current() {
  if (model_.CurrentRecordIndex < 0) return nullptr;
  return &model_.SettingsRecords[static_cast<std::size_t>(model_.CurrentRecordIndex)];
}

void frmSetupUnits_Vexor_Meters::ShowSettingsRecord() {
  UpdateEditState();
  R* r = Current();
  if (r == nullptr) return;
  const QString date = Q(ValidityDateText(r->ValidFrom));
  txt_[0]->setText(date);
  if (QListWidgetItem* item = dates_->currentItem(); item != nullptr && item->text() != date) item->setText(date);
  cbo_[0]->setEditText(Q(r->Description));

  const auto showNumbers = [&](int tab, int grid) {
    for (const NumberBox& b : NumberBoxes())
      if (b.tab == tab && b.grid == grid) txt_[static_cast<std::size_t>(b.index)]->setText(ShownNumber(b.Ref(*r), b));
  };
  const auto showTexts = [&](int tab) {
    for (const TextBox& b : TextBoxes())
      if (b.tab == tab) txt_[static_cast<std::size_t>(b.index)]->setText(Q(b.Ref(*r)));
  };
  switch (shownTab_) {
    case 1:
      showTexts(1);
      showNumbers(1, 0);
      cbo_[1]->setCurrentIndex(WindowItem(r->PeakWindowFromMeter, r->PeakWindowStart, 10, PeakStartMinutes));
      cbo_[2]->setCurrentIndex(
          WindowItem(r->CapacitiveWindowFromMeter, r->CapacitiveWindowStart, 6, CapacitiveStartMinutes));
      cbo_[3]->setCurrentIndex(
          WindowItem(r->ReactiveIntervalFromMeter, r->ReactiveIntervalStart, 5, ReactiveStartMinutes));
      cbo_[4]->setCurrentIndex(r->HolidaysFromMeter ? 0 : 1);
      cbo_[5]->setCurrentIndex(r->SeasonalPeriod >= 0 && r->SeasonalPeriod <= 2 ? r->SeasonalPeriod : 0);
      break;
    case 2:
      cbo_[6]->setCurrentIndex(r->NormativeResolution >= 0 && r->NormativeResolution <= 3 ? r->NormativeResolution : 0);
      cbo_[7]->setCurrentIndex(r->Tariff >= 0 && r->Tariff <= 5 ? r->Tariff : 0);
      ApplyFieldRules(7);
      chk_[0]->setChecked(r->TestPeriod);
      showNumbers(2, 0);
      break;
    case 3: {
      showTexts(3);
      cbo_[8]->setCurrentIndex(r->TariffGroup >= 0 && r->TariffGroup <= 9 ? r->TariffGroup : 0);
      const int shown = GridOfResolution(EffectiveResolution(*r));
      for (int g = 3; g <= 5; ++g) pic_[static_cast<std::size_t>(g)]->setVisible(g == shown);
      std::vector<double R::*> fields;
      for (const NumberBox& b : NumberBoxes())
        if (b.grid == shown) fields.push_back(b.member);
      for (const NumberBox& b : NumberBoxes()) {
        if (b.grid == 0) continue;
        const bool flagPrice = b.index == 87 || b.index == 88;
        if (flagPrice && shown != 5) continue;
        const bool inShown = std::find(fields.begin(), fields.end(), b.member) != fields.end();
        txt_[static_cast<std::size_t>(b.index)]->setText(inShown ? ShownNumber(b.Ref(*r), b) : QString());
      }
      if (shown == 5 && r->TariffFlag >= 0 && r->TariffFlag <= 2)
        opt_[static_cast<std::size_t>(r->TariffFlag)]->setChecked(true);
      ApplyFlagColours();
      break;
    }
    case 4:
      showNumbers(4, 0);
      cbo_[9]->setCurrentIndex(r->IcmsOnDemandMode >= 0 && r->IcmsOnDemandMode <= 3 ? r->IcmsOnDemandMode : 0);
      chk_[1]->setChecked(r->AclIcmsOnEffectivePrice);
      chk_[2]->setChecked(r->AclTaxesOnTusdDiscount);
      break;
    case 5:
      showNumbers(5, 0);
      showTexts(5);
      cbo_[10]->setEditText(Q(r->FineText));
      break;
    case 6: showNumbers(6, 0); break;
    case 7:
      for (int i = 0; i < 7; ++i) chk_[static_cast<std::size_t>(3 + i)]->setChecked((r->InvoiceDisplay >> i) & 1);
      chk_[10]->setChecked(r->MergeOffPeakWindows);
      chk_[11]->setChecked(r->MergeTusdAndTe);
      chk_[12]->setChecked(r->FlagInTe);
      chk_[13]->setChecked(r->TaxesInTariffs);
      break;
    default: break;
  }
}

void frmSetupUnits_Vexor_Meters::ReadSettingsRecordFromForm(int panel) {
  R* r = Current();
  if (r == nullptr) return;
  r->Description = S(cbo_[0]->currentText().trimmed().left(50));
  const auto readNumbers = [&](int tab, int grid) {
    for (const NumberBox& b : NumberBoxes())
      if (b.tab == tab && b.grid == grid) b.Ref(*r) = ReadNumber(txt_[static_cast<std::size_t>(b.index)]->text(), b);
  };
  const auto readTexts = [&](int tab) {
    for (const TextBox& b : TextBoxes())
      if (b.tab == tab) b.Ref(*r) = S(txt_[static_cast<std::size_t>(b.index)]->text().trimmed());
  };
  switch (panel) {
    case 1:
      readTexts(1);
      readNumbers(1, 0);
      ReadWindow(cbo_[1]->currentIndex(), r->PeakWindowFromMeter, r->PeakWindowStart, PeakStartMinutes);
      ReadWindow(cbo_[2]->currentIndex(), r->CapacitiveWindowFromMeter, r->CapacitiveWindowStart,
                 CapacitiveStartMinutes);
      ReadWindow(cbo_[3]->currentIndex(), r->ReactiveIntervalFromMeter, r->ReactiveIntervalStart, ReactiveStartMinutes);
      r->HolidaysFromMeter = cbo_[4]->currentIndex() == 0;
      r->SeasonalPeriod = std::max(0, cbo_[5]->currentIndex());
      break;
    case 2:
      r->NormativeResolution = std::max(0, cbo_[6]->currentIndex());
      r->Tariff = std::max(0, cbo_[7]->currentIndex());
      r->TestPeriod = chk_[0]->isChecked();
      readNumbers(2, 0);
      break;
    case 3: {
      readTexts(3);
      r->TariffGroup = std::max(0, cbo_[8]->currentIndex());
      const int shown = GridOfResolution(EffectiveResolution(*r));
      readNumbers(3, shown);
      if (shown == 5) {
        // No option selected keeps the flag: a -1 would come back as yellow.
        for (int i = 0; i < 3; ++i)
          if (opt_[static_cast<std::size_t>(i)]->isChecked()) r->TariffFlag = i;
      }
      break;
    }
    case 4:
      readNumbers(4, 0);
      r->IcmsOnDemandMode = std::max(0, cbo_[9]->currentIndex());
      r->AclIcmsOnEffectivePrice = chk_[1]->isChecked();
      r->AclTaxesOnTusdDiscount = chk_[2]->isChecked();
      break;
    case 5:
      readNumbers(5, 0);
      readTexts(5);
      r->FineText = S(cbo_[10]->currentText().trimmed().left(50));
      break;
    case 6: readNumbers(6, 0); break;
    case 7: {
      std::int32_t bits = 0;
      for (int i = 0; i < 7; ++i)
        if (chk_[static_cast<std::size_t>(3 + i)]->isChecked()) bits |= 1 << i;
      r->InvoiceDisplay = bits;
      r->MergeOffPeakWindows = chk_[10]->isChecked();
      r->MergeTusdAndTe = chk_[11]->isChecked();
      r->FlagInTe = chk_[12]->isChecked();
      r->TaxesInTariffs = chk_[13]->isChecked();
      break;
    }
    default: break;
  }
}

void frmSetupUnits_Vexor_Meters::UpdateEditState() {
  if (model_.CurrentRecordIndex == -1 && !fieldsDisabled_) {
    ClearAndDisableFields();
    fieldsDisabled_ = true;
    cmd_[1]->setEnabled(false);
  } else if (model_.CurrentRecordIndex != -1 && fieldsDisabled_) {
    EnableFields();
    fieldsDisabled_ = false;
    cmd_[1]->setEnabled(true);
  }
}

void frmSetupUnits_Vexor_Meters::ClearAndDisableFields() {
  dates_->setEnabled(false);
  txt_[0]->setEnabled(false);
  cbo_[0]->setEnabled(false);
  for (QWidget* p : pic_) p->setEnabled(false);
  for (QComboBox* c : cbo_) {
    if (c->isEditable())
      c->setEditText(QString());
    else
      c->setCurrentIndex(-1);
  }
  for (QCheckBox* c : chk_) c->setChecked(false);
  for (QRadioButton* o : opt_) {
    o->setAutoExclusive(false);
    o->setChecked(false);
    o->setAutoExclusive(true);
  }
  for (QLineEdit* t : txt_) t->clear();
  SetBackground(txt_[6], false);
}

void frmSetupUnits_Vexor_Meters::EnableFields() {
  dates_->setEnabled(true);
  txt_[0]->setEnabled(true);
  cbo_[0]->setEnabled(true);
  for (QWidget* p : pic_) p->setEnabled(true);
}

void frmSetupUnits_Vexor_Meters::ApplyFieldRules(int combo) {
  if (combo == 7) {
    const int item = cbo_[7]->currentIndex();
    const bool white = item == 0 || item == 4;
    SetBackground(txt_[6], !white);
    SetBackground(txt_[8], !white);
    return;
  }
  if (ruleGuard_) return;
  ruleGuard_ = true;
  if (combo == 1 && cbo_[1]->currentIndex() >= 1) cbo_[4]->setCurrentIndex(1);
  if (combo == 4 && cbo_[4]->currentIndex() == 0) cbo_[1]->setCurrentIndex(0);
  ruleGuard_ = false;
}

void frmSetupUnits_Vexor_Meters::ApplyFlagColours() {
  if (opt_[0]->isChecked()) {
    SetBackground(txt_[87], true);
    SetBackground(txt_[88], true);
  } else if (opt_[1]->isChecked()) {
    SetBackground(txt_[87], false);
    SetBackground(txt_[88], true);
  } else if (opt_[2]->isChecked()) {
    SetBackground(txt_[87], true);
    SetBackground(txt_[88], false);
  }
}

void frmSetupUnits_Vexor_Meters::ShowPanel(int tab) {
  static const int panels[8] = {-1, 0, 1, 2, 6, 7, 8, 9};
  for (int p : {0, 1, 2, 6, 7, 8, 9}) pic_[static_cast<std::size_t>(p)]->setVisible(p == panels[tab]);
}

void frmSetupUnits_Vexor_Meters::ShowForm(QWidget* ownerForm) {
  if (ownerForm != nullptr && parentWidget() != ownerForm) setParent(ownerForm, windowFlags());
  animation_ = new IconAnimation(this);
  model_.CurrentRecordIndex = -1;
  shownTab_ = tabs_->currentIndex() + 1;
  fieldsDisabled_ = true;
  listEventsSuppressed_ = true;
  setWindowTitle(QStringLiteral("Configurações de medição e faturamento") + QStringLiteral("  -  ") + identification_);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  show();
  InitializeFormFields();
  if (!model_.LoadAllSettings(dataFolder_, fatal_)) return;
  for (std::int32_t index : model_.DateEntries)
    dates_->addItem(Q(ValidityDateText(model_.SettingsRecords[static_cast<std::size_t>(index)].ValidFrom)));
  if (!model_.SettingsRecords.empty()) {
    dates_->setCurrentRow(0);
    model_.CurrentRecordIndex = 0;
    ShowSettingsRecord();
    dates_->setFocus();
  }
  listEventsSuppressed_ = false;
  // Joining the viewers: the first state of the paste button comes at once.
  clipboardViewer_ = ClipboardViewerSet(this, [this] { RefreshPasteButton(); });
  RefreshPasteButton();
}

bool frmSetupUnits_Vexor_Meters::LoadSettingsFromClipboard() { return model_.LoadSettingsFromClipboard(); }

void frmSetupUnits_Vexor_Meters::RefreshPasteButton() {
  const bool available = LoadSettingsFromClipboard();
  toolbar_[1]->setEnabled(available);
  toolbar_[1]->setIcon(ToolbarPicture(!available ? 2 : toolbar_[1]->hasFocus() ? 4 : 3));
}

void frmSetupUnits_Vexor_Meters::OnDateSelected() {
  if (listEventsSuppressed_) return;
  const int row = dates_->currentRow();
  if (row < 0 || row >= static_cast<int>(model_.DateEntries.size())) return;
  if (model_.DateEntries[static_cast<std::size_t>(row)] == model_.CurrentRecordIndex) return;
  ReadSettingsRecordFromForm(shownTab_);
  model_.SelectEntry(row);
  ShowSettingsRecord();
}

void frmSetupUnits_Vexor_Meters::OnTabChanged(int index) {
  ReadSettingsRecordFromForm(shownTab_);
  shownTab_ = index + 1;
  ShowPanel(shownTab_);
  ShowSettingsRecord();
}

void frmSetupUnits_Vexor_Meters::OnDateLeft() {
  const std::string text = FormatDateTimeText(S(txt_[0]->text()), LocaleDateFormat() + " - hh:mm");
  txt_[0]->setText(Q(text));
  R* r = Current();
  if (r == nullptr) return;
  const double date = ParseDateTimeText(text);
  if (SameSecond(date, r->ValidFrom)) return;
  // The shown tariff grid follows the date: read it back before the date changes it.
  if (shownTab_ == 3) ReadSettingsRecordFromForm(3);
  r->ValidFrom = date;
  if (QListWidgetItem* item = dates_->currentItem()) item->setText(Q(text));
  if (shownTab_ == 3) ShowSettingsRecord();
}

void frmSetupUnits_Vexor_Meters::ValidateField(QWidget* field) {
  if (field == txt_[0]) {
    OnDateLeft();
    return;
  }
  for (int i = 1; i < kTextCount; ++i) {
    QLineEdit* t = txt_[static_cast<std::size_t>(i)];
    if (t != field) continue;
    if (const NumberBox* b = NumberBoxOf(i)) {
      // "abc" is no 0: refused, and the box keeps what it had.
      if (HoldsNoNumber(S(t->text()))) {
        const std::string refused = S(t->text());
        t->setText(t->property("textBefore").toString());
        showMessage_(Q(NotANumberMessage(refused)));
        return;
      }
      t->setText(Q(FormatNumericText(S(t->text()), b->format, 0, LowerBound(*b))));
    } else
      t->setText(t->text().trimmed());
    return;
  }
  for (int i : {0, 10}) {
    QComboBox* c = cbo_[static_cast<std::size_t>(i)];
    if (c == field || c->lineEdit() == field) c->setEditText(c->currentText().trimmed().left(50));
  }
}

void frmSetupUnits_Vexor_Meters::OnInsert() {
  listEventsSuppressed_ = true;
  ReadSettingsRecordFromForm(shownTab_);
  model_.AddSettingsRecord(Now());
  const QString date = Q(ValidityDateText(Current()->ValidFrom));
  dates_->addItem(date);
  dates_->setCurrentRow(dates_->count() - 1);
  txt_[0]->setText(date);
  ShowSettingsRecord();
  listEventsSuppressed_ = false;
}

void frmSetupUnits_Vexor_Meters::OnDelete() {
  listEventsSuppressed_ = true;
  const int entry = model_.SelectedEntry();
  if (entry >= 0) {
    model_.DeleteSettingsRecord();
    delete dates_->takeItem(entry);
    if (model_.CurrentRecordIndex >= 0) dates_->setCurrentRow(model_.SelectedEntry());
    ShowSettingsRecord();
  }
  listEventsSuppressed_ = false;
}

void frmSetupUnits_Vexor_Meters::OnSave() {
  QWidget* focus = QApplication::focusWidget();
  if (focus != nullptr) ValidateField(focus);
  listEventsSuppressed_ = true;
  ReadSettingsRecordFromForm(shownTab_);
  const MeterSettingsSaveResult result = model_.SaveAllSettings(dataFolder_);
  listEventsSuppressed_ = false;
  if (!result.Saved) {
    if (result.RecordIndex >= 0) {
      const auto at = std::find(model_.DateEntries.begin(), model_.DateEntries.end(), result.RecordIndex);
      if (at != model_.DateEntries.end()) {
        listEventsSuppressed_ = true;
        dates_->setCurrentRow(static_cast<int>(at - model_.DateEntries.begin()));
        listEventsSuppressed_ = false;
        model_.CurrentRecordIndex = result.RecordIndex;
        ShowSettingsRecord();
      }
    }
    if (showMessage_) showMessage_(Q(result.Message));
    if (!result.Tag.empty())
      SelectField(result.Tag);
    else if (result.RecordIndex >= 0)
      txt_[0]->setFocus();
    return;
  }
  settingsChanged_ = true;
  close();
}

void frmSetupUnits_Vexor_Meters::SelectField(const std::string& tag) {
  const SettingsField* f = FindSettingsField(tag);
  R* r = Current();
  if (f == nullptr || r == nullptr) return;
  QWidget* target = nullptr;
  int tab = 0;
  if (f->Kind == SettingsFieldKind::Number) {
    const int shown = GridOfResolution(EffectiveResolution(*r));
    for (const NumberBox& b : NumberBoxes())
      if (&b.Ref(*r) == &f->NumberRef(*r) && (b.grid == 0 || b.grid == shown)) {
        target = txt_[static_cast<std::size_t>(b.index)];
        tab = b.tab;
      }
  } else if (f->Kind == SettingsFieldKind::Text) {
    for (const TextBox& b : TextBoxes())
      if (&b.Ref(*r) == &f->TextRef(*r)) {
        target = txt_[static_cast<std::size_t>(b.index)];
        tab = b.tab;
      }
    if (tag == "Descrição") target = cbo_[0];
    if (tag == "Multa") target = cbo_[10], tab = 5;
  } else {
    static const std::pair<const char*, std::pair<int, int>> lists[] = {{"Período sazonal", {5, 1}},
                                                                        {"Resolução normativa", {6, 2}},
                                                                        {"Tarifa", {7, 2}},
                                                                        {"Grupo tarifário", {8, 3}},
                                                                        {"Incidir ICMS sobre a demanda", {9, 4}}};
    for (const auto& [name, at] : lists)
      if (tag == name) target = cbo_[static_cast<std::size_t>(at.first)], tab = at.second;
    if (tag == "Bandeira") target = opt_[0], tab = 3;
    if (tag == "Exibição de faturas") target = chk_[3], tab = 7;
  }
  if (tab > 0 && tab != shownTab_) tabs_->setCurrentIndex(tab - 1);
  if (target != nullptr) {
    target->setFocus();
    if (auto* e = qobject_cast<QLineEdit*>(target)) e->selectAll();
  }
}

void frmSetupUnits_Vexor_Meters::CopySettingsToClipboard() {
  if (Current() == nullptr) return;
  ReadSettingsRecordFromForm(shownTab_);
  model_.CopySettingsToClipboard();
}

void frmSetupUnits_Vexor_Meters::PasteSettings(bool applyDirectly) {
  // Pending edits of the shown panel go into the record first; the pasted groups then win.
  if (model_.PasteAvailable && Current() != nullptr) ReadSettingsRecordFromForm(shownTab_);
  switch (model_.PasteSettings(applyDirectly)) {
    case MeterSettingsEditor::PasteStep::Nothing: return;
    case MeterSettingsEditor::PasteStep::Applied: ShowSettingsRecord(); return;
    case MeterSettingsEditor::PasteStep::AskGroups: break;
  }
  pasteDialog_ = new frmSetupUnits_Vexor_Meters_PasteOptions(this);
  pasteDialog_->SetPasteOptions(model_.PasteOptions);
  connect(pasteDialog_, &frmSetupUnits_Vexor_Meters_PasteOptions::Unload, this,
          &frmSetupUnits_Vexor_Meters::OnPasteOptionsUnload);
  pasteDialog_->ShowForm(this);
  DisableOwnerUnder(this, pasteDialog_);
}

void frmSetupUnits_Vexor_Meters::OnPasteOptionsUnload() {
  if (pasteDialog_ == nullptr) return;
  const std::int32_t options = pasteDialog_->PasteOptions();
  pasteDialog_->deleteLater();
  pasteDialog_ = nullptr;
  setEnabled(true);
  if (options == 0) return;
  model_.PasteGroupsChosen(options);
  ShowSettingsRecord();
  dates_->setFocus();
}

bool frmSetupUnits_Vexor_Meters::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (auto* w = qobject_cast<QWidget*>(watched)) {
      const bool field = qobject_cast<QLineEdit*>(w) != nullptr || qobject_cast<QComboBox*>(w) != nullptr;
      if (field && w->isEnabled()) ValidateField(w);
    }
  } else if (event->type() == QEvent::FocusIn) {
    if (auto* e = qobject_cast<QLineEdit*>(watched)) {
      e->setProperty("textBefore", e->text());
      QTimer::singleShot(0, e, [e] { e->selectAll(); });
    }
    if (watched == toolbar_[0]) toolbar_[0]->setIcon(ToolbarPicture(1));
    if (watched == toolbar_[1] && model_.PasteAvailable) toolbar_[1]->setIcon(ToolbarPicture(4));
  } else if (event->type() == QEvent::KeyPress && (watched == toolbar_[0] || watched == toolbar_[1])) {
    if (watched == toolbar_[0])
      CopySettingsToClipboard();
    else
      PasteSettings(false);
    return true;
  } else if (event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (!(key->modifiers() & Qt::ControlModifier) || key->isAutoRepeat()) return false;
    if (key->key() != Qt::Key_C && key->key() != Qt::Key_V) return false;
    // Only the widget that has the key acts, once: the event passes through its ancestors too.
    if (watched != QApplication::focusWidget() && !(watched == this && QApplication::focusWidget() == nullptr))
      return false;
    QWidget* focus = QApplication::focusWidget();
    QLineEdit* edit = qobject_cast<QLineEdit*>(focus);
    if (auto* combo = qobject_cast<QComboBox*>(focus); combo != nullptr && combo->isEditable())
      edit = combo->lineEdit();
    if (edit != nullptr && edit->hasSelectedText()) return false;
    if (key->key() == Qt::Key_C)
      CopySettingsToClipboard();
    else
      PasteSettings((key->modifiers() & Qt::ShiftModifier) != 0);
    return true;
  }
  if (event->type() == QEvent::FocusOut && (watched == toolbar_[0] || watched == toolbar_[1])) {
    toolbar_[0]->setIcon(ToolbarPicture(0));
    toolbar_[1]->setIcon(ToolbarPicture(model_.PasteAvailable ? 3 : 2));
  }
  return QDialog::eventFilter(watched, event);
}

void frmSetupUnits_Vexor_Meters::reject() { close(); }

void frmSetupUnits_Vexor_Meters::closeEvent(QCloseEvent* event) {
  event->accept();
  if (unloaded_) return;
  unloaded_ = true;
  ClipboardViewerRemove(clipboardViewer_);
  if (pasteDialog_ != nullptr) {
    pasteDialog_->disconnect(this);
    pasteDialog_->close();
    pasteDialog_->deleteLater();
  }
  Q_EMIT Unload();
}

}  // namespace vexor
