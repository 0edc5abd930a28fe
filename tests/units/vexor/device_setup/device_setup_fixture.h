// A unit in memory that answers the exchange's frames like the maker's units
// do, and an observer that records what the exchange reports.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "units/vexor/device_setup/DeviceSetupExchange.h"

namespace vexor::test {

struct FakeUnit {
  std::uint8_t Address = 1;
  std::map<std::uint16_t, std::uint16_t> Regs;
  std::set<std::uint16_t> Silent;
  std::map<std::uint16_t, std::uint8_t> Exceptions;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> Writes;  // register, value
  int Requests = 0;

  // Registers of a unit of type 0 to 5 with its serial.
  void MakeModern(int type, std::uint32_t serial);
  void MakeLegacy(std::uint16_t serial);
  void SetSerial(std::uint32_t serial);
  ByteString Answer(const ByteString& request);
};

struct RecordingObserver : IDeviceSetupObserver {
  std::vector<UnitInformation> Infos;
  std::vector<PortSettings> Ports;
  std::vector<UnitClock> Clocks;
  std::vector<std::optional<double>> MemoryUses;
  std::vector<std::string> Messages;
  std::vector<int> Progress;
  int Cleared = 0, SettingsReads = 0, Closes = 0, Removals = 0;
  bool Enabled = true;
  std::optional<std::pair<std::int64_t, std::int64_t>> Asked;
  std::string Finished;
  std::optional<std::filesystem::path> Saved;

  void ShowUnitInformation(const UnitInformation& u) override { Infos.push_back(u); }
  void ShowPortSettings(const PortSettings& p) override { Ports.push_back(p); }
  void ShowUnitClock(const UnitClock& c) override { Clocks.push_back(c); }
  void ShowMemoryUse(int, std::optional<double> f) override { MemoryUses.push_back(f); }
  void ClearUnitDisplay() override { ++Cleared; }
  void SettingsRead() override { ++SettingsReads; }
  void ShowProgress(int p) override { Progress.push_back(p); }
  void CloseProgress() override { ++Closes; }
  void AskIdentity(std::int64_t found, std::int64_t expected, bool) override { Asked = {found, expected}; }
  void RequestRemoval(bool) override { ++Removals; }
  void ShowMessage(const std::string& m) override { Messages.push_back(m); }
  void SetEnabled(bool e) override { Enabled = e; }
  void DownloadFinished(const std::string& m, const std::optional<std::filesystem::path>& p) override {
    Finished = m;
    Saved = p;
  }
};

// One request and its answer; the frame sent.
ByteString Exchange(DeviceSetupExchange& ex, FakeUnit& unit);
std::string Hex(const ByteString& bytes);
ByteString WithCrc(ByteString frame);

}  // namespace vexor::test
