// The tallest detailed invoice measured with the program's fonts on an A4
// page at the default margins: it must end above the page's bottom margin.
#include <gtest/gtest.h>

#include <QFont>
#include <QPrinter>
#include <QString>

#include "invoice_fixture.h"
#include "platform/TextMeasure.h"
#include "support/TempDir.h"
#include "ui/print/PrintPage.h"

namespace vexor {
namespace {

// Texts measured on the current printer in twips, times the page scale.
class PageMeter : public ReportTextMeter {
 public:
  bool IsPrinter() const override { return true; }
  ReportTextSize Measure(std::string_view face, double points, bool bold, std::string_view text) const override {
    const TextSize s =
        GetTextExtent(DesignFont(face, points, bold), &print::CurrentPrinter::Instance().Printer(), text, 1);
    return {s.Height * print::PageScale, s.Width * print::PageScale};
  }
  double MmX() const override { return print::PageScale * print::kTwipsPerMm; }
  double MmY() const override { return MmX(); }
};

// Every row a detailed invoice can have.
SimulationFat Tallest() {
  SimulationFat f;
  f.NormativeResolution = 3;
  f.TariffFlag = 2;
  f.TestPeriod = true;
  f.Identification = std::string(200, 'W');
  f.Utility = std::string(200, 'W');
  for (auto* v : {&f.Blue.ExceededDemandPeak, &f.Blue.ExceededDemandOffPeak, &f.Blue.ExcessReactiveDemandPeak,
                  &f.Blue.ExcessReactiveDemandOffPeak, &f.FreeBlue.ExceededDemandPeak,
                  &f.FreeBlue.ExceededDemandOffPeak, &f.FreeBlue.ExcessReactiveDemandPeak,
                  &f.FreeBlue.ExcessReactiveDemandOffPeak, &f.FreeBlue.LossFactor, &f.FreeBlue.TusdDiscountPisValue, &f.FreeBlue.TusdDiscountCofinsValue,
                  &f.FreeBlue.TusdDiscountIcmsValue,
                  &f.FineValue, &f.DiscountValue, &f.EcePrice, &f.EaeeePrice, &f.PublicLightingValue,
                  &f.FreeMarketConnectionCharge, &f.FreeMarketCceeContribution, &f.Pis, &f.Cofins, &f.Icms})
    *v = 1;
  f.Blue.ExtraValue = f.FreeBlue.ExtraValue = {1, 1};
  f.Blue.ExcessReactiveEnergy = f.FreeBlue.ExcessReactiveEnergy = {1, 1, 1, 2};
  f.FineText = f.DiscountText = std::string(200, 'W');
  return f;
}

// Every text and every bottom edge of each page stands above the page's
// bottom margin; the ACL blue invoice with every row needs a second page.
TEST(InvoicePage, TheTallestInvoiceStaysAboveTheBottomMargin) {
  const test::TempDir dir;
  print::CurrentPrinter::Instance().SetPdfFile(QString::fromStdString((dir.path() / "page.pdf").string()));
  ASSERT_TRUE(print::PrinterPageSetup());
  const PageMeter meter;
  const double medium = meter.Measure("Arial", 8, false, "0").Height;
  const double large = meter.Measure("Arial", 9, false, "0").Height;
  for (const std::int32_t tariff : {0, 4}) {
    SCOPED_TRACE(tariff);
    classReport r;
    ReportInvoiceDetail({Tallest()}, tariff, {kInvoicePrinter, meter, print::PageBottom}, r,
                        static_cast<float>(1.2 * medium));
    EXPECT_EQ(r.GetPages(), tariff == 4 ? 2 : 1);
    EXPECT_LT(r.Height(), print::PageBottom);
    std::size_t edges = 0;
    for (std::int32_t i = 0; i <= r.Count(); ++i) {
      const ReportItem item = r.ItemAt(i);
      if (const ReportTextItem* t = item.Text()) {
        EXPECT_LE(t->Y + large, print::PageBottom) << t->Text;
      }
      if (const ReportLineItem* l = item.Line(); l && !l->Bar) {
        EXPECT_LE(l->Y1, print::PageBottom);
        ++edges;
      }
    }
    // A bottom edge closes every page of the invoice.
    EXPECT_EQ(edges, static_cast<std::size_t>(r.GetPages()));
    EXPECT_TRUE(test::FindText(r, "Total da fatura"));
  }
  // The summary of six tariffs with a holiday row fits its two pages.
  SimulationFat all = Tallest();
  all.InvoiceDisplay = 127;
  classReport summary;
  ReportInvoices({kInvoicePrinter, meter, print::PageBottom}, summary, {20, 4, 4, 2}, {all}, 1, 0, 0);
  EXPECT_EQ(summary.GetPages(), 2);
  for (const ReportTextItem& t : test::Texts(summary)) EXPECT_LE(t.Y + large, print::PageBottom) << t.Text;
  // Without a page bottom the invoice runs on.
  classReport screen;
  ReportInvoiceDetail({Tallest()}, 4, {kInvoicePrinter, meter}, screen, 0);
  EXPECT_EQ(screen.GetPages(), 1);
  print::CurrentPrinter::Instance().Abort();
  print::CurrentPrinter::Instance().SetPdfFile({});
}

}  // namespace
}  // namespace vexor
