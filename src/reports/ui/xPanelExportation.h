// "Exportação de Dados": the panel a unit window shows to write a period of
// its unit's data to a workbook or a text file. The user picks the file, a
// period and the options the source offers; "&Exportar" has the source write
// it. Places are in twips, 15 a pixel; the rules are ExportationPanelModel's.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "common/EventHandler.h"
#include "reports/IExportation_.h"
#include "reports/ui/ExportationPanelModel.h"
#include "ui/MessagePresenter.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vexor {

class xPanelExportation : public QWidget {
  Q_OBJECT

 public:
  explicit xPanelExportation(QWidget* parent = nullptr);
  ~xPanelExportation() override;

  IExportation_* DataSource() const { return source_; }
  // Null unbinds. The source must stay alive while bound, or raise -1.
  void SetDataSource(IExportation_* source);
  // The message boxes (the program's by default); must outlive the panel.
  void SetMessagePresenter(IMessagePresenter_* messages);

  // "...", "&Exportar", leaving the period box and the file-name box.
  void Browse();
  void Export();
  void LeavePeriodBox();
  void LeaveFileNameBox();

  const ExportationPanelModel& Model() const { return model_; }
  // 0 the title, 1 "Destino", 2 "Período", 3 "Opções", 7 the interval's.
  QLabel* lblGeneral(int index) const;
  // linGeneral(0) to (3).
  QWidget* linGeneral(int index) const { return rules_[static_cast<std::size_t>(index)]; }
  QLineEdit* txtGeneral() const { return txtGeneral_; }
  // 0 the period box, 1 the interval list.
  QComboBox* cboGeneral(int index) const { return index == 0 ? cboPeriod_ : cboInterval_; }
  // 0 "...", 1 "&Exportar".
  QPushButton* cmdGeneral(int index) const { return buttons_[static_cast<std::size_t>(index)]; }
  QCheckBox* chkGeneral(int index) const { return boxes_[static_cast<std::size_t>(index)]; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Unbind();
  void OnSourceEvent(std::int32_t code);
  // Periods of the source changed: now, or when the box in use is next opened.
  void PeriodsChanged();
  void SetUp();
  void LoadPeriods();
  void PeriodChanged();
  void ShowFileName();
  void Tell(const std::string& text);
  // Export's status, with whatever escapes it taken as a failure.
  std::int32_t CallExport(std::int32_t fileType, const ExportationPanelModel::Period& period,
                          const ExportationOptions& options, std::string& error);

  IExportation_* source_ = nullptr;
  std::string sourceId_;
  bool sourceIdSet_ = false;
  std::int32_t declared_ = 0;
  bool setUp_ = false;
  bool periodsStale_ = false;
  EventHandler mEventHandler_;
  std::unique_ptr<QtMessagePresenter> ownMessages_;
  IMessagePresenter_* messages_ = nullptr;
  ExportationPanelModel model_;

  std::array<QLabel*, 5> labels_{};
  std::array<QWidget*, 4> rules_{};
  QLineEdit* txtGeneral_ = nullptr;
  QComboBox* cboPeriod_ = nullptr;
  QComboBox* cboInterval_ = nullptr;
  std::array<QPushButton*, 2> buttons_{};
  std::array<QCheckBox*, 5> boxes_{};
};

}  // namespace vexor
