// "Atualização disponível": offers an update, downloads it with a tray icon
// showing the progress, offers the restart and installs on the way out.
// One offer (and its manifest) stays fixed until the window unloads.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/MsgBoxQueue.h"
#include "app/update/AutoUpdateDownload.h"

namespace vexor {

class frmAutoUpdate : public QWidget {
  Q_OBJECT
 public:
  // programFile: the file an update replaces; presenter: the question boxes.
  frmAutoUpdate(std::filesystem::path programFile, IMessagePresenter_& presenter, QWidget* parent = nullptr);
  ~frmAutoUpdate() override;

  void PromptForAtualization(const std::string& Version, const std::string& Url, bool HidenMode);
  void ShowSuccessMessage(const std::string& Url);
  // The program's quit request.
  void QueryUnload(bool& Cancel);

  // 0 nothing offered, 1 offer built, 2 downloading, 3 downloaded,
  // 4 postponed to the quit, 5 install started.
  [[nodiscard]] std::int32_t UpdateState() const { return state_; }
  [[nodiscard]] const std::string& NewVersion() const { return newVersion_; }
  [[nodiscard]] const std::string& UpdateUrl() const { return updateUrl_; }
  [[nodiscard]] bool NotifyUser() const { return notifyUser_; }
  [[nodiscard]] std::int32_t DownloadPercent() const { return percent_; }
  [[nodiscard]] bool DownloadDone() const { return downloadDone_; }
  [[nodiscard]] std::int32_t TrayFrame() const { return trayFrame_; }
  [[nodiscard]] update::AutoUpdateDownload& Download() { return *download_; }
  [[nodiscard]] QSystemTrayIcon* Tray() const { return tray_; }

  // Installs the downloaded file and restarts; replaced by tests. The
  // default puts the file in place (a folder the user cannot write is left
  // alone and logged; the mark makes the next start report it) and restarts.
  std::function<void()> AutoUpdateRun;
  // Opens "O que há de novo?" (only http(s) addresses reach it).
  std::function<void(const std::string& url)> OpenAddress;

  QLabel* lblMain = nullptr;
  QLabel* lblQuestion = nullptr;
  QLabel* lblLink = nullptr;
  std::array<QPushButton*, 3> cmdGeneral{};
  QCheckBox* chkNoAsk = nullptr;
  QCheckBox* chkDeclined = nullptr;
  QTimer tmrSystrayIcon;

  // The buttons act by their caption at the moment.
  void ButtonClicked(int index);
  void TrayTick();
  void LinkActivated();

 private:
  void StartDownload();
  void OnProgress(std::int64_t received, std::int64_t total);
  void OnCompleted(bool ok, const std::string& error);
  void DownloadCompleted();
  void RunInstall();
  void DefaultInstall();
  void Unload();
  void ShowTray();

  std::filesystem::path programFile_;
  IMessagePresenter_& presenter_;
  std::unique_ptr<update::AutoUpdateDownload> download_;
  QSystemTrayIcon* tray_ = nullptr;
  std::int32_t state_ = 0;
  std::string newVersion_;
  std::string updateUrl_;
  bool notifyUser_ = false;
  std::int32_t percent_ = 0;
  bool downloadDone_ = false;
  std::int32_t trayFrame_ = 0;
  bool quitting_ = false;
};

// The program's one update window (made on first use) and whether it exists.
frmAutoUpdate& AutoUpdateForm(IMessagePresenter_& presenter);

}  // namespace vexor
