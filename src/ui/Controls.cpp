/*
 * Draws the small custom controls and holds the colour and text-selection helpers they and other
 * windows use. Setters of the progress bar and the hyperlink store a value and then call Redraw,
 * which renders the bar into an image or fits the link to its caption; paintEvent later puts the
 * result on screen. The progress window wraps one bar and is shared through a single guarded
 * pointer. Its label and percentage updates run the event loop briefly, so they belong on the GUI
 * thread.
 */
#include "ui/Controls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <cmath>

#include "platform/TextMeasure.h"

namespace vexor {

QColor ColorFromLong(std::uint32_t value) {
  // The marker has to be tested before unpacking, since its low bytes would otherwise be read as
  // an ordinary colour.
  if (value == kButtonFace) return QApplication::palette().color(QPalette::Button);
  // Red sits in the lowest byte: 0xFF0000 gives red 0, green 0 and blue 255, the blue of the link
  // text below.
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

QColor ColorFromBgr(std::int32_t value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

void FocusToTypeOver(QLineEdit& box) {
  box.setFocus(Qt::OtherFocusReason);
  box.selectAll();
  box.setProperty("selectOnClick", true);
}

void SelectWholeOnEntry(QLineEdit& box, const QEvent& event) {
  QLineEdit* const e = &box;
  switch (event.type()) {
    // Queued rather than done at once: the box handles this same event after the filter and may
    // set its own cursor and selection. With the box as context, the call is dropped if the box is
    // destroyed first.
    case QEvent::FocusIn: QTimer::singleShot(0, e, [e] { e->selectAll(); }); break;
    case QEvent::MouseButtonPress:
      if (!box.property("selectOnClick").toBool()) break;
      // Cleared by the first click, so the second one places the cursor as usual.
      box.setProperty("selectOnClick", false);
      QTimer::singleShot(0, e, [e] { e->selectAll(); });
      break;
    case QEvent::KeyPress:
    case QEvent::FocusOut: box.setProperty("selectOnClick", false); break;
    default: break;
  }
}

void FillWhiteBackground(QWidget& widget) {
  widget.setAutoFillBackground(true);
  QPalette pal = widget.palette();
  pal.setColor(QPalette::Window, Qt::white);
  widget.setPalette(pal);
}

// ---- xProgressBar

xProgressBar::xProgressBar(QWidget* parent) : QWidget(parent) {
  resize(1800 / kTwipsPerPixel, 240 / kTwipsPerPixel);
  Redraw();
}

void xProgressBar::Appearance(std::int32_t v) {
  appearance_ = v;
  Redraw();
}
void xProgressBar::BackColor(std::uint32_t v) {
  backColor_ = v;
  Redraw();
}
void xProgressBar::BarColor(std::uint32_t v) {
  barColor_ = v;
  Redraw();
}
void xProgressBar::ShowText(bool v) {
  showText_ = v;
  Redraw();
}
void xProgressBar::Text(const std::string& v) {
  text_ = v;
  Redraw();
}
void xProgressBar::Value(float v) {
  // Written as a negated test because every comparison with NaN is false, so NaN also lands here
  // and becomes 0.
  if (!(v >= 0)) v = 0;
  if (v > 100) v = 100;
  value_ = v;
  Redraw();
}

// A key left out comes back as the default given in ReadProperties, so a default changed here has
// to change there and in the field's initial value too.
void xProgressBar::WriteProperties(QVariantMap& bag) const {
  bag.clear();
  if (appearance_ != 1) bag[QStringLiteral("Appearance")] = appearance_;
  if (backColor_ != kButtonFace) bag[QStringLiteral("BackColor")] = backColor_;
  if (barColor_ != 0) bag[QStringLiteral("BarColor")] = barColor_;
  if (showText_) bag[QStringLiteral("ShowText")] = showText_;
  if (!text_.empty()) bag[QStringLiteral("Text")] = QString::fromStdString(text_);
  if (value_ != 0) bag[QStringLiteral("Value")] = value_;
}

void xProgressBar::ReadProperties(const QVariantMap& bag) {
  // Fields are written directly instead of through the setters, so the picture is rendered once,
  // at the end.
  appearance_ = bag.value(QStringLiteral("Appearance"), 1).toInt();
  backColor_ = bag.value(QStringLiteral("BackColor"), kButtonFace).toUInt();
  barColor_ = bag.value(QStringLiteral("BarColor"), 0).toUInt();
  showText_ = bag.value(QStringLiteral("ShowText"), false).toBool();
  text_ = bag.value(QStringLiteral("Text")).toString().toStdString();
  const float v = bag.value(QStringLiteral("Value"), 0.0f).toFloat();
  value_ = (v >= 0 && v <= 100) ? v : 0;
  Redraw();
}

std::string xProgressBar::ShownText() const {
  if (showText_) return text_;
  return std::to_string(static_cast<int>(std::floor(value_))) + "%";
}

void xProgressBar::Redraw() {
  // A painter cannot work on an image without pixels, so an empty widget still gets one of 1 by 1.
  const QSize size = this->size().isEmpty() ? QSize(1, 1) : this->size();
  picture_ = QImage(size, QImage::Format_RGB32);
  QPainter p(&picture_);
  p.fillRect(picture_.rect(), ColorFromLong(backColor_));
  const QColor bar = ColorFromLong(barColor_);
  p.setPen(bar);
  p.setFont(font());
  const QString text = QString::fromStdString(ShownText());
  const QFontMetrics fm(font());
  const int tw = fm.horizontalAdvance(text);
  const int th = fm.height();
  const int x = (size.width() - tw) / 2;
  // With the border the text sits 2 pixels higher: for a height of 30 and a text height of 14, y
  // is (30 - 14 - 4) / 2 = 6, against 8 without it.
  const int y = appearance_ == 1 ? (size.height() - th - 60 / kTwipsPerPixel) / 2 : (size.height() - th) / 2;
  p.drawText(QRect(x, y, tw, th), Qt::AlignLeft | Qt::AlignTop, text);
  if (value_ > 0) {
    // Each covered pixel becomes the inverted bar colour XOR what is already there, so the text
    // must be drawn first. On a white background the covered part takes the bar colour, and text
    // drawn in that colour turns white, which keeps it readable on both sides of the bar's edge.
    p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    // At a width of 120 pixels, a value of 50 fills 60.
    p.fillRect(QRect(0, 0, static_cast<int>(std::lround(size.width() * value_ / 100.0)), size.height()), bar);
  }
  p.end();
  update();
}

void xProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, picture_);
  // Dark lines at the top and left with light ones at the bottom and right make the bar look
  // sunken. They are drawn over the picture, so the XOR never touches them.
  if (appearance_ == 1) {
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(0, 0, width() - 1, 0);
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
    p.drawLine(width() - 1, 0, width() - 1, height() - 1);
  }
}

void xProgressBar::resizeEvent(QResizeEvent*) {
  if (resizing_) return;
  resizing_ = true;
  Redraw();
  resizing_ = false;
}

// ---- frmProgress

frmProgress::frmProgress(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), label_(new QLabel(this)), bar_(new xProgressBar(this)) {
  setFixedSize(4110 / kTwipsPerPixel, 810 / kTwipsPerPixel);
  FillWhiteBackground(*this);
  label_->move(8, 6);
  bar_->Appearance(0);
  bar_->BackColor(0xFFFFFF);
  bar_->setGeometry(9, 30, 3840 / kTwipsPerPixel, 225 / kTwipsPerPixel);
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
}

QString frmProgress::Caption() const { return label_->text(); }

void frmProgress::Label(const std::string& text) {
  label_->setText(QString::fromStdString(text));
  label_->adjustSize();
  // Lets the new text be painted while the caller is still busy. Key presses and clicks stay
  // queued, but timers and other events can run inside this call.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void frmProgress::Progress(std::int32_t percent) {
  bar_->Value(static_cast<float>(percent));
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void frmProgress::ShowForm(QWidget* owner) {
  if (owner != owner_) {
    owner_ = owner;
    if (owner != nullptr) {
      // The flags are passed again because setParent with a parent alone would turn the tool
      // window into an embedded child. Reparenting also hides the window, so show() has to follow.
      setParent(owner, windowFlags());
    }
  }
  bar_->Value(0);
  show();
  // Paints at once instead of waiting for the event loop, which a busy caller may not reach soon.
  repaint();
}

void frmProgress::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape) return QWidget::keyPressEvent(event);
  bool cancel = false;
  // The answer is read as soon as the signal returns, so a receiver that wants to cancel must be
  // connected directly, not queued.
  Q_EMIT Unload(cancel);
  if (!cancel) hide();
}

void frmProgress::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(QColor(0xC0, 0xC0, 0xC0));
  // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and height,
  // hence the reduced right and bottom.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.drawRect(bar_->geometry().adjusted(-1, -1, 0, 0));
}

namespace {
// The window becomes the child of the owner it is shown over and goes with
// it; the guard then reads null and the next use makes a new one.
QPointer<frmProgress>& ProgressInstance() {
  static QPointer<frmProgress> instance;
  return instance;
}
}  // namespace

frmProgress& ProgressWindow() {
  QPointer<frmProgress>& p = ProgressInstance();
  if (p.isNull()) p = new frmProgress;
  return *p;
}

void UnloadProgressWindow() {
  QPointer<frmProgress>& p = ProgressInstance();
  // References obtained from ProgressWindow() end here; call it again for a new window. With no
  // window made, this deletes null and does nothing.
  delete p.data();
  p = nullptr;
}

// ---- xHyperlink

namespace {
QPixmap LinkPicture() {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QColor(0, 0, 0xC0));
  p.setBrush(QColor(0xE0, 0xE8, 0xFF));
  p.drawEllipse(2, 2, 11, 11);
  p.drawLine(7, 4, 7, 11);
  p.drawLine(4, 7, 11, 7);
  return pm;
}
}  // namespace

xHyperlink::xHyperlink(QWidget* parent) : QWidget(parent), stored_(LinkPicture()) {
  setCursor(Qt::PointingHandCursor);
  setFont(LinkFont());
  Redraw();
}

QFont xHyperlink::LinkFont() {
  QFont f = DesignFont("MS Sans Serif", 8.25);
  f.setUnderline(true);
  return f;
}

void xHyperlink::Caption(const std::string& v) {
  caption_ = v;
  Redraw();
}
void xHyperlink::ShowIcon(bool v) {
  showIcon_ = v;
  Redraw();
}
void xHyperlink::BackColor(std::uint32_t v) {
  backColor_ = v;
  Redraw();
}
// The picture goes to whichever slot is current, and Redraw moves it across when ShowIcon changes.
// An empty picture given while the icon shows brings the stored one back.
void xHyperlink::Picture(const QPixmap& picture) {
  if (showIcon_) {
    shown_ = picture;
  } else {
    stored_ = picture;
  }
  Redraw();
}

void xHyperlink::WriteProperties(QVariantMap& bag) const {
  bag.clear();
  bag[QStringLiteral("BackColor")] = backColor_;
  bag[QStringLiteral("Caption")] = QString::fromStdString(caption_);
  bag[QStringLiteral("ShowIcon")] = showIcon_;
  bag[QStringLiteral("Height")] = height() * kTwipsPerPixel;
  bag[QStringLiteral("Width")] = width() * kTwipsPerPixel;
}

void xHyperlink::ReadProperties(const QVariantMap& bag) {
  loading_ = true;
  caption_ = bag.value(QStringLiteral("Caption"), QStringLiteral("Hyperlink")).toString().toStdString();
  showIcon_ = bag.value(QStringLiteral("ShowIcon"), false).toBool();
  backColor_ = bag.value(QStringLiteral("BackColor"), 0xFFFFFFu).toUInt();
  loading_ = false;
  Redraw();
}

void xHyperlink::Redraw() {
  if (!showIcon_ && !shown_.isNull()) {
    stored_ = shown_;
    shown_ = QPixmap();
  } else if (showIcon_ && shown_.isNull()) {
    shown_ = stored_;
  }
  const QFontMetrics fm(font());
  const QString text = QString::fromStdString(caption_);
  const int tw = fm.horizontalAdvance(text);
  int w = 0;
  if (showIcon_) {
    // The icon takes 240 / 15 = 16 pixels before the text, so a caption 40 pixels wide gives 56.
    // With no caption the width is 10 pixels.
    w = caption_.empty() ? 150 / kTwipsPerPixel : tw + 240 / kTwipsPerPixel;
  } else {
    w = caption_.empty() ? 0 : tw;
  }
  // resize() can call resizeEvent before it returns, and that would enter Redraw again; the flag
  // stops it.
  resizing_ = true;
  resize(w, fm.height());
  resizing_ = false;
  update();
}

void xHyperlink::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ColorFromLong(backColor_));
  int x = 0;
  if (showIcon_) {
    if (!shown_.isNull()) p.drawPixmap(0, (height() - shown_.height()) / 2, shown_);
    x = 240 / kTwipsPerPixel;
  }
  p.setPen(ColorFromLong(0xFF0000));
  p.setFont(font());
  p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(caption_));
}

void xHyperlink::mouseReleaseEvent(QMouseEvent*) { Q_EMIT Click(); }

void xHyperlink::resizeEvent(QResizeEvent*) {
  // A size set from outside does not last: Redraw fits the control to its caption and font again.
  if (resizing_ || loading_) return;
  Redraw();
}

}  // namespace vexor
