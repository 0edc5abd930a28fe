// The dialog "Opções de colagem": which groups of the settings found on the
// clipboard a paste copies into the shown record, as a bit set.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

class QCheckBox;
class QPushButton;

namespace vexor {

class IconAnimation;

class frmSetupUnits_Vexor_Meters_PasteOptions : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kBoxCount = 24;

  explicit frmSetupUnits_Vexor_Meters_PasteOptions(QWidget* parent = nullptr);

  // Shows a choice: headers ticked, greyed (tag "2") or cleared (tag "-1").
  void SetPasteOptions(std::int32_t options);
  // 0 unless confirmed with "C&olar"; else the values of the ticked items.
  std::int32_t PasteOptions() const;
  bool Confirmed() const { return confirmed_; }
  bool ClickHandling() const { return clickHandling_; }

  // Shows the dialog modeless, owned by ownerForm.
  void ShowForm(QWidget* ownerForm);

  QCheckBox* chkGeneral(int index) const { return chk_[static_cast<std::size_t>(index)]; }
  QPushButton* cmdPaste() const { return paste_; }
  QPushButton* cmdCancel() const { return cancel_; }
  const IconAnimation* Animation() const { return animation_; }

 Q_SIGNALS:
  void Unload();

 public Q_SLOTS:
  // Esc closes like the close box: not confirmed, Unload raised.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void chkGeneral_Click(int index);
  void SetHeader(int header, int tickedItems, int items);

  std::array<QCheckBox*, kBoxCount> chk_{};
  QPushButton* paste_ = nullptr;
  QPushButton* cancel_ = nullptr;
  IconAnimation* animation_ = nullptr;
  bool confirmed_ = false;
  bool clickHandling_ = false;
  bool unloaded_ = false;
};

}  // namespace vexor
