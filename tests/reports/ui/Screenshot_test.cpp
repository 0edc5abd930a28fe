// Not run by CTest: the panel with a fake source, before and after
// processing, saved to look at under a real display.
//   VEXOR_SHOT_DIR=dir QT_QPA_PLATFORM=xcb xvfb-run ./reports_ui_tests
//     --gtest_also_run_disabled_tests --gtest_filter='*Screenshot*'
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QTimer>
#include <cstdlib>

#include "../FakeExportationSource.h"
#include "../FakeReportSource.h"
#include "common/AppSettings.h"
#include "common/DaySerial.h"
#include "reports/ui/xPanelExportation.h"
#include "reports/ui/RecordingDialogs.h"
#include "reports/ui/xPanelReports.h"

namespace vexor {
namespace {

// A bill laid out like a facility's: a heading, a table with rules, a bar.
class BillSource : public testing::FakeReportSource {
 public:
  std::vector<classReport> AssemblyReports(double, double, const ReportTextMeter&,
                                           const ReportAssemblyOptions& options) override {
    // Each title gets a report, even one whose option is 0, so that positions in the result match
    // those in the titles; a skipped report holds its title alone.
    std::vector<classReport> reports(titles.size());
    for (std::size_t k = 0; k < titles.size(); ++k) {
      classReport& r = reports[k];
      r.SetTitle(titles[k]);
      if (ReportAssemblyOption(options, k) == 0) continue;
      r.AddText(titles[k] + " - Instalação 000001", 0, 0, "Arial", 12, 0x804000, true);
      r.AddLine(0, 330, 10400, 330, 0x804000, false, false);
      // Forty rows 270 apart bring y from 500 to 11300, where the closing line goes; the total
      // lands at 11360 and the height at 11700.
      std::int32_t y = 500;
      for (int i = 0; i < 40; ++i, y += 270) {
        if (i % 2 == 0) r.AddLine(0, y - 20, 10400, y + 230, 0xF4F4F4, true, true);
        r.AddText("Unidade " + std::to_string(i + 1), 120, y, "Arial", 9, 0, false);
        r.AddText(std::to_string(1000 + 37 * i) + ",00 kWh", 4000, y, "Arial", 9, 0);
        // The bar's length repeats every 13 rows, from 40 * 2 = 80 to 40 * 14 = 560.
        r.AddLine(6000, y + 40, 6000 + 40 * (i % 13 + 2), y + 190, 0x3070C0, true, true);
        r.AddText("R$ " + std::to_string(500 + 19 * i) + ",40", 8800, y, "Arial", 9, i % 7 == 0 ? 0x0000C0 : 0);
      }
      r.AddLine(0, y, 10400, y, 0x804000, false, false);
      r.AddText("Total", 120, y + 60, "Arial", 9, 0, true);
      r.SetHeight(y + 400);
    }
    return reports;
  }
};

TEST(xPanelReportsLook, DISABLED_Screenshot) {
  const char* dir = std::getenv("VEXOR_SHOT_DIR");
  if (dir == nullptr) GTEST_SKIP() << "VEXOR_SHOT_DIR not set";
  // The format is a global that outlives the test, so it is cleared again at the end.
  DateFormatLong = "dd.mm.yyyy";
  BillSource source;
  source.titles = {"Faturamento", "Consumo por unidade", "Demanda"};
  source.periods.Periods = {{DateSerial(2020, 9, 1), DateSerial(2020, 10, 1)},
                            {DateSerial(2020, 10, 1), DateSerial(2020, 11, 1)}};
  test::PrintChoiceDialogs dialogs;
  xPanelReports panel(dialogs);
  panel.SetTools(ReportTool::Copy | ReportTool::Export | ReportTool::Print);
  panel.Resize(12000, 6000);
  panel.show();
  panel.SetDataSource(&source);
  const auto shot = [&](const char* file) {
    // Pending layout and paint events must run first, or the picture could show the panel's former
    // state. The save fails, and the test with it, when the folder is missing or cannot be
    // written.
    QApplication::processEvents();
    EXPECT_TRUE(panel.grab().save(QString::fromUtf8(dir) + "/" + file));
  };
  shot("panel-listed.png");
  panel.ProcessPeriod();
  shot("panel-processed.png");
  panel.SelectReport(1);
  // The maximum is the end of the scroll range, so the picture shows the foot of the report.
  panel.ScrollBar().setValue(panel.ScrollBar().maximum());
  shot("panel-scrolled.png");
  panel.SetDataSource(nullptr);
  DateFormatLong.clear();
}

// The exportation panel in a plain window, for a registrar (43) and a
// Modbus meter (15).
TEST(xPanelExportationLook, DISABLED_Screenshot) {
  const char* dir = std::getenv("VEXOR_SHOT_DIR");
  if (dir == nullptr) GTEST_SKIP() << "VEXOR_SHOT_DIR not set";
  DateFormatLong = "dd.mm.yyyy";
  testing::FakeExportationSource registrar;
  registrar.id = "Vexor-005678";
  registrar.periods = {{DateSerial(2020, 9, 1), DateSerial(2020, 10, 1)},
                       {DateSerial(2020, 10, 1), DateSerial(2020, 11, 1)}};
  testing::FakeExportationSource meter;
  // Both sources list the same periods, so what is set here differs only in the identifier and the
  // options.
  meter.periods = registrar.periods;
  meter.id = "ABB-M1M30-000001";
  meter.options = 15;
  QWidget window;
  window.setWindowTitle(QStringLiteral("Exportação de Dados"));
  window.resize(820, 620);
  // The panel is a child of the window but lives on the stack. Declared after the window, it is
  // destroyed first and leaves the window's children before the window would delete it.
  xPanelExportation panel(&window);
  window.show();
  panel.SetDataSource(&registrar);
  const auto shot = [&](const char* file) {
    QApplication::processEvents();
    EXPECT_TRUE(window.grab().save(QString::fromUtf8(dir) + "/" + file));
  };
  shot("exportation-43.png");
  panel.SetDataSource(&meter);
  shot("exportation-15.png");
  if (std::getenv("VEXOR_SHOT_HOLD") != nullptr) {
    // Left on screen for a picture of the whole display.
    QTimer::singleShot(3000, &window, &QWidget::close);
    // exec returns once the timer has closed the window, since Qt by default quits when the last
    // visible window closes.
    QApplication::exec();
  }
  panel.SetDataSource(nullptr);
  DateFormatLong.clear();
}

}  // namespace
}  // namespace vexor
