// The setup window: its frame, the units tree and its commands, and the save.
// The unit pages are bound in frmSetupUnits_UnitPage.cpp.
#include "setup/ui/frmSetupUnits.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "setup/ui/TreeIcon.h"
#include "setup/ui/frmSetupUnits_Shared.h"
#include "ui/Controls.h"
#include "ui/IconAnimation.h"
#include "ui/classEventsManager.h"

namespace vexor {

using namespace setup_window;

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
  // A box that still has the focus is left while the window is whole: the
  // facility page checks a box it leaves and reports through the window.
  if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) focus->clearFocus();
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
  tabMain_->setObjectName(QStringLiteral("tabMain"));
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
  picPanel0_->setObjectName(QStringLiteral("picPanel0"));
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
  // Whose serial the unit was entered with: the registrar it is read through.
  registrar_ = new QLabel(page);
  registrar_->setObjectName(QStringLiteral("lblRegistrar"));
  registrar_->setWordWrap(true);
  registrar_->hide();
  pageLayout->addWidget(registrar_);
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
  // "Aj&uda" has no action: shown, never enabled.
  cmdGeneral_[4]->setEnabled(false);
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
      // The facilities list units by name: the unit on show is read back
      // first, or a name just typed there would be listed as it was before.
      SetupWindowHooks hooks;
      hooks.UnitPanelRead = [this](std::int32_t type) { UnitPanelRead(type); };
      ReadPagesBack(state_, hooks);
      PageActivate(2);
      picPanel_->setCurrentIndex(2);
    }
  });
  resize(1100, 640);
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
    FacilityPageFrame frame;
    frame.EnableDelete = [this](bool on) { cmdGeneral_[1]->setEnabled(on); };
    frame.Message = [this](const std::string& text) {
      if (services_.Message) services_.Message(text, MsgBoxStyle::Information);
    };
    facilityHooks_ = FacilityPanelCreate(facilitiesPage_, state_, frame);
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
    ShowNode(*item, *state_.Tree.Find(key));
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
  if (item && node) ShowNode(*item, *node);
}

void frmSetupUnits::ShowNode(QTreeWidgetItem& item, const SetupTree::Node& node) {
  item.setText(0, Q(node.Text));
  item.setIcon(0, TreeIcon(node.ImageKey));
  item.setData(0, kTagRole, node.Tag);
  item.setData(0, kImageRole, Q(node.ImageKey));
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
  const std::string key = S(item->data(0, kKeyRole).toString());
  // The units read through a registrar would leave the menus with it, unsaid.
  if (const std::string question = UnitRemoveQuestion(state_, key);
      !question.empty() && (!services_.Ask || !services_.Ask(question)))
    return;
  const std::string next = UnitRemove(state_, key);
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

SetupWindowHooks frmSetupUnits::ProgressHooks() {
  SetupWindowHooks hooks;
  // The window is not shown while it loads and hidden while it saves: the
  // progress window goes to its owner.
  hooks.ProgressLabel = [](const std::string& text) { ProgressWindow().Label(text); };
  hooks.ProgressValue = [](std::int32_t percent) { ProgressWindow().Progress(percent); };
  hooks.ProgressShow = [this] { ProgressWindow().ShowForm(parentWidget()); };
  hooks.ProgressClose = [] { ProgressWindow().HideForm(); };
  hooks.RunEvents = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
  return hooks;
}

void frmSetupUnits::Save() {
  QWidget* active = QApplication::focusWidget();
  // A value typed but not yet left is taken, and the pages read back, before
  // anything is asked: the questions name the units as the pages show them.
  if (auto* e = qobject_cast<QLineEdit*>(active); e && e->property("index").isValid()) {
    TextLeft(static_cast<PageFamily>(e->property("family").toInt()), e->property("index").toInt());
  }
  SetupWindowHooks hooks = ProgressHooks();
  hooks.UnitPanelRead = [this](std::int32_t type) { UnitPanelRead(type); };
  ReadPagesBack(state_, hooks);
  // A unit that will not be loaded is told before anything is written.
  for (const std::string& question : {SaveUnavailableTypeQuestion(state_), SaveWithoutRegistrarQuestion(state_)}) {
    if (!question.empty() && (!services_.Ask || !services_.Ask(question))) return;
  }
  // Nothing is edited during the save, yet the window stays in sight with
  // the wait shown: a file another program holds makes it wait seconds. The
  // box left here may still tell why it refused its text, without the wait.
  setEnabled(false);
  if (facilityHooks_.LeaveBox) facilityHooks_.LeaveBox(active);
  hooks.FacilityPanelRead = facilityHooks_.PanelRead;
  SetSaving(true);
  // A quit that came while a box above was open has unloaded the program:
  // nothing is written after it.
  if (services_.HoldQuit && services_.HoldQuit(true)) {
    SetSaving(false);
    close();
    return;
  }
  const SetupResult r = SettingsSave(state_, env_, hooks);
  const bool fatal = !r.Ok && !r.Refused && r.HeldFile.empty();
  // A window that closes now is not made editable first: that would touch
  // every control of its pages for nothing.
  SetSaving(false, !r.Ok && !fatal);
  // A failed save's own quit goes before a quit that waited for the save:
  // that one then ends the program as the failure does.
  if (fatal && services_.Fatal) services_.Fatal(SetupFatalText(r));
  const bool quitting = services_.HoldQuit && services_.HoldQuit(false);
  if (r.Ok || (r.Replaced && !fatal)) settingsChanged_ = true;
  // The program is ending: nothing left to tell or to edit.
  if (r.Ok || fatal || quitting) {
    close();
    return;
  }
  if (r.Refused) {
    if (services_.Message) services_.Message(r.Message, MsgBoxStyle::Information);
    GoToRefusal(r);
    return;
  }
  // A file held past the wait: undone, but nothing a second Salvar cannot
  // overcome, so the edits stay; nothing was saved, which is a warning.
  if (facilityHooks_.Refused) facilityHooks_.Refused(SetupResult{});
  if (services_.Message) services_.Message(SetupHeldText(r), MsgBoxStyle::Exclamation);
}

void frmSetupUnits::SetSaving(bool saving, bool staying) {
  if (saving == saving_) return;
  saving_ = saving;
  if (saving || staying) setEnabled(!saving);
  if (saving) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Drawn now: the steps that wait on this thread run no events.
    repaint();
  } else {
    QApplication::restoreOverrideCursor();
  }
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

}  // namespace vexor
