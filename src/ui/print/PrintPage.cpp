/*
 * Runs print jobs on one shared QPrinter and maps page units to its pixels. ShowPrinterDialog
 * settles the target, PrinterPageSetup then fixes paper and scale, and drawing goes through
 * Painter(), which begins the job on first use. Setup therefore belongs before the first drawing.
 * EndDocument or Abort closes the job and clears the failure flag, which the next job needs in
 * order to start.
 */
#include "ui/print/PrintPage.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "common/AppSettings.h"
#include "common/LocaleFormat.h"
#include "platform/TextMeasure.h"

namespace vexor::print {

namespace {

PrintDialogPresenter& Presenter() {
  static PrintDialogPresenter p;
  return p;
}

bool RunSystemDialog(QPrinter& printer) {
  QPrintDialog dlg(&printer);
  dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
  dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dlg.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  return dlg.exec() == QDialog::Accepted;
}

// The page's "Tahoma", sized in the printer's own pixels.
QFont PageFont(double points, bool bold, int dpi) {
  QFont f = DesignFont("Tahoma", points, bold);
  // Points become printer pixels: 9 points at 600 dpi give 75. The lower bound of 1 is there
  // because Qt rejects a pixel size of zero.
  f.setPixelSize(std::max(1, static_cast<int>(std::nearbyint(points * dpi / 72.0))));
  return f;
}

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

CurrentPrinter& CurrentPrinter::Instance() {
  static CurrentPrinter p;
  return p;
}

CurrentPrinter::CurrentPrinter() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

CurrentPrinter::~CurrentPrinter() { Abort(); }

bool CurrentPrinter::HasTarget() const { return !pdfFile_.isEmpty() || !QPrinterInfo::availablePrinters().isEmpty(); }

void CurrentPrinter::Configure() {
  printer_->setPageSize(QPageSize(QPageSize::A4));
  // Full page puts the painter's origin at the paper's corner. The scale is computed from the
  // whole paper, so without this everything would shift by the printer's margins.
  printer_->setFullPage(true);
  printer_->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  if (!pdfFile_.isEmpty())
    printer_->setOutputFormat(QPrinter::PdfFormat);
  else
    printer_->setOutputFormat(QPrinter::NativeFormat);
}

int CurrentPrinter::Resolution() const { return printer_->resolution(); }

double CurrentPrinter::PaperWidthPx() const { return printer_->paperRect(QPrinter::DevicePixel).width(); }
double CurrentPrinter::PaperHeightPx() const { return printer_->paperRect(QPrinter::DevicePixel).height(); }
double CurrentPrinter::PaperWidthTwips() const { return printer_->paperRect(QPrinter::Inch).width() * 1440.0; }
double CurrentPrinter::PaperHeightTwips() const { return printer_->paperRect(QPrinter::Inch).height() * 1440.0; }

// Returns the running job's painter or begins a job. After a failure it keeps returning null until
// EndDocument or Abort, so later drawing cannot start a second, partial job.
QPainter* CurrentPrinter::Painter() {
  if (failed_) return nullptr;
  if (painter_ && painter_->isActive()) return painter_.get();
  if (!pdfFile_.isEmpty()) {
    // Written beside the target so that the final rename stays on one volume.
    const QFileInfo target(pdfFile_);
    QTemporaryFile tmp(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    // The file must outlive this local object, because the printer reopens it by name; EndDocument
    // or Abort disposes of it.
    tmp.setAutoRemove(false);
    if (!tmp.open()) {
      failed_ = true;
      return nullptr;
    }
    tempFile_ = tmp.fileName();
    tmp.close();
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(tempFile_);
  }
  painter_ = std::make_unique<QPainter>();
  if (!painter_->begin(printer_.get())) {
    painter_.reset();
    failed_ = true;
    return nullptr;
  }
  return painter_.get();
}

// Does nothing before the first Painter() call, so no job starts here.
void CurrentPrinter::NewPage() {
  if (painter_ && painter_->isActive()) printer_->newPage();
}

bool CurrentPrinter::EndDocument() {
  // A job in which nothing called Painter() has no active painter and ends as false.
  bool ok = !failed_ && painter_ && painter_->isActive();
  // end() stands first so that it runs whatever ok holds. It also completes the PDF, so it must
  // precede the size check below.
  if (painter_ && painter_->isActive()) ok = painter_->end() && ok;
  painter_.reset();
  if (!tempFile_.isEmpty()) {
    const std::filesystem::path from(tempFile_.toStdString());
    std::error_code ec;
    // On error file_size returns the largest value, which passes the > 0 test; ec has to be
    // checked as well.
    if (ok && std::filesystem::file_size(from, ec) > 0 && !ec) {
      std::filesystem::rename(from, std::filesystem::path(pdfFile_.toStdString()), ec);
      ok = !ec;
    } else {
      ok = false;
    }
    // ok is already settled, so reusing ec here cannot change the result.
    if (!ok) std::filesystem::remove(from, ec);
    tempFile_.clear();
    // The next dialog offers the file the user chose, not the temporary one.
    printer_->setOutputFileName(pdfFile_);
  }
  failed_ = false;
  return ok;
}

void CurrentPrinter::Abort() {
  if (painter_ && painter_->isActive()) painter_->end();
  painter_.reset();
  if (!tempFile_.isEmpty()) {
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(tempFile_.toStdString()), ec);
    tempFile_.clear();
  }
  failed_ = false;
}

bool PrinterPageSetup() {
  CurrentPrinter& cp = CurrentPrinter::Instance();
  if (!cp.HasTarget()) return false;
  // Must come first: the layout and paper sizes read below depend on it.
  cp.Configure();
  QPrinter& p = cp.Printer();
  QPageLayout layout = p.pageLayout();
  layout.setUnits(QPageLayout::Millimeter);
  const QMarginsF hard = layout.minimumMargins();
  PageUnprintableHeight = static_cast<int>(std::nearbyint(hard.top() + hard.bottom()));
  const Margins& m = PageMargins;
  const double paperW = cp.PaperWidthTwips();
  const double paperH = cp.PaperHeightTwips();
  // Page units per twip. With margins of 25 and 15 mm the paper spans 40 * 56.7 + 10400 = 12668
  // units, about 1.06 per twip on A4. Height uses the same factor, which keeps the units square.
  PageScale = static_cast<float>(((m.Left + m.Right) * kTwipsPerMm + kContentWidth) / paperW);
  PrinterScale s;
  s.Width = static_cast<float>(PageScale * paperW);
  s.Height = static_cast<float>(PageScale * paperH);
  // Negative, so that x = 0 falls on the left margin: 25 mm gives roughly -1508.
  s.Left = static_cast<float>(-PageScale * kTwipsPerMm * m.Left);
  s.Top = static_cast<float>(-PageScale * kTwipsPerMm * m.Top);
  cp.SetScale(s);
  PageBottom = static_cast<int>(std::nearbyint(s.Top + s.Height - m.Bottom * kTwipsPerMm));
  return true;
}

void PrintPageHeaderFooter(const std::string& title, const std::string& headerText, const std::string& footerText) {
  CurrentPrinter& cp = CurrentPrinter::Instance();
  QPainter* p = cp.Painter();
  if (p == nullptr) return;
  p->save();
  // Positions below are already device pixels, so a caller's transform would apply twice;
  // restore() brings it back.
  p->resetTransform();
  const int dpi = cp.Resolution();
  const double uy = cp.PxPerUnitY();
  const QFont regular = PageFont(9, false, dpi);
  const QFont bold = PageFont(9, true, dpi);
  const QFont small = PageFont(7, false, dpi);
  // Pixels divided by pixels per unit, so the height can be added to y values.
  const double heightA = QFontMetricsF(regular, &cp.Printer()).height() / uy;
  // Texts are placed by their top-left corner, as the page units expect.
  auto text = [&](const QFont& f, double xPx, double y, const std::string& s) {
    p->setFont(f);
    const QFontMetricsF fm(f, &cp.Printer());
    // drawText expects the baseline, hence the added ascent.
    p->drawText(QPointF(xPx, cp.ToPxY(y) + fm.ascent()), Q(s));
    return fm.horizontalAdvance(Q(s));
  };
  auto width = [&](const QFont& f, const std::string& s) {
    return QFontMetricsF(f, &cp.Printer()).horizontalAdvance(Q(s));
  };
  auto rule = [&](double y) {
    QPen pen(Qt::black);
    pen.setWidth(2);
    p->setPen(pen);
    p->drawLine(QPointF(cp.ToPxX(0), cp.ToPxY(y)), QPointF(cp.ToPxX(kContentWidth), cp.ToPxY(y)));
  };
  p->setPen(Qt::black);
  // Negative y lies in the top margin, above the content.
  double y = -(heightA + 600) * PageScale;
  double x = cp.ToPxX(0);
  // text() returns the advance width, so the title follows directly after the company name.
  x += text(bold, x, y, OwnerCompany);
  text(regular, x, y, title);
  text(regular, cp.ToPxX(kContentWidth) - width(regular, headerText), y, headerText);
  rule(-600);
  const PrinterScale& s = cp.Scale();
  // Top + Height is the paper's lower edge. With a 25 mm bottom margin and 8 mm unprintable, the
  // rule sits 17 mm above it.
  y = s.Top + s.Height - PageScale * kTwipsPerMm * (PageMargins.Bottom - PageUnprintableHeight);
  rule(y);
  y += heightA / 3;
  p->setPen(Qt::black);
  text(small, cp.ToPxX(0), y, "Vexor - Mondrel");
  text(small, cp.ToPxX(kContentWidth) - width(small, footerText), y, footerText);
  p->restore();
}

void SetPrintDialogPresenter(PrintDialogPresenter presenter) { Presenter() = std::move(presenter); }

bool ShowPrinterDialog() {
  QPrinter& printer = CurrentPrinter::Instance().Printer();
  printer.setPageOrientation(QPageLayout::Portrait);
  const bool ok = Presenter() ? Presenter()(printer) : RunSystemDialog(printer);
  // Cancelling keeps the previous PDF target.
  if (!ok) return false;
  // A file chosen in the dialog is where the next job goes; a printer chosen
  // after a file takes the jobs back.
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
    CurrentPrinter::Instance().SetPdfFile(printer.outputFileName());
  else
    CurrentPrinter::Instance().SetPdfFile({});
  return true;
}

}  // namespace vexor::print
