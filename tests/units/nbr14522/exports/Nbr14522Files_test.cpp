// The NBR14522-Público and NBR14522-FK7 files: names, mass-memory values,
// sizes, the header's meter text, and whole files read back by their layout.
#include "units/nbr14522/exports/Nbr14522Files.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "support/GoldenText.h"
#include "support/SourcePath.h"
#include "units/nbr14522/exports/exports_fixture.h"

namespace vexor::nbr14522 {
namespace {

using test::Block;
using test::Hex;

// BCD bytes of reader serial 123456, the same digits the fixture fixes for the whole run, so files
// built directly and files exported from the cache carry one reader.
const ReaderSerial kReader{0x12, 0x34, 0x56};

// The count goes into the parameters and the blocks into the mass memory independently, so a test
// can let the two disagree. With no blocks, A27 stays empty. The bytes 06 81 at position 152 are a
// marker that must reappear in the FK7 header and in both readers' output.
StoredAnswers Group0(std::uint32_t count27, std::size_t blocks) {
  StoredAnswers a;
  a.A22 = Hex(test::Parameters(0x22, {0x01, 0x10, 0x14}, count27, {{152, Bytes({0x06, 0x81})}}));
  if (blocks > 0) a.A27 = Hex(test::MassMemory(0x27, blocks));
  return a;
}

TEST(Nbr14522FileName, SerialAndPeriodEndInBaseTwenty) {
  const std::string a22 = Group0(0, 0).A22;
  // The five characters around the dot after the mark are base-twenty digits, A for 0 up to T for
  // 19, and the group number is added to them. Group 1 turns the final T into 20, so it becomes A
  // and Q moves up to R. Group 6 gives 25, hence GRF in the export test below. The leading 45678
  // is the end of serial 12345678.
  EXPECT_EQ(BuildNBR14522FileName(a22, 0, false), "45678&SD.GQT");
  EXPECT_EQ(BuildNBR14522FileName(a22, 0, true), "45678_SD.GQT");
  EXPECT_EQ(BuildNBR14522FileName(a22, 1, false), "45678&SD.GRA");  // T + 1 carries
}

TEST(Nbr14522MassMemoryText, CountsAsTheParametersSay) {
  struct Case {
    std::uint32_t count;
    std::size_t blocks;
    std::uint8_t command;
    std::size_t values;
  };
  // One block holds 166 values. A count of 0 means all that the blocks hold, so two blocks give
  // 332. A count of 200 over one block still gives 200 values, and an answer whose command is 0x28
  // gives none.
  for (const Case& c : {Case{73, 1, 0x27, 73}, Case{0, 2, 0x27, 332}, Case{200, 1, 0x27, 200}, Case{5, 1, 0x28, 0}}) {
    const StoredAnswers a = Group0(c.count, 0);
    const std::vector<std::int32_t> v = UnpackMassMemoryText(a.A22, Hex(test::MassMemory(c.command, c.blocks)));
    ASSERT_EQ(v.size(), c.values) << c.count;
    if (c.values == 0) continue;
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[165], 165);
    if (c.values > 166) {
      EXPECT_EQ(v[c.values - 1], c.count == 0 ? 331 : 0);
    }  // padded with zeros past the blocks
  }
  // A block is 516 hex characters, so 1000 is no whole number of blocks and the text yields no
  // values.
  EXPECT_TRUE(UnpackMassMemoryText(Group0(5, 0).A22, std::string(1000, '0')).empty());
}

TEST(Nbr14522PublicoFile, SizesByMassMemoryLines) {
  struct Case {
    std::uint32_t count;
    std::size_t blocks;
    std::size_t bytes;
  };
  // Eight lines of 300 columns plus CR LF make the fixed 2416 bytes. A mass-memory line takes 12
  // columns of label and 72 values of four digits, 300 in all, so 72 values add one line and the
  // 73rd opens a second. A count of 1 adds no line.
  for (const Case& c : {Case{0, 0, 2416}, Case{73, 1, 10 * 302}, Case{72, 1, 9 * 302}, Case{1, 1, 2416}}) {
    const std::string f = BuildPublicoFile(Group0(c.count, c.blocks), kReader);
    EXPECT_EQ(f.size(), c.bytes) << c.count;
  }
  const std::string two = BuildPublicoFile(Group0(73, 1), kReader);
  // Skipping nine lines lands on the second mass-memory line. Its only value is the 73rd, which is
  // 72 because the values start at 0, and the other 284 columns must be blanks to keep the line at
  // 300.
  EXPECT_EQ(two.substr(9 * 302, 16), "SALV002     0072");
  EXPECT_EQ(two.substr(9 * 302 + 16, 284), std::string(284, ' '));
}

TEST(Nbr14522PublicoFile, MeterTextControlBytesBecomeSpaces) {
  StoredAnswers a = Group0(0, 0);
  // CR, LF and 0x7F each turn into one space, so the following letters keep their columns. The
  // zero byte ends the text: the Q after it does not appear, and the field is filled with spaces
  // to 14 columns. A raw CR or LF here would split the header line.
  a.A80 = Hex(Block(0x80, 12345678, {{202, Bytes({'M', '\r', '\n', 'X', 0x7F, 'Z', 0, 'Q'})}}));
  const std::string h = BuildPublicoHeader(a, kReader);
  EXPECT_EQ(h.substr(2377, 14), "M  X Z        ");
  const std::string f = BuildPublicoFile(a, kReader);
  EXPECT_EQ(f.size(), 2416u);  // the lines stay 300 columns
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(f.substr(302 * i + 300, 2), "\r\n");
}

TEST(Nbr14522Fk7File, BlocksByAnswersPresent) {
  StoredAnswers a = Group0(0, 0);
  // The smallest file is two 256-byte blocks, the header and the 0x22 answer. The 1000 zeros set
  // next are no valid mass memory and must add nothing.
  EXPECT_EQ(BuildFk7File(a, kReader).size(), 512u);
  a.A27 = std::string(1000, '0');
  EXPECT_EQ(BuildFk7File(a, kReader).size(), 512u);
  a = Group0(332, 2);
  a.A24 = Hex(Block(0x24, 12345678));
  a.A25 = Hex(Block(0x25, 12345678));
  a.A28 = Hex(Block(0x28, 12345678));
  a.A41 = Hex(Block(0x41, 12345678));
  a.A42 = Hex(Block(0x42, 12345678));
  a.A43 = Hex(Block(0x43, 12345678));
  a.A80 = Hex(Block(0x80, 12345678));
  const std::string f = BuildFk7File(a, kReader);
  // Nine blocks are the header and the eight single-block answers; the other two are the mass
  // memory's.
  ASSERT_EQ(f.size(), (9 + 2) * 256u);
  // The header block holds 0x60, the meter serial, the reader serial, six zero bytes and then the
  // two bytes Group0 put at position 152 of the parameters.
  EXPECT_EQ(f.substr(0, 16), Bytes({0x60, 0x12, 0x34, 0x56, 0x78, 0x12, 0x34, 0x56, 0, 0, 0, 0, 0, 0, 0x06, 0x81}));
  std::string commands;
  // Starting at 256 skips the header. Each later block begins with its command code, so these
  // bytes show the order, with 0x27 once per mass-memory block.
  for (std::size_t i = 256; i < f.size(); i += 256) commands += static_cast<char>(f[i]);
  EXPECT_EQ(commands, Bytes({0x22, 0x24, 0x25, 0x27, 0x27, 0x28, 0x41, 0x42, 0x43, 0x80}));
}

// A billing row of two groups, written and read back independently.
class Nbr14522BillingFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file names do not depend on the reader serial but the golden contents do, so a run with
    // another serial stops here with a clear cause.
    ASSERT_TRUE(test::ReaderSerialFixed());
    StoredAnswers g0 = Group0(73, 1);
    // Commands 25 and 28 are stored once for the row, while the others carry a group's channel
    // numbers. Channels 01-02-03 are group 0 and 19-20-21 are group 6. Group 6 has just its
    // parameters, with a count of 0, so it gives a file without mass memory.
    cache.Put("Faturamento histórico",
              {{"Início", DateSerial(2019, 12, 1)},
               {"Término", DateTimeSerial(2019, 12, 31, 23, 59, 59)},
               {"Comando 25", Hex(Block(0x25, 12345678, {{5, Bytes({0x25, 0x26})}}))},
               {"Comando 28", Hex(Block(0x28, 12345678, {{5, Bytes({0x28})}}))},
               {"Comando 22 (01-02-03)", g0.A22},
               {"Comando 24 (01-02-03)", Hex(Block(0x24, 12345678, {{226, Bytes({0x24})}}))},
               {"Comando 27 (01-02-03)", g0.A27},
               {"Comando 80 (01-02-03)", Hex(Block(0x80, 12345678, {{202, Bytes({'E', 'L', 'O', '\t', '2'})}}))},
               {"Comando 22 (19-20-21)", Hex(test::Parameters(0x22, {0x17, 0x18, 0x19}))}});
    std::filesystem::create_directories(folder);
  }
  std::string Folder() const { return folder.string() + "/"; }
  OpenFolder Dir() const { return OpenFolder::Open(Folder()); }
  test::ExportCache cache;
  // Built from cache.dir, so cache must stay declared above it: members are initialised in order
  // of declaration.
  std::filesystem::path folder = cache.dir / "out";
  std::filesystem::path golden = test::TestSourceDir(__FILE__) / "golden";
};

TEST_F(Nbr14522BillingFiles, PublicoGoldenAndReadBack) {
  // The selection is read from its right end: the last character stands for group 0 and the first
  // for group 6. The two zeros leave the period open.
  const CceeWriteResult r = ExportNBR14522Publico(cache.Path(), Dir(), 0, 0, "1000001");
  ASSERT_TRUE(r.Error.empty()) << r.Error;
  ASSERT_EQ(r.Files.size(), 2u);
  EXPECT_EQ(r.Files[0].FileName, Folder() + "45678&SD.GQT");  // group 0 before group 6
  EXPECT_EQ(r.Files[1].FileName, Folder() + "45678&SD.GRF");
  const test::Run read = test::Python("publico_reader.py", "'" + r.Files[0].FileName + "'");
  ASSERT_EQ(read.Status, 0) << read.Out;
  EXPECT_EQ(read.Out,
            "serial 12345678\nreader 123456\nwords DATA HORA INTE FERN CONS PSAZ PDIA ERRO ALER NIMP DIGI\n"
            "registers 00 00000000 00 00 0681 011014 0\nmetertext 'ELO 2         '\nblank True\n"
            "salv 2 values 73 first [0, 1, 2] last [72]\n");
  test::ExpectGoldenFile(golden / "45678&SD.GQT", test::ReadFile(r.Files[0].FileName));
  // Both files were written by the first call, so repeating it lists nothing.
  EXPECT_TRUE(ExportNBR14522Publico(cache.Path(), Dir(), 0, 0, "1000001").Files.empty());
  EXPECT_TRUE(ExportNBR14522Publico(cache.Path(), Dir(), 0, 0, "").Files.empty());
}

TEST_F(Nbr14522BillingFiles, Fk7GoldenAndReadBack) {
  // Both bounds equal the row's start. The row is still taken although it ends on 31 December, so
  // its start decides and the bounds are inclusive.
  const CceeWriteResult r =
      ExportNBR14522FK7(cache.Path(), Dir(), DateSerial(2019, 12, 1), DateSerial(2019, 12, 1), "0000001");
  ASSERT_EQ(r.Files.size(), 1u);
  EXPECT_EQ(r.Files[0].Result, 0);
  const test::Run read = test::Python("fk7_reader.py", "'" + r.Files[0].FileName + "'");
  ASSERT_EQ(read.Status, 0) << read.Out;
  EXPECT_EQ(read.Out, "serial 12345678 reader 123456 b152 0681\ncommands 22 24 25 27 28 80\n");
  test::ExpectGoldenFile(golden / "45678_SD.GQT", test::ReadFile(r.Files[0].FileName));
  // A start after the only row: nothing.
  EXPECT_TRUE(ExportNBR14522FK7(cache.Path(), Dir(), DateSerial(2019, 12, 2), 0, "1111111").Files.empty());
}

TEST_F(Nbr14522BillingFiles, FailedWriteLeavesNoFileAndIsWrittenNextTime) {
  // A folder standing where the file goes: the write fails, nothing is left.
  const std::filesystem::path missing = cache.dir / "gone";
  // The target folder does not exist yet. The failure is reported as an entry with Result -1, not
  // as an empty list, and the export must not create the folder itself.
  const CceeWriteResult r = ExportNBR14522Publico(cache.Path(), OpenFolder::Open(missing.string() + "/"), 0, 0, "0000001");
  ASSERT_EQ(r.Files.size(), 1u);
  EXPECT_EQ(r.Files[0].Result, -1);
  EXPECT_FALSE(std::filesystem::exists(missing));
  std::filesystem::create_directories(missing);
  EXPECT_EQ(ExportNBR14522Publico(cache.Path(), OpenFolder::Open(missing.string() + "/"), 0, 0, "0000001").Files.at(0).Result, 0);
  // Exactly one entry shows that no helper file stays beside the exported one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(missing), {}), 1);
}

TEST_F(Nbr14522BillingFiles, WriteCutShortLeavesNoFile) {
  // Files may grow to 1000 bytes only: the 3020-byte file cannot be written
  // whole. A connection held open keeps the database's own log files made
  // before the limit, so only the export's file meets it.
  DaoResult<DaoDatabase> held = DaoDatabase::Open(cache.Path());
  ASSERT_TRUE(held.ok());
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write over the limit return an error
  // that the export can report.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Lowering just the soft limit keeps the hard one, so the old value can be restored without
  // privileges. Restoring comes before the next ASSERT, which would otherwise leave the test early
  // with the limit still in force.
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const CceeWriteResult r = ExportNBR14522Publico(cache.Path(), Dir(), 0, 0, "0000001");
  (void)setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_EQ(r.Files.size(), 1u);
  EXPECT_EQ(r.Files[0].Result, -1);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  // So the next call writes it.
  EXPECT_EQ(ExportNBR14522Publico(cache.Path(), Dir(), 0, 0, "0000001").Files.at(0).Result, 0);
}

}  // namespace
}  // namespace vexor::nbr14522
