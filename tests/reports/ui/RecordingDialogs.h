// Test doubles for the report panel's questions and message boxes: the
// boxes are recorded and answered OK, the print dialog answers a fixed
// choice, the export dialog is cancelled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reports/ui/IReportDialogs_.h"
#include "ui/MessagePresenter.h"

namespace vexor::test {

class RecordedBoxes : public IMessagePresenter_ {
 public:
  std::vector<MsgBoxEntry> shown;
  std::int32_t Show(const MsgBoxEntry& box) override {
    shown.push_back(box);
    return kAnswerOk;
  }
};

// Prints in colour with the given options per report; none given means
// every report offered, each with all its parts (-1).
class PrintChoiceDialogs : public IReportDialogs_ {
 public:
  PrintChoiceDialogs() = default;
  explicit PrintChoiceDialogs(std::vector<std::int32_t> options) : options_(std::move(options)) {}
  std::optional<ReportPrintChoice> AskPrint(QWidget*, const ReportPrintOptions& offered, std::int32_t) override {
    if (!options_.empty()) return ReportPrintChoice{options_, 1};
    return ReportPrintChoice{std::vector<std::int32_t>(offered.size(), -1), 1};
  }
  std::optional<ReportExportChoice> AskExport(QWidget*, const std::string&, const ReportExportationOptions&) override {
    return std::nullopt;
  }

 private:
  std::vector<std::int32_t> options_;
};

// One for the windows of a test executable, their report pages built by the
// program's page factories.
inline PrintChoiceDialogs& SharedReportDialogs() {
  static PrintChoiceDialogs dialogs;
  return dialogs;
}

}  // namespace vexor::test
