// Modbus RTU frames: published vectors, every way a reply can be wrong, and
// pymodbus as an independent peer on both sides.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

#include "comm/modbus/ModbusRtu.h"
#include "support/ChildProcess.h"
#include "support/PeerSkip.h"
#include "support/SourcePath.h"

namespace vexor {
namespace {

// Checks the request builders, the reply parsers and the reply length rule against fixed byte
// strings, then against a pymodbus process. Hex turns written frames into bytes, and ToHex turns
// bytes into text for comparisons and for the peer's command line. The plain tests share no state.
// Those on ModbusPeer first look for Python and pymodbus, then hand frames to a script and compare
// or parse the lines it prints.
ByteString Hex(std::string_view text) {
  ByteString out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    while (i < text.size() && text[i] == ' ') ++i;
    out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// The casts to an unsigned byte matter: where char is signed, 0xAE would be negative and its shift
// would index before the table. As unsigned it gives 10 and 14, so "ae".
std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    out += kDigits[static_cast<std::uint8_t>(c) >> 4];
    out += kDigits[static_cast<std::uint8_t>(c) & 15];
  }
  return out;
}

TEST(ModbusRtu, RequestFramesMatchTheVectors) {
  const std::array<std::uint16_t, 2> two{0x000A, 0x0102};
  // Fields go out high byte first and the CRC low byte first. The read of 6 registers at 0x0500 is
  // 01 03, 05 00, 00 06, then the CRC. A write of several registers adds a byte count before the
  // values: 04 for two registers.
  const struct {
    ByteString built;
    const char* frame;
  } cases[] = {
      {ModbusBuildReadHolding(1, 0x0000, 11), "01 03 00 00 00 0B 04 0D"},
      {ModbusBuildReadHolding(1, 0x0500, 6), "01 03 05 00 00 06 C5 04"},
      {ModbusBuildReadHolding(1, 0x0580, 124), "01 03 05 80 00 7C 45 0F"},
      // The examples of the Modbus over serial line guide, device 0x11.
      {ModbusBuildReadHolding(0x11, 0x006B, 3), "11 03 00 6B 00 03 76 87"},
      {ModbusBuildReadInput(0x11, 0x0008, 1), "11 04 00 08 00 01 B2 98"},
      {ModbusBuildWriteSingle(0x11, 0x0001, 0x0003), "11 06 00 01 00 03 9A 9B"},
      {ModbusBuildWriteSingle(1, 0x0022, 0x0000), "01 06 00 22 00 00 29 C0"},
      {ModbusBuildWriteMultiple(0x11, 0x0001, two), "11 10 00 01 00 02 04 00 0A 01 02 C6 F0"},
      // The guide's coil write, and the analyser's two coils.
      {ModbusBuildWriteCoil(0x11, 0x00AC, kModbusCoilOn), "11 05 00 AC FF 00 4E 8B"},
      {ModbusBuildWriteCoil(1, 0x0836, kModbusCoilOn), "01 05 08 36 FF 00 6E 54"},
      {ModbusBuildWriteCoil(1, 0x0834, kModbusCoilOff), "01 05 08 34 00 00 8E 64"},
  };
  // Both sides pass through ToHex, so spaces and letter case in the table do not count and a
  // mismatch prints as readable hex.
  for (const auto& c : cases) EXPECT_EQ(ToHex(c.built), ToHex(Hex(c.frame))) << c.frame;
  // Address, function and byte count take 3 bytes, each register 2 and the CRC 2: 3 + 248 + 2 =
  // 253, and 3 + 22 + 2 = 27 for 11 registers.
  EXPECT_EQ(ModbusReadAnswerLength(124), 253);
  EXPECT_EQ(ModbusReadAnswerLength(11), 27);
}

TEST(ModbusRtu, RequestsThatCannotBeMadeAreEmpty) {
  // 123 registers make a write frame of 9 + 246 = 255 bytes. One more would make 257, over the 256
  // bytes an RTU frame may have.
  const std::vector<std::uint16_t> many(124, 7);
  const std::vector<std::uint16_t> most(123, 7);
  EXPECT_TRUE(ModbusBuildReadHolding(0, 0, 1).empty());  // broadcast: never answered
  EXPECT_TRUE(ModbusBuildReadInput(0, 0, 1).empty());
  EXPECT_TRUE(ModbusBuildWriteSingle(0, 0, 1).empty());
  // The register list has an allowed size here, so address 0 alone makes the request empty.
  EXPECT_TRUE(ModbusBuildWriteMultiple(0, 0, most).empty());
  EXPECT_TRUE(ModbusBuildReadHolding(1, 0, 0).empty());
  // A read may ask for 125 registers at most; 126 would need an answer of 3 + 252 + 2 = 257 bytes.
  EXPECT_TRUE(ModbusBuildReadInput(1, 0, 126).empty());
  EXPECT_TRUE(ModbusBuildWriteMultiple(1, 0, {}).empty());
  EXPECT_TRUE(ModbusBuildWriteCoil(0, 0x0836, kModbusCoilOn).empty());
  EXPECT_TRUE(ModbusBuildWriteCoil(1, 0x0836, 0x0001).empty());  // neither on nor off
  // The on value with its two bytes swapped: on goes out as FF 00.
  EXPECT_TRUE(ModbusBuildWriteCoil(1, 0x0836, 0x00FF).empty());
  EXPECT_TRUE(ModbusBuildWriteMultiple(1, 0, many).empty());
  // The upper limits still work: address 255 and 125 registers. The 8 bytes are address, function,
  // two for the start, two for the count and two for the CRC.
  EXPECT_EQ(ModbusBuildReadHolding(255, 0, 125).size(), 8u);
  EXPECT_EQ(ModbusBuildWriteMultiple(1, 0, most).size(), 9u + 2 * 123);
}

TEST(ModbusRtu, ReadAnswerIsCheckedWhole) {
  // 0x11 reading 3 registers: 0xAE41 0x5652 0x4340, from the same guide.
  const ByteString good = Hex("11 03 06 AE 41 56 52 43 40 49 AD");
  const ModbusReply reply = ModbusParseReadReply(good, 0x11, kModbusReadHolding, 3);
  ASSERT_TRUE(reply.Ok());
  EXPECT_EQ(reply.RegisterCount(), 3);
  EXPECT_EQ(reply.Register(0), 0xAE41);
  EXPECT_EQ(reply.Register(2), 0x4340);
  // Data bytes are counted from after the byte count, so index 1 is the low byte of register 0.
  EXPECT_EQ(reply.ByteOfData(1), 0x41);
  // Data leaves out the three head bytes and the CRC.
  EXPECT_EQ(reply.Data(), good.substr(3, 6));

  ByteString badCrc = good;
  badCrc.back() = static_cast<char>(0xAC);
  // Function 4 with its own CRC, so only the function code is wrong.
  const ByteString input = Hex("11 04 06 AE 41 56 52 43 40 08 4B");
  // A byte count of 4 over six data bytes, CRC-valid.
  const ByteString count = Hex("11 03 04 AE 41 56 52 43 40 6A 6D");
  // Each row expects the exact status, not just a refusal. Asking for 4 registers needs 13 bytes
  // and the frame has 11, so it is BadLength. The row whose byte count disagrees has the right
  // total length, so only comparing the count byte with the request finds it.
  const struct {
    const char* what;
    ByteString answer;
    std::uint8_t address;
    std::uint16_t count;
    ModbusStatus status;
  } cases[] = {
      {"bad CRC", badCrc, 0x11, 3, ModbusStatus::BadCrc},
      {"short", good.substr(0, 10), 0x11, 3, ModbusStatus::BadLength},
      {"longer than asked", good + '\0', 0x11, 3, ModbusStatus::BadLength},
      {"not the count asked", good, 0x11, 4, ModbusStatus::BadLength},
      {"another device", good, 0x12, 3, ModbusStatus::WrongAddress},
      {"another function", input, 0x11, 3, ModbusStatus::WrongFunction},
      {"byte count disagrees", count, 0x11, 3, ModbusStatus::BadLength},
      {"nothing", {}, 0x11, 3, ModbusStatus::BadLength},
      {"no count", good, 0x11, 0, ModbusStatus::BadLength},
  };
  for (const auto& c : cases) {
    const ModbusReply r = ModbusParseReadReply(c.answer, c.address, kModbusReadHolding, c.count);
    EXPECT_EQ(r.Status, c.status) << c.what;
    // A refused reply must give out no registers and no data, even where the frame held six data
    // bytes, so a caller cannot take values from it.
    EXPECT_EQ(r.RegisterCount(), 0) << c.what;
    EXPECT_TRUE(r.Data().empty()) << c.what;
  }
  // The count check is over registers of the function asked: the same frame
  // is a good answer to a read of input registers only when it says 4.
  EXPECT_TRUE(ModbusParseReadReply(input, 0x11, kModbusReadInput, 3).Ok());
  EXPECT_TRUE(ModbusCrcOk(count));  // refused for its count, not its CRC
}

TEST(ModbusRtu, ExceptionRepliesAreReportedWithTheirCode) {
  // An exception frame has five bytes: address, the function with its top bit set (0x06 becomes
  // 0x86), the code and the CRC. The code is reported only when CRC, address and function all fit;
  // otherwise it stays 0.
  const struct {
    const char* frame;
    std::uint8_t function;
    std::uint8_t address;
    ModbusStatus status;
    std::uint8_t code;
  } cases[] = {
      {"01 86 02 C3 A1", kModbusWriteSingle, 1, ModbusStatus::Exception, 2},
      {"01 83 02 C0 F1", kModbusReadHolding, 1, ModbusStatus::Exception, 2},
      {"01 83 02 C0 F0", kModbusReadHolding, 1, ModbusStatus::BadCrc, 0},
      {"01 83 02 C0 F1", kModbusReadHolding, 2, ModbusStatus::WrongAddress, 0},
      // An exception to another request is no answer to this one.
      {"01 86 02 C3 A1", kModbusReadHolding, 1, ModbusStatus::BadLength, 0},
  };
  for (const auto& c : cases) {
    const ByteString frame = Hex(c.frame);
    // The register and value passed for the write do not affect the result, as an exception frame
    // carries neither.
    const ModbusReply r = c.function == kModbusWriteSingle ? ModbusParseWriteSingleReply(frame, c.address, 0x22, 0)
                                                           : ModbusParseReadReply(frame, c.address, c.function, 11);
    EXPECT_EQ(r.Status, c.status) << c.frame;
    EXPECT_EQ(r.ExceptionCode, c.code) << c.frame;
    EXPECT_FALSE(r.Ok());
  }
  // 0x90 is function 0x10 with the top bit set.
  const ModbusReply multiple = ModbusParseWriteMultipleReply(Hex("09 90 03 8D C3"), 9, 0x100, 2);
  EXPECT_EQ(multiple.Status, ModbusStatus::Exception);
  EXPECT_EQ(multiple.ExceptionCode, kModbusIllegalDataValue);
}

TEST(ModbusRtu, WriteAnswersEchoTheRequest) {
  const ByteString single = Hex("01 06 00 22 00 00 29 C0");
  EXPECT_TRUE(ModbusParseWriteSingleReply(single, 1, 0x0022, 0x0000).Ok());
  EXPECT_EQ(ModbusParseWriteSingleReply(single, 1, 0x0022, 0x0001).Status, ModbusStatus::WrongEcho);
  EXPECT_EQ(ModbusParseWriteSingleReply(single, 1, 0x0023, 0x0000).Status, ModbusStatus::WrongEcho);
  EXPECT_EQ(ModbusParseWriteSingleReply(single, 2, 0x0022, 0x0000).Status, ModbusStatus::WrongAddress);
  // Without its last byte the frame has a wrong CRC too, but the length is what gets reported.
  EXPECT_EQ(ModbusParseWriteSingleReply(single.substr(0, 7), 1, 0x0022, 0).Status, ModbusStatus::BadLength);
  // A write-multiple answer is no answer to a write-single of the same fields.
  const ByteString multiple = Hex("11 10 00 01 00 02 12 98");
  // This answer carries the start and the register count, here 1 and 2, and not the values
  // written.
  EXPECT_TRUE(ModbusParseWriteMultipleReply(multiple, 0x11, 1, 2).Ok());
  EXPECT_EQ(ModbusParseWriteMultipleReply(multiple, 0x11, 1, 3).Status, ModbusStatus::WrongEcho);
  EXPECT_EQ(ModbusParseWriteMultipleReply(multiple, 0x11, 2, 2).Status, ModbusStatus::WrongEcho);
  // Both write answers are 8 bytes long and the fields match, so only the function byte tells them
  // apart.
  EXPECT_EQ(ModbusParseWriteSingleReply(multiple, 0x11, 1, 2).Status, ModbusStatus::WrongFunction);
  // A coil write echoes coil and value; a register write of the same fields is no answer to it.
  const ByteString coil = Hex("01 05 08 36 FF 00 6E 54");
  EXPECT_TRUE(ModbusParseWriteCoilReply(coil, 1, 0x0836, kModbusCoilOn).Ok());
  EXPECT_EQ(ModbusParseWriteCoilReply(coil, 1, 0x0836, kModbusCoilOff).Status, ModbusStatus::WrongEcho);
  EXPECT_EQ(ModbusParseWriteCoilReply(coil, 1, 0x0834, kModbusCoilOn).Status, ModbusStatus::WrongEcho);
  EXPECT_EQ(ModbusParseWriteCoilReply(coil, 2, 0x0836, kModbusCoilOn).Status, ModbusStatus::WrongAddress);
  EXPECT_EQ(ModbusParseWriteSingleReply(coil, 1, 0x0836, 0xFF00).Status, ModbusStatus::WrongFunction);
  EXPECT_EQ(ModbusParseWriteCoilReply(Hex("01 85 02 C3 51"), 1, 0x0836, kModbusCoilOn).Status,
            ModbusStatus::Exception);
}

TEST(ModbusRtu, ReplyLengthFromItsHead) {
  // The length can be told only once three bytes are in, since the third may be the byte count.
  EXPECT_EQ(ModbusReplyLength(Hex("01 03")), std::nullopt);
  // 0x16 is 22 data bytes: 3 + 22 + 2 = 27.
  EXPECT_EQ(ModbusReplyLength(Hex("01 03 16")), 27);
  EXPECT_EQ(ModbusReplyLength(Hex("01 04 FA")), 255);
  // An exception is 5 bytes whatever its third byte says, and the write answers below are a fixed
  // 8.
  EXPECT_EQ(ModbusReplyLength(Hex("01 83 02")), 5);
  EXPECT_EQ(ModbusReplyLength(Hex("01 05 08")), 8);
  EXPECT_EQ(ModbusReplyLength(Hex("01 06 00")), 8);
  EXPECT_EQ(ModbusReplyLength(Hex("01 10 00")), 8);
  // A function with no known length gives the same empty result as a head that is too short, so a
  // caller cannot tell the two apart by it.
  EXPECT_EQ(ModbusReplyLength(Hex("01 2B 00")), std::nullopt);
}

// pymodbus decodes our requests as a server would, and builds the answers we parse.
class ModbusPeer : public ::testing::Test {
 protected:
  static constexpr const char* kPython = "/usr/bin/python3";

  void SetUp() override {
    // The interpreter is looked for first; then a trial import runs, and a non-zero exit status
    // means that pymodbus is missing.
    if (!test::Executable(kPython) ||
        std::system((std::string(kPython) + " -c 'import pymodbus' 2>/dev/null").c_str()) != 0)
      VEXOR_SKIP_WITHOUT_PEER() << "python3-pymodbus is missing (scripts/deps.sh installs it)";
  }

  // Runs the script with the given arguments and returns what it printed before its closing "done"
  // line. A wait that fails is recorded but does not stop the test, so the lines may then be
  // incomplete.
  std::vector<std::string> Run(std::vector<std::string> args) {
    const std::string script = (vexor::test::TestSourceDir(__FILE__) / "sim" / "modbus_peer.py").string();
    args.insert(args.begin(), {kPython, script});
    test::ChildProcess peer(args);
    EXPECT_TRUE(peer.WaitForLine("done", std::chrono::seconds(60)));
    std::vector<std::string> lines = peer.Lines();
    // Drops the closing line. The check is needed because pop_back on an empty vector is
    // undefined.
    if (!lines.empty()) lines.pop_back();
    return lines;
  }
};

TEST_F(ModbusPeer, DecodesOurRequests) {
  const std::array<std::uint16_t, 3> values{0x0001, 0xFFFF, 0x8000};
  const std::vector<std::string> lines =
      Run({"decode", ToHex(ModbusBuildReadHolding(255, 0xFF70, 125)), ToHex(ModbusBuildReadInput(1, 0x0008, 1)),
           ToHex(ModbusBuildWriteSingle(247, 0x0022, 0xBEEF)), ToHex(ModbusBuildWriteMultiple(2, 0x0100, values)),
           ToHex(ModbusBuildWriteCoil(1, 0x0836, kModbusCoilOn)), ToHex(ModbusBuildWriteCoil(9, 0x0834, kModbusCoilOff))});
  // The script prints device, function, address, then count or value, in decimal: 0xFF70 is 65392
  // and 0x0836 is 2102. A write of several registers lists its count before the values, and coils
  // show as 1 or 0.
  EXPECT_EQ(lines, (std::vector<std::string>{"fn 255 3 65392 125", "fn 1 4 8 1", "fn 247 6 34 48879",
                                             "fn 2 16 256 3 1 65535 32768", "fn 1 5 2102 1", "fn 9 5 2100 0"}));
}

TEST_F(ModbusPeer, ItsAnswersParse) {
  std::map<std::string, ByteString> reply;
  // Each line holds a tag, a name and the frame in hex; the tag is read only to get past it.
  for (const std::string& line : Run({"replies"})) {
    std::istringstream in(line);
    std::string tag, name, hex;
    in >> tag >> name >> hex;
    reply[name] = Hex(hex);
  }
  // The ten names are all used below. Looking up an absent one would quietly add an empty frame,
  // so a wrong count ends the test here.
  ASSERT_EQ(reply.size(), 10u);
  EXPECT_TRUE(ModbusParseWriteCoilReply(reply["write5"], 1, 0x0836, kModbusCoilOn).Ok());
  EXPECT_EQ(ModbusParseWriteCoilReply(reply["exc5"], 1, 0x0836, kModbusCoilOn).ExceptionCode,
            kModbusIllegalDataAddress);
  const ModbusReply read3 = ModbusParseReadReply(reply["read3"], 17, kModbusReadHolding, 3);
  ASSERT_TRUE(read3.Ok());
  EXPECT_EQ(read3.Register(1), 0x5652);
  const ModbusReply read4 = ModbusParseReadReply(reply["read4"], 1, kModbusReadInput, 1);
  ASSERT_TRUE(read4.Ok());
  EXPECT_EQ(read4.Register(0), 0x000A);
  EXPECT_EQ(ModbusParseReadReply(reply["read4"], 1, kModbusReadHolding, 1).Status, ModbusStatus::WrongFunction);
  EXPECT_TRUE(ModbusParseWriteSingleReply(reply["write6"], 1, 0x0022, 0x1234).Ok());
  EXPECT_TRUE(ModbusParseWriteMultipleReply(reply["write16"], 247, 0x0100, 2).Ok());
  const ModbusReply max = ModbusParseReadReply(reply["read3max"], 1, kModbusReadHolding, 125);
  ASSERT_TRUE(max.Ok());
  // Register 124 is the last of 125, and 124 * 257 is 0x7C7C, the index in both bytes.
  EXPECT_EQ(max.Register(124), 124 * 257);
  EXPECT_EQ(ModbusReplyLength(reply["read3max"]), 255);

  // The replies are parsed while the table is built; the loop then checks status, code and the 5
  // byte length for a read of each kind and a multiple write.
  const struct {
    const char* name;
    ModbusReply parsed;
    std::uint8_t code;
  } exceptions[] = {
      {"exc3", ModbusParseReadReply(reply["exc3"], 1, kModbusReadHolding, 11), 2},
      {"exc4", ModbusParseReadReply(reply["exc4"], 255, kModbusReadInput, 2), 4},
      {"exc16", ModbusParseWriteMultipleReply(reply["exc16"], 9, 0x100, 2), 3},
  };
  for (const auto& e : exceptions) {
    EXPECT_EQ(e.parsed.Status, ModbusStatus::Exception) << e.name;
    EXPECT_EQ(e.parsed.ExceptionCode, e.code) << e.name;
    EXPECT_EQ(ModbusReplyLength(reply[e.name]), 5) << e.name;
  }
}

}  // namespace
}  // namespace vexor
