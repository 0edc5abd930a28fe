// The update window over a loopback server: offer, download, restart offer,
// install and restart; forged downloads and quits on the way.
#include "app/ui/frmAutoUpdate.h"

#include <QTest>

#include "app/shell/ProgramRestart.h"
#include "comm/http_fixture.h"
#include "common/ProgramSwitches.h"
#include "platform/moduleRegistry.h"
#include "support/EventLoopWait.h"
#include "support/UpdateSigning.h"
#include "ui/classEventsManager.h"
#include "ui_fixture.h"

namespace vexor::test {
namespace {

namespace fs = std::filesystem;

// Content-Length is taken from the body, so an empty body still makes a complete reply. Any status
// but 200 gets the reason "Not Found".
HttpReply Answer(const std::string& body, int status = 200) {
  return {"HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") +
          "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body};
}

// VEXOR_SHOTS=dir keeps a picture of the window for a look by eye.
void Shot(QWidget& w, const char* name) {
  if (const char* dir = std::getenv("VEXOR_SHOTS")) {
    // Runs the pending events first, so that the picture shows the window after its latest
    // changes.
    QCoreApplication::processEvents();
    w.grab().save(QString::fromUtf8(dir) + "/i16b-" + name + ".png");
  }
}

// Serves a signed update to a real frmAutoUpdate whose program file is a plain text file in the
// temporary folder. The tests drive the window by its buttons and read the result from the stored
// values, the program file and the forced quit count.
class AutoUpdateTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(signing.Ok());
    // The public key lies beside the program file. The "program" folder exists only once
    // ShellTest::SetUp has run, so the base call has to come first.
    fs::copy_file(signing.PublicKeyFile(), dir_ / "program" / "update-key.pem");
    UpdateSigning::WriteAll(programFile, "old program");
    fresh.assign(200000, '\0');
    // A pattern that repeats after 241 bytes, so the content is the same in each run: byte 8 is
    // 248 % 241 = 7.
    for (std::size_t k = 0; k < fresh.size(); ++k) fresh[k] = static_cast<char>(k * 31 % 241);
    Serve(fresh, fresh);
    // The pages are looked up at each request, so a test may call Serve again after SetUp and the
    // new pages count.
    server.Handler = [this](const HttpSeen& seen) {
      const auto it = pages.find(seen.Target);
      return it == pages.end() ? Answer("", 404) : it->second;
    };
    ClearProgramRestart();
    // A forced quit is only counted here, so the checks after it still run.
    SetForcedQuit([this] { ++forcedQuits; });
  }
  void TearDown() override {
    // The hook holds a pointer to this fixture and must not outlive it.
    SetForcedQuit(nullptr);
    ClearProgramRestart();
    ShellTest::TearDown();
  }

  // The manifest signs `signedBytes`; the server hands out `served`.
  void Serve(const std::string& signedBytes, const std::string& served) {
    // The manifest carries the size and hash of signedBytes. Equal arguments make a good update;
    // different ones make a file that its manifest does not cover.
    pages["/VexorMondrel.manifest"] =
        Answer(signing.Sign(UpdateSigning::Body("0.0.170", signedBytes.size(), signing.Sha256(signedBytes))));
    pages["/VexorMondrel"] = Answer(served);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server.Port()) + "/VexorMondrel"; }
  std::unique_ptr<frmAutoUpdate> Form() { return std::make_unique<frmAutoUpdate>(programFile, presenter_); }

  // The order matters: signing takes its folder from keys, and members are built in the order they
  // are declared.
  TempDir keys;
  UpdateSigning signing{keys.path()};
  fs::path programFile = dir_ / "program" / "VexorMondrel";
  std::string fresh;
  HttpFixture server;
  std::map<std::string, HttpReply> pages;
  int forcedQuits = 0;
};

TEST_F(AutoUpdateTest, ASignedUpdateDownloadsInstallsAndRestarts) {
  auto form = Form();
  form->PromptForAtualization("0.0.170", Url(), false);
  // "AutoUpdateNotifyUser" absent: created as "False", no question asked.
  EXPECT_EQ(Stored("AutoUpdateNotifyUser"), "False");
  // The states met in these tests are 0 for idle, 1 for the offer, 2 for the download and 3 for
  // the restart offer.
  EXPECT_EQ(form->UpdateState(), 2);
  ASSERT_TRUE(RunUntil([&] { return form->UpdateState() == 3; }, 20000));
  EXPECT_EQ(form->DownloadPercent(), 100);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->cmdGeneral[0]->text(), QStringLiteral("&Reinicializar"));
  EXPECT_EQ(form->cmdGeneral[1]->text(), QStringLiteral("&Aguardar"));
  Shot(*form, "frmAutoUpdate-done");
  // A finished download leaves the program file alone; the click below is what replaces it.
  EXPECT_EQ(UpdateSigning::ReadAll(programFile), "old program");

  form->cmdGeneral[0]->click();
  // The leading minus tells an install that was begun from a version the user declined, which is
  // stored without it.
  EXPECT_EQ(Stored("AutoUpdateLastVersion"), "-0.0.170");
  EXPECT_EQ(UpdateSigning::ReadAll(programFile), fresh);
  // The new file must be executable, or the restart would have nothing to run.
  EXPECT_EQ(fs::status(programFile).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_TRUE(ProgramRestartRequested());
  EXPECT_EQ(forcedQuits, 1);
  EXPECT_EQ(form->UpdateState(), 0);
}

TEST_F(AutoUpdateTest, HiddenModeWithoutAskingRestartsAtOnce) {
  HiddenMode = true;
  auto form = Form();
  form->PromptForAtualization("0.0.170", Url(), true);
  // With no window and no click to wait for, the forced quit is the sign that download and install
  // are over.
  ASSERT_TRUE(RunUntil([&] { return forcedQuits == 1; }, 20000));
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(UpdateSigning::ReadAll(programFile), fresh);
}

TEST_F(AutoUpdateTest, ATamperedFileIsRefusedAndNothingChanges) {
  std::string tampered = fresh;
  // Flips one bit and keeps the length, so the size in the manifest still fits and only the hash
  // can tell. Byte 777 goes from 777 * 31 % 241 = 228 to 164.
  tampered[777] ^= 0x40;
  Serve(fresh, tampered);
  // The failure box is answered the moment it is shown, so the answer must be set beforehand. With
  // No the update is dropped and the state returns to 0.
  presenter_.answer = kAnswerNo;
  auto form = Form();
  form->PromptForAtualization("0.0.170", Url(), false);
  ASSERT_TRUE(RunUntil([&] { return !presenter_.shown.empty(); }, 20000));
  EXPECT_NE(presenter_.shown[0].Prompt.find("Não foi possível fazer o download"), std::string::npos);
  EXPECT_EQ(form->UpdateState(), 0);
  EXPECT_EQ(UpdateSigning::ReadAll(programFile), "old program");
  EXPECT_FALSE(ProgramRestartRequested());
  EXPECT_EQ(forcedQuits, 0);
}

TEST_F(AutoUpdateTest, ASecondOfferDuringTheDownloadChangesNothing) {
  auto form = Form();
  form->PromptForAtualization("0.0.170", Url(), false);
  // Differs in both version and address, so taking over either one would show in the checks below.
  form->PromptForAtualization("0.0.180", "http://127.0.0.1:1/Other", false);
  EXPECT_EQ(form->NewVersion(), "0.0.170");
  EXPECT_EQ(form->UpdateUrl(), Url());
  ASSERT_TRUE(RunUntil([&] { return form->UpdateState() == 3; }, 20000));
  form->cmdGeneral[0]->click();
  // The mark names what was really installed.
  EXPECT_EQ(Stored("AutoUpdateLastVersion"), "-0.0.170");
  EXPECT_EQ(UpdateSigning::ReadAll(programFile), fresh);
}

TEST_F(AutoUpdateTest, TheOfferWindowWhenTheUserWantsToBeAsked) {
  // Must be stored before the prompt: with the value absent or "False" the download starts without
  // an offer.
  RegistrySetValue(RegRoot::CurrentUser, "AutoUpdateNotifyUser", "True");
  auto form = Form();
  form->PromptForAtualization("0.0.170", Url(), false);
  EXPECT_EQ(form->UpdateState(), 1);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->lblMain->text(), QStringLiteral("A versão \"0.0.170\" do Mondrel\r\njá está disponível."));
  EXPECT_EQ(form->lblQuestion->text(), QStringLiteral("Você deseja atualizar a versão \"0.0.162\" existente?"));
  EXPECT_EQ(form->chkDeclined->text(), QStringLiteral("Não informar mais sobre a versão \"0.0.170\""));
  // The height before unfolding, to check that a second click on the same button folds the window
  // back exactly.
  const int less = form->height();
  Shot(*form, "frmAutoUpdate-offer");
  form->cmdGeneral[2]->click();
  EXPECT_EQ(form->cmdGeneral[2]->text(), QStringLiteral("&Menos <<"));
  // The unfolded height is 2970 / 15 = 198.
  EXPECT_EQ(form->height(), (3390 - 420) / 15);
  Shot(*form, "frmAutoUpdate-more");
  form->cmdGeneral[2]->click();
  EXPECT_EQ(form->height(), less);
  form->chkDeclined->setChecked(true);
  // Ticking the box stores the version at once, before any button is pressed.
  EXPECT_EQ(Stored("AutoUpdateLastVersion"), "0.0.170");
  form->chkNoAsk->setChecked(true);
  EXPECT_EQ(Stored("AutoUpdateNotifyUser"), "False");
  form->cmdGeneral[1]->click();  // "&Não"
  EXPECT_EQ(form->UpdateState(), 0);
  EXPECT_FALSE(form->isVisible());
  // Neither showing the offer nor declining it may reach the server.
  EXPECT_TRUE(server.Requests.empty());
  // A compulsory update asks nothing even then.
  RegistrySetValue(RegRoot::CurrentUser, "AutoUpdateNotifyUser", "True");
  // The version is the one declined above and the user wants to be asked, yet the state goes
  // straight to 2.
  form->PromptForAtualization("0.0.170", Url(), true);
  EXPECT_EQ(form->UpdateState(), 2);
}

TEST_F(AutoUpdateTest, QuitDuringTheDownloadAsksAndQuitAfterItInstalls) {
  auto form = Form();
  int installs = 0;
  // Stands in for the install step, so quitting is only counted and the program file is not
  // replaced.
  form->AutoUpdateRun = [&] { ++installs; };
  form->PromptForAtualization("0.0.170", Url(), false);
  ASSERT_EQ(form->UpdateState(), 2);
  presenter_.answer = kAnswerNo;
  // True holds the quit back: the user answered No, so the download goes on in state 2.
  EXPECT_TRUE(GlobalEventsManager().FireQueryUnloadEvent(false));
  EXPECT_EQ(form->UpdateState(), 2);
  ASSERT_TRUE(RunUntil([&] { return form->UpdateState() == 3; }, 20000));
  // The restart offer is up: quitting installs on the way out.
  EXPECT_FALSE(GlobalEventsManager().FireQueryUnloadEvent(false));
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(Stored("AutoUpdateLastVersion"), "-0.0.170");

  auto other = Form();
  other->PromptForAtualization("0.0.170", Url(), false);
  presenter_.answer = kAnswerYes;
  // False lets the quit go on: with Yes the running download is given up and the state falls back
  // to 0.
  EXPECT_FALSE(GlobalEventsManager().FireQueryUnloadEvent(false));
  EXPECT_EQ(other->UpdateState(), 0);
}

TEST_F(AutoUpdateTest, AnInstallThatCannotWriteLeavesTheProgramRunning) {
  auto form = Form();
  form->PromptForAtualization("0.0.170", Url(), false);
  ASSERT_TRUE(RunUntil([&] { return form->UpdateState() == 3; }, 20000));
  // The program file gone from under it: nothing to replace, no restart.
  fs::remove(programFile);
  form->cmdGeneral[0]->click();
  // A failed install must lead to neither a restart nor a quit, since there is no new program to
  // start.
  EXPECT_FALSE(ProgramRestartRequested());
  EXPECT_EQ(forcedQuits, 0);
  // The next start reports the failure from this mark.
  EXPECT_EQ(Stored("AutoUpdateLastVersion"), "-0.0.170");
}

TEST_F(AutoUpdateTest, SuccessNotice) {
  auto form = Form();
  form->ShowSuccessMessage("https://central.example/novidades");
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->windowTitle(), QStringLiteral(" AutoUpdate - Sistema atualizado com sucesso"));
  EXPECT_EQ(form->lblMain->text(), QStringLiteral("O AutoUpdate atualizou com sucesso o Mondrel."));
  EXPECT_EQ(form->cmdGeneral[0]->text(), QStringLiteral("&Ok"));
  EXPECT_FALSE(form->cmdGeneral[1]->isVisible());
  Shot(*form, "frmAutoUpdate-success");
  // The button that restarts after a download only closes the window here.
  form->cmdGeneral[0]->click();
  EXPECT_FALSE(form->isVisible());
}

TEST_F(AutoUpdateTest, WhatsNewOpensOnlyWebAddresses) {
  RegistrySetValue(RegRoot::CurrentUser, "AutoUpdateNotifyUser", "True");
  std::vector<std::string> opened;
  // Each address gets a form of its own, so no offer is left over from the round before.
  for (const std::string& url : {Url(), std::string("file:///etc/passwd")}) {
    auto form = Form();
    // Records the address in place of opening it. Both rounds activate the link, so the file
    // address has to be dropped before this call.
    form->OpenAddress = [&](const std::string& u) { opened.push_back(u); };
    form->PromptForAtualization("0.0.170", url, false);
    form->LinkActivated();
  }
  EXPECT_EQ(opened, std::vector<std::string>{Url()});
}

}  // namespace
}  // namespace vexor::test
