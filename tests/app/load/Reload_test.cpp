#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/load/ui/frmLoadSettingsPanel.h"
#include "comm/IHttpClient_.h"
#include "comm/IWebClient_.h"
#include "comm/xWebServices.h"
#include "loader_fixture.h"
#include "support/OpenedFiles.h"
#include "support/UnitFileCut.h"
#include "units/modbus/meter_fixture.h"

namespace vexor::test {
namespace {

namespace fs = std::filesystem;

bool PanelShown() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == "frmLoadSettings" && w->isVisible()) return true;
  }
  return false;
}

// Units A to D with the scripted stored order; the menus sink and the
// reload's shell hooks recorded.
class ReloadTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(ListFourMeters());
    loader_ = std::make_unique<frmLoadSettings>(objects_, ScriptedShell());
    bool logged = false;
    ASSERT_TRUE(loader_->LoadDatabases(false, {}, logged));
    loader_->LoadMenus(menus_);
    reload_.LoadAppSettings = [] {};
    reload_.Message = [this](const std::string& m) { messages_.push_back(m); };
    reload_.LoadReport = [this](const std::string& m, bool, const std::function<void()>& shown) {
      messages_.push_back(m);
      if (shown) shown();
    };
    reload_.UpdateToolbarButtons = [this] { ++toolbar_; };
  }

  std::unique_ptr<frmLoadSettings> loader_;
  MenuRecorder menus_;
  ReloadShell reload_;
  std::vector<std::string> messages_;
  int toolbar_ = 0;
};

TEST_F(ReloadTest, WindowsFollowTheirUnitsAndTheRemovedOnesClose) {
  FakeWindow moved(3), removed(2), kept(0);
  objects_.UnitForms.Add("3", &moved);
  objects_.UnitForms.Add("2", &removed);
  objects_.UnitForms.Add("0", &kept);
  scripted_["00000004"].TabIndex = 1;
  scripted_["00000002"].TabIndex = 5;
  scripted_["00000003"].Loads = false;
  loader_->ReloadAllSettings(menus_, reload_);
  EXPECT_EQ(moved.FormIndex(), 1);
  EXPECT_EQ(moved.reloads, 1);
  EXPECT_EQ(objects_.UnitForms.Find("1"), &moved);
  EXPECT_TRUE(removed.closed);
  EXPECT_EQ(removed.reloads, 0);
  EXPECT_EQ(kept.FormIndex(), 0);
  EXPECT_EQ(objects_.UnitForms.Count(), 2u);
  EXPECT_EQ(menus_.calls, 2);
  EXPECT_EQ(toolbar_, 1);
  // The unit that did not load is named as at a start.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind("A unidade abaixo não foi carregada; as demais foram carregadas:\r\n\r\nABB-M1M30 "
                               "00000003: ",
                               0),
            0u)
      << messages_[0];
  SetUnitLoadFailures({});
}

// Ids repeat across types: the hotel and the flow registrar "000017".
TEST_F(ReloadTest, WindowsAreBoundByKeyNotById) {
  ListUnit("Unidades remotas Fidelio", "000017", 100, 0);
  ListUnit("Unidades remotas Vexor", "000017", 4, 0);
  scripted_["000017"] = {9, true};
  bool logged = false;
  ASSERT_TRUE(loader_->LoadDatabases(false, {}, logged));
  // Equal stored order: the hotel (loaded first) ends after the flow registrar.
  ASSERT_EQ(objects_.Units[4]->Key(), "T4-000017");
  FakeWindow flow(4);
  objects_.UnitForms.Add("4", &flow);
  scripted_["00000001"].TabIndex = 10;
  loader_->ReloadAllSettings(menus_, reload_);
  ASSERT_FALSE(flow.closed);
  EXPECT_EQ(objects_.Units[flow.FormIndex()]->Key(), "T4-000017");
}

TEST_F(ReloadTest, TheOperationPanelIsRebuiltOrClosed) {
  FakeWindow panel(0);
  reload_.OperationPanel = [&]() -> IReloadableWindow_* { return &panel; };
  loader_->ReloadAllSettings(menus_, reload_);
  EXPECT_EQ(panel.reloads, 1);
  EXPECT_FALSE(panel.closed);
  for (auto& [id, row] : scripted_) row.Loads = false;
  loader_->ReloadAllSettings(menus_, reload_);
  EXPECT_TRUE(panel.closed);
}

TEST_F(ReloadTest, AFailedReloadKeepsTheUnitsAndTellsTheUser) {
  FakeWindow window(2);
  objects_.UnitForms.Add("2", &window);
  const Unit_* third = objects_.Units[2].get();
  {
    std::ofstream garbage(Settings(), std::ios::binary | std::ios::trunc);
    garbage << std::string(2048, 'z');
  }
  loader_->ReloadAllSettings(menus_, reload_);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("unidades anteriores foram mantidas"), std::string::npos);
  EXPECT_EQ(objects_.Units[2].get(), third);
  EXPECT_FALSE(window.closed);
  EXPECT_EQ(objects_.UnitForms.Find("2"), &window);
}

// A unit file cut short since the last load is repaired at the reload, and
// the user hears of the rows lost, and that the server's copy comes back
// before anything goes up, as at a start.
TEST_F(ReloadTest, ARepairThatLostRowsAtAReloadIsNamed) {
  const std::string path = loader_->UnitLoadRecords()[1].DatabasePath;
  ASSERT_NO_FATAL_FAILURE(CutUnitFileWithPadding(path));
  loader_->ReloadAllSettings(menus_, reload_);
  EXPECT_EQ(objects_.UnitsCount(), 4);
  ASSERT_EQ(messages_.size(), 1u) << LogText();
  EXPECT_EQ(
      messages_[0],
      "O banco de dados abaixo estava danificado e foi reparado com perda de dados:\r\n\r\nABB-M1M30 "
      "00000002: \"" +
          path +
          "\".\r\n\r\nRestauração do servidor:\r\n\r\nABB-M1M30 00000002: o reparo perdeu dados "
          "(\"Enchimento\"); o que o servidor guarda desta unidade volta ao arquivo antes de qualquer envio. A "
          "restauração espera: a unidade não sincroniza. Até lá, faturas, relatórios, gráficos e exportações desta "
          "unidade são feitos com o que o arquivo guarda e nomeiam os dias perdidos.\r\n");
}

// The reload checks again only the files that changed since the last check:
// one this program wrote, and one another program wrote and gave back its
// modification time and size. The files left as they were are not opened.
TEST_F(ReloadTest, TheReloadChecksOnlyTheFilesChangedSinceTheLastCheck) {
  const std::vector<UnitLoadRecord> records = loader_->UnitLoadRecords();
  ASSERT_EQ(records.size(), 4u);
  const auto name = [](const std::string& path) { return fs::path(path).filename().string(); };
  // This program's own write.
  ASSERT_NO_FATAL_FAILURE(LoseSettingsRow(records[1].DatabasePath, records[1].Id));
  // Another program's, behind the program's back.
  const std::string& behind = records[2].DatabasePath;
  const fs::file_time_type modified = fs::last_write_time(behind);
  const auto size = fs::file_size(behind);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(behind.c_str(), &other), SQLITE_OK);
  const std::string sql = "DELETE FROM \"Configurações gerais\" WHERE Id = '" + records[2].Id + "'";
  ASSERT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  fs::last_write_time(behind, modified);
  ASSERT_EQ(fs::file_size(behind), size);
  ASSERT_EQ(fs::last_write_time(behind), modified);
  test::OpenedFiles opened(Data());
  loader_->ReloadAllSettings(menus_, reload_);
  ASSERT_EQ(objects_.UnitsCount(), 4) << LogText();
  std::set<std::string> units = opened.Databases();
  units.erase(kSettingsDatabaseFileName);
  EXPECT_EQ(units, (std::set<std::string>{name(records[1].DatabasePath), name(behind)}));
  for (const std::size_t k : {1u, 2u})
    EXPECT_NE(LogText().find(records[k].Id + " não tinha configurações"), std::string::npos) << LogText();
  // A check that mended them is run once more; then each is as the check
  // left it, and nothing is opened.
  for (const std::set<std::string>& expected :
       {std::set<std::string>{name(records[1].DatabasePath), name(behind)}, std::set<std::string>{}}) {
    test::OpenedFiles again(Data());
    loader_->ReloadAllSettings(menus_, reload_);
    units = again.Databases();
    units.erase(kSettingsDatabaseFileName);
    EXPECT_EQ(units, expected);
  }
  EXPECT_EQ(objects_.UnitsCount(), 4);
}

TEST_F(ReloadTest, ThePanelShowsDuringTheLoadNotAfter) {
  BindReloadPanel(reload_);
  std::vector<bool> shownDuringLoad;
  LoaderShell shell = ScriptedShell();
  shell.ProcessEvents = [&] { shownDuringLoad.push_back(PanelShown()); };
  frmLoadSettings loader(objects_, shell);
  loader.ReloadAllSettings(menus_, reload_);
  ASSERT_FALSE(shownDuringLoad.empty());
  for (bool shown : shownDuringLoad) EXPECT_TRUE(shown);
  EXPECT_FALSE(PanelShown());
  // A new panel for every reload.
  loader.ReloadAllSettings(menus_, reload_);
  EXPECT_FALSE(PanelShown());
}

// An HTTP client whose answer arrives when the test says.
class HeldHttp : public IHttpClient_ {
 public:
  void SendRequest(std::int32_t, const ByteString&, const std::string&, bool) override { ++sent; }
  void CloseConnection() override { ++closed; }
  const ByteString& HTTPServerResponse() const override { return answer; }
  std::string PeerAddress() const override { return "192.0.2.1:80"; }
  void SetTaskCompleted(TaskCompletedHandler h) override { done = std::move(h); }
  TaskCompletedHandler done;
  ByteString answer = "ok";
  int sent = 0;
  int closed = 0;
};

class ManualTimer : public WebLoopTimer {
 public:
  void SetInterval(std::int32_t) override {}
  std::int32_t Interval() const override { return 5; }
  void SetEnabled(bool e) override { enabled = e; }
  bool Enabled() const override { return enabled; }
  bool enabled = false;
};

// A unit in the middle of its own web exchange.
class WebUnit : public ScriptedUnit, public IWebServicesClient_ {
 public:
  using ScriptedUnit::ScriptedUnit;
  bool WebServicesRequested() override { return true; }
  void WebGetNextRequest(ByteString& Request, std::string& Url, std::string&, std::int32_t&) override {
    Request = "r";
    Url = "https://central.vexormondrel.example/x";
  }
  void WebProcessResponse(const ByteString&, bool& Error) override {
    ++answers;
    Error = false;
  }
  int answers = 0;
};

TEST_F(LoaderTest, AReloadDuringAWebExchangeLeavesNothingPointingAtTheOldUnits) {
  auto http = std::make_unique<HeldHttp>();
  auto timer = std::make_unique<ManualTimer>();
  HeldHttp* held = http.get();
  ManualTimer* tick = timer.get();
  xWebServices web(std::move(http), std::move(timer));
  ListUnit("Unidades remotas ABB-M1M30", "00000001", 62, 0);
  ListUnit("Unidades remotas ABB-M1M30", "00000002", 62, 0);
  scripted_ = {{"00000001", {0, true}}, {"00000002", {1, true}}};
  LoaderShell shell = ScriptedShell();
  shell.WebServices = &web;
  std::vector<WebUnit*> made;
  shell.CreateUnit = [&](std::int32_t type) -> std::unique_ptr<Unit_> {
    auto u = std::make_unique<WebUnit>(type, &scripted_, &events_);
    made.push_back(u.get());
    return u;
  };
  frmLoadSettings loader(objects_, shell);
  bool logged = false;
  ASSERT_TRUE(loader.LoadDatabases(false, {}, logged));
  web.AddClient(*made[0]);
  web.AddClient(*made[1]);
  ASSERT_TRUE(tick->enabled);
  tick->OnTick();
  ASSERT_EQ(held->sent, 1);

  MenuRecorder menus;
  ReloadShell reload;
  reload.LoadAppSettings = [] {};
  made.clear();
  loader.ReloadAllSettings(menus, reload);
  // The old units are gone; the abandoned exchange's answer reaches nobody.
  EXPECT_EQ(web.ClientsCount(), 0);
  held->done(0, "", 1, 1);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0]->answers, 0);
}

}  // namespace
}  // namespace vexor::test
