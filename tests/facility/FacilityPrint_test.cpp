// The facility as the report panel's source: the worked example's bill
// processed on the screen, then printed to PDF and read back by poppler.
#include <gtest/gtest.h>

#include <QPrinter>

#include "common/AppSettings.h"
#include "facility_fixture.h"
#include "reports/ui/IReportDialogs_.h"
#include "reports/ui/RecordingDialogs.h"
#include "reports/ui/xPanelReports.h"
#include "support/PdfReader.h"
#include "ui/print/PrintPage.h"

namespace vexor::test {
namespace {

class FacilityPrintTest : public FacilityFixture {
 protected:
  // The date format and the dialog presenter are global. Left set, they would change later tests
  // in the same program, and the presenter would still refer to local variables of a finished
  // test. Google Test calls this after a failed assertion too.
  void TearDown() override {
    DateFormatLong.clear();
    print::SetPrintDialogPresenter({});
  }
};

TEST_F(FacilityPrintTest, TheWorkedExamplePrintedThroughThePanelReadsBackFromThePdf) {
  WorkedExample();
  std::unique_ptr<Facility> facility = Load();
  FacilityServices services;
  // These services replace the ones Load installed. Messages still go to messages_, so the check
  // after printing can demand that there were none.
  services.Message = [this](const std::string& prompt, std::int32_t) { messages_.push_back(prompt); };
  services.PageBottom = [] { return print::PageBottom; };
  facility->SetServices(services);
  // As the start-up sets it for a day-first locale.
  DateFormatLong = "dd.mm.yyyy";

  PrintChoiceDialogs dialogs{std::vector<std::int32_t>{1}};
  RecordedBoxes boxes;
  xPanelReports panel(dialogs);
  panel.SetMessagePresenter(&boxes);
  panel.SetTools(ReportTool::Print);
  panel.Resize(12000, 6000);
  panel.show();
  panel.SetDataSource(facility.get());
  panel.ProcessPeriod();
  // Turns each message box into a failure that shows its text.
  for (const MsgBoxEntry& b : boxes.shown) ADD_FAILURE() << b.Prompt;
  ASSERT_FALSE(panel.Reports().empty());
  ASSERT_GT(panel.Reports()[0].Count(), 0);

  const std::filesystem::path pdf = dir_ / "faturamento.pdf";
  // Takes the place of the print dialog: it directs the printer to a PDF file and returns true so
  // that printing goes on.
  print::SetPrintDialogPresenter([&](QPrinter& p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(QString::fromStdString(pdf.string()));
    return true;
  });
  panel.PrintReports();
  panel.SetDataSource(nullptr);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(messages_.empty());

  const std::string info = PdfInfo(pdf);
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  const std::string text = PdfText(pdf);
  // The amounts belong together, 4,15 + 2,31 = 6,46, and "01.05.2026" follows the date format set
  // above.
  for (const char* want : {"Faturamento de energia elétrica", "Faturamento das unidades", "(73,1%)", "4,15", "2,31",
                           "6,46", "01.05.2026", "00:30", "Total rateado", "1/1"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

}  // namespace
}  // namespace vexor::test
