// Test doubles for the report panel's questions and message boxes: the
// boxes are recorded and answered OK or as scripted, the print dialog answers
// a fixed choice, the export dialog is cancelled.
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

// Recorded too, each answered with `answer`.
class ScriptedBoxes : public IMessagePresenter_ {
 public:
  explicit ScriptedBoxes(std::int32_t first = kAnswerOk) : answer(first) {}
  std::int32_t Show(const MsgBoxEntry& box) override {
    shown.push_back(box);
    return answer;
  }
  std::vector<MsgBoxEntry> shown;
  std::int32_t answer;
};

// The export's questions when its file is there or cannot be replaced.
inline constexpr const char* kReplaceQuestion =
    "O arquivo de destino já existe. Você deseja substituir o arquivo existente?";
inline constexpr const char* kNotReplaced =
    "O arquivo de destino não pôde ser atualizado. Por favor, certifique-se de que ele não esteja sendo utilizado por "
    "outro aplicativo.";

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
