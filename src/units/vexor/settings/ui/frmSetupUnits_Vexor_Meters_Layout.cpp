// The meter settings editor's controls: the header, the date list, the
// command buttons and the seven tab panels with their tariff grids.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QToolButton>

#include "platform/WindowHelpers.h"
#include "units/vexor/settings/ui/frmSetupUnits_Vexor_Meters.h"
#include "units/vexor/settings/ui/frmSetupUnits_Vexor_Meters_Parts.h"

namespace vexor {

namespace meters_window {

void SetBackground(QLineEdit* box, bool grey) {
  QPalette p = box->palette();
  p.setColor(QPalette::Base, grey ? QColor(224, 224, 224) : QColor(Qt::white));
  box->setPalette(p);
}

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

}  // namespace meters_window

using namespace meters_window;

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

}  // namespace vexor
