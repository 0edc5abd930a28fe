#include "ui/FileDialogLayout.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QRegularExpression>
#include <QTreeView>
#include <fstream>

#include "support/EventLoopWait.h"
#include "support/TempDir.h"
#include "support/WindowShot.h"

namespace vexor {
namespace {

// The detail view of Qt's file dialog over a folder with a subfolder and a
// file, under the program's locale: Portuguese type and dates, and every
// column at least as wide as its title and texts.
TEST(FileDialogLayout, DetailColumnsArePortugueseAndFitTheirTexts) {
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  test::TempDir dir;
  std::filesystem::create_directory(dir / "Exportados");
  std::ofstream(dir / "Instalação 1 - faturamento 2026.12.01 - 2026.12.31.xlsx") << "x";
  {
    QFileDialog dialog;
    PrepareFileDialog(dialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setDirectory(QString::fromStdString(dir.path().string()));
    dialog.resize(640, 400);
    dialog.show();
    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(details, nullptr);
    QAbstractItemModel* model = details->model();
    const auto root = [&] { return details->rootIndex(); };
    ASSERT_TRUE(test::RunUntil([&] { return model->rowCount(root()) == 2; }, 10000));
    QCoreApplication::processEvents();
    bool sawFolder = false;
    for (int r = 0; r < 2; ++r) {
      const QString type = model->index(r, 2, root()).data().toString();
      const QString date = model->index(r, 3, root()).data().toString();
      SCOPED_TRACE(date.toStdString());
      if (model->index(r, 0, root()).data().toString() == "Exportados") {
        EXPECT_EQ(type.toStdString(), "Pasta");
        sawFolder = true;
      }
      // Day, month and year in figures as the program's locale writes them.
      EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d$")).match(date).hasMatch());
    }
    EXPECT_TRUE(sawFolder);
    QHeaderView* header = details->header();
    for (int c = 1; c < header->count(); ++c) {
      const QString title = model->headerData(c, Qt::Horizontal).toString();
      SCOPED_TRACE(title.toStdString());
      EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(title));
      for (int r = 0; r < 2; ++r)
        EXPECT_GE(header->sectionSize(c),
                  details->fontMetrics().horizontalAdvance(model->index(r, c, root()).data().toString()));
    }
    test::WindowShot(dialog, "file-dialog");
  }
  QLocale::setDefault(saved);
}

}  // namespace
}  // namespace vexor
