// The program's windows as the program puts them together: the windows that
// host a report panel print and export through the real dialogs, with only
// the printer's and the file's names answered here.
#include "app/compose/ProgramWindows.h"
#include "app/compose/SetupWindows.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/AppSettings.h"
#include "common/DaySerial.h"
#include "facility/UnitBillingText.h"
#include "facility/ui/frmFacility.h"
#include "platform/SystemFolders.h"
#include "reports/ui/frmPanelReportsExport.h"
#include "reports/ui/frmPanelReportsPrint.h"
#include "reports/ui/xPanelReports.h"
#include "setup/SetupSettings.h"
#include "setup/ui/frmSetupUnits.h"
#include "support/EventLoopWait.h"
#include "simulation_fixture.h"
#include "support/PdfReader.h"
#include "ui/MessagePresenter.h"
#include "ui/SaveFileDialog.h"
#include "ui/print/PrintPage.h"
#include "compose_fixture.h"
#include "ui_fixture.h"
#include "units/framework/IFacilityUnit_.h"
#include "units/framework/Unit_.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/modbus/ui/frmUnit_ModbusMeter.h"
#include "units/vexor/ui/VexorReportsPage.h"
#include "views/unitwindow/UnitWindowFrame.h"

namespace vexor::test {
namespace {

namespace fs = std::filesystem;

// The unit types whose windows host a report panel, saved as the setup
// window saves them.
const std::vector<std::pair<std::string, std::int32_t>> kRegistrars = {
    {"000017-1", 0}, {"000017-2", 1}, {"000018-1", 2}, {"000019-1", 3}, {"000020-1", -1}};
const std::vector<std::pair<std::string, std::int32_t>> kMeters = {
    {"00000031", 62}, {"00000032", 32}, {"00000033", 81}, {"00000034", 201}, {"00000035", 202}, {"00000036", 90}};

QAction* FileItem(MdiFrmMain& main, const char* text) {
  for (QAction* a : main.FileMenu()->actions())
    if (a->text() == QString::fromUtf8(text)) return a;
  return nullptr;
}

// Whether Python's spreadsheet reader opens the file.
bool OpensAsWorkbook(const fs::path& file) {
  return RunTool(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import sys, openpyxl; openpyxl.load_workbook(sys.argv[1])"),
                  QString::fromStdString(file.string())})
      .has_value();
}

// With VEXOR_SHOTS naming a folder and a display, the whole screen as NAME.png.
void ScreenShot(const char* name) {
  const char* folder = std::getenv("VEXOR_SHOTS");
  if (folder == nullptr || std::getenv("DISPLAY") == nullptr) return;
  QTest::qWait(300);
  fs::create_directories(folder);
  (void)RunTool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                           QString::fromStdString(std::string(folder) + "/" + name + ".png")});
}

bool IsPdf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char head[5] = {};
  in.read(head, 5);
  return in.gcount() == 5 && std::string(head, 5) == "%PDF-";
}

class ProgramWindowsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    OwnerCompany = "Empresa Exemplo";
  }
  void TearDown() override {
    print::SetPrintDialogPresenter({});
    print::CurrentPrinter::Instance().SetPdfFile({});
    SetSaveDialogPresenter({});
    OwnerCompany.clear();
    windows_.reset();
    ShellTest::TearDown();
  }

  void SaveAll() {
    SetupUnitsState s;
    s.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
    const auto node = [&s](const std::string& text, const char* image, std::int32_t row, std::int32_t type) {
      const std::string key = "node" + std::to_string(s.UnitTreeMap.size());
      ASSERT_TRUE(s.Tree.Add("Units", TreeChild, key, text, image));
      s.Tree.Find(key)->Tag = static_cast<std::int32_t>(s.UnitTreeMap.size());
      s.UnitTreeMap.push_back({row, type});
    };
    for (const auto& [id, type] : kRegistrars) {
      SetupVexorUnitRow row;
      row.Id = id;
      row.UnitType = type;
      row.Identification = "Registrador " + id;
      row.Enabled = true;
      row.ConnType = 2;
      row.Baudrate = 9600;
      node(row.Identification, "Vexor", static_cast<std::int32_t>(s.VexorUnitRows.size()), type);
      s.VexorUnitRows.push_back(row);
    }
    for (const auto& [id, type] : kMeters) {
      SetupMeterUnitRow m;
      m.Id = id;
      m.UnitType = type;
      m.Identification = "Medidor " + id;
      m.Enabled = true;
      m.ConnType = 2;
      m.Baudrate = 9600;
      m.Address = 1;
      node(m.Identification, "Meter", static_cast<std::int32_t>(s.MeterUnitRows.size()), type);
      s.MeterUnitRows.push_back(m);
    }
    SetupEnvironment env;
    env.DataFolder = DataFolder();
    env.ExportFolder = ExportFolder();
    const SetupResult r = UnitsSave(s, env);
    ASSERT_TRUE(r.Ok) << r.Message;

    SetupUnitsState f;
    SetupFacilityRow facility;
    facility.Id = "000001";
    facility.Name = "Edifício";
    facility.Billings.resize(2);
    facility.Billings[0].Date = 46000;
    facility.Billings[1].Date = 46030;
    f.Facilities = {facility};
    const SetupResult rf = FacilitiesSave(f, env);
    ASSERT_TRUE(rf.Ok) << rf.Message;
  }

  // The program's windows over the program's main window and start-up.
  void StartProgram() {
    Start([this](MdiFrmMain& main) { windows_ = std::make_unique<ProgramWindows>(main); });
    ASSERT_EQ(QuitState, 0);
    main_->setEnabled(true);
    main_->show();
  }

  QWidget* Active() const {
    QMdiSubWindow* sub = main_->MdiArea()->activeSubWindow();
    return sub != nullptr ? sub->widget() : nullptr;
  }

  // Arquivo > Imprimir into `pdf`, the print dialog confirmed as it opens;
  // the printer asked once.
  void PrintFromTheMenu(const fs::path& pdf) {
    int printers = 0;
    print::SetPrintDialogPresenter([pdf, &printers](QPrinter& printer) {
      ++printers;
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(pdf.string()));
      return true;
    });
    bool asked = false;
    QTimer::singleShot(0, [&asked] {
      auto* d = qobject_cast<frmPanelReportsPrint*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr) << "no print dialog";
      asked = true;
      ScreenShot("print-dialog");
      QTest::keyClick(d, Qt::Key_Return);
    });
    main_->UpdateMainMenu(0);
    QAction* item = FileItem(*main_, "&Imprimir");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    print::SetPrintDialogPresenter({});
    EXPECT_TRUE(asked);
    EXPECT_EQ(printers, 1);
    EXPECT_TRUE(IsPdf(pdf)) << pdf;
  }

  // The panel's export into `file`, named through the dialog's browse button.
  void Export(xPanelReports& panel, const fs::path& file) {
    SetSaveDialogPresenter([file](QWidget*, const SaveDialogRequest&) -> std::optional<SaveDialogAnswer> {
      return SaveDialogAnswer{file.string(), 1};
    });
    bool asked = false;
    QTimer::singleShot(0, [&asked] {
      auto* d = qobject_cast<frmPanelReportsExport*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr) << "no export dialog";
      asked = true;
      d->cmdGeneral(0)->click();
      ScreenShot("export-dialog");
      // Opening the file afterwards would start the desktop's application.
      d->chkGeneral()->setChecked(false);
      d->cmdGeneral(1)->click();
    });
    panel.ExportReports();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(OpensAsWorkbook(file)) << file;
  }

  // The loaded unit of that Id and its index in the units menu.
  static std::pair<Unit_*, std::int32_t> UnitOf(const std::string& id) {
    auto& objects = ProgramObjects();
    for (std::int32_t i = 0; i < objects.UnitsCount(); ++i)
      if (objects.Units[static_cast<std::size_t>(i)]->Id() == id)
        return {objects.Units[static_cast<std::size_t>(i)].get(), i};
    return {nullptr, -1};
  }

  // The unit's window opened from the units menu, its reports processed over
  // the period and printed from Arquivo > Imprimir into `pdf`.
  void PrintUnitReports(const std::string& id, double start, double end, const fs::path& pdf) {
    const auto [unit, index] = UnitOf(id);
    ASSERT_NE(unit, nullptr) << id;
    main_->MenuUnits_Click(index);
    auto* window = dynamic_cast<UnitWindowFrame*>(Active());
    ASSERT_NE(window, nullptr) << id;
    window->ShowPage(2);
    auto* panel = dynamic_cast<xPanelReports*>(window->Page(2));
    ASSERT_NE(panel, nullptr) << id;
    ASSERT_TRUE(panel->isVisible()) << id;
    // A message of the page would be a modal box: the test's presenter answers it.
    if (auto* registrar = dynamic_cast<VexorReportsPage*>(panel)) registrar->UseMessages(&presenter_);
    if (auto* meter = dynamic_cast<ModbusMeterReportsPage*>(panel)) meter->UseMessages(&presenter_);
    panel->PeriodBox().setEditText(QString::fromStdString(ReportPeriodText(start, end)));
    panel->ProcessPeriod();
    ASSERT_TRUE(panel->ReadyToPrint()) << id;
    ScreenShot(("unit-" + id).c_str());
    PrintFromTheMenu(pdf);
  }

  std::unique_ptr<ProgramWindows> windows_;
};

// The facility's share of a member meter, as the facility's billing writes it.
std::string MemberShare(double start, double end, const std::string& id, const std::string& name) {
  FacilityBilling b;
  b.StartDate = start;
  b.EndDate = end;
  b.Description = "Conta do condomínio";
  b.TariffText = "B1";
  b.TariffRate = 0.8;
  b.IdealFractionTotal = 100;
  b.Consumption[0] = {900, 700, 200};
  MemberBilling m;
  m.Id = id;
  m.Identification = name;
  m.IdealFraction = 25;
  m.BillingType = 2;
  m.PreviousDate = start;
  m.CurrentDate = end;
  m.PreviousReading = 1000;
  m.CurrentReading = 1120;
  m.Consumption[0] = {120, 100, 20};
  m.Value[0] = {96, 80, 16};
  return *UnitBillingCommonText(b).Text + *UnitBillingMemberText(m).Text;
}

// Each report panel, once processed, asks its print question through the
// program's own print dialog.
TEST_F(ProgramWindowsTest, EveryReportPanelAsksThroughTheProgramsDialogs) {
  SaveAll();
  StartProgram();
  // Nothing is printed: a printer asked for anyway is refused.
  print::SetPrintDialogPresenter([](QPrinter&) { return false; });
  const auto asks = [](xPanelReports& panel, const std::string& name) {
    ASSERT_TRUE(panel.ReadyToPrint()) << name;
    bool asked = false;
    // Goes with the check: a dialog that never opened leaves no answer behind.
    QTimer answer;
    answer.setSingleShot(true);
    QObject::connect(&answer, &QTimer::timeout, [&asked] {
      auto* d = qobject_cast<frmPanelReportsPrint*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr) << "no print dialog";
      asked = true;
      QTest::keyClick(d, Qt::Key_Escape);
    });
    answer.start(0);
    panel.PrintReports();
    EXPECT_TRUE(asked) << name;
  };
  // A meter shows reports once its facility handed it a bill.
  const double start = DateSerial(2023, 9, 1), end = DateSerial(2023, 10, 1);
  for (const auto& [id, type] : kMeters) {
    auto* receiver = dynamic_cast<IFacilityUnit_*>(UnitOf(id).first);
    ASSERT_NE(receiver, nullptr) << id;
    const std::string share = MemberShare(start, end, id, "Loja " + id);
    ASSERT_TRUE(receiver->AddBilling(end, share, BillingSync(share))) << id;
  }
  auto& objects = ProgramObjects();
  ASSERT_EQ(objects.UnitsCount(), static_cast<std::int32_t>(kRegistrars.size() + kMeters.size()));
  for (std::int32_t i = 0; i < objects.UnitsCount(); ++i) {
    main_->MenuUnits_Click(i);
    auto* window = dynamic_cast<UnitWindowFrame*>(Active());
    ASSERT_NE(window, nullptr) << i;
    window->ShowPage(2);
    auto* panel = dynamic_cast<xPanelReports*>(window->Page(2));
    const std::string name = window->windowTitle().toStdString();
    ASSERT_NE(panel, nullptr) << name;
    if (auto* registrar = dynamic_cast<VexorReportsPage*>(panel)) registrar->UseMessages(&presenter_);
    if (auto* meter = dynamic_cast<ModbusMeterReportsPage*>(panel)) meter->UseMessages(&presenter_);
    panel->PeriodBox().setEditText(QString::fromStdString(ReportPeriodText(start, end)));
    panel->ProcessPeriod();
    asks(*panel, name);
    if (i == 0) ScreenShot("registrar-reports");
  }
  main_->MenuFacilities_Click(0);
  auto* facility = dynamic_cast<frmFacility*>(Active());
  ASSERT_NE(facility, nullptr);
  facility->ReportsPanel()->ProcessPeriod();
  asks(*facility->ReportsPanel(), "facility");
}

TEST_F(ProgramWindowsTest, TheFacilityWindowPrintsToAPdfAndExportsASpreadsheet) {
  SaveAll();
  StartProgram();
  main_->MenuFacilities_Click(0);
  auto* window = dynamic_cast<frmFacility*>(Active());
  ASSERT_NE(window, nullptr);
  xPanelReports& panel = *window->ReportsPanel();
  ASSERT_TRUE(panel.isVisible());
  panel.ProcessPeriod();
  ASSERT_TRUE(panel.ReadyToPrint());
  ScreenShot("facility-processed");

  const fs::path pdf = dir_.path() / "instalação.pdf";
  PrintFromTheMenu(pdf);
  EXPECT_NE(PdfText(pdf).find("Edifício"), std::string::npos) << PdfText(pdf);

  Export(panel, dir_.path() / "instalação.xlsx");
  if (const char* folder = std::getenv("VEXOR_SHOTS")) {
    fs::copy_file(pdf, fs::path(folder) / "facility.pdf", fs::copy_options::overwrite_existing);
    fs::copy_file(dir_.path() / "instalação.xlsx", fs::path(folder) / "facility.xlsx",
                  fs::copy_options::overwrite_existing);
  }
}

// With two unit windows open, the one worked in is in front again, with its
// box, after Configurações > Unidades is cancelled and after a box that its
// export left: not the first one opened, first in the tab order.
TEST_F(ProgramWindowsTest, TheUnitWindowWorkedInIsInFrontAfterTheSetupWindowOrABox) {
  SaveAll();
  StartProgram();
  RegisterSetupUnitsWindow(DataFolder());
  const auto activate = [](QWidget* w) {
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(RunUntil([w] { return w->isActiveWindow(); }, 5000));
  };
  activate(main_.get());
  main_->MenuUnits_Click(0);
  QWidget* first = Active();
  main_->MenuUnits_Click(static_cast<std::int32_t>(kRegistrars.size()));
  QWidget* worked = Active();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(worked, first);
  QWidget* box = nullptr;
  for (QWidget* w : worked->findChildren<QWidget*>())
    if (box == nullptr && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0) box = w;
  ASSERT_NE(box, nullptr);
  box->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), box);
  const auto inFront = [&] {
    EXPECT_EQ(Active(), worked);
    EXPECT_EQ(main_->MdiArea()->subWindowList(QMdiArea::StackingOrder).back()->widget(), worked);
    EXPECT_EQ(QApplication::focusWidget(), box);
  };

  frmSetupUnits* setup = OpenSetupUnitsFromMenu(*main_);
  ASSERT_NE(setup, nullptr);
  EXPECT_FALSE(main_->isEnabled());
  activate(setup);
  auto* cancel = setup->findChild<QPushButton*>(QStringLiteral("cmdGeneral3"));
  ASSERT_NE(cancel, nullptr);
  cancel->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(main_->isEnabled());
  activate(main_.get());
  {
    SCOPED_TRACE("Cancelar");
    inFront();
  }

  // An export holds the program still while it writes, then tells of the
  // file in a box of the window.
  main_->HoldStill(true);
  main_->HoldStill(false);
  QtMessagePresenter messages;
  messages.Owner = worked;
  QTimer::singleShot(0, [] { QtMessagePresenter::CloseOpenBoxes(); });
  messages.Show({"Abrir arquivo", MsgBoxStyle::Exclamation, "Mondrel"});
  activate(main_.get());
  {
    SCOPED_TRACE("box");
    inFront();
  }
}

// A registrar over a month of its stored memory, a Modbus meter and the
// condominium meter over the bill their facility handed them: each window
// processes its reports and prints them through the program's dialogs. No
// unit window's reports offer an export.
TEST_F(ProgramWindowsTest, EveryUnitFamilyPrintsItsReportsToAPdf) {
  SaveAll();
  const double start = DateSerial(2023, 9, 1), end = DateSerial(2023, 10, 1);
  {
    const std::string path = DataFolder() + "000017.mdb";
    ASSERT_TRUE(fs::exists(path)) << path;
    SimulationDb db = SimulationDb::Existing(path);
    db.AddSettings(1, DateSerial(2023, 1, 1), SettingsText({{"K", " 1"}, {"Tarifa", " 1"}, {"Demanda FP", " 1"}}));
    std::vector<IntervalRow> rows;
    for (int h = 0; h < 24 * 30; ++h)
      for (const IntervalRow& r : QuarterHourRows(start + (h * 4 + 1) / 96.0, start + (h * 4 + 4) / 96.0,
                                                  PulseOctets(60 + 4 * (h % 24), 20 + (h % 24))))
        rows.push_back(r);
    db.AddIntervals(1, rows);
  }
  StartProgram();
  for (const auto& [id, name] : {std::pair<std::string, std::string>{"00000031", "Loja 31"}, {"00000036", "Apto 36"}}) {
    auto* receiver = dynamic_cast<IFacilityUnit_*>(UnitOf(id).first);
    ASSERT_NE(receiver, nullptr) << id;
    const std::string share = MemberShare(start, end, id, name);
    ASSERT_TRUE(receiver->AddBilling(end, share, BillingSync(share))) << id;
  }

  // The print dialog as it opens prints the current report: the registrar's
  // summary, its month's consumption from the stored memory; the meters' bill.
  const struct {
    const char* id;
    std::vector<const char*> texts;
  } units[] = {{"000017-1", {"Extrato dos relatórios", "01.09.2023 00:00 à 01.10.2023 00:00", "Total 305.280"}},
               {"00000031", {"Faturas", "Loja 31"}},
               {"00000036", {"Faturas", "Apto 36"}}};
  for (const auto& u : units) {
    SCOPED_TRACE(u.id);
    const fs::path pdf = dir_.path() / (std::string(u.id) + ".pdf");
    PrintUnitReports(u.id, start, end, pdf);
    const std::string text = PdfText(pdf);
    for (const char* t : u.texts) EXPECT_NE(text.find(t), std::string::npos) << t << "\n" << text;
  }
  EXPECT_TRUE(presenter_.shown.empty()) << presenter_.shown.front().Prompt;
}

}  // namespace
}  // namespace vexor::test
