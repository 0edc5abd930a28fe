// Salvage of damaged database files straight from their pages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/DaoDatabase.h"
#include "support/TempDir.h"

namespace vexor {
namespace {

namespace fs = std::filesystem;

// Reads a whole table into memory in the order the recordset walks it, so comparing two results
// with == checks row order as well as values. A table that can't be opened records a test failure
// and comes back as no rows.
std::vector<std::vector<DaoValue>> ReadAll(DaoDatabase& db, const char* table) {
  std::vector<std::vector<DaoValue>> rows;
  auto rs = db.OpenRecordset(table);
  EXPECT_TRUE(rs.ok()) << rs.status().description();
  if (!rs) return rows;
  while (!rs->Eof()) {
    std::vector<DaoValue> row;
    for (int i = 0; i < rs->FieldCount(); ++i) row.push_back(*rs->Field(i));
    rows.push_back(std::move(row));
    EXPECT_TRUE(rs->MoveNext().ok());
  }
  return rows;
}

// Rows go through one recordset a table: opening one a row took most of the
// time of these tests.
void Put(DaoResult<DaoRecordset>& rs, const std::vector<DaoValue>& row) {
  ASSERT_TRUE(rs.ok()) << rs.status().description();
  ASSERT_TRUE(rs->AddNew().ok());
  for (std::size_t i = 0; i < row.size(); ++i) ASSERT_TRUE(rs->SetField(static_cast<int>(i), row[i]).ok()) << i;
  DaoStatus s = rs->Update();
  ASSERT_TRUE(s.ok()) << s.description();
}

// Every kind of value, rows long enough to spill onto overflow pages, a table
// without key, a field appended after rows were written, and a two-field key.
void FillSample(const std::string& path, int rows) {
  auto db = DaoDatabase::Create(path);
  ASSERT_TRUE(db.ok());
  // The trailing 1 is the key field count: the first field alone, Data, is the key.
  ASSERT_TRUE(db->CreateTable({"Medições",
                               {{"Data", DaoType::Date},
                                {"Ligado", DaoType::Boolean},
                                {"Byte", DaoType::Byte},
                                {"Inteiro", DaoType::Integer},
                                {"Longo", DaoType::Long},
                                {"Moeda", DaoType::Currency},
                                {"Simples", DaoType::Single},
                                {"Duplo", DaoType::Double},
                                {"Identificação", DaoType::Text, 50},
                                {"Blob", DaoType::LongBinary},
                                {"Notas", DaoType::Memo}},
                               1})
                  .ok());
  ASSERT_TRUE(db->CreateTable({"Sem chave", {{"A", DaoType::Text, 10}, {"B", DaoType::Long}}, 0}).ok());
  ASSERT_TRUE(
      db->CreateTable({"Dupla", {{"K1", DaoType::Long}, {"K2", DaoType::Text, 20}, {"V", DaoType::Double}}, 2}).ok());
  ASSERT_TRUE(db->BeginTrans().ok());
  {
    auto measurements = db->OpenRecordset("Medições");
    auto keyless = db->OpenRecordset("Sem chave");
    auto twoFields = db->OpenRecordset("Dupla");
    for (int i = 0; i < rows; ++i) {
      // Data rises by 1/96 of a day, 15 minutes, per row, so keys are unique and insertion order
      // is key order. The LL keeps the product for Longo from overflowing int: row 2148 gives
      // 2148006444, which the modulus brings to 522797. Row 9 gets a blob of two zero bytes and
      // 0xFF, which is cut short if treated as a C string. Notas is 9000 characters in every
      // fiftieth row, more than a 4096-byte page holds; otherwise it is text such as "07", whose
      // leading zero would vanish if it turned into a number.
      Put(measurements,
          {DaoValue(43000.0 + i / 96.0), DaoValue(i % 2 == 0), DaoValue(i % 256), DaoValue(-i),
           DaoValue(i * 1000003LL % 2147483647), DaoValue(static_cast<long long>(i) * 10000 + 1),
           DaoValue(1.5f * static_cast<float>(i)), DaoValue(i / 3.0), DaoValue("çã " + std::to_string(i)),
           DaoValue::FromBytes(std::string(i % 7, '\0') + "\xFF"),
           DaoValue(i % 50 == 0 ? std::string(9000, static_cast<char>('a' + i % 26)) : "0" + std::to_string(i))});
    }
    // A counts down from "30" to "1" while B counts up, so a copy that reordered the rows by A
    // would show.
    for (int i = 0; i < 30; ++i) Put(keyless, {DaoValue(std::to_string(30 - i)), DaoValue(i)});
    // K1 repeats three times: rows 3, 4 and 5 all have K1 = 1 and differ only in K2, so only the
    // pair is unique.
    for (int i = 0; i < 30; ++i)
      Put(twoFields, {DaoValue(i / 3), DaoValue("k" + std::to_string(i)), DaoValue(i * 0.25)});
  }
  ASSERT_TRUE(db->CommitTrans().ok());
  ASSERT_TRUE(db->AppendField("Sem chave", {"C", DaoType::Long}).ok());
  // Opened after AppendField so that field index 2 exists. This row is the 31st of the table and
  // the only one written with a value for C.
  auto widened = db->OpenRecordset("Sem chave");
  Put(widened, {DaoValue("novo"), DaoValue(99), DaoValue(7)});
}

class DaoSalvageTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  test::TempDir dir_;
};

TEST_F(DaoSalvageTest, SoundFileComesOverExactly) {
  const std::string src = Path("a.mdb"), dst = Path("b.mdb");
  FillSample(src, 600);
  auto report = DaoSalvageDatabase(src, dst);
  ASSERT_TRUE(report.ok()) << report.status().description();
  EXPECT_FALSE(report->LostData());
  // The terms are Medições, then Sem chave with its 30 early rows and the one added after
  // AppendField, then Dupla.
  EXPECT_EQ(report->CopiedRows, 600 + 31 + 30);
  auto a = DaoDatabase::Open(src);
  auto b = DaoDatabase::Open(dst, {.verify = true});
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a->TableNames(), *b->TableNames());
  for (const char* t : {"Medições", "Sem chave", "Dupla"}) {
    SCOPED_TRACE(t);
    const DaoTableDef da = *a->TableDef(t), dbb = *b->TableDef(t);
    ASSERT_EQ(da.fields.size(), dbb.fields.size());
    EXPECT_EQ(da.keyFieldCount, dbb.keyFieldCount);
    for (std::size_t i = 0; i < da.fields.size(); ++i) {
      EXPECT_EQ(da.fields[i].type, dbb.fields[i].type);
      EXPECT_EQ(da.fields[i].size, dbb.fields[i].size);
    }
    EXPECT_TRUE(ReadAll(*a, t) == ReadAll(*b, t));
  }
  // The destination now exists from the first salvage, and a second one must refuse it instead of
  // overwriting.
  EXPECT_EQ(DaoSalvageDatabase(src, dst).status().number(), kDaoErrDatabaseExists);
}

// A damaged file's name swapped for a link, a second name or a pipe before
// the salvage reads it: refused by that name, nothing read through it (the
// file it leads to gives no rows), nothing waited for.
TEST_F(DaoSalvageTest, APlantedNameIsRefusedUnread) {
  enum class Kind { Link, HardLink, Pipe };
  const std::string outside = Path("fora.mdb");
  FillSample(outside, 50);
  for (const Kind kind : {Kind::Link, Kind::HardLink, Kind::Pipe}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const std::string src = Path("a.mdb"), dst = Path("b.mdb");
    switch (kind) {
      case Kind::Link: fs::create_symlink(outside, src); break;
      case Kind::HardLink: fs::create_hard_link(outside, src); break;
      // Opening a pipe for reading normally blocks until a writer appears, and none ever does
      // here, so a salvage that simply opened it would hang the test.
      case Kind::Pipe: ASSERT_EQ(::mkfifo(src.c_str(), 0600), 0); break;
    }
    const auto report = DaoSalvageDatabase(src, dst);
    EXPECT_EQ(report.status().number(), kDaoErrRefusedName) << report.status().description();
    EXPECT_NE(report.status().description().find(src), std::string::npos);
    EXPECT_FALSE(fs::exists(dst));
    // Removes only the planted name; the file outside stays for the next kind, which needs src
    // free again.
    fs::remove(src);
  }
}

TEST_F(DaoSalvageTest, UnreadablePagesAreSkipped) {
  const std::string src = Path("a.mdb");
  FillSample(src, 3000);
  std::string bytes;
  {
    std::ifstream in(src, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The overwrite below must hit exactly one page, so the file length has to be a multiple of this
  // size.
  const std::size_t page = 4096;
  ASSERT_EQ(bytes.size() % page, 0u);
  auto original = DaoDatabase::Open(src);
  ASSERT_TRUE(original.ok());
  const auto all = ReadAll(*original, "Medições");
  original->Close();

  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"truncated", bytes.substr(0, bytes.size() / 2)},
      {"scribbled", bytes},
  };
  // One page in the middle overwritten: the rows on both sides of it survive.
  const std::size_t middle = (bytes.size() / page / 2) * page;
  for (std::size_t i = 0; i < page; ++i) cases[1].content[middle + i] = static_cast<char>(0xFF - i % 3);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string damaged = Path(c.name), out = Path((std::string(c.name) + ".out").c_str());
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the salvage reads it.
    std::ofstream(damaged, std::ios::binary) << c.content;
    auto report = DaoSalvageDatabase(damaged, out);
    ASSERT_TRUE(report.ok()) << report.status().description();
    EXPECT_TRUE(report->LostData());
    EXPECT_GT(report->UnreadablePages, 0);
    auto db = DaoDatabase::Open(out, {.verify = true});
    ASSERT_TRUE(db.ok()) << db.status().description();
    const auto got = ReadAll(*db, "Medições");
    EXPECT_GT(got.size(), 100u);
    EXPECT_LT(got.size(), all.size());
    // Whatever came over is exactly what was stored, in key order.
    std::size_t j = 0;
    // Both lists are in key order, so j only moves forward. If rows 0, 1 and 4 survived, j stops
    // at 0, 1 and 4, skipping the lost ones. A row with an unknown key, or one out of order, runs
    // j to the end and fails.
    for (const auto& row : got) {
      while (j < all.size() && !(all[j][0] == row[0])) ++j;
      ASSERT_LT(j, all.size()) << "a row that was never stored";
      EXPECT_TRUE(all[j] == row);
    }
    // Checked for this case only, since truncation takes away the end of the file itself.
    if (std::string(c.name) == "scribbled") {
      EXPECT_TRUE(got.back() == all.back()) << "rows after the bad page";
    }
  }
}

TEST_F(DaoSalvageTest, NothingToSalvageInGarbage) {
  std::string garbage(16384, '\0');
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 7919 % 251);
  // The explicit length 16 keeps the terminating zero that belongs to the signature; with 84 more
  // bytes it makes a full 100-byte SQLite header with no page content behind it.
  const std::string headerOnly = std::string("SQLite format 3\0", 16) + std::string(84, '\0');
  for (const std::string& content : {garbage, std::string(), headerOnly}) {
    const std::string src = Path("g.mdb"), dst = Path("h.mdb");
    std::ofstream(src, std::ios::binary | std::ios::trunc) << content;
    auto report = DaoSalvageDatabase(src, dst);
    EXPECT_TRUE(report.status().IsUnrecognisedFormat()) << report.status().description();
    // A destination left behind would also make the next round fail with the "exists" error
    // instead of the format one.
    EXPECT_FALSE(fs::exists(dst));
  }
}

}  // namespace
}  // namespace vexor
