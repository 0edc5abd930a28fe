/*
 * Drives the device setup exchange against a fake unit held in memory and checks the exact Modbus
 * RTU frames it sends, its reaction to each kind of answer and the values it decodes. A Bench ties
 * the exchange to a recording observer and the fake unit, and its Connect runs identification and
 * the settings reads that most scenarios start from. Each Exchange call then carries one request
 * to the unit and brings back its answer, if there is one, so tests steer a scenario by counting
 * calls and changing the unit between them. Outcomes are read from the command queue, the
 * observer's records, the unit's writes and the saved dump file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/TempDir.h"
#include "comm/modbus/ModbusRtu.h"
#include "units/vexor/device_setup/device_setup_fixture.h"

namespace vexor::test {
namespace {

// The observer is declared before the exchange, which is constructed with it and so must not
// outlive it.
struct Bench {
  RecordingObserver obs;
  DeviceSetupExchange ex{obs};
  FakeUnit unit;
  // Identified as `type` with serial `serial`, settings reads done.
  void Connect(int type, std::uint32_t serial) {
    // Type -1 stands for the legacy unit, whose serial number is cut to 16 bits; the other types
    // take 32.
    if (type == -1) unit.MakeLegacy(static_cast<std::uint16_t>(serial));
    else unit.MakeModern(type, serial);
    ex.QueueReadCommands(true, true);
    // Stops as soon as the queue is empty; the limit of 40 keeps a command that is never answered
    // from looping forever.
    for (int i = 0; i < 40 && !ex.CommandQueue().empty(); ++i) Exchange(ex, unit);
  }
};

TEST(DeviceSetupFrames, ExactRequests) {
  Bench b;
  // With nothing queued the exchange still has a request to send: function 3 at address 1, six
  // registers from 0x0500, then the CRC with its low byte first.
  EXPECT_EQ(Hex(b.ex.ConnGetNextMessage().Message), "01 03 05 00 00 06 C5 04");  // idle poll
  b.ex.QueueReadCommands(true, true);
  const NextMessage id = b.ex.ConnGetNextMessage();
  EXPECT_EQ(Hex(id.Message), "01 03 00 00 00 0B 04 0D");
  // A read answer takes 5 bytes around the data (address, function, byte count and two of CRC)
  // plus 2 for each register: 5 + 2 × 11 = 27.
  EXPECT_EQ(id.ResponseLength, 27);

  struct Step { int type, step; const char* frame; int length; };
  // Step 529 ends at register 0xFF7F for both layouts: 0xFF70 plus 16 and 0xFF48 plus 56 both make
  // 0xFF80. Steps 0 and 530 are the identification read, so a download starts and ends by asking
  // who the unit is.
  for (const Step& s : {Step{0, 12, "01 03 05 5F 00 21 B5 0C", 71}, Step{0, 529, "01 03 FF 70 00 10 75 C9", 37},
                        Step{-1, 529, "01 03 FF 48 00 38 F4 1A", 117}, Step{3, 0, "01 03 00 00 00 0B 04 0D", 27},
                        Step{3, 530, "01 03 00 00 00 0B 04 0D", 27}}) {
    const DeviceCommand c = DeviceSetupExchange::DownloadCommand(s.type, s.step);
    EXPECT_EQ(Hex(ModbusBuildReadHolding(1, c.Register, c.Value)), s.frame) << s.type << " " << s.step;
    EXPECT_EQ(ModbusReadAnswerLength(c.Value), s.length);
  }
}

TEST(DeviceSetupFrames, DownloadCoversEveryRegisterOnce) {
  for (int type : {-1, 0, 5}) {
    std::vector<int> seen(0xFF80, 0);
    for (int s = 1; s <= 529; ++s) {
      const DeviceCommand c = DeviceSetupExchange::DownloadCommand(type, s);
      // Modbus allows at most 125 registers in one read.
      ASSERT_LE(c.Value, 125);
      for (int r = c.Register; r < c.Register + c.Value; ++r) ++seen[static_cast<std::size_t>(r)];
    }
    // A count of 0 would be a gap and 2 an overlap between steps; the assertion stops at the first
    // such register instead of reporting thousands.
    for (std::size_t r = 0; r < seen.size(); ++r) ASSERT_EQ(seen[r], 1) << type << " register " << r;
  }
}

TEST(DeviceSetupFrames, EraseGoesOutOnlyAfterAFreshSerialRead) {
  for (int type : {0, -1}) {
    Bench b;
    b.Connect(type, 4711);
    b.ex.QueueMemoryCommand(2);
    EXPECT_TRUE(b.ex.DiscardResponse);
    // The serial number is one register at 2 in the legacy unit and two registers at 9 in the
    // others. The write of 0 that follows, to 0x0012 or 0x0022, is the erase itself.
    EXPECT_EQ(Hex(Exchange(b.ex, b.unit)), type == -1 ? "01 03 00 02 00 01 25 CA" : "01 03 00 09 00 02 14 09");
    EXPECT_EQ(Hex(Exchange(b.ex, b.unit)), type == -1 ? "01 06 00 12 00 00 29 CF" : "01 06 00 22 00 00 29 C0");
    EXPECT_EQ(Hex(Exchange(b.ex, b.unit)), "01 03 00 00 00 0B 04 0D");
  }
}

TEST(DeviceSetupFrames, AnotherUnitBeforeTheEraseGetsNoEraseFrame) {
  Bench b;
  b.Connect(0, 4711);
  b.ex.QueueMemoryCommand(2);
  // Swapped after the erase was queued, so the exchange still expects 4711 while the serial read
  // answers 999.
  b.unit.SetSerial(999);
  Exchange(b.ex, b.unit);                                            // serial read: another unit
  EXPECT_EQ(Hex(Exchange(b.ex, b.unit)), "01 03 00 00 00 0B 04 0D");  // straight to identification
  EXPECT_TRUE(b.unit.Writes.empty());
  ASSERT_FALSE(b.obs.Messages.empty());
}

TEST(DeviceSetupAnswers, ExceptionToAWriteIsShownAndDropped) {
  Bench b;
  b.Connect(0, 4711);
  b.unit.Exceptions[0x0030] = 2;
  ASSERT_TRUE(b.ex.QueueWriteCommands({}));
  // The observer is disabled while writes are pending and enabled again once the exception has
  // ended them.
  EXPECT_FALSE(b.obs.Enabled);
  Exchange(b.ex, b.unit);
  ASSERT_FALSE(b.obs.Messages.empty());
  EXPECT_NE(b.obs.Messages[0].find("exceção 2"), std::string::npos);
  EXPECT_TRUE(b.obs.Enabled);
  EXPECT_EQ(b.unit.Writes.size(), 0u);
  // The parser behind it: the reply of the issue is exception 2.
  const ModbusReply r = ModbusParseWriteSingleReply(Bytes({0x01, 0x86, 0x02, 0xC3, 0xA1}), 1, 0x30, 0x0101);
  // Function byte 0x86 is the write function 0x06 with the top bit set, which marks an exception;
  // the byte after it is the code.
  EXPECT_EQ(r.Status, ModbusStatus::Exception);
  EXPECT_EQ(r.ExceptionCode, 2);
}

TEST(DeviceSetupAnswers, StaleEchoOfAnotherWriteDoesNotCount) {
  Bench b;
  b.Connect(0, 4711);
  ASSERT_TRUE(b.ex.QueueClockCommands({2020, 10, 20, 12, 30, 15}));
  const NextMessage m = b.ex.ConnGetNextMessage();  // 0x0503
  // The echo of another register and of another value both fail and keep the command.
  for (const ByteString& wrong : {WithCrc(Bytes({1, 6, 0x05, 0x04, 20, 10})), WithCrc(Bytes({1, 6, 0x05, 0x03, 0, 0})),
                                   WithCrc(Bytes({2, 6, 0x05, 0x03, 20, 10}))}) {
    // The wrong echoes carry a valid CRC, so they are refused for their content: another register,
    // another value and, in the third, another address. The queue keeps its three commands.
    EXPECT_TRUE(b.ex.ConnProcessResponse(wrong, m.ResponseLength, false).Error);
    EXPECT_EQ(b.ex.CommandQueue().size(), 3u);
  }
  EXPECT_FALSE(b.ex.ConnProcessResponse(WithCrc(Bytes({1, 6, 0x05, 0x03, 20, 10})), 8, false).Error);
  EXPECT_EQ(b.ex.CommandQueue().size(), 2u);
}

TEST(DeviceSetupAnswers, SilentEraseIsReportedNotRepeated) {
  Bench b;
  b.Connect(0, 4711);
  b.ex.QueueMemoryCommand(2);
  // The erase write gets no answer. The first exchange below is the serial read, the second the
  // erase; the third must already be the identification, since silence does not tell whether the
  // memory was erased.
  b.unit.Silent.insert(0x0022);
  Exchange(b.ex, b.unit);
  Exchange(b.ex, b.unit);
  EXPECT_EQ(Hex(Exchange(b.ex, b.unit)), "01 03 00 00 00 0B 04 0D");
  ASSERT_EQ(b.obs.Messages.size(), 1u);
  EXPECT_NE(b.obs.Messages[0].find("não confirmou"), std::string::npos);
}

TEST(DeviceSetupAnswers, SilencePastTheBoundEndsTheConfiguration) {
  Bench b;
  b.Connect(0, 4711);
  b.unit.Silent.insert(0x0032);
  ASSERT_TRUE(b.ex.QueueWriteCommands({}));
  // Two writes, to 0x0030 and 0x0031, are answered first; the third, to 0x0032, then fails
  // kFailureBound times.
  for (int i = 0; i < 2 + DeviceSetupExchange::kFailureBound; ++i) Exchange(b.ex, b.unit);
  ASSERT_EQ(b.obs.Messages.size(), 1u);
  EXPECT_NE(b.obs.Messages[0].find("0032h"), std::string::npos);
  EXPECT_TRUE(b.obs.Enabled);
  // The remaining writes are dropped, and the single command left is the identification read at
  // register 0.
  ASSERT_EQ(b.ex.CommandQueue().size(), 1u);
  EXPECT_EQ(b.ex.CommandQueue().front().Register, 0);
}

TEST(DeviceSetupAnswers, SilentBaudWriteAdoptsThenFallsBack) {
  Bench b;
  b.unit.Regs[0x0030] = 0x0102;  // RS232 address 1, RS485 address 2: port 1 is the one in use
  b.Connect(0, 4711);
  b.unit.Regs[0x0030] = 0x0102;
  // The settings are read again so that the exchange sees the address pair and works out which
  // port it is talking through.
  b.ex.QueueReadCommands(false, true);
  for (int i = 0; i < 5; ++i) Exchange(b.ex, b.unit);
  ASSERT_EQ(b.ex.ActivePort, 1);
  b.unit.Silent.insert(0x0031);
  ASSERT_TRUE(b.ex.QueueWriteCommands({1, 2, 9, 11, 1, 0}));
  Exchange(b.ex, b.unit);  // address write
  Exchange(b.ex, b.unit);  // baud write, unanswered
  // Silence after a baud rate write may mean that the unit has already changed over, so the
  // exchange moves to the new rate at once.
  EXPECT_EQ(b.ex.ConnPars().Baudrate, 38400);
  b.unit.Silent = {0x0032};  // nothing answers at the new rate
  // Once the bound is used up at the new rate, the exchange goes back to the old one.
  for (int i = 0; i < DeviceSetupExchange::kFailureBound; ++i) Exchange(b.ex, b.unit);
  EXPECT_EQ(b.ex.ConnPars().Baudrate, 115200);
  ASSERT_FALSE(b.obs.Messages.empty());
}

TEST(DeviceSetupAnswers, RefusesBroadcastAndOutOfRangeValues) {
  Bench b;
  b.Connect(3, 4711);
  // Address 0 is the Modbus broadcast address, which no unit answers; it is refused for either
  // port.
  EXPECT_FALSE(b.ex.QueueWriteCommands({0, 1, 11, 11, 1, 0}));
  EXPECT_FALSE(b.ex.QueueWriteCommands({1, 0, 11, 11, 1, 0}));
  b.ex.Outputs[2].PulseMax[3][29] = 65536;
  EXPECT_FALSE(b.ex.QueueWriteCommands({}));
  b.ex.Outputs[2].PulseMax[3][29] = -1;
  EXPECT_FALSE(b.ex.QueueWriteCommands({}));
  // A refused call leaves the queue empty, so a bad value in the last row of a table does not let
  // the earlier writes go out.
  EXPECT_TRUE(b.ex.CommandQueue().empty());
  b.ex.Outputs[2].PulseMax[3][29] = 65535;
  EXPECT_TRUE(b.ex.QueueWriteCommands({248, 255, 11, 11, 1, 0}));
  // The accepted writes are still queued, yet with address 0 the exchange hands out an empty
  // message.
  b.ex.ConnPars().Address = 0;
  EXPECT_FALSE(b.ex.ConnPollable());
  EXPECT_TRUE(b.ex.ConnGetNextMessage().Message.empty());
  // The years 1999 and 2100 lie just outside the range that the clock commands take.
  EXPECT_FALSE(b.ex.QueueClockCommands({1999, 12, 31, 23, 59, 59}));
  EXPECT_FALSE(b.ex.QueueClockCommands({2100, 1, 1, 0, 0, 0}));
}

TEST(DeviceSetupQueues, EnergyManagerWritesInOrder) {
  Bench b;
  b.Connect(3, 4711);
  b.ex.Outputs[1].PulseMin[2][4] = 1234;
  ASSERT_TRUE(b.ex.QueueWriteCommands({}));
  const auto& q = b.ex.CommandQueue();
  // Three general writes, then 256 registers for each of the four outputs: 1027 in all.
  ASSERT_EQ(q.size(), 3u + 4u * 256u);
  EXPECT_EQ(q[0].Register, 0x0030);
  EXPECT_EQ(q[3].Register, 0x0100);
  EXPECT_EQ(q[8].Register, 0x0105);   // table 0 row 0 min
  // The queue goes row by row across the tables, while the registers go table by table. A table
  // has 30 rows of minimum and maximum, 60 registers, so table 1 starts at 0x0105 + 60 = 0x0141.
  EXPECT_EQ(q[10].Register, 0x0141);  // table 1 row 0 min
  EXPECT_EQ(q[3 + 5 + 240].Register, 0x01F5);
  // Skips the three general writes, output 1 with its 256, the five leading registers, four rows
  // of 8 writes and two tables of 2. The register is 5 + 2 × 60 = 125 into the output, plus 2 × 4
  // for row 4.
  const std::size_t second = 3 + 256 + 5 + 4 * 8 + 4;  // output 2, row 4, table 2 min
  EXPECT_EQ(q[second].Register, 0x0200 + 125 + 8);
  EXPECT_EQ(q[second].Value, 1234);
}

TEST(DeviceSetupQueues, ReadsOfEachTypeAndIdlePolls) {
  Bench b;
  b.Connect(3, 4711);
  EXPECT_EQ(b.ex.UnitType, 3);
  EXPECT_EQ(b.ex.Id, 4711);
  EXPECT_EQ(b.obs.SettingsReads, 1);
  EXPECT_EQ(b.obs.Ports.size(), 1u);
  Exchange(b.ex, b.unit);
  // The queue is as empty after the poll as before it. The legacy unit differs: its poll reads the
  // serial number and leaves one command queued, which the next exchange uses up.
  EXPECT_TRUE(b.ex.CommandQueue().empty());  // the poll of types 0 to 5 is not queued
  Bench l;
  l.Connect(-1, 321);
  EXPECT_EQ(l.ex.UnitType, -1);
  EXPECT_EQ(Hex(Exchange(l.ex, l.unit)), "01 03 00 02 00 01 25 CA");
  EXPECT_EQ(l.ex.CommandQueue().size(), 1u);
  Exchange(l.ex, l.unit);
  EXPECT_TRUE(l.ex.CommandQueue().empty());
}

TEST(DeviceSetupDecode, Identification) {
  struct Case { bool legacy; int model; int dateHigh, dateLow; int year, month, day; std::int64_t serial; int type; };
  // The date packs the year and the month in four bits each, then the day: 0x2A01 is 2002, month
  // 10, day 1. Type -2 is this table's mark for a model that is not known.
  for (const Case& c : {Case{false, 0, 0x1403, 0, 2001, 4, 3, 4711, 0}, Case{false, 5, 0x2A01, 0, 2002, 10, 1, 0x12345678, 5},
                        Case{false, 9, 0x1403, 0, 2001, 4, 3, 1, -2}, Case{true, 0, 0x1003, 0, 2000, 12, 3, 321, -1}}) {
    FakeUnit u;
    if (c.legacy) {
      u.MakeLegacy(static_cast<std::uint16_t>(c.serial));
      u.Regs[0x0003] = static_cast<std::uint16_t>(c.dateHigh);  // month 0 of 2001
    } else {
      u.MakeModern(c.model, static_cast<std::uint32_t>(c.serial));
      u.Regs[0x0008] = static_cast<std::uint16_t>(c.dateHigh);
    }
    const UnitInformation info = DeviceSetupExchange::DecodeIdentification(u.Answer(ModbusBuildReadHolding(1, 0, 11)));
    EXPECT_EQ(info.Serial, c.serial);
    if (c.type != -2) { EXPECT_EQ(info.UnitType, c.type); }
    EXPECT_EQ(info.ModelKnown, c.type != -2);
    if (c.legacy) {
      // Month 0 of 2001 is taken as December of the year before.
      EXPECT_EQ(info.FirmwareBuilt.Year, 2000);
      EXPECT_EQ(info.FirmwareBuilt.Month, 12);
    } else if (c.type != -2) {
      EXPECT_EQ(info.FirmwareBuilt.Year, c.year);
      EXPECT_EQ(info.FirmwareBuilt.Month, c.month);
    }
  }
}

TEST(DeviceSetupDecode, MemoryUse) {
  // Builds the bytes that MemoryUse reads: a 16-bit position, high byte first, and a last byte
  // that sets the full state.
  auto image = [](int p, int tail) {
    std::vector<std::uint8_t> v(10, 0);
    v[0] = static_cast<std::uint8_t>(p >> 8);
    v[1] = static_cast<std::uint8_t>(p & 0xFF);
    v[9] = static_cast<std::uint8_t>(tail);
    return v;
  };
  EXPECT_DOUBLE_EQ(*DeviceSetupExchange::MemoryUse(0, image(65535, 0)), 0.0);
  EXPECT_DOUBLE_EQ(*DeviceSetupExchange::MemoryUse(0, image(0, 0)), 1.0 - 1.0 / 16000);
  // The use is (15999 - position) / 16000: position 15839 leaves 160 parts, and position 0 gives
  // 15999 of 16000. Position 65535 is a special case that counts as empty, and a last byte other
  // than 0 gives 1.0 whatever the position.
  EXPECT_NEAR(*DeviceSetupExchange::MemoryUse(0, image(15839, 0)) * 16000, 160, 1e-9);
  EXPECT_DOUBLE_EQ(*DeviceSetupExchange::MemoryUse(0, image(5, 1)), 1.0);
  // Position 16000 is past the end for type 0 and gives no value, while the legacy type still
  // accepts 16319.
  EXPECT_FALSE(DeviceSetupExchange::MemoryUse(0, image(16000, 0)));
  EXPECT_TRUE(DeviceSetupExchange::MemoryUse(-1, image(16319, 0)));
}

TEST(DeviceSetupDecode, OutputLimits) {
  Bench b;
  b.ex.RegisterImage.assign(512, 0);
  // Stores register m as two bytes, high byte first, in an image of 256 registers.
  auto set = [&](int m, int v) {
    b.ex.RegisterImage[static_cast<std::size_t>(2 * m)] = static_cast<std::uint8_t>(v >> 8);
    b.ex.RegisterImage[static_cast<std::size_t>(2 * m + 1)] = static_cast<std::uint8_t>(v);
  };
  set(0, 5); set(1, 9); set(2, 65535); set(3, 4); set(186 + 58, 777);
  // Values one above the limit (5, 9 and 4) decode to 0, whereas the delay may use the full 16
  // bits. The second round puts the limits themselves, 4, 8 and 3, and they are kept.
  b.ex.DecodeOutput(1);
  const OutputSettings& o = b.ex.Outputs[1];
  EXPECT_EQ(o.Service, 0);
  EXPECT_EQ(o.ActuationMode, 0);
  EXPECT_EQ(o.ActuationDelay, 65535);
  EXPECT_EQ(o.RearmMode, 0);
  // Register 244 is the last maximum: 5 leading registers, three tables of 60, 1 for the maximum
  // and 2 × 29 for the row.
  EXPECT_EQ(o.PulseMax[3][29], 777);
  set(0, 4); set(1, 8); set(3, 3);
  b.ex.DecodeOutput(1);
  EXPECT_EQ(o.Service, 4);
  EXPECT_EQ(o.ActuationMode, 8);
  EXPECT_EQ(o.RearmMode, 3);
}

TEST(DeviceSetupIdentity, AnotherUnitPausesUntilAnswered) {
  for (bool accept : {true, false}) {
    Bench b;
    // A serial number already expected, so that the unit's 4711 raises the question.
    b.ex.Id = 1234;
    b.unit.MakeModern(0, 4711);
    b.ex.QueueReadCommands(true, true);
    Exchange(b.ex, b.unit);
    ASSERT_TRUE(b.obs.Asked);
    EXPECT_EQ(b.obs.Asked->first, 4711);
    // Polling stays off until ResolveIdentity is called. Accepting takes over the new serial
    // number; refusing keeps 1234 and reports one removal.
    EXPECT_FALSE(b.ex.ConnPollable());
    b.ex.ResolveIdentity(accept);
    EXPECT_EQ(b.ex.Id, accept ? 4711 : 1234);
    EXPECT_EQ(b.obs.Removals, accept ? 0 : 1);
  }
}

// Runs a whole download against the fake unit.
void Download(Bench& b, int maxRequests = 2000) {
  b.ex.StartDownload();
  // The first exchange is made whatever the mode says; after that, mode 0 ends the loop. The limit
  // is well above the 531 requests of a full download.
  for (int i = 0; i < maxRequests && (b.ex.ExchangeMode != 0 || i == 0); ++i) Exchange(b.ex, b.unit);
}

TEST(DeviceSetupDownload, ImageAndDumpFile) {
  for (int type : {0, -1}) {
    TempDir dir;
    Bench b;
    b.Connect(type, 4711);
    // Written after Connect, so that the settings reads do not see the pattern; products above
    // 65535 wrap to 16 bits.
    for (int r = 0x0580; r < 0xFF80; r += 7) b.unit.Regs[static_cast<std::uint16_t>(r)] = static_cast<std::uint16_t>(r * 31);
    b.ex.DataFolder = dir.path();
    // Fixes the date used in the file name, which would otherwise vary.
    b.ex.DumpDateOverride = UnitClock{2020, 10, 20};
    std::vector<std::uint8_t> seenImage;
    const int before = b.unit.Requests;
    Download(b);
    // 529 memory reads and the identification before and after them.
    EXPECT_EQ(b.unit.Requests - before, 531);
    EXPECT_EQ(b.obs.Finished, "A memória de massa foi salva com sucesso.");
    ASSERT_TRUE(b.obs.Saved);
    EXPECT_EQ(b.obs.Saved->filename(), "004711 - 2020.10.20.txt");
    // Binary mode keeps the CR, which the line check needs; getline removes the LF.
    std::ifstream in(*b.obs.Saved, std::ios::binary);
    std::string line;
    int lines = 0;
    bool matches = true;
    while (std::getline(in, line)) {
      ASSERT_EQ(line.size(), 49u);  // 48 characters and the CR
      ASSERT_EQ(line.back(), '\r');
      // Register 4k of the unit is the first two cells of line k.
      const int reg = b.unit.Regs[static_cast<std::uint16_t>(4 * lines)];
      char expect[16];
      std::snprintf(expect, sizeof expect, "%3d : %3d : ", reg >> 8, reg & 0xFF);
      if (line.compare(0, 12, expect) != 0) matches = false;
      ++lines;
    }
    // The 0xFF80 registers, 65408 of them, are written four to a line: 65408 / 4 = 16352.
    EXPECT_EQ(lines, 16352);
    EXPECT_TRUE(matches);
    EXPECT_EQ(b.ex.ExchangeMode, 0);
    EXPECT_EQ(b.ex.CommandQueue().front().Register, 0);
  }
}

TEST(DeviceSetupDownload, FailedSaveKeepsTheOldDump) {
  TempDir dir;
  Bench b;
  b.Connect(0, 4711);
  b.ex.DumpDateOverride = UnitClock{2020, 10, 20};
  const auto old = dir / "004711 - 2020.10.20.txt";
  { std::ofstream(old) << "old"; }
  // This folder does not exist, so the save cannot succeed and the download must report it.
  b.ex.DataFolder = dir / "missing";
  Download(b);
  EXPECT_EQ(b.obs.Finished, "Não foi possível salvar a memória de massa.");
  EXPECT_FALSE(b.obs.Saved);
  std::ifstream in(old);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "old");
}

TEST(DeviceSetupDownload, AnotherSerialAtTheEndWritesNothing) {
  TempDir dir;
  Bench b;
  b.Connect(0, 4711);
  b.ex.DataFolder = dir.path();
  b.ex.StartDownload();
  // Stops partway through the 531 requests, so the swapped serial number comes to light at the
  // closing identification.
  for (int i = 0; i < 300; ++i) Exchange(b.ex, b.unit);
  b.unit.SetSerial(999);
  for (int i = 0; i < 400 && b.ex.ExchangeMode != 0; ++i) Exchange(b.ex, b.unit);
  EXPECT_NE(b.obs.Finished.find("\"000999\" onde era esperada a \"004711\""), std::string::npos);
  // The image is checked against the serial number before a file is made, so no partial dump is
  // left behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(DeviceSetupDownload, CancelDropsTheImageAndReidentifies) {
  TempDir dir;
  Bench b;
  b.Connect(0, 4711);
  b.ex.DataFolder = dir.path();
  b.ex.StartDownload();
  for (int i = 0; i < 50; ++i) Exchange(b.ex, b.unit);
  // Closing the progress window is the cancel: the mode returns to 0 at once, and the next frame
  // is the identification.
  b.ex.ProgressClosed();
  EXPECT_EQ(b.ex.ExchangeMode, 0);
  EXPECT_EQ(Hex(Exchange(b.ex, b.unit)), "01 03 00 00 00 0B 04 0D");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(DeviceSetupDownload, SilenceEndsTheDownload) {
  Bench b;
  b.Connect(0, 4711);
  b.ex.StartDownload();
  for (int i = 0; i < 20; ++i) Exchange(b.ex, b.unit);
  // Requests still go to address 1, so the unit stays silent, and kFailureBound attempts end the
  // download with a single message.
  b.unit.Address = 7;  // nothing answers any more
  for (int i = 0; i < DeviceSetupExchange::kFailureBound; ++i) Exchange(b.ex, b.unit);
  EXPECT_EQ(b.ex.ExchangeMode, 0);
  EXPECT_TRUE(b.obs.Enabled);
  EXPECT_EQ(b.obs.Messages.size(), 1u);
}

}  // namespace
}  // namespace vexor::test
