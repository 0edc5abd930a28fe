// Not run by CTest: shows both report dialogs with a facility's reports and
// saves them, to look at them under a real display.
//   VEXOR_SHOT_DIR=dir QT_QPA_PLATFORM=xcb xvfb-run ./reports_ui_tests
//     --gtest_also_run_disabled_tests --gtest_filter='ReportDialogsLook.*'
#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <cstdlib>
#include <string>

#include "platform/SystemFolders.h"
#include "reports/ui/frmPanelReportsExport.h"
#include "reports/ui/frmPanelReportsPrint.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "ui/MessagePresenter.h"

namespace vexor {
namespace {

// The DISABLED_ prefix keeps this out of ordinary runs, and without the folder variable it skips.
// The expectations check only that each picture was saved; how the dialogs look is left to the
// eye.
TEST(ReportDialogsLook, DISABLED_Screenshot) {
  const char* dir = std::getenv("VEXOR_SHOT_DIR");
  if (dir == nullptr) GTEST_SKIP() << "VEXOR_SHOT_DIR not set";
  // The folder must already exist, since QPixmap::save does not create it and returns false.
  const QString folder = QString::fromUtf8(dir) + "/";
  const ReportPrintOptions facility = {
      {0, "Análise de unidades", 1},  {1, "Análise de faturas", 0},    {2, "Resumo", 1},
      {2, "Fatura - Tarifa Azul", 2}, {2, "Fatura - Tarifa Verde", 4}, {2, "Fatura - Convencional", 8},
      {0, "Consumo das unidades", 1}};
  {
    frmPanelReportsPrint d;
    // Only the first five entries, for a shorter list than the next dialog's seven.
    d.LoadForm({facility.begin(), facility.begin() + 5}, 1);
    d.show();
    // Handles the events queued by show() before the window is grabbed.
    QApplication::processEvents();
    EXPECT_TRUE(d.grab().save(folder + "dialog-print.png"));
  }
  {
    frmPanelReportsPrint d;
    d.LoadForm(facility, 0);
    d.show();
    QApplication::processEvents();
    EXPECT_TRUE(d.grab().save(folder + "dialog-print-long.png"));
  }
  {
    // Taller than the screen: the list scrolls.
    ReportPrintOptions many;
    for (int i = 1; i <= 40; ++i) many.push_back({0, "Unidade " + std::to_string(i), 1});
    frmPanelReportsPrint d;
    d.LoadForm(many, 39);
    d.show();
    QApplication::processEvents();
    EXPECT_TRUE(d.grab().save(folder + "dialog-print-scroll.png"));
  }
  test::TempDir root;
  // Built from root's path and declared after it, so it is destroyed first. It also has to stand
  // before ExportFolder() is asked below.
  test::DataHome home(root.path());
  QtMessagePresenter boxes;
  // Keeps to the presenter declared before it, which therefore outlives the dialog.
  frmPanelReportsExport d(boxes);
  d.LoadForm(ExportFolder() + "Instalação 000001 - faturamento 2020.10.01 - 2020.11.01",
             {ReportExportFormat::Spreadsheet, true});
  d.show();
  QApplication::processEvents();
  EXPECT_TRUE(d.grab().save(folder + "dialog-export.png"));
  // Loads the window again while it is still shown, so the second picture also shows that the long
  // name and first format were replaced.
  d.LoadForm("/home/operador/Relatórios/fatura", {ReportExportFormat::Html, false});
  QApplication::processEvents();
  EXPECT_TRUE(d.grab().save(folder + "dialog-export-short.png"));
}

}  // namespace
}  // namespace vexor
