// The current printer and the page frame every printed page shares: page
// units in which the content spans x = 0 (left margin) to 10400 and y = 0 at
// the top margin, the standard header and footer, and the printer choice.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "common/LocaleFormat.h"

class QPainter;
class QPrinter;

namespace vexor::print {

inline constexpr double kTwipsPerMm = 56.7;
inline constexpr double kContentWidth = 10400;

struct Margins {
  int Left = 25, Right = 15, Top = 25, Bottom = 25;  // millimetres
};

// Program-wide print values; the start-up sets the margins. The header takes
// the owner's company from the program values.
inline Margins PageMargins;
inline double PageScale = 0;
inline int PageUnprintableHeight = 0;
inline int PageBottom = 0;
// The user's long date pattern, as the program's own.
using vexor::LongDatePattern;

// A logical coordinate system on the printer: the units at the paper's left
// and top edges and the units the paper measures across and down.
struct PrinterScale {
  double Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const PrinterScale&) const = default;
};

// One QPrinter for the whole program (A4, high resolution): an installed
// printer, or a PDF file that the user named. A PDF is written to a
// temporary file beside it and takes its name only once complete.
class CurrentPrinter {
 public:
  static CurrentPrinter& Instance();
  ~CurrentPrinter();

  QPrinter& Printer() { return *printer_; }
  // A PDF file to print into (empty: back to the installed printer).
  void SetPdfFile(const QString& path) { pdfFile_ = path; }
  const QString& PdfFile() const { return pdfFile_; }
  bool HasTarget() const;

  // The job's painter, begun on first use; nothing when the device refuses.
  QPainter* Painter();
  bool JobFailed() const { return failed_; }
  void NewPage();
  // Ends the job; false when it failed or the file could not be completed.
  bool EndDocument();
  // Drops a job without output.
  void Abort();

  const PrinterScale& Scale() const { return scale_; }
  void SetScale(const PrinterScale& s) { scale_ = s; }
  // Paper size in device pixels and in twips.
  double PaperWidthPx() const;
  double PaperHeightPx() const;
  double PaperWidthTwips() const;
  double PaperHeightTwips() const;
  // Between the scale's units and device pixels.
  double PxPerUnitX() const { return scale_.Width == 0 ? 1 : PaperWidthPx() / scale_.Width; }
  double PxPerUnitY() const { return scale_.Height == 0 ? 1 : PaperHeightPx() / scale_.Height; }
  double ToPxX(double x) const { return (x - scale_.Left) * PxPerUnitX(); }
  double ToPxY(double y) const { return (y - scale_.Top) * PxPerUnitY(); }
  int Resolution() const;
  // A4, the whole paper as the page, the output of the target.
  void Configure();

 private:
  CurrentPrinter();

  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QPainter> painter_;
  QString pdfFile_;
  QString tempFile_;
  bool failed_ = false;
  PrinterScale scale_;
};

// Prepares the current printer for an A4 page in page units; false (and
// nothing changed) when there is neither an installed printer nor a PDF file.
bool PrinterPageSetup();

// The header (company in bold, the title, the header text at the right
// margin, a rule) and the footer (a rule, "Vexor - Mondrel", the footer text).
void PrintPageHeaderFooter(const std::string& title, const std::string& headerText, const std::string& footerText);

// The system print dialog, behind a presenter that tests replace: it gets
// the printer and answers whether the user confirmed.
using PrintDialogPresenter = std::function<bool(QPrinter&)>;
void SetPrintDialogPresenter(PrintDialogPresenter presenter);
bool ShowPrinterDialog();

}  // namespace vexor::print
