// Every message box goes through one presenter: the program's shows them
// with QMessageBox, tests script the answers.
#pragma once

#include <cstdint>
#include <string>

class QWidget;

namespace vexor {

// Buttons and icon flags as the boxes take them.
namespace MsgBoxStyle {
inline constexpr std::int32_t OkOnly = 0;
inline constexpr std::int32_t OkCancel = 1;
inline constexpr std::int32_t YesNo = 4;
inline constexpr std::int32_t Critical = 16;
inline constexpr std::int32_t Exclamation = 48;
inline constexpr std::int32_t Information = 64;
}  // namespace MsgBoxStyle
inline constexpr std::int32_t kAnswerOk = 1;
inline constexpr std::int32_t kAnswerCancel = 2;
inline constexpr std::int32_t kAnswerYes = 6;
inline constexpr std::int32_t kAnswerNo = 7;
// The program closed the box on its way out (CloseOpenBoxes, or a queue
// closed while it showed): nobody answered it.
inline constexpr std::int32_t kAnswerClosed = 0;

struct MsgBoxEntry {
  std::string Prompt;
  std::int32_t Buttons = 0;
  std::string Title;
  bool operator==(const MsgBoxEntry&) const = default;
};

class IMessagePresenter_ {
 public:
  // Shows a modal box and returns the button chosen.
  virtual std::int32_t Show(const MsgBoxEntry& box) = 0;

 protected:
  ~IMessagePresenter_() = default;
};

// Shows boxes with QMessageBox.
class QtMessagePresenter final : public IMessagePresenter_ {
 public:
  std::int32_t Show(const MsgBoxEntry& box) override;
  QWidget* Owner = nullptr;

  // Closes every box open now, of every presenter, unanswered: Show gives
  // kAnswerClosed. The program quitting (a signal, the tray) must not wait
  // for someone to answer.
  static void CloseOpenBoxes();
};

}  // namespace vexor
