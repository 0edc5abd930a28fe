/*
 * Lets the user choose a file, a period and options, then has the bound source write the export.
 * SetDataSource ties the panel to a source and its events; SetUp lays out the options that source
 * declares, and LoadPeriods fills the period box. Both wait for showEvent while the panel is
 * hidden, with setUp_ and periodsStale_ recording what is still owed. A change of period rebuilds
 * the file name in the model, which the text box then shows, while typing flows the other way.
 * Export checks period and destination, asks before replacing a file and calls the source with the
 * window disabled.
 */
#include "reports/ui/xPanelExportation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <exception>
#include <functional>

#include "platform/DesktopOpen.h"
#include "platform/TextMeasure.h"
#include "platform/WindowHelpers.h"
#include "platform/moduleFileIO.h"
#include "reports/ui/DialogTwips.h"
#include "reports/ui/PanelSourceEvents.h"
#include "reports/ui/PeriodListBox.h"
#include "ui/Controls.h"

namespace vexor {

namespace {

constexpr const char* kExportationFace = "MS Sans Serif";
constexpr double kPoints = 8.25;
const QColor kRuleColour(0xC0, 0xC0, 0xC0);
const QColor kExportationBoxText(0x40, 0x40, 0x40);

// The order is shared: the index of a caption is also that of its box, of its row in the model's
// layout and of its entry in the ticks handed to Options. Export reads entry 0 as the wish to open
// the file.
const char* const kBoxCaptions[] = {"Abrir arquivo", "Mesclar campos \"Data\" e \"Hora\"",
                                    "Exibir campos \"Início\" e \"Término\"", "Linearizar intervalos de integração",
                                    "Inserir intervalos de integração não registrados"};

QWidget* MakeRule(QWidget* parent, int y) {
  auto* rule = new QWidget(parent);
  // A plain child widget does not paint its palette's background by itself; without this the line
  // would not be seen.
  rule->setAutoFillBackground(true);
  QPalette pal = rule->palette();
  pal.setColor(QPalette::Window, kRuleColour);
  rule->setPalette(pal);
  rule->setGeometry(TwipsToPx(120), TwipsToPx(y), TwipsToPx(6170 - 120), 1);
  return rule;
}

// Both roles are set because, depending on the style, an editable box and a list-only box draw
// their text with different ones.
void DarkGreyText(QComboBox* box) {
  QPalette pal = box->palette();
  pal.setColor(QPalette::Text, kExportationBoxText);
  pal.setColor(QPalette::ButtonText, kExportationBoxText);
  box->setPalette(pal);
}

}  // namespace

xPanelExportation::xPanelExportation(QWidget* parent)
    : QWidget(parent),
      mEventHandler_([this](ObjectEventSource&, std::int32_t code, const EventArgs&) { OnSourceEvent(code); }) {
  setObjectName(QStringLiteral("xPanelExportation"));
  // Made even if another presenter is set later, so that SetMessagePresenter can fall back to it
  // when given null.
  ownMessages_ = std::make_unique<QtMessagePresenter>();
  ownMessages_->Owner = this;
  messages_ = ownMessages_.get();
  FillWhiteBackground(*this);
  setFont(DesignFont(kExportationFace, kPoints));
  // The panel keeps its design size whatever its host gives it.
  setFixedSize(TwipsToPx(12000), TwipsToPx(9000));

  // The index is the label's public number, not its slot: label 7 sits in slot 4, and lblGeneral
  // translates. Its y of 0 is a placeholder until SetUp places it.
  const struct {
    int index;
    const char* text;
    int x, y;
  } labels[] = {{0, "Exportação de Dados", 120, 150},
                {1, "Destino", 240, 885},
                {2, "Período", 240, 1725},
                {3, "Opções", 240, 2550},
                {7, "Intervalo de integração [hh:mm:ss]", 1230, 0}};
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    auto* l = new QLabel(QString::fromUtf8(labels[i].text), this);
    l->setObjectName(QStringLiteral("lblGeneral_%1").arg(labels[i].index));
    if (labels[i].index == 0) l->setFont(DesignFont(kExportationFace, kPoints, true));
    l->adjustSize();
    l->move(TwipsToPx(labels[i].x), TwipsToPx(labels[i].y));
    labels_[i] = l;
  }
  labels_[4]->hide();
  const int ruleY[] = {480, 1440, 2280, 5040};
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    rules_[i] = MakeRule(this, ruleY[i]);
    rules_[i]->setObjectName(QStringLiteral("linGeneral_%1").arg(i));
  }

  txtGeneral_ = new QLineEdit(this);
  txtGeneral_->setObjectName(QStringLiteral("txtGeneral"));
  txtGeneral_->setGeometry(TwipsToPx(960), TwipsToPx(840), TwipsToPx(4680), TwipsToPx(315));
  // Also fires when ShowFileName sets the text, which then hands the model the name it has just
  // supplied.
  connect(txtGeneral_, &QLineEdit::textChanged, this,
          [this](const QString& text) { model_.SetFileName(text.toStdString()); });
  txtGeneral_->installEventFilter(this);

  auto* period = new PeriodListBox(this);
  // PeriodsChanged leaves a box in use alone and marks it stale; the reload then happens here,
  // just before the list opens.
  period->beforePopup = [this] {
    if (periodsStale_) LoadPeriods();
  };
  cboPeriod_ = period;
  cboPeriod_->setObjectName(QStringLiteral("cboGeneral_0"));
  // Must come before the lineEdit() calls below, as a combo box has no line edit until it is
  // editable.
  cboPeriod_->setEditable(true);
  cboPeriod_->setInsertPolicy(QComboBox::NoInsert);
  cboPeriod_->setGeometry(TwipsToPx(960), TwipsToPx(1680), TwipsToPx(3800), TwipsToPx(315));
  DarkGreyText(cboPeriod_);
  cboPeriod_->setEnabled(false);
  cboPeriod_->installEventFilter(this);
  // Focus and keys of an editable combo box can arrive at the box or at its inner line edit, so
  // both are watched.
  cboPeriod_->lineEdit()->installEventFilter(this);
  // Typing and picking from the list give different signals. Both may fire for one choice, which
  // does no harm because PeriodChanged works from the current text each time.
  connect(cboPeriod_, &QComboBox::editTextChanged, this, [this] { PeriodChanged(); });
  connect(cboPeriod_, &QComboBox::currentIndexChanged, this, [this] { PeriodChanged(); });

  cboInterval_ = new QComboBox(this);
  cboInterval_->setObjectName(QStringLiteral("cboGeneral_1"));
  cboInterval_->setGeometry(TwipsToPx(3780), 0, TwipsToPx(1200), TwipsToPx(315));
  DarkGreyText(cboInterval_);
  cboInterval_->hide();

  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    boxes_[i] = new QCheckBox(QString::fromUtf8(kBoxCaptions[i]), this);
    boxes_[i]->setObjectName(QStringLiteral("chkGeneral_%1").arg(i));
    // The height on the panel is left at 0 and the box hidden; SetUp moves and shows the ones the
    // source declares.
    boxes_[i]->setGeometry(TwipsToPx(960), 0, TwipsToPx(3990), TwipsToPx(255));
    boxes_[i]->hide();
  }

  buttons_[0] = new QPushButton(QStringLiteral("..."), this);
  buttons_[0]->setGeometry(TwipsToPx(5640), TwipsToPx(825), TwipsToPx(400), TwipsToPx(315));
  buttons_[1] = new QPushButton(QStringLiteral("&Exportar"), this);
  buttons_[1]->setGeometry(TwipsToPx(4950), 0, TwipsToPx(1095), TwipsToPx(375));
  buttons_[1]->setEnabled(false);
  buttons_[1]->setDefault(true);
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setObjectName(QStringLiteral("cmdGeneral_%1").arg(i));
    buttons_[i]->setAutoDefault(false);
  }
  connect(buttons_[0], &QPushButton::clicked, this, &xPanelExportation::Browse);
  connect(buttons_[1], &QPushButton::clicked, this, &xPanelExportation::Export);
}

// The child widgets live longer than this object's members, since QWidget's destructor deletes
// them afterwards. The hooks that lead back here are therefore taken off first, and Unbind keeps
// the source from calling a handler that is gone. The cast holds because the constructor always
// makes the period box a PeriodListBox.
xPanelExportation::~xPanelExportation() {
  static_cast<PeriodListBox*>(cboPeriod_)->beforePopup = {};
  txtGeneral_->removeEventFilter(this);
  cboPeriod_->removeEventFilter(this);
  cboPeriod_->lineEdit()->removeEventFilter(this);
  Unbind();
}

// The presenter passed in is not owned; null brings back the panel's own.
void xPanelExportation::SetMessagePresenter(IMessagePresenter_* messages) {
  messages_ = messages != nullptr ? messages : ownMessages_.get();
}

QLabel* xPanelExportation::lblGeneral(int index) const {
  switch (index) {
    case 0:
    case 1:
    case 2:
    case 3: return labels_[static_cast<std::size_t>(index)];
    case 7: return labels_[4];
    default: return nullptr;
  }
}

// Binding ----------------------------------------------------------------

void xPanelExportation::Unbind() {
  // The source is not owned, so it is left alive and only loses the handler. Calling this while
  // unbound does nothing.
  if (source_ != nullptr) source_->EventHandlerRemove(mEventHandler_, ExportationEventGroup);
  source_ = nullptr;
}

// The old source is always let go first, so the handler is not left on two sources. A new id calls
// for a full set-up, the same id for fresh periods only; when the panel is hidden, either is put
// off until showEvent. Passing null keeps the remembered id, so that binding the same unit again
// later does not reset the options.
void xPanelExportation::SetDataSource(IExportation_* source) {
  Unbind();
  source_ = source;
  if (source_ == nullptr) return;
  source_->EventHandlerAdd(mEventHandler_, ExportationEventGroup);
  const std::string id = source_->Id();
  // sourceIdSet_ makes the first source count as new whatever its id is.
  if (!sourceIdSet_ || id != sourceId_) {
    sourceId_ = id;
    sourceIdSet_ = true;
    if (!isVisible()) {
      setUp_ = false;
      periodsStale_ = true;
      return;
    }
    SetUp();
    // The periods and the file name shown are another source's: an export
    // now would name this source's file after that one.
    LoadPeriods();
    return;
  } else if (!isVisible()) {
    // Unbound, the panel heard none of the events of its source (a reload
    // binds the new unit's source only when its page is next shown).
    periodsStale_ = true;
    return;
  }
  PeriodsChanged();
}

// An enabled period box means periods were loaded and the user may be working with them. A
// disabled one has nothing to lose and is filled at once.
void xPanelExportation::PeriodsChanged() {
  // A period box in use is not refilled under the user: it reloads when next opened.
  if (!cboPeriod_->isEnabled())
    LoadPeriods();
  else
    periodsStale_ = true;
}

void xPanelExportation::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The set-up comes first because it gives the model the source's id before LoadPeriods has the
  // file name rebuilt. With no source bound setUp_ stays false, so the next showing tries again.
  if (!setUp_) SetUp();
  if (periodsStale_) LoadPeriods();
}

// The first action refreshes the periods, the second drops the source. After that source_ is null,
// which LoadPeriods, SetUp and Export each test before using it.
void xPanelExportation::OnSourceEvent(std::int32_t code) {
  DispatchPanelSourceEvent(
      code, [this] { PeriodsChanged(); }, [this] { Unbind(); });
}

void xPanelExportation::SetUp() {
  if (source_ == nullptr) return;
  setUp_ = true;
  model_.SetId(source_->Id());
  const std::vector<std::int32_t> intervals = source_->GetIntervals();
  // Kept in a member because Export needs the same declaration later to read the interval and the
  // options.
  declared_ = source_->GetExportationOptions();

  // Rows of a source bound before that this one does not declare go away:
  // a box shown would offer an option the source never receives.
  const ExportationPanelModel::Layout layout = ExportationPanelModel::LayOut(declared_);
  for (std::size_t row = 0; row < boxes_.size(); ++row) {
    const ExportationPanelModel::RowPlace& place = layout.Rows[row];
    if (place.Visible) {
      boxes_[row]->move(TwipsToPx(960), TwipsToPx(place.Top));
      // Every declared option starts ticked, so ticks the user removed for an earlier source do
      // not carry over.
      boxes_[row]->setChecked(true);
    }
    boxes_[row]->setVisible(place.Visible);
  }
  const ExportationPanelModel::RowPlace& interval = layout.Rows[ExportationPanelModel::kIntervalRow];
  // The interval row has a label and a list instead of a check box, and the model gives the list a
  // top of its own.
  if (interval.Visible) {
    labels_[4]->move(TwipsToPx(1230), TwipsToPx(interval.Top));
    cboInterval_->move(TwipsToPx(3780), TwipsToPx(layout.IntervalListTop));
  }
  labels_[4]->setVisible(interval.Visible);
  cboInterval_->setVisible(interval.Visible);

  if (cboInterval_->count() != static_cast<int>(intervals.size())) {
    cboInterval_->clear();
    // The number goes along as the item's data, which Export reads back with currentData; the text
    // is for display.
    for (std::int32_t minutes : intervals)
      cboInterval_->addItem(Q(ExportationPanelModel::IntervalText(minutes)), minutes);
    cboInterval_->setCurrentIndex(0);
  }

  rules_[3]->move(TwipsToPx(120), TwipsToPx(layout.RuleY));
  buttons_[1]->move(TwipsToPx(4950), TwipsToPx(layout.ExportTop));
  model_.SetUp();
}

// Periods and the file name ------------------------------------------------

void xPanelExportation::LoadPeriods() {
  // Cleared first, so that a change reported while the periods are being read marks them stale
  // again.
  periodsStale_ = false;
  if (source_ == nullptr) return;
  const std::vector<ReportPeriod> periods = source_->GetPeriodDates(0);
  cboPeriod_->clear();
  if (periods.empty()) {
    // The button is disabled together with the box, and Export tests it, so Enter cannot start an
    // export without a period either.
    cboPeriod_->setEnabled(false);
    buttons_[1]->setEnabled(false);
    return;
  }
  cboPeriod_->setEnabled(true);
  for (const ReportPeriod& p : periods)
    cboPeriod_->addItem(Q(ExportationPanelModel::PeriodText(p.StartDate, p.EndDate)));
  // Picks the last period in the source's order: with three periods, index 2. The signals sent
  // during the refill rebuild the file name along the way, and it ends up matching this entry.
  cboPeriod_->setCurrentIndex(cboPeriod_->count() - 1);
  buttons_[1]->setEnabled(true);
}

void xPanelExportation::PeriodChanged() {
  model_.RebuildFileName(cboPeriod_->currentText().toStdString());
  ShowFileName();
}

void xPanelExportation::ShowFileName() {
  txtGeneral_->setText(Q(model_.FileName()));
  // The box holds the name only: where it goes is one hover away.
  txtGeneral_->setToolTip(Q(model_.Destination()));
}

void xPanelExportation::LeavePeriodBox() {
  const std::optional<std::string> text =
      ExportationPanelModel::LeftPeriodText(cboPeriod_->currentText().toStdString());
  // Without a value the text stays as typed. Setting it raises editTextChanged, so the file name
  // follows the corrected period.
  if (text) cboPeriod_->setEditText(Q(*text));
}

void xPanelExportation::LeaveFileNameBox() {
  const bool moved = model_.TakeTypedPath(cboPeriod_->currentText().toStdString());
  // CompleteExtension stands on the left so that it runs in every case; after a true moved, the ||
  // would skip it and the name could stay without an extension.
  if (model_.CompleteExtension() || moved) ShowFileName();
  // Repeated outside ShowFileName because the typed name may have changed the destination even
  // when the box's text needs no correction.
  txtGeneral_->setToolTip(Q(model_.Destination()));
}

void xPanelExportation::Browse() {
  const std::optional<SaveDialogAnswer> answer = ShowSaveDialog(this, model_.SaveRequest());
  // A cancelled dialog leaves the name and the destination as they were.
  if (!answer) return;
  model_.TakeBrowsed(*answer);
  ShowFileName();
}

// Exporting ----------------------------------------------------------------

void xPanelExportation::Tell(const std::string& text) { messages_->Show({text, MsgBoxStyle::Critical, "Mondrel"}); }

void xPanelExportation::Export() {
  // A child of a disabled window counts as disabled, so this also turns away a second export while
  // CallExport has the window disabled.
  if (source_ == nullptr || !buttons_[1]->isEnabled()) return;
  // Enter starts an export without the focus leaving the box, so the clean-up normally done on
  // leaving it is done here.
  if (cboPeriod_->hasFocus() || cboPeriod_->lineEdit()->hasFocus()) LeavePeriodBox();
  const std::string shown = cboPeriod_->currentText().toStdString();
  const std::optional<ExportationPanelModel::Period> period = ExportationPanelModel::ReadPeriod(shown);
  if (!period) {
    Tell(ExportationPanelModel::UnreadablePeriodMessage(shown));
    return;
  }
  // A name confirmed with Enter or chosen in the Save dialog may still lack
  // an extension the writers know: the filter's is added before the type is
  // taken from it.
  LeaveFileNameBox();
  // Read after the extension was completed, since the type comes from it; a name that gives no
  // type is written as a spreadsheet.
  const std::int32_t fileType = model_.FileType().value_or(ExportationFileType::Spreadsheet);
  const std::string destination = model_.Destination();
  // Said before the source is asked: its own failure could only blame a
  // file in use.
  if (const std::string problem = model_.DestinationProblem(); !problem.empty()) {
    Tell(problem);
    return;
  }
  if (FileExists(destination) &&
      messages_->Show({kReplaceQuestion, MsgBoxStyle::YesNo | MsgBoxStyle::Exclamation, "Mondrel"}) != kAnswerYes)
    return;
  // The question let events run: the source may have gone meanwhile.
  if (source_ == nullptr) return;
  std::array<bool, 5> ticked{};
  for (std::size_t i = 0; i < boxes_.size(); ++i) ticked[i] = boxes_[i]->isChecked();
  // An interval is read only when the source declares that option; otherwise 0 is passed, whatever
  // the hidden list holds.
  const std::int32_t minutes = (declared_ & ExportationOption::Interval) != 0 ? cboInterval_->currentData().toInt() : 0;
  const ExportationOptions options = ExportationPanelModel::Options(declared_, ticked, minutes, period->EmptyDatabase);
  const bool open = (declared_ & ExportationOption::OpenFile) != 0 && ticked[0];

  std::string error;
  const std::int32_t status = CallExport(fileType, *period, options, error);
  // On success, error is not a failure but a remark on the written file, so it gets an exclamation
  // and not the critical box of Tell.
  if (status == ExportationStatus::Written) {
    // What the file was written without (days a loss took), said once it is written.
    if (!error.empty()) messages_->Show({error, MsgBoxStyle::Exclamation, "Mondrel"});
    // The program is looked up only when opening was asked for. A failure here brings a message of
    // its own and does not undo the export, which has already succeeded.
    if (open &&
        !FindProgramForExtension(
            destination,
            fileType == ExportationFileType::Text ? std::string(".txt") : "." + model_.SpreadsheetExtension(), false))
      messages_->Show({FileNotOpenedMessage(destination), MsgBoxStyle::Exclamation, "Mondrel"});
    return;
  }
  Tell(ExportationPanelModel::StatusMessage(status, error));
}

std::int32_t xPanelExportation::CallExport(std::int32_t fileType, const ExportationPanelModel::Period& period,
                                           const ExportationOptions& options, std::string& error) {
  // The main window and the cursor come back on every way out, before any
  // message: a box owned by a disabled window could not be answered.
  const QPointer<QWidget> main = window();
  main->setEnabled(false);
  SetWindowWaitCursor(main->windowHandle(), 1);
  // Declared after the window is disabled and before the call, so its destructor undoes both on a
  // return or an exception. It refers to the QPointer, which turns null if the window is destroyed
  // during the export, and then leaves the window alone.
  struct Restore {
    const QPointer<QWidget>& main;
    ~Restore() {
      SetWindowWaitCursor(main ? main->windowHandle() : nullptr, 0);
      if (main) main->setEnabled(true);
    }
  } restore{main};
  // Qt does not support exceptions passing through its event handling, from which Export is
  // called, so they end here as text in error and the status Failed.
  try {
    return source_->Export(model_.Destination(), fileType, period.StartDate, period.EndDate, options, error);
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "Falha desconhecida.";
  }
  return ExportationStatus::Failed;
}

// Keys and focus -----------------------------------------------------------

bool xPanelExportation::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    // The drop-down list and a message box take the focus without the box
    // being left.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Only a real departure counts: tidying the period text while its list opens would change it
    // under the user.
    const bool left = reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
    if (left && watched == txtGeneral_) {
      LeaveFileNameBox();
    } else if (left && (watched == cboPeriod_ || watched == cboPeriod_->lineEdit())) {
      LeavePeriodBox();
    }
  } else if (event->type() == QEvent::KeyPress && (watched == txtGeneral_ || watched == cboPeriod_->lineEdit())) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Enter presses the default button, without leaving the box.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      Export();
      // Taken as handled here; passed on, the same key could reach keyPressEvent and start a
      // second export.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Takes Enter when a child other than the two text boxes has the focus and leaves the key
// unhandled. The panel is not a QDialog, so the default button would not be pressed for it by
// itself.
void xPanelExportation::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Export();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace vexor
