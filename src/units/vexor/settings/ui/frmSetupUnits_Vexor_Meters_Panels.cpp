// The meter settings editor's seven tab panels and the three tariff grids
// of the tab "Tarifas".
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "units/vexor/settings/ui/frmSetupUnits_Vexor_Meters.h"
#include "units/vexor/settings/ui/frmSetupUnits_Vexor_Meters_Parts.h"

namespace vexor {

using namespace meters_window;

// Builds the seven tab panels and, inside the third, three alternative tariff grids. Tabs 1 to 3
// use pic_ entries 0 to 2 and tabs 4 to 7 use 6 to 9, because 3 to 5 are the grids. The control
// indexes written here are the link to the rest of the window: showing, reading and the field
// rules reach controls by the same numbers, so changing one here would bind a box to another
// field. BuildTariffGrids creates the flag options, which is why their signals are connected after
// the panels.
void frmSetupUnits_Vexor_Meters::BuildPanels() {
  const QRect area = Twips(2085, 1200, 8100, 6420);
  const auto panel = [&](int index) {
    auto* p = new QFrame(this);
    p->setObjectName(QStringLiteral("picGeneral_%1").arg(index));
    p->setFrameShape(QFrame::StyledPanel);
    p->setGeometry(area);
    // All panels cover the same area, so just the first starts visible; ShowPanel switches between
    // them later.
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
      // Boxes 1 to 3 hold text of up to 50 characters; 4 and 5 are numbers limited to 10.
      g->addWidget(MakeBox(i + 1, p, i < 3), i, 1);
    }
    const char* lists[] = {"Posto horário - P", "Posto horário - FPC", "Intervalo reativo (sincronização)", "Feriado",
                           "Período sazonal"};
    for (int i = 0; i < 5; ++i) {
      g->addWidget(label(lists[i], p), 5 + i, 0);
      // Lists 1 to 5 go in rows 5 to 9, directly below the five boxes.
      g->addWidget(MakeCombo(1 + i, p, false), 5 + i, 1);
    }
    // The empty row after the last one takes the spare height, which keeps the fields together at
    // the top.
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
    // The numbers run down the columns: 6 and 7 are the P and FP demands, 8 and 9 their ACL
    // counterparts. ApplyFieldRules shades 6 and 8, the P row, according to the chosen tariff.
    g->addWidget(MakeBox(6, p, false), 2, 1);
    g->addWidget(label("ACL - P", p), 2, 2);
    g->addWidget(MakeBox(8, p, false), 2, 3);
    g->addWidget(label("FP", p), 3, 0, Qt::AlignRight);
    g->addWidget(MakeBox(7, p, false), 3, 1);
    g->addWidget(label("ACL - FP", p), 3, 2);
    g->addWidget(MakeBox(9, p, false), 3, 3);
    g->addWidget(label("Período de teste", p), 4, 0);
    // The caption is empty because the label to the left already names the box.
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
    // Boxes 14 to 21 fill rows 7 to 14, one per caption, so a caption added or moved here shifts
    // the box numbers too.
    for (int i = 0; i < 8; ++i) {
      g->addWidget(label(rest[i], p), 7 + i, 0);
      g->addWidget(MakeBox(14 + i, p, false), 7 + i, 1);
    }
    g->setRowStretch(15, 1);
  }
  // Tab 3.
  {
    QWidget* p = panel(2);
    // Created without a parent; adding it to the panel's vertical layout below hands over its
    // ownership.
    auto* top = new QGridLayout;
    top->addWidget(label("Concessionária", p), 0, 0);
    top->addWidget(MakeBox(22, p, true), 0, 1);
    top->addWidget(label("Grupo tarifário", p), 1, 0);
    top->addWidget(MakeCombo(8, p, false), 1, 1);
    top->setColumnStretch(1, 1);
    auto* v = new QVBoxLayout(p);
    v->addLayout(top);
    // A separate widget gives the tariff grids their own layout, which takes all the height left
    // under the two header rows.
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
    // Boxes 96 to 105 follow directly after 95, the last box of the tariff grids.
    for (int i = 0; i < 10; ++i) {
      g->addWidget(label(captions[i], p), i, 0);
      g->addWidget(MakeBox(96 + i, p, false), i, 1);
    }
    // Row 2 is the ICMS rate, so the list that says how ICMS applies to demand stands beside it.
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
    // The reason for the fine is an editable list, whereas the reason for the discount is plain
    // text box 108.
    g->addWidget(MakeCombo(10, p, true), 1, 3);
    g->addWidget(label("Desconto (R$)", p), 2, 0);
    g->addWidget(MakeBox(107, p, false), 2, 1);
    g->addWidget(label("por", p), 2, 2);
    g->addWidget(MakeBox(108, p, true), 2, 3);
    g->addWidget(label("Parcelas aplicadas na fatura correspondente", p), 3, 0, 1, 4);
    const char* tariffs[] = {"Tarifa Azul",     "Tarifa Verde", "Tarifa Convencional",
                             "Tarifa Especial", "ACL Azul",     "ACL Verde"};
    // Each tariff gets two instalments: k / 2 picks the name and k % 2 + 1 the instalment. Odd
    // boxes hold amounts and even ones reasons, so k = 5 gives "Tarifa Convencional - parcela 2"
    // with boxes 119 and 120 in row 9.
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
    // Boxes 133 to 139 are the days from Monday to Sunday and 140 is the holiday target.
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
    // The position is the bit number in InvoiceDisplay. Bit 0 is the summary and bits 1 to 6
    // follow the order of the tariff list, so tariff item 2, "Convencional", is bit 3 and check
    // box 6.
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
    // Unlike the seven boxes above, check boxes 10 to 13 each have a field of their own in the
    // record.
    for (int i = 0; i < 4; ++i) v->addWidget(MakeCheck(10 + i, p, QString::fromUtf8(flags[i])));
    v->addStretch(1);
  }
  // The options exist only once the third tab's grids are built, so connecting them earlier would
  // use unset pointers.
  for (int i = 0; i < 3; ++i)
    connect(opt_[static_cast<std::size_t>(i)], &QRadioButton::toggled, this,
            &frmSetupUnits_Vexor_Meters::ApplyFlagColours);
}

// Builds grids 3, 4 and 5 on top of each other, with separate boxes for each: 23 to 46, 47 to 71
// and 72 to 95. Keeping these ranges apart matters because each box has a single slot in txt_, and
// a repeated index would replace the earlier pointer.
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
    // All three go in the same cell, so the visible one fills the space and the hidden ones take
    // none.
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
    // Grid 3 splits consumption into four periods in rows 3 to 6. Azul has 23 to 28 and Verde 29
    // to 33, with a single demand box in row 1; Convencional has 34 and 35, and B1 has 36.
    if (grid == 3) {
      for (int r = 0; r < 6; ++r) box(23 + r, 1 + r, 2);
      box(29, 1, 3);
      for (int r = 0; r < 4; ++r) box(30 + r, 3 + r, 3);
      box(34, 1, 4);
      box(35, 3, 4);
      box(36, 3, 5);
    } else {
      // Grids 4 and 5 split consumption into TUSD in rows 3 and 4 and TE in rows 5 and 6.
      // Convencional therefore has two consumption boxes, and B1 has one, in row 5. For grid 4
      // this uses 47 to 61, for grid 5 72 to 86.
      for (int r = 0; r < 6; ++r) box(base + r, 1 + r, 2);
      box(base + 6, 1, 3);
      for (int r = 0; r < 4; ++r) box(base + 7 + r, 3 + r, 3);
      box(base + 11, 1, 4);
      box(base + 12, 3, 4);
      box(base + 13, 5, 4);
      box(base + 14, 5, 5);
    }
    // Tracks the next free row, since the flag block makes grid 5 three rows longer before the ACL
    // part.
    int row = 7;
    if (grid == 5) {
      g->addWidget(new QLabel(QStringLiteral("Bandeira tarifária"), p), row, 0);
      const char* flags[] = {"Verde", "Amarela", "Vermelha"};
      for (int i = 0; i < 3; ++i) {
        // Sharing the parent p makes the three options exclude one another. Their order is the
        // stored TariffFlag: 0 green, 1 yellow, 2 red.
        auto* o = new QRadioButton(QString::fromUtf8(flags[i]), p);
        o->setObjectName(QStringLiteral("optGeneral_%1").arg(i));
        opt_[static_cast<std::size_t>(i)] = o;
        g->addWidget(o, row + i, 1, 1, 2);
      }
      // Box 87 stands beside yellow and 88 beside red; green has no price box. ApplyFlagColours
      // shades this pair.
      box(87, row + 1, 3);
      box(88, row + 2, 3);
      g->addWidget(new QLabel(QStringLiteral("(R$/MWh)"), p), row + 1, 4);
      g->addWidget(new QLabel(QStringLiteral("(R$/MWh)"), p), row + 2, 4);
      row += 3;
    }
    g->addWidget(heading("Azul", p), row, 2);
    g->addWidget(heading("Verde", p), row, 3);
    ++row;
    // The ACL boxes continue each grid's range: 37 follows 36, 62 follows 61, and 89 follows the
    // flag price 88.
    const int acl = grid == 3 ? 37 : grid == 4 ? 62 : 89;
    if (grid == 5) {
      g->addWidget(new QLabel(QStringLiteral("ACL TUSD (R$/kW)"), p), row, 0);
      g->addWidget(new QLabel(QStringLiteral("P"), p), row, 1);
      g->addWidget(new QLabel(QStringLiteral("FP"), p), row + 1, 1);
      // Azul takes 89 to 92 down four rows and Verde 93 to 95. Verde has a single demand box, in
      // the P row, so its column is empty in the FP demand row.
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
      // Six rows here: four for demand, with and without discount, and two for consumption. In
      // grid 3 Azul uses 37 to 42 in rows 8 to 13; Verde uses 43 and 44 in the two P rows, 8 and
      // 10, then 45 and 46 for consumption.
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
    // By now row is one past the last used row, 14 or 15 depending on the grid, so the spare
    // height falls below the fields.
    g->setRowStretch(row, 1);
    // Grid 3 is the starting choice until ShowSettingsRecord picks the grid that suits the record.
    p->setVisible(grid == 3);
  }
}

}  // namespace vexor
