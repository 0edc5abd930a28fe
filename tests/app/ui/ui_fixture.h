// A program folder holding its three data folders and a settings store under
// a temporary folder, a scripted answerer for the shell's boxes, and the
// main window with its loader.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/load/frmLoadSettings.h"
#include "app/shell/MsgBoxQueue.h"
#include "app/ui/MdiFrmMain.h"
#include "platform/moduleRegistry.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"

namespace vexor::test {

// The program's stored value of this name, or "<absent>".
inline std::string Stored(const char* name) {
  std::string value;
  bool created = false;
  if (!RegReadString(RegRoot::CurrentUser, kProgramKey, name, value, created)) return "<absent>";
  return value;
}

class ScriptedPresenter : public IMessagePresenter_ {
 public:
  std::int32_t Show(const MsgBoxEntry& box) override {
    shown.push_back(box);
    if (whileOpen) whileOpen();
    return answer;
  }
  std::vector<MsgBoxEntry> shown;
  std::function<void()> whileOpen;
  std::int32_t answer = kAnswerNo;
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Two meters of registrar 000017 and one of 000018, as the setup window saves them.
  void SaveThreeMeters();
  // The given units (Id, type) as the setup window saves them, enabled, on a
  // serial line; a registrar meter's context is its Id's last digit.
  void SaveUnits(const std::vector<std::pair<std::string, std::int32_t>>& units);
  // The main window and its loader; the splash runs the start-up unpaced.
  // `made` sees the main window before the start-up runs.
  // `onStep`: told each step of the sequence as it ends.
  void Start(const std::function<void(MdiFrmMain&)>& made = {}, const std::function<void(int step)>& onStep = {});
  // Starts, answering No to the start-up box, and gives the box's text once
  // the load has left `units` units: empty, with a failure, when the start
  // quit, loaded otherwise or showed no box.
  std::string StartToTheBox(std::int32_t units);

  TempDir dir_;
  std::string program_;
  std::vector<std::pair<std::string, std::string>> savedEnv_;
  ScriptedPresenter presenter_;
  std::unique_ptr<MdiFrmMain> main_;
  std::unique_ptr<frmLoadSettings> loader_;
};

}  // namespace vexor::test
