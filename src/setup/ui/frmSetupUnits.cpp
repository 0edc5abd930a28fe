// The setup window: a thin binding of the unit page models to widgets.
#include "setup/ui/frmSetupUnits.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "comm/SerialPortPath.h"
#include "common/AppSettings.h"
#include "common/NumberEntry.h"
#include "common/PortNumberText.h"
#include "ui/Controls.h"
#include "platform/SystemFolders.h"
#include "setup/ui/TreeIcon.h"
#include "setup/ui/frmSetupUnits_ConnSettings.h"
#include "ui/ChildWindow.h"
#include "ui/Controls.h"
#include "ui/IconAnimation.h"
#include "ui/WindowHost.h"
#include "ui/classEventsManager.h"
#include "units/framework/UnitLoadFailures.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/Unit_.h"
#include "units/framework/cConnPars.h"
#include "units/framework/modUnit.h"
#include "units/vexor/device_setup/ui/DeviceSetupTexts.h"
#include "units/vexor/device_setup/ui/DeviceSetupWindows.h"
#include "units/vexor/device_setup/ui/frmSetupUnits_Vexor.h"
#include "ui/ScreenFit.h"
#include "units/vexor/settings/ui/frmSetupUnits_Vexor_Meters.h"
#include "units/vexor/settings/ui/frmSetupUnits_Vexor_Meters_PasteOptions.h"
#include "units/hotel/FidelioFileCheck.h"

namespace vexor {

namespace {

constexpr int kKeyRole = Qt::UserRole;
constexpr int kTagRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;

FacilityPageBuilder& FacilityBuilder() {
  static FacilityPageBuilder builder = FacilityPanelCreate;
  return builder;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

int F(PageFamily f) { return static_cast<int>(f); }

const std::vector<std::string> kDecimals = {"0", "0,0", "0,00", "0,000"};

void SetItems(QComboBox* box, const std::vector<std::string>& items) {
  box->clear();
  for (const std::string& s : items) box->addItem(Q(s));
}

}  // namespace

void RegisterFacilityPageBuilder(FacilityPageBuilder builder) { FacilityBuilder() = std::move(builder); }

frmSetupUnits::frmSetupUnits(QWidget* owner, SetupEnvironment env, SetupUnitsServices services)
    : QWidget(owner, Qt::Window), env_(std::move(env)), services_(std::move(services)) {
  setObjectName(QStringLiteral("frmSetupUnits"));
  setWindowTitle(QStringLiteral("Configurações de unidades, instalações e grupos"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  animation_ = new IconAnimation(this);
  BuildFrame();
  // A command whose child window is not there stays disabled.
  const int V = F(PageFamily::Vexor), M = F(PageFamily::Meter);
  cmd_[V][0]->setEnabled(static_cast<bool>(services_.DeviceSetup));
  cmd_[V][1]->setEnabled(static_cast<bool>(services_.MeterEditor));
  cmd_[V][3]->setEnabled(static_cast<bool>(services_.Exportation));
  cmd_[M][1]->setEnabled(static_cast<bool>(services_.Exportation));
  cmd_[V][4]->setEnabled(static_cast<bool>(services_.Maintenance));
  cmd_[M][2]->setEnabled(static_cast<bool>(services_.Maintenance));
  classEventsManager& events = GlobalEventsManager();
  connect(&events, &classEventsManager::HiddenModeOn, this, [this] { hide(); });
  connect(&events, &classEventsManager::HiddenModeOff, this, [this] {
    if (!unloaded_) show();
  });
  loadResult_ = UnitsLoad(state_, env_, ProgressHooks());
  if (loadResult_.Ok) loadResult_ = FacilitiesLoad(state_, env_);
  if (loadResult_.Ok) loadResult_ = MenusLoad(state_, env_);
  FillTree();
  if (QTreeWidgetItem* root = ItemOf("Units")) {
    root->setExpanded(true);
    tvwGeneral_->setCurrentItem(root);
  }
  UnitPageNodeClick("Units");
}

frmSetupUnits::~frmSetupUnits() {
  // A control of the arrays that no page placed has no parent to delete it.
  const auto drop = [](auto& arrays) {
    for (auto& controls : arrays) {
      for (QWidget* w : controls) {
        if (w && !w->parent()) delete w;
      }
    }
  };
  drop(txt_);
  drop(chk_);
  drop(opt_);
  drop(cbo_);
  drop(cmd_);
}

void frmSetupUnits::BuildFrame() {
  auto* main = new QVBoxLayout(this);
  tabMain_ = new QTabBar(this);
  tabMain_->addTab(QStringLiteral("Unidades  "));
  tabMain_->setTabData(0, QStringLiteral("Units"));
  tabMain_->addTab(QStringLiteral("Instalações"));
  tabMain_->setTabData(1, QStringLiteral("Facilities"));
  main->addWidget(tabMain_);
  picPanel_ = new QStackedWidget(this);
  main->addWidget(picPanel_, 1);

  // Page 0: the units tree and the unit side.
  auto* units = new QWidget(picPanel_);
  auto* unitsLayout = new QHBoxLayout(units);
  auto* left = new QVBoxLayout;
  auto* toolbar = new QToolBar(units);
  const std::pair<const char*, const char*> buttons[] = {{"Insert", "Inserir unidade"},
                                                         {"Remove", "Remover unidade"},
                                                         {"MoveDown", "Mover para baixo"},
                                                         {"MoveUp", "Mover para cima"}};
  const char* glyphs[] = {"+", "−", "↓", "↑"};
  for (int i = 0; i < 4; ++i) {
    QAction* a = toolbar->addAction(QString::fromUtf8(glyphs[i]));
    a->setObjectName(QString::fromUtf8(buttons[i].first));
    a->setToolTip(QString::fromUtf8(buttons[i].second));
    tlb_.push_back(a);
  }
  connect(tlb_[0], &QAction::triggered, this, [this] { Insert(); });
  connect(tlb_[1], &QAction::triggered, this, [this] { Delete(); });
  connect(tlb_[2], &QAction::triggered, this, [this] { Move(true); });
  connect(tlb_[3], &QAction::triggered, this, [this] { Move(false); });
  left->addWidget(toolbar);
  tvwGeneral_ = new QTreeWidget(units);
  tvwGeneral_->setObjectName(QStringLiteral("tvwGeneral0"));
  tvwGeneral_->header()->hide();
  tvwGeneral_->setMinimumWidth(240);
  connect(tvwGeneral_, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { UnitPageNodeClick(S(item->data(0, kKeyRole).toString())); });
  connect(tvwGeneral_, &QTreeWidget::itemExpanded, this,
          [](QTreeWidgetItem* item) { item->setIcon(0, TreeIcon("MenuUnitsOpened")); });
  connect(tvwGeneral_, &QTreeWidget::itemCollapsed, this,
          [](QTreeWidgetItem* item) { item->setIcon(0, TreeIcon("MenuClosed")); });
  left->addWidget(tvwGeneral_, 1);
  unitsLayout->addLayout(left);

  picPanel0_ = new QStackedWidget(units);
  // Help panel.
  auto* help = new QWidget(picPanel0_);
  auto* helpLayout = new QVBoxLayout(help);
  for (const char* text :
       {"Unidades correspondem aos equipamentos supervisionados pelo Sistema e suas possíveis associações. "
        "Informações disponibilizadas por outros sistemas podem ser modeladas como unidades.",
        "As unidades podem ser remotas ou virtuais.",
        "Unidades remotas são equipamentos reais, compostos por hardware e software dedicados, que podem ser "
        "acessados através de interfaces de comunicação.",
        "Unidades virtuais são associações de unidades remotas que juntas são tratadas como uma única unidade."}) {
    auto* l = new QLabel(QString::fromUtf8(text), help);
    l->setWordWrap(true);
    helpLayout->addWidget(l);
  }
  helpLayout->addStretch();
  picPanel0_->addWidget(help);
  auto* newUnit = new QWidget(picPanel0_);
  BuildNewUnitPanel(newUnit);
  picPanel0_->addWidget(newUnit);
  // The unit page: title and one panel per family.
  auto* page = new QWidget(picPanel0_);
  auto* pageLayout = new QVBoxLayout(page);
  title_ = new QLabel(page);
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  pageLayout->addWidget(title_);
  // Why the unit shown could not be loaded at the last start or reload.
  loadFailure_ = new QLabel(page);
  loadFailure_->setObjectName(QStringLiteral("lblLoadFailure"));
  loadFailure_->setWordWrap(true);
  loadFailure_->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0);"));
  loadFailure_->hide();
  pageLayout->addWidget(loadFailure_);
  picPanel1_ = new QStackedWidget(page);
  for (PageFamily f : {PageFamily::Vexor, PageFamily::Hotel, PageFamily::Meter}) {
    auto* panel = new QWidget(picPanel1_);
    BuildFamily(f, panel);
    picPanel1_->addWidget(panel);
  }
  pageLayout->addWidget(picPanel1_, 1);
  picPanel0_->addWidget(page);
  unitsLayout->addWidget(picPanel0_, 1);
  picPanel_->addWidget(units);
  picPanel_->addWidget(new QWidget(picPanel_));  // the units menu: never built
  facilitiesPage_ = new QWidget(picPanel_);
  facilitiesPage_->setObjectName(QStringLiteral("picPanel2"));
  picPanel_->addWidget(facilitiesPage_);

  auto* commands = new QHBoxLayout;
  commands->addStretch();
  const char* captions[] = {"&Inserir", "&Excluir", "&Salvar", "&Cancelar", "Aj&uda"};
  for (int i = 0; i < 5; ++i) {
    auto* b = new QPushButton(QString::fromUtf8(captions[i]), this);
    b->setObjectName(QStringLiteral("cmdGeneral%1").arg(i));
    cmdGeneral_.push_back(b);
    commands->addWidget(b);
  }
  connect(cmdGeneral_[0], &QPushButton::clicked, this, [this] { Insert(); });
  connect(cmdGeneral_[1], &QPushButton::clicked, this, [this] { Delete(); });
  connect(cmdGeneral_[2], &QPushButton::clicked, this, [this] { Save(); });
  connect(cmdGeneral_[3], &QPushButton::clicked, this, [this] { close(); });
  main->addLayout(commands);

  connect(tabMain_, &QTabBar::currentChanged, this, [this](int index) {
    const QString key = tabMain_->tabData(index).toString();
    if (key == QLatin1String("Units")) {
      PageActivate(0);
      picPanel_->setCurrentIndex(0);
    } else if (key == QLatin1String("Facilities")) {
      PageActivate(2);
      picPanel_->setCurrentIndex(2);
    }
  });
  resize(1100, 640);
}

void frmSetupUnits::BuildNewUnitPanel(QWidget* panel) {
  auto* l = new QVBoxLayout(panel);
  auto* caption = new QLabel(QStringLiteral("Nova unidade"), panel);
  QFont bold = caption->font();
  bold.setBold(true);
  caption->setFont(bold);
  l->addWidget(caption);
  optUnits_[0] = new QRadioButton(QStringLiteral("Remota"), panel);
  optUnits_[1] = new QRadioButton(QStringLiteral("Virtual"), panel);
  auto* grid = new QGridLayout;
  grid->addWidget(optUnits_[0], 0, 0);
  grid->addWidget(optUnits_[1], 1, 0);
  cboUnits_ = new QComboBox(panel);
  for (const NewUnitTypeChoice& c : NewUnitTypeChoices()) cboUnits_->addItem(QString::fromUtf8(c.Text), c.UnitType);
  // The list drops below the box whole, the same every time: opened over the
  // current item (or scrolled to it), the same click would pick another model
  // after each choice.
  cboUnits_->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
  cboUnits_->setMaxVisibleItems(cboUnits_->count());
  grid->addWidget(new QLabel(QStringLiteral("Modelo"), panel), 0, 1);
  grid->addWidget(cboUnits_, 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("Número de série"), panel), 1, 1);
  txtUnits_ = new QLineEdit(panel);
  txtUnits_->setObjectName(QStringLiteral("txtUnits"));
  txtUnits_->setMaxLength(20);
  grid->addWidget(txtUnits_, 1, 2);
  cmdUnits_ = new QPushButton(QStringLiteral("C&onfirmar"), panel);
  grid->addWidget(cmdUnits_, 1, 3);
  lblUnitsForm_ = new QLabel(panel);
  lblUnitsForm_->setObjectName(QStringLiteral("lblUnitsForm"));
  lblUnitsForm_->setWordWrap(true);
  grid->addWidget(lblUnitsForm_, 1, 4);
  grid->setColumnStretch(4, 1);
  l->addLayout(grid);
  auto* hint = new QLabel(QStringLiteral("Registradores: número de série, \"-\" e o medidor (1 a 4). Modelos "
                                         "endereçados pelo número da unidade: série, \"-\" e esse número."),
                          panel);
  hint->setWordWrap(true);
  l->addWidget(hint);
  for (const char* text :
       {"Unidades remotas são equipamentos reais, compostos por hardware e software dedicados, que podem ser "
        "acessados através de interfaces de comunicação.",
        "Unidades virtuais são associações de unidades remotas que juntas são tratadas como uma única unidade."}) {
    auto* t = new QLabel(QString::fromUtf8(text), panel);
    t->setWordWrap(true);
    l->addWidget(t);
  }
  l->addStretch();
  for (QRadioButton* o : optUnits_) {
    connect(o, &QRadioButton::clicked, this, [this] {
      if (panelFilling_) return;
      panelFilling_ = true;
      txtUnits_->clear();
      panelFilling_ = false;
      RefreshNewUnitConfirm();
    });
  }
  connect(txtUnits_, &QLineEdit::textChanged, this, [this] {
    if (!panelFilling_ && !optUnits_[0]->isChecked()) {
      panelFilling_ = true;
      optUnits_[0]->setChecked(true);
      panelFilling_ = false;
    }
    RefreshNewUnitConfirm();
  });
  connect(cboUnits_, &QComboBox::currentIndexChanged, this, [this] { RefreshNewUnitConfirm(); });
  connect(cmdUnits_, &QPushButton::clicked, this, [this] { ConfirmNewUnit(); });
  connect(txtUnits_, &QLineEdit::returnPressed, this, [this] { ConfirmNewUnit(); });
}

QPushButton* frmSetupUnits::NewCommand(PageFamily family, int index, const char* caption) {
  auto& v = cmd_[F(family)];
  if (static_cast<int>(v.size()) <= index) v.resize(index + 1, nullptr);
  auto* b = new QPushButton(QString::fromUtf8(caption));
  v[index] = b;
  connect(b, &QPushButton::clicked, this, [this, family, index] { RunCommand(family, index); });
  return b;
}

namespace {

QWidget* Form(const std::vector<std::pair<QString, QWidget*>>& rows) {
  auto* w = new QWidget;
  auto* g = new QGridLayout(w);
  int r = 0;
  for (const auto& [label, field] : rows) {
    if (!label.isEmpty()) g->addWidget(new QLabel(label, w), r, 0);
    g->addWidget(field, r, label.isEmpty() ? 0 : 1, 1, label.isEmpty() ? 2 : 1);
    ++r;
  }
  g->setRowStretch(r, 1);
  g->setColumnStretch(1, 1);
  return w;
}

}  // namespace

void frmSetupUnits::BuildFamily(PageFamily family, QWidget* panel) {
  const int f = F(family);
  const PageArraySizes n = PageSizes(family);
  for (int i = 0; i < n.Texts; ++i) {
    auto* e = new QLineEdit;
    e->setObjectName(QStringLiteral("txt%1_%2").arg(f).arg(i));
    e->setStyleSheet(QStringLiteral("QLineEdit { color: #006000; }"));
    e->setProperty("family", f);
    e->setProperty("index", i);
    e->installEventFilter(this);
    txt_[f].push_back(e);
  }
  for (int i = 0; i < n.Checks; ++i) {
    auto* c = new QCheckBox;
    chk_[f].push_back(c);
  }
  for (int i = 0; i < n.Lists; ++i) {
    auto* c = new QComboBox;
    c->setStyleSheet(QStringLiteral("QComboBox { color: #006000; }"));
    cbo_[f].push_back(c);
  }
  const std::vector<std::string> captions = family == PageFamily::Hotel
                                                ? std::vector<std::string>{"Nuvem", "Arquivo local"}
                                                : std::vector<std::string>(kLinkCaptions.begin(), kLinkCaptions.end());
  for (const std::string& caption : captions) opt_[f].push_back(new QRadioButton(Q(caption)));
  connect(chk_[f][0], &QCheckBox::toggled, this, [this, family] { OnlineClicked(family); });
  chk_[f][0]->setText(QStringLiteral("On-line"));
  if (n.Checks > 3) {
    chk_[f][2]->setText(QStringLiteral("Sincronizar dados com o servidor"));
    chk_[f][3]->setText(QStringLiteral("Sincronizar configurações com o servidor"));
  }

  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  tabGeneral_[f] = new QTabBar(panel);
  layout->addWidget(tabGeneral_[f]);
  subPages_[f] = new QStackedWidget(panel);
  layout->addWidget(subPages_[f], 1);
  if (family != PageFamily::Hotel) {
    // The database check draws its lines here; hidden until it runs.
    auto* box = new QFrame(panel);
    box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(4, 2, 4, 2);
    picProgressLine_[f] = new QLabel(box);
    // The window is disabled while the box is shown; its line stays readable.
    QPalette pal = picProgressLine_[f]->palette();
    pal.setColor(QPalette::Disabled, QPalette::WindowText, pal.color(QPalette::Active, QPalette::WindowText));
    picProgressLine_[f]->setPalette(pal);
    boxLayout->addWidget(picProgressLine_[f]);
    box->hide();
    picProgress_[f] = box;
    layout->addWidget(box);
  }
  const auto identity = [&](bool hotel) {
    std::vector<std::pair<QString, QWidget*>> rows = {{QStringLiteral("Identificação"), txt_[f][0]}};
    if (hotel) {
      rows.push_back({QStringLiteral("Capacidade (diárias)"), txt_[f][1]});
      brand_ = new QComboBox;
      for (int b = 0; b <= 5; ++b) {
        const std::string key = HotelImageKey(b);
        brand_->addItem(TreeIcon(key), Q((b ? "    " : " ") + key));
      }
      rows.push_back({QStringLiteral("Bandeira"), brand_});
      rows.push_back({QStringLiteral("Empresa"), txt_[f][2]});
      rows.push_back({QStringLiteral("Usuário"), txt_[f][3]});
      rows.push_back({QStringLiteral("E-mail"), txt_[f][4]});
      rows.push_back({QStringLiteral("Telefone"), txt_[f][5]});
    } else {
      const char* labels[] = {"Empresa", "Usuário", "E-mail", "Telefone"};
      for (int i = 0; i < 4; ++i) rows.push_back({QString::fromUtf8(labels[i]), txt_[f][i + 1]});
    }
    return Form(rows);
  };
  const auto addSub = [&](QWidget* w) {
    w->setProperty("family", f);
    subPages_[f]->addWidget(w);
  };

  if (family == PageFamily::Hotel) {
    for (const char* t : {"I&dentificação  ", "Cone&xão  ", "&Gráficos  "})
      tabGeneral_[f]->addTab(QString::fromUtf8(t));
    addSub(identity(true));
    auto* verify = NewCommand(family, 0, "&Verificar arquivo");
    chk_[f][1]->setText(QStringLiteral("Leitura otimizada do arquivo local (recomendado)"));
    auto* path = new QWidget;
    auto* pathLayout = new QHBoxLayout(path);
    pathLayout->setContentsMargins(0, 0, 0, 0);
    pathLayout->addWidget(txt_[f][6], 1);
    pathLayout->addWidget(verify);
    addSub(Form({{QString(), chk_[f][0]},
                 {QString(), opt_[f][0]},
                 {QString(), opt_[f][1]},
                 {QStringLiteral("Caminho do arquivo"), path},
                 {QString(), chk_[f][1]},
                 {QString(), chk_[f][2]},
                 {QString(), chk_[f][3]}}));
    for (int k = 0; k < 2; ++k) {
      connect(opt_[f][k], &QRadioButton::toggled, this, [this, k](bool on) {
        if (!on) return;
        QLineEdit* p = txt_[F(PageFamily::Hotel)][6];
        p->setEnabled(k == 1);
        cmd_[F(PageFamily::Hotel)][0]->setEnabled(k == 1);
        p->setStyleSheet(k == 1 ? QStringLiteral("QLineEdit { color: #006000; }")
                                : QStringLiteral("QLineEdit { color: #006000; background: palette(button); }"));
      });
    }
    SetItems(cbo_[f][0], {"diárias", "%"});
    SetItems(cbo_[f][1], kDecimals);
    addSub(BuildLimits(family, {{7, 8, 0, 1}}, {"Ocupações (diárias)"}, {{}}));
    connect(tabGeneral_[f], &QTabBar::currentChanged, this, [this, family] { SubPageShow(family); });
    return;
  }

  if (family == PageFamily::Vexor) {
    for (const char* t : {"I&dentificação  ", "Cone&xão  ", "&Remota  ", "&Faturamento  ", "&Gráficos  ",
                          "E&xportação  ", "Ferramen&tas  "}) {
      tabGeneral_[f]->addTab(QString::fromUtf8(t));
    }
    addSub(identity(false));                                                   // 0
    addSub(BuildConnection(family));                                           // 1
    addSub(BuildDevice(family, NewCommand(family, 0, "C&onfigurar remota")));  // 2
    auto* count = new QLabel;
    auto* start = new QLabel;
    values_[f]["count"] = count;
    values_[f]["start"] = start;
    addSub(Form({{QStringLiteral("Períodos de faturamento cadastrados"), count},
                 {QStringLiteral("Início do período de faturamento atual "), start},
                 {QString(), NewCommand(family, 1, "C&onfigurar faturamento")}}));  // 3
    std::vector<std::pair<QString, QWidget*>> hx, hy;
    for (int i = 0; i < 4; ++i) {
      chk_[f][4 + i]->setText(QStringLiteral("Exibir"));
      chk_[f][8 + i]->setText(QStringLiteral("Exibir"));
      hx.push_back({QStringLiteral("Medição %1").arg(i + 1), chk_[f][4 + i]});
      hx.push_back({QStringLiteral("Identificação"), txt_[f][11 + 2 * i]});
      hx.push_back({QStringLiteral("K [m³/p]"), txt_[f][12 + 2 * i]});
      hy.push_back({QStringLiteral("Medição %1").arg(i + 1), chk_[f][8 + i]});
      hy.push_back({QStringLiteral("Identificação"), txt_[f][19 + 3 * i]});
      hy.push_back({QStringLiteral("K1 [x]"), txt_[f][20 + 3 * i]});
      hy.push_back({QStringLiteral("K2 [+]"), txt_[f][21 + 3 * i]});
    }
    addSub(Form(hx));  // 4
    addSub(Form(hy));  // 5
    addSub(BuildLimits(family, {{31, 32, 4, 5}, {33, 34, 6, 7}, {35, 36, -1, 8}},
                       {"Demandas", "Consumos", "Fatores de potência"},
                       {{"W, VA, var", "kW, kVA, kvar", "MW, MVA, Mvar"},
                        {"Wh, VAh, varh", "kWh, kVAh, kvarh", "MWh, MVAh, Mvarh"},
                        {}}));  // 6
    std::vector<std::array<int, 4>> flow, quantities;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> flowUnits, quantityUnits;
    for (int i = 0; i < 4; ++i) {
      flow.push_back({37 + 2 * i, 38 + 2 * i, 9 + 2 * i, 10 + 2 * i});
      quantities.push_back({45 + 2 * i, 46 + 2 * i, 17 + 2 * i, 18 + 2 * i});
      names.push_back("Medição " + std::to_string(i + 1));
      flowUnits.push_back({"l", "m ³", "10 ³ · m ³"});
      quantityUnits.push_back({"°C", "°F", "K"});
    }
    addSub(BuildLimits(family, flow, names, flowUnits));                                            // 7
    addSub(BuildLimits(family, quantities, names, quantityUnits));                                  // 8
    addSub(BuildExportation(family, {{3, "C&onfigurações"}, {4, "&Manutenção de pastas"}}));        // 9
    addSub(Form({{QStringLiteral("Banco de dados"), NewCommand(family, 5, "&Verificar agora")}}));  // 10
    NewCommand(family, 2, "Cadastrar &faturas")->hide();
    cmd_[f][2]->setEnabled(false);
  } else {
    const char* tabs[] = {"I&dentificação  ", "Cone&xão  ",    "&Remota  ",     "&Medição  ",
                          "&Gráficos  ",      "E&xportação  ", "Ferramen&tas  "};
    for (int k = 0; k < 7; ++k) {
      tabGeneral_[f]->addTab(QString::fromUtf8(tabs[k]));
      tabGeneral_[f]->setTabData(k, k);
    }
    addSub(identity(false));
    addSub(BuildConnection(family));
    auto* device = NewCommand(family, 0, "C&onfigurar remota");
    device->setEnabled(false);
    addSub(BuildDevice(family, device));
    auto* constant = new QLabel(QStringLiteral("K medidor"));
    values_[f]["constant"] = constant;
    chk_[f][4]->setText(QStringLiteral("Carregar constantes do medidor"));
    SetItems(cbo_[f][4], {"3 elementos", "2 elementos"});
    auto* constants = Form({{QString(), chk_[f][4]},
                            {QStringLiteral("Constante dos TPs"), txt_[f][12]},
                            {QStringLiteral("Constante dos TCs"), txt_[f][13]},
                            {QStringLiteral("Esquema de ligação"), cbo_[f][4]}});
    static_cast<QGridLayout*>(constants->layout())->addWidget(constant, 4, 0);
    static_cast<QGridLayout*>(constants->layout())->addWidget(txt_[f][11], 4, 1);
    addSub(constants);
    auto* limits = BuildLimits(family, {{14, 15, 5, 6}, {16, 17, 7, 8}, {18, 19, 9, 10}, {20, 21, -1, 11}},
                               {"Tensões", "Correntes", "Demandas", "Fatores de potência"},
                               {{"V", "kV"}, {"A", "kA"}, {"W, VA, var", "kW, kVA, kvar", "MW, MVA, Mvar"}, {}});
    auto* grid = static_cast<QGridLayout*>(limits->layout());
    grid->addWidget(new QLabel(QStringLiteral("Diagramas fasoriais")), 6, 0);
    grid->addWidget(new QLabel(QStringLiteral("Base 1 PU (V)")), 7, 0);
    grid->addWidget(txt_[f][22], 7, 1);
    grid->addWidget(new QLabel(QStringLiteral("Base 1 PU (A)")), 8, 0);
    grid->addWidget(txt_[f][23], 8, 1);
    addSub(limits);
    addSub(BuildExportation(family, {{1, "C&onfigurações"}, {2, "&Manutenção de pastas"}}));
    addSub(Form({{QStringLiteral("Banco de dados"), NewCommand(family, 3, "&Verificar agora")}}));
  }
  connect(tabGeneral_[f], &QTabBar::currentChanged, this, [this, family] { SubPageShow(family); });
}

QWidget* frmSetupUnits::BuildConnection(PageFamily family) {
  const int f = F(family);
  const int c = family == PageFamily::Vexor ? 0 : 1;
  auto* w = new QWidget;
  auto* outer = new QHBoxLayout(w);
  auto* options = new QVBoxLayout;
  options->addWidget(chk_[f][0]);
  for (int k = 0; k < 5; ++k) {
    options->addWidget(opt_[f][k]);
    connect(opt_[f][k], &QRadioButton::toggled, this, [this, family, k](bool on) {
      if (!on) return;
      std::int32_t type = 0;
      if (family == PageFamily::Vexor && state_.CurrentVexorUnitRow >= 0) {
        type = state_.VexorUnitRows[state_.CurrentVexorUnitRow].UnitType;
      } else if (family == PageFamily::Meter && state_.CurrentMeterUnitRow >= 0) {
        type = state_.MeterUnitRows[state_.CurrentMeterUnitRow].UnitType;
      }
      ConnFieldsSetup(family, type, kLinkConnTypes[k]);
      MarkPort(family);
    });
  }
  options->addWidget(chk_[f][2]);
  options->addWidget(chk_[f][3]);
  options->addStretch();
  outer->addLayout(options);
  connGrid_[c] = new QGridLayout;
  for (int r = 0; r < 10; ++r) {
    auto* label = new QLabel(QStringLiteral("<campo %1>").arg(r + 1));
    label->hide();
    connLabels_[c].push_back(label);
    connGrid_[c]->addWidget(label, r, 0);
  }
  connGrid_[c]->setRowStretch(10, 1);
  SetItems(cbo_[f][1], AddressItems());
  SetItems(cbo_[f][2], BaudItems());
  SetItems(cbo_[f][3], AccessModeItems());
  for (int i = 0; i < 4; ++i) cbo_[f][i]->hide();
  for (int i = 5; i <= 10; ++i) txt_[f][i]->hide();
  chk_[f][1]->hide();
  outer->addLayout(connGrid_[c], 1);
  return w;
}

QWidget* frmSetupUnits::BuildLimits(PageFamily family, const std::vector<std::array<int, 4>>& rows,
                                    const std::vector<std::string>& captions,
                                    const std::vector<std::vector<std::string>>& units) {
  const int f = F(family);
  auto* w = new QWidget;
  auto* g = new QGridLayout(w);
  const char* heads[] = {"Cota mínima", "Cota máxima", "Unidades", "Casas decimais"};
  for (int c = 0; c < 4; ++c) g->addWidget(new QLabel(QString::fromUtf8(heads[c])), 0, c + 1);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const int row = static_cast<int>(r) + 1;
    g->addWidget(new QLabel(Q(captions[r])), row, 0);
    g->addWidget(txt_[f][rows[r][0]], row, 1);
    g->addWidget(txt_[f][rows[r][1]], row, 2);
    if (rows[r][2] >= 0) {
      if (!units[r].empty()) SetItems(cbo_[f][rows[r][2]], units[r]);
      g->addWidget(cbo_[f][rows[r][2]], row, 3);
    }
    SetItems(cbo_[f][rows[r][3]], kDecimals);
    g->addWidget(cbo_[f][rows[r][3]], row, 4);
  }
  g->setRowStretch(static_cast<int>(rows.size()) + 4, 1);
  return w;
}

QWidget* frmSetupUnits::BuildDevice(PageFamily family, QWidget* extra) {
  const int f = F(family);
  auto* maker = new QLabel;
  auto* link = new QLabel;
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  connect(link, &QLabel::linkActivated, this, [this](const QString& url) {
    if (services_.OpenLink) services_.OpenLink(S(url));
  });
  auto* model = new QLabel;
  values_[f]["maker"] = maker;
  values_[f]["makerLink"] = link;
  values_[f]["model"] = model;
  auto* makerRow = new QWidget;
  auto* makerLayout = new QHBoxLayout(makerRow);
  makerLayout->setContentsMargins(0, 0, 0, 0);
  makerLayout->addWidget(maker);
  makerLayout->addWidget(link);
  makerLayout->addStretch();
  return Form({{QStringLiteral("Fabricante"), makerRow}, {QStringLiteral("Modelo"), model}, {QString(), extra}});
}

QWidget* frmSetupUnits::BuildExportation(PageFamily family, const std::vector<std::pair<int, const char*>>& commands) {
  const int f = F(family);
  auto* caption = new QLabel(QStringLiteral("Exportação de dados"));
  auto* folder = new QLabel;
  connect(folder, &QLabel::linkActivated, this, [this](const QString& path) {
    if (services_.OpenLink) services_.OpenLink(S(path));
  });
  values_[f]["exportation"] = caption;
  values_[f]["folder"] = folder;
  std::vector<std::pair<QString, QWidget*>> rows = {{QString(), caption}, {QStringLiteral("Pasta raiz"), folder}};
  for (const auto& [index, text] : commands) rows.push_back({QString(), NewCommand(family, index, text)});
  return Form(rows);
}

void frmSetupUnits::ShowForm(const std::string& PanelKey) {
  const int tab = PanelKey == "Facilities" ? 1 : 0;
  if (tabMain_->currentIndex() == tab) {
    PageActivate(tab == 1 ? 2 : 0);
    picPanel_->setCurrentIndex(tab == 1 ? 2 : 0);
  } else {
    tabMain_->setCurrentIndex(tab);
  }
  show();
  if (tab == 0) {
    tvwGeneral_->setFocus();
  } else {
    facilitiesPage_->setFocus();
  }
}

void frmSetupUnits::PageActivate(int page) {
  if (page == 2 && !pageBuilt_[2]) {
    ++facilityBuilds_;
    if (FacilityBuilder()) {
      FacilityPageFrame frame;
      frame.EnableDelete = [this](bool on) { cmdGeneral_[1]->setEnabled(on); };
      frame.Message = [this](const std::string& text) {
        if (services_.Message) services_.Message(text, false);
      };
      facilityHooks_ = FacilityBuilder()(facilitiesPage_, state_, frame);
    }
  }
  if (page >= 0 && page < 3) pageBuilt_[page] = true;
}

void frmSetupUnits::FillTree() {
  tvwGeneral_->clear();
  const SetupTree::Node* root = state_.Tree.Find("Units");
  if (!root) {
    state_.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
    root = state_.Tree.Find("Units");
  }
  auto* top = new QTreeWidgetItem(tvwGeneral_, {Q(root->Text)});
  top->setData(0, kKeyRole, QStringLiteral("Units"));
  top->setIcon(0, TreeIcon("MenuUnitsOpened"));
  for (const std::string& key : state_.Tree.ChildKeys("Units")) {
    auto* item = new QTreeWidgetItem(top);
    item->setData(0, kKeyRole, Q(key));
    SyncItem(key);
  }
  top->setExpanded(true);
}

QTreeWidgetItem* frmSetupUnits::ItemOf(const std::string& key) const {
  QTreeWidgetItem* root = tvwGeneral_->topLevelItemCount() ? tvwGeneral_->topLevelItem(0) : nullptr;
  if (!root) return nullptr;
  if (key == "Units") return root;
  for (int i = 0; i < root->childCount(); ++i) {
    if (root->child(i)->data(0, kKeyRole).toString() == Q(key)) return root->child(i);
  }
  return nullptr;
}

void frmSetupUnits::SyncItem(const std::string& key) {
  QTreeWidgetItem* item = ItemOf(key);
  const SetupTree::Node* node = state_.Tree.Find(key);
  if (!item || !node) return;
  item->setText(0, Q(node->Text));
  item->setIcon(0, TreeIcon(node->ImageKey));
  item->setData(0, kTagRole, node->Tag);
  item->setData(0, kImageRole, Q(node->ImageKey));
}

void frmSetupUnits::SelectNode(const std::string& key) {
  if (QTreeWidgetItem* item = ItemOf(key)) tvwGeneral_->setCurrentItem(item);
  UnitPageNodeClick(key);
}

void frmSetupUnits::UnitPageNodeClick(const std::string& key) {
  const SetupTree::Node* node = state_.Tree.Find(key);
  if (!node) return;
  const bool root = key == "Units";
  if (root) {
    picPanel0_->setCurrentIndex(0);
  } else {
    UnitPanelShow(node->Tag);
  }
  cmdGeneral_[1]->setEnabled(!root);
  tlb_[1]->setEnabled(!root);
  const std::vector<std::string> siblings =
      node->Parent.empty() ? state_.Tree.RootKeys() : state_.Tree.ChildKeys(node->Parent);
  tlb_[2]->setEnabled(!siblings.empty() && siblings.back() != key);
  tlb_[3]->setEnabled(!siblings.empty() && siblings.front() != key);
}

void frmSetupUnits::UnitPanelShow(std::int32_t mapIndex) {
  if (mapIndex < 0 || mapIndex > state_.UnitTreeMapLast()) return;
  const UnitTreeMapEntry entry = state_.UnitTreeMap[mapIndex];
  if (entry.RowIndex == -1) {
    panelFilling_ = true;
    optUnits_[0]->setChecked(true);
    cboUnits_->setCurrentIndex(0);
    txtUnits_->clear();
    panelFilling_ = false;
    RefreshNewUnitConfirm();
    picPanel0_->setCurrentIndex(1);
    return;
  }
  const std::optional<PageFamily> family = PageFamilyOf(entry.UnitType);
  if (!family) {
    picPanel0_->setCurrentIndex(0);
    return;
  }
  UnitPage page;
  std::string id;
  switch (*family) {
    case PageFamily::Vexor:
      if (state_.CurrentVexorUnitRow != -1) UnitPanelRead(state_.VexorUnitRows[state_.CurrentVexorUnitRow].UnitType);
      state_.CurrentVexorUnitRow = entry.RowIndex;
      page = vexor::UnitPanelShow(state_.VexorUnitRows[entry.RowIndex]);
      id = state_.VexorUnitRows[entry.RowIndex].Id;
      break;
    case PageFamily::Hotel:
      if (state_.CurrentHotelUnitRow != -1) UnitPanelRead(100);
      state_.CurrentHotelUnitRow = entry.RowIndex;
      page = vexor::UnitPanelShow(state_.HotelUnitRows[entry.RowIndex]);
      id = state_.HotelUnitRows[entry.RowIndex].Id;
      break;
    case PageFamily::Meter: {
      if (state_.CurrentMeterUnitRow != -1) UnitPanelRead(state_.MeterUnitRows[state_.CurrentMeterUnitRow].UnitType);
      state_.CurrentMeterUnitRow = entry.RowIndex;
      if (shownMeterType_ != entry.UnitType) {
        // Another type: its protocol list and captions must be laid out anew.
        for (QRadioButton* o : opt_[F(PageFamily::Meter)]) {
          o->setAutoExclusive(false);
          o->setChecked(false);
          o->setAutoExclusive(true);
        }
        shownMeterType_ = entry.UnitType;
      }
      page = vexor::UnitPanelShow(state_.MeterUnitRows[entry.RowIndex]);
      id = state_.MeterUnitRows[entry.RowIndex].Id;
      break;
    }
  }
  ApplyPage(page);
  const std::optional<std::string> failure = UnitLoadFailureOf(entry.UnitType, id);
  loadFailure_->setText(failure ? Q("Esta unidade não foi carregada: " + *failure + ".") : QString());
  loadFailure_->setVisible(failure.has_value());
  shown_[F(*family)] = CapturePage(*family);
  MarkPort(*family);
  SubPageShow(*family);
  picPanel1_->setCurrentIndex(F(*family));
  picPanel0_->setCurrentIndex(2);
}

void frmSetupUnits::ApplyPage(const UnitPage& p) {
  const int f = F(p.Family);
  if (p.Option >= 0) opt_[f].at(p.Option)->setChecked(true);
  for (std::size_t i = 0; i < p.Text.size(); ++i) txt_[f][i]->setText(Q(p.Text[i]));
  for (std::size_t i = 0; i < p.Check.size(); ++i) {
    if (p.Family == PageFamily::Meter && i == 1) continue;
    chk_[f][i]->setChecked(p.Check[i]);
  }
  for (std::size_t i = 0; i < p.List.size(); ++i) {
    if (p.Family == PageFamily::Hotel && i == 1) continue;
    cbo_[f][i]->setCurrentIndex(p.List[i] < cbo_[f][i]->count() ? p.List[i] : -1);
  }
  if (p.Family == PageFamily::Hotel) brand_->setCurrentIndex(p.Brand);
  title_->setText(Q(p.Title));
  auto& v = values_[f];
  const auto set = [&](const char* name, const std::string& text) {
    if (auto it = v.find(name); it != v.end()) it->second->setText(Q(text));
  };
  set("maker", p.Manufacturer);
  set("model", p.Model);
  if (auto it = v.find("makerLink"); it != v.end()) {
    it->second->setText(p.WebAddress.empty() ? QString()
                                             : QStringLiteral("<a href=\"https://%1\">%1</a>").arg(Q(p.WebAddress)));
  }
  set("count", p.BillingCount);
  set("start", p.BillingStart);
  set("exportation", p.ExportationCaption);
  if (auto it = v.find("folder"); it != v.end()) {
    const QString folder = Q(p.ExportRootFolder);
    QString shown = it->second->fontMetrics().elidedText(folder, Qt::ElideLeft, 6150 / 15);
    it->second->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(folder.toHtmlEscaped(), shown.toHtmlEscaped()));
  }
  if (!p.ConstantCaption.empty()) set("constant", p.ConstantCaption);
  if (p.Family == PageFamily::Vexor) tabGeneral_[f]->setTabText(3, Q(p.BillingTabCaption));
  if (p.Family == PageFamily::Meter) {
    QTabBar* tabs = tabGeneral_[f];
    const int position = tabs->currentIndex();
    if (p.SevenTabs && tabs->count() == 5) {
      tabs->insertTab(3, QStringLiteral("&Medição  "));
      tabs->setTabData(3, 3);
      tabs->insertTab(5, QStringLiteral("E&xportação  "));
      tabs->setTabData(5, 5);
      tabs->setCurrentIndex(position);
    } else if (!p.SevenTabs && tabs->count() == 7) {
      tabs->removeTab(3);
      tabs->removeTab(4);
      tabs->setCurrentIndex(position == 3 || position == 5 ? 3 : std::min(position, 4));
    }
  }
}

UnitPage frmSetupUnits::CapturePage(PageFamily family) const {
  const int f = F(family);
  UnitPage p = UnitPage::Blank(family);
  for (std::size_t i = 0; i < p.Text.size(); ++i) p.Text[i] = S(txt_[f][i]->text());
  for (std::size_t i = 0; i < p.Check.size(); ++i) p.Check[i] = chk_[f][i]->isChecked();
  for (std::size_t i = 0; i < p.List.size(); ++i) p.List[i] = cbo_[f][i]->currentIndex();
  for (std::size_t k = 0; k < opt_[f].size(); ++k) {
    if (opt_[f][k]->isChecked()) {
      p.Option = static_cast<std::int32_t>(k);
      break;
    }
  }
  if (family == PageFamily::Hotel) p.Brand = brand_->currentIndex();
  return p;
}

void frmSetupUnits::UnitPanelRead(std::int32_t unitType) {
  const std::optional<PageFamily> family = PageFamilyOf(unitType);
  if (!family) return;
  const UnitPage page = CapturePage(*family);
  const UnitPage& shown = shown_[F(*family)];
  if (shown.Text.empty()) return;
  switch (*family) {
    case PageFamily::Vexor:
      vexor::UnitPanelRead(shown, page, state_.VexorUnitRows.at(state_.CurrentVexorUnitRow));
      break;
    case PageFamily::Hotel:
      vexor::UnitPanelRead(shown, page, state_.HotelUnitRows.at(state_.CurrentHotelUnitRow));
      break;
    case PageFamily::Meter:
      vexor::UnitPanelRead(shown, page, state_.MeterUnitRows.at(state_.CurrentMeterUnitRow));
      break;
  }
  // What is now in the row is what the page shows.
  shown_[F(*family)] = page;
}

void frmSetupUnits::ConnFieldsSetup(PageFamily family, std::int32_t unitType, std::int32_t connType) {
  const int f = F(family);
  const int c = family == PageFamily::Vexor ? 0 : 1;
  const ConnLayout layout = vexor::ConnFieldsSetup(unitType, connType);
  QComboBox* protocol = cbo_[f][0];
  // The user's protocol stays chosen across a change of link.
  const int kept = protocol->currentIndex();
  SetItems(protocol, layout.Protocols);
  protocol->setCurrentIndex(kept < protocol->count() ? kept : -1);
  if (!layout.LaidOut) return;
  QWidget* controls[] = {cbo_[f][0], cbo_[f][1], cbo_[f][2], cbo_[f][3],  txt_[f][5], txt_[f][6],
                         txt_[f][7], txt_[f][8], txt_[f][9], txt_[f][10], chk_[f][1]};
  for (QWidget* w : controls) w->hide();
  for (int r = 0; r < 10; ++r) {
    QLabel* label = connLabels_[c][r];
    if (!layout.Rows[r]) {
      label->hide();
      continue;
    }
    label->setText(Q(layout.Rows[r]->Caption));
    label->show();
    QWidget* w = controls[static_cast<int>(layout.Rows[r]->Control)];
    connGrid_[c]->addWidget(w, r, 1);
    w->show();
    if (layout.Rows[r]->Control == ConnControl::Port) {
      if (portDevice_[c] == nullptr) {
        portDevice_[c] = new QLabel(connGrid_[c]->parentWidget());
        portDevice_[c]->setMinimumWidth(portDevice_[c]->fontMetrics().horizontalAdvance(QStringLiteral("abre /dev/ttyUSB00")));
      }
      connGrid_[c]->addWidget(portDevice_[c], r, 2);
    }
  }
  if (portDevice_[c] != nullptr)
    portDevice_[c]->setVisible(connType == ConnTypeSerial || connType == ConnTypeModem);
}

void frmSetupUnits::SubPageShow(PageFamily family) {
  const int f = F(family);
  const int tab = tabGeneral_[f]->currentIndex();
  int sub = tab;
  if (family == PageFamily::Vexor) {
    const std::int32_t t =
        state_.CurrentVexorUnitRow >= 0 ? state_.VexorUnitRows[state_.CurrentVexorUnitRow].UnitType : 0;
    const int offset = t == 4 ? 1 : t == 5 ? 2 : 0;
    const int subs[] = {0, 1, 2, 3 + offset, 6 + offset, 9, 10};
    sub = (t < -1 || t > 5) ? 0 : subs[std::clamp(tab, 0, 6)];
  } else if (family == PageFamily::Meter) {
    sub = tabGeneral_[f]->tabData(tab).toInt();
  }
  subPages_[f]->setCurrentIndex(sub);
}

bool frmSetupUnits::eventFilter(QObject* watched, QEvent* event) {
  if (auto* e = qobject_cast<QLineEdit*>(watched); e && e->property("index").isValid()) {
    if (event->type() == QEvent::FocusIn) {
      e->setProperty("textBefore", e->text());
      QTimer::singleShot(0, e, [e] { e->selectAll(); });
    } else if (event->type() == QEvent::FocusOut) {
      TextLeft(static_cast<PageFamily>(e->property("family").toInt()), e->property("index").toInt());
    }
  }
  return QWidget::eventFilter(watched, event);
}

void frmSetupUnits::TextLeft(PageFamily family, int index) {
  QLineEdit* e = txt_[F(family)].at(index);
  // A COMM port typed as a path stays as typed, marked, instead of being
  // cut down to the digits it holds.
  const bool keep = index == 6 && family != PageFamily::Hotel && CommLinkShown(family) && !IsPlainNumberText(S(e->text()));
  // "abc" in a number box is no 0: refused, and the box keeps what it had.
  if (!keep && UnitTextIsNumber(family, index) && HoldsNoNumber(S(e->text()))) {
    const std::string refused = S(e->text());
    e->setText(e->property("textBefore").toString());
    if (services_.Message) services_.Message(NotANumberMessage(refused), false);
    if (index == 6) MarkPort(family);
    return;
  }
  const std::string text = keep ? S(e->text()) : NormaliseUnitText(family, index, S(e->text()));
  if (Q(text) != e->text()) e->setText(Q(text));
  if (index == 0) {
    QTreeWidgetItem* item = tvwGeneral_->currentItem();
    const std::string key = item ? S(item->data(0, kKeyRole).toString()) : std::string();
    SetupTree::Node* node = state_.Tree.Find(key);
    if (node && key != "Units" && node->Text != text) {
      node->Text = text;
      item->setText(0, Q(text));
      if (family == PageFamily::Meter) {
        const std::vector<PropagatedMember> renamed = MeterIdentificationPropagate(state_, text);
        if (pageBuilt_[2] && facilityHooks_.MembersRenamed) facilityHooks_.MembersRenamed(renamed);
      }
    }
  }
  if (index == 6) MarkPort(family);
}

bool frmSetupUnits::CommLinkShown(PageFamily family) const {
  const std::int32_t option = CapturePage(family).Option;
  if (option < 0 || option >= static_cast<std::int32_t>(kLinkConnTypes.size())) return false;
  return kLinkConnTypes[option] == ConnTypeSerial || kLinkConnTypes[option] == ConnTypeModem;
}

void frmSetupUnits::MarkPort(PageFamily family) {
  if (family == PageFamily::Hotel) return;
  const int f = F(family);
  QLineEdit* port = txt_[f][6];
  const std::int32_t option = CapturePage(family).Option;
  bool ok = false;
  const qlonglong value = port->text().trimmed().toLongLong(&ok);
  const bool fits = option < 0 || (ok && PortFitsLink(kLinkConnTypes[option], value));
  port->setStyleSheet(fits ? QStringLiteral("QLineEdit { color: #006000; }")
                           : QStringLiteral("QLineEdit { color: #006000; background: #ffd0d0; }"));
  const bool comm = CommLinkShown(family);
  QString tip;
  if (!fits) {
    tip = comm && !IsPlainNumberText(S(port->text())) ? QString::fromUtf8(kSerialPortNumberRefusal)
                                                      : QStringLiteral("A porta deve estar entre 1 e 65535.");
  }
  port->setToolTip(tip);
  if (QLabel* device = portDevice_[family == PageFamily::Vexor ? 0 : 1]) {
    const QString text = comm && fits && ok ? QStringLiteral("abre %1").arg(Q(SerialPortPath(static_cast<std::int32_t>(value))))
                                            : QString();
    device->setText(text);
    device->setToolTip(text);  // a long device name runs past the column
  }
  port->setProperty("refused", !fits);
}

void frmSetupUnits::OnlineClicked(PageFamily family) {
  if (panelFilling_) return;
  QTreeWidgetItem* item = tvwGeneral_->currentItem();
  if (!item) return;
  const std::string key = S(item->data(0, kKeyRole).toString());
  SetupTree::Node* node = state_.Tree.Find(key);
  if (!node || key == "Units" || node->Tag < 0 || node->Tag > state_.UnitTreeMapLast()) return;
  const UnitTreeMapEntry& entry = state_.UnitTreeMap[node->Tag];
  if (entry.RowIndex < 0 || PageFamilyOf(entry.UnitType) != family) return;
  std::string image = UnitImageKey(entry.UnitType, family == PageFamily::Hotel ? brand_->currentIndex() : 0);
  if (!chk_[F(family)][0]->isChecked()) image += "OffGrayed";
  node->ImageKey = image;
  SyncItem(key);
}

void frmSetupUnits::Insert() {
  if (tabMain_->tabData(tabMain_->currentIndex()).toString() == QLatin1String("Facilities")) {
    if (facilityHooks_.Insert) facilityHooks_.Insert();
    return;
  }
  QTreeWidgetItem* item = tvwGeneral_->currentItem();
  const std::string selected = item ? S(item->data(0, kKeyRole).toString()) : std::string("Units");
  const std::string key = UnitNodeInsert(state_, selected);
  if (key.empty()) return;
  FillTree();
  SelectNode(key);
  txtUnits_->setFocus();
}

void frmSetupUnits::Delete() {
  if (tabMain_->tabData(tabMain_->currentIndex()).toString() == QLatin1String("Facilities")) {
    if (facilityHooks_.Delete) facilityHooks_.Delete();
    return;
  }
  QTreeWidgetItem* item = tvwGeneral_->currentItem();
  if (!item) return;
  const std::string next = UnitRemove(state_, S(item->data(0, kKeyRole).toString()));
  if (next.empty()) return;
  FillTree();
  SelectNode(next);
}

void frmSetupUnits::Move(bool down) {
  QTreeWidgetItem* item = tvwGeneral_->currentItem();
  if (!item) return;
  const std::string to = UnitNodeMove(state_, S(item->data(0, kKeyRole).toString()), down);
  if (to.empty()) return;
  FillTree();
  // The page keeps showing the unit that moved: no node click.
  tvwGeneral_->setCurrentItem(ItemOf(to));
  const std::vector<std::string> siblings = state_.Tree.ChildKeys("Units");
  tlb_[2]->setEnabled(siblings.back() != to);
  tlb_[3]->setEnabled(siblings.front() != to);
}

void frmSetupUnits::RefreshNewUnitConfirm() {
  const std::int32_t type = cboUnits_->currentData().toInt();
  const bool matches = ParseNewUnitEntry(type, S(txtUnits_->text().trimmed())).has_value();
  cmdUnits_->setEnabled(matches);
  // Without it a refused entry would leave the button grey with no word why.
  const std::string form = NewUnitEntryForm(type);
  lblUnitsForm_->setText(form.empty() ? QString() : QStringLiteral("Formato: ") + Q(form));
  lblUnitsForm_->setVisible(!matches && !form.empty());
}

void frmSetupUnits::ConfirmNewUnit() {
  // The window always adds a remote unit, whichever option is chosen.
  const std::optional<vexor::NewUnitEntry> entry =
      ParseNewUnitEntry(cboUnits_->currentData().toInt(), S(txtUnits_->text().trimmed()));
  QTreeWidgetItem* item = tvwGeneral_->currentItem();
  if (!entry || !item) return;
  const std::string key = S(item->data(0, kKeyRole).toString());
  const NewUnitDefaults defaults{OwnerCompany, OwnerName, OwnerEmail, OwnerPhone, env_.ExportFolder};
  const UnitAddResult r = UnitAddNew(state_, key, *entry, defaults);
  if (r == UnitAddResult::Duplicate) {
    if (services_.Message) services_.Message("Esta unidade já está cadastrada.", false);
    return;
  }
  if (r != UnitAddResult::Added) return;
  SyncItem(key);
  UnitPageNodeClick(key);
}

SetupWindowHooks frmSetupUnits::ProgressHooks() {
  SetupWindowHooks hooks;
  // The window is not shown while it loads and hidden while it saves: the
  // progress window goes to its owner.
  hooks.ProgressLabel = [](const std::string& text) { ProgressWindow().Label(text); };
  hooks.ProgressValue = [](std::int32_t percent) { ProgressWindow().Progress(percent); };
  hooks.ProgressShow = [this] { ProgressWindow().ShowForm(parentWidget()); };
  hooks.ProgressClose = [] { ProgressWindow().HideForm(); };
  return hooks;
}

void frmSetupUnits::Save() {
  QWidget* active = QApplication::focusWidget();
  hide();
  // A value typed but not yet left is taken.
  if (auto* e = qobject_cast<QLineEdit*>(active); e && e->property("index").isValid()) {
    TextLeft(static_cast<PageFamily>(e->property("family").toInt()), e->property("index").toInt());
  }
  if (facilityHooks_.LeaveBox) facilityHooks_.LeaveBox(active);
  SetupWindowHooks hooks = ProgressHooks();
  hooks.UnitPanelRead = [this](std::int32_t type) { UnitPanelRead(type); };
  hooks.FacilityPanelRead = facilityHooks_.PanelRead;
  const SetupResult r = SettingsSave(state_, env_, hooks);
  if (r.Ok) {
    settingsChanged_ = true;
    close();
    return;
  }
  if (r.Refused) {
    show();
    if (services_.Message) services_.Message(r.Message, false);
    GoToRefusal(r);
    return;
  }
  if (services_.Fatal) services_.Fatal(SetupFatalText(r));
  close();
}

void frmSetupUnits::GoToRefusal(const SetupResult& r) {
  // The save reordered the facilities before it refused: the page follows.
  if (r.NodeKey.empty()) {
    tabMain_->setCurrentIndex(1);
    if (facilityHooks_.Refused) facilityHooks_.Refused(r);
    return;
  }
  if (facilityHooks_.Refused) facilityHooks_.Refused(r);
  tabMain_->setCurrentIndex(0);
  SelectNode(r.NodeKey);
  if (r.TextIndex < 0) return;
  const SetupTree::Node* node = state_.Tree.Find(r.NodeKey);
  const std::optional<PageFamily> family = PageFamilyOf(state_.UnitTreeMap.at(node->Tag).UnitType);
  if (!family) return;
  const int f = F(*family);
  QLineEdit* box = txt_[f].at(r.TextIndex);
  // The tab whose sub-page holds the box.
  for (int t = 0; t < tabGeneral_[f]->count(); ++t) {
    tabGeneral_[f]->setCurrentIndex(t);
    if (subPages_[f]->currentWidget()->isAncestorOf(box)) break;
  }
  box->setFocus();
}

void frmSetupUnits::OpenChild(QWidget* child) {
  if (!child) return;
  child_ = child;
  DisableOwnerUnder(this, child);
}

void frmSetupUnits::ChildClosed() {
  child_ = nullptr;
  setEnabled(true);
  activateWindow();
}

void frmSetupUnits::RunCommand(PageFamily family, int index) {
  if (family == PageFamily::Hotel) {
    // The file check reads the boxes as they stand; the row is not touched.
    const int f = F(PageFamily::Hotel);
    const FidelioFileCheckResult r = FidelioFileCheck(S(txt_[f][1]->text()), S(txt_[f][6]->text()));
    if (services_.Message) services_.Message(r.Text, !r.Ok);
    return;
  }
  const bool vexorPage = family == PageFamily::Vexor;
  if (vexorPage ? state_.CurrentVexorUnitRow < 0 : state_.CurrentMeterUnitRow < 0) return;
  // Commands work on the row as the page now holds it.
  UnitPanelRead(vexorPage ? state_.VexorUnitRows[state_.CurrentVexorUnitRow].UnitType
                          : state_.MeterUnitRows[state_.CurrentMeterUnitRow].UnitType);
  ConnSettings conn;
  std::string id, name;
  std::int32_t type = 0;
  std::vector<std::string> exportation;
  if (vexorPage) {
    const SetupVexorUnitRow& row = state_.VexorUnitRows[state_.CurrentVexorUnitRow];
    conn = row, id = row.Id, name = row.Identification, type = row.UnitType;
    exportation.assign(row.Exportation.begin(), row.Exportation.end());
  } else {
    const SetupMeterUnitRow& row = state_.MeterUnitRows[state_.CurrentMeterUnitRow];
    conn = row, id = row.Id, name = row.Identification, type = row.UnitType;
    exportation = row.Exportation;
  }
  const int command = vexorPage ? index : (index == 0 ? -1 : index + 2);  // meter 1, 2, 3 -> 3, 4, 5
  switch (command) {
    case 0:
      if (services_.DeviceSetup) {
        const std::string asked = id.substr(0, 6);
        OpenChild(services_.DeviceSetup(
            this, DeviceSerialOf(id), conn,
            [this, asked](const DeviceConnReport& report) {
              if (report.Serial != asked && services_.Ask &&
                  !services_.Ask("A unidade conectada informou o número de série " + report.Serial + ", e não " +
                                 asked + ". Aplicar as configurações de conexão às unidades " + report.Serial + "?")) {
                return;
              }
              if (state_.CurrentVexorUnitRow >= 0)
                UnitPanelRead(state_.VexorUnitRows[state_.CurrentVexorUnitRow].UnitType);
              ApplyDeviceConnReport(state_.VexorUnitRows, report);
              if (state_.CurrentVexorUnitRow >= 0 &&
                  state_.VexorUnitRows[state_.CurrentVexorUnitRow].Id.rfind(report.Serial, 0) == 0) {
                ApplyPage(vexor::UnitPanelShow(state_.VexorUnitRows[state_.CurrentVexorUnitRow]));
                shown_[F(PageFamily::Vexor)] = CapturePage(PageFamily::Vexor);
              }
            },
            [this] { ChildClosed(); }));
      }
      break;
    case 1:
      if (services_.MeterEditor) {
        OpenChild(services_.MeterEditor(this, MeterEditorTargetOf(id), S(txt_[0][0]->text()), metersPasteOptions_,
                                        [this](std::int32_t paste) {
                                          metersPasteOptions_ = paste;
                                          if (state_.CurrentVexorUnitRow >= 0) {
                                            SetupVexorUnitRow& row = state_.VexorUnitRows[state_.CurrentVexorUnitRow];
                                            RefreshMeterBilling(env_, row);
                                            const UnitPage p = vexor::UnitPanelShow(row);
                                            values_[0]["count"]->setText(Q(p.BillingCount));
                                            values_[0]["start"]->setText(Q(p.BillingStart));
                                          }
                                          ChildClosed();
                                        }));
      }
      break;
    case 3:
      if (services_.Exportation) {
        OpenChild(services_.Exportation(
            this, id, type, exportation, [this, family](bool updated, std::vector<std::string> settings) {
              QTreeWidgetItem* item = tvwGeneral_->currentItem();
              const SetupTree::Node* node = item ? state_.Tree.Find(S(item->data(0, kKeyRole).toString())) : nullptr;
              const std::int32_t t = node && node->Tag >= 0 ? state_.UnitTreeMap[node->Tag].UnitType : -3;
              if (updated && TakesExportation(t)) {
                ExportationTaken taken;
                if (family == PageFamily::Vexor) {
                  auto& row = state_.VexorUnitRows[state_.CurrentVexorUnitRow];
                  std::vector<std::string> v(row.Exportation.begin(), row.Exportation.end());
                  taken = TakeExportation(v, settings);
                  for (std::size_t i = 0; i < v.size() && i < 3; ++i) row.Exportation[i] = v[i];
                } else {
                  taken = TakeExportation(state_.MeterUnitRows[state_.CurrentMeterUnitRow].Exportation, settings);
                }
                if (taken.Changed) {
                  exportationChanged_ = true;
                  values_[F(family)]["exportation"]->setText(Q(taken.Caption));
                }
              }
              ChildClosed();
            }));
      }
      break;
    case 4:
      if (services_.Maintenance) {
        if (vexorPage) {
          OpenChild(services_.Maintenance(this, id, type, exportationChanged_, [this] { ChildClosed(); }));
        } else {
          // The meter page's maintenance leaves the window usable.
          services_.Maintenance(this, id, type, exportationChanged_, {});
        }
      }
      break;
    case 5: DatabaseCheck(family, type, id, name); break;
    default: break;
  }
}

void frmSetupUnits::DatabaseCheck(PageFamily family, std::int32_t type, const std::string& id,
                                  const std::string& name) {
  const int f = F(family);
  QWidget* box = picProgress_[f];
  QLabel* line = picProgressLine_[f];
  setEnabled(false);
  line->clear();
  box->show();
  const std::string key = DatabaseCheckKey(type, id);
  const std::string caption = family == PageFamily::Vexor ? std::string() : "...-" + id + ".mdb";
  // Painted at once rather than through the event loop, so nothing else runs
  // while the unit's database is being rebuilt.
  const DatabaseProgress progress = [line](const std::string& text) {
    line->setText(Q(text));
    line->repaint();
  };
  const bool done =
      !key.empty() && services_.SynchronizeDatabase && services_.SynchronizeDatabase(key, progress, caption);
  line->clear();
  box->hide();
  setEnabled(true);
  if (!done && services_.Message) {
    services_.Message(
        "A unidade \"" + name + "\" ainda não está em funcionamento: salve as configurações e tente novamente.", false);
  }
}

void frmSetupUnits::closeEvent(QCloseEvent* event) {
  if (child_) child_->close();
  if (!unloaded_) {
    unloaded_ = true;
    hide();
    Q_EMIT Unload(settingsChanged_);
  }
  event->accept();
}

void frmSetupUnits::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

namespace {

SetupUnitsServices DefaultServices(QWidget* owner, const std::string& dataFolder, const std::string& exportFolder) {
  SetupUnitsServices s;
  AddExportationServices(s, dataFolder, exportFolder);
  s.Message = [](const std::string& text, bool critical) {
    QMessageBox box(critical ? QMessageBox::Critical : QMessageBox::Information, QStringLiteral("Mondrel"), Q(text));
    box.exec();
  };
  s.Ask = [](const std::string& text) {
    return QMessageBox::question(nullptr, QStringLiteral("Mondrel"), Q(text)) == QMessageBox::Yes;
  };
  s.Fatal = [owner](const std::string& text) {
    QMessageBox::critical(nullptr, QStringLiteral("Mondrel"), Q(text));
    QuitState = 2;
    if (owner) QTimer::singleShot(0, owner, [owner] { owner->close(); });
  };
  s.OpenLink = [](const std::string& target) {
    const QString t = Q(target);
    QDesktopServices::openUrl(t.contains(QStringLiteral("://")) ? QUrl(t) : QUrl::fromLocalFile(t));
  };
  // "C&onfigurar remota": the device set-up window joins the main window's
  // transports; what it reads reaches the loaded units and this window's rows.
  s.DeviceSetup = [](QWidget* setup, std::int32_t serial, const ConnSettings& conn,
                     std::function<void(const DeviceConnReport&)> report, std::function<void()> closed) -> QWidget* {
    IWindowHost_* host = WindowHost();
    cConnPars pars;
    static_cast<ConnSettings&>(pars) = conn;
    return OpenDeviceSetupForUnit(
        setup, host != nullptr ? &host->Transports() : nullptr, SixDigits(serial), pars,
        [host, report](Unit_& unit) {
          if (host != nullptr) host->SyncUnitConnSettings(unit);
          const cConnPars& p = unit.ConnPars();
          if (report) report({unit.Id(), p.Address, p.Baudrate, p.ConnType, p.IpAddress, p.PhoneNumber, p.Port});
        },
        std::move(closed));
  };
  s.SynchronizeDatabase = [](const std::string& key, const DatabaseProgress& progress, const std::string& caption) {
    const IWindowHost_* host = WindowHost();
    const std::vector<Unit_*> units = host != nullptr ? host->HostedUnits() : std::vector<Unit_*>{};
    const std::int32_t index = UnitIndexByKey(key, units);
    if (index < 0) return false;
    units[index]->MemMassSynchronize(progress, caption);
    return true;
  };
  s.MeterEditor = [dataFolder](QWidget* owner, const MeterEditorTarget& target, const std::string& identification,
                               std::int32_t paste, std::function<void(std::int32_t)> closed) -> QWidget* {
    auto* editor = new frmSetupUnits_Vexor_Meters(owner);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setDataFolder(dataFolder);
    editor->setUnitId(target.UnitId);
    editor->setChannel(target.Channel);
    editor->setIdentification(Q(identification));
    editor->setPasteOptions(paste);
    QObject::connect(editor, &frmSetupUnits_Vexor_Meters::Unload, owner,
                     [editor, closed] { closed(editor->PasteOptions()); });
    editor->ShowForm(owner);
    return editor;
  };
  return s;
}

}  // namespace

void RegisterSetupUnitsWindow(const std::string& dataFolder) {
  const auto factory = [dataFolder](QWidget* owner, const std::string& node,
                                    std::function<void(bool)> done) -> QWidget* {
    SetupEnvironment env{dataFolder.empty() ? DataFolder() : dataFolder, ExportFolder(), {}, {}, {}};
    auto* window = new frmSetupUnits(owner, env, DefaultServices(owner, env.DataFolder, env.ExportFolder));
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (!window->LoadResult().Ok) {
      QMessageBox::critical(nullptr, QStringLiteral("Mondrel"), Q(SetupFatalText(window->LoadResult())));
      QuitState = 2;
      window->close();
      if (owner) QTimer::singleShot(0, owner, [owner] { owner->close(); });
      return nullptr;
    }
    QObject::connect(window, &frmSetupUnits::Unload, owner, [done](bool changed) { done(changed); });
    window->ShowForm(node.empty() ? "Units" : node);
    return window;
  };
  RegisterSettingsWindow(SettingsWindow::Units, factory);
  RegisterSettingsWindow(SettingsWindow::Facilities, factory);
  // The device set-up window's "Cone&xão" asks through this module's dialog.
  SetConnSettingsDialog([](QWidget* owner, const cConnPars& now, std::function<void(std::optional<cConnPars>)> done) {
    auto* d = new frmSetupUnits_ConnSettings(owner);
    d->setAttribute(Qt::WA_DeleteOnClose);
    ConnSettingsDialogModel& m = d->Model();
    m.Address = now.Address;
    m.Baudrate = now.Baudrate;
    m.ConnType = now.ConnType;
    m.IpAddress = now.IpAddress;
    m.ConnPhoneNumber = now.PhoneNumber;
    m.Port = now.Port;
    m.Timeout = now.Timeout;
    QObject::connect(d, &frmSetupUnits_ConnSettings::Unload, d, [d, now, done] {
      const ConnSettingsDialogModel& r = d->Model();
      if (!r.SettingsChanged) return done(std::nullopt);
      cConnPars p = now;
      p.Address = r.Address;
      p.Baudrate = r.Baudrate;
      p.ConnType = r.ConnType;
      p.IpAddress = r.IpAddress;
      p.PhoneNumber = r.ConnPhoneNumber;
      p.Port = r.Port;
      p.Timeout = r.TimeoutOut();
      done(p);
    });
    d->Open();
    d->setWindowModality(Qt::ApplicationModal);
    d->show();
  });
}

}  // namespace vexor
