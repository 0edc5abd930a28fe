// Decoded memory and newest intervals written into real unit databases; the
// marks checked against the framework's own rebuild.
#include "units/vexor/channels/ChannelsStorage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "support/TempDir.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/modDatabase.h"
#include "units/vexor/modUnit_Vexor_HX.h"
#include "units/vexor/modUnit_Vexor_HY.h"

namespace vexor {
namespace {

double StorageAt(int y, int mo, int d, int h = 0, int mi = 0) { return DateTimeSerial(y, mo, d, h, mi, 0); }

using Row = std::vector<std::int64_t>;

class ChannelsStorageTest : public ::testing::Test {
 protected:
  std::string Create(bool flow) {
    const std::string path = (dir.path() / (flow ? "hx.mdb" : "hy.mdb")).string();
    EXPECT_TRUE(DatabaseCreate(path, flow ? GetVexorHXDatabaseSchema() : GetVexorHYDatabaseSchema()).ok());
    return path;
  }
  // Every row of a table: the key in seconds, then the other fields.
  static std::map<std::int64_t, Row> Rows(const std::string& path, const std::string& table) {
    std::map<std::int64_t, Row> out;
    auto db = DaoDatabase::Open(path);
    EXPECT_TRUE(db);
    auto rs = db->OpenRecordset(table);
    EXPECT_TRUE(rs);
    for (; !rs->Eof(); (void)rs->MoveNext()) {
      Row row;
      for (int f = 1; f < rs->FieldCount(); ++f) {
        const DaoValue v = *rs->Field(f);
        row.push_back(v.kind() == DaoValue::Kind::Real ? SerialToSeconds(v.AsDouble()) : v.AsInt64());
      }
      const DaoValue key = *rs->Field(0);
      out[key.kind() == DaoValue::Kind::Real ? SerialToSeconds(key.AsDouble()) : key.AsInt64()] = row;
    }
    return out;
  }
  // The marks as the framework's rebuild computes them on a copy.
  void ExpectMarksAsRebuilt(const std::string& path, bool flow) {
    const std::string copy = path + ".copy";
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(DatabaseSynchronize(copy, flow ? GetVexorHXDatabaseSchema() : GetVexorHYDatabaseSchema()).ok());
    for (const char* table : {"Medições - sincronismos", "Interrupções - sincronismos"})
      EXPECT_EQ(Rows(path, table), Rows(copy, table)) << table;
  }
  static std::int64_t Sec(double d) { return SerialToSeconds(d); }

  test::TempDir dir;
};

TEST_F(ChannelsStorageTest, FlowStoreCarriesTotalsForward) {
  const std::string path = Create(true);
  // An older row with every total; one field of it changes alone.
  ASSERT_TRUE(FlowStoreLastRecord(path, StorageAt(2021, 3, 5, 0, 15), {10, 1, 20, 2, 30, 3, 0, 0}));
  FlowImageDecoded d;
  d.Measurements = {{StorageAt(2021, 3, 5, 0, 15), 3, 7},   // "Tot- 2" of the existing row
                    {StorageAt(2021, 3, 5, 0, 30), 0, 11},  // a new row: only "Tot+ 1"
                    {StorageAt(2021, 3, 5, 0, 45), 2, 25}};
  // March to April; and one at 00:05 of 1 April, inside March's window
  // (a month runs from 00:07:30 of its first day, as the days do).
  d.Interruptions = {{StorageAt(2021, 3, 31, 23), StorageAt(2021, 4, 1, 2)},
                     {DateTimeSerial(2021, 4, 1, 0, 5, 0), DateTimeSerial(2021, 4, 1, 0, 6, 0)}};
  auto r = FlowMemMassStore(path, d, {0, 0, 0, 0, 0, 0, 500, 600});
  ASSERT_TRUE(r) << r.status().description();
  const auto rows = Rows(path, "Medições");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows.at(Sec(StorageAt(2021, 3, 5, 0, 15))), (Row{10, 1, 20, 7, 30, 3, 500, 600}));
  EXPECT_EQ(rows.at(Sec(StorageAt(2021, 3, 5, 0, 30))), (Row{11, 1, 20, 7, 30, 3, 500, 600}));
  EXPECT_EQ(rows.at(Sec(StorageAt(2021, 3, 5, 0, 45))), (Row{11, 1, 25, 7, 30, 3, 500, 600}));
  EXPECT_TRUE(SameSecond(r->Range[0], StorageAt(2021, 3, 5, 0, 15)));
  EXPECT_TRUE(SameSecond(r->Range[1], StorageAt(2021, 4, 1, 2)));
  EXPECT_TRUE(SameSecond(r->Stored[1], StorageAt(2021, 3, 5, 0, 45)));
  // Both count for March only.
  const auto months = Rows(path, "Interrupções - sincronismos");
  ASSERT_EQ(months.size(), 1u);
  EXPECT_EQ(months.begin()->first, 21 * 12 + 2);
  ExpectMarksAsRebuilt(path, true);
}

TEST_F(ChannelsStorageTest, FlowCarryStartsAtTheFirstValue) {
  const std::string path = Create(true);
  // The row before the oldest day written, on the day before: the walk
  // starts there and changes it, so that day's mark changes too.
  ASSERT_TRUE(FlowStoreLastRecord(path, StorageAt(2021, 3, 4, 23, 45), {0, 0, 0, 0, 0, 0, 0, 0}));
  FlowImageDecoded d;
  d.Measurements = {
      {StorageAt(2021, 3, 5, 1), 1, 0}, {StorageAt(2021, 3, 5, 1, 15), 0, 4}, {StorageAt(2021, 3, 5, 1, 30), 1, 6}};
  ASSERT_TRUE(FlowMemMassStore(path, d, {9, 9, 9, 9, 9, 9, 9, 9}));
  const auto rows = Rows(path, "Medições");
  // "Tot+ 1" holds 0 before its first value; the other untouched totals take
  // the newest-record total in every row.
  EXPECT_EQ(rows.at(Sec(StorageAt(2021, 3, 4, 23, 45))), (Row{0, 0, 9, 9, 9, 9, 9, 9}));
  EXPECT_EQ(rows.at(Sec(StorageAt(2021, 3, 5, 1))), (Row{0, 0, 9, 9, 9, 9, 9, 9}));
  EXPECT_EQ(rows.at(Sec(StorageAt(2021, 3, 5, 1, 15))), (Row{4, 0, 9, 9, 9, 9, 9, 9}));
  EXPECT_EQ(rows.at(Sec(StorageAt(2021, 3, 5, 1, 30))), (Row{4, 6, 9, 9, 9, 9, 9, 9}));
  ExpectMarksAsRebuilt(path, true);
}

TEST_F(ChannelsStorageTest, FlowLastRecordAtMidnightMarksTheDayBefore) {
  const std::string path = Create(true);
  ASSERT_TRUE(FlowStoreLastRecord(path, StorageAt(2021, 3, 5), {1, 2, 3, 4, 5, 6, 7, 8}));
  auto r = FlowStoreLastRecord(path, StorageAt(2021, 3, 6), {1, 2, 3, 4, 5, 6, 7, 9});
  ASSERT_TRUE(r);
  EXPECT_TRUE(SameSecond(r->Range[0], DateTimeSerial(2021, 3, 5, 0, 7, 30)));
  EXPECT_TRUE(SameSecond(r->Range[1], DateTimeSerial(2021, 3, 6, 0, 7, 29)));
  EXPECT_TRUE(SameSecond(r->Stored[0], StorageAt(2021, 3, 5)));
  const auto days = Rows(path, "Medições - sincronismos");
  EXPECT_EQ(days.size(), 2u);  // 4 March (its midnight row) and 5 March
  ExpectMarksAsRebuilt(path, true);
}

TEST_F(ChannelsStorageTest, QuantitiesWorkedExample) {
  const std::string path = Create(false);
  QuantitiesImageDecoded d;
  d.Measurements = {{StorageAt(2021, 3, 5, 0, 15), 2, {300, 200, 400}},
                    {StorageAt(2021, 3, 5, 0, 30), 0, {-1, -1, -1}}};
  d.Interruptions = {{DateTimeSerial(2021, 6, 10, 8, 0, 0), DateTimeSerial(2021, 6, 10, 9, 30, 0)}};
  auto r = QuantitiesMemMassStore(path, d);
  ASSERT_TRUE(r);
  const auto rows = Rows(path, "Medições");
  EXPECT_EQ(rows.at(Sec(StorageAt(2021, 3, 5, 0, 15))), (Row{0, 0, 0, 0, 0, 0, 300, 200, 400, 0, 0, 0}));
  EXPECT_EQ(rows.at(Sec(StorageAt(2021, 3, 5, 0, 30))), (Row{-1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Rows(path, "Medições - sincronismos").begin()->first, 7734);
  EXPECT_EQ(Rows(path, "Interrupções - sincronismos").begin()->first, 257);
  ExpectMarksAsRebuilt(path, false);

  auto last = QuantitiesStoreCurrentRecord(path, StorageAt(2021, 3, 6), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -2});
  ASSERT_TRUE(last);
  EXPECT_TRUE(SameSecond(last->Range[0], DateTimeSerial(2021, 3, 5, 0, 7, 30)));
  EXPECT_TRUE(SameSecond(last->Stored[1], StorageAt(2021, 3, 6)));
  ExpectMarksAsRebuilt(path, false);
}

// Values of one stamp, in image order and mixed with other stamps, make one
// row each; a later value of the same field wins, stored row or new.
TEST_F(ChannelsStorageTest, ValuesOfOneStampMergeAndTheLaterWins) {
  const std::string flow = Create(true);
  ASSERT_TRUE(FlowStoreLastRecord(flow, StorageAt(2021, 3, 5, 0, 15), {1, 2, 3, 4, 5, 6, 7, 8}));
  FlowImageDecoded f;
  f.Measurements = {{StorageAt(2021, 3, 5, 0, 15), 0, 10}, {StorageAt(2021, 3, 5, 0, 30), 1, 20},
                    {StorageAt(2021, 3, 5, 0, 15), 0, 11}, {StorageAt(2021, 3, 5, 0, 30), 0, 21},
                    {StorageAt(2021, 3, 5, 0, 15), 4, 50}, {StorageAt(2021, 3, 5, 0, 30), 1, 22}};
  ASSERT_TRUE(FlowMemMassStore(flow, f, {}));
  const auto flowRows = Rows(flow, "Medições");
  ASSERT_EQ(flowRows.size(), 2u);
  EXPECT_EQ(flowRows.at(Sec(StorageAt(2021, 3, 5, 0, 15))), (Row{11, 2, 3, 4, 50, 6, 7, 8}));
  EXPECT_EQ(flowRows.at(Sec(StorageAt(2021, 3, 5, 0, 30))), (Row{21, 22, 3, 4, 50, 6, 7, 8}));
  ExpectMarksAsRebuilt(flow, true);

  const std::string quantities = Create(false);
  ASSERT_TRUE(
      QuantitiesStoreCurrentRecord(quantities, StorageAt(2021, 3, 5, 0, 15), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  QuantitiesImageDecoded q;
  q.Measurements = {{StorageAt(2021, 3, 5, 0, 15), 0, {30, 31, 32}},
                    {StorageAt(2021, 3, 5, 0, 30), 2, {40, 41, 42}},
                    {StorageAt(2021, 3, 5, 0, 15), 3, {50, 51, 52}},
                    {StorageAt(2021, 3, 5, 0, 15), 0, {60, 61, 62}}};
  ASSERT_TRUE(QuantitiesMemMassStore(quantities, q));
  const auto quantityRows = Rows(quantities, "Medições");
  ASSERT_EQ(quantityRows.size(), 2u);
  EXPECT_EQ(quantityRows.at(Sec(StorageAt(2021, 3, 5, 0, 15))), (Row{60, 61, 62, 4, 5, 6, 7, 8, 9, 50, 51, 52}));
  EXPECT_EQ(quantityRows.at(Sec(StorageAt(2021, 3, 5, 0, 30))), (Row{0, 0, 0, 0, 0, 0, 40, 41, 42, 0, 0, 0}));
  ExpectMarksAsRebuilt(quantities, false);
}

TEST_F(ChannelsStorageTest, AFailedStoreLeavesNothing) {
  const std::string path = Create(false);
  {
    auto db = DaoDatabase::Open(path);
    ASSERT_TRUE(db);
    // The rows go in; the mark that follows cannot be written.
    ASSERT_TRUE(db->DeleteField("Medições - sincronismos", "Sincronismo").ok());
  }
  QuantitiesImageDecoded d;
  d.Measurements = {{StorageAt(2021, 3, 5, 0, 15), 2, {300, 200, 400}}};
  EXPECT_FALSE(QuantitiesMemMassStore(path, d));
  EXPECT_TRUE(Rows(path, "Medições").empty());
}

}  // namespace
}  // namespace vexor
