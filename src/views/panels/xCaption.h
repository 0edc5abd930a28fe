// One live value of a unit: a small grey caption above a large bold value,
// rewritten at every new set of the unit's current values.
#pragma once

#include <QLabel>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "common/EventHandler.h"
#include "units/framework/VarsSetView.h"

namespace vexor {

class Unit_;

// The value text of a var of the unit's current record: the stored value
// times the factor after the pattern; empty when the record, the var or a
// finite value is missing.
std::string CaptionValueText(const VarsSetView& current, std::int32_t varId, double prefixFactor, const std::string& pattern);

class xCaption : public QWidget {
  Q_OBJECT

 public:
  explicit xCaption(QWidget* parent = nullptr);
  ~xCaption() override;

  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& text);
  std::string FormatString() const { return format_; }
  void SetFormatString(const std::string& pattern) { format_ = pattern; }
  double PrefixFactor() const { return prefixFactor_; }
  void SetPrefixFactor(double factor) { prefixFactor_ = factor; }
  std::int32_t Var() const { return var_; }
  void SetVar(std::int32_t varId);
  std::string Value() const { return value_; }
  // Shows the text formatted with FormatString when it is a number.
  void SetValue(const std::string& text);

  Unit_* Unit() const { return unit_; }
  void SetUnit(Unit_* unit);
  void Refresh();

  QString ShownValue() const { return valueLabel_->text(); }
  QString ShownCaption() const { return captionLabel_->text(); }
  QFont ShownValueFont() const { return valueLabel_->font(); }
  int ValueRoom() const { return valueLabel_->width(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Withdraw();
  void ShowUnitValue();
  void ShowValueText(const QString& text);

  std::unique_ptr<EventHandler> mEventHandler_;
  Unit_* unit_ = nullptr;
  std::string caption_;
  std::string format_;
  double prefixFactor_ = 0;
  std::int32_t var_ = 0;
  // No var has been named yet: nothing is looked up.
  bool varSet_ = false;
  std::string value_;
  QLabel* captionLabel_ = nullptr;
  QLabel* valueLabel_ = nullptr;
};

}  // namespace vexor
