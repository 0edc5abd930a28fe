// One row of the all-units window: a status LED, the unit's name, its demand
// against the contracted demand, the power factor and the time of the newest
// values; a double click unfolds the connection and billing details.
#pragma once

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/EventHandler.h"
#include "views/panels/OperationRowFigures.h"

namespace vexor {

class Unit_;

// The LED pictures by key: "Dots0" to "Dots5", "GreenOn", "GreenOff",
// "YellowOn", "YellowOff", "RedOn", "RedOff", "ConnectionOn", "ConnectionOff".
using LedImageList = std::map<std::string, QImage>;
LedImageList OperationLedImages();

// Column stops T0 to T4 of the host, in twips.
using OperationTabs = std::array<std::int32_t, 5>;
// The stops for a panel W twips wide (at least 9000).
OperationTabs OperationTabsFor(std::int32_t panelWidthTwips);

class xPanelOperation : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRowTwips = 345;
  static constexpr int kExpandedTwips = 2100;

  explicit xPanelOperation(QWidget* parent = nullptr);
  ~xPanelOperation() override;

  Unit_* Unit() const { return unit_; }
  void SetUnit(Unit_* unit);
  // The host's shared timer; null lets go of it.
  void SetRefreshTimer(QTimer* timer);
  // Kept by reference, as the host's stops: read at every painting.
  void SetImageList(const LedImageList* images) { images_ = images; }
  void SetTabArray(const OperationTabs* tabs, bool tabsUpdated);
  std::int32_t BackColor() const { return backColor_; }
  void SetBackColor(std::int32_t bgr);
  void Refresh() { DrawOperationPanel(); }

  // The clocks of the painting: a day serial and ElapsedMilliseconds.
  void SetClocks(std::function<double()> now, std::function<double()> nowMs);

  void DrawOperationPanel();
  // One tick of the shared timer.
  void RefreshTick();

  std::int32_t Led() const { return ledState_; }
  std::int32_t DotsPhase() const { return dotsPhase_; }
  bool Expanded() const { return expanded_; }
  bool Highlighted() const { return highlighted_; }
  const QImage& Picture() const { return picInfo_; }
  const OperationFigures& LastFigures() const { return figures_; }
  QString LastUpdateShown() const { return lastUpdateShown_; }

 Q_SIGNALS:
  void HeightChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void Withdraw();
  bool Paints() const;
  void EnsurePicture();
  void DrawLed(class QPainter& p);
  void DrawHighlight(bool on);

  std::unique_ptr<EventHandler> mEventHandler_;
  Unit_* unit_ = nullptr;
  QPointer<QTimer> timer_;
  QMetaObject::Connection tick_;
  const LedImageList* images_ = nullptr;
  const OperationTabs* tabs_ = nullptr;
  bool tabsUpdated_ = false;
  std::int32_t backColor_ = 0xFFFFFF;
  std::int32_t ledState_ = LedState::Waiting;
  std::int32_t dotsPhase_ = 0;
  double lastUpdateTime_ = 0;
  std::array<int, 4> lastUpdateRect_{};
  std::array<int, 4> ledRect_{};
  bool expanded_ = false;
  bool picInfoTall_ = false;
  bool highlighted_ = false;
  QImage picInfo_;
  OperationFigures figures_;
  QString lastUpdateShown_;
  std::function<double()> now_;
  std::function<double()> nowMs_;
};

}  // namespace vexor
