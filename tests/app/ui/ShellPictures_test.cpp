/*
 * Draws the main window's icons into images and judges them by their pixels, so a missing, blank
 * or repeated picture fails the test. The toolbar is read straight from a new main window, while
 * the tray menu is tried first with menus built here and then with the window's own.
 * MenuItemBitmap gives the expected marks. HiddenMode and QuitState belong to the program and not
 * to the window, so the tests set them before relying on them.
 */
#include "ui/ShellPictures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QToolBar>
#include <cstdlib>
#include <set>

#include "app/shell/ProgramValues.h"
#include "common/ProgramSwitches.h"
#include "common/Timing.h"
#include "platform/ProgramIcons.h"
#include "support/EventLoopWait.h"
#include "ui_fixture.h"
#include "support/PictureSheet.h"

namespace vexor::test {
namespace {

// One fixed pixel format lets two images be compared by value, and gives each pixel four bytes in
// the buffer.
QImage ImageOf(const QIcon& icon, int size = 16) {
  return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Counts the pixels that are more than half opaque: alpha 129 counts, 128 does not, so faint edges
// add nothing.
int OpaquePixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
  }
  return n;
}


TEST_F(ShellTest, ToolbarButtonsCarryTwelveDistinctPictograms) {
  main_ = std::make_unique<MdiFrmMain>(&presenter_);
  const auto* toolbar = main_->findChild<QToolBar*>();
  ASSERT_NE(toolbar, nullptr);
  std::set<QByteArray> seen;
  std::vector<QPixmap> sheet;
  for (QAction* a : toolbar->actions()) {
    // Actions without an object name stay out of the count of twelve.
    if (a->objectName().isEmpty()) continue;
    SCOPED_TRACE(a->objectName().toStdString());
    const QImage image = ImageOf(a->icon());
    ASSERT_FALSE(image.isNull());
    // Enough ink to read as a picture, in more than a colour or two.
    EXPECT_GT(OpaquePixels(image), 40);
    // The transparent background counts as a colour here, so four values mean at least three in
    // the drawing itself.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    }
    EXPECT_GE(colours.size(), 4u);
    EXPECT_EQ(ImageOf(a->icon(), 32).size(), QSize(32, 32));
    // The bytes are copied, as the image ends with this turn of the loop. Two buttons with the
    // same picture leave one entry, and the count below then falls short of twelve.
    seen.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), static_cast<int>(image.sizeInBytes())));
    sheet.push_back(a->icon().pixmap(32, 32));
  }
  EXPECT_EQ(seen.size(), 12u);
  SaveSheet(sheet, "i15r-toolbar.png");
}

TEST_F(ShellTest, TrayMenuMarksFollowItsFirstItem) {
  main_ = std::make_unique<MdiFrmMain>(&presenter_);
  struct Case {
    const char* first;
    int picture;  // 0: the menu is left alone
  };
  for (const Case& c : {Case{"Ocultar", 1}, Case{"Exibir", 2}, Case{"&Arquivo", 0}}) {
    SCOPED_TRACE(c.first);
    QMenu menu;
    for (const char* text : {c.first, "Configurar", "", "Sair"}) {
      if (*text == '\0') {
        menu.addSeparator();
      } else {
        menu.addAction(QString::fromUtf8(text));
      }
    }
    main_->SetTrayMenuBitmaps(&menu);
    // The separator is an action too, so "Sair" is at index 3.
    const QList<QAction*> items = menu.actions();
    if (c.picture == 0) {
      EXPECT_EQ(menu.defaultAction(), nullptr);
      for (QAction* a : items) EXPECT_TRUE(a->icon().isNull());
      continue;
    }
    EXPECT_EQ(menu.defaultAction(), items[0]);
    EXPECT_EQ(ImageOf(items[0]->icon()), ImageOf(MenuItemBitmap(c.picture)));
    EXPECT_TRUE(items[1]->icon().isNull());
    EXPECT_EQ(ImageOf(items[3]->icon()), ImageOf(MenuItemBitmap(3)));
  }
  // The real tray menu, as it opens while shown and then while hidden.
  QMenu* tray = main_->TrayMenu();
  ASSERT_NE(tray, nullptr);
  HiddenMode = false;
  // Emitting the signal by hand runs what is connected to it without opening the menu.
  Q_EMIT tray->aboutToShow();
  EXPECT_EQ(tray->actions()[0]->text(), QStringLiteral("Ocultar"));
  EXPECT_EQ(ImageOf(tray->actions()[0]->icon()), ImageOf(MenuItemBitmap(1)));
  HiddenMode = true;
  Q_EMIT tray->aboutToShow();
  EXPECT_EQ(tray->actions()[0]->text(), QStringLiteral("Exibir"));
  EXPECT_EQ(ImageOf(tray->actions()[0]->icon()), ImageOf(MenuItemBitmap(2)));
  EXPECT_EQ(tray->defaultAction(), tray->actions()[0]);
  if (const char* dir = std::getenv("VEXOR_SHOTS")) {
    tray->popup(QPoint(40, 40));
    QCoreApplication::processEvents();
    tray->grab().save(QString::fromUtf8(dir) + "/i15r-tray-menu.png");
    tray->hide();
  }
  HiddenMode = false;
  SaveSheet({MenuItemBitmap(1).pixmap(32), MenuItemBitmap(2).pixmap(32), MenuItemBitmap(3).pixmap(32),
             ProgramIconPixmap(32), ProgramIconPixmap(32, 0), ProgramIconPixmap(32, 10), ProgramIconPixmap(32, 25)},
            "i15r-marks.png");
}

// The main window is disabled through start-up and while a settings window
// is open; its tray menu, and so its "Sair", stays usable all the same.
TEST_F(ShellTest, TheTrayMenuWorksWhileTheMainWindowIsDisabled) {
  main_ = std::make_unique<MdiFrmMain>(&presenter_);
  ASSERT_FALSE(main_->isEnabled());
  QMenu* tray = main_->TrayMenu();
  ASSERT_NE(tray, nullptr);
  tray->popup(QPoint(40, 40));
  ASSERT_TRUE(test::RunUntil([&] { return tray->isVisible(); }, 2000));
  EXPECT_TRUE(tray->isEnabled());
  QAction* quit = tray->actions().back();
  ASSERT_EQ(quit->text(), QStringLiteral("Sair"));
  // Cleared first, so that a 1 afterwards comes from the click.
  QuitState = 0;
  // A real click, unlike trigger(), has to pass through the menu widget, which takes no mouse
  // input while disabled.
  QTest::mouseClick(tray, Qt::LeftButton, {}, tray->actionGeometry(quit).center());
  EXPECT_TRUE(test::RunUntil([] { return QuitState == 1; }, 2000));
}

}  // namespace
}  // namespace vexor::test
