// The system's own small controls: the progress bar with its XOR bar, the
// progress window, the hyperlink label, and the windows' white background.
// Places are in twips (15 a pixel).
#pragma once

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QVariantMap>
#include <QWidget>
#include <cstdint>
#include <string>

namespace vexor {

inline constexpr int kTwipsPerPixel = 15;
inline constexpr int TwipsToPx(int twips) { return twips / kTwipsPerPixel; }
// A colour held as red + 256 * green + 65536 * blue; &H8000000F is the
// system's button face.
inline constexpr std::uint32_t kButtonFace = 0x8000000Fu;
QColor ColorFromLong(std::uint32_t value);
// The same red, green and blue read as they are: no system colour.
QColor ColorFromBgr(std::int32_t value);

// The white background of the system's windows and panels, filled by the
// widget itself so that it shows under any style.
void FillWhiteBackground(QWidget& widget);

// A name box made ready to be typed over: focused, its text selected whole,
// and kept whole by a click before typing, as a box focused by that click is.
void FocusToTypeOver(QLineEdit& box);
// For a window's event filter: the text is selected whole when the focus, or
// the first click after FocusToTypeOver, enters the box; a key typed first
// edits as usual.
void SelectWholeOnEntry(QLineEdit& box, const QEvent& event);

class xProgressBar : public QWidget {
  Q_OBJECT
 public:
  explicit xProgressBar(QWidget* parent = nullptr);

  std::int32_t Appearance() const { return appearance_; }
  void Appearance(std::int32_t v);
  std::uint32_t BackColor() const { return backColor_; }
  void BackColor(std::uint32_t v);
  std::uint32_t BarColor() const { return barColor_; }
  void BarColor(std::uint32_t v);
  bool ShowText() const { return showText_; }
  void ShowText(bool v);
  const std::string& Text() const { return text_; }
  void Text(const std::string& v);
  float Value() const { return value_; }
  // Not a number or below 0 becomes 0; above 100 becomes 100.
  void Value(float v);

  // Design properties: only values other than their defaults are written; on
  // reading, a Value outside 0 to 100 becomes 0.
  void WriteProperties(QVariantMap& bag) const;
  void ReadProperties(const QVariantMap& bag);
  [[nodiscard]] const QImage& Picture() const { return picture_; }
  // The text shown: Text, or the whole part of Value and "%".
  [[nodiscard]] std::string ShownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Redraw();

  std::int32_t appearance_ = 1;
  std::uint32_t backColor_ = kButtonFace;
  std::uint32_t barColor_ = 0;
  bool showText_ = false;
  std::string text_;
  float value_ = 0;
  QImage picture_;
  bool resizing_ = false;
};

class frmProgress : public QWidget {
  Q_OBJECT
 public:
  explicit frmProgress(QWidget* parent = nullptr);

  void Label(const std::string& text);
  void Progress(std::int32_t percent);
  void ShowForm(QWidget* owner);
  void HideForm() { hide(); }
  [[nodiscard]] xProgressBar& Bar() { return *bar_; }
  [[nodiscard]] QString Caption() const;

 Q_SIGNALS:
  // Esc: a holder that sets Cancel keeps the window open.
  void Unload(bool& Cancel);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* label_;
  xProgressBar* bar_;
  QWidget* owner_ = nullptr;
};

// The program-wide progress window, made on first use.
frmProgress& ProgressWindow();
void UnloadProgressWindow();

class xHyperlink : public QWidget {
  Q_OBJECT
 public:
  explicit xHyperlink(QWidget* parent = nullptr);

  const std::string& Caption() const { return caption_; }
  void Caption(const std::string& v);
  bool ShowIcon() const { return showIcon_; }
  void ShowIcon(bool v);
  std::uint32_t BackColor() const { return backColor_; }
  void BackColor(std::uint32_t v);
  // The control's own picture (kept while ShowIcon is off).
  void Picture(const QPixmap& picture);

  void WriteProperties(QVariantMap& bag) const;
  void ReadProperties(const QVariantMap& bag);
  [[nodiscard]] static QFont LinkFont();

 Q_SIGNALS:
  void Click();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Redraw();

  std::string caption_ = "Hyperlink";
  bool showIcon_ = false;
  std::uint32_t backColor_ = 0xFFFFFF;
  QPixmap shown_;
  QPixmap stored_;
  bool resizing_ = false;
  bool loading_ = false;
};

}  // namespace vexor
