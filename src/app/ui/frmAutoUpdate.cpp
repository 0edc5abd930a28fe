// The update window.
#include "app/ui/frmAutoUpdate.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QUrl>

#include "app/session/UpdateManifest.h"
#include "app/shell/ProgramRestart.h"
#include "app/shell/ProgramValues.h"
#include "app/ui/WindowText.h"
#include "app/update/UpdateInstall.h"
#include "common/AppInfo.h"
#include "common/AppSettings.h"
#include "common/ProgramSwitches.h"
#include "platform/moduleFileIO.h"
#include "platform/moduleRegistry.h"
#include "ui/Controls.h"
#include "ui/IconAnimation.h"
#include "ui/classEventsManager.h"

namespace vexor {

namespace {

// Places are designed in twips: 15 to a pixel. The window heights were
// given with a title bar of 420 twips; here they are client heights.
constexpr int Px(int twips) { return twips / 15; }
// 600 twips wider than designed: the texts are longer in this font.
constexpr int kWidth = 5760 + 600;
// Taking off the title bar gives the client heights: 2625 - 420 = 2205 twips or 147 pixels for the
// short offer, 2970 or 198 for the long one, 2160 or 144 once the download is done.
constexpr int kTitleBar = 420;
constexpr int kHeightLess = 2625 - kTitleBar;
constexpr int kHeightMore = 3390 - kTitleBar;
constexpr int kHeightDone = 2580 - kTitleBar;

std::string Title() { return std::string(kAppTitle); }

void Log(const std::string& text) { WriteLog("AutoUpdate: " + text); }

}  // namespace

// Builds the window hidden, with the look of an offer; nothing is fetched or shown before
// PromptForAtualization or ShowSuccessMessage. The presenter is kept by reference and must outlive
// the window.
frmAutoUpdate::frmAutoUpdate(std::filesystem::path programFile, IMessagePresenter_& presenter, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      programFile_(std::move(programFile)),
      presenter_(presenter) {
  setWindowTitle(QStringLiteral("Atualização disponível"));
  FillWhiteBackground(*this);
  setFixedSize(Px(kWidth), Px(kHeightLess));

  auto* logo = new QLabel(this);
  logo->setPixmap(IconAnimation::Frame(0).pixmap(16, 16).scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  logo->setGeometry(Px(210), Px(240), 48, 48);
  lblMain = new QLabel(this);
  lblMain->setGeometry(Px(1170), Px(150), Px(4815), Px(540));
  lblQuestion = new QLabel(this);
  lblQuestion->setGeometry(Px(1170), Px(690), Px(4815), Px(540));
  for (QLabel* l : {lblMain, lblQuestion}) l->setWordWrap(true);
  // The href only makes Qt send linkActivated; the address opened is updateUrl_ at the time of the
  // click.
  lblLink = new QLabel(QStringLiteral("<a href=\"#\" style=\"color:#0000FF\">O que há de novo?</a>"), this);
  lblLink->setGeometry(Px(3735), Px(1320), Px(2475), Px(255));
  lblLink->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblLink->setCursor(Qt::PointingHandCursor);
  connect(lblLink, &QLabel::linkActivated, this, [this] { LinkActivated(); });

  const std::array<std::pair<const char*, QRect>, 3> buttons = {{
      {"&Sim", QRect(Px(1670), Px(1680), Px(1350), Px(375))},
      {"&Não", QRect(Px(3340), Px(1680), Px(1350), Px(375))},
      {"&Mais >>", QRect(Px(5010), Px(1680), Px(1200), Px(375))},
  }};
  // Each button passes its index, not an action, because ButtonClicked decides by the caption
  // shown at the click.
  for (int i = 0; i < 3; ++i) {
    auto* b = new QPushButton(QString::fromUtf8(buttons[static_cast<std::size_t>(i)].first), this);
    b->setGeometry(buttons[static_cast<std::size_t>(i)].second);
    connect(b, &QPushButton::clicked, this, [this, i] { ButtonClicked(i); });
    cmdGeneral[static_cast<std::size_t>(i)] = b;
  }
  cmdGeneral[0]->setDefault(true);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  // At 2220 / 15 = 148 pixels this line lies just below the short window's 147, so it and the
  // boxes under it (156 and 176) come into view only at the long height of 198.
  line->setGeometry(Px(60), Px(2220), Px(kWidth - 120), 2);
  chkNoAsk = new QCheckBox(QStringLiteral("Atualizar automaticamente sem perguntar (recomendado)"), this);
  chkNoAsk->move(Px(300), Px(2340));
  chkDeclined = new QCheckBox(this);
  chkDeclined->move(Px(300), Px(2640));
  for (QCheckBox* c : {chkNoAsk, chkDeclined}) c->setBackgroundRole(QPalette::Window);
  // Stored at the toggle, without waiting for a button, and inverted: a tick means do not ask.
  connect(chkNoAsk, &QCheckBox::toggled, this, [](bool on) {
    RegistrySetValue(RegRoot::CurrentUser, "AutoUpdateNotifyUser", !on);
  });
  // A tick stores the version on offer at that moment, clearing it stores 0.0.0.
  connect(chkDeclined, &QCheckBox::toggled, this, [this](bool on) {
    RegistrySetValue(RegRoot::CurrentUser, "AutoUpdateLastVersion", on ? newVersion_ : std::string("0.0.0"));
  });

  tmrSystrayIcon.setInterval(150);
  connect(&tmrSystrayIcon, &QTimer::timeout, this, &frmAutoUpdate::TrayTick);

  const std::filesystem::path folder = GetTempFolder();
  // One download object serves the offers of this window in turn: StartDownload hands it a version
  // and address, Unload aborts it.
  download_ = std::make_unique<update::AutoUpdateDownload>(
      folder, std::string(kVersionText), session::UpdatePublicKey(programFile_.parent_path()), this);
  download_->Progress = [this](std::int64_t r, std::int64_t t) { OnProgress(r, t); };
  download_->Completed = [this](bool ok, const std::string& error) { OnCompleted(ok, error); };

  // The connection must be direct: Cancel is a reference into the sender's call, which has to hold
  // the answer when the signal returns.
  connect(&GlobalEventsManager(), &classEventsManager::QueryUnload, this, &frmAutoUpdate::QueryUnload,
          Qt::DirectConnection);
  // Both functions are defaults that a caller may replace after construction.
  AutoUpdateRun = [this] { DefaultInstall(); };
  OpenAddress = [](const std::string& url) { QDesktopServices::openUrl(QUrl(Q(url))); };
}

frmAutoUpdate::~frmAutoUpdate() {
  tmrSystrayIcon.stop();
  if (tray_ != nullptr) tray_->hide();
}

// Takes an offer and either asks the user or starts the download at once, depending on the stored
// choice and HidenMode.
void frmAutoUpdate::PromptForAtualization(const std::string& Version, const std::string& Url, bool HidenMode) {
  // The first offer holds until the window unloads: a later one must not
  // change what is being downloaded or what the restart mark names.
  if (state_ != 0) return;
  newVersion_ = Version;
  updateUrl_ = Url;
  state_ = 1;
  lblMain->setText(QStringLiteral("A versão \"%1\" do Mondrel\r\njá está disponível.").arg(Q(Version)));
  lblQuestion->setText(
      QStringLiteral("Você deseja atualizar a versão \"%1\" existente?").arg(Q(std::string(kVersionText))));
  {
    const QSignalBlocker block(chkDeclined);
    chkDeclined->setText(QStringLiteral("Não informar mais sobre a versão \"%1\"").arg(Q(Version)));
    chkDeclined->adjustSize();
  }
  std::string notify;
  RegistryGetValue(RegRoot::CurrentUser, "AutoUpdateNotifyUser", "False", notify);
  // The user is asked only if the stored text is exactly "True" and the call is not hidden.
  notifyUser_ = notify == "True" && !HidenMode;
  {
    // Without the blocker, setChecked would run the toggled handler and a hidden offer would
    // overwrite the user's stored choice.
    const QSignalBlocker block(chkNoAsk);
    chkNoAsk->setChecked(!notifyUser_);
  }
  if (notifyUser_) {
    show();
    raise();
  } else {
    StartDownload();
  }
}

// Dispatches on the caption, so changing a button's text changes what it does. The texts set
// elsewhere in this class must match these literals, ampersand included; an unknown caption does
// nothing.
void frmAutoUpdate::ButtonClicked(int index) {
  const QString caption = cmdGeneral[static_cast<std::size_t>(index)]->text();
  if (caption == QLatin1String("&Sim")) {
    StartDownload();
  } else if (caption == QStringLiteral("&Não") || caption == QLatin1String("&Ok")) {
    Unload();
  } else if (caption == QLatin1String("&Mais >>")) {
    cmdGeneral[static_cast<std::size_t>(index)]->setText(QStringLiteral("&Menos <<"));
    setFixedHeight(Px(kHeightMore));
  } else if (caption == QLatin1String("&Menos <<")) {
    cmdGeneral[static_cast<std::size_t>(index)]->setText(QStringLiteral("&Mais >>"));
    setFixedHeight(Px(kHeightLess));
  } else if (caption == QLatin1String("&Reinicializar")) {
    state_ = 5;
    // The same value that chkDeclined writes, but with a leading minus: version 2.5.0 is stored as
    // -2.5.0. It is written before the install so that it is there even if the install fails.
    RegistrySetValue(RegRoot::CurrentUser, "AutoUpdateLastVersion", "-" + newVersion_);
    RunInstall();
  } else if (caption == QLatin1String("&Aguardar")) {
    // Only hides the window. The button captions stay, so QueryUnload can still press
    // "&Reinicializar" when the program quits.
    state_ = 4;
    hide();
  }
}

void frmAutoUpdate::StartDownload() {
  // Must be 2 before Start, because OnProgress and OnCompleted ignore calls in other states.
  state_ = 2;
  percent_ = 0;
  ShowTray();
  tmrSystrayIcon.start();
  xHttp& http = download_->Http();
  http.HTTPServerPort(80);
  http.HTTPServerTimeout(60);
  http.HTTPServerUserAgent("VexorMondrel " + std::string(kVersionText) + " - " + OwnerCompany);
  // The proxy settings are copied at each start, so a change in the settings window counts for the
  // next download.
  const AppSettingsValues& s = AppSettings;
  http.ProxyServerDomain(s.ProxyServerDomain);
  http.ProxyServerEnabled(s.ProxyServerEnabled);
  http.ProxyServerIP(s.ProxyServerIP);
  http.ProxyServerPassword(s.ProxyServerPassword);
  http.ProxyServerPort(s.ProxyServerPort);
  http.ProxyServerUserName(s.ProxyServerUserName);
  http.ProxyServerWorkstation(s.ProxyServerWorkstation);
  hide();
  if (!download_->Start({newVersion_, updateUrl_})) {
    // Refused before any request (no key, not http(s)): nothing to retry.
    Log("update to " + newVersion_ + " refused: " + download_->Error());
    // Returns to state 0, so that a later offer is accepted.
    Unload();
  }
}

// Makes the icon on first need and reuses it. On a desktop without a tray, tray_ stays null and
// the update goes on without an icon.
void frmAutoUpdate::ShowTray() {
  if (tray_ == nullptr && QSystemTrayIcon::isSystemTrayAvailable()) tray_ = new QSystemTrayIcon(this);
  if (tray_ == nullptr) return;
  tray_->setIcon(IconAnimation::Frame(trayFrame_));
  tray_->setToolTip(QStringLiteral("AutoUpdate  %1%").arg(percent_));
  tray_->show();
}

void frmAutoUpdate::OnProgress(std::int64_t received, std::int64_t total) {
  // Only the number is kept here; the tooltip follows at the next TrayTick.
  if (state_ == 2) percent_ = update::DownloadPercent(received, total);
}

void frmAutoUpdate::OnCompleted(bool ok, const std::string& error) {
  // A completion that arrives after Unload belongs to a dropped offer and is ignored.
  if (state_ != 2) return;
  if (ok) {
    state_ = 3;
    percent_ = 100;
    DownloadCompleted();
    return;
  }
  Log("download of " + newVersion_ + " failed: " + error);
  const std::int32_t answer =
      presenter_.Show({"Não foi possível fazer o download da nova versão do Mondrel.\r\nVocê deseja tentar novamente?",
                       MsgBoxStyle::YesNo | MsgBoxStyle::Critical, Title()});
  if (answer != kAnswerYes) {
    // Tested again after the question: if the offer was unloaded while the box was open, there is
    // nothing left to retry.
    Unload();
  } else if (state_ == 2) {
    download_->Retry();
  }
}

// Turns the offer into the restart question by changing texts and captions; the new captions give
// the first two buttons their new actions.
void frmAutoUpdate::DownloadCompleted() {
  downloadDone_ = true;
  setWindowTitle(QStringLiteral(" AutoUpdate - download concluído"));
  lblMain->setText(QStringLiteral("O AutoUpdate está pronto para reinicializar o Mondrel."));
  lblQuestion->clear();
  lblLink->hide();
  cmdGeneral[0]->setText(QStringLiteral("&Reinicializar"));
  cmdGeneral[1]->setText(QStringLiteral("&Aguardar"));
  cmdGeneral[2]->hide();
  setFixedHeight(Px(kHeightDone));
  // In hidden mode, with no wish to be asked, the restart button is pressed by code; otherwise the
  // window comes up and waits.
  if (HiddenMode && !notifyUser_) {
    ButtonClicked(0);
  } else {
    show();
    raise();
  }
}

void frmAutoUpdate::TrayTick() {
  // Runs through frames 0 to 39 and starts again; at 150 ms a frame, one round takes 6 seconds.
  trayFrame_ = trayFrame_ >= 39 ? 0 : trayFrame_ + 1;
  // After the download the animation finishes its round and rests on frame 0 instead of stopping
  // midway.
  if (trayFrame_ == 0 && downloadDone_) tmrSystrayIcon.stop();
  if (tray_ != nullptr) {
    tray_->setIcon(IconAnimation::Frame(trayFrame_));
    tray_->setToolTip(QStringLiteral("AutoUpdate  %1%").arg(percent_));
  }
}

void frmAutoUpdate::QueryUnload(bool& Cancel) {
  // Set before anything else, because an install started below reads it to choose the kind of
  // restart.
  quitting_ = true;
  switch (state_) {
    case 2: {
      const std::int32_t answer = presenter_.Show(
          {"O processo de atualização será cancelado se o Mondrel for encerrado agora.\r\nVocê deseja realmente "
           "encerrar o Sistema agora?",
           MsgBoxStyle::YesNo | MsgBoxStyle::Exclamation | 256, Title()});
      if (answer == kAnswerYes) {
        Unload();
      } else {
        Cancel = true;
        // The program stays open, so a later install must restart it by itself again.
        quitting_ = false;
      }
      break;
    }
    // A finished or postponed download is installed now. Button 0 has read "&Reinicializar" since
    // DownloadCompleted, and Cancel is left alone so the quit goes on.
    case 3:
    case 4: ButtonClicked(0); break;
    default: Unload(); break;
  }
}

void frmAutoUpdate::LinkActivated() {
  if (session::IsUpdateAddress(updateUrl_) && OpenAddress) OpenAddress(updateUrl_);
}

void frmAutoUpdate::RunInstall() {
  // The window's state goes with its unload; the install needs the file
  // and the manifest, which the download keeps.
  hide();
  // Runs before Unload, which clears the newVersion_ that DefaultInstall puts in its log line.
  if (AutoUpdateRun) AutoUpdateRun();
  Unload();
}

void frmAutoUpdate::DefaultInstall() {
  const std::optional<session::UpdateManifest>& manifest = download_->Manifest();
  // Without a manifest there is nothing to install against, so the program file stays as it is.
  if (!manifest) return;
  const update::InstallResult r = update::InstallProgramFile(download_->File(), programFile_, *manifest);
  if (r.Status != update::InstallStatus::Installed) {
    // The mark written before stays, so the next start reports the failure.
    Log("install of " + newVersion_ + " failed: " + r.Error);
    return;
  }
  // During a quit the restart is only requested, as the program is already on its way out;
  // otherwise it is started from here.
  if (quitting_) {
    RequestProgramRestart();
  } else {
    RestartProgram();
  }
}

// Ends the offer without destroying the window: stops the download and the tray, then returns
// fields and controls to their first state. State 0 is what lets PromptForAtualization take a new
// offer.
void frmAutoUpdate::Unload() {
  download_->Abort();
  tmrSystrayIcon.stop();
  if (tray_ != nullptr) tray_->hide();
  hide();
  state_ = 0;
  newVersion_.clear();
  updateUrl_.clear();
  notifyUser_ = false;
  percent_ = 0;
  downloadDone_ = false;
  trayFrame_ = 0;
  // Back to the offer's look for the next one.
  setWindowTitle(QStringLiteral("Atualização disponível"));
  cmdGeneral[0]->setText(QStringLiteral("&Sim"));
  // ShowSuccessMessage moves this button to the middle, so its place is restored too.
  cmdGeneral[0]->move(Px(1670), Px(1680));
  cmdGeneral[1]->setText(QStringLiteral("&Não"));
  cmdGeneral[2]->setText(QStringLiteral("&Mais >>"));
  for (QPushButton* b : cmdGeneral) b->show();
  lblLink->show();
  setFixedHeight(Px(kHeightLess));
}

// Uses the same window for the report after an update. The state is not touched; "&Ok" leads to
// Unload, which brings back the offer's look, and Url serves the link.
void frmAutoUpdate::ShowSuccessMessage(const std::string& Url) {
  updateUrl_ = Url;
  setWindowTitle(QStringLiteral(" AutoUpdate - Sistema atualizado com sucesso"));
  lblMain->setText(QStringLiteral("O AutoUpdate atualizou com sucesso o Mondrel."));
  lblQuestion->setText(
      QStringLiteral("Informações detalhadas sobre a nova versão estão disponíveis no hyperlink abaixo."));
  cmdGeneral[0]->setText(QStringLiteral("&Ok"));
  cmdGeneral[0]->move(Px(2640), Px(1680));
  cmdGeneral[1]->hide();
  cmdGeneral[2]->hide();
  show();
  raise();
}

// The presenter counts only for the call that creates the window; later calls return the existing
// one.
frmAutoUpdate& AutoUpdateForm(IMessagePresenter_& presenter) {
  static frmAutoUpdate* form = nullptr;
  if (form == nullptr) {
    form = new frmAutoUpdate(QCoreApplication::applicationFilePath().toStdString(), presenter);
    // Clears the pointer if the window is destroyed, so the next call makes a new one.
    QObject::connect(form, &QObject::destroyed, [] { form = nullptr; });
  }
  return *form;
}

}  // namespace vexor
