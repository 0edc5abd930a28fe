/*
 * Runs the modeless dialog for a unit's export settings: a tree of formats on the left, and on the
 * right the chosen format's common fields with a painted summary of its own options. The settings
 * being edited live in model_; the widgets only mirror it. ShowForm fills the tree through
 * SetupForm, a change of current row goes through NodeClicked to the model, and LoadSettings then
 * redraws the panel from it. Edits reach the model at once, but SaveSettings runs only from the
 * save button. Closing by whatever route ends in closeEvent, which tells the owner through Unload.
 */
#include "reports/ui/frmSetupUnits_Exportation.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/DesktopOpen.h"
#include "platform/SystemFolders.h"
#include "platform/TextMeasure.h"
#include "platform/moduleFileIO.h"
#include "reports/ui/DialogTwips.h"
#include "reports/ui/frmSetupUnits_Exportation_Advanced.h"
#include "ui/Controls.h"
#include "ui/FolderBrowser.h"
#include "ui/IconAnimation.h"
#include "ui/MessagePresenter.h"
#include "ui/ScreenFit.h"

namespace vexor {

namespace {

// Sizes and positions here are in twips and go through TwipsToPx before Qt sees them; at 15 twips
// to the pixel, 11610 by 7410 is 774 by 494.
constexpr int kSetupClientWidth = 11610;
constexpr int kSetupClientHeight = 7410;
constexpr int kLinkWidth = 4500;
// Kept in the root row's UserRole where the other rows keep their index in model_.Nodes(), so a
// negative value means that no format is chosen.
constexpr int kRootNode = -1;
const QColor kSetupBoxText(0x00, 0x40, 0x00);
const char* const kSetupFace = "Tahoma";
// Wingdings 254, a ticked box, as DejaVu Sans writes it.
const QString kBullet = QStringLiteral("\u2611");

// Lowered beneath its siblings, so the frame draws its border around the tree or panels without
// covering them or taking their mouse clicks.
void AddFrame(QWidget* parent, int x, int y, int width, int height) {
  auto* f = new QFrame(parent);
  f->setGeometry(TwipsToPx(x), TwipsToPx(y), TwipsToPx(width), TwipsToPx(height));
  f->setStyleSheet(QStringLiteral("QFrame { border: 1px solid #C0C0C0; background: transparent; }"));
  f->lower();
}

QFont SummaryFont() { return DesignFont("MS Sans Serif", 8.25); }

}  // namespace

void ExportationSummaryPicture::SetLines(std::vector<ExportationSummaryLine> lines) {
  lines_ = std::move(lines);
  update();
}

// Bulleted lines stack 300 twips apart: the first at 0, the second at 300, the third at 600. A
// line without a bullet is a continuation and takes no row of its own.
void ExportationSummaryPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.setPen(Qt::black);
  const QFont text = SummaryFont();
  const QFont bullet = DesignFont("DejaVu Sans", 8.25);
  int row = 0;
  for (const ExportationSummaryLine& line : lines_) {
    if (line.Bullet) {
      const int y = 300 * row;
      p.setFont(bullet);
      p.drawText(QRect(0, TwipsToPx(y + 30), TwipsToPx(240), TwipsToPx(300)), Qt::AlignLeft | Qt::AlignTop, kBullet);
      p.setFont(text);
      p.drawText(QRect(TwipsToPx(240), TwipsToPx(y), width(), TwipsToPx(300)),
                 Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, Q(line.Text));
      ++row;
    } else {
      // Under the first line's text, after its prefix as this dialog's font measures it.
      const int indent =
          TwipsToPx(240) +
          QFontMetrics(parentWidget() ? parentWidget()->font() : font()).horizontalAdvance(Q(line.IndentAfter));
      // The height is fixed at 240 twips and row is not advanced, so this text lands under the
      // first row wherever it stands in the list.
      p.setFont(text);
      p.drawText(QRect(indent, TwipsToPx(240), width(), TwipsToPx(300)),
                 Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, Q(line.Text));
    }
  }
}

frmSetupUnits_Exportation::frmSetupUnits_Exportation(IMessagePresenter_* messages, QWidget* parent)
    : QDialog(parent), messages_(messages), exportFolder_(vexor::ExportFolder()), openFolder_(OpenWithDefaultProgram) {
  // messages_ is what the rest of the class uses; ownMessages_ only keeps the fallback alive. A
  // presenter passed in is not owned and has to outlive the dialog.
  if (messages_ == nullptr) {
    auto own = std::make_unique<QtMessagePresenter>();
    own->Owner = this;
    messages_ = own.get();
    ownMessages_ = std::move(own);
  }
  setObjectName(QStringLiteral("frmSetupUnits_Exportation"));
  setWindowTitle(QStringLiteral("Configurações de exportação automática de dados"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(false);
  setFont(DesignFont(kSetupFace, 8));
  FillWhiteBackground(*this);

  auto* page = new QWidget(this);
  AddFrame(page, 135, 180, 4005, 6330);
  tree_ = new QTreeWidget(page);
  tree_->setObjectName(QStringLiteral("tvwGeneral"));
  tree_->setGeometry(TwipsToPx(240), TwipsToPx(315), TwipsToPx(3870), TwipsToPx(6165));
  tree_->setFrameShape(QFrame::NoFrame);
  tree_->setHeaderHidden(true);
  tree_->setColumnCount(1);
  // Filling the tree changes the current row too, and emptying it reports a null item. Neither is
  // a choice by the user, so neither may reach the model.
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (!filling_ && item != nullptr) NodeClicked(item);
  });

  AddFrame(page, 4275, 180, 7200, 6330);
  // Both panels share one place. Panel 0 stays empty and visible; panel 1, created later and so on
  // top, covers it whenever a format is selected.
  for (int i = 0; i < 2; ++i) {
    auto* p = new QWidget(page);
    p->setObjectName(QStringLiteral("picPanel_%1").arg(i));
    p->setGeometry(TwipsToPx(4290), TwipsToPx(195), TwipsToPx(7170), TwipsToPx(6300));
    p->setAutoFillBackground(true);
    panels_[static_cast<std::size_t>(i)] = p;
  }
  QWidget* panel = panels_[1];
  panel->hide();
  labels_[0] = new QLabel(panel);
  labels_[0]->setObjectName(QStringLiteral("lblGeneral_0"));
  labels_[0]->move(TwipsToPx(120), TwipsToPx(135));
  AddLine(panel, 120, 7050, 420);
  const char* captions[] = {"Exportar para a pasta", "Salvar cópia na pasta", "Enviar por e-mail para"};
  for (int i = 0; i < 3; ++i) {
    auto* c = new QCheckBox(QString::fromUtf8(captions[i]), panel);
    c->setObjectName(QStringLiteral("chkGeneral_%1").arg(i));
    // The rows fall at 570, 930 and 1290 twips. At 15 twips to the pixel the box starts 124 pixels
    // wide and may grow to 131, just short of the link at 2100. std::clamp needs its lower bound
    // not to exceed the upper, so keep the link to the right of the box's design width.
    c->setGeometry(TwipsToPx(120), TwipsToPx(570 + 360 * i), TwipsToPx(1860), TwipsToPx(255));
    // This desktop's indicator and font take a few pixels more than the
    // design's box: it grows up to its link rather than cut its caption.
    c->resize(std::clamp(c->sizeHint().width(), c->width(), TwipsToPx(2100 - 120) - 1), c->height());
    QPalette cp = c->palette();
    cp.setColor(QPalette::WindowText, kSetupBoxText);
    c->setPalette(cp);
    // Uses clicked rather than toggled because setChecked does not emit it: LoadSettings can then
    // tick the boxes without writing back to the model.
    connect(c, &QCheckBox::clicked, this, [this, i](bool ticked) { model_.SetBox(i, ticked); });
    boxes_[static_cast<std::size_t>(i)] = c;
    auto* link = new xHyperlink(panel);
    link->setObjectName(QStringLiteral("xHyperlink_%1").arg(i));
    link->move(TwipsToPx(2100), TwipsToPx(585 + 360 * i));
    link->Caption("");
    connect(link, &xHyperlink::Click, this, [this, i] { OpenLink(i); });
    links_[static_cast<std::size_t>(i)] = link;
  }
  AddLine(panel, 120, 7050, 1680);
  labels_[1] = new QLabel(QStringLiteral("Configurações avançadas"), panel);
  labels_[1]->setObjectName(QStringLiteral("lblGeneral_1"));
  labels_[1]->move(TwipsToPx(120), TwipsToPx(1800));
  labels_[1]->adjustSize();
  noWriter_ = new QLabel(panel);
  noWriter_->setObjectName(QStringLiteral("lblNoWriter"));
  noWriter_->setGeometry(TwipsToPx(120), TwipsToPx(5430), TwipsToPx(5600), TwipsToPx(600));
  noWriter_->setWordWrap(true);
  QPalette np = noWriter_->palette();
  np.setColor(QPalette::WindowText, QColor(0x80, 0, 0));
  noWriter_->setPalette(np);
  noWriter_->hide();
  options_ = new ExportationSummaryPicture(panel);
  options_->setObjectName(QStringLiteral("picOptions"));
  options_->setGeometry(TwipsToPx(120), TwipsToPx(2130), TwipsToPx(6000), TwipsToPx(3300));

  // The order here is the index used for buttons_ everywhere else, in the connections below, in
  // LoadSettings and in cmdGeneral, so a new button belongs at the end.
  const struct {
    const char* caption;
    QWidget* parent;
    int x, y, w, h;
  } buttons[] = {{"&Salvar", page, 9540, 6900, 915, 375}, {"&Cancelar", page, 10560, 6900, 915, 375},
                 {"Aj&uda", page, 135, 6900, 915, 375},   {"...", panel, 6660, 870, 390, 300},
                 {"...", panel, 6660, 1230, 390, 300},    {"&Avançado", panel, 5850, 5790, 1200, 375}};
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i] = new QPushButton(QString::fromUtf8(buttons[i].caption), buttons[i].parent);
    buttons_[i]->setObjectName(QStringLiteral("cmdGeneral_%1").arg(i));
    buttons_[i]->setGeometry(TwipsToPx(buttons[i].x), TwipsToPx(buttons[i].y), TwipsToPx(buttons[i].w),
                             TwipsToPx(buttons[i].h));
    // Without this, a push button in a QDialog may answer Enter pressed elsewhere in the window.
    buttons_[i]->setAutoDefault(false);
  }
  // "Aj&uda" and the e-mail addresses' "..." have no action.
  buttons_[2]->setEnabled(false);
  // The flag has to be set before close(), which runs closeEvent at once, and that passes updated_
  // to the owner. Cancelling calls close() alone and so reports false.
  connect(buttons_[0], &QPushButton::clicked, this, [this] {
    SaveSettings();
    updated_ = true;
    close();
  });
  connect(buttons_[1], &QPushButton::clicked, this, &QWidget::close);
  connect(buttons_[3], &QPushButton::clicked, this, &frmSetupUnits_Exportation::BrowseCopyFolder);
  connect(buttons_[5], &QPushButton::clicked, this, &frmSetupUnits_Exportation::OpenAdvanced);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
  FitFixedWindow(this, QSize(TwipsToPx(kSetupClientWidth), TwipsToPx(kSetupClientHeight)), page);
  animation_ = new IconAnimation(this);
}

// The advanced dialog is a child and is destroyed by the base class, after this class's members
// are gone; by then it must have no connection back to them.
frmSetupUnits_Exportation::~frmSetupUnits_Exportation() {
  if (advanced_) advanced_->disconnect(this);
}

// Gives back the strings passed in until SetupForm has produced nodes, and the model's own from
// then on. settings_ itself is never updated by the edits.
const std::vector<std::string>& frmSetupUnits_Exportation::ExportationSettings() const {
  return model_.Nodes().empty() ? settings_ : model_.Settings();
}

// The unit's id, type and settings must be set before this call, since SetupForm hands them to the
// model. setParent without the flags would turn the dialog into an embedded child; it also hides
// the widget, so show() has to follow.
void frmSetupUnits_Exportation::ShowForm(QWidget* OwnerForm) {
  if (OwnerForm != nullptr && parentWidget() != OwnerForm) setParent(OwnerForm, windowFlags());
  SetupForm();
  show();
  tree_->setFocus();
}

// Can be run again: the rows are rebuilt from nothing. Rows are added in the order of
// model_.Nodes(), and SelectNode relies on a child's position being its node index.
void frmSetupUnits_Exportation::SetupForm() {
  filling_ = true;
  tree_->clear();
  const QStyle* style = QApplication::style();
  auto* root = new QTreeWidgetItem(tree_, {QStringLiteral("Arquivos exportáveis")});
  root->setData(0, Qt::UserRole, kRootNode);
  root->setIcon(0, style->standardIcon(QStyle::SP_DirOpenIcon));
  model_.Setup(unitId_, unitType_, settings_, exportFolder_);
  for (std::size_t i = 0; i < model_.Nodes().size(); ++i) {
    auto* item = new QTreeWidgetItem(root, {Q(model_.Nodes()[i].Text)});
    item->setData(0, Qt::UserRole, static_cast<int>(i));
    item->setIcon(0, style->standardIcon(QStyle::SP_FileIcon));
  }
  root->setExpanded(true);
  // With filling_ still set the model does not hear of this selection, so the LoadSettings below
  // shows the node that Setup left selected in the model.
  tree_->setCurrentItem(root->childCount() > 0 ? root->child(0) : root);
  filling_ = false;
  LoadSettings();
}

// Does nothing before SetupForm has built the root. An index past the last format falls back to
// the root, and choosing the row that is already current raises no signal, so nothing is reloaded.
void frmSetupUnits_Exportation::SelectNode(int node) {
  QTreeWidgetItem* root = tree_->topLevelItem(0);
  if (root == nullptr) return;
  tree_->setCurrentItem(node < 0 || node >= root->childCount() ? root : root->child(node));
}

void frmSetupUnits_Exportation::NodeClicked(QTreeWidgetItem* item) {
  model_.Click(item->data(0, Qt::UserRole).toInt());
  LoadSettings();
}

// Copies the model to the widgets and never the other way, so it can be called after any change to
// the model: a new row, a fresh setup or the advanced dialog's return.
void frmSetupUnits_Exportation::LoadSettings() {
  const int node = model_.SelectedNode();
  if (node >= 0) {
    labels_[0]->setText(Q(model_.Nodes()[static_cast<std::size_t>(node)].Title));
    labels_[0]->adjustSize();
    options_->SetLines(model_.Summary());
  }
  panels_[1]->setVisible(node >= 0);
  // With no current format the fields below have nothing to show; they keep their old values, on a
  // panel hidden when the root is selected.
  if (model_.CurrentFormatIndex() < 0) return;
  for (int i = 0; i < 3; ++i) boxes_[static_cast<std::size_t>(i)]->setChecked(model_.Box(i));
  // A format the unit's type never writes: said, and its settings not taken.
  const bool written = model_.CurrentFormatWritten();
  noWriter_->setText(written ? QString()
                             : QStringLiteral("Este tipo de unidade não exporta dados neste formato: estas "
                                              "configurações não teriam efeito."));
  noWriter_->setVisible(!written);
  // The boxes, the copy folder's browse button and the advanced button are locked together; the
  // links still work.
  for (QCheckBox* box : boxes_) box->setEnabled(written);
  for (std::size_t i : {std::size_t{3}, std::size_t{5}}) buttons_[i]->setEnabled(written);
  SetLinkCaption(0, model_.FormatFolder(), true);
  // A copy folder that does not exist shows as an empty link; the path held by the model is not
  // altered here.
  SetLinkCaption(1, model_.CopyFolderExists() ? model_.CopyFolder() : std::string(), true);
  SetLinkCaption(2, model_.Addresses(), false);
}

// Fitting may shorten the path on screen. That loses nothing, because OpenLink asks the model for
// the folder and never reads the caption.
void frmSetupUnits_Exportation::SetLinkCaption(int index, const std::string& text, bool fit) {
  xHyperlink* link = links_[static_cast<std::size_t>(index)];
  link->Caption(fit ? FitTextToControlWidth(QFontMetrics(link->font()), text, TwipsToPx(kLinkWidth)) : text);
}

void frmSetupUnits_Exportation::SaveSettings() { model_.Save(); }

void frmSetupUnits_Exportation::BrowseCopyFolder() {
  const std::optional<std::string> chosen = ShowFolderBrowser(this, {"Salvar cópia na pasta", {}});
  if (!chosen) return;
  // A returned text is the reason for refusing the folder. The link then keeps its caption; on
  // success the path is read back from the model, not taken from the browser's answer.
  if (const std::optional<std::string> refused = model_.ChooseCopyFolder(*chosen)) {
    messages_->Show({*refused, MsgBoxStyle::OkOnly | MsgBoxStyle::Exclamation, "Mondrel"});
    return;
  }
  SetLinkCaption(1, model_.CopyFolder(), true);
}

void frmSetupUnits_Exportation::OpenLink(int index) {
  // The e-mail addresses open nothing.
  if (const std::optional<std::string> folder = model_.FolderToOpen(index)) {
    // An empty opener and one that returns false end in the same message.
    if (!openFolder_ || !openFolder_(*folder))
      messages_->Show({FolderNotOpenedMessage(*folder), MsgBoxStyle::OkOnly | MsgBoxStyle::Exclamation, "Mondrel"});
  }
}

// Opens at most one advanced dialog. Its type and fields go in before ShowForm, which loads them,
// and Unload is connected before it can be closed.
void frmSetupUnits_Exportation::OpenAdvanced() {
  const int panel = model_.AdvancedPanel();
  if (panel < 0 || advanced_) return;
  advanced_ = new frmSetupUnits_Exportation_Advanced(this);
  advanced_->setAttribute(Qt::WA_DeleteOnClose);
  advanced_->UnitType(unitType_);
  advanced_->ExportationSettings(model_.CurrentFields());
  connect(advanced_, &frmSetupUnits_Exportation_Advanced::Unload, this, &frmSetupUnits_Exportation::AdvancedUnloaded);
  advanced_->ShowForm(panel, this);
  DisableOwnerUnder(this, advanced_);
}

// Runs inside the advanced dialog's closeEvent, while that object still exists, so its fields can
// be read here. Clearing advanced_ lets it be opened again, and this window must be enabled before
// it can take the focus.
void frmSetupUnits_Exportation::AdvancedUnloaded(bool updated) {
  if (advanced_ == nullptr) return;
  if (updated) {
    model_.TakeAdvanced(advanced_->ExportationSettings());
    LoadSettings();
  }
  advanced_->disconnect(this);
  advanced_ = nullptr;
  setEnabled(true);
  activateWindow();
  tree_->setFocus();
}

// Escape arrives here. QDialog's own reject() would hide the window without a close event, and the
// owner would never get Unload.
void frmSetupUnits_Exportation::reject() { close(); }

// unloaded_ is never reset, so one dialog object raises Unload once at most, however many times it
// is closed.
void frmSetupUnits_Exportation::closeEvent(QCloseEvent* event) {
  event->accept();
  if (unloaded_) return;
  unloaded_ = true;
  // Disconnected first, so that closing the advanced dialog does not call AdvancedUnloaded and
  // bring this window back to the front. Whatever was typed there is dropped.
  if (advanced_) {
    advanced_->disconnect(this);
    advanced_->close();
    advanced_ = nullptr;
  }
  hide();
  Q_EMIT Unload(updated_);
}

}  // namespace vexor
