// Recordsets: key order, Seek with every comparison, moves, edits and refusals.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "support/TempDir.h"

namespace vexor {
namespace {

class DaoRecordsetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = DaoDatabase::Create((dir_ / "t.mdb").string());
    ASSERT_TRUE(db.ok()) << db.status().description();
    db_ = std::move(*db);
  }

  // A table keyed by its first `keys` fields.
  void Make(const std::string& name, std::vector<DaoFieldDef> fields, int keys = 1) {
    DaoTableDef def;
    def.name = name;
    def.fields = std::move(fields);
    def.keyFieldCount = keys;
    DaoStatus s = db_.CreateTable(def);
    ASSERT_TRUE(s.ok()) << s.description();
  }

  void Add(DaoRecordset& rs, const std::vector<std::pair<std::string, DaoValue>>& values) {
    ASSERT_TRUE(rs.AddNew().ok());
    for (const auto& [n, v] : values) {
      DaoStatus s = rs.SetField(n, v);
      ASSERT_TRUE(s.ok()) << s.description();
    }
    DaoStatus s = rs.Update();
    ASSERT_TRUE(s.ok()) << s.description();
  }

  // Keys from the current row to the end (forward) or start (backward).
  std::vector<long long> Walk(DaoRecordset& rs, bool forward) {
    std::vector<long long> out;
    while (forward ? !rs.Eof() : !rs.Bof()) {
      out.push_back(rs.Field(0)->AsInt64());
      EXPECT_TRUE((forward ? rs.MoveNext() : rs.MovePrevious()).ok());
    }
    return out;
  }

  test::TempDir dir_;
  DaoDatabase db_;
};

TEST_F(DaoRecordsetTest, RowsComeInKeyOrderBothWays) {
  Make("T", {{"K", DaoType::Long}, {"V", DaoType::Text, 10}});
  auto rs = db_.OpenRecordset("T");
  ASSERT_TRUE(rs.ok());
  EXPECT_TRUE(rs->Bof() && rs->Eof());
  for (int k : {30, 10, 20, -5}) Add(*rs, {{"K", k}, {"V", std::to_string(k)}});
  ASSERT_TRUE(rs->MoveFirst().ok());
  EXPECT_EQ(Walk(*rs, true), (std::vector<long long>{-5, 10, 20, 30}));
  EXPECT_TRUE(rs->Eof());
  EXPECT_FALSE(rs->Bof());
  EXPECT_EQ(rs->MoveNext().number(), kDaoErrNoCurrentRecord);
  ASSERT_TRUE(rs->MovePrevious().ok());  // from EOF back onto the last row
  EXPECT_EQ(Walk(*rs, false), (std::vector<long long>{30, 20, 10, -5}));
  EXPECT_EQ(rs->MovePrevious().number(), kDaoErrNoCurrentRecord);
  ASSERT_TRUE(rs->MoveLast().ok());
  EXPECT_EQ(rs->Field("k")->AsInt64(), 30);  // names without regard to case
  ASSERT_TRUE(rs->MovePrevious().ok());
  ASSERT_TRUE(rs->MoveNext().ok());  // direction change continues from the key
  EXPECT_EQ(rs->Field(0)->AsInt64(), 30);
  EXPECT_EQ(*rs->RecordCount(), 4);
}

// Every statement a recordset makes names its table and fields quoted: a
// quote inside a name is doubled, in a key of two fields and in a table
// without one alike.
TEST_F(DaoRecordsetTest, NamesHoldingQuotesReadSeekAndWrite) {
  for (const int keys : {2, 0}) {
    SCOPED_TRACE(keys);
    const std::string table = "Tabela \"" + std::to_string(keys) + "\"";
    Make(table, {{"K \"a\"", DaoType::Long}, {"\"B\"", DaoType::Long}, {"V\"", DaoType::Text, 10}}, keys);
    auto rs = db_.OpenRecordset(table);
    ASSERT_TRUE(rs.ok()) << rs.status().description();
    for (int k : {3, 1, 2}) Add(*rs, {{"K \"a\"", k}, {"\"B\"", k * 10}, {"V\"", "v" + std::to_string(k)}});
    EXPECT_EQ(*rs->RecordCount(), 3);
    ASSERT_TRUE(rs->MoveLast().ok());
    EXPECT_EQ(rs->Field("V\"")->AsText(), keys ? "v3" : "v2");
    ASSERT_TRUE(rs->MoveFirst().ok());
    ASSERT_TRUE(rs->MoveNext().ok());
    ASSERT_TRUE(rs->Edit().ok());
    ASSERT_TRUE(rs->SetField("V\"", "editado").ok());
    ASSERT_TRUE(rs->Update().ok());
    if (keys) {
      for (const char* op : {"=", ">=", ">", "<=", "<"}) {
        SCOPED_TRACE(op);
        ASSERT_TRUE(rs->Seek(op, {2, 20}).ok());
        ASSERT_FALSE(rs->NoMatch());
        const long long expected = std::string(op) == ">" ? 3 : std::string(op) == "<" ? 1 : 2;
        EXPECT_EQ(rs->Field(0)->AsInt64(), expected);
      }
      ASSERT_TRUE(rs->Seek(">", {1}).ok());
      EXPECT_EQ(rs->Field("V\"")->AsText(), "editado");
    }
    ASSERT_TRUE(rs->MoveFirst().ok());
    ASSERT_TRUE(rs->Delete().ok());
    EXPECT_EQ(*rs->RecordCount(), 2);
    auto again = db_.OpenRecordset(table);
    ASSERT_TRUE(again.ok());
    std::vector<std::string> left;
    while (!again->Eof()) {
      left.push_back(again->Field("V\"")->AsText());
      ASSERT_TRUE(again->MoveNext().ok());
    }
    EXPECT_EQ(left, keys ? (std::vector<std::string>{"editado", "v3"}) : (std::vector<std::string>{"editado", "v2"}));
  }
}

struct SeekCase {
  const char* op;
  long long key;
  bool match;
  long long found;
};

TEST_F(DaoRecordsetTest, SeekEveryComparison) {
  Make("T", {{"K", DaoType::Long}});
  auto rs = db_.OpenRecordset("T");
  for (int k : {10, 20, 30}) Add(*rs, {{"K", k}});
  const SeekCase cases[] = {
      {"=", 20, true, 20}, {"=", 25, false, 0}, {">=", 20, true, 20}, {">=", 25, true, 30}, {">=", 31, false, 0},
      {">", 20, true, 30}, {">", 30, false, 0}, {"<=", 20, true, 20}, {"<=", 25, true, 20}, {"<=", 9, false, 0},
      {"<", 20, true, 10}, {"<", 10, false, 0}, {"<", 99, true, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.key));
    ASSERT_TRUE(rs->Seek(c.op, {c.key}).ok());
    EXPECT_EQ(rs->NoMatch(), !c.match);
    if (c.match) {
      EXPECT_EQ(rs->Field("K")->AsInt64(), c.found);
    } else {
      EXPECT_TRUE(rs->Eof());
      EXPECT_EQ(rs->Field("K").status().number(), kDaoErrNoCurrentRecord);
    }
  }
  // A seek then continues the walk in key order.
  ASSERT_TRUE(rs->Seek(">=", {15}).ok());
  EXPECT_EQ(Walk(*rs, true), (std::vector<long long>{20, 30}));
  ASSERT_TRUE(rs->Seek("<=", {25}).ok());
  EXPECT_EQ(Walk(*rs, false), (std::vector<long long>{20, 10}));
  EXPECT_EQ(rs->Seek("<>", {1}).number(), kDaoErrInvalidArgument);
  EXPECT_EQ(rs->Seek("=", {}).number(), kDaoErrInvalidArgument);
  EXPECT_EQ(rs->Seek("=", {1, 2}).number(), kDaoErrInvalidArgument);
}

TEST_F(DaoRecordsetTest, SeekOnMultiFieldKeysAndPrefixes) {
  Make("T", {{"A", DaoType::Integer}, {"B", DaoType::Text, 5}, {"V", DaoType::Long}}, 2);
  auto rs = db_.OpenRecordset("T");
  int v = 0;
  for (int a : {1, 2, 3})
    for (const char* b : {"x", "y"}) Add(*rs, {{"A", a}, {"B", b}, {"V", ++v}});
  struct C {
    const char* op;
    std::vector<DaoValue> key;
    long long v;  // 0: no match
  } cases[] = {
      {"=", {2, "y"}, 4},
      {"=", {2, "z"}, 0},
      {">=", {2, "xx"}, 4},
      {">", {2, "y"}, 5},
      {"<=", {2, "xx"}, 3},
      {"<", {2, "x"}, 2},
      {"<", {1, "x"}, 0},
      // Only the leading key field: the first (or last) row with that prefix.
      {"=", {2}, 3},
      {">", {2}, 5},
      {"<=", {2}, 4},
      {"<", {2}, 2},
      {"=", {4}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.key[0].AsText() + (c.key.size() > 1 ? " " + c.key[1].AsText() : ""));
    ASSERT_TRUE(rs->Seek(c.op, c.key).ok());
    EXPECT_EQ(rs->NoMatch(), c.v == 0);
    if (c.v) {
      EXPECT_EQ(rs->Field("V")->AsInt64(), c.v);
    }
  }
}

TEST_F(DaoRecordsetTest, DateKeysCompareAtWholeSeconds) {
  Make("M", {{"Data", DaoType::Date}, {"P", DaoType::Single}});
  auto rs = db_.OpenRecordset("M");
  const double day = DateSerial(2020, 3, 15);
  // Stamps computed by adding fractions drift below the second; the stored
  // key and the sought key must still be the same instant.
  double t = day;
  for (int i = 0; i < 96; ++i) {
    t += 1.0 / 96.0;
    Add(*rs, {{"Data", t}, {"P", i}});
  }
  const double noon = DateTimeSerial(2020, 3, 15, 12, 0, 0);
  ASSERT_TRUE(rs->Seek("=", {noon}).ok());
  ASSERT_FALSE(rs->NoMatch());
  EXPECT_EQ(rs->Field("P")->AsInt64(), 47);
  EXPECT_EQ(rs->Field("Data")->AsDate(), noon);             // stored exactly at the second
  ASSERT_TRUE(rs->Seek("=", {noon + 0.4 / 86400.0}).ok());  // rounds to the same second
  EXPECT_FALSE(rs->NoMatch());
  ASSERT_TRUE(rs->Seek("=", {noon + 1.0 / 86400.0}).ok());
  EXPECT_TRUE(rs->NoMatch());
  ASSERT_TRUE(rs->Seek(">", {noon}).ok());
  EXPECT_EQ(rs->Field("P")->AsInt64(), 48);
  ASSERT_TRUE(rs->Seek("<", {noon}).ok());
  EXPECT_EQ(rs->Field("P")->AsInt64(), 46);
  // A text is no date: the seek fails instead of finding nothing.
  EXPECT_EQ(rs->Seek("=", {"000045"}).number(), kDaoErrTypeMismatch);
  // Adding the same instant twice is a duplicate key.
  ASSERT_TRUE(rs->AddNew().ok());
  ASSERT_TRUE(rs->SetField("Data", noon - 0.3 / 86400.0).ok());
  EXPECT_EQ(rs->Update().number(), kDaoErrDuplicateKey);
  // Whole days keep their value, either side of day zero, which is never -0.
  for (const double whole : {-2.0, -0.0, day}) {
    ASSERT_TRUE(rs->SetField("Data", whole).ok());
    const double stored = rs->Field("Data")->AsDate();
    EXPECT_EQ(stored, whole);
    EXPECT_EQ(std::signbit(stored), whole < 0) << whole;
  }
}

TEST_F(DaoRecordsetTest, EditDeleteAndPosition) {
  Make("T", {{"K", DaoType::Long}, {"V", DaoType::Text, 10}});
  auto rs = db_.OpenRecordset("T");
  for (int k = 1; k <= 5; ++k) Add(*rs, {{"K", k}, {"V", "v"}});
  ASSERT_TRUE(rs->Seek("=", {3}).ok());
  ASSERT_TRUE(rs->Edit().ok());
  ASSERT_TRUE(rs->SetField("V", "three").ok());
  EXPECT_EQ(rs->Field("V")->AsText(), "three");  // the buffer while editing
  ASSERT_TRUE(rs->Update().ok());
  EXPECT_EQ(rs->Field("V")->AsText(), "three");
  // AddNew keeps the position; the next move sees the new row.
  EXPECT_EQ(rs->Update().number(), kDaoErrUpdateWithoutEdit);
  ASSERT_TRUE(rs->AddNew().ok());
  ASSERT_TRUE(rs->SetField("K", 4).ok());
  EXPECT_EQ(rs->Update().number(), kDaoErrDuplicateKey);
  EXPECT_EQ(rs->EditMode(), DaoEditMode::AddNew);  // the buffer survives a refusal
  rs->CancelUpdate();
  Add(*rs, {{"K", 0}});
  EXPECT_EQ(rs->Field("K")->AsInt64(), 3);
  // Delete stays on the deleted row until a move.
  ASSERT_TRUE(rs->Delete().ok());
  EXPECT_EQ(rs->Field("K").status().number(), kDaoErrRecordDeleted);
  EXPECT_EQ(rs->Edit().number(), kDaoErrRecordDeleted);
  ASSERT_TRUE(rs->MoveNext().ok());
  EXPECT_EQ(rs->Field("K")->AsInt64(), 4);
  // Deleting while walking visits every row once.
  ASSERT_TRUE(rs->MoveFirst().ok());
  while (!rs->Eof()) {
    if (rs->Field("K")->AsInt64() % 2 == 0) {
      ASSERT_TRUE(rs->Delete().ok());
    }
    ASSERT_TRUE(rs->MoveNext().ok());
  }
  ASSERT_TRUE(rs->MoveFirst().ok());
  EXPECT_EQ(Walk(*rs, true), (std::vector<long long>{1, 5}));
  // Editing the key moves the row; the position follows it.
  ASSERT_TRUE(rs->MoveFirst().ok());
  ASSERT_TRUE(rs->Edit().ok());
  ASSERT_TRUE(rs->SetField("K", 9).ok());
  ASSERT_TRUE(rs->Update().ok());
  ASSERT_TRUE(rs->MovePrevious().ok());
  EXPECT_EQ(rs->Field("K")->AsInt64(), 5);
}

TEST_F(DaoRecordsetTest, TwoRecordsetsSeeEachOthersWrites) {
  Make("T", {{"K", DaoType::Long}});
  auto a = db_.OpenRecordset("T");
  auto b = db_.OpenRecordset("t");
  for (int k : {1, 3}) Add(*a, {{"K", k}});
  ASSERT_TRUE(b->MoveFirst().ok());
  EXPECT_EQ(b->Field(0)->AsInt64(), 1);
  Add(*a, {{"K", 2}});
  ASSERT_TRUE(b->MoveNext().ok());
  EXPECT_EQ(b->Field(0)->AsInt64(), 2);
  ASSERT_TRUE(a->Seek("=", {3}).ok());
  ASSERT_TRUE(a->Delete().ok());
  ASSERT_TRUE(b->MoveNext().ok());
  EXPECT_TRUE(b->Eof());
}

TEST_F(DaoRecordsetTest, RefusesWhatTheFieldCannotHold) {
  Make("T", {{"K", DaoType::Long},
             {"By", DaoType::Byte},
             {"In", DaoType::Integer},
             {"Lo", DaoType::Long},
             {"Si", DaoType::Single},
             {"Tx", DaoType::Text, 3},
             {"Da", DaoType::Date}});
  auto rs = db_.OpenRecordset("T");
  ASSERT_TRUE(rs->AddNew().ok());
  struct C {
    const char* field;
    DaoValue value;
    int error;  // 0: accepted
  } cases[] = {
      {"By", 255, 0},
      {"By", 256, kDaoErrOverflow},
      {"By", -1, kDaoErrOverflow},
      {"In", -32768, 0},
      {"In", 32768, kDaoErrOverflow},
      {"In", 40000.0, kDaoErrOverflow},
      {"Lo", 2147483647LL, 0},
      {"Lo", 2147483648LL, kDaoErrOverflow},
      {"Lo", "12", 0},
      {"Lo", "12a", kDaoErrTypeMismatch},
      {"Lo", 2.5, 0},
      {"Si", 1e39, kDaoErrOverflow},
      {"Si", 1.5, 0},
      {"Tx", "çãé", 0},
      {"Tx", "abcd", kDaoErrFieldTooSmall},
      {"Tx", 1234, kDaoErrFieldTooSmall},
      {"Da", "2020-01-01", kDaoErrTypeMismatch},
      {"Da", 1e9, kDaoErrOverflow},
      {"Nope", 1, kDaoErrItemNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.value.AsText());
    DaoStatus s = rs->SetField(c.field, c.value);
    EXPECT_EQ(s.number(), c.error) << s.description();
    if (c.error) {
      EXPECT_FALSE(s.description().empty());
    }
  }
  EXPECT_EQ(rs->Field("Lo")->AsInt64(), 2);  // 2.5 rounds half to even
  ASSERT_TRUE(rs->SetField("Lo", DaoValue::Null()).ok());
  EXPECT_EQ(rs->Update().number(), kDaoErrNullInRequired);
  ASSERT_TRUE(rs->SetField("Lo", 1).ok());
  ASSERT_TRUE(rs->Update().ok());
  EXPECT_EQ(rs->SetField("Lo", 1).number(), kDaoErrUpdateWithoutEdit);
}

TEST_F(DaoRecordsetTest, NewRowsTakeTheCreationDefaults) {
  Make("T", {{"Id", DaoType::Text, 50},
             {"B", DaoType::Boolean},
             {"D", DaoType::Date},
             {"M", DaoType::Memo},
             {"S", DaoType::Single}});
  auto rs = db_.OpenRecordset("T");
  Add(*rs, {{"Id", "0123"}, {"M", "0123"}});
  ASSERT_TRUE(rs->MoveFirst().ok());
  EXPECT_EQ(rs->Field("B")->kind(), DaoValue::Kind::Integer);
  EXPECT_FALSE(rs->Field("B")->AsBool());
  EXPECT_EQ(rs->Field("D")->AsDate(), 0.0);
  EXPECT_EQ(rs->Field("S")->AsDouble(), 0.0);
  // Memo keeps text affinity: a text of digits stays a text.
  EXPECT_EQ(rs->Field("M")->kind(), DaoValue::Kind::Text);
  EXPECT_EQ(rs->Field("M")->AsText(), "0123");
  EXPECT_EQ(rs->Field("Id")->AsText(), "0123");
  ASSERT_TRUE(rs->Seek("=", {"0123"}).ok());
  EXPECT_FALSE(rs->NoMatch());
  // A Text key with an empty text is allowed (creation allows zero length).
  Add(*rs, {{"Id", ""}});
  EXPECT_EQ(*rs->RecordCount(), 2);
}

TEST_F(DaoRecordsetTest, CurrentRowSurvivesOtherStatements) {
  Make("T", {{"K", DaoType::Long}, {"V", DaoType::Text, 10}});
  Make("U", {{"K", DaoType::Long}});
  auto rs = db_.OpenRecordset("T");
  for (int k = 1; k <= 3; ++k) Add(*rs, {{"K", k}, {"V", "v" + std::to_string(k)}});
  ASSERT_TRUE(rs->Seek("=", {2}).ok());
  // A schema change, a transaction and writes elsewhere stop every running
  // statement; the current row and the walk carry on.
  ASSERT_TRUE(db_.AppendField("U", {"X", DaoType::Long}).ok());
  EXPECT_EQ(rs->Field("V")->AsText(), "v2");
  ASSERT_TRUE(db_.BeginTrans().ok());
  auto other = db_.OpenRecordset("T");
  ASSERT_TRUE(other->Seek("=", {3}).ok());
  ASSERT_TRUE(other->Edit().ok());
  ASSERT_TRUE(other->SetField("V", "changed").ok());
  ASSERT_TRUE(other->Update().ok());
  EXPECT_EQ(rs->Field("V")->AsText(), "v2");
  ASSERT_TRUE(db_.CommitTrans().ok());
  ASSERT_TRUE(rs->MoveNext().ok());
  EXPECT_EQ(rs->Field("V")->AsText(), "changed");
  // Moving a recordset keeps its place.
  DaoRecordset moved = std::move(*rs);
  ASSERT_TRUE(moved.MovePrevious().ok());
  EXPECT_EQ(moved.Field("K")->AsInt64(), 2);
}

// The walk readers give what Field gives, for every kind and storage, on a
// running cursor, a copied row, during an edit and with no current row.
TEST_F(DaoRecordsetTest, WalkReadersGiveWhatFieldGives) {
  DaoFieldDef optionalLong("O", DaoType::Long);
  optionalLong.required = false;
  optionalLong.defaultValue = DaoValue();
  Make("T", {{"K", DaoType::Long},
             {"L", DaoType::Long},
             optionalLong,
             {"D", DaoType::Double},
             {"S", DaoType::Single},
             {"W", DaoType::Date},
             {"B", DaoType::Byte},
             {"T", DaoType::Text, 10}});
  {
    auto rs = db_.OpenRecordset("T");
    Add(*rs, {{"K", 1},
              {"L", -7},
              {"O", 12},
              {"D", 2.5},
              {"S", 1.5f},
              {"W", DateTimeSerial(2021, 3, 5, 0, 15, 0)},
              {"B", 200},
              {"T", "7.5"}});
    Add(*rs, {{"K", 2}, {"D", -3.5}, {"T", "x"}});
    Add(*rs, {{"K", 3}, {"T", " 12 "}});
  }
  db_.Close();
  // What a file written elsewhere may hold: reals and texts in integer
  // fields, integers in real ones.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "t.mdb").string().c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "UPDATE T SET L = 2.5, O = 3.5, D = 4, W = 44000 WHERE K = 2", nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "UPDATE T SET L = '9.5', O = 'abc' WHERE K = 3", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  auto db = DaoDatabase::Open((dir_ / "t.mdb").string());
  ASSERT_TRUE(db.ok()) << db.status().description();
  auto rs = db->OpenRecordset("T");
  ASSERT_TRUE(rs.ok());
  const auto expectSame = [&](const std::string& where) {
    for (int i = -1; i <= rs->FieldCount(); ++i) {
      const DaoValue v = rs->Field(i).value_or(DaoValue());
      EXPECT_EQ(rs->FieldOrNull(i), v) << where << " field " << i;
      EXPECT_EQ(rs->FieldInt64(i), v.AsInt64()) << where << " field " << i;
      EXPECT_EQ(rs->FieldDouble(i), v.AsDouble()) << where << " field " << i;
      // A number read straight is one Field gives as a number too.
      if (const std::optional<double> n = rs->FieldNumber(i)) {
        EXPECT_FALSE(v.IsNull()) << where << " field " << i;
        EXPECT_EQ(*n, v.AsDouble()) << where << " field " << i;
      }
    }
  };
  for (int k = 1; k <= 3; ++k) {
    expectSame("row " + std::to_string(k));
    ASSERT_TRUE(rs->MoveNext().ok());
  }
  expectSame("after the end");
  ASSERT_TRUE(rs->Seek("=", {2}).ok());
  // A write copies the current row out of the cursor.
  auto other = db->OpenRecordset("T");
  ASSERT_TRUE(other->Seek("=", {1}).ok());
  ASSERT_TRUE(other->Edit().ok());
  ASSERT_TRUE(other->Update().ok());
  expectSame("copied row");
  ASSERT_TRUE(rs->Edit().ok());
  ASSERT_TRUE(rs->SetField("L", 41).ok());
  expectSame("editing");
  EXPECT_EQ(rs->FieldInt64(1), 41);
}

TEST_F(DaoRecordsetTest, ReadRowsReadWhatASeekAndWalkRead) {
  DaoFieldDef optionalLong("O", DaoType::Long);
  optionalLong.required = false;
  optionalLong.defaultValue = DaoValue();
  Make("T",
       {{"W", DaoType::Date},
        {"K", DaoType::Long},
        {"L", DaoType::Long},
        optionalLong,
        {"D", DaoType::Double},
        {"T", DaoType::Text, 10}},
       2);
  const double day = DateSerial(2020, 3, 15), hour = 1.0 / 24;
  {
    auto rs = db_.OpenRecordset("T");
    // Two rows an hour, the second key field counting down.
    for (int i = 0; i < 6; ++i) Add(*rs, {{"W", day + (i / 2) * hour}, {"K", 10 - i}, {"L", i}, {"D", 0.5 * i}});
    // Before every key the cases below read from.
    Add(*rs, {{"W", day - 10}, {"K", 1}, {"L", 7}, {"D", 1.5}});
  }
  db_.Close();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "t.mdb").string().c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw,
                         "UPDATE T SET L = 2.5, O = 3.5, D = 4 WHERE K = 9; UPDATE T SET L = '9.5', O = 'abc', "
                         "T = ' 12 ' WHERE K = 7; UPDATE T SET O = 12 WHERE K = 6",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  auto db = DaoDatabase::Open((dir_ / "t.mdb").string());
  ASSERT_TRUE(db.ok()) << db.status().description();
  auto def = db->TableDef("T");
  ASSERT_TRUE(def.ok());
  std::vector<int> fields{-1};
  for (int i = static_cast<int>(def->fields.size()) - 1; i >= 0; --i) fields.push_back(i);
  struct Read {
    bool null;
    double number;
    DaoValue value;
    bool operator==(const Read&) const = default;
  };
  using Rows = std::vector<std::vector<Read>>;
  // What a recordset reads from where it stands to its end.
  const auto walk = [&](DaoRecordset& rs) {
    Rows walked;
    while (!rs.NoMatch() && !rs.Eof()) {
      walked.emplace_back();
      for (const int f : fields)
        walked.back().push_back({rs.FieldOrNull(f).IsNull(), rs.FieldDouble(f), rs.FieldOrNull(f)});
      EXPECT_TRUE(rs.MoveNext().ok());
    }
    return walked;
  };
  Rows read;
  const auto take = [&](const DaoRowView& row) {
    read.emplace_back();
    for (int f = 0; f < static_cast<int>(fields.size()); ++f)
      read.back().push_back({row.IsNull(f), row.Double(f), row.Value(f)});
    return true;
  };
  struct Case {
    DaoSeek op;
    double from;
  };
  // 0.4 s past the second hour is that hour to a date key.
  for (const Case& c :
       {Case{DaoSeek::Greater, day - 1}, Case{DaoSeek::Greater, day}, Case{DaoSeek::GreaterEqual, day},
        Case{DaoSeek::Greater, day + hour + 0.4 / 86400}, Case{DaoSeek::GreaterEqual, day + hour + 0.4 / 86400},
        Case{DaoSeek::GreaterEqual, day + 3 * hour}}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.op)) + " " + std::to_string(c.from));
    auto rs = db->OpenRecordset("T");
    ASSERT_TRUE(rs->Seek(c.op, {c.from}).ok());
    const Rows walked = walk(*rs);
    rs->Close();
    read.clear();
    ASSERT_TRUE(db->ReadRows(*def, fields, c.op, c.from, take).ok());
    EXPECT_EQ(read, walked);
  }
  {
    // Every row from the first, as a recordset reads them.
    auto rs = db->OpenRecordset("T");
    const Rows walked = walk(*rs);
    rs->Close();
    read.clear();
    ASSERT_TRUE(db->ReadAllRows(*def, fields, take).ok());
    EXPECT_EQ(read, walked);
    EXPECT_EQ(read.size(), 7u);
  }
  int seen = 0;
  EXPECT_TRUE(db->ReadRows(*def, {1}, DaoSeek::Greater, day - 1, [&](const DaoRowView&) { return ++seen < 2; }).ok());
  EXPECT_EQ(seen, 2);
  // A transaction ending meanwhile would restart the walk: refused instead.
  seen = 0;
  EXPECT_FALSE(db->ReadRows(*def, {1}, DaoSeek::Greater, day - 1, [&](const DaoRowView&) {
                   ++seen;
                   return db->BeginTrans().ok() && db->CommitTrans().ok();
                 }).ok());
  EXPECT_EQ(seen, 1);
  const auto none = [](const DaoRowView&) { return true; };
  EXPECT_EQ(db->ReadRows(*def, {1}, DaoSeek::LessEqual, day, none).number(), kDaoErrInvalidArgument);
  EXPECT_EQ(db->ReadRows(*def, {1}, DaoSeek::Greater, "dia", none).number(), kDaoErrTypeMismatch);
  DaoTableDef keyless = *def;
  keyless.keyFieldCount = 0;
  EXPECT_EQ(db->ReadRows(keyless, {1}, DaoSeek::Greater, day, none).number(), kDaoErrNoCurrentIndex);
  EXPECT_EQ(db->ReadAllRows(keyless, {1}, none).number(), kDaoErrNoCurrentIndex);
}

TEST_F(DaoRecordsetTest, TableWithoutKeyKeepsInsertionOrder) {
  Make("L", {{"Texto", DaoType::Memo}, {"N", DaoType::Long}}, 0);
  auto rs = db_.OpenRecordset("L");
  for (int n : {3, 1, 2}) Add(*rs, {{"Texto", "t"}, {"N", n}});
  ASSERT_TRUE(rs->MoveFirst().ok());
  std::vector<long long> seen;
  for (; !rs->Eof(); (void)rs->MoveNext()) seen.push_back(rs->Field("N")->AsInt64());
  EXPECT_EQ(seen, (std::vector<long long>{3, 1, 2}));
  EXPECT_EQ(rs->Seek("=", {"t"}).number(), kDaoErrNoCurrentIndex);
  EXPECT_EQ(rs->SetIndex("primarykey").number(), kDaoErrNotAnIndex);
  ASSERT_TRUE(rs->MoveFirst().ok());
  ASSERT_TRUE(rs->MoveNext().ok());
  ASSERT_TRUE(rs->Delete().ok());
  ASSERT_TRUE(rs->MoveNext().ok());
  EXPECT_EQ(rs->Field("N")->AsInt64(), 2);
  EXPECT_EQ(*rs->RecordCount(), 2);
}

// Seeks while rows are appended, edited and deleted through two recordsets,
// in nested transactions that commit or roll back, and between writes of
// another connection: every answer equals that of a plain map of the rows.
TEST_F(DaoRecordsetTest, SeeksAgreeWithTheRowsThroughAppendsAndRollbacks) {
  Make("M", {{"Id", DaoType::Long}, {"Data", DaoType::Date}, {"Valor", DaoType::Long}}, 2);
  using Key = std::pair<int, int>;  // Id, quarter hour
  std::vector<std::map<Key, int>> saved;
  std::map<Key, int> rows;
  auto a = db_.OpenRecordset("M");
  auto b = db_.OpenRecordset("M");
  ASSERT_TRUE(a.ok() && b.ok());
  auto other = DaoDatabase::Open((dir_ / "t.mdb").string());
  ASSERT_TRUE(other.ok());
  std::mt19937 random(7);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  int next[3] = {0, 0, 0};
  const auto date = [](int q) { return DaoValue(40000.0 + q / 96.0); };
  // Leaves no read snapshot open, so that another connection may commit.
  const auto release = [&] {
    ASSERT_TRUE(a->Seek(DaoSeek::Equal, {9, 0.0}).ok());
    ASSERT_TRUE(b->Seek(DaoSeek::Equal, {9, 0.0}).ok());
  };
  for (int step = 0; step < 1500; ++step) {
    SCOPED_TRACE(step);
    DaoRecordset& rs = pick(4) == 0 ? *b : *a;
    const int id = 1 + pick(2);
    // Mostly inside transactions: outside, every write is a commit of its own.
    const int op = saved.empty() && pick(10) < 7 ? 80 : pick(100);
    // Mostly the next quarter hour of the meter, sometimes an earlier one.
    const int q = pick(10) < 7 ? next[id] : pick(next[id] + 1);
    if (op < 60) {
      ASSERT_TRUE(rs.Seek(DaoSeek::Equal, {id, date(q)}).ok());
      const auto it = rows.find({id, q});
      ASSERT_EQ(rs.NoMatch(), it == rows.end());
      if (it != rows.end()) {
        EXPECT_EQ(rs.Field("Valor")->AsInt64(), it->second);
      }
      ASSERT_TRUE((rs.NoMatch() ? rs.AddNew() : rs.Edit()).ok());
      ASSERT_TRUE(rs.SetField("Id", id).ok() && rs.SetField("Data", date(q)).ok() && rs.SetField("Valor", step).ok());
      ASSERT_TRUE(rs.Update().ok());
      rows[{id, q}] = step;
      if (q == next[id]) ++next[id];
    } else if (op < 70) {
      ASSERT_TRUE(rs.Seek(DaoSeek::Equal, {id, date(q)}).ok());
      ASSERT_EQ(rs.NoMatch(), !rows.contains({id, q}));
      if (!rs.NoMatch()) {
        ASSERT_TRUE(rs.Delete().ok());
        rows.erase({id, q});
      }
    } else if (op < 80) {
      const bool prefix = pick(2) == 0;
      ASSERT_TRUE((prefix ? rs.Seek(DaoSeek::Greater, {id}) : rs.Seek(DaoSeek::GreaterEqual, {id, date(q)})).ok());
      const auto it = prefix ? rows.lower_bound({id + 1, -1}) : rows.lower_bound({id, q});
      ASSERT_EQ(rs.NoMatch(), it == rows.end());
      if (it != rows.end()) {
        EXPECT_EQ(rs.Field("Id")->AsInt64(), it->first.first);
        EXPECT_EQ(rs.Field("Data")->AsDouble(), date(it->first.second).AsDouble());
      }
    } else if (op < 86 && saved.size() < 3) {
      ASSERT_TRUE(db_.BeginTrans().ok());
      saved.push_back(rows);
    } else if (op < 91 && !saved.empty()) {
      ASSERT_TRUE(db_.CommitTrans().ok());
      saved.pop_back();
    } else if (op < 96 && !saved.empty()) {
      ASSERT_TRUE(db_.Rollback().ok());
      rows = saved.back();
      saved.pop_back();
    } else if (saved.empty()) {
      // Another connection appends to the same meter between transactions.
      release();
      auto rs2 = other->OpenRecordset("M");
      ASSERT_TRUE(rs2.ok());
      ASSERT_TRUE(rs2->AddNew().ok());
      ASSERT_TRUE(rs2->SetField("Id", id).ok() && rs2->SetField("Data", date(next[id])).ok() &&
                  rs2->SetField("Valor", -step).ok());
      ASSERT_TRUE(rs2->Update().ok());
      rows[{id, next[id]++}] = -step;
    }
  }
  while (!saved.empty()) {
    ASSERT_TRUE(db_.CommitTrans().ok());
    saved.pop_back();
  }
  std::map<Key, int> stored;
  ASSERT_TRUE(a->MoveFirst().ok());
  while (!a->Eof()) {
    stored[{static_cast<int>(a->Field("Id")->AsInt64()),
            static_cast<int>(std::lround((a->Field("Data")->AsDouble() - 40000.0) * 96))}] =
        static_cast<int>(a->Field("Valor")->AsInt64());
    ASSERT_TRUE(a->MoveNext().ok());
  }
  EXPECT_EQ(stored, rows);
}

// Seeks after rows appended in a transaction still find a row that a rollback
// brought back, one another connection added, and a key moved by an edit.
TEST_F(DaoRecordsetTest, SeeksPastAppendedRowsSeeRowsFromElsewhere) {
  Make("T", {{"K", DaoType::Long}, {"V", DaoType::Long}});
  auto rs = db_.OpenRecordset("T");
  ASSERT_TRUE(rs.ok());
  const auto upsert = [&](int k) {
    ASSERT_TRUE(rs->Seek(DaoSeek::Equal, {k}).ok());
    ASSERT_TRUE((rs->NoMatch() ? rs->AddNew() : rs->Edit()).ok());
    ASSERT_TRUE(rs->SetField("K", k).ok() && rs->SetField("V", k).ok());
    ASSERT_TRUE(rs->Update().ok());
  };
  const auto found = [&](int k) {
    EXPECT_TRUE(rs->Seek(DaoSeek::Equal, {k}).ok());
    return !rs->NoMatch();
  };
  for (int k : {10, 20, 30}) upsert(k);
  // The last row deleted and lower keys appended, then all of it undone.
  ASSERT_TRUE(db_.BeginTrans().ok());
  ASSERT_TRUE(db_.BeginTrans().ok());
  ASSERT_TRUE(found(30));
  ASSERT_TRUE(rs->Delete().ok());
  for (int k : {25, 26, 27}) upsert(k);
  ASSERT_TRUE(db_.Rollback().ok());
  EXPECT_TRUE(found(30));
  EXPECT_FALSE(found(26));
  // A key edited beyond the appended ones.
  for (int k : {31, 32, 33}) upsert(k);
  ASSERT_TRUE(found(31));
  ASSERT_TRUE(rs->Edit().ok() && rs->SetField("K", 90).ok() && rs->Update().ok());
  EXPECT_TRUE(found(90));
  EXPECT_FALSE(found(31));
  ASSERT_TRUE(db_.CommitTrans().ok());
  // Rows appended outside a transaction, then one from another connection.
  for (int k : {91, 92, 93}) upsert(k);
  {
    auto other = DaoDatabase::Open((dir_ / "t.mdb").string());
    ASSERT_TRUE(other.ok());
    auto rs2 = other->OpenRecordset("T");
    ASSERT_TRUE(rs2.ok());
    ASSERT_TRUE(rs2->AddNew().ok() && rs2->SetField("K", 100).ok() && rs2->Update().ok());
  }
  EXPECT_TRUE(found(100));
}

TEST_F(DaoRecordsetTest, ClosedDatabaseInvalidatesRecordsets) {
  Make("T", {{"K", DaoType::Long}});
  auto rs = db_.OpenRecordset("T");
  Add(*rs, {{"K", 1}});
  db_.Close();
  EXPECT_EQ(rs->MoveFirst().number(), kDaoErrObjectClosed);
  EXPECT_EQ(rs->Field(0).status().number(), kDaoErrObjectClosed);
}

// PutRow against the calls it stands for, on twin tables: the same statuses,
// positions, edit buffers and rows, in and out of a transaction (where seeks
// past the last key are answered without a query).
TEST_F(DaoRecordsetTest, PutRowDoesWhatSeekEditAddNewSetFieldAndUpdateDo) {
  auto other = DaoDatabase::Create((dir_ / "u.mdb").string());
  ASSERT_TRUE(other.ok());
  DaoFieldDef withDefault("B", DaoType::Long);
  withDefault.defaultValue = 7;
  DaoTableDef def;
  def.name = "T";
  def.fields = {{"K", DaoType::Long}, {"A", DaoType::Text, 3}, withDefault, {"C", DaoType::Double}};
  ASSERT_TRUE(db_.CreateTable(def).ok());
  ASSERT_TRUE(other->CreateTable(def).ok());
  enum { K, A, B, C };
  struct Case {
    std::vector<int> fields;
    std::vector<DaoValue> values;
  };
  const std::vector<Case> cases = {
      {{K, A, B, C}, {10, "a", 1, 1.5}},                 // appended
      {{K, A, C}, {20, "b", 2.5}},                       // appended, B at its default
      {{K, A}, {15, "c"}},                               // between rows
      {{K, B}, {10, 99}},                                // replaced, A and C kept
      {{A, K, C}, {"long", 30, 1.0}},                    // refused before the key is set
      {{K, C, A}, {31, 2.0, "long"}},                    // refused after two fields
      {{K, A}, {"x", "d"}},                              // a key the field cannot take
      {{K, K, A}, {40, 41, "e"}},                        // the last value of a field wins
      {{K, A}, {20.4, "f"}},                             // the key converted finds row 20
      {{K, 7}, {50, 1}},                                 // no such field
      {{K, A, C}, {60, DaoValue::Null(), 3.0}},          // Null text is allowed
      {{K, B}, {61, DaoValue::Null()}},                  // Null in a required field
      {{K, A}, {5, "g"}},                                // before every row
      {{K, A, B, C}, {80, "h", 2, 0.5}},                 // a whole row appended
      {{K, A, B, C}, {81, "long", 3, 1.5}},              // a whole row refused after its key
      {{K, A, B, C}, {82, "i", DaoValue::Null(), 2.5}},  // a whole row with Null in a required field
      {{K, A, B, C}, {"y", "j", 4, 3.5}},                // a whole row whose key the field cannot take
      {{K, A, B, C}, {83, "k", 5.4, 4}},                 // a whole row appended, its numbers converted
      {{K, A, B, C}, {80, "l", 6, 5.5}},                 // a whole row replacing one
      {{K, A, B, C}, {1, "m", 7, 6.5}},                  // a whole row before every row
  };
  const auto reference = [](DaoRecordset& rs, const Case& c) {
    DaoValue key;
    for (std::size_t j = 0; j < c.fields.size(); ++j)
      if (c.fields[j] == 0) key = c.values[j];
    if (DaoStatus s = rs.Seek(DaoSeek::Equal, {key}); !s) return s;
    if (DaoStatus s = rs.NoMatch() ? rs.AddNew() : rs.Edit(); !s) return s;
    for (std::size_t j = 0; j < c.fields.size(); ++j)
      if (DaoStatus s = rs.SetField(c.fields[j], c.values[j]); !s) return s;
    return rs.Update();
  };
  const auto put = [](DaoRecordset& rs, const Case& c) {
    switch (c.fields.size()) {
      case 2: return rs.PutRow({c.fields[0], c.fields[1]}, {c.values[0], c.values[1]});
      case 3: return rs.PutRow({c.fields[0], c.fields[1], c.fields[2]}, {c.values[0], c.values[1], c.values[2]});
      default:
        return rs.PutRow({c.fields[0], c.fields[1], c.fields[2], c.fields[3]},
                         {c.values[0], c.values[1], c.values[2], c.values[3]});
    }
  };
  const auto state = [](const DaoRecordset& rs) {
    std::vector<DaoValue> s = {rs.NoMatch(), rs.Eof(), rs.Bof(), static_cast<int>(rs.EditMode())};
    for (int i = 0; i < rs.FieldCount(); ++i) s.push_back(rs.FieldOrNull(i));
    return s;
  };
  const auto rows = [](DaoRecordset& rs) {
    std::vector<std::vector<DaoValue>> out;
    EXPECT_TRUE(rs.MoveFirst().ok());
    while (!rs.Eof()) {
      out.push_back({rs.FieldOrNull(0), rs.FieldOrNull(1), rs.FieldOrNull(2), rs.FieldOrNull(3)});
      if (!rs.MoveNext().ok()) break;
    }
    return out;
  };
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "row by row");
    if (inTransaction) {
      ASSERT_TRUE(db_.BeginTrans().ok());
      ASSERT_TRUE(other->BeginTrans().ok());
    }
    auto mine = db_.OpenRecordset("T");
    auto theirs = other->OpenRecordset("T");
    ASSERT_TRUE(mine.ok() && theirs.ok());
    for (std::size_t k = 0; k < cases.size(); ++k) {
      SCOPED_TRACE("case " + std::to_string(k));
      Case c = cases[k];
      if (inTransaction && c.fields[0] == K && c.values[0].kind() == DaoValue::Kind::Integer)
        c.values[0] = c.values[0].AsInt64() + 100;  // new keys again, appended past the first run's
      const DaoStatus got = put(*mine, c);
      const DaoStatus want = reference(*theirs, c);
      EXPECT_EQ(got.number(), want.number()) << got.description() << " / " << want.description();
      EXPECT_EQ(state(*mine), state(*theirs));
    }
    EXPECT_EQ(rows(*mine), rows(*theirs));
    if (inTransaction) {
      ASSERT_TRUE(db_.CommitTrans().ok());
      ASSERT_TRUE(other->CommitTrans().ok());
    }
  }
  // What the calls could not say: a key field missing, fields and values apart.
  auto rs = db_.OpenRecordset("T");
  EXPECT_EQ(rs->PutRow({A}, {"h"}).number(), kDaoErrInvalidArgument);
  EXPECT_EQ(rs->PutRow({K, A}, {70}).number(), kDaoErrInvalidArgument);
  ASSERT_TRUE(rs->Seek(DaoSeek::Equal, {70}).ok());
  EXPECT_TRUE(rs->NoMatch());
}

}  // namespace
}  // namespace vexor
