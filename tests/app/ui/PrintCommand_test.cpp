// "Arquivo" -> "Imprimir": the print dialog, then the active window prints,
// with no printer installed.
#include <gtest/gtest.h>

#include <QMdiSubWindow>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "ui/print/PrintPage.h"
#include "ui/ChildWindow.h"
#include "support/PdfReader.h"
#include "ui_fixture.h"

namespace vexor::test {
namespace {

// A window with one page to print through the shared page frame.
class PrintingWindow : public ChildWindowBase {
 public:
  PrintingWindow() : ChildWindowBase("frmFacility") {}
  bool ReadyToPrint() override { return ready; }
  void PrintContent() override {
    // Counted before the early returns, so printed tells that the command reached the window, and
    // done that the document was finished.
    ++printed;
    if (!print::PrinterPageSetup()) return;
    auto& cp = print::CurrentPrinter::Instance();
    QPainter* p = cp.Painter();
    if (p == nullptr) return;
    p->setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    p->drawText(QPointF(cp.ToPxX(0), cp.ToPxY(500)), QStringLiteral("Conteúdo da janela"));
    print::PrintPageHeaderFooter("  -  Relatório", "14.12.2026", "1/1");
    done = cp.EndDocument();
  }
  int printed = 0;
  bool done = false;
  bool ready = true;
};

// Matches the whole text, including the ampersand that marks the mnemonic, and returns null when
// no item has it.
QAction* FileItem(MdiFrmMain& main, const char* text) {
  for (QAction* a : main.FileMenu()->actions()) {
    if (a->text() == QString::fromUtf8(text)) return a;
  }
  return nullptr;
}

TEST_F(ShellTest, PrintCommandWritesTheActiveWindowToAPdfWithoutAPrinter) {
  if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "a printer is installed on this machine";
  main_ = std::make_unique<MdiFrmMain>(&presenter_);
  main_->setEnabled(true);
  main_->show();
  // addSubWindow hands the window to the MDI area, which deletes it with the main window; the test
  // only borrows the pointer.
  auto* window = new PrintingWindow;
  QMdiSubWindow* sub = main_->MdiArea()->addSubWindow(window);
  sub->show();
  main_->MdiArea()->setActiveSubWindow(sub);
  OwnerCompany = "Empresa Exemplo";
  const std::filesystem::path pdf = dir_.path() / "janela.pdf";
  int asked = 0;
  // Takes the dialog's place: it turns the printer to a PDF file and returns true, as a user who
  // confirms would. It captures locals by reference, so it must be replaced before the test ends.
  print::SetPrintDialogPresenter([&](QPrinter& printer) {
    ++asked;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    return true;
  });

  // Sets the item's enabled state from the active window. A disabled QAction ignores trigger, so
  // this has to come first.
  main_->UpdateMainMenu(0);
  QAction* item = FileItem(*main_, "&Imprimir");
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isEnabled());
  item->trigger();

  EXPECT_EQ(asked, 1);
  EXPECT_EQ(window->printed, 1);
  EXPECT_TRUE(window->done);
  const std::string info = PdfInfo(pdf);
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("Conteúdo da janela"), std::string::npos) << text;
  // The header joins OwnerCompany to the suffix the window passed; the suffix's double spaces come
  // back as single ones.
  EXPECT_NE(text.find("Empresa Exemplo - Relatório"), std::string::npos) << text;

  // A cancelled dialog prints nothing.
  print::SetPrintDialogPresenter([](QPrinter&) { return false; });
  main_->UpdateMainMenu(0);
  item->trigger();
  EXPECT_EQ(window->printed, 1);

  // Nothing left to print once the dialog closes: said, not silently dropped.
  print::SetPrintDialogPresenter([&](QPrinter&) {
    // The window was ready when the command began and stops being so while the dialog is open, so
    // readiness has to be asked again after it.
    window->ready = false;
    return true;
  });
  main_->UpdateMainMenu(0);
  ASSERT_TRUE(item->isEnabled());
  presenter_.shown.clear();
  item->trigger();
  EXPECT_EQ(window->printed, 1);
  ASSERT_EQ(presenter_.shown.size(), 1u);
  EXPECT_EQ(presenter_.shown[0].Prompt, "A janela atual não tem nada para imprimir.");

  // Nothing to print when the command comes (the shortcut, the page changed
  // since the menu was prepared): said at once, no printer asked for.
  asked = 0;
  print::SetPrintDialogPresenter([&](QPrinter&) {
    ++asked;
    return true;
  });
  main_->UpdateMainMenu(0);
  // ready is still false, so the menu update leaves the item disabled; enabling it by hand lets
  // the trigger reach the command's own check.
  item->setEnabled(true);
  presenter_.shown.clear();
  item->trigger();
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(window->printed, 1);
  ASSERT_EQ(presenter_.shown.size(), 1u);
  EXPECT_EQ(presenter_.shown[0].Prompt, "A janela atual não tem nada para imprimir.");

  // The presenter, the printer and the company name outlive this test, and the last presenter
  // refers to a local counter.
  print::SetPrintDialogPresenter({});
  print::CurrentPrinter::Instance().SetPdfFile({});
  OwnerCompany.clear();
}

}  // namespace
}  // namespace vexor::test
