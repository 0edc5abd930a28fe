/*
 * Builds the export dialog and keeps three things in step: the format buttons, the destination
 * held in target_, and the label that shows it. Choosing a format or browsing changes target_
 * first and the label is refreshed from it. Export checks whether the destination may be replaced,
 * clears cancel_ and closes. Each way of closing ends in closeEvent, which emits Unload once with
 * cancel_, so the outcome must be settled before close() is called.
 */
#include "reports/ui/frmPanelReportsExport.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/SystemFolders.h"
#include "platform/TextMeasure.h"
#include "platform/modOffice.h"
#include "platform/moduleFileIO.h"
#include "reports/moduleReport.h"
#include "reports/ui/DialogTwips.h"
#include "reports/ui/HostFormTextMeter.h"
#include "ui/Controls.h"
#include "ui/IconAnimation.h"
#include "ui/MessagePresenter.h"
#include "ui/SaveFileDialog.h"
#include "ui/ScreenFit.h"

namespace vexor {

namespace {

constexpr int kExportClientWidth = 6450;
constexpr int kExportClientHeight = 4245;
constexpr int kLabelWidth = 5400;
constexpr int kLabelPoints = 9;
const char* const kExportFace = "Tahoma";

const char* const kNotReplaced =
    "O arquivo de destino não pôde ser atualizado. Por favor, certifique-se de que ele não esteja sendo utilizado por "
    "outro aplicativo.";

class Rule : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    p.drawLine(0, 0, width(), 0);
  }
};

// Takes twips for the ends and the height, but the widget is one pixel tall at any scale.
void AddRule(QWidget* parent, int x1, int x2, int y) {
  (new Rule(parent))->setGeometry(TwipsToPx(x1), TwipsToPx(y), TwipsToPx(x2 - x1), 1);
}

// The entries stand in the same order as the format buttons, because Browse converts between a
// format's index and a filter's position. Both lists must be changed together.
std::vector<std::string> SaveFilters() {
  const std::string& x = GetSpreadsheetExtension();
  const std::string& d = GetDocumentExtension();
  return {"Planilha do Microsoft Excel (*." + x + ")", "Documento do Microsoft Word (*." + d + ")",
          "Página web (*.htm)", "Arquivo texto separado por vírgulas (*.csv)", "Arquivo texto (*.txt)"};
}

}  // namespace

frmPanelReportsExport::frmPanelReportsExport(IMessagePresenter_& presenter, QWidget* parent)
    : QDialog(parent), presenter_(presenter) {
  setObjectName(QStringLiteral("frmPanelReportsExport"));
  setWindowTitle(QStringLiteral("Exportação de relatórios"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  setFont(DesignFont(kExportFace, 8));
  FillWhiteBackground(*this);

  auto* page = new QWidget(this);
  const struct {
    const char* text;
    int x, y;
  } sections[] = {{"Destino", 135, 150}, {"Formato", 135, 810}, {"Opções", 120, 2670}};
  for (const auto& s : sections) {
    auto* l = new QLabel(QString::fromUtf8(s.text), page);
    l->move(TwipsToPx(s.x), TwipsToPx(s.y));
    l->adjustSize();
  }
  AddRule(page, 135, 6315, 750);
  AddRule(page, 120, 6300, 2610);
  AddRule(page, 120, 6300, 3480);

  destinationLabel_ = new QLabel(QStringLiteral("<arquivo de destino>"), page);
  destinationLabel_->setObjectName(QStringLiteral("lblGeneral_1"));
  destinationLabel_->setFont(DesignFont(kExportFace, kLabelPoints));
  destinationLabel_->setStyleSheet(QStringLiteral("color: #006000;"));
  // The height comes from the font's metrics rather than from the design, so the text is not cut
  // off.
  destinationLabel_->setGeometry(TwipsToPx(300), TwipsToPx(450), TwipsToPx(kLabelWidth),
                                 QFontMetrics(destinationLabel_->font()).height());

  const std::string& x = GetSpreadsheetExtension();
  const std::string& d = GetDocumentExtension();
  const std::string captions[] = {"Planilha do Microsoft® Excel  (." + x + ")",
                                  "Documento do Microsoft® Word  (." + d + ")", "Página web  (.htm)",
                                  "Arquivo texto separado por vírgulas  (.csv)", "Arquivo texto  (.txt)"};
  for (int i = 0; i < 5; ++i) {
    auto* o = new QRadioButton(QString::fromStdString(captions[i]), page);
    o->setObjectName(QStringLiteral("optGeneral_%1").arg(i));
    // 195 twips are a few pixels short of this desktop's button; centred on the design's line.
    o->setGeometry(TwipsToPx(300), TwipsToPx(1110 + 300 * i) - 2, TwipsToPx(4500), TwipsToPx(195) + 4);
    // toggled fires for the button switched off as well as for the one switched on; only the
    // latter names the new format. It also fires for setChecked, so a selection made in code
    // reaches target_ too.
    connect(o, &QRadioButton::toggled, this, [this, i](bool on) {
      if (on) optGeneral_Click(i);
    });
    options_[static_cast<std::size_t>(i)] = o;
  }
  // This already runs optGeneral_Click(0) and through it RefreshLabel, so destinationLabel_ must
  // exist and the button must be connected by now.
  options_[0]->setChecked(true);
  open_ = new QCheckBox(QStringLiteral("Abrir arquivo"), page);
  open_->setObjectName(QStringLiteral("chkGeneral_0"));
  open_->setGeometry(TwipsToPx(300), TwipsToPx(2970) - 2, TwipsToPx(4500), TwipsToPx(195) + 4);
  open_->setChecked(true);

  const struct {
    const char* caption;
    QRect place;
  } buttons[] = {{"...", PxRect(5940, 360, 375, 315)},
                 {"&Exportar", PxRect(4380, 3720, 915, 375)},
                 {"&Cancelar", PxRect(5400, 3720, 915, 375)},
                 {"&Avançado", PxRect(5280, 2940, 915, 375)}};
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i] = new QPushButton(QString::fromUtf8(buttons[i].caption), page);
    buttons_[i]->setObjectName(QStringLiteral("cmdGeneral_%1").arg(i));
    buttons_[i]->setGeometry(buttons[i].place);
    // A QPushButton in a dialog is auto-default and would take over Enter when focused. With that
    // off, Enter stays with the default button set below.
    buttons_[i]->setAutoDefault(false);
  }
  buttons_[1]->setDefault(true);
  // It has no action.
  buttons_[3]->setEnabled(false);
  connect(buttons_[0], &QPushButton::clicked, this, &frmPanelReportsExport::Browse);
  connect(buttons_[1], &QPushButton::clicked, this, &frmPanelReportsExport::Export);
  connect(buttons_[2], &QPushButton::clicked, this, &QWidget::close);

  target_.SetBrowseFolder(ExportFolder());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
  FitFixedWindow(this, QSize(TwipsToPx(kExportClientWidth), TwipsToPx(kExportClientHeight)), page);
  animation_ = new IconAnimation(this);
}

// Checking a button that is already checked emits no toggled signal, so the label is refreshed
// explicitly. Otherwise it would keep the old name when the new destination has the same format as
// before.
void frmPanelReportsExport::LoadForm(const std::string& Destination, const ReportExportationOptions& Options) {
  target_.Load(Destination, Options.FormatCode);
  options_[target_.FormatIndex()]->setChecked(true);
  open_->setChecked(Options.OpenFile);
  RefreshLabel();
}

void frmPanelReportsExport::ShowForm(const std::string& Destination, const ReportExportationOptions& Options) {
  LoadForm(Destination, Options);
  const QRect area = AvailableScreenArea(this);
  // Half of the window plus its frame is taken off the centre, because width() and height() leave
  // the frame out. With a centre at 960, a width of 430 and a frame reserve of 16, the left edge
  // lands at 737.
  MoveOntoScreen(this, area.center() - QPoint((width() + kWindowFrameReserve.width()) / 2,
                                              (height() + kWindowFrameReserve.height()) / 2));
  // The result code is ignored: callers learn the outcome from Unload or Cancel().
  exec();
}

ReportExportationOptions frmPanelReportsExport::GetExportationOptions() const {
  return {target_.FormatCode(), open_->isChecked()};
}

void frmPanelReportsExport::optGeneral_Click(int index) {
  target_.SelectFormat(static_cast<std::size_t>(index));
  RefreshLabel();
}

void frmPanelReportsExport::Browse() {
  SaveDialogRequest request;
  request.InitialFolder = target_.BrowseFolder();
  request.FileName = target_.FileName();
  request.Filters = SaveFilters();
  // The entry of the format chosen, so that confirming keeps it.
  request.FilterIndex = static_cast<int>(target_.FormatIndex()) + 1;
  request.DefaultExtension = GetSpreadsheetExtension();
  const std::optional<SaveDialogAnswer> answer = ShowSaveDialog(this, request);
  // A dismissed file dialog leaves destination, format and label as they were.
  if (!answer) return;
  target_.TakeBrowsed(answer->FileName, answer->FilterIndex);
  // target_ has already taken the answer; checking its button brings the radio group in line. The
  // label is refreshed separately because the format may not have changed while the name did.
  options_[target_.FormatIndex()]->setChecked(true);
  RefreshLabel();
}

void frmPanelReportsExport::Export() {
  // The old file stays until the writer's complete file is renamed over it:
  // here it is only checked that the rename will be allowed.
  bool replaceable = true;
  // A folder of that name cannot be replaced by a file, so the user gets the error without being
  // asked about replacing it. A name that does not exist yet skips both branches and goes straight
  // on to closing.
  if (FolderExists(target_.FileName())) {
    replaceable = false;
  } else if (FileExists(target_.FileName())) {
    // Any answer but yes returns with the dialog still open, so another name can be chosen.
    if (presenter_.Show({kReplaceQuestion, MsgBoxStyle::YesNo | MsgBoxStyle::Exclamation, "Mondrel"}) != kAnswerYes)
      return;
    replaceable = CanReplaceFile(target_.FileName());
  }
  if (!replaceable) {
    presenter_.Show({kNotReplaced, MsgBoxStyle::OkOnly | MsgBoxStyle::Critical, "Mondrel"});
    return;
  }
  // Must precede close(), which runs closeEvent and emits Unload(cancel_) before it returns.
  cancel_ = false;
  close();
}

void frmPanelReportsExport::RefreshLabel() {
  // Measures with this dialog as host so that a long path is fitted to the label's 5400 twips.
  // Only the shown text is fitted; target_ keeps the full name.
  const HostFormTextMeter meter(*this);
  destinationLabel_->setText(QString::fromStdString(
      FitTextToWidth(meter, kExportFace, target_.FileName(), kLabelWidth, kLabelPoints, false, 0)));
}

// Sends Escape through closeEvent, so that it emits Unload like the other ways out.
void frmPanelReportsExport::reject() { close(); }

// The base handler is deliberately not called: QDialog's own calls reject(), which here calls
// close() again.
void frmPanelReportsExport::closeEvent(QCloseEvent* event) {
  event->accept();
  // unloaded_ is set before anything else happens, so a further close, even from a slot of Unload,
  // is accepted without a second signal. It is not reset, so one dialog object reports one
  // outcome.
  if (unloaded_) return;
  unloaded_ = true;
  // Hiding ends the modal loop started by exec(), but ShowForm returns only after the directly
  // connected slots of Unload have run.
  hide();
  Q_EMIT Unload(cancel_);
}

}  // namespace vexor
