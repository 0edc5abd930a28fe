// The device setup window as a polled client of a transport: reads and writes
// the configuration of one of the maker's units over Modbus RTU and downloads
// its whole register space. It reports through an observer and never blocks:
// a question to the user pauses the exchange until the answer is given.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "units/framework/IConnClient_.h"

namespace vexor {

struct OutputSettings {
  std::int32_t Service = 0;
  std::int32_t ActuationMode = 0;
  std::int32_t ActuationDelay = 0;
  std::int32_t RearmMode = 0;
  std::int32_t RearmDelay = 0;
  std::array<std::array<std::int32_t, 30>, 4> PulseMin{};
  std::array<std::array<std::int32_t, 30>, 4> PulseMax{};
};

struct DeviceCommand {
  std::uint8_t Function = 0;  // 3 read, 6 write
  std::uint16_t Register = 0;
  std::uint16_t Value = 0;  // count for a read
  // A serial read whose answer must carry Id before the memory command behind it goes out.
  bool IdentityGate = false;
  // A memory command: sent only right after its gate passed.
  bool Guarded = false;
  bool operator==(const DeviceCommand&) const = default;
};

struct FirmwareDate {
  int Year = 0, Month = 0, Day = 0;
};

struct UnitInformation {
  std::int32_t UnitType = 0;  // -1 legacy, 0 to 5
  bool ModelKnown = false;
  int HardwareMajor = 0, HardwareMinor = 0, FirmwareMajor = 0, FirmwareMinor = 0;
  FirmwareDate FirmwareBuilt;
  std::int64_t Serial = 0;
};

struct PortSettings {
  int Rs232Address = 0, Rs485Address = 0;
  std::optional<int> Rs232Baud, Rs485Baud, Interval, AutoSync;  // list positions, absent when out of range
};

struct UnitClock {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

class IDeviceSetupObserver {
 public:
  virtual ~IDeviceSetupObserver() = default;
  virtual void ShowUnitInformation(const UnitInformation&) {}
  virtual void ShowPortSettings(const PortSettings&) {}
  virtual void ShowUnitClock(const UnitClock&) {}
  // Capacity in records and the used fraction; nothing known: fraction absent.
  virtual void ShowMemoryUse(int /*capacity*/, std::optional<double> /*usedFraction*/) {}
  virtual void ShowOutput(int /*k*/) {}
  // The transport's status changed (told before it is stored).
  virtual void ShowConnStatus(ConnStatusCode /*status*/) {}
  virtual void ClearUnitDisplay() {}
  virtual void SettingsRead() {}
  // Percent of a configuration or download; CloseProgress ends the progress window.
  virtual void ShowProgress(int /*percent*/) {}
  virtual void CloseProgress() {}
  // Another unit answered: ResolveIdentity(true/false) continues the exchange.
  virtual void AskIdentity(std::int64_t /*found*/, std::int64_t /*expected*/, bool /*duringDownload*/) {}
  // The client must leave its transport (after the current call has returned).
  virtual void RequestRemoval(bool /*closeWindow*/) {}
  virtual void ShowMessage(const std::string&) {}
  virtual void SetEnabled(bool) {}
  // End of a download: the message shown and, when saved, the dump's path.
  virtual void DownloadFinished(const std::string& /*message*/, const std::optional<std::filesystem::path>&) {}
};

class DeviceSetupExchange : public IConnClient_ {
 public:
  static constexpr int kFailureBound = 5;
  static constexpr int kDownloadSteps = 531;
  static constexpr std::size_t kImageBytes = 130816;

  explicit DeviceSetupExchange(IDeviceSetupObserver& observer);

  // IConnClient_
  cConnPars& ConnPars() override { return connPars_; }
  void ConnResetProcess() override {}
  vexor::ConnStats ConnStats() const override { return stats_; }
  void ConnStats(const vexor::ConnStats& stats, bool ResetStats) override;
  ConnStatusCode ConnStatus() const override { return status_; }
  void ConnStatus(ConnStatusCode s) override {
    if (s != status_) observer_.ShowConnStatus(s);
    status_ = s;
  }
  std::string ConnGetProgressInfo() override { return {}; }
  void ConnCheckDataSource(bool) override {}
  NextMessage ConnGetNextMessage() override;
  ResponseOutcome ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength, bool Timeout) override;
  bool ConnPollable() const override;

  std::int64_t Id = 0;
  std::int32_t UnitType = 0;
  std::int32_t ActivePort = 0;
  std::int32_t ExchangeMode = 0;
  std::int32_t DownloadStep = 0;
  bool DiscardResponse = false;
  std::array<OutputSettings, 4> Outputs{};
  std::vector<std::uint8_t> RegisterImage;
  const std::deque<DeviceCommand>& CommandQueue() const { return queue_; }

  void QueueReadCommands(bool ReadInfo, bool Clear);
  // Values of the port fields as list positions; false (nothing queued) when a
  // value cannot be sent: address 0, a delay or pulse count outside 16 bits.
  struct PortFields {
    int Rs232Address = 1, Rs485Address = 1, Rs232Baud = 11, Rs485Baud = 11, Interval = 1, AutoSync = 0;
  };
  bool QueueWriteCommands(const PortFields& fields);
  // False for a date outside 2000 to 2099.
  bool QueueClockCommands(const UnitClock& when);
  // 0 test, 1 factory settings, 2 erase: queued behind a fresh serial read.
  void QueueMemoryCommand(int WarningMessage);
  void StartDownload() { ExchangeMode = 1; }
  // A configuration started by QueueWriteCommands is still being sent.
  bool Configuring() const { return progressOpen_ && ExchangeMode == 0; }
  // The progress window was closed (by the user or by the exchange).
  void ProgressClosed();
  void ResolveIdentity(bool accept);

  // Answer decoders, public for the windows and tests.
  static UnitInformation DecodeIdentification(std::string_view answer);
  void DecodeOutput(int k);
  static std::optional<double> MemoryUse(std::int32_t unitType, const std::vector<std::uint8_t>& image);
  static int MemoryCapacity(std::int32_t unitType) { return unitType == -1 ? 16320 : 16000; }
  static DeviceCommand DownloadCommand(std::int32_t unitType, int step);
  static std::string FormatMemMassDump(const std::vector<std::uint8_t>& image);
  static std::string MemMassDumpName(std::int64_t id, int year, int month, int day);
  // Writes the dump into `folder` for the given date; the path, or nothing on failure.
  std::optional<std::filesystem::path> SaveMemMassDump(const std::filesystem::path& folder, int year, int month,
                                                       int day) const;
  // Where and when the dump of a finished download goes; by default unset (no save).
  std::filesystem::path DataFolder;
  std::optional<UnitClock> DumpDateOverride;

 private:
  static ByteString Frame(std::uint8_t address, const DeviceCommand& c);
  void Fail(const std::string& text);
  void AdoptBaud(const DeviceCommand& c);
  ResponseOutcome ProcessNormal(const ByteString& r);
  ResponseOutcome ProcessDownload(const ByteString& r);
  void HandleIdentification(std::string_view r);
  void FinishDownload(std::int64_t serial, bool good);
  bool OnFailure(const DeviceCommand& c);
  void EndConfiguration(const std::string& text);
  DeviceCommand DownloadCurrent() const { return DownloadCommand(UnitType, DownloadStep); }

  IDeviceSetupObserver& observer_;
  cConnPars connPars_;
  vexor::ConnStats stats_;
  ConnStatusCode status_ = ConnStatusIdle;
  std::deque<DeviceCommand> queue_;
  DeviceCommand current_;
  int expectedLength_ = 0;
  bool idlePoll_ = false;
  int failures_ = 0;
  int progressTotal_ = 0;
  bool progressOpen_ = false;
  bool gatePassed_ = false;
  bool pausedForIdentity_ = false;
  std::int64_t pendingSerial_ = 0;
  std::optional<std::int32_t> baudBeforeAdoption_;
  int downloadSerialType_ = 0;
};

}  // namespace vexor
