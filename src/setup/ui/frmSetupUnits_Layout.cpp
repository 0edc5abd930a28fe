// The setup window's unit pages laid out: one panel per family, its tabs and
// their sub-pages, and the commands on them.
#include "setup/ui/frmSetupUnits.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "setup/ui/TreeIcon.h"
#include "setup/ui/frmSetupUnits_Shared.h"
#include "units/framework/UnitTypes.h"

namespace vexor {

using namespace setup_window;

// Builds the controls of a unit family's panel and places them on its tabs and sub-pages.
// BuildFamily first creates the numbered boxes, checks, lists and options, and the other builders
// then place them by those same numbers, so the arrays must be filled before a page is laid out.
// Labels whose text depends on the unit are kept by name in values_ for ApplyPage to fill. The
// order in which sub-pages are added is their number, which SubPageShow relies on when a tab is
// chosen. Buttons are kept by family and index, and a click passes both to RunCommand.
QPushButton* frmSetupUnits::NewCommand(PageFamily family, int index, const char* caption) {
  auto& v = cmd_[F(family)];
  // Commands need not be created in index order, so the gap is filled with null. In the Vexor
  // family 3 comes right after 1: the vector grows from two entries to four, and slot 2 stays null
  // until its button is made.
  if (static_cast<int>(v.size()) <= index) v.resize(index + 1, nullptr);
  auto* b = new QPushButton(QString::fromUtf8(caption));
  v[index] = b;
  connect(b, &QPushButton::clicked, this, [this, family, index] { RunCommand(family, index); });
  return b;
}

namespace {

// Lays the rows out in two columns, label and field. The grid is the layout of the returned
// widget, which lets callers cast layout() back to QGridLayout and add rows of their own.
QWidget* Form(const std::vector<std::pair<QString, QWidget*>>& rows) {
  auto* w = new QWidget;
  auto* g = new QGridLayout(w);
  int r = 0;
  for (const auto& [label, field] : rows) {
    if (!label.isEmpty()) g->addWidget(new QLabel(label, w), r, 0);
    // A row without a label starts in column 0 and spans both columns, so checks and buttons line
    // up with the labels.
    g->addWidget(field, r, label.isEmpty() ? 0 : 1, 1, label.isEmpty() ? 2 : 1);
    ++r;
  }
  // After the loop r is the row below the last one; giving it the stretch keeps the fields
  // together at the top of a tall page.
  g->setRowStretch(r, 1);
  g->setColumnStretch(1, 1);
  return w;
}

}  // namespace

// To be run once for each family, since the control vectors are appended to: a second run would
// shift the indexes the pages are built on. The controls are created without a parent and get one
// when a layout takes them in.
void frmSetupUnits::BuildFamily(PageFamily family, QWidget* panel) {
  const int f = F(family);
  const PageArraySizes n = PageSizes(family);
  for (int i = 0; i < n.Texts; ++i) {
    auto* e = new QLineEdit;
    e->setObjectName(QStringLiteral("txt%1_%2").arg(f).arg(i));
    e->setStyleSheet(QStringLiteral("QLineEdit { color: #006000; }"));
    // The event filter reads these two properties to tell TextLeft which box was left, and it
    // ignores a line edit that has no index.
    e->setProperty("family", f);
    e->setProperty("index", i);
    e->installEventFilter(this);
    txt_[f].push_back(e);
  }
  for (int i = 0; i < n.Checks; ++i) {
    auto* c = new QCheckBox;
    c->setObjectName(QStringLiteral("chk%1_%2").arg(f).arg(i));
    chk_[f].push_back(c);
  }
  for (int i = 0; i < n.Lists; ++i) {
    auto* c = new QComboBox;
    c->setObjectName(QStringLiteral("cbo%1_%2").arg(f).arg(i));
    c->setStyleSheet(QStringLiteral("QComboBox { color: #006000; }"));
    cbo_[f].push_back(c);
  }
  // The position of a caption becomes the option's index. BuildConnection places options 0 to 4
  // and uses the same index in kLinkConnTypes, so the captions and the link types must keep the
  // same order.
  const std::vector<std::string> captions = family == PageFamily::Hotel
                                                ? std::vector<std::string>{"Nuvem", "Arquivo local"}
                                                : std::vector<std::string>(kLinkCaptions.begin(), kLinkCaptions.end());
  for (const std::string& caption : captions) {
    auto* o = new QRadioButton(Q(caption));
    o->setObjectName(QStringLiteral("opt%1_%2").arg(f).arg(static_cast<int>(opt_[f].size())));
    opt_[f].push_back(o);
  }
  // Toggled also fires when ApplyPage changes the check, not just on a click, so OnlineClicked has
  // to cope with being called while a page is being filled.
  connect(chk_[f][0], &QCheckBox::toggled, this, [this, family] { OnlineClicked(family); });
  chk_[f][0]->setText(QStringLiteral("On-line"));
  if (n.Checks > 3) {
    chk_[f][2]->setText(QStringLiteral("Sincronizar dados com o servidor"));
    chk_[f][3]->setText(QStringLiteral("Sincronizar configurações com o servidor"));
  }

  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  tabGeneral_[f] = new QTabBar(panel);
  tabGeneral_[f]->setObjectName(QStringLiteral("tabGeneral%1").arg(f));
  layout->addWidget(tabGeneral_[f]);
  subPages_[f] = new QStackedWidget(panel);
  subPages_[f]->setObjectName(QStringLiteral("subPages%1").arg(f));
  layout->addWidget(subPages_[f], 1);
  if (family != PageFamily::Hotel) {
    // The database check draws its lines here; hidden until it runs.
    auto* box = new QFrame(panel);
    box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(4, 2, 4, 2);
    box->setObjectName(QStringLiteral("picProgress%1").arg(f));
    picProgressLine_[f] = new QLabel(box);
    picProgressLine_[f]->setObjectName(QStringLiteral("picProgressLine%1").arg(f));
    // The window is disabled while the box is shown; its line stays readable.
    QPalette pal = picProgressLine_[f]->palette();
    pal.setColor(QPalette::Disabled, QPalette::WindowText, pal.color(QPalette::Active, QPalette::WindowText));
    picProgressLine_[f]->setPalette(pal);
    boxLayout->addWidget(picProgressLine_[f]);
    box->hide();
    picProgress_[f] = box;
    layout->addWidget(box);
  }
  // The hotel page has the capacity as text 1, which moves the owner's fields up by one: "Empresa"
  // is text 2 there and text 1 in the other families.
  const auto identity = [&](bool hotel) {
    std::vector<std::pair<QString, QWidget*>> rows = {{QStringLiteral("Identificação"), txt_[f][0]}};
    if (hotel) {
      rows.push_back({QStringLiteral("Capacidade (diárias)"), txt_[f][1]});
      brand_ = new QComboBox;
      // The item's position is the brand number itself: ApplyPage selects by it and OnlineClicked
      // passes it on to choose the tree image. Adding or reordering items here would change what a
      // stored brand means.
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
  // The stacked widget numbers its pages in the order they are added, so moving an addSub call
  // makes a tab open another page.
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
    // The path box and its button share one widget because a form row takes a single field.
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
        // Changing the option fires toggled twice, for the button turned off and for the one
        // turned on; just the latter acts. Option 1, the local file, enables the path and its
        // check button, while option 0 disables both and greys the path's background.
        if (!on) return;
        QLineEdit* p = txt_[F(PageFamily::Hotel)][6];
        p->setEnabled(k == 1);
        cmd_[F(PageFamily::Hotel)][0]->setEnabled(k == 1);
        p->setStyleSheet(k == 1 ? QStringLiteral("QLineEdit { color: #006000; }")
                                : QStringLiteral("QLineEdit { color: #006000; background: palette(button); }"));
      });
    }
    // The units are set here because the call to BuildLimits passes an empty units list for its
    // row, which leaves the items of the list as they are.
    SetItems(cbo_[f][0], {"diárias", "%"});
    SetItems(cbo_[f][1], kDecimals);
    // The row reads: minimum in text 7, maximum in text 8, units in list 0, decimals in list 1.
    addSub(BuildLimits(family, {{7, 8, 0, 1}}, {"Ocupações (diárias)"}, {{}}));
    connect(tabGeneral_[f], &QTabBar::currentChanged, this, [this, family] { SubPageShow(family); });
    // The hotel panel ends here with its tab signal already connected; the connection at the end
    // of the method serves the other families.
    return;
  }

  // Seven tabs stand over eleven sub-pages, numbered in the comments at the line ends. Tab 3 leads
  // to one of pages 3 to 5 and tab 4 to one of pages 6 to 8, depending on the unit type, as worked
  // out in SubPageShow.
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
    // ApplyPage finds these labels by name, so a key changed here must be changed there too; a
    // name it does not find is skipped without notice.
    values_[f]["count"] = count;
    values_[f]["start"] = start;
    addSub(Form({{QStringLiteral("Períodos de faturamento cadastrados"), count},
                 {QStringLiteral("Início do período de faturamento atual "), start},
                 {QString(), NewCommand(family, 1, "C&onfigurar faturamento")}}));  // 3
    std::vector<std::pair<QString, QWidget*>> hx, hy;
    // Each of the four inputs takes two texts on the first page and three on the second. For i = 3
    // that is texts 17 and 18 with check 7, then texts 28 to 30 with check 11, so the limits can
    // start at text 31.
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
    // Lists 0 to 3 belong to the connection page, so the limits begin at list 4. Power factors
    // have no unit, which the -1 says; their list 8 holds the decimals.
    addSub(BuildLimits(family, {{31, 32, 4, 5}, {33, 34, 6, 7}, {35, 36, -1, 8}},
                       {"Demandas", "Consumos", "Fatores de potência"},
                       {{"W, VA, var", "kW, kVA, kvar", "MW, MVA, Mvar"},
                        {"Wh, VAh, varh", "kWh, kVAh, kvarh", "MWh, MVAh, Mvarh"},
                        {}}));  // 6
    std::vector<std::array<int, 4>> flow, quantities;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> flowUnits, quantityUnits;
    // Texts and lists run on in pairs from the limits above. For i = 3 the flow row is texts 43
    // and 44 with lists 15 and 16, and the quantities row is texts 51 and 52 with lists 23 and 24.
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
      // The tab carries its sub-page number because ApplyPage takes tabs 3 and 5 away for some
      // meters. The tabs behind them then move to lower positions, and SubPageShow must still find
      // their pages.
      tabGeneral_[f]->setTabData(k, k);
    }
    addSub(identity(false));
    addSub(BuildConnection(family));
    auto* device = NewCommand(family, 0, "C&onfigurar remota");
    device->setEnabled(false);
    addSub(BuildDevice(family, device));
    auto* constant = new QLabel(QStringLiteral("K medidor"));
    // This label is kept by name because its caption changes with the unit, which is also why its
    // row is not handed to Form, where labels are made from fixed text.
    values_[f]["constant"] = constant;
    chk_[f][4]->setText(QStringLiteral("Carregar constantes do medidor"));
    SetItems(cbo_[f][4], {"3 elementos", "2 elementos"});
    auto* constants = Form({{QString(), chk_[f][4]},
                            {QStringLiteral("Constante dos TPs"), txt_[f][12]},
                            {QStringLiteral("Constante dos TCs"), txt_[f][13]},
                            {QStringLiteral("Esquema de ligação"), cbo_[f][4]}});
    // Form has used rows 0 to 3 for the four entries above, so row 4 is the next free one.
    static_cast<QGridLayout*>(constants->layout())->addWidget(constant, 4, 0);
    static_cast<QGridLayout*>(constants->layout())->addWidget(txt_[f][11], 4, 1);
    addSub(constants);
    auto* limits = BuildLimits(family, {{14, 15, 5, 6}, {16, 17, 7, 8}, {18, 19, 9, 10}, {20, 21, -1, 11}},
                               {"Tensões", "Correntes", "Demandas", "Fatores de potência"},
                               {{"V", "kV"}, {"A", "kA"}, {"W, VA, var", "kW, kVA, kvar", "MW, MVA, Mvar"}, {}});
    // The limits fill rows 1 to 4 under the headings. Row 5 is left empty as a gap, and the base
    // values follow in rows 6 to 8.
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

// Places the options and prepares an empty grid that ConnFieldsSetup fills for the chosen link.
// For use with the Vexor and Meter families: slot 0 of the connection arrays is Vexor's, and any
// other family would land in the Meter's slot 1.
QWidget* frmSetupUnits::BuildConnection(PageFamily family) {
  const int f = F(family);
  const int c = family == PageFamily::Vexor ? 0 : 1;
  auto* w = new QWidget;
  auto* outer = new QHBoxLayout(w);
  auto* options = new QVBoxLayout;
  options->addWidget(chk_[f][0]);
  for (int k = 0; k < 5; ++k) {
    options->addWidget(opt_[f][k]);
    // ApplyPage checking an option runs this at once, so the rows and the protocol list are ready
    // before it selects the list items. The port is marked again because its allowed range depends
    // on the link.
    connect(opt_[f][k], &QRadioButton::toggled, this, [this, family, k](bool on) {
      if (!on) return;
      std::int32_t type = 0;
      // No row is current until a unit has been shown; the type then stays 0 and no row is indexed
      // with -1.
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
  // Ten labels wait hidden, one per possible row, and ConnFieldsSetup gives them their captions.
  // Row 10 below them takes the spare height.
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
  // These are the controls that ConnFieldsSetup chooses from. They are in no layout yet, and stay
  // hidden until a link needs them and puts them in the grid.
  for (int i = 0; i < 4; ++i) cbo_[f][i]->hide();
  for (int i = 5; i <= 10; ++i) txt_[f][i]->hide();
  chk_[f][1]->hide();
  outer->addLayout(connGrid_[c], 1);
  return w;
}

// Lays out one line per entry of rows: minimum text, maximum text, units list or -1, decimals
// list. Captions and units are read at the same position as rows, so the three must have matching
// lengths.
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
      // An empty units list means the caller has filled the box already, and clearing it here
      // would lose those items.
      if (!units[r].empty()) SetItems(cbo_[f][rows[r][2]], units[r]);
      g->addWidget(cbo_[f][rows[r][2]], row, 3);
    }
    SetItems(cbo_[f][rows[r][3]], kDecimals);
    g->addWidget(cbo_[f][rows[r][3]], row, 4);
  }
  // The stretch goes four rows below the last line to leave room for rows added by the caller:
  // with four lines it falls on row 8, the last one the meter page adds.
  g->setRowStretch(static_cast<int>(rows.size()) + 4, 1);
  return w;
}

QWidget* frmSetupUnits::BuildDevice(PageFamily family, QWidget* extra) {
  const int f = F(family);
  auto* maker = new QLabel;
  auto* link = new QLabel;
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  // The label just reports the click; the address is opened by a service of the window, which may
  // not be set.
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
  // The link carries the full path even when ApplyPage has shortened the text on view.
  connect(folder, &QLabel::linkActivated, this, [this](const QString& path) {
    if (services_.OpenLink) services_.OpenLink(S(path));
  });
  values_[f]["exportation"] = caption;
  values_[f]["folder"] = folder;
  std::vector<std::pair<QString, QWidget*>> rows = {{QString(), caption}, {QStringLiteral("Pasta raiz"), folder}};
  // The number of a command differs between families, 3 and 4 for Vexor but 1 and 2 for meters, so
  // it comes with its caption.
  for (const auto& [index, text] : commands) rows.push_back({QString(), NewCommand(family, index, text)});
  return Form(rows);
}

}  // namespace vexor
