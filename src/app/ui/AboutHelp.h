// The about box and the online help.
#pragma once

#include <QWidget>
#include <string>

namespace vexor {

inline constexpr const char* kVexorSite = "https://www.vexormondrel.example/";
inline constexpr const char* kVexorAddresses[] = {"contato@vexormondrel.example", "suporte@vexormondrel.example",
                                                  "vendas@vexormondrel.example"};
// The help page's address ends in "?Profile=" and the topic follows.
inline constexpr const char* kHelpAddress = "https://ajuda.vexormondrel.example/ajuda.asp?Profile=";

// The address of the help page for a topic.
std::string HelpUrl(const std::string& Topic);

// 6000 x 3450 twips, borderless, centred; any click or Esc closes it.
class frmAbout : public QWidget {
 public:
  explicit frmAbout(QWidget* owner = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// Shows the about box modal, owned by owner.
void ShowAbout(QWidget* owner);

}  // namespace vexor
