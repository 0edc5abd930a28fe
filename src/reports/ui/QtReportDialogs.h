// The report panel's questions asked with the two modal dialogs.
#pragma once

#include "reports/ui/IReportDialogs_.h"

namespace vexor {

class IMessagePresenter_;

class QtReportDialogs : public IReportDialogs_ {
 public:
  // `presenter` shows the export dialog's boxes.
  explicit QtReportDialogs(IMessagePresenter_& presenter) : presenter_(presenter) {}

  std::optional<ReportPrintChoice> AskPrint(QWidget* owner, const ReportPrintOptions& reports,
                                            std::int32_t currentReport) override;
  std::optional<ReportExportChoice> AskExport(QWidget* owner, const std::string& destination,
                                              const ReportExportationOptions& initial) override;

 private:
  IMessagePresenter_& presenter_;
};

}  // namespace vexor
