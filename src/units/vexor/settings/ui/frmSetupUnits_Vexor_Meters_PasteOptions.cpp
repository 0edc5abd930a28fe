// Paste options: five group headers over nineteen items, one per paste group.
#include "units/vexor/settings/ui/frmSetupUnits_Vexor_Meters_PasteOptions.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "ui/Controls.h"
#include "ui/IconAnimation.h"
#include "ui/ScreenFit.h"
#include "units/vexor/settings/ui/frmSetupUnits_Vexor_Meters_Parts.h"

namespace vexor {

using meters_window::Px;

namespace {

// Lets the user tick which groups of settings a paste carries and hands the choice back as an
// integer with one bit per item. Two tables drive it: kBoxes holds the caption, height and bit of
// a box, and kGroups ties a header to the index range of its items. SetPasteOptions turns bits
// into ticks, clicks keep headers and items in step, and PasteOptions turns ticks back into bits.
// Both directions share clickHandling_, so that ticks set by code are not taken for clicks. The
// form is modeless, so the choice is ready to read once Unload is emitted.
struct Box {
  const char* caption;
  int y;
  int bit;  // -1 for a header
};

const Box kBoxes[frmSetupUnits_Vexor_Meters_PasteOptions::kBoxCount] = {
    {"Vigência", 180, -1},
    {"Data de início", 450, 0},
    {"Descrição", 720, 1},
    {"Painel Medição", 1050, -1},
    {"Código da unidade consumidora, fabricante/modelo do medidor, número de série do medidor", 1320, 2},
    {"Constante de medição, perdas de transformação", 1590, 3},
    {"Postos horários, intervalo reativo, feriado, período sazonal", 1860, 4},
    {"Painel Contrato", 2190, -1},
    {"Resolução normativa", 2460, 5},
    {"Tarifa contratada, demanda contratada", 2730, 6},
    {"Tarifa Especial", 3000, 7},
    {"ACL", 3270, 8},
    {"Painel Tarifas", 3600, -1},
    {"Concessionária, grupo tarifário, tarifas Azul, Verde, Convencional, B1 Residencial", 3870, 9},
    {"Bandeiras tarifárias", 4140, 10},
    {"ACL", 4410, 11},
    {"Painel Tributos", 4740, -1},
    {"PIS, COFINS, ICMS, não incidir ICMS sobre a demanda", 5010, 12},
    {"EAEEE, ECE", 5280, 13},
    {"ACL - PIS, COFINS, Encargo de Conexão, Contribuição CCEE, incidir tributos sobre o desconto na TUSD", 5550, 14},
    {"COSIP", 5820, 15},
    {"Painel Multas e descontos", 6150, 16},
    {"Painel Meta de consumo", 6480, 17},
    {"Painel Opções", 6810, 18},
};

// Headers and the boxes of their items.
struct Group {
  int header;
  int first;
  int last;
};
// The numbers are indices into kBoxes, so a row inserted there shifts them. {3, 4, 6} means header
// 3 over items 4 to 6. Boxes 21 to 23 belong to no group and are ticked on their own.
constexpr Group kGroups[] = {{0, 1, 2}, {3, 4, 6}, {7, 8, 11}, {12, 13, 15}, {16, 17, 20}};

const char* const kTag = "tag";

}  // namespace

frmSetupUnits_Vexor_Meters_PasteOptions::frmSetupUnits_Vexor_Meters_PasteOptions(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmSetupUnits_Vexor_Meters_PasteOptions"));
  setWindowTitle(QStringLiteral("Opções de colagem"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(Px(8880), Px(7500));
  QFont small = font();
  small.setPointSize(8);
  setFont(small);
  FillWhiteBackground(*this);

  for (int i = 0; i < kBoxCount; ++i) {
    const Box& b = kBoxes[i];
    auto* c = new QCheckBox(QString::fromUtf8(b.caption), this);
    c->setObjectName(QStringLiteral("chkGeneral_%1").arg(i));
    // Bits 0 to 15 sit under a header and are indented; bits 16 to 18 have no header and line up
    // with the headers instead.
    const bool indented = b.bit >= 0 && b.bit <= 15;
    // The boxes are 195 twips high; a few pixels more keep the text whole on this desktop.
    c->setGeometry(Px(indented ? 420 : 180), Px(b.y) - 2, Px(7800), Px(195) + 4);
    if (b.bit < 0) {
      c->setTristate(true);
      c->setProperty(kTag, QStringLiteral("-1"));
    }
    // stateChanged also fires when code changes a box, not just on a click, which is why
    // chkGeneral_Click tests clickHandling_ first.
    connect(c, &QCheckBox::stateChanged, this, [this, i] { chkGeneral_Click(i); });
    chk_[static_cast<std::size_t>(i)] = c;
  }
  // The longest captions are wider in this desktop's font than the
  // dialog's twips allow: widen it rather than cut them.
  int width = Px(8880);
  for (QCheckBox* c : chk_) {
    c->resize(std::max(c->width(), c->sizeHint().width()), c->height());
    width = std::max(width, c->x() + c->width() + Px(180));
  }
  setFixedSize(width, Px(7500));
  // The buttons move right by what the dialog gained, so their distance to the right edge stays as
  // laid out.
  const int extra = width - Px(8880);
  paste_ = new QPushButton(QStringLiteral("C&olar"), this);
  paste_->setGeometry(Px(6870) + extra, Px(7005), Px(915), Px(375));
  paste_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("&Cancelar"), this);
  cancel_->setGeometry(Px(7890) + extra, Px(7005), Px(915), Px(375));
  // confirmed_ must be set before close(): closeEvent emits Unload during that call, and a
  // listener reading PasteOptions() there would otherwise get 0.
  connect(paste_, &QPushButton::clicked, this, [this] {
    confirmed_ = true;
    close();
  });
  connect(cancel_, &QPushButton::clicked, this, &QWidget::close);
  FitFixedWindow(this, size());
  animation_ = new IconAnimation(this);
}

// Derives a header's state from its items: 0 of 3 clears it, 3 of 3 ticks it, 1 or 2 of 3 grey it.
// The tag remembers the grey state for the next click, when the box itself has already moved on.
// Both callers hold clickHandling_, so setCheckState does not start a click.
void frmSetupUnits_Vexor_Meters_PasteOptions::SetHeader(int header, int tickedItems, int items) {
  QCheckBox* h = chk_[static_cast<std::size_t>(header)];
  const Qt::CheckState state = tickedItems == 0       ? Qt::Unchecked
                               : tickedItems == items ? Qt::Checked
                                                      : Qt::PartiallyChecked;
  h->setProperty(kTag, state == Qt::PartiallyChecked ? QStringLiteral("2") : QStringLiteral("-1"));
  h->setCheckState(state);
}

void frmSetupUnits_Vexor_Meters_PasteOptions::SetPasteOptions(std::int32_t options) {
  // The old value is put back at the end instead of false, so a call made while a click is being
  // handled does not lift that guard early.
  const bool was = clickHandling_;
  clickHandling_ = true;
  for (int i = 0; i < kBoxCount; ++i)
    if (kBoxes[i].bit >= 0)
      chk_[static_cast<std::size_t>(i)]->setChecked(options > 0 && (options >> kBoxes[i].bit) & 1);
  // Headers carry no bit and are worked out after the items. Options 5 sets bits 0 and 2: header 0
  // has 1 of 2 items and header 3 has 1 of 3, so both turn grey.
  for (const Group& g : kGroups) {
    int ticked = 0;
    for (int i = g.first; i <= g.last; ++i) ticked += chk_[static_cast<std::size_t>(i)]->isChecked();
    SetHeader(g.header, ticked, g.last - g.first + 1);
  }
  clickHandling_ = was;
}

std::int32_t frmSetupUnits_Vexor_Meters_PasteOptions::PasteOptions() const {
  if (!confirmed_) return 0;
  std::int32_t sum = 0;
  for (int i = 0; i < kBoxCount; ++i)
    if (kBoxes[i].bit >= 0 && chk_[static_cast<std::size_t>(i)]->checkState() == Qt::Checked) sum |= 1 << kBoxes[i].bit;
  return sum;
}

// A header passes its state down to its items, and an item makes its header be counted again. A
// three-state box cycles from clear to grey to ticked, so a click on a clear header arrives here
// as grey and is pushed on to ticked.
void frmSetupUnits_Vexor_Meters_PasteOptions::chkGeneral_Click(int index) {
  if (clickHandling_) return;
  clickHandling_ = true;
  for (const Group& g : kGroups) {
    if (index == g.header) {
      QCheckBox* h = chk_[static_cast<std::size_t>(index)];
      // A click on a greyed header, or one that the cycle makes grey, chooses the whole group.
      if (h->property(kTag).toString() == QStringLiteral("2") || h->checkState() == Qt::PartiallyChecked) {
        h->setCheckState(Qt::Checked);
        h->setProperty(kTag, QStringLiteral("-1"));
      }
      const bool on = h->checkState() == Qt::Checked;
      for (int i = g.first; i <= g.last; ++i) chk_[static_cast<std::size_t>(i)]->setChecked(on);
    } else if (index >= g.first && index <= g.last) {
      int ticked = 0;
      for (int i = g.first; i <= g.last; ++i) ticked += chk_[static_cast<std::size_t>(i)]->isChecked();
      SetHeader(g.header, ticked, g.last - g.first + 1);
    }
  }
  clickHandling_ = false;
}

void frmSetupUnits_Vexor_Meters_PasteOptions::ShowForm(QWidget* ownerForm) {
  // The flags are passed again because setParent with the parent alone resets them. It also hides
  // the window, so it has to come before show().
  if (ownerForm != nullptr && parentWidget() != ownerForm) setParent(ownerForm, windowFlags());
  setModal(false);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  show();
  raise();
  activateWindow();
}

// Going through close() sends Esc down the same path as the close box. closeEvent does not call
// the base version, which would itself call reject().
void frmSetupUnits_Vexor_Meters_PasteOptions::reject() { close(); }

void frmSetupUnits_Vexor_Meters_PasteOptions::closeEvent(QCloseEvent* event) {
  event->accept();
  // Unload goes out once per object, however often it is closed. The flag is not reset here, nor
  // is confirmed_.
  if (!unloaded_) {
    unloaded_ = true;
    Q_EMIT Unload();
  }
}

}  // namespace vexor
