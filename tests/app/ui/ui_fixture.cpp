/*
 * Gives the shell tests a private place to start the program in: temporary settings folders,
 * in-memory secrets and reset program flags, with the environment put back at the end. Units are
 * written by the setup's own save code, so a test saves them after SetUp and before Start, which
 * loads them. Start builds the main window, ties a loader to it and lets the splash run the
 * start-up; StartToTheBox adds the wait for the first message box.
 */
#include "ui_fixture.h"

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>

#include "app/shell/ProgramValues.h"
#include "app/ui/frmSplash.h"
#include "common/AppSettings.h"
#include "common/ProgramSwitches.h"
#include "platform/MemorySecretBackend.h"
#include "platform/SecretStore.h"
#include "platform/SystemFolders.h"
#include "platform/moduleRegistry.h"
#include "setup/SetupRecords.h"
#include "setup/SetupSettings.h"
#include "support/EventLoopWait.h"
#include "ui/ChildWindow.h"
#include "ui/Controls.h"

namespace vexor::test {

namespace fs = std::filesystem;

void ShellTest::SetUp() {
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
    const char* v = std::getenv(name);
    // "\x01" marks a variable that was not set. TearDown then unsets it, while one that was set
    // but empty gets its empty value back.
    savedEnv_.emplace_back(name, v ? v : "\x01");
  }
  ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir_ / "share").c_str(), 1);
  fs::create_directories(dir_ / "run");
  // The XDG rules want a runtime folder that only its owner can enter.
  fs::permissions(dir_ / "run", fs::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
  program_ = (dir_ / "program").string();
  for (const char* sub : {"Memórias", "Exportados", "Plug-ins"}) fs::create_directories(dir_ / "program" / sub);
  SetSecretBackends(std::make_unique<MemorySecretBackend>(), std::make_unique<MemorySecretBackend>());
  // Has to follow the variables set above, so that the folders resolve under the temporary folder.
  ASSERT_TRUE(SetupSystemFolders(program_));
  QuitState = 0;
  HiddenMode = false;
  DebugMode = false;
  AppSettings = AppSettingsValues{};
  // No test reaches the real central server; those that want a session point it at a fixture.
  ASSERT_TRUE(RegistrySetValue(RegRoot::CurrentUser, "HTTPServerEnabled", "False"));
  ClearWindowFactories();
}

void ShellTest::TearDown() {
  // The windows go before the environment and the secret backends are put back, so they end in the
  // surroundings they were started in.
  main_.reset();
  loader_.reset();
  ClearWindowFactories();
  UnloadProgressWindow();
  for (const auto& [name, value] : savedEnv_) {
    if (value == "\x01") {
      ::unsetenv(name.c_str());
    } else {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
  SetSecretBackends(nullptr, nullptr);
  QuitState = 0;
  HiddenMode = false;
}

void ShellTest::SaveThreeMeters() { SaveUnits({{"000017-1", 0}, {"000017-2", 0}, {"000018-1", 0}}); }

void ShellTest::SaveUnits(const std::vector<std::pair<std::string, std::int32_t>>& units) {
  SetupUnitsState s;
  s.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
  for (const auto& [id, type] : units) {
    SetupVexorUnitRow row;
    row.Id = id;
    row.UnitType = type;
    // For type 0 the context is the last digit, so "000017-2" gives 2. The Id must not be empty,
    // as back() needs a character.
    row.Context = type == 0 ? id.back() - '0' : 0;
    row.Identification = std::string("Medidor ") + id;
    row.Enabled = true;
    row.ConnType = 2;
    row.Baudrate = 9600;
    const std::string key = "node" + std::to_string(s.UnitTreeMap.size());
    ASSERT_TRUE(s.Tree.Add("Units", TreeChild, key, row.Identification, "Vexor"));
    // The tag is the unit's index in UnitTreeMap, so it is taken before the entry is pushed; the
    // first unit gets key "node0" and tag 0.
    s.Tree.Find(key)->Tag = static_cast<std::int32_t>(s.UnitTreeMap.size());
    s.UnitTreeMap.push_back({static_cast<std::int32_t>(s.VexorUnitRows.size()), row.UnitType});
    s.VexorUnitRows.push_back(row);
  }
  SetupEnvironment env;
  env.DataFolder = DataFolder();
  env.ExportFolder = ExportFolder();
  const SetupResult r = UnitsSave(s, env);
  // A failed ASSERT leaves only this helper; the calling test records the failure and runs on.
  ASSERT_TRUE(r.Ok) << r.Message;
}

void ShellTest::Start(const std::function<void(MdiFrmMain&)>& made, const std::function<void(int step)>& onStep) {
  main_ = std::make_unique<MdiFrmMain>(&presenter_);
  if (made) made(*main_);
  LoaderShell shell;
  // The shell points into the main window, which must therefore exist before the loader is made.
  shell.MainEventHandler = &main_->mEventHandler();
  shell.WebServices = &main_->xWebServices;
  shell.Connections = &main_->xConnection;
  shell.ProcessEvents = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
  shell.Log = [](const std::string&) {};
  shell.DeleteLog = [] {};
  loader_ = std::make_unique<frmLoadSettings>(ProgramObjects(), shell);
  main_->Loader = loader_.get();
  frmSplash splash(*main_, *loader_, program_);
  splash.SetFrameInterval(0);
  splash.OnStep = onStep;
  splash.ShowForm();
}

std::string ShellTest::StartToTheBox(std::int32_t units) {
  presenter_.answer = kAnswerNo;
  Start();
  EXPECT_EQ(QuitState, 0);
  EXPECT_EQ(ProgramObjects().UnitsCount(), units);
  // The box may come only from the event loop after Start has returned. A start that quit is not
  // waited for.
  if (QuitState != 0 || !RunUntil([&] { return !presenter_.shown.empty(); }, 10000)) {
    ADD_FAILURE() << "no start-up box";
    return {};
  }
  return presenter_.shown[0].Prompt;
}

}  // namespace vexor::test
