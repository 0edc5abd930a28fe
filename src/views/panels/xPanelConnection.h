// The connection view of a unit window: the unit's link, status, progress and
// request counters, and for a dial-up unit its accesses and a button to call
// or hang up. It follows the unit's connection events; the host connects.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/EventHandler.h"

namespace vexor {

class Unit_;

class xPanelConnection : public QWidget {
  Q_OBJECT

 public:
  explicit xPanelConnection(QWidget* parent = nullptr);
  ~xPanelConnection() override;

  Unit_* Unit() const { return unit_; }
  // Leaves the previous unit and follows this one; the texts are filled now
  // when the panel is visible, else when it is first shown.
  void SetUnit(Unit_* unit);

  // The clocks the texts are computed with: a day serial and the
  // milliseconds of the unit's counters. Tests set their own.
  void SetClocks(std::function<double()> now, std::function<double()> nowMs);

  // What the panel shows, for the host and the tests.
  QString KindText() const { return kind_->text(); }
  QString StatusText() const { return status_->text(); }
  // Whole, however much of it the line shows.
  QString ProgressText() const { return progressText_; }
  QString PerformanceText() const { return performance_->text(); }
  QString LastAccessText() const { return lastAccess_->text(); }
  QString AccessLineText() const { return accessLine_->text(); }
  QPushButton* Button() const { return button_; }
  bool DialUpShown() const { return !button_->isHidden(); }
  bool AccessTimerRunning() const { return timer_.isActive(); }
  bool TextsFilled() const { return filled_; }

  // One tick of the 1000 ms timer.
  void RefreshAccessLine();

 Q_SIGNALS:
  void Connect();
  void Disconnect();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Withdraw();
  void RefreshPanel();
  void ObjectEvent(std::int32_t code);
  void WriteStatusAndProgress();
  void WritePerformance();
  void WriteLastAccess();
  void ApplyButton(std::int32_t status);
  void ButtonClicked();

  std::unique_ptr<EventHandler> mEventHandler_;
  Unit_* unit_ = nullptr;
  bool filled_ = false;
  QTimer timer_;
  std::function<double()> now_;
  std::function<double()> nowMs_;

  QLabel* kind_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* progress_ = nullptr;
  QString progressText_;
  QLabel* performance_ = nullptr;
  QLabel* lastAccess_ = nullptr;
  QLabel* accessLine_ = nullptr;
  QPushButton* button_ = nullptr;
  // The dial-up part, shown only for a modem unit.
  std::vector<QWidget*> dialUp_;
};

}  // namespace vexor
