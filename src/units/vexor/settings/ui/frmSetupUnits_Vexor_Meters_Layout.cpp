// The meter settings editor's controls outside its panels: the header, the
// date list, the tabs, copy and paste, the command buttons; the lists' items.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

#include "platform/WindowHelpers.h"
#include "units/vexor/settings/ui/frmSetupUnits_Vexor_Meters.h"
#include "units/vexor/settings/ui/frmSetupUnits_Vexor_Meters_Parts.h"

namespace vexor {

namespace meters_window {

// Creates the window's controls outside the panels and fills the drop-down lists. The Make methods
// build a control, name it by its index and store it in txt_, cbo_ or chk_, where the rest of the
// window finds it, so an index must be used once. BuildHeader places the date list, header fields,
// tabs, toolbar and command buttons and connects them to their handlers. InitializeFormFields
// needs all lists to exist already, so it must run after the header and the panels are built.
// SetBackground and ToolbarPicture supply the shading and the drawn icons.
void SetBackground(QLineEdit* box, bool grey) {
  QPalette p = box->palette();
  p.setColor(QPalette::Base, grey ? QColor(224, 224, 224) : QColor(Qt::white));
  box->setPalette(p);
}

// Draws copy for 0 and 1 and paste for 2 to 4. Pictures 1 and 4 add a blue rounded frame behind
// the symbol, and 2 is paste in grey, used while that button is disabled.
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
  // Set again here because the frame above leaves its own pen and brush in the painter.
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
  // Painting must be finished before the pixmap is handed to the icon.
  p.end();
  return QIcon(pm);
}

}  // namespace meters_window

using namespace meters_window;

QLineEdit* frmSetupUnits_Vexor_Meters::MakeBox(int index, QWidget* parent, bool text) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QStringLiteral("txtGeneral_%1").arg(index));
  // The date box takes 20 characters, free text 50 and numbers 10. The 50 agrees with the limit
  // applied to the editable lists.
  e->setMaxLength(index == 0 ? 20 : text ? 50 : 10);
  // These are the reason texts of the fines and discounts tab: 108, and the even indexes 110 to
  // 132 that BuildPanels creates as 110 + 2 * k for k from 0 to 11. Everything else is centred.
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
  // Without this, pressing Enter would add the typed text to the list as a new item.
  if (editable) c->setInsertPolicy(QComboBox::NoInsert);
  cbo_[static_cast<std::size_t>(index)] = c;
  // Connected for the whole range 1 to 7; ApplyFieldRules itself ignores the lists that have no
  // rule.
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
  // Child positions are relative to the frame, which starts at 60, 60, so that offset is taken
  // off.
  dates_->setGeometry(Px(135) - Px(60), Px(375) - Px(60), Px(1755), Px(7215) - 4);
  dates_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Replaces the position given above with the frame-relative one, 135 - 60 = 75 and 120 - 60 =
  // 60; the size set there stays.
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
  // The order fixes the tab numbers: the first caption is tab 1 at bar index 0, and SelectField
  // relies on that difference of one.
  for (const char* t :
       {"Medição", "Contrato", "Tarifas", "Tributos", "Multas e descontos", "Meta de consumo", "Opções"})
    tabs_->addTab(QString::fromUtf8(t));
  tabs_->setExpanding(false);
  // Seven captions in the strip's width: narrower padding than the style's.
  tabs_->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 4px 7px; }"));
  tabs_->setGeometry(Twips(2085, 840, 8100, 360));
  // Connected after the tabs are added, because a tab bar emits currentChanged when its first tab
  // makes it current, and OnTabChanged should not run while the window is still being built.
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
  // Both toolbar buttons act when pressed, not when released.
  connect(toolbar_[0], &QToolButton::pressed, this, &frmSetupUnits_Vexor_Meters::CopySettingsToClipboard);
  connect(toolbar_[1], &QToolButton::pressed, this, [this] { PasteSettings(false); });
  // Paste starts disabled, so the grey picture replaces the normal one the loop has just set.
  toolbar_[1]->setIcon(ToolbarPicture(2));
  toolbar_[1]->setEnabled(false);

  const char* captions[4] = {"&Inserir", "&Excluir", "&Salvar", "&Cancelar"};
  const int xs[4] = {6210, 7230, 8250, 9270};
  for (int i = 0; i < 4; ++i) {
    cmd_[static_cast<std::size_t>(i)] = new QPushButton(QString::fromUtf8(captions[i]), this);
    cmd_[static_cast<std::size_t>(i)]->setGeometry(Twips(xs[i], 7740, 915, 375));
    // With auto-default off, focus on another button does not take over Enter from Save, the
    // default set below.
    cmd_[static_cast<std::size_t>(i)]->setAutoDefault(false);
  }
  cmd_[0]->setObjectName(QStringLiteral("cmdInsert"));
  cmd_[1]->setObjectName(QStringLiteral("cmdDelete"));
  cmd_[2]->setObjectName(QStringLiteral("cmdSave"));
  cmd_[3]->setObjectName(QStringLiteral("cmdCancel"));
  cmd_[2]->setDefault(true);
  // Matches a window without a selected record; UpdateEditState switches it on when the fields are
  // enabled.
  cmd_[1]->setEnabled(false);
  connect(cmd_[0], &QPushButton::clicked, this, &frmSetupUnits_Vexor_Meters::OnInsert);
  connect(cmd_[1], &QPushButton::clicked, this, &frmSetupUnits_Vexor_Meters::OnDelete);
  connect(cmd_[2], &QPushButton::clicked, this, &frmSetupUnits_Vexor_Meters::OnSave);
  connect(cmd_[3], &QPushButton::clicked, this, &QWidget::close);
}

void frmSetupUnits_Vexor_Meters::InitializeFormFields() {
  const auto fill = [this](int combo, std::initializer_list<const char*> items) {
    for (const char* item : items) cbo_[static_cast<std::size_t>(combo)]->addItem(QString::fromUtf8(item));
  };
  // The first item added to an empty list becomes current and emits a change signal. Blocking
  // lists 1 to 7 until the method ends keeps ApplyFieldRules from running on half-filled lists and
  // on the reset at the end.
  const QSignalBlocker b1(cbo_[1]), b2(cbo_[2]), b3(cbo_[3]), b4(cbo_[4]), b5(cbo_[5]), b6(cbo_[6]), b7(cbo_[7]);
  // This list is editable, so the items are suggestions and the record stores the text, not the
  // position.
  fill(0, {"ao início da medição", "ao faturamento de <mês> de <ano>", "ao reajuste das tarifas",
           "à mudança do contrato", "à substituição do medidor", "à substituição dos TCs"});
  // After item 0 the windows last three hours and start 15 minutes apart: item n begins at 17:00
  // plus (n - 1) * 15 minutes, so item 5 is 18:00 to 21:00.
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
  // Item 0 corresponds to HolidaysFromMeter being true and item 1 to false.
  fill(4, {"            Indicado pelo medidor", "             Definido pela ANEEL"});
  fill(5, {"                        Padrão", "                  Período úmido", "                   Período seco"});
  fill(6, {"          Padrão", " ANEEL 456 / 2000", " ANEEL 414 / 2010", " ANEEL 547 / 2013"});
  // The item position is the number stored in the record, here and in lists 5, 6, 8 and 9, so
  // reordering items would change the meaning of saved settings. Item 3, for example, is stored as
  // 3 and means "Especial".
  fill(7, {"            Azul", "           Verde", "     Convencional", "         Especial", "         ACL Azul",
           "         ACL Verde"});
  fill(8, {"        A1", "        A2", "        A3", "        A3a", "        A4", "        AS", "        B1",
           "        B2", "        B3", "        B4"});
  fill(9, {"Incidir sobre a demanda faturada", "Incidir sobre a demanda registrada", "Não incidir sobre a demanda",
           "Não incidir sobre a demanda e a TUSD"});
  fill(10, {"", "Multa por atraso no pagamento"});
  // Filling has made item 0 current, so every list is reset to show nothing until a record is
  // displayed.
  for (int i = 0; i < kComboCount; ++i) {
    if (cbo_[static_cast<std::size_t>(i)]->isEditable())
      cbo_[static_cast<std::size_t>(i)]->setEditText(QString());
    else
      cbo_[static_cast<std::size_t>(i)]->setCurrentIndex(-1);
  }
}

}  // namespace vexor
