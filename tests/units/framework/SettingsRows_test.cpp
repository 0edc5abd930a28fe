// Row writing of a device's numbers: a value the field cannot hold goes in as
// the field's empty form and the rest of the row is kept.
#include "units/framework/SettingsRows.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "support/TempDir.h"

namespace vexor {
namespace {

TEST(RowWriter, AReadingThatIsNoNumberGoesInAsTheFieldsEmptyForm) {
  test::TempDir dir;
  auto db = DaoDatabase::Create((dir.path() / "r.mdb").string());
  ASSERT_TRUE(db.ok()) << db.status().description();
  DaoFieldDef optional("O", DaoType::Single);
  optional.required = false;
  optional.defaultValue = DaoValue();
  DaoFieldDef five("F", DaoType::Double);
  five.defaultValue = DaoValue(5.0);
  DaoTableDef def;
  def.name = "T";
  def.fields = {{"K", DaoType::Long}, {"S", DaoType::Single}, optional, five};
  def.keyFieldCount = 1;
  ASSERT_TRUE(db->CreateTable(def).ok());

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    bool taken;
    double s;                 // "S": required Single, default 0
    std::optional<double> o;  // "O": Single that may hold no value
    double f;                 // "F": required Double, default 5
  } cases[] = {
      {1.5, true, 1.5, 1.5, 1.5},
      {nan, false, 0, std::nullopt, 5},
      {-inf, false, 0, std::nullopt, 5},
      // Beyond a single, but a double holds it.
      {1e39, false, 0, std::nullopt, 1e39},
      {static_cast<double>(FLT_MAX), true, static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX),
       static_cast<double>(FLT_MAX)},
  };
  auto rs = db->OpenRecordset("T");
  ASSERT_TRUE(rs);
  int key = 0;
  for (const Case& c : cases) {
    ASSERT_TRUE(rs->AddNew().ok());
    RowWriter w(*rs);
    w.Set("K", DaoValue(++key));
    EXPECT_EQ(w.SetReading("S", c.value), c.taken) << c.value;
    EXPECT_EQ(w.SetReading("O", c.value), c.taken) << c.value;
    (void)w.SetReading("F", c.value);
    ASSERT_TRUE(w.status().ok()) << w.status().description();
    ASSERT_TRUE(rs->Update().ok()) << c.value;
    ASSERT_TRUE(rs->Seek(DaoSeek::Equal, {DaoValue(key)}).ok());
    EXPECT_EQ(rs->Field("S")->AsDouble(), c.s) << c.value;
    EXPECT_EQ(rs->Field("O")->IsNull(), !c.o) << c.value;
    if (c.o) {
      EXPECT_EQ(rs->Field("O")->AsDouble(), *c.o) << c.value;
    }
    EXPECT_EQ(rs->Field("F")->AsDouble(), c.f) << c.value;
  }
}

}  // namespace
}  // namespace vexor
