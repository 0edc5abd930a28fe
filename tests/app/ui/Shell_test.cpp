#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPoint>
#include <QScreen>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/load/MenuModel.h"
#include "app/shell/ProgramValues.h"
#include "app/ui/frmSplash.h"
#include "common/AppInfo.h"
#include "common/AppSettings.h"
#include "common/ProgramSwitches.h"
#include "platform/SystemFolders.h"
#include "platform/moduleRegistry.h"
#include "support/EventLoopWait.h"
#include "support/WindowShot.h"
#include "ui/ChildWindow.h"
#include "ui/classEventsManager.h"
#include "ui_fixture.h"
#include "units/framework/RepairNotice.h"
#include "units/framework/Unit_.h"
#include "units/framework/modUnit.h"

namespace vexor::test {
namespace {

std::vector<std::string> Captions(const QMenu* menu) {
  std::vector<std::string> out;
  for (const QAction* a : menu->actions()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  return out;
}

QAction* UnitAction(const QMenu* menu, int index) {
  const QVariant wanted = QVariant::fromValue(QPoint(static_cast<int>(MenuActionKind::Unit), index));
  for (QAction* a : menu->actions()) {
    if (a->data() == wanted) return a;
  }
  return nullptr;
}

class WindowCounter {
 public:
  int made = 0;
};

TEST_F(ShellTest, FirstStartShowsTheUnitsAndOpensTheirWindows) {
  SaveThreeMeters();
  WindowCounter counter;
  for (std::int32_t type : {-3, -1, 0, 1, 2, 3}) {
    RegisterUnitWindow(type, [&counter](std::int32_t index) -> IChildWindow_* {
      ++counter.made;
      auto* w = new ChildWindowBase("frmUnit_Vexor");
      w->setWindowTitle(QStringLiteral("Unidade %1").arg(index));
      return w;
    });
  }
  Start();
  ASSERT_EQ(QuitState, 0);
  EXPECT_TRUE(main_->isVisible());
  EXPECT_TRUE(main_->isEnabled());
  EXPECT_TRUE(main_->MsgBoxes().MsgBoxEnabled());
  auto& objects = ProgramObjects();
  ASSERT_EQ(objects.UnitsCount(), 3);

  std::vector<std::string> expected = {"Painel de operação", "-"};
  for (const auto& u : objects.Units) expected.push_back(GetUnitMenuCaption(*u, AppSettings.ShowIdEnabled));
  EXPECT_EQ(Captions(main_->UnitsMenu()), expected);
  EXPECT_TRUE(main_->UnitsMenu()->menuAction()->isVisible());

  main_->UpdateMainMenu(0);
  EXPECT_EQ(Captions(main_->GraphsMenu()), std::vector<std::string>{"<nenhum gráfico disponível>"});
  EXPECT_FALSE(main_->GraphsMenu()->actions().front()->isEnabled());
  const auto fileItem = [&](const char* text) {
    for (QAction* a : main_->FileMenu()->actions()) {
      if (a->text() == QString::fromUtf8(text)) return a;
    }
    return static_cast<QAction*>(nullptr);
  };
  ASSERT_NE(fileItem("&Fechar"), nullptr);
  EXPECT_FALSE(fileItem("&Fechar")->isEnabled());
  EXPECT_FALSE(fileItem("&Imprimir")->isEnabled());
  EXPECT_TRUE(main_->ToolbarButton(QStringLiteral("OpenWindows"))->isEnabled());
  EXPECT_FALSE(main_->ToolbarButton(QStringLiteral("CloseActiveWindow"))->isEnabled());

  const int updatesBefore = main_->ToolbarUpdates();
  QAction* first = UnitAction(main_->UnitsMenu(), 0);
  ASSERT_NE(first, nullptr);
  first->trigger();
  EXPECT_EQ(counter.made, 1);
  EXPECT_EQ(main_->ChildFormsCount(), 1);
  ASSERT_NE(objects.UnitForms.Find("0"), nullptr);
  EXPECT_EQ(objects.UnitForms.Find("0")->FormIndex(), 0);
  first->trigger();
  EXPECT_EQ(counter.made, 1) << "a second choice raises the open window";
  EXPECT_EQ(main_->MdiArea()->subWindowList().size(), 1);
  UnitAction(main_->UnitsMenu(), 2)->trigger();
  EXPECT_EQ(main_->ChildFormsCount(), 2);
  main_->UpdateMainMenu(0);
  EXPECT_TRUE(fileItem("&Fechar")->isEnabled());

  main_->DoWindowCommand(17);
  main_->DoWindowCommand(17);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(RunUntil([&] { return main_->ChildFormsCount() == 0; }, 3000));
  EXPECT_EQ(objects.UnitForms.Count(), 0u);
  // Only the first opening and the last closing refresh the toolbar (its own
  // activation changes aside).
  EXPECT_GE(main_->ToolbarUpdates() - updatesBefore, 2);
}

TEST_F(ShellTest, ChildFormsCountRefreshesTheToolbarAtFirstOpenAndLastCloseOnly) {
  main_ = std::make_unique<MdiFrmMain>(&presenter_);
  const int before = main_->ToolbarUpdates();
  main_->UpdateChildFormsCount(true);
  main_->UpdateChildFormsCount(true);
  main_->UpdateChildFormsCount(false);
  EXPECT_EQ(main_->ToolbarUpdates() - before, 1);
  main_->UpdateChildFormsCount(false);
  EXPECT_EQ(main_->ToolbarUpdates() - before, 2);
}

// A quit by signal or by the tray while a queued box waits for an answer
// ends the program as "Sair" does: the box closes answered by nobody. The
// program's own boxes, as a person sees them.
TEST_F(ShellTest, AQuitWhileABoxIsOpenClosesItUnanswered) {
  MdiFrmMain main(nullptr);
  std::vector<std::int32_t> answers;
  main.MsgBoxAdd("Exibir o arquivo de log do Sistema?", MsgBoxStyle::YesNo | MsgBoxStyle::Exclamation, "Mondrel",
                 [&](std::int32_t answer) { answers.push_back(answer); });
  main.MsgBoxAdd("Segunda", MsgBoxStyle::OkCancel, "Mondrel");
  bool sawBox = false;
  bool nobodyCame = false;
  QTimer quitter;
  QObject::connect(&quitter, &QTimer::timeout, [&] {
    if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) == nullptr) return;
    quitter.stop();
    sawBox = true;
    main.QuitFromTray();
  });
  // Only so that a program that stays would not hold the test for good.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    for (QWidget* w = QApplication::activeModalWidget(); w != nullptr; w = QApplication::activeModalWidget()) {
      nobodyCame = true;
      static_cast<QDialog*>(w)->done(0);
    }
  });
  quitter.start(10);
  watchdog.start(20000);
  main.MsgBoxEnable();
  ASSERT_TRUE(RunUntil([&] { return !answers.empty(); }, 30000));
  RunFor(300);  // the box queued behind it never shows
  EXPECT_TRUE(sawBox);
  EXPECT_FALSE(nobodyCame) << "the box stayed open after the quit";
  // Closed by the quit: answered by nobody.
  EXPECT_EQ(answers, std::vector<std::int32_t>{kAnswerClosed});
  EXPECT_EQ(QuitState, 1);
  EXPECT_FALSE(main.isVisible());
}

TEST_F(ShellTest, AnIdentityMismatchLocksTheRegistrarAndQueuesOneBox) {
  SaveThreeMeters();
  Start();
  auto& objects = ProgramObjects();
  ASSERT_EQ(objects.UnitsCount(), 3);
  presenter_.shown.clear();
  Unit_* source = nullptr;
  for (auto& u : objects.Units) {
    if (u->Id() == "000017-2") source = u.get();
  }
  ASSERT_NE(source, nullptr);
  source->DispatchListenerEvent(ObjectEventCode::IdMismatch, TextPair{"000017-2", "000099-1"});
  for (auto& u : objects.Units) EXPECT_EQ(u->Locked(), u->Id().rfind("000017", 0) == 0) << u->Id();
  ASSERT_TRUE(RunUntil([&] { return presenter_.shown.size() == 1; }, 3000));
  RunFor(300);
  ASSERT_EQ(presenter_.shown.size(), 1u);
  EXPECT_EQ(presenter_.shown[0].Prompt,
            "O Sistema encontrou a unidade \"000099-1\" onde era esperada a \"000017-2\". Para evitar a corrupção "
            "de dados, o Sistema não acessará a unidade durante esta sessão.");
  EXPECT_EQ(presenter_.shown[0].Buttons, 16);
  EXPECT_EQ(presenter_.shown[0].Title, "Mondrel");
}

// A file a unit repaired while the program ran reaches the screen through the
// main window's queue, once, as a warning; with the window gone, nowhere.
TEST_F(ShellTest, AFileRepairedWhileRunningIsSaidOnceAsAWarning) {
  SaveThreeMeters();
  Start();
  presenter_.shown.clear();
  ASSERT_TRUE(TellRepairNotice("reparado"));
  ASSERT_TRUE(RunUntil([&] { return presenter_.shown.size() == 1; }, 3000));
  RunFor(300);
  ASSERT_EQ(presenter_.shown.size(), 1u);
  EXPECT_EQ(presenter_.shown[0].Prompt, "reparado");
  EXPECT_EQ(presenter_.shown[0].Buttons, MsgBoxStyle::Exclamation);
  EXPECT_EQ(presenter_.shown[0].Title, "Mondrel");
  main_.reset();
  EXPECT_FALSE(TellRepairNotice("reparado"));
}

// The start-up box and a repair notice tell a repair only once a person
// answered them: one the program closed on its way out (a quit, a signal)
// leaves it to be told again.
TEST_F(ShellTest, ARepairIsToldOnlyWhenAPersonAnsweredItsBox) {
  SaveThreeMeters();
  Start();
  struct Case {
    std::int32_t answer;
    bool told;
  };
  for (const Case c : {Case{kAnswerClosed, false}, Case{kAnswerNo, true}, Case{kAnswerOk, true}}) {
    SCOPED_TRACE(c.answer);
    presenter_.shown.clear();
    presenter_.answer = c.answer;
    int reported = 0;
    int noticed = 0;
    main_->LoadReportAdd("O arquivo estava danificado e foi feito de novo.", true, [&] { ++reported; });
    ASSERT_TRUE(TellRepairNotice("feito de novo", [&] { ++noticed; }));
    ASSERT_TRUE(RunUntil([&] { return presenter_.shown.size() == 2; }, 3000));
    RunFor(50);
    EXPECT_EQ(reported, c.told ? 1 : 0);
    EXPECT_EQ(noticed, c.told ? 1 : 0);
  }
}

TEST_F(ShellTest, SettingsLoadedRenamesTheUnitsItem) {
  SaveThreeMeters();
  Start();
  auto& u = *ProgramObjects().Units[1];
  QAction* item = UnitAction(main_->UnitsMenu(), 1);
  ASSERT_NE(item, nullptr);
  item->setText(QStringLiteral("velho"));
  u.DispatchListenerEvent(ObjectEventCode::SettingsLoaded);
  EXPECT_EQ(item->text().toStdString(), GetUnitMenuCaption(u, AppSettings.ShowIdEnabled));
}

TEST_F(ShellTest, AnEmptyDataFolderStartsWithNoUnits) {
  Start();
  EXPECT_EQ(QuitState, 0);
  EXPECT_TRUE(main_->isEnabled());
  EXPECT_EQ(ProgramObjects().UnitsCount(), 0);
  EXPECT_FALSE(main_->ToolbarButton(QStringLiteral("OpenWindows"))->isEnabled()) << main_->ToolbarUpdates();
  std::string v;
  RegistryGetValue(RegRoot::CurrentUser, "ShutDownOk", "", v);
  EXPECT_EQ(v, "False") << "until a clean unload";
  main_->DoWindowCommand(12);
  EXPECT_EQ(main_->ChildFormsCount(), 0) << "no factory, nothing opens";
}

// The main window appears once, complete: at its full size and with the
// menus of the loaded units, not first smaller with the fixed menus only.
TEST_F(ShellTest, TheMainWindowAppearsOnceWithItsMenusAtFullSize) {
  SaveThreeMeters();
  struct ShowWatch : QObject {
    MdiFrmMain** main = nullptr;
    int shows = 0;
    QSize size;
    bool unitsMenu = false;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Show) {
        ++shows;
        size = (*main)->size();
        unitsMenu = (*main)->UnitsMenu()->menuAction()->isVisible() && !(*main)->UnitsMenu()->actions().isEmpty();
      }
      return false;
    }
  };
  MdiFrmMain* raw = nullptr;
  ShowWatch watch;
  watch.main = &raw;
  Start([&](MdiFrmMain& made) {
    raw = &made;
    made.installEventFilter(&watch);
  });
  ASSERT_EQ(QuitState, 0);
  EXPECT_EQ(watch.shows, 1);
  EXPECT_EQ(watch.size, main_->screen()->availableGeometry().size());
  EXPECT_TRUE(watch.unitsMenu) << "shown before its menus were loaded";
  EXPECT_TRUE(main_->isMaximized());
}

TEST_F(ShellTest, AQuitDuringStartUpEndsTheSequence) {
  SaveThreeMeters();
  main_ = std::make_unique<MdiFrmMain>(&presenter_);
  LoaderShell shell;
  shell.Log = [](const std::string&) {};
  shell.DeleteLog = [] {};
  loader_ = std::make_unique<frmLoadSettings>(ProgramObjects(), shell);
  frmSplash splash(*main_, *loader_, program_);
  splash.SetFrameInterval(0);
  std::vector<int> steps;
  splash.OnStep = [&](int step) {
    steps.push_back(step);
    if (step == 1) main_->QuitForced();
  };
  splash.ShowForm();
  EXPECT_EQ(steps, (std::vector<int>{0, 1}));
  EXPECT_EQ(QuitState, 2);
  EXPECT_EQ(ProgramObjects().UnitsCount(), 0) << "no database step ran";
}

// After a clean stop the unit files are checked while the splash waits for
// its frame: each unit's exportation folders are made before the step that
// loads the units. A full check keeps to that step.
TEST_F(ShellTest, ACleanStartChecksTheUnitFilesWhileTheSplashWaits) {
  SaveThreeMeters();
  for (const bool clean : {true, false}) {
    SCOPED_TRACE(clean ? "clean" : "full check");
    ProgramObjects().Units.clear();
    RegistrySetValue(RegRoot::CurrentUser, "VexorMondrelVersion", clean ? kVersionText : "0.0.0");
    SetShutDownOk(true);
    std::filesystem::remove_all(ExportFolder());
    std::filesystem::create_directories(ExportFolder());
    std::optional<bool> checkedBeforeTheLoad;
    Start({}, [&](int step) {
      if (step != 1) return;
      // The check runs on its workers meanwhile; bounded, for one that never runs.
      const std::string folder = ExportFolder() + "Vexor 000018-1/XLS/";
      for (int i = 0; clean && i < 3000 && !std::filesystem::is_directory(folder); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      checkedBeforeTheLoad = std::filesystem::is_directory(folder);
    });
    ASSERT_EQ(QuitState, 0);
    EXPECT_EQ(checkedBeforeTheLoad, clean);
    EXPECT_EQ(ProgramObjects().UnitsCount(), 3);
    main_->QuitForced();
    QuitState = 0;
  }
}

TEST_F(ShellTest, QuitPaths) {
  main_ = std::make_unique<MdiFrmMain>(&presenter_);
  main_->show();
  int unloaded = 0;
  main_->OnUnloaded = [&] { ++unloaded; };
  bool refuse = true;
  auto c = QObject::connect(&GlobalEventsManager(), &classEventsManager::QueryUnload,
                            [&](bool& cancel) { cancel = refuse; });
  SetShutDownOk(false);
  main_->QuitFromTray();
  EXPECT_EQ(unloaded, 0) << "a listener keeps the program";
  EXPECT_EQ(QuitState, 1);
  main_->QuitForced();
  EXPECT_EQ(unloaded, 1) << "a forced quit cannot be refused";
  std::string v;
  RegistryGetValue(RegRoot::CurrentUser, "ShutDownOk", "", v);
  EXPECT_EQ(v, "False");
  QObject::disconnect(c);

  // A normal quit writes the clean mark.
  QuitState = 0;
  main_ = std::make_unique<MdiFrmMain>(&presenter_);
  main_->OnUnloaded = [&] { ++unloaded; };
  main_->show();
  main_->FileQuitOrHide();
  EXPECT_EQ(unloaded, 2);
  RegistryGetValue(RegRoot::CurrentUser, "ShutDownOk", "", v);
  EXPECT_EQ(v, "True");
}

// A quit that comes while a save holds it waits for the release, which says
// whether the program is ending: not when a listener keeps it (an update's
// download asks first), and the window that saved then keeps its edits. Once
// the program unloads, a hold is not taken: the caller writes nothing.
TEST_F(ShellTest, AHeldQuitTellsWhetherTheProgramEnds) {
  main_ = std::make_unique<MdiFrmMain>(&presenter_);
  main_->show();
  int unloaded = 0;
  main_->OnUnloaded = [&] { ++unloaded; };
  bool keep = true;
  auto c =
      QObject::connect(&GlobalEventsManager(), &classEventsManager::QueryUnload, [&](bool& cancel) { cancel = keep; });
  for (const bool kept : {true, false}) {
    SCOPED_TRACE(kept ? "kept" : "ends");
    keep = kept;
    EXPECT_FALSE(main_->HoldQuit(true));
    main_->QuitFromTray();
    EXPECT_EQ(unloaded, 0) << "a held quit went on";
    EXPECT_EQ(main_->HoldQuit(false), !kept);
    EXPECT_EQ(unloaded, kept ? 0 : 1);
  }
  EXPECT_TRUE(main_->HoldQuit(true)) << "unloaded: a save would write after the program";
  QObject::disconnect(c);
}

TEST_F(ShellTest, CloseBoxHidesWhileNormalQuitIsOff) {
  main_ = std::make_unique<MdiFrmMain>(&presenter_);
  int unloaded = 0;
  main_->OnUnloaded = [&] { ++unloaded; };
  main_->show();
  main_->AddHideToSystemMenu(false);
  main_->close();
  EXPECT_EQ(unloaded, 0);
  EXPECT_FALSE(main_->isVisible());
  EXPECT_TRUE(HiddenMode);
  main_->UpdateMainMenu(0);
  EXPECT_EQ(main_->FileMenu()->actions().back()->text(), QStringLiteral("&Ocultar"));
  // Without a tray the file menu's item still quits; the tray's "Sair" always does.
  main_->QuitFromTray();
  EXPECT_EQ(unloaded, 1);
}

TEST_F(ShellTest, HiddenModeEvents) {
  main_ = std::make_unique<MdiFrmMain>(&presenter_);
  std::vector<std::string> events;
  auto a = QObject::connect(&GlobalEventsManager(), &classEventsManager::HiddenModeOn, [&] { events.push_back("on"); });
  auto b =
      QObject::connect(&GlobalEventsManager(), &classEventsManager::HiddenModeOff, [&] { events.push_back("off"); });
  main_->SwitchAppHiddenMode(false, false);
  main_->SwitchAppHiddenMode(false, false);
  EXPECT_EQ(events, (std::vector<std::string>{"on", "off"}));
  EXPECT_TRUE(main_->isVisible());
  main_->SwitchAppHiddenMode(true, false);
  main_->SwitchAppHiddenMode(true, false);
  EXPECT_EQ(events.size(), 3u) << "hiding again raises nothing";
  EXPECT_FALSE(main_->isVisible());
  main_->SwitchAppHiddenMode(true, true);
  EXPECT_TRUE(HiddenMode) << "ForceHiddenModeOn wins";
  main_->SwitchAppHiddenMode(false, true);
  EXPECT_EQ(events.back(), "off");
  QObject::disconnect(a);
  QObject::disconnect(b);
}

TEST_F(ShellTest, WindowCommandsWalkChildWindowsOnly) {
  main_ = std::make_unique<MdiFrmMain>(&presenter_);
  main_->setEnabled(true);
  main_->show();
  main_->activateWindow();
  std::vector<QMdiSubWindow*> subs;
  for (int i = 0; i < 3; ++i) {
    auto* w = new ChildWindowBase("frmFacility");
    subs.push_back(main_->MdiArea()->addSubWindow(w));
    subs.back()->show();
  }
  // A hidden tool window of the program is not one of them.
  QWidget progress(main_.get(), Qt::Tool);
  main_->MdiArea()->setActiveSubWindow(subs[2]);
  main_->DoWindowCommand(7);
  EXPECT_EQ(main_->MdiArea()->currentSubWindow(), subs[0]);
  main_->DoWindowCommand(8);
  EXPECT_EQ(main_->MdiArea()->currentSubWindow(), subs[2]);
  main_->DoWindowCommand(4);
  for (auto* s : subs) EXPECT_TRUE(s->isMinimized());
  EXPECT_FALSE(progress.isMinimized());
  main_->DoWindowCommand(5);
  for (auto* s : subs) EXPECT_FALSE(s->isMinimized());
  main_->DoWindowCommand(2);
  EXPECT_LT(subs[0]->geometry().right(), subs[1]->geometry().left() + 1);
  main_->DoWindowCommand(1);
  EXPECT_LT(subs[0]->geometry().bottom(), subs[1]->geometry().top() + 1);
}

// Cascade keeps each window's size, only limited to the area, and steps them
// down from the corner with the title bars in view.
TEST_F(ShellTest, CascadeKeepsEachWindowsSize) {
  main_ = std::make_unique<MdiFrmMain>(&presenter_);
  main_->setEnabled(true);
  main_->resize(1000, 700);
  main_->show();
  const QSize sizes[] = {{500, 300}, {420, 380}, {5000, 5000}};
  std::vector<QMdiSubWindow*> subs;
  for (const QSize& size : sizes) {
    auto* w = new ChildWindowBase("frmFacility");
    subs.push_back(main_->MdiArea()->addSubWindow(w));
    subs.back()->resize(size);
    subs.back()->show();
  }
  const QRect area = main_->MdiArea()->viewport()->rect();
  ASSERT_GT(area.width(), 600);
  ASSERT_GT(area.height(), 400);
  main_->DoWindowCommand(0);
  EXPECT_EQ(subs[0]->geometry(), QRect(QPoint(0, 0), sizes[0]));
  EXPECT_EQ(subs[1]->size(), sizes[1]);
  EXPECT_GT(subs[1]->y(), subs[0]->y());
  EXPECT_GT(subs[2]->y(), subs[1]->y());
  EXPECT_TRUE(area.contains(subs[2]->geometry()));
  EXPECT_EQ(subs[2]->geometry().bottomRight(), area.bottomRight());
  EXPECT_EQ(main_->MdiArea()->currentSubWindow(), subs[2]);

  // Windows as the program opens them: maximized at once, with no size of
  // their own. The cascade gives each a real size inside the area.
  for (QMdiSubWindow* s : subs) s->close();
  std::vector<QMdiSubWindow*> opened;
  for (int i = 0; i < 2; ++i) {
    opened.push_back(main_->MdiArea()->addSubWindow(new ChildWindowBase("frmFacility")));
    opened.back()->showMaximized();
  }
  main_->DoWindowCommand(0);
  for (QMdiSubWindow* s : opened) {
    EXPECT_FALSE(s->isMaximized());
    EXPECT_GE(s->width(), area.width() / 2);
    EXPECT_GE(s->height(), area.height() / 2);
    EXPECT_TRUE(area.contains(s->geometry()));
  }
  EXPECT_GT(opened[1]->y(), opened[0]->y());
}

// From maximized windows, and after tiling, the cascade is the same: each
// window at its own size, stacked in cascade order, every title bar in view.
TEST_F(ShellTest, CascadeFromMaximizedOrTiledWindowsRestoresTheirOrderAndSizes) {
  main_ = std::make_unique<MdiFrmMain>(&presenter_);
  main_->setEnabled(true);
  main_->resize(1000, 700);
  main_->show();
  const QSize sizes[] = {{500, 300}, {420, 380}, {460, 340}};
  std::vector<QMdiSubWindow*> subs;
  for (const QSize& size : sizes) {
    subs.push_back(main_->MdiArea()->addSubWindow(new ChildWindowBase("frmFacility")));
    subs.back()->resize(size);
    subs.back()->show();
  }
  const auto expectCascade = [&](const char* from) {
    const QList<QMdiSubWindow*> stack = main_->MdiArea()->subWindowList(QMdiArea::StackingOrder);
    EXPECT_EQ(std::vector<QMdiSubWindow*>(stack.begin(), stack.end()), subs) << from;
    for (std::size_t i = 0; i < subs.size(); ++i) {
      EXPECT_FALSE(subs[i]->isMaximized()) << from << i;
      EXPECT_EQ(subs[i]->size(), sizes[i]) << from << i;
      if (i > 0) {
        EXPECT_GT(subs[i]->y(), subs[i - 1]->y()) << from << i;
      }
    }
  };
  for (QMdiSubWindow* s : subs) s->showMaximized();
  main_->MdiArea()->setActiveSubWindow(subs[1]);
  main_->DoWindowCommand(0);
  expectCascade("maximized");
  WindowShot(*main_, "cascade-from-maximized");
  main_->DoWindowCommand(2);
  main_->DoWindowCommand(0);
  expectCascade("tiled");
  WindowShot(*main_, "cascade-after-tiling");
}

// Pops the menu up below where the menu bar would be: it must lie on the
// screen, its last entry too once chosen with the keyboard.
void ExpectEveryEntryOnTheScreen(QMenu* menu) {
  ASSERT_NE(menu, nullptr);
  menu->popup(QPoint(10, 20));
  const QRect screen = menu->screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(menu->geometry())) << menu->title().toStdString();
  QAction* last = menu->actions().back();
  menu->setActiveAction(last);
  EXPECT_TRUE(screen.contains(menu->actionGeometry(last).translated(menu->pos()))) << last->text().toStdString();
  menu->close();
}

QMenu* MenuBarMenu(MdiFrmMain& main, const char* caption) {
  for (QAction* a : main.menuBar()->actions())
    if (a->text() == QString::fromUtf8(caption)) return a->menu();
  return nullptr;
}

// The help menu's commands on a computer where no program opens their
// addresses (no browser, no e-mail program): each says so instead of nothing.
TEST_F(ShellTest, AHelpCommandNoProgramOpensSaysSo) {
  main_ = std::make_unique<MdiFrmMain>(&presenter_);
  std::vector<std::string> asked;
  main_->OpenAddress = [&](const std::string& address) {
    asked.push_back(address);
    return false;
  };
  QMenu* help = MenuBarMenu(*main_, "Aju&da");
  ASSERT_NE(help, nullptr);
  std::vector<QAction*> commands;
  for (QAction* a : help->actions()) {
    if (a->menu() != nullptr) {
      commands.push_back(a->menu()->actions().front());
    } else if (!a->isSeparator() && a->text() != QStringLiteral("&Sobre")) {
      commands.push_back(a);
    }
  }
  ASSERT_EQ(commands.size(), 3u);
  for (QAction* a : commands) a->trigger();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].rfind("https://", 0), 0u) << asked[0];
  EXPECT_NE(asked[0].find("?Topic="), std::string::npos) << asked[0];
  EXPECT_EQ(asked[2].rfind("mailto:", 0), 0u) << asked[2];
  main_->MsgBoxEnable();
  ASSERT_TRUE(RunUntil([&] { return presenter_.shown.size() == 3; }, 10000));
  for (std::size_t i = 0; i < asked.size(); ++i) {
    EXPECT_EQ(presenter_.shown[i].Prompt, "Nenhum programa deste computador abriu o endereço \"" + asked[i] + "\".");
  }
}

// A thousand units, facilities and group entries: every entry of each run-time
// menu, and of the submenu of all units, can be reached on the screen.
TEST_F(ShellTest, LongRunTimeMenusStayOnTheScreen) {
  main_ = std::make_unique<MdiFrmMain>(&presenter_);
  MenuSources sources;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = std::to_string(100100 + i);
    sources.UnitCaptions.push_back("Unidade " + id + "-1");
    sources.UnitKeys.push_back("Vexor-" + id + "-1");
    sources.FacilityCaptions.push_back("Instalação " + std::to_string(i));
    sources.CustomRows[2].push_back({std::to_string(i + 1), "Grupo " + std::to_string(i), ""});
  }
  sources.Flags.Custom = {false, false, true};
  sources.Flags.Default[2] = false;
  main_->ApplyMenus(BuildMenus(sources));
  ExpectEveryEntryOnTheScreen(main_->UnitsMenu());
  ExpectEveryEntryOnTheScreen(MenuBarMenu(*main_, "&Instalações"));
  ExpectEveryEntryOnTheScreen(MenuBarMenu(*main_, "G&rupos"));

  sources.Flags.Custom[0] = true;
  sources.CustomRows[0] = {{"1", "Principal", sources.UnitKeys[0]}};
  main_->ApplyMenus(BuildMenus(sources));
  ExpectEveryEntryOnTheScreen(main_->UnitsMenu()->actions().back()->menu());  // "Todas as unidades"
}

}  // namespace
}  // namespace vexor::test
