// The main window's status bar: the local connections' counters and the
// central server's state, with their pictures.
#include "app/ui/MdiFrmMain.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QStatusBar>

#include "app/shell/MainStatusBar.h"
#include "comm/ConnTotals.h"
#include "common/AppSettings.h"
#include "common/Timing.h"
#include "ui/Controls.h"
#include "ui/ShellPictures.h"

namespace vexor {

namespace {

// Pictures of the status bar: the server and operation pictures of the
// image list imlWebServices, and the fixed one of the local connections.
QPixmap StatusPicture(const QString& key) {
  // Every key but "Local" is looked up in the image list; the local picture is drawn below on a
  // transparent 16 by 16 pixmap.
  if (key != QLatin1String("Local")) return ImageListPicture("imlWebServices", key.toStdString());
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 64, 160));
  p.drawRoundedRect(1, 2, 14, 12, 3, 3);
  p.setBrush(Qt::white);
  p.drawRect(4, 6, 8, 2);
  return pm;
}

}  // namespace

// Creates the labels that the two update methods write to without a null check, so it has to run
// before StatusBarTick or any update.
void MdiFrmMain::BuildStatusBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("picStatusBar"));
  FillWhiteBackground(*bar);
  bar->setStyleSheet(
      QStringLiteral("#picStatusBar { border-top: 1px solid #E0E0E0; border-bottom: 1px solid #E0E0E0; }"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 1, 8, 1);
  row->setSpacing(6);
  const auto separator = [bar] {
    auto* line = new QFrame(bar);
    line->setFrameShape(QFrame::VLine);
    line->setStyleSheet(QStringLiteral("color: #C0C0C0;"));
    return line;
  };
  for (int i = 0; i < 3; ++i) {
    statusIcon_[static_cast<std::size_t>(i)] = new QLabel(bar);
    statusIcon_[static_cast<std::size_t>(i)]->setObjectName(QStringLiteral("imgStatusBarIcon%1").arg(i));
  }
  for (int i = 0; i < 2; ++i) {
    auto* f = new QLabel(bar);
    f->setObjectName(QStringLiteral("picStatusBarField%1").arg(i));
    f->setStyleSheet(QStringLiteral("color: black; background: white;"));
    f->setMinimumWidth(200);
    // The main window sees the events of both fields before the labels do; the object names set
    // above tell the two apart.
    f->installEventFilter(this);
    statusField_[static_cast<std::size_t>(i)] = f;
  }
  statusIcon_[0]->setPixmap(StatusPicture(QStringLiteral("Local")));
  row->addWidget(statusIcon_[0]);
  row->addWidget(statusField_[0], 1);
  row->addWidget(separator());
  row->addWidget(statusIcon_[1]);
  row->addWidget(statusIcon_[2]);
  row->addWidget(statusField_[1], 1);
  row->addWidget(separator());
  statusBar()->setSizeGripEnabled(false);
  statusBar()->addWidget(bar, 1);
  // Both calls need the finished labels. They give the fields their first text and the server side
  // its first pictures, without waiting for a tick.
  UpdateStatusBarLocalConnInfo({});
  UpdateStatusBarWebInfo();
}

// Flips the blink flag on each call and refreshes only when it turns true, so the texts are
// renewed on every second tick. The operation picture is shown on one tick and hidden on the next.
void MdiFrmMain::StatusBarTick() {
  statusBarBlink_ = !statusBarBlink_;
  if (statusBarBlink_) {
    if (!statusBarLocalFrozen_) UpdateStatusBarLocalConnInfo({});
    // Old operation and message are dropped only when no access is running and no client is left;
    // otherwise the text of an exchange under way would vanish.
    if (!webAccessRunning_ && xWebServices.ClientsCount() <= 0) {
      webOperation_ = 0;
      statusBarMessage_.clear();
      UpdateStatusBarWebInfo();
    }
  }
  statusIcon_[2]->setVisible(statusBarBlink_);
}

// An empty argument means the current totals and the time since localStatsStartMs_; any other text
// is shown as given.
void MdiFrmMain::UpdateStatusBarLocalConnInfo(const std::string& LocalConnInfo) {
  const QString text = QString::fromStdString(
      LocalConnInfo.empty()
          ? session::FormatLocalConnInfo(ConnRequestsTotal, ConnErrorsTotal, ElapsedMilliseconds() - localStatsStartMs_)
          : LocalConnInfo);
  // An unchanged text leaves the label alone, so fieldPaints_[0] counts real changes and not
  // calls.
  if (text == lastLocalConnInfo_) return;
  lastLocalConnInfo_ = text;
  statusField_[0]->setText(text);
  ++fieldPaints_[0];
}

// WebStatusFor chooses both pictures and the text from the state passed in; this method applies
// only what differs from the last call. Callers therefore set their fields first and call it
// afterwards.
void MdiFrmMain::UpdateStatusBarWebInfo() {
  const WebStatusView view = WebStatusFor({AppSettings.HTTPServerEnabled, webStatusMode_, webOperation_, countdownTag_,
                                           statusBarMessage_, webRequestsCount_, webErrorsCount_});
  const QString server = QString::fromStdString(view.Server);
  const QString operation = QString::fromStdString(view.Operation);
  const std::optional<std::string>& text = view.Text;
  if (server != lastServerIcon_) {
    lastServerIcon_ = server;
    statusIcon_[1]->setPixmap(StatusPicture(server));
  }
  if (operation != lastOperationIcon_) {
    lastOperationIcon_ = operation;
    // No operation gives a null pixmap, which clears the label instead of asking the image list
    // for an empty key.
    statusIcon_[2]->setPixmap(operation.isEmpty() ? QPixmap() : StatusPicture(operation));
  }
  // A view without text keeps what the field shows. webTextShown_ lets the very first text through
  // even if it equals the initial lastWebText_.
  if (text && (QString::fromStdString(*text) != lastWebText_ || !webTextShown_)) {
    lastWebText_ = QString::fromStdString(*text);
    webTextShown_ = true;
    statusField_[1]->setText(lastWebText_);
    ++fieldPaints_[1];
  }
}

}  // namespace vexor
