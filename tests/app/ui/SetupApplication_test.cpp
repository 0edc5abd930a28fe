// The system settings window and the two proxy dialogs, offscreen.
#include <QSysInfo>
#include <QTest>
#include <fstream>
#include <sstream>

#include "app/shell/SetupApplication.h"
#include "app/ui/frmSetupApplication.h"
#include "app/ui/frmSetupApplication_ServerAdvanced.h"
#include "app/ui/frmSetupApplication_ServerCredentials.h"
#include "comm/ui/SerialDevicePicker.h"
#include "common/AppInfo.h"
#include "platform/Autostart.h"
#include "platform/SecretStore.h"
#include "platform/moduleRegistry.h"
#include "support/FileBytes.h"
#include "ui/IconAnimation.h"
#include "ui_fixture.h"

namespace vexor::test {
namespace {

namespace fs = std::filesystem;

// Every file of the settings store, to show a secret never reaches it.
std::string WholeSettingsStore(const fs::path& config) {
  // Runs the contents of all files together with no separator and in no set order, which is enough
  // for a find() of one secret whatever key or file it might have landed in.
  std::string all;
  for (const auto& e : fs::recursive_directory_iterator(config)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    all += s.str();
  }
  return all;
}

// VEXOR_SHOTS=dir keeps a picture of the window for a look by eye.
void ShownShot(QWidget& w, const QString& name) {
  // Does nothing while the variable is unset. With it set the window stays shown afterwards;
  // events are processed before the grab so that pending layout and painting are done.
  if (const char* dir = std::getenv("VEXOR_SHOTS")) {
    w.show();
    QCoreApplication::processEvents();
    w.grab().save(QString::fromUtf8(dir) + "/i16b-" + name + ".png");
  }
}

// setText() alone does not emit editingFinished, the signal Qt sends when the user leaves a box or
// presses Return. Emitting it by hand runs the check that accepts the entry or puts the last good
// one back.
void Leave(QLineEdit* box, const QString& text) {
  box->setText(text);
  Q_EMIT box->editingFinished();
}

// Opens the window on a program path inside the test directory and records how each window ended.
// Tests seed the settings first, call Open(), work the public widgets, then call OkClicked() or
// CancelClicked() and read the store back.
class SetupApplicationTest : public ShellTest {
 protected:
  std::unique_ptr<frmSetupApplication> Open() {
    auto w = std::make_unique<frmSetupApplication>(ProgramFile());
    // The unique_ptr owns the window; if closing also deleted it, it would be destroyed twice.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->Unload = [this](bool changed) { unloads.push_back(changed); };
    return w;
  }
  // Builds the path text only; the program itself is not created here.
  std::string ProgramFile() const { return (dir_ / "program" / "VexorMondrel").string(); }

  // One entry per Unload call, true after Ok and false after Cancel. Comparing the whole vector
  // also catches a second call.
  std::vector<bool> unloads;
};

// No panel is selected and no box is touched, so whatever Ok stores can come only from the values
// seeded before Open(). The coding scheme starts as "0" so that the "1" found later proves a
// write.
TEST_F(SetupApplicationTest, OkWithoutTheServerPanelWritesTheCopiesAndTheCodingScheme) {
  RegistrySetValue(RegRoot::CurrentUser, "HTTPServerEncodingScheme", "0");
  RegistrySetValue(RegRoot::CurrentUser, "HTTPServer", "https://central.example/ ");
  AppSettings.HTTPServerEnabled = false;
  AppSettings.HTTPServerAbsoluteURL = true;
  AppSettings.ProxyServerAutoTrack = false;
  AppSettings.HTTPServerTimeout = 120;
  AppSettings.HTTPServerUpdateInterval = 90;
  AppSettings.ProxyServerIP = "proxy.local";
  AppSettings.ProxyServerPort = 3128;
  AppSettings.ProxyServerUserName = "ana";
  AppSettings.ProxyServerPassword = "segredo-antigo";
  auto w = Open();
  // A window that was never shown may have no focus widget; if it has one, it must be Cancel.
  EXPECT_EQ(w->focusWidget() == nullptr || w->focusWidget() == w->cmdCancel, true);
  w->OkClicked();
  EXPECT_EQ(unloads, std::vector<bool>{true});
  EXPECT_EQ(Stored("HTTPServerEncodingScheme"), "1");
  EXPECT_EQ(Stored("HTTPServerEnabled"), "False");
  EXPECT_EQ(Stored("HTTPServerAbsoluteURL"), "True");
  EXPECT_EQ(Stored("ProxyServerAutoTrack"), "False");
  EXPECT_EQ(Stored("HTTPServerTimeout"), "120");
  EXPECT_EQ(Stored("HTTPServerUpdateInterval"), "90");
  // The stored text ends in one space: "proxy.local" becomes "proxy.local ". The user name follows
  // the same form, while the port and the True/False values carry no space.
  EXPECT_EQ(Stored("ProxyServerIP"), "proxy.local ");
  EXPECT_EQ(Stored("ProxyServerPort"), "3128");
  EXPECT_EQ(Stored("ProxyServerUserName"), "ana ");
  // The address is not this window's; the password was not changed here.
  EXPECT_EQ(Stored("HTTPServer"), "https://central.example/ ");
  EXPECT_EQ(Stored("ProxyServerPassword"), "<absent>");
  // Though AppSettings holds a password, Ok writes it neither to the settings nor to the secret
  // store.
  EXPECT_FALSE(SecretRead(kProxyPasswordSecret).has_value());
}

TEST_F(SetupApplicationTest, IntervalAndTimeoutKeepWholeValuesAndRefuseOthers) {
  AppSettings.HTTPServerUpdateInterval = 5;
  AppSettings.HTTPServerTimeout = 60;
  auto w = Open();
  w->SetPanel(3);
  // isVisibleTo() asks whether the frame would show if the window did; isVisible() would be false
  // because the window is never shown.
  ASSERT_TRUE(w->fraServer->isVisibleTo(w.get()));
  EXPECT_FALSE(w->txtUrl->isEnabled());
  // The rows build on each other, since a refused entry falls back to the last accepted one. "90"
  // is taken, so "0", "1441" and "abc" all show 90; after "1440" is taken, "-5" shows 1440. The
  // accepted range is 1 to 1440.
  const struct {
    const char* entry;
    const char* shown;
  } intervals[] = {{"90", "90"}, {"0", "90"}, {"1441", "90"}, {"abc", "90"}, {"1440", "1440"},
                   {"-5", "1440"}, {"1", "1"}, {"60", "60"}};
  for (const auto& r : intervals) {
    Leave(w->txtInterval, QString::fromUtf8(r.entry));
    EXPECT_EQ(w->txtInterval->text().toStdString(), r.shown) << r.entry;
  }
  // Range 60 to 3600. The first row falls back to the 60 seeded in AppSettings; "3601" and "x"
  // fall back to the 3600 accepted just before them.
  const struct {
    const char* entry;
    const char* shown;
  } timeouts[] = {{"59", "60"}, {"3600", "3600"}, {"3601", "3600"}, {"x", "3600"}, {"90", "90"}};
  for (const auto& r : timeouts) {
    Leave(w->txtTimeout, QString::fromUtf8(r.entry));
    EXPECT_EQ(w->txtTimeout->text().toStdString(), r.shown) << r.entry;
  }
  // Ok stores the last accepted value of each loop, 60 and 90, in place of the seeded 5 and 60.
  w->OkClicked();
  EXPECT_EQ(Stored("HTTPServerUpdateInterval"), "60");
  EXPECT_EQ(Stored("HTTPServerTimeout"), "90");
}

TEST_F(SetupApplicationTest, AnotherProgramsStartEntrySurvivesOpenCancelAndOk) {
  // This entry has the same file name as ProgramFile() but another directory, so the window has to
  // compare the full path to tell whose entry it is.
  ASSERT_TRUE(StartWithSystemSet("/opt/outro/VexorMondrel", false));
  // The file is compared byte for byte, so even rewriting the entry with the same meaning but
  // another layout would fail.
  const std::string before = test::FileBytes(AutostartFilePath());
  {
    auto w = Open();
    EXPECT_FALSE(w->chkStartWithSystem->isChecked());
    EXPECT_EQ(test::FileBytes(AutostartFilePath()), before);
    w->CancelClicked();
    EXPECT_EQ(unloads, std::vector<bool>{false});
  }
  EXPECT_EQ(test::FileBytes(AutostartFilePath()), before);
  {
    auto w = Open();
    w->OkClicked();
  }
  EXPECT_EQ(test::FileBytes(AutostartFilePath()), before);
}

TEST_F(SetupApplicationTest, HiddenStartWritesAQuotedExecWithTheSwitch) {
  // A space and a non-ASCII letter in the path make the quoting matter: unquoted, the Exec line
  // would break at the first space. Open() is not used because its path has neither.
  fs::create_directories(dir_ / "program com espaço");
  auto w = std::make_unique<frmSetupApplication>((dir_ / "program com espaço" / "VexorMondrel").string());
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  w->SetPanel(4);
  w->chkStartWithSystem->setChecked(true);
  w->chkStartHidden->setChecked(true);
  w->OkClicked();
  const std::string text = test::FileBytes(AutostartFilePath());
  // The switch stands outside the quotes, and the newline in the pattern makes sure nothing
  // follows "/h" on the line.
  EXPECT_NE(text.find("Exec=\"" + (dir_ / "program com espaço" / "VexorMondrel").string() + "\" /h\n"),
            std::string::npos)
      << text;
  const std::optional<StartWithSystemEntry> entry = StartWithSystemGet();
  ASSERT_TRUE(entry.has_value());
  EXPECT_TRUE(entry->hidden);

  // Opened again: its own entry shows; cleared and confirmed, it goes.
  auto again = std::make_unique<frmSetupApplication>((dir_ / "program com espaço" / "VexorMondrel").string());
  again->setAttribute(Qt::WA_DeleteOnClose, false);
  EXPECT_TRUE(again->chkStartWithSystem->isChecked());
  EXPECT_TRUE(again->chkStartHidden->isChecked());
  again->chkStartWithSystem->setChecked(false);
  again->OkClicked();
  EXPECT_FALSE(fs::exists(AutostartFilePath()));
}

TEST_F(SetupApplicationTest, ThePasswordGoesToTheSecretStoreOnlyAfterTheProxyDialogChangedIt) {
  AppSettings.ProxyServerAutoTrack = false;
  AppSettings.ProxyServerPassword = "antiga";
  auto w = Open();
  w->SetPanel(3);
  EXPECT_TRUE(w->cmdProxy->isEnabled());
  // Takes the place of the modal dialog: it edits the copies through the reference, and its return
  // value says whether they were confirmed.
  w->ProxyDialog = [](ProxyCopies& c) {
    c.Password = "nova-senha";
    c.IP = "10.0.0.1";
    return true;
  };
  w->cmdProxy->click();
  w->OkClicked();
  EXPECT_EQ(SecretRead(kProxyPasswordSecret).value_or(""), "nova-senha");
  EXPECT_EQ(Stored("ProxyServerIP"), "10.0.0.1 ");
  EXPECT_EQ(WholeSettingsStore(dir_ / "config").find("nova-senha"), std::string::npos);
  // A dialog closed without "&Ok" changes no copy.
  auto again = Open();
  again->SetPanel(3);
  // The callback writes to c before returning false, so the window must go by the return value and
  // not by what the reference holds afterwards.
  again->ProxyDialog = [](ProxyCopies& c) {
    c.Password = "outra";
    return false;
  };
  again->cmdProxy->click();
  again->OkClicked();
  EXPECT_EQ(SecretRead(kProxyPasswordSecret).value_or(""), "nova-senha");
}

TEST_F(SetupApplicationTest, DeclinedVersionBoxes) {
  // Comparing as text would turn two rows round: "99" sorts after "162" and "1000" before it.
  // Unreadable "abc" is shown as 0.0.0 but stays stored as it was, clearing the box stores
  // "0.0.0", and with updates off the box is disabled even for a newer version.
  const struct {
    const char* stored;
    bool updateEnabled;
    bool clear;
    const char* caption;
    bool enabled;
    const char* after;
  } rows[] = {
      {"0.0.170", true, false, "\"0.0.170\"", true, "0.0.170"},
      {"0.0.170", true, true, "\"0.0.170\"", true, "0.0.0"},
      // Numeric: the running 0.0.162 is newer than 0.0.99, not than 0.0.1000.
      {"0.0.99", true, false, "\"0.0.99\"", false, "0.0.99"},
      {"0.0.1000", true, false, "\"0.0.1000\"", true, "0.0.1000"},
      {"abc", true, false, "\"0.0.0\"", false, "abc"},
      {"0.0.170", false, false, "\"0.0.170\"", false, "0.0.170"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.stored);
    // Both values are stored before Open(), because the caption and the enabled states are checked
    // without any further input.
    RegistrySetValue(RegRoot::CurrentUser, "AutoUpdateLastVersion", r.stored);
    RegistrySetValue(RegRoot::CurrentUser, "AutoUpdateEnabled", r.updateEnabled);
    auto w = Open();
    w->SetPanel(6);
    EXPECT_TRUE(w->chkDeclinedVersion->text().contains(QString::fromUtf8(r.caption)));
    EXPECT_TRUE(w->chkDeclinedVersion->isChecked());
    EXPECT_EQ(w->chkDeclinedVersion->isEnabled(), r.enabled);
    EXPECT_EQ(w->chkUpdateWithoutAsking->isEnabled(), r.updateEnabled);
    if (r.clear) w->chkDeclinedVersion->setChecked(false);
    w->OkClicked();
    EXPECT_EQ(Stored("AutoUpdateLastVersion"), r.after);
  }
}

TEST_F(SetupApplicationTest, PanelsAndTheirTitles) {
  auto w = Open();
  // Panels count from 1 and this array from 0. Panels 2 and 3 share a title, so the visibility of
  // fraServer is what tells them apart.
  const char* titles[] = {" Mondrel ", " Servidores ", " Servidores ", " Inicialização ", " Pastas ",
                          " Auto-atualização ", " Auto-backup ", " Portas seriais "};
  for (int i = 1; i <= 8; ++i) {
    w->SetPanel(i);
    EXPECT_EQ(w->CurrentPanel(), i);
    EXPECT_EQ(w->lblTitle->text().toStdString(), titles[i - 1]);
    EXPECT_EQ(w->fraServer->isVisibleTo(w.get()), i == 3);
    // "Aj&uda" has no action on any panel: never offered enabled.
    EXPECT_FALSE(w->cmdHelp->isEnabled()) << i;
    ShownShot(*w, QStringLiteral("frmSetupApplication-%1").arg(i));
  }
}

// The serial ports panel: a port number shows its device; devices chosen
// for several numbers are stored by "&Ok" only, and only under /dev.
TEST_F(SetupApplicationTest, SerialPortsPanelStoresChosenDevices) {
  {
    // First pass: a device chosen and then cancelled must leave nothing in the store.
    auto w = Open();
    w->SetPanel(8);
    w->txtSerialPort->setText(QStringLiteral("3"));
    w->serialDevice->SetDevice("/dev/ttyUSB1");
    w->CancelClicked();
  }
  EXPECT_EQ(Stored("SerialPort3"), "<absent>");
  // Drops the false left by the Cancel above, so the later checks see only what Ok reports.
  unloads.clear();

  auto w = Open();
  w->SetPanel(8);
  w->txtSerialPort->setText(QStringLiteral("3"));
  // With nothing stored, port n maps to /dev/ttyS(n-1): 3 gives ttyS2, and 4 gives ttyS3 below.
  EXPECT_EQ(w->serialDevice->Device(), "/dev/ttyS2");
  // A device path typed where a port number belongs gives no port and brings up the refusal text.
  w->txtSerialPort->setText(QStringLiteral("/dev/pts/3"));
  EXPECT_FALSE(w->serialDevice->Port().has_value());
  EXPECT_TRUE(w->lblSerialRefusal->text().contains(QStringLiteral("Porta COMM")));
  w->txtSerialPort->setText(QStringLiteral("3"));
  w->serialDevice->SetDevice("/dev/ttyUSB1");
  w->txtSerialPort->setText(QStringLiteral("4"));
  EXPECT_EQ(w->serialDevice->Device(), "/dev/ttyS3");
  // A path outside /dev is not stopped here; it stays pending for port 4 until Ok checks all the
  // choices.
  w->serialDevice->SetDevice("/etc/passwd");
  w->txtSerialPort->setText(QStringLiteral("3"));
  EXPECT_EQ(w->serialDevice->Device(), "/dev/ttyUSB1");  // the unsaved choice comes back

  // Shown so that isVisible() after Ok can tell that the window stayed open.
  w->show();
  ShownShot(*w, QStringLiteral("frmSetupApplication-serial"));
  // One bad choice holds back the whole save: the valid device for port 3 is not stored either.
  // The number box moves from 3 to 4, the port at fault, and Unload is not called.
  w->OkClicked();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->CurrentPanel(), 8);
  EXPECT_EQ(w->txtSerialPort->text(), QStringLiteral("4"));
  EXPECT_FALSE(w->lblSerialRefusal->text().isEmpty());
  EXPECT_EQ(Stored("SerialPort3"), "<absent>");
  EXPECT_TRUE(unloads.empty());

  // The box already stands at 4 after the refusal, so this replaces the bad choice, and the next
  // Ok stores both ports.
  w->serialDevice->SetDevice("/dev/serial/by-id/usb-Adaptador-if00-port0");
  w->OkClicked();
  EXPECT_EQ(unloads, std::vector<bool>{true});
  EXPECT_EQ(Stored("SerialPort3"), "/dev/ttyUSB1");
  EXPECT_EQ(Stored("SerialPort4"), "/dev/serial/by-id/usb-Adaptador-if00-port0");
}

// The proxy settings dialog.

TEST_F(SetupApplicationTest, ProxyDialogDisabledBoxesAndPortRule) {
  frmSetupApplication_ServerAdvanced d;
  EXPECT_TRUE(d.chkProxy->isChecked());
  // The setter must disable the address and port boxes just as a click on the check box would;
  // ticking it again enables them.
  d.ProxyServerEnabled(false);
  EXPECT_FALSE(d.txtAddress->isEnabled());
  EXPECT_FALSE(d.txtPort->isEnabled());
  d.chkProxy->setChecked(true);
  EXPECT_TRUE(d.txtPort->isEnabled());
  // Gives the box a valid port before the entries below are tried.
  d.ProxyServerPort(3128);
  // Ports 1 to 65535 are accepted; anything else keeps the last good one. "80a" is refused as a
  // whole, not read as 80. The getter and the box text are both checked, so the box must be
  // rewritten to show the port kept.
  const struct {
    const char* entry;
    int port;
  } rows[] = {{"8080", 8080}, {"0", 8080}, {"65536", 8080}, {"-1", 8080}, {"80a", 8080}, {"", 8080},
              {"65535", 65535}, {"1", 1}};
  for (const auto& r : rows) {
    Leave(d.txtPort, QString::fromUtf8(r.entry));
    EXPECT_EQ(d.ProxyServerPort(), r.port) << r.entry;
    EXPECT_EQ(d.txtPort->text().toInt(), r.port) << r.entry;
  }
  for (QLineEdit* e : {d.txtAddress, d.txtUser, d.txtPassword, d.txtDomain, d.txtWorkstation})
    EXPECT_EQ(e->maxLength(), 100);
  EXPECT_EQ(d.txtPassword->echoMode(), QLineEdit::Password);
  // Its icon turns though the dialog is not active.
  auto* animation = d.findChild<IconAnimation*>();
  ASSERT_NE(animation, nullptr);
  EXPECT_FALSE(d.isActiveWindow());
  const int frame = animation->IconFrame();
  // Called directly so the test need not wait for a timer.
  animation->Tick();
  EXPECT_NE(animation->IconFrame(), frame);
}

TEST_F(SetupApplicationTest, ProxyDialogCancelAndFrameCloseTakeNothing) {
  // 0 is the Cancel button, 1 closing the frame, 2 the Escape key; each gets a new dialog.
  for (int how = 0; how < 3; ++how) {
    frmSetupApplication_ServerAdvanced d;
    d.Fill({true, "proxy", 3128, "ana", "pw", "dom", "pc"});
    d.txtAddress->setText(QStringLiteral("changed"));
    d.show();
    if (how == 0) d.cmdCancel->click();
    if (how == 1) d.close();
    if (how == 2) QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.SettingsChanged()) << how;
    // Empty rather than "proxy": the getter gives what Ok took, not what Fill() put in the box.
    EXPECT_EQ(d.ProxyServerIP(), "") << how;
  }
}

TEST_F(SetupApplicationTest, ProxyDialogDefaultsThenOk) {
  frmSetupApplication_ServerAdvanced d;
  d.Fill({false, "old", 3128, "ana", "pw", "dom", "pc"});
  // The three lookups are replaced before the click, so the result does not depend on the machine
  // running the test.
  d.SystemProxy = [] { return ProxySettings{true, "squid.lan", 8888}; };
  d.LoginName = [] { return std::string("operador"); };
  d.ComputerName = [] { return std::string("estacao-7"); };
  d.cmdDefault->click();
  // The port can be read back as soon as the defaults are filled in, before Ok.
  EXPECT_EQ(d.ProxyServerPort(), 8888);
  ShownShot(d, QStringLiteral("ServerAdvanced"));
  d.cmdOk->click();
  EXPECT_TRUE(d.SettingsChanged());
  const ProxyCopies c = d.Taken();
  EXPECT_TRUE(c.Enabled);
  EXPECT_EQ(c.IP, "squid.lan");
  EXPECT_EQ(c.Port, 8888);
  EXPECT_EQ(c.UserName, "operador");
  EXPECT_EQ(c.Workstation, "estacao-7");
  // "Senha" and "Domínio" stay as they were.
  EXPECT_EQ(c.Password, "pw");
  EXPECT_EQ(c.Domain, "dom");
  // Unknown defaults leave their boxes alone.
  frmSetupApplication_ServerAdvanced e;
  e.Fill({true, "p", 81, "ana", "", "", "pc"});
  // An empty ProxySettings stands for a system without a proxy.
  e.SystemProxy = [] { return ProxySettings{}; };
  e.LoginName = [] { return std::string(); };
  e.ComputerName = [] { return std::string(); };
  e.cmdDefault->click();
  e.cmdOk->click();
  EXPECT_EQ(e.UserName(), "ana");
  EXPECT_EQ(e.Workstation(), "pc");
  // Filled as true, yet false now: the system's "no proxy" does switch the check box off, while
  // the empty names leave user and workstation alone.
  EXPECT_FALSE(e.ProxyServerEnabled());
}

TEST_F(SetupApplicationTest, ProxyDialogRealDefaultsNameThisUserAndHost) {
  // The login name depends on who runs the test, so it is only required to be non-empty; the host
  // name can be compared with Qt's own answer.
  EXPECT_FALSE(SystemLoginName().empty());
  EXPECT_EQ(SystemComputerName(), QSysInfo::machineHostName().toStdString());
}

// The proxy credentials prompt.

TEST_F(SetupApplicationTest, CredentialsConfirmedReturnWhatOkTook) {
  // SavePassword is false here, yet the script finds the box ticked: the prompt does not take its
  // starting state from this field.
  const ProxyCredentials current{"DOM", "ana", "pc1", "antiga", false};
  for (bool save : {false, true}) {
    SCOPED_TRACE(save);
    // The script plays the user on the dialog that ShowProxyCredentialsDialog() creates, so it
    // must be set before that call.
    SetProxyCredentialsScript([save](frmSetupApplication_ServerCredentials& d) {
      EXPECT_EQ(d.txtUser->text(), QStringLiteral("ana"));
      EXPECT_EQ(d.txtDomain->text(), QStringLiteral("DOM"));
      EXPECT_EQ(d.txtPassword->echoMode(), QLineEdit::Password);
      EXPECT_TRUE(d.chkSavePassword->isChecked());
      ShownShot(d, QStringLiteral("ServerCredentials"));
      d.txtPassword->setText(QStringLiteral("s3nha"));
      d.txtDomain->setText(QStringLiteral("EMPRESA"));
      d.chkSavePassword->setChecked(save);
      d.cmdOk->click();
      // Typing after "&Ok" changes nothing taken.
      d.txtUser->setText(QStringLiteral("depois"));
    });
    const std::optional<ProxyCredentials> c = ShowProxyCredentialsDialog(nullptr, current);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->UserName, "ana");
    EXPECT_EQ(c->Password, "s3nha");
    EXPECT_EQ(c->Domain, "EMPRESA");
    // The script never edits the workstation, so it comes back from current.
    EXPECT_EQ(c->Workstation, "pc1");
    EXPECT_EQ(c->SavePassword, save);
  }
  // The script outlives the call that used it; clearing it keeps it out of later prompts.
  SetProxyCredentialsScript(nullptr);
}

TEST_F(SetupApplicationTest, CredentialsCancelledOrClosedAreACancel) {
  for (int how = 0; how < 3; ++how) {
    // The user name is edited first, so an empty result shows that the edit was dropped and not
    // that nothing had changed.
    SetProxyCredentialsScript([how](frmSetupApplication_ServerCredentials& d) {
      d.txtUser->setText(QStringLiteral("outro"));
      d.show();
      if (how == 0) d.cmdCancel->click();
      if (how == 1) d.close();
      if (how == 2) QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_FALSE(ShowProxyCredentialsDialog(nullptr, {"", "ana", "", "", false}).has_value()) << how;
  }
  SetProxyCredentialsScript(nullptr);
}

}  // namespace
}  // namespace vexor::test
