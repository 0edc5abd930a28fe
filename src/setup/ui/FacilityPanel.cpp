// The facility page of the setup window: widgets placed as designed (twips),
// mirroring FacilityPageModel, which does the work.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <map>
#include <memory>

#include "setup/SetupFacilityPage.h"
#include "setup/ui/TreeIcon.h"
#include "setup/ui/frmSetupAddFacilityUnit.h"
#include "setup/ui/frmSetupUnits.h"
#include "setup/ui/frmSetupUnits_Shared.h"
#include "ui/Controls.h"
#include "ui/ScreenFit.h"

namespace vexor {

using namespace setup_window;

namespace {

// A style sheet stops the page's font from reaching its widget: named again.
#define VEXOR_PAGE_FONT "font-family: \"Liberation Sans\"; font-size: 8pt; "
const QString kValueStyle = QStringLiteral(VEXOR_PAGE_FONT "color: rgb(0, 96, 0);");
const QString kBoxStyle = QStringLiteral("QLineEdit { " VEXOR_PAGE_FONT "color: #006000; }");
// The plain box style with a pink background, worn by the end date's box while the model marks the
// date.
const QString kMarkedBoxStyle = QStringLiteral("QLineEdit { " VEXOR_PAGE_FONT "color: #006000; background: #ffd0d0; }");
#undef VEXOR_PAGE_FONT
// Shown both on the end date's box and on the list entries marked as duplicates.
constexpr const char* kDuplicateTip = "Outro período de faturamento termina nesta data; somente um seria salvo.";

// The page as its widgets: control arrays by index.
class FacilityPanel : public QObject {
 public:
  // The order matters: Build makes the widgets, the model sets its first state, and Mirror then
  // looks widgets up by index without checking that they exist. From there on, a user's action
  // goes to the model, and Mirror copies the model's result back to the widgets. The page is the
  // QObject parent and so deletes the panel; `state` is held by reference and must outlive it.
  FacilityPanel(QWidget* page, SetupUnitsState& state, FacilityPageFrame frame)
      : QObject(page), page_(page), state_(state), model_(state), frame_(std::move(frame)) {
    Build();
    model_.FacilityPanelCreate();
    Mirror();
  }

  // The functions capture `this`, so they may be called only while the page, and the panel with
  // it, exists.
  FacilityPageHooks Hooks() {
    FacilityPageHooks h;
    h.Insert = [this] { AddNew(); };
    h.Delete = [this] {
      model_.FacilityDelete();
      Mirror();
    };
    h.PanelRead = [this] { model_.FacilityPanelRead(); };
    // Checks the box given as `active`, if it is one of this page's, as losing the focus would.
    // The widgets are refreshed only when the model refuses the value.
    h.LeaveBox = [this](QWidget* active) {
      for (const auto& [index, box] : txt_) {
        if (box != active) continue;
        if (const std::optional<std::string> refusal = model_.FacilityPageFieldValidate(index)) {
          Mirror();
          if (frame_.Message) frame_.Message(*refusal);
        }
      }
    };
    h.MembersRenamed = [this](const std::vector<PropagatedMember>& members) {
      model_.MembersRenamed(members);
      Mirror();
    };
    h.Refused = [this](const SetupResult& r) {
      // The model moves to the refused field's place and returns its box index. Mirror comes next
      // so that the right tab and panel are visible before the box is given the focus; an index
      // without a box moves no focus.
      const std::int32_t field = model_.ShowRefusal(r.Facility, r.FacilityMember, r.FacilityBilling, r.FacilityField);
      Mirror();
      if (const auto it = txt_.find(field); it != txt_.end()) {
        it->second->setFocus();
        it->second->selectAll();
      }
    };
    return h;
  }

 protected:
  // Watches the boxes made by Box. The event is passed on to the base class rather than consumed,
  // so the box still handles it itself.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (auto* box = qobject_cast<QLineEdit*>(watched)) {
      const int index = box->property("facilityIndex").toInt();
      SelectWholeOnEntry(*box, *event);
      if (event->type() == QEvent::FocusOut) {
        // Hiding or disabling the focused box inside Mirror also takes its focus away. Without
        // this test the model would be asked to validate in the middle of the copying.
        if (!mirroring_) {
          const std::optional<std::string> refusal = model_.FacilityPageFieldValidate(index);
          Mirror();
          if (refusal && frame_.Message) frame_.Message(*refusal);
        }
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // Takes twips, but a negative width or height means the widget's own size hint, which is already
  // in pixels. The parent is set first: the hint then uses the page's font, and showing a widget
  // without a parent would open a window.
  template <class W>
  W* Place(W* w, QWidget* in, int left, int top, int width = -1, int height = -1) {
    w->setParent(in);
    const QSize hint = w->sizeHint();
    w->setGeometry(TwipsToPx(left), TwipsToPx(top), width < 0 ? hint.width() : TwipsToPx(width),
                   height < 0 ? hint.height() : TwipsToPx(height));
    w->show();
    return w;
  }

  QWidget* Panel(int index, QWidget* in, int left, int top, int width, int height, bool hidden) {
    auto* p = new QWidget;
    p->setObjectName(QStringLiteral("pic%1").arg(index));
    Place(p, in, left, top, width, height);
    // Place shows what it places, so hiding has to come after it.
    p->setVisible(!hidden);
    pic_[index] = p;
    return p;
  }

  QFrame* Shape(int index, QWidget* in, int left, int top, int width, int height) {
    auto* f = new QFrame;
    f->setObjectName(QStringLiteral("shp%1").arg(index));
    f->setFrameShape(QFrame::Box);
    f->setStyleSheet(QStringLiteral("QFrame { color: #a0a0a0; }"));
    // The frame is decoration drawn around other widgets and must not take their clicks.
    f->setAttribute(Qt::WA_TransparentForMouseEvents);
    return Place(f, in, left, top, width, height);
  }

  QLabel* Label(int index, QWidget* in, int left, int top, const char* caption, bool value = false) {
    auto* l = new QLabel(QString::fromUtf8(caption));
    l->setObjectName(QStringLiteral("lbl%1").arg(index));
    // Names typed by the user also end up in labels; plain text keeps any markup in them from
    // being interpreted.
    l->setTextFormat(Qt::PlainText);
    if (value) l->setStyleSheet(kValueStyle);
    lbl_[index] = l;
    return Place(l, in, left, top);
  }

  QLineEdit* Box(int index, QWidget* in, int left, int top, int width) {
    auto* b = new QLineEdit;
    b->setObjectName(QStringLiteral("txt%1").arg(index));
    // The event filter reads the index back from this property to tell the model which field lost
    // the focus.
    b->setProperty("facilityIndex", index);
    const FacilityField* field = FacilityFieldOf(index);
    // An index the field table does not know gets a limit of 50 characters.
    b->setMaxLength(field ? field->MaxLength : 50);
    if (field && field->TagText) {
      // Typed or pasted, "<" and ">" never reach a tagged text.
      b->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^<>]*")), b));
    }
    b->setStyleSheet(kBoxStyle);
    b->installEventFilter(this);
    // textEdited reports the user's edits and not setText, so Mirror's writes do not come back
    // here. Just the tree texts are refreshed while typing; the box itself is left alone, and its
    // cursor with it.
    connect(b, &QLineEdit::textEdited, this, [this, index](const QString& text) {
      if (mirroring_) return;
      model_.TextChanged(index, S(text));
      MirrorTexts();
    });
    txt_[index] = b;
    return Place(b, in, left, top, width, 300);
  }

  void Line(QWidget* in, int x1, int x2, int y) {
    auto* l = new QFrame;
    l->setFrameShape(QFrame::HLine);
    l->setStyleSheet(QStringLiteral("QFrame { color: #a0a0a0; }"));
    Place(l, in, x1, y, x2 - x1, 30);
  }

  // A toolbar of fixed small buttons, the units page's images.
  QWidget* Tools(int index, QWidget* in, int left, int top, int width,
                 const std::vector<std::pair<const char*, const char*>>& buttons) {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("tlb%1").arg(index));
    // The lookup below uses at(), which throws for a key missing here: a new kind of button needs
    // its glyph added first.
    const std::map<std::string, const char*> glyphs = {
        {"Insert", "+"}, {"Remove", "−"}, {"MoveDown", "↓"}, {"MoveUp", "↑"}};
    // The bar's width is shared out equally: 1020 twips for four buttons and 510 for two both come
    // to 255 each.
    const int step = TwipsToPx(width) / static_cast<int>(buttons.size());
    int x = 0;
    for (const auto& [key, tip] : buttons) {
      auto* a = new QAction(QString::fromUtf8(glyphs.at(key)), bar);
      a->setObjectName(QString::fromUtf8(key));
      a->setToolTip(QString::fromUtf8(tip));
      bar->addAction(a);
      auto* button = new QToolButton(bar);
      button->setDefaultAction(a);
      button->setAutoRaise(true);
      button->setGeometry(x, 0, step, TwipsToPx(330));
      x += step;
      const std::string k = key;
      connect(a, &QAction::triggered, this, [this, index, k] { ToolClick(index, k); });
      // Mirror enables the actions by their position, so the order of the buttons must match the
      // model's flags: Insert, Remove, MoveDown, MoveUp.
      tlb_[index].push_back(a);
    }
    return Place(bar, in, left, top, width, 330);
  }

  QTreeWidget* Tree(int index, QWidget* in, int left, int top, int width, int height) {
    auto* t = new QTreeWidget;
    t->setObjectName(QStringLiteral("tvw%1").arg(index));
    t->header()->hide();
    t->setColumnCount(1);
    connect(t, &QTreeWidget::currentItemChanged, this, [this, index](QTreeWidgetItem* item) {
      // Clearing the tree reports a null item, and a rebuild moves the current item; neither is a
      // choice of the user's.
      if (mirroring_ || !item) return;
      model_.FacilityPageNodeClick(index, S(item->data(0, kKeyRole).toString()));
      Mirror();
    });
    // Not held back by `mirroring_`, unlike the selection: a node expanded while the tree is being
    // filled needs its open icon too.
    connect(t, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { Expanded(item, true); });
    connect(t, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { Expanded(item, false); });
    tvw_[index] = t;
    return Place(t, in, left, top, width, height);
  }

  // Creates the widgets once, with the design's control numbers as indexes. The panels of tab n
  // are numbered from 2000 + 100 * n, which Mirror relies on to show the right one. Panels that
  // replace one another are given the same place, and most start hidden until Mirror picks one.
  void Build() {
    QWidget* p2 = page_;
    // The design's metrics: captions fit the places given in twips.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(8);
    p2->setFont(font);
    Tree(2000, p2, 150, 465, 3870, 6735);
    // Made after the tree it surrounds, so it is sent beneath it.
    Shape(2000, p2, 45, 180, 4005, 7050)->lower();
    Tools(2000, p2, 3000, 210, 1020,
          {{"Insert", "Inserir instalação"},
           {"Remove", "Remover instalação"},
           {"MoveDown", "Mover para baixo"},
           {"MoveUp", "Mover para cima"}});
    QWidget* help = Panel(2000, p2, 4170, 150, 7200, 7080, true);
    Shape(2001, help, 0, 0, 7200, 7080);
    auto* img = new QLabel;
    img->setObjectName(QStringLiteral("img2000"));
    img->setPixmap(TreeIcon("Facility").pixmap(32, 32));
    Place(img, help, 120, 120);
    QLabel* helpText = Label(2000, help, 510, 180,
                             "Instalações correspondem a associações de unidades que representam edificações "
                             "reais.\r\n\r\n");
    helpText->setWordWrap(true);
    helpText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Place sized the label by its hint; wrapped text needs the full width of the panel, so the
    // geometry is set again.
    helpText->setGeometry(TwipsToPx(510), TwipsToPx(180), TwipsToPx(6540), TwipsToPx(3000));

    QWidget* facility = Panel(2001, p2, 4170, 150, 7200, 7080, true);
    Label(2001, facility, 60, 60, "Instalação", true);
    tbs_ = new QTabBar;
    tbs_->setObjectName(QStringLiteral("tbs2000"));
    for (const char* caption : {"I&dentificação", "U&nidades", "&Faturamento"})
      tbs_->addTab(QString::fromUtf8(caption));
    Place(tbs_, facility, 0, 390, 7200, 330);
    auto* tabFrame = new QFrame;
    tabFrame->setFrameShape(QFrame::StyledPanel);
    // The frame starts at 690 twips and the tab bar ends at 720, so the frame goes underneath
    // where they overlap.
    Place(tabFrame, facility, 0, 690, 7200, 6390)->lower();
    // Connected after the tabs are added: the first tab becomes current at once, and the handler
    // would run Mirror on a half-built page.
    connect(tbs_, &QTabBar::currentChanged, this, [this](int tab) {
      if (mirroring_) return;
      // The bar counts from 0 and the model from 1: the second tab, at 1, becomes Tab 2 and shows
      // panel 2200.
      model_.Tab = tab + 1;
      Mirror();
    });

    QWidget* ident = Panel(2100, facility, 30, 720, 7125, 6330, false);
    const std::pair<const char*, int> idRows[] = {
        {"Identificação", 150}, {"Empresa", 690}, {"Usuário", 1020}, {"E-mail", 1350}, {"Telefone", 1680}};
    // Label and box share their offset: k = 1 gives label 2101 and box 2101 for "Empresa", the
    // label 60 twips lower, at 750, to line up with the box's text.
    for (int k = 0; k < 5; ++k) {
      Label(2100 + k, ident, 135, idRows[k].second + 60, idRows[k].first);
      Box(2100 + k, ident, 1200, idRows[k].second, 5820);
    }
    Line(ident, 135, 6975, 570);

    QWidget* units = Panel(2200, facility, 30, 720, 7125, 6330, true);
    Tree(2200, units, 135, 510, 6840, 3840);
    Tools(2200, units, 5955, 210, 1020,
          {{"Insert", "Inserir unidade ou agrupamento"},
           {"Remove", "Remover unidade ou agrupamento"},
           {"MoveDown", "Mover para baixo"},
           {"MoveUp", "Mover para cima"}});
    Line(units, 135, 6975, 4485);
    // This panel and the next two lie on the same spot under the members' tree: totals, group and
    // unit, of which Mirror shows at most one.
    QWidget* totals = Panel(2201, units, 0, 4605, 7125, 1725, true);
    Label(2200, totals, 135, 60, "Total de unidades da instalação");
    Label(2201, totals, 2700, 60, "", true);
    Label(2202, totals, 135, 390, "Área comum total das unidades");
    Label(2203, totals, 2700, 390, "", true);
    QWidget* group = Panel(2202, units, 0, 4605, 7125, 1725, true);
    Label(2204, group, 135, 60, "Id do agrupamento");
    Label(2205, group, 2700, 60, "", true);
    Label(2206, group, 135, 390, "Identificação do agrupamento");
    Box(2200, group, 2655, 330, 4275);
    QWidget* unit = Panel(2203, units, 0, 4605, 7125, 1725, true);
    Label(2207, unit, 135, 60, "Id da unidade");
    Label(2208, unit, 2700, 60, "", true);
    Label(2209, unit, 135, 390, "Identificação da unidade");
    Label(2210, unit, 2700, 390, "", true);
    Label(2211, unit, 135, 720, "Exibição na instalação");
    Box(2201, unit, 2655, 660, 4275);
    Label(2212, unit, 135, 1050, "Fração da área comum [%]");
    Box(2202, unit, 2655, 990, 1200);
    Label(2213, unit, 4020, 1050, "Total das unidades");
    Label(2214, unit, 5520, 1050, "100,000000%", true);
    Label(2215, unit, 135, 1380, "Tipo de faturamento");
    cbo_ = new QComboBox;
    cbo_->setObjectName(QStringLiteral("cbo2200"));
    // The position in this list is what the model receives and returns as the billing type, so the
    // order of the texts counts. They are added before the connection, as the first one changes
    // the current index.
    for (const char* item : kFacilityBillingTypeTexts) cbo_->addItem(QString::fromUtf8(item));
    Place(cbo_, unit, 2655, 1320, 4275, 315);
    connect(cbo_, &QComboBox::currentIndexChanged, this, [this](int position) {
      if (!mirroring_) model_.BillingTypeChanged(position);
    });

    QWidget* billing = Panel(2300, facility, 30, 720, 7125, 6330, true);
    Label(2300, billing, 135, 210, "Datas de faturamento");
    Tools(2300, billing, 6465, 210, 510, {{"Insert", "Inserir faturamento"}, {"Remove", "Remover faturamento"}});
    Shape(2300, billing, 135, 570, 1800, 5715);
    QWidget* holder = Panel(2301, billing, 150, 600, 1755, 5655, false);
    lst_ = new QListWidget;
    lst_->setObjectName(QStringLiteral("lst2300"));
    // The list is 15 twips larger than its holder on each side (1785 against 1755 wide), so its
    // own border is cut off and the shape around the holder serves as the border.
    Place(lst_, holder, -15, -15, 1785, 5685);
    connect(lst_, &QListWidget::currentRowChanged, this, [this](int row) {
      // Row -1 means no current row, as when the list is cleared, and is not a click.
      if (mirroring_ || row < 0) return;
      model_.FacilityPageListClick(row);
      Mirror();
    });
    Label(2301, billing, 2100, 660, "Período");
    Label(2302, billing, 2220, 990, "Início");
    Label(2303, billing, 4500, 930, "", true);
    const std::tuple<const char*, int, int> rows[] = {{"Término", 1260, 1590},
                                                      {"Descrição", 1590, 2475},
                                                      {"Consumo total [kWh]", 2370, 990},
                                                      {"Tarifa - valor [R$/kWh]", 2700, 990},
                                                      {"Tarifa - descrição", 3030, 2475},
                                                      {"Geração - valor [R$]", 3360, 990},
                                                      {"Geração - descrição", 3690, 2475},
                                                      {"Parcela adicional - valor [R$]", 4020, 990},
                                                      {"Parcela adicional - descrição", 4350, 2475}};
    for (int k = 0; k < 9; ++k) {
      const auto& [caption, top, width] = rows[k];
      // Label 2306 is the "Faturamento" heading, so the captions skip it: k = 1 gives 2305, k = 2
      // gives 2307 and k = 8 gives 2313. The boxes have no such gap and run from 2300 to 2308.
      const int label = k < 2 ? 2304 + k : 2305 + k;
      Label(label, billing, 2220, top + 60, caption);
      Box(2300 + k, billing, 4500, top, width);
      if (k == 1) Label(2306, billing, 2100, 2100, "Faturamento");
    }
    Label(2314, billing, 2100, 4860, "Opções de faturamento");
    chk_ = new QCheckBox(QStringLiteral("Faturamento da área comum"));
    chk_->setObjectName(QStringLiteral("chk2300"));
    Place(chk_, billing, 2220, 5190);
    connect(chk_, &QCheckBox::toggled, this, [this](bool on) {
      if (!mirroring_) model_.CommonAreaChanged(on);
    });
    for (int y : {570, 2010, 4770}) Line(billing, 2100, 6975, y);
  }

  // An expanded node takes its open image if it has one; otherwise, and when collapsed, it shows
  // the normal image.
  void Expanded(QTreeWidgetItem* item, bool expanded) {
    const std::string image = S(item->data(0, kKeyRole + 1).toString());
    const std::string open = S(item->data(0, kKeyRole + 2).toString());
    item->setIcon(0, TreeIcon(expanded && !open.empty() ? open : image));
  }

  // Shared by the toolbar's "Inserir" and the Insert hook, so both end with the focus in the new
  // name. A refusal shows its message and leaves the focus where it is.
  void AddNew() {
    if (const std::optional<std::string> refusal = model_.FacilityAddNew()) {
      if (frame_.Message) frame_.Message(*refusal);
      return Mirror();
    }
    Mirror();
    // The name ready to be typed over: the focus would otherwise stay on
    // "Inserir", whose blank makes another facility.
    FocusToTypeOver(*txt_[2100]);
  }

  // The three Insert buttons are handled here because they can be refused with a message or need a
  // dialog or the focus. The other buttons go straight to the model.
  void ToolClick(int index, const std::string& key) {
    if (index == 2000 && key == "Insert") return AddNew();
    if (index == 2200 && key == "Insert") return InsertMember();
    if (index == 2300 && key == "Insert") {
      if (const std::optional<std::string> refusal = model_.FacilityBillingAddNew()) {
        if (frame_.Message) frame_.Message(*refusal);
      }
      return Mirror();
    }
    model_.FacilityPageToolClick(index, key);
    Mirror();
  }

  // Works in two steps: the model first gives the candidates or a refusal, and the choice arrives
  // later, when the dialog's Unload calls the handler below. Nothing is added to the facility
  // before that.
  void InsertMember() {
    const FacilityPageModel::InsertChoice choice = model_.FacilityMemberInsert();
    if (!choice.Refusal.empty()) {
      if (frame_.Message) frame_.Message(choice.Refusal);
      return;
    }
    QWidget* window = page_->window();
    auto* dialog = new frmSetupAddFacilityUnit(window);
    dialog_ = dialog;
    connect(dialog, &frmSetupAddFacilityUnit::Unload, this, [this, dialog, window](bool cancel) {
      // The chosen item is read while the dialog still exists; on a cancel the model is told as
      // well.
      const std::optional<std::string> refusal = model_.AddMemberUnload(cancel, dialog->GetItem());
      dialog_ = nullptr;
      // The dialog is still emitting the signal here, so it is deleted only once control is back
      // in the event loop.
      dialog->deleteLater();
      // The window has to be enabled again before it is activated, and the page is refreshed
      // before a refusal is shown over it.
      window->setEnabled(true);
      window->activateWindow();
      Mirror();
      if (refusal && frame_.Message) frame_.Message(*refusal);
    });
    DisableOwnerUnder(window, dialog);
    dialog->ShowForm(window, choice.Candidates);
  }

  // The model's trees as the widgets'.
  void MirrorTree(int index, const SetupTree& tree, const std::string& selected, std::int32_t revision) {
    QTreeWidget* t = tvw_[index];
    // The nodes are rebuilt only when the model's revision has changed; otherwise the items stay,
    // with whatever the user has expanded, and just texts and selection are brought up to date.
    if (revisions_[index] != revision) {
      revisions_[index] = revision;
      t->clear();
      // Clearing the widget deletes its items, so the pointers kept by key must go with them.
      items_[index].clear();
      for (const std::string& root : tree.RootKeys()) AddItems(index, tree, root, nullptr);
    }
    SyncTexts(index, tree);
    // An unknown or empty selection finds a null entry here and leaves the current item as it is.
    if (QTreeWidgetItem* item = items_[index][selected]) {
      t->setCurrentItem(item);
      t->scrollToItem(item);
    }
  }

  // Adds the node and then, by recursion, its children. The key must exist in the tree, as the
  // node found is used without a check.
  void AddItems(int index, const SetupTree& tree, const std::string& key, QTreeWidgetItem* parent) {
    const SetupTree::Node* node = tree.Find(key);
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvw_[index]);
    item->setText(0, Q(node->Text));
    // The three roles hold the key, the normal image and the expanded image. They are set before
    // the item is expanded, since Expanded reads the images from them.
    item->setData(0, kKeyRole, Q(key));
    item->setData(0, kKeyRole + 1, Q(node->ImageKey));
    item->setData(0, kKeyRole + 2, Q(node->ExpandedImageKey));
    item->setIcon(0, TreeIcon(node->ImageKey));
    items_[index][key] = item;
    for (const std::string& child : node->Children) AddItems(index, tree, child, item);
    // Top-level items are opened whatever their node says.
    if (node->Expanded || !parent) item->setExpanded(true);
  }

  // Texts change without the nodes: the roots and the nodes selected.
  void SyncTexts(int index, const SetupTree& tree) {
    const auto sync = [&](const std::string& key) {
      const SetupTree::Node* node = tree.Find(key);
      QTreeWidgetItem* item = items_[index][key];
      // Written only when different, and skipped for keys without a node or an item.
      if (node && item && item->text(0) != Q(node->Text)) item->setText(0, Q(node->Text));
    };
    for (const std::string& root : tree.RootKeys()) sync(root);
    sync(index == 2000 ? model_.FacilitiesSelected : model_.MembersSelected);
    // The member being edited may not be the node selected, so it is brought up to date too. Its
    // number tells a unit from a group: 3 is "Unit-3", kFacilityGroupTag + 3 is "Group-3", and a
    // negative one is no member.
    if (index == 2200 && state().CurrentMemberSelection >= 0) {
      const std::int32_t m = state().CurrentMemberSelection;
      sync(m >= kFacilityGroupTag ? "Group-" + std::to_string(m - kFacilityGroupTag) : "Unit-" + std::to_string(m));
    }
  }

  const SetupUnitsState& state() const { return state_; }

  void MirrorTexts() {
    // The earlier value is put back rather than false, so a call from within a mirroring would not
    // end it early.
    const bool was = mirroring_;
    mirroring_ = true;
    SyncTexts(2000, model_.FacilitiesTree);
    SyncTexts(2200, model_.MembersTree);
    mirroring_ = was;
  }

  // Copies the model's whole state to the widgets. While it runs, `mirroring_` makes the widgets'
  // handlers ignore the signals these writes cause, which would otherwise go back to the model as
  // the user's edits; it also stops Mirror from entering itself.
  void Mirror() {
    if (mirroring_) return;
    mirroring_ = true;
    MirrorTree(2000, model_.FacilitiesTree, model_.FacilitiesSelected, model_.FacilitiesRevision);
    MirrorTree(2200, model_.MembersTree, model_.MembersSelected, model_.MembersRevision);
    pic_[2000]->setVisible(model_.MainPanel == 2000);
    pic_[2001]->setVisible(model_.MainPanel == 2001);
    // The model's panel numbers are not the widgets': 2002 is the totals in 2201, 2003 the unit in
    // 2203 and 2004 the group in 2202. With another number the three stay hidden.
    pic_[2201]->setVisible(model_.MemberPanel == 2002);
    pic_[2203]->setVisible(model_.MemberPanel == 2003);
    pic_[2202]->setVisible(model_.MemberPanel == 2004);
    if (tbs_->currentIndex() != model_.Tab - 1) tbs_->setCurrentIndex(model_.Tab - 1);
    for (int n = 1; n <= 3; ++n) pic_[2000 + 100 * n]->setVisible(model_.Tab == n);
    for (const auto& [index, box] : txt_) {
      const QString text = Q(model_.Texts[index]);
      // Setting the same text again would move the cursor and drop the selection, so equal texts
      // are left alone.
      if (box->text() != text) box->setText(text);
      box->setEnabled(!model_.DisabledTexts.count(index));
    }
    txt_[2300]->setStyleSheet(model_.DateMarked ? kMarkedBoxStyle : kBoxStyle);
    txt_[2300]->setToolTip(model_.DateMarked ? QString::fromUtf8(kDuplicateTip) : QString());
    for (const auto& [index, text] : model_.Labels) {
      // The model may have texts for labels this page does not hold; those are passed over.
      if (const auto it = lbl_.find(index); it != lbl_.end()) {
        it->second->setText(Q(text));
        // Place sized the label for its first caption, often an empty one, so it has to grow with
        // the new text.
        it->second->adjustSize();
      }
    }
    cbo_->setCurrentIndex(model_.BillingType);
    chk_->setChecked(model_.CommonArea);
    chk_->setEnabled(model_.CommonAreaEnabled);
    // Refilled only on a new revision; the current row is set below in either case, since it can
    // change while the entries stay.
    if (listRevision_ != model_.ListRevision) {
      listRevision_ = model_.ListRevision;
      lst_->clear();
      for (const FacilityPageModel::BillingItem& b : model_.BillingList) {
        auto* item = new QListWidgetItem(Q(b.Text), lst_);
        if (b.Duplicate) {
          item->setForeground(QColor(192, 0, 0));
          item->setToolTip(QString::fromUtf8(kDuplicateTip));
        }
      }
    }
    lst_->setCurrentRow(model_.BillingListIndex);
    lst_->setEnabled(model_.BillingListEnabled);
    for (int k = 0; k < 4; ++k) tlb_[2000][k]->setEnabled(model_.FacilityTools[k]);
    for (int k = 0; k < 4; ++k) tlb_[2200][k]->setEnabled(model_.MemberTools[k]);
    // Position 1 is the Remove button, whose tip the model words itself.
    tlb_[2200][1]->setToolTip(Q(model_.MemberRemoveTip));
    for (int k = 0; k < 2; ++k) tlb_[2300][k]->setEnabled(model_.BillingTools[k]);
    if (frame_.EnableDelete) frame_.EnableDelete(model_.DeleteEnabled);
    mirroring_ = false;
  }

  QWidget* page_;
  const SetupUnitsState& state_;
  FacilityPageModel model_;
  FacilityPageFrame frame_;
  bool mirroring_ = false;
  // These maps hold plain pointers for lookup by control index; the widgets belong to their Qt
  // parents.
  std::map<int, QWidget*> pic_;
  std::map<int, QLabel*> lbl_;
  std::map<int, QLineEdit*> txt_;
  std::map<int, QTreeWidget*> tvw_;
  std::map<int, std::vector<QAction*>> tlb_;
  std::map<int, std::map<std::string, QTreeWidgetItem*>> items_;
  // Starting at -1 makes the first Mirror fill both trees, as long as the model's revisions are
  // not negative; `listRevision_` does the same for the list.
  std::map<int, std::int32_t> revisions_{{2000, -1}, {2200, -1}};
  std::int32_t listRevision_ = -1;
  QTabBar* tbs_ = nullptr;
  QComboBox* cbo_ = nullptr;
  QCheckBox* chk_ = nullptr;
  QListWidget* lst_ = nullptr;
  QPointer<frmSetupAddFacilityUnit> dialog_;
};

}  // namespace

// The panel is not returned and needs no delete: the page owns it. The frame is copied into it,
// while the state is only referred to.
FacilityPageHooks FacilityPanelCreate(QWidget* page, SetupUnitsState& state, const FacilityPageFrame& frame) {
  auto* panel = new FacilityPanel(page, state, frame);
  return panel->Hooks();
}

}  // namespace vexor
