/*
 * Runs the Modbus dialogue that identifies a remote unit, reads and writes its settings and
 * downloads its memory. ConnGetNextMessage sends the front of queue_, or the current download
 * step, and keeps it in current_; ConnProcessResponse checks the answer against current_ and then
 * advances. ExchangeMode is 0 for queued work, 1 for a requested download and 2 for a running one.
 * An unexpected serial in an identification pauses polling until ResolveIdentity is called.
 * UnitType -1 selects the older register map throughout.
 */
#include "units/vexor/device_setup/DeviceSetupExchange.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "comm/modbus/ModbusRtu.h"
#include "common/Intervals.h"
#include "platform/AtomicFile.h"

namespace vexor {

namespace {

// Eleven registers give 22 data bytes; with three header bytes and two of checksum the answer has
// the 27 bytes DecodeIdentification requires.
constexpr DeviceCommand kIdentification{3, 0x0000, 11};

// Each letter fills one register, with a zero high byte. The last one is at byte 12, hence the
// minimum of 13.
bool IsSignature(std::string_view r) {
  static constexpr char kLetters[] = "VEXOR";
  if (r.size() < 13) return false;
  for (int i = 0; i < 5; ++i) {
    if (ByteAt(r, 3 + 2 * i) != 0 || r[4 + 2 * i] != kLetters[i]) return false;
  }
  return true;
}

// The high byte holds the year in its upper four bits and the month in its lower four: 0x93 with
// low byte 15 is 15 March 2009.
FirmwareDate DateFromBytes(std::uint8_t high, std::uint8_t low) {
  using namespace std::chrono;
  // Out-of-range months and days carry over (month 0 is December before).
  year_month ym = year{2000 + high / 16} / January + months{high % 16 - 1};
  // Adding to a day count makes the carry work: day 0 of March 2009 becomes 28 February.
  year_month_day d{sys_days{ym / 1} + days{low - 1}};
  return {static_cast<int>(d.year()), static_cast<int>(static_cast<unsigned>(d.month())),
          static_cast<int>(static_cast<unsigned>(d.day()))};
}

std::string Hex4(std::uint16_t reg) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", reg);
  return buf;
}

// Packs two bytes into a register, dropping higher bits: Pair(24, 3) is 0x1803.
std::uint16_t Pair(int high, int low) { return static_cast<std::uint16_t>(((high & 0xFF) << 8) | (low & 0xFF)); }

bool Fits16(std::int32_t v) { return v >= 0 && v <= 65535; }

}  // namespace

DeviceSetupExchange::DeviceSetupExchange(IDeviceSetupObserver& observer) : observer_(observer) {
  connPars_.Address = 1;
  connPars_.Baudrate = 115200;
  connPars_.IpAddress = "192.168.0.100";
  connPars_.Port = 1;
  connPars_.StopBit = 1;
  connPars_.ConnType = ConnTypeSerial;
}

// A reset ignores the figures passed with it. A start time of -1 or less means none, and the one
// held is kept.
void DeviceSetupExchange::ConnStats(const vexor::ConnStats& s, bool ResetStats) {
  if (ResetStats) {
    stats_ = {};
    return;
  }
  stats_.Attempts += s.Attempts;
  stats_.Errors += s.Errors;
  stats_.BytesSent += s.BytesSent;
  stats_.BytesReceived += s.BytesReceived;
  if (s.StartTimestamp > -1) stats_.StartTimestamp = s.StartTimestamp;
}

bool DeviceSetupExchange::ConnPollable() const {
  // Address 0 would be a broadcast every unit on the line obeys.
  return !pausedForIdentity_ && cConnPars::ValidModbusAddress(connPars_.Address);
}

// A function other than the two handled gives an empty frame.
ByteString DeviceSetupExchange::Frame(std::uint8_t address, const DeviceCommand& c) {
  if (c.Function == kModbusReadHolding) return ModbusBuildReadHolding(address, c.Register, c.Value);
  if (c.Function == kModbusWriteSingle) return ModbusBuildWriteSingle(address, c.Register, c.Value);
  return {};
}

// Identification is queued alone because its answer sets UnitType, which decides the registers to
// read next; HandleIdentification then calls back with ReadInfo false.
void DeviceSetupExchange::QueueReadCommands(bool ReadInfo, bool Clear) {
  if (Clear) queue_.clear();
  if (ReadInfo) {
    queue_.push_back(kIdentification);
    return;
  }
  if (UnitType == -1) {
    queue_.push_back({3, 0x0009, 3});
    queue_.push_back({3, 0x003C, 1});
    queue_.push_back({3, 0xFF7C, 4});
  } else if (UnitType >= 0 && UnitType <= 5) {
    queue_.push_back({3, 0x0030, 3});
    queue_.push_back({3, 0x0010, 1});
    queue_.push_back({3, 0xFF7C, 4});
    if (UnitType == 3) {
      // Each output has 256 registers, read in four blocks: the second output at 0x0200, 0x0240,
      // 0x0280 and 0x02C0. The order matters, since the first block resets the image and the
      // fourth decodes it.
      for (int n = 1; n <= 4; ++n)
        for (int o = 0; o < 256; o += 64) queue_.push_back({3, static_cast<std::uint16_t>(n * 256 + o), 64});
    }
  }
}

// All fields are checked before the first push, so a refusal leaves the queue as it was. A type
// outside -1 to 5 returns true with nothing queued.
bool DeviceSetupExchange::QueueWriteCommands(const PortFields& f) {
  if (UnitType < -1 || UnitType > 5) return true;
  if (!cConnPars::ValidModbusAddress(f.Rs232Address) || !cConnPars::ValidModbusAddress(f.Rs485Address)) return false;
  if (UnitType == 3) {
    for (const auto& o : Outputs) {
      if (!Fits16(o.ActuationDelay) || !Fits16(o.RearmDelay)) return false;
      for (int t = 0; t < 4; ++t)
        for (int r = 0; r < 30; ++r)
          if (!Fits16(o.PulseMin[t][r]) || !Fits16(o.PulseMax[t][r])) return false;
    }
  }
  const bool legacy = UnitType == -1;
  queue_.push_back({6, static_cast<std::uint16_t>(legacy ? 0x0009 : 0x0030), Pair(f.Rs232Address, f.Rs485Address)});
  queue_.push_back({6, static_cast<std::uint16_t>(legacy ? 0x000A : 0x0031), Pair(f.Rs232Baud, f.Rs485Baud)});
  queue_.push_back({6, static_cast<std::uint16_t>(legacy ? 0x000B : 0x0032), Pair(f.Interval, f.AutoSync)});
  if (UnitType == 3) {
    for (int n = 1; n <= 4; ++n) {
      const auto& o = Outputs[static_cast<std::size_t>(n - 1)];
      const auto b = static_cast<std::uint16_t>(n * 256);
      auto put = [&](int off, std::int32_t v) {
        queue_.push_back({6, static_cast<std::uint16_t>(b + off), static_cast<std::uint16_t>(v)});
      };
      put(0, o.Service & 0xFF);
      put(1, o.ActuationMode & 0xFF);
      put(2, o.ActuationDelay);
      put(3, o.RearmMode & 0xFF);
      put(4, o.RearmDelay);
      for (int r = 0; r < 30; ++r) {
        for (int t = 0; t < 4; ++t) {
          // Table t starts at offset 5 + 60t and holds a minimum and maximum pair per row.
          // DecodeOutput reads with the same formula, so the two must change together.
          put(5 + 60 * t + 2 * r, o.PulseMin[static_cast<std::size_t>(t)][static_cast<std::size_t>(r)]);
          put(6 + 60 * t + 2 * r, o.PulseMax[static_cast<std::size_t>(t)][static_cast<std::size_t>(r)]);
        }
      }
      // The last pair, t = 3 and r = 29, ends at offset 244; zeros fill the rest of the 256
      // registers.
      for (int off = 245; off <= 255; ++off) put(off, 0);
    }
  }
  progressOpen_ = true;
  // One less than the queue, because the front is about to be sent. With three commands the total
  // is 2, and the display goes 0%, 50%, then closes when one is left.
  progressTotal_ = static_cast<int>(queue_.size()) - 1;
  observer_.SetEnabled(false);
  return true;
}

// The unit holds a two-digit year that is read back as 2000 plus it, hence the range. The older
// map takes minute and second first, the newer one year and month first.
bool DeviceSetupExchange::QueueClockCommands(const UnitClock& c) {
  if (c.Year < 2000 || c.Year > 2099) return false;
  if (UnitType < -1 || UnitType > 5) return true;
  const int yy = c.Year % 100;
  if (UnitType == -1) {
    queue_.push_back({6, 0x003D, Pair(c.Minute, c.Second)});
    queue_.push_back({6, 0x003E, Pair(c.Day, c.Hour)});
    queue_.push_back({6, 0x003F, Pair(yy, c.Month)});
  } else {
    queue_.push_back({6, 0x0503, Pair(yy, c.Month)});
    queue_.push_back({6, 0x0504, Pair(c.Day, c.Hour)});
    queue_.push_back({6, 0x0505, Pair(c.Minute, c.Second)});
  }
  return true;
}

// The older type accepts command 2 alone; other combinations return with nothing queued. Otherwise
// an identity read goes in just ahead of the write it guards.
void DeviceSetupExchange::QueueMemoryCommand(int WarningMessage) {
  std::uint16_t reg = 0;
  if (WarningMessage == 0 && UnitType != -1) reg = 0x0020;
  else if (WarningMessage == 1 && UnitType != -1) reg = 0x0021;
  else if (WarningMessage == 2) reg = UnitType == -1 ? 0x0012 : 0x0022;
  else return;
  // The serial seen last may be stale: the unit that answers now must prove it is Id.
  queue_.push_back(UnitType == -1 ? DeviceCommand{3, 0x0002, 1, true, false} : DeviceCommand{3, 0x0009, 2, true, false});
  queue_.push_back({6, reg, 0, false, true});
  // An answer still awaited belongs to an earlier request, so it is ignored until the next message
  // clears this.
  DiscardResponse = true;
  // The queue is not cleared here, or the gate and the write just added would be lost.
  QueueReadCommands(true, false);
  observer_.ClearUnitDisplay();
}

// Ends a configuration or a download: the remaining work is dropped and the unit is identified
// afresh.
void DeviceSetupExchange::ProgressClosed() {
  if (progressOpen_) observer_.CloseProgress();
  progressOpen_ = false;
  DiscardResponse = true;
  ExchangeMode = 0;
  failures_ = 0;
  QueueReadCommands(true, true);
  observer_.SetEnabled(true);
}

// Does nothing unless an identity question is open. A refusal keeps Id and starts over from
// identification. Acceptance adopts the pending serial, then either goes on with the download at
// step 1 or reads the settings.
void DeviceSetupExchange::ResolveIdentity(bool accept) {
  if (!pausedForIdentity_) return;
  pausedForIdentity_ = false;
  if (!accept) {
    // Noted before ExchangeMode is cleared, so the observer learns whether a download was under
    // way.
    const bool inDownload = ExchangeMode != 0;
    ExchangeMode = 0;
    queue_.clear();
    QueueReadCommands(true, false);
    observer_.RequestRemoval(inDownload);
    return;
  }
  Id = pendingSerial_;
  if (ExchangeMode == 2) {
    RegisterImage.assign(kImageBytes, 0);
    DownloadStep = 1;
    return;
  }
  queue_.clear();
  QueueReadCommands(false, true);
  observer_.SettingsRead();
}

NextMessage DeviceSetupExchange::ConnGetNextMessage() {
  NextMessage m;
  // From here on answers belong to the new request, so they count again.
  DiscardResponse = false;
  const auto address = static_cast<std::uint8_t>(connPars_.Address);
  if (!cConnPars::ValidModbusAddress(connPars_.Address)) return m;
  if (ExchangeMode != 0) {
    // A requested download starts with identification as step 0, so its first answer can confirm
    // the unit before any memory is taken.
    if (ExchangeMode == 1) {
      ExchangeMode = 2;
      DownloadStep = 0;
      failures_ = 0;
      progressOpen_ = true;
    }
    current_ = DownloadCurrent();
    idlePoll_ = false;
    expectedLength_ = ModbusReadAnswerLength(current_.Value);
    m.Message = Frame(address, current_);
    m.ResponseLength = expectedLength_;
    return m;
  }
  if (progressOpen_) {
    if (queue_.size() <= 1) {
      progressOpen_ = false;
      observer_.CloseProgress();
    } else if (progressTotal_ > 0) {
      const double left = static_cast<double>(queue_.size() - 1) / progressTotal_;
      observer_.ShowProgress(static_cast<int>(std::lrint((1.0 - left) * 100.0)));
    }
  }
  // A memory command whose gate did not just pass is never sent.
  while (!queue_.empty() && queue_.front().Guarded && !gatePassed_) queue_.pop_front();
  // With nothing queued the unit is polled for its serial and clock. The older map needs two
  // queued reads; the newer one has both in six registers, sent outside the queue so that failures
  // are not counted.
  if (queue_.empty()) {
    observer_.SetEnabled(true);
    if (UnitType == -1) {
      queue_.push_back({3, 0x0002, 1});
      queue_.push_back({3, 0x003D, 3});
      current_ = queue_.front();
      idlePoll_ = false;
    } else {
      current_ = {3, 0x0500, 6};
      idlePoll_ = true;
    }
  } else {
    current_ = queue_.front();
    idlePoll_ = false;
    // A passed gate serves for one write. If the write is still at the front next time, the loop
    // above drops it.
    if (current_.Guarded) gatePassed_ = false;
  }
  expectedLength_ = current_.Function == kModbusReadHolding ? ModbusReadAnswerLength(current_.Value)
                                                            : kModbusWriteAnswerLength;
  m.Message = Frame(address, current_);
  m.ResponseLength = expectedLength_;
  return m;
}

ResponseOutcome DeviceSetupExchange::ConnProcessResponse(const ByteString& Response, std::int32_t, bool) {
  // In mode 1 the download is requested but not begun, so an arriving answer belongs to the normal
  // exchange and is dropped.
  if (DiscardResponse || ExchangeMode == 1 || pausedForIdentity_) return {};
  if (ExchangeMode == 2) return ProcessDownload(Response);
  return ProcessNormal(Response);
}

// The register holds the RS-232 index in its high byte and the RS-485 index in its low one. With
// the active port unknown the rate is left alone. The old rate is kept so OnFailure can go back to
// it.
void DeviceSetupExchange::AdoptBaud(const DeviceCommand& c) {
  const int index = ActivePort == 1 ? c.Value >> 8 : ActivePort == 2 ? c.Value & 0xFF : -1;
  if (index < 0) return;
  baudBeforeAdoption_ = connPars_.Baudrate;
  connPars_.Baudrate = BaudRateFromIndex(index);
}

void DeviceSetupExchange::EndConfiguration(const std::string& text) {
  observer_.ShowMessage(text);
  if (progressOpen_) observer_.CloseProgress();
  progressOpen_ = false;
  failures_ = 0;
  QueueReadCommands(true, true);
  observer_.SetEnabled(true);
}

// Each path returns true, which the caller reports as an error. Below the bound the command stays
// at the front of the queue and is sent again.
bool DeviceSetupExchange::OnFailure(const DeviceCommand& c) {
  if (idlePoll_) return true;
  const bool isQueued = !queue_.empty() && queue_.front() == c;
  if (!isQueued) return true;
  const bool legacy = UnitType == -1;
  // Not repeated: without an answer it is unknown whether the unit has already carried it out.
  if (c.Function == kModbusWriteSingle && c.Guarded) {
    queue_.pop_front();
    observer_.ShowMessage("A unidade remota não confirmou o comando.");
    return true;
  }
  if (c.Function == kModbusWriteSingle && c.Register == (legacy ? 0x000A : 0x0031)) {
    // The unit may have switched before answering: follow it there.
    AdoptBaud(c);
    queue_.pop_front();
    failures_ = 0;
    return true;
  }
  if (++failures_ < kFailureBound) return true;
  // Repeated failures after an unanswered rate change mean the unit did not follow, so the old
  // rate returns and the configuration ends.
  if (baudBeforeAdoption_) {
    connPars_.Baudrate = *baudBeforeAdoption_;
    baudBeforeAdoption_.reset();
    EndConfiguration("A unidade remota não respondeu na nova velocidade; a velocidade anterior foi restaurada.");
    return true;
  }
  if (c == kIdentification) return true;  // retried quietly, like the idle poll
  EndConfiguration("A unidade remota não respondeu ao registro " + Hex4(c.Register) + "h.");
  return true;
}

ResponseOutcome DeviceSetupExchange::ProcessNormal(const ByteString& r) {
  ResponseOutcome out;
  const auto address = static_cast<std::uint8_t>(connPars_.Address);
  const DeviceCommand c = current_;
  const ModbusReply reply = c.Function == kModbusWriteSingle
                                ? ModbusParseWriteSingleReply(r, address, c.Register, c.Value)
                                : ModbusParseReadReply(r, address, kModbusReadHolding, c.Value);
  const bool queued = !idlePoll_ && !queue_.empty() && queue_.front() == c;
  // A refused write is dropped, since the unit did answer. If a configuration is running, the rest
  // of it is abandoned too.
  if (reply.Status == ModbusStatus::Exception && queued && c.Function == kModbusWriteSingle) {
    queue_.pop_front();
    failures_ = 0;
    observer_.ShowMessage("A unidade remota recusou o registro " + Hex4(c.Register) + "h (exceção " +
                          std::to_string(reply.ExceptionCode) + ").");
    if (progressOpen_) EndConfiguration("A configuração foi interrompida.");
    out.Error = true;
    return out;
  }
  if (!reply.Ok()) {
    out.Error = OnFailure(c);
    return out;
  }
  // A valid answer ends the failure count and confirms a rate adopted earlier.
  failures_ = 0;
  baudBeforeAdoption_.reset();
  const bool legacy = UnitType == -1;
  if (c == kIdentification) {
    HandleIdentification(r);
    return out;
  }
  // Id 0 means no unit is adopted yet, so nothing counts as a change. On a change the queue is
  // replaced by an identification.
  auto serialChanged = [&](std::int64_t serial) {
    if (serial != Id && Id != 0) {
      QueueReadCommands(true, true);
      observer_.ClearUnitDisplay();
      return true;
    }
    return false;
  };
  // The newer map sends the low word first: registers 0x1234 and 0x0001 make serial 0x00011234, or
  // 70196. A different serial, or no adopted Id, clears the queue, and the guarded write goes with
  // it.
  if (c.IdentityGate) {
    const std::int64_t serial =
        legacy ? reply.Register(0) : (static_cast<std::int64_t>(reply.Register(1)) << 16) | reply.Register(0);
    queue_.pop_front();
    if (serial == Id && Id != 0) {
      gatePassed_ = true;
    } else {
      observer_.ShowMessage("Outra unidade respondeu; o comando não foi enviado.");
      QueueReadCommands(true, true);
      observer_.ClearUnitDisplay();
    }
    return out;
  }
  const std::uint8_t* b = reinterpret_cast<const std::uint8_t*>(r.data());
  if (c.Function == kModbusReadHolding) {
    if (c.Register == (legacy ? 0x0009 : 0x0030) && c.Value == 3) {
      PortSettings p;
      p.Rs232Address = b[3];
      p.Rs485Address = b[4];
      // A rate index above 11 is skipped, leaving the field at its default.
      if (b[5] <= 11) p.Rs232Baud = b[5];
      if (b[6] <= 11) p.Rs485Baud = b[6];
      if (UnitType == 4 || UnitType == 5) {
        p.Interval = 1;
        p.AutoSync = 0;
      } else {
        if (b[8] <= 4) p.AutoSync = b[8];
        if (b[7] <= 1) p.Interval = b[7];
      }
      // The port in use can be told only when the two differ in address or rate; the one matching
      // the present connection is taken.
      if (ActivePort == 0 && (b[3] != b[4] || b[5] != b[6])) {
        if (BaudRateFromIndex(b[5]) == connPars_.Baudrate && b[3] == connPars_.Address) ActivePort = 1;
        else if (BaudRateFromIndex(b[6]) == connPars_.Baudrate && b[4] == connPars_.Address) ActivePort = 2;
      }
      observer_.ShowPortSettings(p);
    } else if (c.Register == (legacy ? 0x003C : 0x0010) && c.Value == 1) {
      // Builds the ten-byte image MemoryUse expects: two position bytes here, then eight from the
      // 0xFF7C read.
      RegisterImage.assign(10, 0);
      RegisterImage[0] = b[3];
      RegisterImage[1] = b[4];
    } else if (c.Register == 0xFF7C && c.Value == 4) {
      if (RegisterImage.size() < 10) RegisterImage.resize(10, 0);
      for (int i = 0; i < 8; ++i) RegisterImage[static_cast<std::size_t>(2 + i)] = b[3 + i];
      observer_.ShowMemoryUse(MemoryCapacity(UnitType), MemoryUse(UnitType, RegisterImage));
    } else if (legacy && c.Register == 0x0002 && c.Value == 1) {
      serialChanged(b[3] * 256 + b[4]);
    } else if (legacy && c.Register == 0x003D && c.Value == 3) {
      observer_.ShowUnitClock({2000 + b[7], b[8], b[5], b[6], b[3], b[4]});
    } else if (!legacy && c.Register == 0x0500 && c.Value == 6) {
      const std::int64_t serial = (static_cast<std::int64_t>(b[5]) << 24) | (b[6] << 16) | (b[3] << 8) | b[4];
      serialChanged(serial);
      observer_.ShowUnitClock({2000 + b[9], b[10], b[11], b[12], b[13], b[14]});
    } else if (UnitType == 3 && c.Value == 64 && c.Register >= 0x0100 && c.Register < 0x0500) {
      // Register 0x0280 gives part 2, bytes 256 to 383 of the image, for the second output.
      const int part = (c.Register & 0xFF) / 64;
      if (part == 0) RegisterImage.assign(512, 0);
      // Another size means the first block did not prepare this image, so the part is skipped.
      if (RegisterImage.size() == 512) {
        for (int i = 0; i < 128; ++i) RegisterImage[static_cast<std::size_t>(part * 128 + i)] = b[3 + i];
        if (part == 3) DecodeOutput(c.Register / 256 - 1);
      }
    }
  } else if (c.Register == (legacy ? 0x0009 : 0x0030)) {
    // The address changes after the confirmation, which had to be matched against the old one.
    if (ActivePort == 1) connPars_.Address = c.Value >> 8;
    else if (ActivePort == 2) connPars_.Address = c.Value & 0xFF;
  } else if (c.Register == (legacy ? 0x000A : 0x0031)) {
    AdoptBaud(c);
    baudBeforeAdoption_.reset();
  }
  // The front may no longer be this command, since a changed serial replaces the queue; popping
  // blindly would lose the identification.
  if (!queue_.empty() && queue_.front() == c && !idlePoll_) queue_.pop_front();
  return out;
}

// An unknown model keeps the previous UnitType. With another serial, polling pauses and an
// identification stays queued for when it resumes.
void DeviceSetupExchange::HandleIdentification(std::string_view r) {
  UnitInformation info = DecodeIdentification(r);
  if (info.UnitType == -1 || info.ModelKnown) UnitType = info.UnitType;
  info.UnitType = UnitType;
  observer_.ShowUnitInformation(info);
  queue_.clear();
  if (info.Serial != Id && Id != 0) {
    pausedForIdentity_ = true;
    pendingSerial_ = info.Serial;
    queue_.push_back(kIdentification);
    observer_.AskIdentity(info.Serial, Id, false);
    return;
  }
  Id = info.Serial;
  QueueReadCommands(false, true);
  observer_.SettingsRead();
}

// A reply too short gives the default information. One without the signature is read as the older
// type, whose serial has two bytes: 0x12 and 0x34 make 4660.
UnitInformation DeviceSetupExchange::DecodeIdentification(std::string_view r) {
  UnitInformation u;
  if (r.size() < 27) return u;
  auto at = [&](int i) { return ByteAt(r, static_cast<std::size_t>(i)); };
  if (!IsSignature(r)) {
    u.UnitType = -1;
    u.ModelKnown = true;
    u.HardwareMajor = at(3);
    u.HardwareMinor = at(4);
    u.FirmwareMajor = at(5);
    u.FirmwareMinor = at(6);
    u.FirmwareBuilt = DateFromBytes(at(9), at(10));
    u.Serial = at(7) * 256 + at(8);
    return u;
  }
  if (at(13) == 0 && at(14) <= 5) {
    u.UnitType = at(14);
    u.ModelKnown = true;
  }
  u.HardwareMajor = at(15);
  u.HardwareMinor = at(16);
  u.FirmwareMajor = at(17);
  u.FirmwareMinor = at(18);
  u.FirmwareBuilt = DateFromBytes(at(19), at(20));
  u.Serial = (static_cast<std::int64_t>(at(23)) << 24) | (at(24) << 16) | (at(21) << 8) | at(22);
  return u;
}

// Reads back the layout QueueWriteCommands writes, high byte first. Modes outside their range
// become 0, while delays and pulses are taken as they are.
void DeviceSetupExchange::DecodeOutput(int k) {
  if (k < 0 || k > 3 || RegisterImage.size() < 512) return;
  auto reg = [&](int m) {
    return static_cast<std::int32_t>(RegisterImage[static_cast<std::size_t>(2 * m)] << 8 |
                                     RegisterImage[static_cast<std::size_t>(2 * m + 1)]);
  };
  OutputSettings& o = Outputs[static_cast<std::size_t>(k)];
  o.Service = reg(0) > 4 ? 0 : reg(0);
  o.ActuationMode = reg(1) > 8 ? 0 : reg(1);
  o.ActuationDelay = reg(2);
  o.RearmMode = reg(3) > 3 ? 0 : reg(3);
  o.RearmDelay = reg(4);
  for (int t = 0; t < 4; ++t) {
    for (int r = 0; r < 30; ++r) {
      o.PulseMin[static_cast<std::size_t>(t)][static_cast<std::size_t>(r)] = reg(5 + 60 * t + 2 * r);
      o.PulseMax[static_cast<std::size_t>(t)][static_cast<std::size_t>(r)] = reg(6 + 60 * t + 2 * r);
    }
  }
  observer_.ShowOutput(k);
}

// A nonzero byte among the last eight means full. Otherwise the position counts down: with a
// capacity of 1000, position 249 gives 1 - 250 / 1000 = 0.75. A position at or past the capacity
// gives nothing.
std::optional<double> DeviceSetupExchange::MemoryUse(std::int32_t unitType, const std::vector<std::uint8_t>& image) {
  if (image.size() < 10) return std::nullopt;
  const int capacity = MemoryCapacity(unitType);
  int p = image[0] * 256 + image[1];
  if (p == 65535) p = 15999;
  if (p >= capacity) return std::nullopt;
  for (int i = 2; i < 10; ++i)
    if (image[static_cast<std::size_t>(i)] != 0) return 1.0;
  return 1.0 - static_cast<double>(p + 1) / capacity;
}

// Steps 1 to 529 cover registers 0 to 0xFF7F without a gap, and the steps outside them identify
// the unit. In the newer map step 11 ends at 1374, step 12 reads 33 from 1375, and step 13 starts
// at 124 * 13 - 204 = 1408. Changing a block size means reworking the offsets after it.
DeviceCommand DeviceSetupExchange::DownloadCommand(std::int32_t type, int s) {
  if (s <= 0 || s >= 530) return kIdentification;
  if (type == -1) {
    if (s <= 2) return {3, static_cast<std::uint16_t>(64 * (s - 1)), 64};
    if (s <= 528) return {3, static_cast<std::uint16_t>(124 * s - 244), 124};
    return {3, 0xFF48, 56};
  }
  if (s <= 11) return {3, static_cast<std::uint16_t>(125 * (s - 1)), 125};
  if (s == 12) return {3, 0x055F, 33};
  if (s <= 528) return {3, static_cast<std::uint16_t>(124 * s - 204), 124};
  return {3, 0xFF70, 16};
}

ResponseOutcome DeviceSetupExchange::ProcessDownload(const ByteString& r) {
  ResponseOutcome out;
  const DeviceCommand c = current_;
  const ModbusReply reply = ModbusParseReadReply(r, static_cast<std::uint8_t>(connPars_.Address), kModbusReadHolding, c.Value);
  // DownloadStep stays put on a failure, so the same block is asked for again until the bound ends
  // the download.
  if (!reply.Ok()) {
    out.Error = true;
    if (++failures_ >= kFailureBound) {
      observer_.ShowMessage("A unidade remota não respondeu ao registro " + Hex4(c.Register) + "h.");
      ProgressClosed();
    }
    return out;
  }
  failures_ = 0;
  if (DownloadStep == 0) {
    const UnitInformation info = DecodeIdentification(r);
    UnitType = info.UnitType == -1 || info.ModelKnown ? info.UnitType : UnitType;
    // Another serial stops here with the step still 0; if it is accepted, ResolveIdentity prepares
    // the image and moves to step 1.
    if (info.Serial != Id) {
      pausedForIdentity_ = true;
      pendingSerial_ = info.Serial;
      observer_.AskIdentity(info.Serial, Id, true);
      return out;
    }
    RegisterImage.assign(kImageBytes, 0);
    DownloadStep = 1;
    return out;
  }
  if (DownloadStep < 530) {
    const std::string_view data = reply.Data();
    // Two bytes per register, so register 1408 lands at byte 2816. A block that would pass the
    // image's end is not copied.
    std::size_t at = 2u * c.Register;
    if (RegisterImage.size() == kImageBytes && at + data.size() <= kImageBytes)
      for (char ch : data) RegisterImage[at++] = static_cast<std::uint8_t>(ch);
  }
  observer_.ShowProgress(static_cast<int>(std::lrint(DownloadStep * 100.0 / 530.0)));
  if (DownloadStep < 530) {
    ++DownloadStep;
    return out;
  }
  out.Finished = true;
  const bool signature = IsSignature(r);
  const UnitInformation info = DecodeIdentification(r);
  // The closing identification must show the same serial, so that a unit swapped during the
  // download does not have its data saved under this Id. The older type has no signature to ask
  // for.
  const bool good = info.Serial == Id && (UnitType == -1 || signature);
  FinishDownload(info.Serial, good);
  return out;
}

void DeviceSetupExchange::FinishDownload(std::int64_t serial, bool good) {
  std::optional<std::filesystem::path> saved;
  std::string message;
  if (good) {
    UnitClock d{};
    if (DumpDateOverride) {
      d = *DumpDateOverride;
    } else {
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      d.Year = local.tm_year + 1900;
      d.Month = local.tm_mon + 1;
      d.Day = local.tm_mday;
    }
    // The dump is written from RegisterImage, so this must precede the clear below.
    saved = SaveMemMassDump(DataFolder, d.Year, d.Month, d.Day);
    message = saved ? "A memória de massa foi salva com sucesso." : "Não foi possível salvar a memória de massa.";
  } else {
    char buf[200];
    std::snprintf(buf, sizeof buf, "O Sistema encontrou a unidade remota \"%06lld\" onde era esperada a \"%06lld\". ",
                  static_cast<long long>(serial % 1000000), static_cast<long long>(Id % 1000000));
    message = std::string(buf) + "A memória de massa não pode ser lida corretamente.";
  }
  RegisterImage.clear();
  ProgressClosed();
  // Undoes the flag ProgressClosed has just set. The observer is told last, with the exchange
  // already back in its normal mode.
  DiscardResponse = false;
  ExchangeMode = 0;
  observer_.DownloadFinished(message, saved);
}

// Eight cells of six characters and a line end make the 50 per row reserved above. Bytes that do
// not fill a last row of eight are left out.
std::string DeviceSetupExchange::FormatMemMassDump(const std::vector<std::uint8_t>& image) {
  std::string out;
  out.reserve(image.size() / 8 * 50);
  char cell[8];
  for (std::size_t k = 0; k + 8 <= image.size(); k += 8) {
    for (std::size_t i = 0; i < 8; ++i) {
      std::snprintf(cell, sizeof cell, "%3u : ", static_cast<unsigned>(image[k + i]));
      out += cell;
    }
    out += "\r\n";
  }
  return out;
}

// The last six digits are kept: Id 42 on 5 March 2024 gives "000042 - 2024.03.05.txt", and 1234567
// begins with "234567".
std::string DeviceSetupExchange::MemMassDumpName(std::int64_t id, int year, int month, int day) {
  const std::string digits = "000000" + std::to_string(id);
  char date[32];
  std::snprintf(date, sizeof date, " - %04d.%02d.%02d.txt", year, month, day);
  return digits.substr(digits.size() - 6) + date;
}

std::optional<std::filesystem::path> DeviceSetupExchange::SaveMemMassDump(const std::filesystem::path& folder,
                                                                          int year, int month, int day) const {
  // Without a folder or a full-size image nothing is written, and the caller gets no path.
  if (folder.empty() || RegisterImage.size() != kImageBytes) return std::nullopt;
  const std::filesystem::path file = folder / MemMassDumpName(Id, year, month, day);
  // Replaced whole or not at all: a failed write keeps the previous dump.
  if (!WriteFileAtomically(file, FormatMemMassDump(RegisterImage), 0644)) return std::nullopt;
  return file;
}

}  // namespace vexor
