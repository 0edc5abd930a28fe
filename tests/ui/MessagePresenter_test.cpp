/*
 * Looks at a message box from within its own run. Show returns only when the box is closed, so a
 * zero timer queued beforehand fires inside the box's event loop, notes both icons and closes it.
 */
#include "ui/MessagePresenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QTimer>

#include "platform/ProgramIcons.h"

namespace vexor {
namespace {

// A box with no window above it (the setup window's) carries the program's
// icon, and the icon its style asks for.
TEST(QtMessagePresenter, ABoxCarriesTheProgramsIconAndItsStylesIcon) {
  struct Case {
    std::int32_t style;
    QMessageBox::Icon icon;
  };
  for (const Case& c : {Case{MsgBoxStyle::Exclamation, QMessageBox::Warning},
                        Case{MsgBoxStyle::Critical, QMessageBox::Critical},
                        Case{MsgBoxStyle::Information, QMessageBox::Information}}) {
    SCOPED_TRACE(c.style);
    QImage windowIcon;
    // Stays NoIcon if no visible box is found, which fails the comparison below.
    QMessageBox::Icon shown = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
          windowIcon = box->windowIcon().pixmap(16, 16).toImage();
          shown = box->icon();
        }
      }
      // Without this Show would keep waiting for an answer.
      QtMessagePresenter::CloseOpenBoxes();
    });
    QtMessagePresenter presenter;
    presenter.Show({"nada foi salvo", c.style, "Mondrel"});
    EXPECT_EQ(shown, c.icon);
    const QImage program = ProgramIconPixmap(16).toImage();
    // Images in different formats can compare unequal despite equal pixels, so the formats are
    // matched first.
    EXPECT_EQ(windowIcon.convertToFormat(program.format()), program);
  }
}

}  // namespace
}  // namespace vexor
