/*
 * Runs the window that reads and changes the settings of a remote unit. The widgets are a view of
 * exchange_, which queues the reads and writes and reports back through the Show methods, while
 * edits on the outputs page go straight into its Outputs. ShowForm joins the exchange to the
 * transport, Apply passes through several checks before anything is queued, and closeEvent leaves
 * the transport before it announces Unload. Questions to the user are answered through callbacks
 * and signals, so one operation is often spread over several methods, with QPointer guarding
 * against a window that has gone meanwhile.
 */
#include "units/vexor/device_setup/ui/frmSetupUnits_Vexor.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "comm/xConnection.h"
#include "common/CoerceTexts.h"
#include "common/DaySerial.h"
#include "common/Intervals.h"
#include "common/LocaleFormat.h"
#include "common/PortNumberText.h"
#include "platform/DesktopOpen.h"
#include "ui/Controls.h"
#include "ui/IconAnimation.h"
#include "units/framework/VarsGraphPars.h"
#include "units/vexor/device_setup/ui/DeviceSetupTexts.h"
#include "units/vexor/device_setup/ui/SetupMessageBox.h"
#include "units/vexor/device_setup/ui/frmSetupUnits_Vexor_Dialogs.h"
#include "ui/ScreenFit.h"

namespace vexor {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The row number, not the text, is what travels: ApplyQueue hands it to the exchange and
// ShowPortSettings selects by it. 1200 is row 2, so inserting or reordering entries would change
// what a choice means.
const char* const kBauds[] = {"         300", "         600", "       1200", "       2400",
                              "       4800", "       9600", "     14400", "     19200",
                              "     28800", "     38400", "     57600", "   115200"};
const char* const kAutoSync[] = {" Desativado", " Entrada  1", " Entrada  2", " Entrada  3", " Entrada  4"};
const char* const kIntervals[] = {"       5 min", "     15 min"};
// The chosen row is stored as it is in ActuationMode, as kRearm's is in RearmMode. The lengths 9
// and 4 are passed to modeBox by hand and must follow any change to these lists.
const char* const kActuation[] = {"direto",           "invertido",          "alternado em 8 Hz",
                                  "alternado em 4 Hz", "alternado em 2 Hz",  "alternado em 1 Hz",
                                  "alternado em 1/2 Hz", "alternado em 1/4 Hz", "alternado em 1/8 Hz"};
const char* const kRearm[] = {"manual", "instante do acionamento", "tabela de acionamento", "intervalo de demanda"};
const char* const kServices[] = {"Acionamento manual", "Alarme de perda da entrada (SSU)",
                                 "Indicação de posto horário P", "Indicação de posto horário FP-C",
                                 "Controle de demanda ativa"};
const char* const kTables[] = {"  PU", " FPU", "  PS", " FPS"};
// Runs in the same order as kTables: currentTable_ is the index of the tab and picks the caption
// from here.
const char* const kTableNames[] = {"de ponta úmida", "fora de ponta úmida", "de ponta seca", "fora de ponta seca"};

// A static inside the function is built on first use, so a dialog can be registered at any moment
// of start-up without depending on the order in which globals are initialised.
ConnSettingsDialogFn& ConnSettingsDialogSlot() {
  static ConnSettingsDialogFn dialog;
  return dialog;
}

// Until the unit setup module gives its own: the settings that reach a unit.
void DefaultConnSettingsDialog(QWidget* owner, const cConnPars& current,
                               std::function<void(std::optional<cConnPars>)> done) {
  auto* d = new QDialog(owner);
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setWindowTitle(QStringLiteral("Conexão com a unidade remota"));
  auto* kind = new QComboBox(d);
  // The item data carries the ConnType code because rows and codes part ways: "TCP/IP (servidor)"
  // is row 3 but code 5.
  kind->addItem(QStringLiteral("Serial"), 0);
  kind->addItem(QStringLiteral("TCP/IP"), 1);
  kind->addItem(QStringLiteral("Modem"), 4);
  kind->addItem(QStringLiteral("TCP/IP (servidor)"), 5);
  // findData gives -1 for a code that is not in the list, and max turns that into row 0, so an
  // unlisted type is offered as Serial.
  kind->setCurrentIndex(std::max(0, kind->findData(current.ConnType)));
  auto* address = new QComboBox(d);
  for (int a = 1; a <= 255; ++a) address->addItem(QString::number(a));
  // Row 0 is address 1, so 17 is row 16, and accepting adds the 1 back. The clamp keeps the row
  // valid: a stored 0 is offered as 1 and a stored 300 as 255.
  address->setCurrentIndex(std::clamp(current.Address, 1, 255) - 1);
  auto* baud = new QComboBox(d);
  for (int i = 0; i < 12; ++i) baud->addItem(QString::number(BaudRateFromIndex(i)), BaudRateFromIndex(i));
  baud->setCurrentIndex(std::max(0, baud->findData(current.Baudrate)));
  auto* port = new QLineEdit(QString::number(current.Port), d);
  auto* ip = new QLineEdit(Q(current.IpAddress), d);
  auto* phone = new QLineEdit(Q(current.PhoneNumber), d);
  auto* timeout = new QLineEdit(QString::number(current.Timeout > 0 ? current.Timeout : 5000), d);
  auto* form = new QGridLayout(d);
  const std::pair<const char*, QWidget*> rows[] = {{"Conexão", kind},         {"Endereço Modbus", address},
                                                   {"Porta", port},           {"Velocidade (baud)", baud},
                                                   {"Endereço IP", ip},       {"Número de telefone", phone},
                                                   {"Timeout [ms]", timeout}};
  int r = 0;
  for (const auto& [text, field] : rows) {
    form->addWidget(new QLabel(QString::fromUtf8(text), d), r, 0);
    // The row advances here, after label and field have both used it. Seven fields leave r at 7,
    // which is where the two buttons go.
    form->addWidget(field, r++, 1);
  }
  auto* connect = new QPushButton(QStringLiteral("&Conectar"), d);
  auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), d);
  form->addWidget(connect, r, 0);
  form->addWidget(cancel, r, 1);
  // Shared by the two handlers below and empty until "Conectar" fills it. The finished signal
  // comes for accept and reject alike, so done is called in both cases and an empty value means
  // that nothing was changed.
  auto answer = std::make_shared<std::optional<cConnPars>>();
  QObject::connect(connect, &QPushButton::clicked, d, [=] {
    // Starting from a copy keeps whatever cConnPars holds beyond the fields offered here.
    cConnPars p = current;
    p.ConnType = kind->currentData().toInt();
    // Tested only for the two types that use a numbered port. A refusal returns before the answer
    // is set, so the dialog stays open, and cancelling it afterwards still reports no change.
    if ((p.ConnType == ConnTypeSerial || p.ConnType == ConnTypeModem) &&
        !IsPlainNumberText(port->text().toStdString())) {
      // Never the digits of a device path: the box says what it takes.
      port->setToolTip(QString::fromUtf8(kSerialPortNumberRefusal));
      port->setStyleSheet(QStringLiteral("background: #ffd0d0;"));
      port->setFocus();
      return;
    }
    p.Address = address->currentIndex() + 1;
    p.Baudrate = baud->currentData().toInt();
    p.Port = port->text().toInt();
    p.IpAddress = ip->text().trimmed().toStdString();
    p.PhoneNumber = phone->text().trimmed().toStdString();
    p.Timeout = timeout->text().toInt();
    *answer = p;
    d->accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
  QObject::connect(d, &QDialog::finished, d, [answer, done] { done(*answer); });
  d->setWindowModality(Qt::ApplicationModal);
  d->show();
}

std::string ClockText(const UnitClock& c) {
  if (c.Day == 0 || c.Month == 0) return {};
  // The order of the tests matters: the month is known to lie within 1 to 12 before DaysInMonth is
  // asked about it. A 30 February fails against the 28 or 29 days returned and gives an empty
  // text, as does a clock whose day or month is 0, so DateTimeSerial gets only real dates.
  if (c.Year < 100 || c.Year > 9999 || c.Month < 1 || c.Month > 12 || c.Day < 1 ||
      c.Day > DaysInMonth(c.Year, c.Month) || c.Hour < 0 || c.Hour > 23 || c.Minute < 0 || c.Minute > 59 ||
      c.Second < 0 || c.Second > 59)
    return {};
  // The unit window's names and separators: both come from the one locale.
  const double when = DateTimeSerial(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second);
  return FormatLongDate(when) + "  -  " + FormatDatePattern(when, "hh:nn:ss");
}

}  // namespace

void SetConnSettingsDialog(ConnSettingsDialogFn dialog) { ConnSettingsDialogSlot() = std::move(dialog); }

// The default is put in place at the first request that finds the slot empty. Setting an empty
// function therefore brings the default back, and the returned reference is the slot itself, so a
// later SetConnSettingsDialog changes what it refers to.
const ConnSettingsDialogFn& ConnSettingsDialog() {
  if (!ConnSettingsDialogSlot()) ConnSettingsDialogSlot() = DefaultConnSettingsDialog;
  return ConnSettingsDialogSlot();
}

// The window as a unit: its Id and connection settings; the rest of the
// contract is quiet. The transport talks to the exchange itself.
class frmSetupUnits_Vexor::UnitView : public Unit_ {
 public:
  // Built while the window is still being constructed, so it may only keep the reference here and
  // not use it. The window owns this object, which therefore does not outlive what it refers to.
  explicit UnitView(frmSetupUnits_Vexor& w) : w_(w) {}
  // This is the exchange's own object and not a copy: what a listener writes through the unit is
  // what the window connects with and what Leave searches by.
  cConnPars& ConnPars() override { return w_.exchange_.ConnPars(); }
  void ConnResetProcess() override {}
  vexor::ConnStats ConnStats() const override { return w_.exchange_.ConnStats(); }
  void ConnStats(const vexor::ConnStats&, bool) override {}
  ConnStatusCode ConnStatus() const override { return w_.exchange_.ConnStatus(); }
  void ConnStatus(ConnStatusCode) override {}
  std::string ConnGetProgressInfo() override { return {}; }
  void ConnCheckDataSource(bool) override {}
  NextMessage ConnGetNextMessage() override { return {}; }
  ResponseOutcome ConnProcessResponse(const ByteString&, std::int32_t, bool) override { return {}; }
  bool ConnPollable() const override { return false; }
  std::string Id(bool WebId) const override { return WebId ? std::string() : w_.Id(); }
  std::string Identification() const override { return {}; }
  std::int32_t Index() const override { return 0; }
  std::string Key() const override { return {}; }
  bool Locked() const override { return false; }
  void Locked(bool) override {}
  double MemMassEndDate() const override { return 0; }
  std::string MemMassName() const override { return {}; }
  void MemMassName(const std::string&) override {}
  double MemMassStartDate() const override { return 0; }
  bool OnLine() const override { return false; }
  void OnLine(bool) override {}
  std::int32_t Protocol() const override { return 0; }
  void Protocol(std::int32_t) override {}
  std::int32_t TabIndex() const override { return 0; }
  void TabIndex(std::int32_t) override {}
  std::int32_t UnitType() const override { return w_.exchange_.UnitType; }
  void GetVars(std::int32_t, double, double) override {}
  bool LoadSettings(const std::string&, const std::string&, std::uint8_t) override { return false; }
  void MemMassSynchronize(const DatabaseProgress&, const std::string&) override {}
  void Terminate() override {}
  vexor::VarsGraphPars& VarsGraphPars() override { return pars_; }

 private:
  frmSetupUnits_Vexor& w_;
  vexor::VarsGraphPars pars_;
};

frmSetupUnits_Vexor::frmSetupUnits_Vexor(QWidget* parent)
    : QWidget(parent, Qt::Window), exchange_(*this), unit_(std::make_unique<UnitView>(*this)) {
  setWindowTitle(QStringLiteral("Configurações da unidade remota"));
  // The mask keeps 31 bits, so the value is never negative and fits a 32-bit signed integer. It
  // starts again from 0 after 2147483648 ms, a little under 25 days, so two readings must not be
  // compared without allowing for that.
  MillisecondCounter = [] {
    using namespace std::chrono;
    return static_cast<std::int64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() &
                                     0x7FFFFFFF);
  };
  SystemNow = [] { return vexor::Now(); };
  OpenDump = [](const std::filesystem::path& file) { (void)FindProgramForExtension(file.string(), ".txt", false); };
  Build();
  // Fires once, half a second after ApplyQueue starts it, so that a configuration which is quickly
  // done does not flash a progress window.
  progressTimer_.setSingleShot(true);
  progressTimer_.setInterval(500);
  connect(&progressTimer_, &QTimer::timeout, this, [this] { ProgressTimer(); });
  clockPhase_.setSingleShot(true);
  // Qt's default timers may be some percent off, which would miss the phase of the second that
  // SetDate aims at.
  clockPhase_.setTimerType(Qt::PreciseTimer);
  connect(&clockPhase_, &QTimer::timeout, this, [this] { QueueClockNow(); });
  animation_ = new IconAnimation(this);
}

// Covers a window that is destroyed without having been closed; after closeEvent the call to Leave
// does nothing. The progress window has no parent, so Qt would not delete it along with this one.
frmSetupUnits_Vexor::~frmSetupUnits_Vexor() {
  Leave();
  if (progress_) delete progress_.data();
}

Unit_& frmSetupUnits_Vexor::AsUnit() { return *unit_; }

// Text that does not read as a number gives 0, which ShowUnitInformation takes as "no particular
// serial expected" and so accepts any unit.
void frmSetupUnits_Vexor::setId(const std::string& text) {
  exchange_.Id = ReadLocaleWholeNumber(text).value_or(0);
}

std::string frmSetupUnits_Vexor::Id() const { return SixDigits(exchange_.Id); }

// Numbers 30 to 59 map to the thirty cell labels: 42 is label 12, which stands in the second
// column, third row. Numbers outside the handled ones give null, so the caller has to test the
// result.
QLabel* frmSetupUnits_Vexor::lblGeneral(int i) const {
  if (i == 0) return status_;
  if (i == 29) return tableCaption_;
  if (i >= 30 && i < 60) return cellLabels_[static_cast<std::size_t>(i - 30)];
  return nullptr;
}

// The enabled state belongs to body_, not to the window, so the frame can still be used to close
// it while the contents are blocked. Qt also reports body_ as disabled when the window as a whole
// is disabled.
bool frmSetupUnits_Vexor::UserEnabled() const { return body_->isEnabled(); }

void frmSetupUnits_Vexor::Build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  body_ = new QWidget(this);
  outer->addWidget(body_);
  auto* b = new QVBoxLayout(body_);
  b->setContentsMargins(0, 0, 0, 0);
  b->setSpacing(0);
  // The pages and the status line scroll on a small screen; the buttons
  // below them stay in sight.
  auto* content = new QWidget(body_);
  b->addWidget(content);
  auto* v = new QVBoxLayout(content);
  status_ = new QLabel(QStringLiteral("Desconectado"), body_);
  status_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  tabs_[0] = new QTabBar(body_);
  tabs_[0]->addTab(QStringLiteral("Configurações gerais"));
  v->addWidget(tabs_[0]);
  // Both pages must be built before the connections and the enabling further down, because they
  // create buttons 3 to 8, which are used there through their pointers.
  BuildGeneralPage();
  BuildOutputsPage();
  // Two pages serve up to five tabs: the four "Saída" tabs share outputsPage_, which ShowOutput
  // refills for the output chosen.
  pages_ = new QStackedWidget(body_);
  pages_->addWidget(generalPage_);
  pages_->addWidget(outputsPage_);
  v->addWidget(pages_);
  v->addWidget(status_);
  auto* rowBox = new QWidget(body_);
  b->addWidget(rowBox);
  auto* row = new QHBoxLayout(rowBox);
  {
    const QMargins m = v->contentsMargins();
    row->setContentsMargins(m.left(), 0, m.right(), m.bottom());
  }
  buttons_[9] = new QPushButton(QStringLiteral("Aj&uda"), body_);
  buttons_[1] = new QPushButton(QStringLiteral("Cone&xão"), body_);
  buttons_[0] = new QPushButton(QStringLiteral("&Aplicar"), body_);
  buttons_[2] = new QPushButton(QStringLiteral("&Sair"), body_);
  // The help button has no function: it is not shown.
  buttons_[9]->setEnabled(false);
  buttons_[9]->hide();
  row->addStretch();
  for (int i : {1, 0, 2}) row->addWidget(buttons_[static_cast<std::size_t>(i)]);
  // These buttons need a unit that has answered, so they wait for ShowUnitInformation. Connecting,
  // leaving and calculating a table (1, 2 and 8) work without one.
  for (int i : {0, 3, 4, 5, 6, 7}) buttons_[static_cast<std::size_t>(i)]->setEnabled(false);

  // Connected only now because QTabBar already reports a current tab when its first tab is added,
  // and PageTab would then have used pages_ before it existed.
  connect(tabs_[0], &QTabBar::currentChanged, this, [this](int i) { PageTab(i); });
  connect(buttons_[0], &QPushButton::clicked, this, [this] { Apply(); });
  connect(buttons_[1], &QPushButton::clicked, this, [this] { OpenConnSettings(); });
  connect(buttons_[2], &QPushButton::clicked, this, [this] { close(); });
  connect(buttons_[3], &QPushButton::clicked, this, [this] { OpenClock(); });
  connect(buttons_[4], &QPushButton::clicked, this, [this] { StartDownload(); });
  connect(buttons_[5], &QPushButton::clicked, this, [this] { OpenWarning(0); });
  connect(buttons_[6], &QPushButton::clicked, this, [this] { OpenWarning(2); });
  connect(buttons_[7], &QPushButton::clicked, this, [this] { OpenWarning(1); });
  connect(buttons_[8], &QPushButton::clicked, this, [this] { CalculateDemandTable(); });
  // As large as the larger page needs, at least the window's design size.
  const QSize beside(0, rowBox->sizeHint().height());
  const QSize hint = content->sizeHint();
  // The height of the button row is taken off the 7500 twips because that row is passed
  // separately; content and row together reach the design height. The width has to satisfy both of
  // them as well as the 7200 twips.
  FitFixedWindow(this,
                 QSize(std::max({hint.width(), rowBox->sizeHint().width(), TwipsToPx(7200)}),
                       std::max(hint.height(), TwipsToPx(7500) - beside.height())),
                 content, beside);
}

void frmSetupUnits_Vexor::BuildGeneralPage() {
  generalPage_ = new QWidget(body_);
  auto* grid = new QGridLayout(generalPage_);
  auto group = [&](const char* title, int row, int col, int colSpan) {
    auto* g = new QGroupBox(QString::fromUtf8(title), generalPage_);
    grid->addWidget(g, row, col, 1, colSpan);
    auto* layout = new QGridLayout(g);
    return std::make_pair(g, layout);
  };
  // The index fixes which report fills the label: 0 to 2 the identification, 3 the clock, 4 and 5
  // the memory.
  auto value = [&](QGridLayout* l, int row, const char* caption, int index) {
    l->addWidget(new QLabel(QString::fromUtf8(caption), generalPage_), row, 0);
    auto* label = new QLabel(generalPage_);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setMinimumWidth(TwipsToPx(4000));
    values_[static_cast<std::size_t>(index)] = label;
    l->addWidget(label, row, 1);
  };
  auto combo = [&](QGridLayout* l, int row, const char* caption, int index) {
    l->addWidget(new QLabel(QString::fromUtf8(caption), generalPage_), row, 0);
    auto* c = new QComboBox(generalPage_);
    combos_[static_cast<std::size_t>(index)] = c;
    l->addWidget(c, row, 1);
    return c;
  };
  auto [info, infoL] = group("Informações da unidade", 0, 0, 2);
  value(infoL, 0, "Modelo", 0);
  value(infoL, 1, "Versão", 1);
  value(infoL, 2, "Número de série", 2);
  (void)info;
  for (int port = 0; port < 2; ++port) {
    auto [g, l] = group(port == 0 ? "Porta RS232" : "Porta RS485", 1, port, 1);
    (void)g;
    // RS232 takes combos 0 and 1, RS485 takes 2 and 3. ApplyAddresses relies on this when it steps
    // from 0 to 2 to visit just the addresses.
    QComboBox* a = combo(l, 0, "Endereço Modbus", 2 * port);
    // All 256 values are listed, so that row and address are the same number; ApplyAddresses later
    // refuses 0. The numbers are padded to twelve characters, which is why that method trims the
    // text before quoting it.
    for (int i = 0; i <= 255; ++i) a->addItem(QStringLiteral("%1").arg(i, 12));
    QComboBox* b = combo(l, 1, "Velocidade (baud)", 2 * port + 1);
    for (const char* item : kBauds) b->addItem(QString::fromUtf8(item));
  }
  auto [clock, clockL] = group("Relógio", 2, 0, 2);
  (void)clock;
  QComboBox* autoSync = combo(clockL, 0, "Auto-sincronismo", 4);
  for (const char* item : kAutoSync) autoSync->addItem(QString::fromUtf8(item));
  QComboBox* interval = combo(clockL, 1, "Intervalo", 5);
  for (const char* item : kIntervals) interval->addItem(QString::fromUtf8(item));
  value(clockL, 2, "Data atual", 3);
  buttons_[3] = new QPushButton(QStringLiteral("Ajus&tar"), generalPage_);
  clockL->addWidget(buttons_[3], 2, 2);
  auto [memory, memoryL] = group("Memória", 3, 0, 2);
  (void)memory;
  value(memoryL, 0, "Capacidade", 4);
  value(memoryL, 1, "Utilização", 5);
  auto* memButtons = new QHBoxLayout;
  const char* const captions[] = {"&Ler", "&Verificar", "Li&mpar", "&Padrão"};
  for (int i = 0; i < 4; ++i) {
    buttons_[static_cast<std::size_t>(4 + i)] = new QPushButton(QString::fromUtf8(captions[i]), generalPage_);
    memButtons->addWidget(buttons_[static_cast<std::size_t>(4 + i)]);
  }
  memoryL->addLayout(memButtons, 2, 0, 1, 2);
  // A combo box selects its first item as soon as one is added. Going back to -1 shows that
  // nothing has been read yet, and Apply refuses to write while one of the six is in that state.
  for (int i = 0; i < 6; ++i) combos_[static_cast<std::size_t>(i)]->setCurrentIndex(-1);
}

void frmSetupUnits_Vexor::BuildOutputsPage() {
  outputsPage_ = new QWidget(body_);
  auto* grid = new QGridLayout(outputsPage_);
  auto* service = new QGroupBox(QStringLiteral("Serviço"), outputsPage_);
  auto* serviceL = new QVBoxLayout(service);
  for (int i = 0; i < 5; ++i) {
    options_[static_cast<std::size_t>(i)] = new QRadioButton(QString::fromUtf8(kServices[i]), service);
    serviceL->addWidget(options_[static_cast<std::size_t>(i)]);
    // clicked comes from the user alone, unlike toggled, so when ShowOutput checks a button this
    // handler is not run.
    connect(options_[static_cast<std::size_t>(i)], &QRadioButton::clicked, this, [this, i] { SelectService(i); });
  }
  grid->addWidget(service, 0, 0, 2, 1);
  // Combos 6 and 7 lie outside the range 0 to 5 that Apply tests and ClearUnitDisplay resets, so
  // the modes are not part of the "all parameters given" check.
  auto modeBox = [&](const char* title, int combo, int text, const char* const* items, int count, int row) {
    auto* g = new QGroupBox(QString::fromUtf8(title), outputsPage_);
    auto* l = new QGridLayout(g);
    l->addWidget(new QLabel(QStringLiteral("Modo"), g), 0, 0);
    combos_[static_cast<std::size_t>(combo)] = new QComboBox(g);
    for (int i = 0; i < count; ++i) combos_[static_cast<std::size_t>(combo)]->addItem(QString::fromUtf8(items[i]));
    l->addWidget(combos_[static_cast<std::size_t>(combo)], 0, 1);
    l->addWidget(new QLabel(QStringLiteral("Retardo [s]"), g), 1, 0);
    texts_[static_cast<std::size_t>(text)] = new QLineEdit(QStringLiteral("0"), g);
    l->addWidget(texts_[static_cast<std::size_t>(text)], 1, 1);
    grid->addWidget(g, row, 1);
  };
  modeBox("Acionamento", 6, 0, kActuation, 9, 0);
  modeBox("Rearme", 7, 1, kRearm, 4, 1);
  auto* calc = new QGroupBox(outputsPage_);
  auto* calcL = new QGridLayout(calc);
  calcL->addWidget(new QLabel(QStringLiteral("Constante de medição (kWh/p)"), calc), 0, 0);
  texts_[2] = new QLineEdit(QStringLiteral("0"), calc);
  calcL->addWidget(texts_[2], 0, 1);
  calcL->addWidget(new QLabel(QStringLiteral("Setpoint (kW)"), calc), 1, 0);
  texts_[3] = new QLineEdit(QStringLiteral("0"), calc);
  calcL->addWidget(texts_[3], 1, 1);
  checks_[0] = new QCheckBox(QStringLiteral("Desprezar início do intervalo"), calc);
  checks_[1] = new QCheckBox(QStringLiteral("Aplicar em todas as tabelas"), calc);
  // The third state stands for "does not apply": SelectService sets it for every service but the
  // demand control. CalculateDemandTable treats it as ticked.
  for (QCheckBox* c : checks_) c->setTristate(true);
  calcL->addWidget(checks_[0], 2, 0);
  calcL->addWidget(checks_[1], 3, 0);
  buttons_[8] = new QPushButton(QStringLiteral("&Calcular"), calc);
  calcL->addWidget(buttons_[8], 3, 1);
  grid->addWidget(calc, 2, 0, 1, 2);
  tabs_[1] = new QTabBar(outputsPage_);
  for (const char* t : kTables) tabs_[1]->addTab(QString::fromUtf8(t));
  grid->addWidget(tabs_[1], 3, 0, 1, 2);
  tableCaption_ = new QLabel(outputsPage_);
  grid->addWidget(tableCaption_, 4, 0, 1, 2);
  auto* table = new QGridLayout;
  for (int k = 0; k < 30; ++k) {
    // The table fills column by column, each column taking a label and a field. Cell 23 is column
    // 2, row 3, so its label goes to grid column 4 and its field to grid column 5.
    const int col = k / 10, row = k % 10;
    cellLabels_[static_cast<std::size_t>(k)] = new QLabel(Q(CellLabel(k)), outputsPage_);
    cells_[static_cast<std::size_t>(k)] = new QLineEdit(outputsPage_);
    cells_[static_cast<std::size_t>(k)]->setAlignment(Qt::AlignCenter);
    table->addWidget(cellLabels_[static_cast<std::size_t>(k)], row, 2 * col);
    table->addWidget(cells_[static_cast<std::size_t>(k)], row, 2 * col + 1);
    connect(cells_[static_cast<std::size_t>(k)], &QLineEdit::editingFinished, this, [this, k] { CellEdited(k); });
  }
  grid->addLayout(table, 5, 0, 1, 2);

  // As with the page tabs, connecting after the tabs have been added matters: the first one added
  // would otherwise call TableTab, which needs the caption and the cells.
  connect(tabs_[1], &QTabBar::currentChanged, this, [this](int i) { TableTab(i); });
  // activated is sent for choices of the user only. With currentIndexChanged, the filling done by
  // ShowOutput would be written back as if it had been an edit.
  connect(combos_[6], &QComboBox::activated, this,
          [this](int i) { exchange_.Outputs[static_cast<std::size_t>(currentOutput_)].ActuationMode = i; });
  connect(combos_[7], &QComboBox::activated, this,
          [this](int i) { exchange_.Outputs[static_cast<std::size_t>(currentOutput_)].RearmMode = i; });
  for (int i = 0; i < 4; ++i)
    connect(texts_[static_cast<std::size_t>(i)], &QLineEdit::editingFinished, this, [this, i] { ValidateNumber(i); });
}

void frmSetupUnits_Vexor::ShowForm(QWidget* OwnerForm, bool ShowConnSettingsForm) {
  (void)OwnerForm;  // owned by its opener, which it keeps disabled until Unload
  show();
  // Nothing is joined or queued on this path until the dialog is accepted. Cancelling leaves the
  // window open and unconnected, and "Conexão" can ask again.
  if (ShowConnSettingsForm) {
    OpenConnSettings();
    return;
  }
  Join();
  exchange_.QueueReadCommands(true, true);
}

// Does nothing without a transport or when already joined, so the exchange cannot be added twice.
// joined_ is what pairs each AddClient with one RemoveClient.
void frmSetupUnits_Vexor::Join() {
  if (transport_ == nullptr || joined_) return;
  transport_->AddClient(exchange_, true, false);
  joined_ = true;
}

void frmSetupUnits_Vexor::Leave() {
  if (transport_ == nullptr || !joined_) return;
  // Found by the current connection settings: always before they change.
  transport_->RemoveClient(exchange_);
  joined_ = false;
}

void frmSetupUnits_Vexor::OpenConnSettings() {
  // The dialog may answer long after this method has returned, so the callback holds a QPointer,
  // which turns null if the window is destroyed first.
  QPointer<frmSetupUnits_Vexor> self(this);
  ConnSettingsDialog()(this, exchange_.ConnPars(), [self](std::optional<cConnPars> changed) {
    if (self) self->ConnSettingsClosed(std::move(changed));
  });
}

void frmSetupUnits_Vexor::ConnSettingsClosed(std::optional<cConnPars> changed) {
  if (!changed) return;
  // The order is fixed: leave under the old settings, change them, then join under the new ones.
  // With the copy first, RemoveClient would search by settings the exchange was not added with.
  Leave();
  cConnPars& p = exchange_.ConnPars();
  p.Address = changed->Address;
  p.Baudrate = changed->Baudrate;
  p.ConnType = changed->ConnType;
  p.IpAddress = changed->IpAddress;
  p.PhoneNumber = changed->PhoneNumber;
  p.Port = changed->Port;
  p.Timeout = changed->Timeout;
  Join();
  // With ActivePort back at 0, the next Apply may have to ask again which port is in use, since
  // the old answer belonged to the former connection.
  exchange_.ActivePort = 0;
  exchange_.ExchangeMode = 0;
  exchange_.DiscardResponse = true;
  exchange_.QueueReadCommands(true, false);
  ClearUnitDisplay();
}

void frmSetupUnits_Vexor::closeEvent(QCloseEvent* event) {
  // A window can be closed more than once, for instance by RequestRemoval after the user has
  // closed it; the flag makes the clean-up and Unload happen a single time. The timers stop first
  // so that neither fires during the rest, and Unload comes last because its listener may schedule
  // the window's deletion.
  if (!unloaded_) {
    unloaded_ = true;
    clockPhase_.stop();
    progressTimer_.stop();
    Leave();
    CloseProgress();
    for (QWidget* w : {static_cast<QWidget*>(warning_.data()), static_cast<QWidget*>(clock_.data()),
                       static_cast<QWidget*>(activePort_.data())})
      if (w != nullptr) w->close();
    hide();
    Q_EMIT Unload();
  }
  event->accept();
}

// ---- What the exchange reports ----

void frmSetupUnits_Vexor::ShowUnitInformation(const UnitInformation& info) {
  // Kept before the test below because a refused unit may still be accepted later. With 123456
  // expected and 654321 found, nothing is shown now; if the user then answers Yes in AskIdentity,
  // Id becomes 654321 and this method is called again with the kept data, which passes.
  pendingInfo_ = info;
  // Shown once the unit is accepted: straight away, or after the question.
  if (exchange_.Id != 0 && info.Serial != exchange_.Id) return;
  const std::int32_t type = exchange_.UnitType;
  QTabBar* pages = tabs_[0];
  if (type == 3) {
    // A unit is identified more than once in the life of the window, and the test on the count
    // stops the four tabs from being added again.
    if (pages->count() == 1)
      for (int n = 1; n <= 4; ++n) pages->addTab(QStringLiteral("Saída %1").arg(n));
  } else {
    // Runs from the end because removing a tab shifts the ones after it; going forwards would skip
    // every second tab.
    for (int i = pages->count() - 1; i >= 0; --i)
      if (pages->tabText(i) != QStringLiteral("Configurações gerais")) pages->removeTab(i);
    pages->setCurrentIndex(0);
  }
  combos_[4]->setEnabled(type != 4 && type != 5);
  combos_[5]->setEnabled(type != 4 && type != 5);
  for (int i : {0, 3, 4, 6}) buttons_[static_cast<std::size_t>(i)]->setEnabled(true);
  // With type -1, reading and clearing the memory stay available, while "Verificar" and "Padrão"
  // do not.
  buttons_[5]->setEnabled(type != -1);
  buttons_[7]->setEnabled(type != -1);
  status_->setText(Q("Conectado à unidade " + SixDigits(info.Serial)));
  values_[0]->setText(Q(ModelName(type, info.ModelKnown)));
  values_[1]->setText(Q(VersionText(info)));
  values_[2]->setText(Q(SixDigits(info.Serial)));
}

void frmSetupUnits_Vexor::ShowPortSettings(const PortSettings& p) {
  combos_[0]->setCurrentIndex(p.Rs232Address);
  combos_[2]->setCurrentIndex(p.Rs485Address);
  // A value that is absent leaves its combo as it was. After ClearUnitDisplay that is -1, so Apply
  // goes on refusing until the value has been read or chosen by hand.
  if (p.Rs232Baud) combos_[1]->setCurrentIndex(*p.Rs232Baud);
  if (p.Rs485Baud) combos_[3]->setCurrentIndex(*p.Rs485Baud);
  if (p.AutoSync) combos_[4]->setCurrentIndex(*p.AutoSync);
  if (p.Interval) combos_[5]->setCurrentIndex(*p.Interval);
}

void frmSetupUnits_Vexor::ShowUnitClock(const UnitClock& c) {
  const QString text = Q(ClockText(c));
  // The label is only touched when its text differs, while an open clock dialog is given the text
  // each time. A clock that is not a real date comes through as an empty text.
  if (values_[3]->text() != text) values_[3]->setText(text);
  if (clock_) clock_->setCurrentUnitDate(text);
}

void frmSetupUnits_Vexor::ShowMemoryUse(int capacity, std::optional<double> used) {
  values_[4]->setText(Q(MemoryCapacityText(capacity)));
  values_[5]->setText(Q(MemoryUseText(exchange_.UnitType, capacity, used)));
}

void frmSetupUnits_Vexor::ShowOutput(int k) {
  // Reports for the other outputs need no drawing now, because PageTab reads exchange_.Outputs
  // afresh when their tab is chosen.
  if (k == currentOutput_) ShowOutput();
}

void frmSetupUnits_Vexor::ShowConnStatus(ConnStatusCode status) {
  // ShowUnitInformation writes to the same label without touching shownStatus_. A repeat of the
  // last status is dropped here, so it does not replace the "Conectado à unidade" text; the next
  // different one does.
  if (status == shownStatus_) return;
  shownStatus_ = status;
  status_->setText(Q(ConnStatusText(status)));
}

// Brings the general page back to its state before a unit had answered. The "Saída" tabs stay as
// they are until the next identification decides on them.
void frmSetupUnits_Vexor::ClearUnitDisplay() {
  for (QLabel* v : values_) v->clear();
  for (int i = 0; i < 6; ++i) combos_[static_cast<std::size_t>(i)]->setCurrentIndex(-1);
  for (int i : {0, 3, 4, 5, 6, 7}) buttons_[static_cast<std::size_t>(i)]->setEnabled(false);
}

void frmSetupUnits_Vexor::SettingsRead() {
  // Told after the transport's call has returned: listeners move other units
  // between transports and may ask the user.
  QPointer<frmSetupUnits_Vexor> self(this);
  QTimer::singleShot(0, this, [self] {
    // The two tests cover different cases: self is null once the window is destroyed, while
    // unloaded_ catches one that is closed but still waiting for its deletion.
    if (self && !self->unloaded_) Q_EMIT self->SettingsRead(self.data());
  });
}

void frmSetupUnits_Vexor::ShowProgress(int percent) {
  // Kept even while no progress window is open, because ProgressTimer reads it to decide whether
  // to open one and where its bar starts.
  lastPercent_ = percent;
  // The bar alone: no events run inside the transport's call.
  if (progress_) progress_->Bar().Value(static_cast<float>(percent));
}

void frmSetupUnits_Vexor::CloseProgress() {
  progressTimer_.stop();
  if (!progress_) return;
  frmProgress* p = progress_.data();
  // The pointer is cleared and the signal disconnected before the window goes, so this way of
  // closing does not run ProgressUnloaded and the exchange is not told that the user closed it.
  progress_ = nullptr;
  p->disconnect(this);
  p->hide();
  p->deleteLater();
}

void frmSetupUnits_Vexor::OpenProgress(const std::string& text, int percent) {
  // At most one progress window exists at a time. The new one gets no parent, so CloseProgress,
  // its own closing or the destructor has to release it.
  CloseProgress();
  progress_ = new frmProgress(nullptr);
  progress_->setAttribute(Qt::WA_DeleteOnClose);
  connect(progress_.data(), &frmProgress::Unload, this, [this](bool&) { ProgressUnloaded(); });
  progress_->ShowForm(this);
  // Showing and relabelling let events run: the exchange may end there and
  // close the window it was given.
  if (progress_) progress_->Label(text);
  if (progress_) progress_->Bar().Value(static_cast<float>(percent));
}

void frmSetupUnits_Vexor::ProgressUnloaded() {
  if (progress_) progress_->disconnect(this);
  // Cleared before the exchange is told, so that a CloseProgress called from there finds nothing
  // to do. The window releases itself on close, so it is not deleted here. The contents are
  // enabled again because StartDownload may have blocked them.
  progress_ = nullptr;
  exchange_.ProgressClosed();
  SetEnabled(true);
  activateWindow();
}

void frmSetupUnits_Vexor::AskIdentity(std::int64_t found, std::int64_t expected, bool) {
  QPointer<frmSetupUnits_Vexor> self(this);
  ShowSetupBox(this, QMessageBox::Warning, Q(IdentityQuestion(found, expected)),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No, [self, found](int answer) {
                 if (!self) return;
                 const bool yes = answer == QMessageBox::Yes;
                 // Id has to change before ShowUnitInformation is called, or its serial test would
                 // return again. In the other exchange modes the window keeps its Id and its
                 // display, and the answer is only passed on. ResolveIdentity is told of a No as
                 // well, so that the exchange hears the outcome either way.
                 if (yes && self->exchange_.ExchangeMode == 0) {
                   // Now accepted: the information is shown with the found serial as Id.
                   self->exchange_.Id = found;
                   self->pendingInfo_.Serial = found;
                   self->ShowUnitInformation(self->pendingInfo_);
                 }
                 self->exchange_.ResolveIdentity(yes);
               });
}

void frmSetupUnits_Vexor::RequestRemoval(bool closeWindow) {
  // Never inside the transport's own call: once it has returned.
  QPointer<frmSetupUnits_Vexor> self(this);
  QTimer::singleShot(0, this, [self, closeWindow] {
    if (!self) return;
    // Without closeWindow the window stays open outside the transport, and new settings from
    // "Conexão" join it again. With it, the Leave inside closeEvent finds nothing left to do.
    self->Leave();
    if (closeWindow) self->close();
  });
}

void frmSetupUnits_Vexor::ShowMessage(const std::string& text) {
  ShowSetupBox(this, QMessageBox::Warning, Q(text), QMessageBox::Ok, QMessageBox::Ok);
}

void frmSetupUnits_Vexor::SetEnabled(bool enabled) {
  if (body_->isEnabled() == enabled) return;
  body_->setEnabled(enabled);
}

void frmSetupUnits_Vexor::DownloadFinished(const std::string& message,
                                           const std::optional<std::filesystem::path>& saved) {
  QPointer<frmSetupUnits_Vexor> self(this);
  // The user is told where the dump went, not only that it went somewhere.
  const std::string text = saved ? message + "\r\n\r\nArquivo: \"" + saved->string() + "\"" : message;
  // Nothing saved is a warning.
  ShowSetupBox(this, saved ? QMessageBox::Information : QMessageBox::Warning, Q(text), QMessageBox::Ok, QMessageBox::Ok, [self, saved](int) {
    if (self && saved && self->OpenDump) self->OpenDump(*saved);
  });
}

// ---- Buttons ----

void frmSetupUnits_Vexor::Apply() {
  for (int i = 0; i < 6; ++i) {
    if (combos_[static_cast<std::size_t>(i)]->currentIndex() < 0) {
      ShowSetupBox(this, QMessageBox::Warning,
                   QStringLiteral("Todos os parâmetros de configuração devem ser fornecidos.\r\nPor favor, tente "
                                  "novamente."),
                   QMessageBox::Ok, QMessageBox::Ok);
      return;
    }
  }
  ApplyAddresses(0);
}

// next is the combo to start from, 0 for RS232 or 2 for RS485. With 250 and 5 the user is asked
// about 250, and Yes goes straight on to the active port. With 250 and 0, Yes comes back here with
// 2, and the 0 is refused.
void frmSetupUnits_Vexor::ApplyAddresses(int next) {
  for (int combo = next; combo <= 2; combo += 2) {
    const int address = combos_[static_cast<std::size_t>(combo)]->currentIndex();
    const QString item = combos_[static_cast<std::size_t>(combo)]->currentText().trimmed();
    const QString first = QStringLiteral("O endereço selecionado (") + item +
                          QStringLiteral(") não é compatível com o Protocolo Modbus, que limita o enderço de "
                                         "unidades remotas ao intervalo entre 1 e 247.");
    if (address == 0) {
      // A write to 0 is a broadcast that every unit on the line obeys: never sent.
      ShowSetupBox(this, QMessageBox::Warning, first, QMessageBox::Ok, QMessageBox::Ok);
      return;
    }
    if (address > 247) {
      QPointer<frmSetupUnits_Vexor> self(this);
      ShowSetupBox(this, QMessageBox::Warning,
                   first +
                       QStringLiteral("\n\rNo entanto, as unidades Vexor não possuem essa limitação, aceitando "
                                      "qualquer endereço entre 0 e 255.\r\n\r\nVocê tem certeza que deseja "
                                      "continuar com esta configuração?"),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton, [self, combo](int answer) {
                     if (!self || answer != QMessageBox::Yes) return;
                     // Yes skips the test of the other address, but never lets 0 through.
                     if (combo == 0 && self->combos_[2]->currentIndex() == 0) {
                       self->ApplyAddresses(2);
                       return;
                     }
                     self->ApplyActivePort();
                   });
      return;
    }
  }
  ApplyActivePort();
}

// The port in use matters only when the two are set differently, say 1 and 2 as addresses with the
// same speed. The answer is then kept, so later changes do not ask again until the connection
// settings are replaced. With equal settings ActivePort can stay 0.
void frmSetupUnits_Vexor::ApplyActivePort() {
  const bool differ = combos_[0]->currentIndex() != combos_[2]->currentIndex() ||
                      combos_[1]->currentIndex() != combos_[3]->currentIndex();
  if (exchange_.ActivePort == 0 && differ) {
    activePort_ = new frmSetupUnits_Vexor_ActivePortInfo(this);
    connect(activePort_.data(), &SetupDialogBase::Unload, this, [this] {
      // The method has already returned by the time the dialog is done, so applying goes on from
      // here. The choice must be read before the pointer is cleared.
      exchange_.ActivePort = activePort_->ActivePort();
      activePort_ = nullptr;
      ApplyQueue();
    });
    activePort_->ShowModal();
    return;
  }
  ApplyQueue();
}

void frmSetupUnits_Vexor::ApplyQueue() {
  DeviceSetupExchange::PortFields f;
  f.Rs232Address = combos_[0]->currentIndex();
  f.Rs232Baud = combos_[1]->currentIndex();
  f.Rs485Address = combos_[2]->currentIndex();
  f.Rs485Baud = combos_[3]->currentIndex();
  f.AutoSync = combos_[4]->currentIndex();
  f.Interval = combos_[5]->currentIndex();
  // A false result means that a delay or pulse count lies outside 0 to 65535. The method then
  // stops, so neither the reading back nor the progress timer is started.
  if (!exchange_.QueueWriteCommands(f)) {
    ShowSetupBox(this, QMessageBox::Warning,
                 QStringLiteral("Os retardos e as contagens de pulsos devem estar entre 0 e 65535.\r\nPor favor, "
                                "tente novamente."),
                 QMessageBox::Ok, QMessageBox::Ok);
    return;
  }
  // Queued behind the writes, so the window ends up showing what the unit reports and not merely
  // what was typed.
  exchange_.QueueReadCommands(true, false);
  // Reset before the timer starts: a value left by the last run, such as 80, would keep the
  // progress window from opening.
  lastPercent_ = 0;
  progressTimer_.start();
}

void frmSetupUnits_Vexor::ProgressTimer() {
  // Past a quarter of the work the configuration ends without a window.
  if (!exchange_.Configuring() || lastPercent_ >= 25) return;
  // Opens with the bar at the percentage already reached, so 10 % starts at 10. ShowProgress moves
  // it from then on.
  OpenProgress("Configurando a unidade remota . . .", lastPercent_);
}

void frmSetupUnits_Vexor::StartDownload() {
  exchange_.StartDownload();
  OpenProgress("Lendo a memória de massa . . .", 0);
  // Blocks the contents while the memory is read; if the user closes the progress window,
  // ProgressUnloaded enables them again.
  SetEnabled(false);
}

void frmSetupUnits_Vexor::OpenWarning(int message) {
  warning_ = new frmSetupUnits_Vexor_Warning(this);
  connect(warning_.data(), &SetupDialogBase::Unload, this, [this] {
    // The command is queued for a response of 6 and for no other, so closing the dialog in another
    // way leaves the unit's memory alone. The message number is read from the dialog before the
    // pointer is dropped.
    if (warning_ && warning_->UserResponse() == 6) exchange_.QueueMemoryCommand(warning_->WarningMessage());
    warning_ = nullptr;
  });
  warning_->ShowForm(message);
}

void frmSetupUnits_Vexor::OpenClock() {
  clock_ = new frmSetupUnits_Vexor_SetupClock(this);
  // Gives the dialog the last known date at once; ShowUnitClock keeps it up to date for as long as
  // clock_ is set.
  clock_->setCurrentUnitDate(values_[3]->text());
  connect(clock_.data(), &frmSetupUnits_Vexor_SetupClock::SetDate, this, [this](double d) { SetDate(d); });
  connect(clock_.data(), &SetupDialogBase::Unload, this, [this] { clock_ = nullptr; });
  clock_->ShowModal();
}

// A date of 0 asks for the computer's own time, which is read only when the timer fires and not
// now. Another date is queued as given, and refused with a message if the exchange does not accept
// it.
void frmSetupUnits_Vexor::SetDate(double NewDate) {
  if (NewDate == 0) {
    // The system time is taken at a fixed phase of the millisecond counter,
    // reached by a timer rather than by spinning.
    clockPhase_.start(ClockPhaseDelay(exchange_.UnitType, MillisecondCounter()));
    return;
  }
  const DateParts d = SplitDate(NewDate);
  if (!exchange_.QueueClockCommands({d.year, d.month, d.day, d.hour, d.minute, d.second}))
    ShowSetupBox(this, QMessageBox::Warning,
                 QStringLiteral("A data fornecida não é válida. Por favor, tente novamente."), QMessageBox::Ok,
                 QMessageBox::Ok);
}

void frmSetupUnits_Vexor::QueueClockNow() {
  double now = SystemNow();
  // Types 0 to 5 take the second that begins while the writes travel.
  if (exchange_.UnitType >= 0) now = AddSeconds(now, 1);
  // Split after the second has been added to the serial, so it carries: 23:59:59 becomes 00:00:00
  // of the next day. Splitting first would leave a second of 60.
  const DateParts d = SplitDate(now);
  (void)exchange_.QueueClockCommands({d.year, d.month, d.day, d.hour, d.minute, d.second});
}

// ---- Outputs page ----

void frmSetupUnits_Vexor::PageTab(int index) {
  // Tab 0 is the general page and tab n is output n - 1, so "Saída 3" selects entry 2 of Outputs.
  // The page is refilled even when the same output is chosen again, to show what was read
  // meanwhile.
  pages_->setCurrentWidget(index > 0 ? outputsPage_ : generalPage_);
  if (index > 0 && index - 1 != currentOutput_) {
    currentOutput_ = index - 1;
    ShowOutput();
  } else if (index > 0) {
    ShowOutput();
  }
}

void frmSetupUnits_Vexor::TableTab(int index) {
  // QTabBar uses -1 for "no tab", which must not become an index into the tables.
  currentTable_ = std::max(0, index);
  ShowDemandTable();
}

void frmSetupUnits_Vexor::ShowOutput() {
  const OutputSettings& o = exchange_.Outputs[static_cast<std::size_t>(currentOutput_)];
  if (o.Service >= 0 && o.Service <= 4) options_[static_cast<std::size_t>(o.Service)]->setChecked(true);
  // Checking a radio button from code does not send clicked, so the colours and check boxes have
  // to be updated by this call. A service outside 0 to 4 is ignored there.
  SelectService(o.Service);
  if (o.ActuationMode != -1) combos_[6]->setCurrentIndex(o.ActuationMode);
  texts_[0]->setText(QString::number(o.ActuationDelay));
  if (o.RearmMode != -1) combos_[7]->setCurrentIndex(o.RearmMode);
  texts_[1]->setText(QString::number(o.RearmDelay));
  ShowDemandTable();
}

void frmSetupUnits_Vexor::ShowDemandTable() {
  // While this is set CellEdited ignores its signal, so a half-filled table is not read back into
  // the settings.
  tableFilling_ = true;
  const OutputSettings& o = exchange_.Outputs[static_cast<std::size_t>(currentOutput_)];
  const auto t = static_cast<std::size_t>(currentTable_);
  tableCaption_->setText(QStringLiteral("Atuação no horário ") + QString::fromUtf8(kTableNames[currentTable_]) +
                         QStringLiteral(": Pmin - Pmax [pulsos]"));
  for (int k = 0; k < 30; ++k) {
    // The stored rows run against the cells: cell 0 shows row 29, cell 12 row 17 and cell 29 row
    // 0. CellEdited uses the same formula, and the two must change together.
    const auto row = static_cast<std::size_t>(29 - k);
    cells_[static_cast<std::size_t>(k)]->setText(Q(CellText(o.PulseMin[t][row], o.PulseMax[t][row])));
  }
  tableFilling_ = false;
}

// Stores the choice and shows which fields it concerns. Grey is only a colour: the fields can
// still be edited and keep their values. The actuation delay, text 0, is left out because it does
// not depend on the demand control.
void frmSetupUnits_Vexor::SelectService(int option) {
  if (option < 0 || option > 4) return;
  exchange_.Outputs[static_cast<std::size_t>(currentOutput_)].Service = option;
  const bool control = option == 4;
  const QString background =
      control ? QStringLiteral("background-color: white;") : QStringLiteral("background-color: rgb(240, 240, 240);");
  combos_[7]->setStyleSheet(background);
  for (int i : {1, 2, 3}) texts_[static_cast<std::size_t>(i)]->setStyleSheet(background);
  for (QLineEdit* c : cells_) c->setStyleSheet(background);
  for (QCheckBox* c : checks_) c->setCheckState(control ? Qt::Checked : Qt::PartiallyChecked);
}

// Fields 0 and 1 are delays, formatted as whole numbers and stored with the output. Fields 2 and 3
// allow up to eight decimals and are only tidied here, since CalculateDemandTable reads them from
// the widgets when it runs.
void frmSetupUnits_Vexor::ValidateNumber(int index) {
  QLineEdit* field = texts_[static_cast<std::size_t>(index)];
  const char* pattern = index < 2 ? "0" : "0.########";
  const std::string text = FormatNumericText(field->text().toStdString(), pattern, 0);
  field->setText(Q(text));
  if (index >= 2) return;
  OutputSettings& o = exchange_.Outputs[static_cast<std::size_t>(currentOutput_)];
  // Text without a number counts as 0. The clamp below is needed because converting a double
  // beyond the 32-bit range is undefined: 70000 is kept as it is, while 3000000000 becomes
  // 2147483647.
  const double v = ReadLocaleNumber(text).value_or(0);
  // Kept as typed when out of 16 bits: "&Aplicar" refuses it then.
  const auto whole = static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
  (index == 0 ? o.ActuationDelay : o.RearmDelay) = whole;
}

// What was typed is parsed, stored in the row the cell stands for and written back in the standard
// form, so the user sees what was understood. Cell 5 belongs to row 24.
void frmSetupUnits_Vexor::CellEdited(int k) {
  if (tableFilling_) return;
  const auto [a, b] = ParseCell(cells_[static_cast<std::size_t>(k)]->text().toStdString());
  OutputSettings& o = exchange_.Outputs[static_cast<std::size_t>(currentOutput_)];
  const auto t = static_cast<std::size_t>(currentTable_);
  const auto row = static_cast<std::size_t>(29 - k);
  o.PulseMin[t][row] = a;
  o.PulseMax[t][row] = b;
  tableFilling_ = true;
  cells_[static_cast<std::size_t>(k)]->setText(Q(CellText(a, b)));
  tableFilling_ = false;
}

void frmSetupUnits_Vexor::CalculateDemandTable() {
  DemandTableInput in;
  in.Constant = ReadLocaleNumber(texts_[2]->text().toStdString()).value_or(0);
  in.Setpoint = ReadLocaleNumber(texts_[3]->text().toStdString()).value_or(0);
  in.CurrentTable = currentTable_;
  // Comparing with Unchecked makes the third state count as ticked, so a service without demand
  // control calculates with both options on unless the user clears them.
  in.AllTables = checks_[1]->checkState() != Qt::Unchecked;
  in.SkipIntervalStart = checks_[0]->checkState() != Qt::Unchecked;
  // The namespace is needed: inside the class the plain name finds this method and not the free
  // function. The result goes straight into the current output, and ShowOutput then redraws the
  // page from it.
  vexor::CalculateDemandTable(exchange_.Outputs[static_cast<std::size_t>(currentOutput_)], in);
  ShowOutput();
}

}  // namespace vexor
