// The splash window and the paced start-up sequence: every step waits for a
// frame of the 40-frame logo animation, so the splash stays for a minimum
// time and the program keeps answering meanwhile.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/load/frmLoadSettings.h"
#include "platform/SystemLocale.h"

namespace vexor {

class MdiFrmMain;

class frmSplash : public QWidget {
  Q_OBJECT
 public:
  // 7395 x 4245 twips.
  static constexpr int kWidth = 493;
  static constexpr int kHeight = 283;
  static constexpr int kFrames = 40;

  frmSplash(MdiFrmMain& main, frmLoadSettings& loader, std::string programFolder);
  ~frmSplash() override;

  // The animation's pace; 40 ms by default, 0 in tests and benchmarks.
  void SetFrameInterval(int ms) { tmrLogo_.setInterval(ms); }
  // Runs the sequence and returns when the connections have started or the
  // start-up failed (QuitState 2) or a quit came meanwhile.
  void ShowForm();

  [[nodiscard]] std::int32_t AnimationFrame() const { return frame_; }
  [[nodiscard]] const QString& InfoText() const { return info_; }
  [[nodiscard]] bool UserLogoShown() const { return !userLogo_.isNull(); }
  // Whether the work files left in the data folder are this copy's to clean.
  bool SoleCopyOnDataFolder = false;
  // The step just finished (tests follow the sequence).
  std::function<void(int step)> OnStep;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Step {
    std::int32_t waitFrame;  // 0: runs right after the previous step
    std::function<void()> run;
  };
  void Tick();
  void RunReadySteps();
  void Finish();
  void DrawProgressText(const QString& text);
  // What the load draws its progress with: the info bar.
  DatabaseProgress Progress();
  void ShowSplashLabels();
  void Fatal(const std::string& text);

  MdiFrmMain& main_;
  frmLoadSettings& loader_;
  std::string programFolder_;
  QTimer tmrLogo_;
  std::int32_t frame_ = 0;
  QString info_;
  QImage userLogo_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  bool running_ = false;
  bool done_ = false;
  bool lastRunClean_ = false;
  std::function<void()> quit_;
};

}  // namespace vexor
