/*
 * Edits the fields that belong to a single export format, in a small dialog with seven stacked
 * panels of which one is shown. The owner sets the unit type and field list, then calls ShowForm;
 * LoadSettings passes them to model_ and copies the result into the widgets of the model's format.
 * Unlike the boxes of the dialog that opens it, these widgets do not touch the model while the
 * user works: SaveSettings reads them all back and replaces settings_. Closing raises Unload,
 * during which the owner can collect the fields.
 */
#include "reports/ui/frmSetupUnits_Exportation_Advanced.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>

#include "platform/SystemFolders.h"
#include "platform/TextMeasure.h"
#include "platform/moduleFileIO.h"
#include "reports/ui/DialogTwips.h"
#include "ui/Controls.h"
#include "ui/IconAnimation.h"
#include "ui/ScreenFit.h"

namespace vexor {

namespace {

std::string S(const QString& s) { return s.toStdString(); }

// In twips, like the coordinates below; at 15 twips to the pixel the client area is 430 by 260.
constexpr int kAdvancedClientWidth = 6450;
constexpr int kAdvancedClientHeight = 3900;
const QColor kInputText(0x00, 0x60, 0x00);

// Refuses, as it is typed, what the settings check would refuse in the
// box's field.
class FieldValidator : public QValidator {
 public:
  FieldValidator(const ExportationAdvancedModel& model, std::size_t field, QObject* parent)
      : QValidator(parent), model_(model), field_(field) {}
  // There is no Intermediate answer, so a text the model does not accept cannot be typed even in
  // passing. Each step on the way to a valid value, the emptied box included, has to be acceptable
  // in itself.
  State validate(QString& input, int&) const override {
    return model_.Accepts(field_, S(input)) ? Acceptable : Invalid;
  }

 private:
  // A reference to the dialog's own model, not a copy, so a check sees the model as it is at that
  // moment.
  const ExportationAdvancedModel& model_;
  std::size_t field_;
};

// No layout manages these labels, so each is sized to its text here, using the font inherited from
// the dialog. That is why the constructor sets the font before adding anything.
QLabel* AddLabel(QWidget* parent, const char* text, int x, int y) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->move(TwipsToPx(x), TwipsToPx(y));
  l->adjustSize();
  return l;
}

// The design's boxes are 195 twips square; a few pixels more keep this
// desktop's indicator whole, centred on the design's place.
QCheckBox* AddBox(QWidget* parent, int x, int y, const QString& name) {
  auto* c = new QCheckBox(parent);
  c->setObjectName(name);
  // At 15 twips to the pixel the design's 13-pixel square becomes 17, moved 2 pixels left and up
  // so that its centre stays put.
  c->setGeometry(TwipsToPx(x) - 2, TwipsToPx(y) - 2, TwipsToPx(195) + 4, TwipsToPx(195) + 4);
  return c;
}

// Sets both roles because it serves line edits and lists alike: a line edit draws with Text, while
// the closed face of a list may use ButtonText, depending on the style.
void Green(QWidget* w) {
  QPalette p = w->palette();
  p.setColor(QPalette::Text, kInputText);
  p.setColor(QPalette::ButtonText, kInputText);
  w->setPalette(p);
}

QComboBox* AddList(QWidget* parent, int x, int y, int width, const QString& name) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->setGeometry(TwipsToPx(x), TwipsToPx(y), TwipsToPx(width), TwipsToPx(315));
  Green(c);
  return c;
}

// Indexed by panel number, so the order must agree with panels_ and with the number the model
// gives for each format. Panels 4 and 5 have a title and no fields.
const char* const kTitles[] = {"Arquivos no formato NBR 14522 - Público",
                               "Arquivos no formato NBR 14522 - FK7",
                               "Arquivos no formato CCEE - XML",
                               "Arquivos no formato CCEE - TXT",
                               "Arquivos no formato XLS",
                               "Arquivos no formato TXT",
                               "Arquivos do plug-in de exportação"};
// Filled column by column, three to a column, with the seventh alone in the third. The index is
// shared with kGroups and the model's Channels: box 3 stands at 3000, 615 and is labelled {10, 11,
// 12}.
constexpr int kBoxPlaces[7][2] = {{1500, 615}, {1500, 915}, {1500, 1215}, {3000, 615},
                                  {3000, 915}, {3000, 1215}, {4500, 615}};
const char* const kGroups[] = {"{01, 02, 03}", "{04, 05, 06}", "{07, 08, 09}", "{10, 11, 12}",
                               "{13, 14, 15}", "{16, 17, 18}", "{19, 20, 21}"};

}  // namespace

frmSetupUnits_Exportation_Advanced::frmSetupUnits_Exportation_Advanced(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmSetupUnits_Exportation_Advanced"));
  setWindowTitle(QStringLiteral("Configurações avançadas"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(false);
  setFont(DesignFont("Tahoma", 8));
  FillWhiteBackground(*this);

  auto* page = new QWidget(this);
  // All the panels lie on the same spot and start hidden; LoadSettings reveals the one that is
  // needed.
  for (int i = 0; i < 7; ++i) {
    auto* p = new QWidget(page);
    p->setObjectName(QStringLiteral("picPanel_%1").arg(i));
    p->setGeometry(0, 0, TwipsToPx(kAdvancedClientWidth), TwipsToPx(3000));
    p->hide();
    AddLabel(p, kTitles[i], 135, 150);
    AddLine(p, 135, 6315, i <= 2 ? 435 : 420);
    panels_[static_cast<std::size_t>(i)] = p;
  }
  // The two NBR 14522 panels look alike but have separate boxes, so channels_ is indexed by panel
  // first and by group second.
  for (int panel = 0; panel < 2; ++panel) {
    QWidget* p = panels_[static_cast<std::size_t>(panel)];
    AddLabel(p, "Exportar canais", 135, 600);
    for (int i = 0; i < 7; ++i) {
      const int x = kBoxPlaces[i][0];
      const int y = kBoxPlaces[i][1];
      channels_[static_cast<std::size_t>(panel)][static_cast<std::size_t>(i)] =
          AddBox(p, x, y, QStringLiteral("chkPanel%1_%2").arg(panel).arg(i));
      AddLabel(p, kGroups[i], x + 270, y - 15);
    }
  }
  {
    QWidget* p = panels_[2];
    AddLabel(p, "Carregar identificação do medidor", 135, 600);
    chk2_[0] = AddBox(p, 2700, 615, QStringLiteral("chkPanel2_0"));
    AddLabel(p, "Identificação do medidor", 135, 930);
    // The last argument is the field whose rule the validator applies, and the one before it the
    // greatest length, so typing is limited by both.
    txt2_ = NewText(p, 2700, 885, 1500, static_cast<int>(kMeterIdentificationChars), 6);
    txt2_->setObjectName(QStringLiteral("txtPanel2"));
    AddLabel(p, "Composição de grandezas", 135, 1260);
    cbo2_ = AddList(p, 2700, 1215, 2700, QStringLiteral("cboPanel2"));
    AddLabel(p, "Propagar valores residuais", 135, 1590);
    chk2_[1] = AddBox(p, 2700, 1605, QStringLiteral("chkPanel2_1"));
  }
  {
    QWidget* p = panels_[3];
    const char* labels[] = {"Código do agente", "Código do ativo", "Tipo do ativo"};
    const int lengths[] = {static_cast<int>(kCceeCodeChars), static_cast<int>(kCceeCodeChars), 50};
    for (int i = 0; i < 3; ++i) {
      AddLabel(p, labels[i], 135, 600 + 330 * i);
      // The three boxes check fields 5, 6 and 7, in the same order as the model's TxtTexts.
      txt3_[static_cast<std::size_t>(i)] = NewText(p, 2250, 540 + 330 * i, 1500, lengths[i], 5 + static_cast<std::size_t>(i));
      txt3_[static_cast<std::size_t>(i)]->setObjectName(QStringLiteral("txtPanel3_%1").arg(i));
    }
    AddLabel(p, "Composição de grandezas", 135, 1590);
    cbo3_ = AddList(p, 2250, 1530, 2700, QStringLiteral("cboPanel3"));
    AddLabel(p, "Propagar valores residuais", 135, 1920);
    chk3_ = AddBox(p, 2250, 1935, QStringLiteral("chkPanel3"));
  }
  {
    QWidget* p = panels_[6];
    AddLabel(p, "Plug-in de exportação", 135, 600);
    cbo6_[0] = AddList(p, 1860, 540, 3300, QStringLiteral("cboPanel6_0"));
    AddLabel(p, "Parâmetros adicionais", 135, 930);
    txt6_ = NewText(p, 1860, 870, 3300, 32767, 6);
    txt6_->setObjectName(QStringLiteral("txtPanel6"));
    AddLabel(p, "Execução", 135, 1260);
    cbo6_[1] = AddList(p, 1860, 1200, 3300, QStringLiteral("cboPanel6_1"));
    // Filled once, here, since these names do not depend on the unit or its settings. The plug-in
    // and composition lists are emptied and refilled by each load instead.
    for (std::string_view name : ExecutionNames()) cbo6_[1]->addItem(Q(std::string(name)));
  }
  AddLine(page, 135, 6315, 3120);

  const struct {
    const char* caption;
    int x, y;
  } buttons[] = {{"&Salvar", 4380, 3390}, {"&Cancelar", 5400, 3390}, {"Aj&uda", 120, 3330}};
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i] = new QPushButton(QString::fromUtf8(buttons[i].caption), page);
    buttons_[i]->setObjectName(QStringLiteral("cmdGeneral_%1").arg(i));
    buttons_[i]->setGeometry(TwipsToPx(buttons[i].x), TwipsToPx(buttons[i].y), TwipsToPx(915), TwipsToPx(375));
    buttons_[i]->setAutoDefault(false);
  }
  // Enter in a text box presses this button. As auto-default is off for all three, moving the
  // focus to another button does not take that role from it.
  buttons_[0]->setDefault(true);
  buttons_[2]->setEnabled(false);
  // The order matters: close() raises Unload before it returns, and by then settings_ must hold
  // the new fields and updated_ must be true.
  connect(buttons_[0], &QPushButton::clicked, this, [this] {
    SaveSettings();
    updated_ = true;
    close();
  });
  connect(buttons_[1], &QPushButton::clicked, this, &QWidget::close);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
  FitFixedWindow(this, QSize(TwipsToPx(kAdvancedClientWidth), TwipsToPx(kAdvancedClientHeight)), page);
  animation_ = new IconAnimation(this, IconAnimation::Mode::Always);
}

QLineEdit* frmSetupUnits_Exportation_Advanced::NewText(QWidget* panel, int x, int y, int width, int maxLength,
                                                        std::size_t field) {
  auto* t = new QLineEdit(panel);
  t->setGeometry(TwipsToPx(x), TwipsToPx(y), TwipsToPx(width), TwipsToPx(315));
  t->setMaxLength(maxLength);
  // The validator is a child of the box and is deleted with it; QLineEdit does not take ownership
  // of a validator by itself.
  t->setValidator(new FieldValidator(model_, field, t));
  Green(t);
  return t;
}

// Neither index is checked: panel must be 0 or 1, and index 0 to 6.
QCheckBox* frmSetupUnits_Exportation_Advanced::chkChannel(int panel, int index) const {
  return channels_[static_cast<std::size_t>(panel)][static_cast<std::size_t>(index)];
}

// Unit type and fields must already be set, because they are loaded here, before the window
// appears. setParent is given the current flags to keep this a window of its own.
void frmSetupUnits_Exportation_Advanced::ShowForm(int PanelIndex, QWidget* OwnerForm) {
  if (OwnerForm != nullptr && parentWidget() != OwnerForm) setParent(OwnerForm, windowFlags());
  panelIndex_ = PanelIndex;
  LoadSettings();
  const QRect area = AvailableScreenArea(this);
  // width() and height() leave out the title bar and borders, so the reserve is added before
  // halving; otherwise the framed window would sit off centre.
  MoveOntoScreen(this, area.center() - QPoint((width() + kWindowFrameReserve.width()) / 2,
                                              (height() + kWindowFrameReserve.height()) / 2));
  show();
  buttons_[1]->setFocus();
}

void frmSetupUnits_Exportation_Advanced::LoadSettings() {
  // The plug-in folder is read only for the plug-in panel; other formats give the model an empty
  // list.
  const std::vector<std::string> files =
      panelIndex_ == AdvancedPanelIndex(ExportFormat::PlugIn) ? ListFolderFiles(PluginFolder()) : std::vector<std::string>{};
  model_.Load(panelIndex_, unitType_, settings_, files);
  // From here on the model's panel and format are used, not the requested panelIndex_. For the two
  // NBR 14522 formats this number also indexes channels_, so it has to be 0 or 1.
  const int shown = model_.PanelIndex();
  switch (model_.Format()) {
    case ExportFormat::NBR14522Publico:
    case ExportFormat::NBR14522FK7:
      for (std::size_t i = 0; i < 7; ++i) channels_[static_cast<std::size_t>(shown)][i]->setChecked(model_.Channels[i]);
      break;
    case ExportFormat::CCEEXml:
      chk2_[0]->setChecked(model_.LoadIdentification);
      txt2_->setText(Q(model_.Identification));
      // Emptied first, so that loading again does not repeat the entries.
      cbo2_->clear();
      for (const std::string& e : model_.Compositions) cbo2_->addItem(Q(e));
      // An empty list has nothing to select, hence -1. SaveSettings turns that back into 0.
      cbo2_->setCurrentIndex(model_.Compositions.empty() ? -1 : model_.Composition);
      chk2_[1]->setChecked(model_.XmlPropagate);
      break;
    case ExportFormat::CCEETxt:
      for (std::size_t i = 0; i < 3; ++i) txt3_[i]->setText(Q(model_.TxtTexts[i]));
      cbo3_->clear();
      for (const std::string& e : model_.Compositions) cbo3_->addItem(Q(e));
      cbo3_->setCurrentIndex(model_.Compositions.empty() ? -1 : model_.Composition);
      chk3_->setChecked(model_.TxtPropagate);
      break;
    case ExportFormat::PlugIn:
      cbo6_[0]->clear();
      for (const std::string& e : model_.PlugInEntries) cbo6_[0]->addItem(Q(e));
      cbo6_[0]->setCurrentIndex(model_.PlugIn);
      txt6_->setText(Q(model_.Arguments));
      cbo6_[1]->setCurrentIndex(model_.Execution);
      break;
    case ExportFormat::XLS:
    case ExportFormat::TXT: break;
  }
  // Runs for the formats without fields as well, so their panel appears with its title alone.
  for (std::size_t i = 0; i < panels_.size(); ++i) panels_[i]->setVisible(static_cast<int>(i) == shown);
}

// The mirror of LoadSettings, which must have run first: the model's format decides which widgets
// are read. A field added to one switch has to be added to the other, or it will be shown and not
// kept, or the reverse.
void frmSetupUnits_Exportation_Advanced::SaveSettings() {
  const int shown = model_.PanelIndex();
  switch (model_.Format()) {
    case ExportFormat::NBR14522Publico:
    case ExportFormat::NBR14522FK7:
      for (std::size_t i = 0; i < 7; ++i) model_.Channels[i] = channels_[static_cast<std::size_t>(shown)][i]->isChecked();
      break;
    case ExportFormat::CCEEXml:
      model_.LoadIdentification = chk2_[0]->isChecked();
      model_.Identification = S(txt2_->text());
      // currentIndex() is -1 when nothing is selected. The model is given 0 in that case, so it
      // never receives a negative index from a list.
      model_.Composition = std::max(0, cbo2_->currentIndex());
      model_.XmlPropagate = chk2_[1]->isChecked();
      break;
    case ExportFormat::CCEETxt:
      for (std::size_t i = 0; i < 3; ++i) model_.TxtTexts[i] = S(txt3_[i]->text());
      model_.Composition = std::max(0, cbo3_->currentIndex());
      model_.TxtPropagate = chk3_->isChecked();
      break;
    case ExportFormat::PlugIn:
      model_.PlugIn = std::max(0, cbo6_[0]->currentIndex());
      model_.Arguments = S(txt6_->text());
      model_.Execution = std::max(0, cbo6_[1]->currentIndex());
      break;
    case ExportFormat::XLS:
    case ExportFormat::TXT: break;
  }
  // Done for each format, even those with no widgets to read. Until this line the list handed in
  // by the owner is unchanged, which is why cancelling needs no undo.
  settings_ = model_.Save();
}

// Sends Escape through closeEvent, so the owner hears of it and can enable itself again.
void frmSetupUnits_Exportation_Advanced::reject() { close(); }

// Hidden before the signal, so the owner can come to the front as it handles it. A second close is
// accepted silently, because unloaded_ stays set for the life of the object.
void frmSetupUnits_Exportation_Advanced::closeEvent(QCloseEvent* event) {
  event->accept();
  if (unloaded_) return;
  unloaded_ = true;
  hide();
  Q_EMIT Unload(updated_);
}

}  // namespace vexor
