// The figures of a registrar meter's interval in progress and the start of
// its current billing period, following the unit's events by itself.
#pragma once

#include <QLabel>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/EventHandler.h"

namespace vexor {

class Unit_Vexor;

class VexorInfoPanel : public QWidget {
  Q_OBJECT
  Q_PROPERTY(qint32 BackColor READ BackColor WRITE SetBackColor)
  Q_PROPERTY(qint32 TextColor READ TextColor WRITE SetTextColor)
  Q_PROPERTY(qint32 ValueColor READ ValueColor WRITE SetValueColor)
  Q_PROPERTY(bool DesignMode READ DesignMode WRITE SetDesignMode)

 public:
  explicit VexorInfoPanel(QWidget* parent = nullptr);
  ~VexorInfoPanel() override;

  Unit_Vexor* Unit() const { return unit_; }
  // Withdraws from the previous unit, listens to the new one and shows it.
  void SetUnit(Unit_Vexor* unit);
  // Reloads the billing period start, the display slots and k from the unit.
  void xxx();

  double BillingStartDate() const { return billingStartDate_; }
  void SetBillingStartDate(double value) { billingStartDate_ = value; }
  bool BillingBitStatus() const { return billingBitStatus_; }
  void SetBillingBitStatus(bool value) { billingBitStatus_ = value; }
  float k() const { return k_; }
  void Setk(float value) { k_ = value; }
  void SetVarsGraph(const std::vector<std::string>& Prefix, const std::vector<double>& PrefixFactor,
                    const std::vector<std::string>& FormatString);

  // Colours as 0xBBGGRR.
  std::int32_t BackColor() const { return backColor_; }
  void SetBackColor(std::int32_t value);
  std::int32_t TextColor() const { return textColor_; }
  void SetTextColor(std::int32_t value);
  std::int32_t ValueColor() const { return valueColor_; }
  void SetValueColor(std::int32_t value);
  bool DesignMode() const { return designMode_; }
  void SetDesignMode(bool value);

  // The value texts: demand, power factor, active and reactive energy,
  // seconds left, date and time, billing period start.
  QString ValueText(int index) const { return values_[static_cast<std::size_t>(index)]->text(); }

 private:
  struct Slot {
    std::string Prefix;
    double PrefixFactor = 1;
    std::string Format;
  };

  void ObjectEvent(std::int32_t code);
  void Withdraw();
  void RefreshValues();
  void ApplyColors();

  std::unique_ptr<EventHandler> mEventHandler_;
  Unit_Vexor* unit_ = nullptr;
  double billingStartDate_ = 0;
  bool billingBitStatus_ = false;
  // False while no stored flag change is known: the first live flag is then
  // only adopted, since a flag that never changed marks no billing.
  bool billingStartKnown_ = false;
  bool readFailureLogged_ = false;
  // The stored records could not be read for the start: said, never blank.
  bool billingStartUnread_ = false;
  float k_ = 0;
  std::array<Slot, 3> slots_{};
  std::int32_t backColor_ = 0xFFFFFF;
  std::int32_t textColor_ = 0;
  std::int32_t valueColor_ = 0x800000;
  bool designMode_ = false;
  std::vector<QLabel*> captions_;
  std::array<QLabel*, 7> values_{};
};

}  // namespace vexor
