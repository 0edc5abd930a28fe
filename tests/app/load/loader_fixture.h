// A program folder with its data folder and settings store under a temporary
// folder, a unit class scripted by Id, and windows that record what the
// reload did to them.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/load/frmLoadSettings.h"
#include "setup/SetupRecords.h"
#include "support/StubUnit.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/VarsGraphPars.h"

namespace vexor::test {

// What a scripted unit does for an Id: its stored order, and whether its
// settings load.
struct ScriptedUnitRow {
  std::int32_t TabIndex = 0;
  bool Loads = true;
};

class ScriptedUnit : public vexor::test::StubUnit {
 public:
  ScriptedUnit(std::int32_t type, const std::map<std::string, ScriptedUnitRow>* rows, std::vector<std::string>* events)
      : type_(type), rows_(rows), events_(events) {}
  ~ScriptedUnit() override;

  std::string Id(bool = false) const override { return id_; }
  std::string Identification() const override { return "Unidade " + id_; }
  std::string Key() const override { return "T" + std::to_string(type_) + "-" + id_; }
  std::int32_t TabIndex() const override { return tabIndex_; }
  void TabIndex(std::int32_t v) override { tabIndex_ = v; }
  std::int32_t UnitType() const override { return type_; }
  bool LoadSettings(const std::string& Id, const std::string& MasterId, std::uint8_t Context) override;
  void Terminate() override;
  vexor::VarsGraphPars& VarsGraphPars() override;

 private:
  std::int32_t type_;
  const std::map<std::string, ScriptedUnitRow>* rows_;
  std::vector<std::string>* events_;
  std::string id_;
  std::int32_t tabIndex_ = 0;
  std::unique_ptr<vexor::VarsGraphPars> graph_;
};

// A window bound to a unit or facility.
class FakeWindow : public IReloadableWindow_ {
 public:
  explicit FakeWindow(std::int32_t index) : index_(index) {}
  std::int32_t FormIndex() const override { return index_; }
  void FormIndex(std::int32_t i) override { index_ = i; }
  void Reload() override { ++reloads; }
  void Close() override { closed = true; }
  int reloads = 0;
  bool closed = false;

 private:
  std::int32_t index_;
};

class MenuRecorder : public IMenuSink_ {
 public:
  void ApplyMenus(const MenusModel& menus) override {
    last = menus;
    ++calls;
  }
  MenusModel last;
  int calls = 0;
};

// Deletes a unit's settings row from its own file, as a loss does.
void LoseSettingsRow(const std::string& unitFile, const std::string& id);

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The data folder, ending in "/".
  const std::string& Data() const { return data_; }
  std::string Settings() const;
  std::string LogText() const;
  std::vector<std::string> LogLines() const;

  // A shell that makes ScriptedUnits for every type and logs into log_.
  LoaderShell ScriptedShell();
  LoaderShell RealShell();

  // Writes the settings database and the units' databases as the setup window does.
  void SaveRegistrars(const std::vector<SetupVexorUnitRow>& rows);
  static SetupVexorUnitRow Registrar(const std::string& id, std::int32_t index, const std::string& name = {});
  // Adds a row to a table of the settings database.
  void ListUnit(const std::string& table, const std::string& id, std::int32_t type = 0, std::int32_t context = 0);
  void ListId(const std::string& table, std::int32_t id);
  // Units A to D ("00000001" to "00000004"): four listed meters, each file
  // with its settings row as the setup saves it, in the scripted order.
  void ListFourMeters();

  // Runs the python helper beside these tests; its output lines.
  std::vector<std::string> Python(const std::string& args) const;

  TempDir dir_;
  std::string data_;
  std::string oldConfig_;
  bool hadConfig_ = false;
  std::map<std::string, ScriptedUnitRow> scripted_;
  std::vector<std::string> events_;
  std::vector<std::string> log_;
  LoadedObjects objects_;
};

}  // namespace vexor::test
