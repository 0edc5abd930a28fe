/*
 * Fills small unit databases for the simulation to read. Records are packed as date bytes followed
 * by octets, grouped by day or month, and handed to the store's writers one group at a time, while
 * settings rows go straight into their table. SimulationDb holds only the path, so each call opens
 * the file anew and the file must already have been created. Failures are reported to the running
 * test, not returned.
 */
#include "simulation_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

#include "common/CoerceBytes.h"
#include "common/TaggedTexts.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "support/CommandOutput.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modSyncMarks.h"
#include "units/vexor/VexorMemMass.h"
#include "units/vexor/modUnit_Vexor.h"

namespace vexor::test {

// Counts are split low byte first: 1234 gives 210 then 4, as 4 * 256 + 210. Both must fit in 16
// bits, since AddIntervals later keeps one byte of each octet.
IntervalOctets PulseOctets(std::int32_t active, std::int32_t reactive, std::int32_t octet2, std::int32_t octet3) {
  return {0, octet2, octet3, active & 255, active >> 8, reactive & 255, reactive >> 8, 0, 0};
}

std::vector<IntervalRow> QuarterHourRows(double first, double last, const IntervalOctets& octets) {
  std::vector<IntervalRow> rows;
  // Rounding absorbs the error of fractions of a day. Both ends are included, so a whole day gives
  // n = 96 and 97 rows. Each date is worked out from first, so errors do not build up.
  const auto n = static_cast<std::int64_t>(std::llround((last - first) * 96));
  for (std::int64_t k = 0; k <= n; ++k) rows.push_back({first + static_cast<double>(k) / 96.0, octets});
  return rows;
}

SimulationDb::SimulationDb(std::string path, bool virtualUnit) : path_(std::move(path)) {
  EXPECT_TRUE(DatabaseCreate(path_, GetVexorDatabaseSchema(virtualUnit)).ok());
}

void SimulationDb::AddIntervals(std::int32_t meter, const std::vector<IntervalRow>& rows) {
  // The store is given one day per call, so rows are gathered by day first; within a day they keep
  // the order given.
  std::map<std::int32_t, ByteString> days;
  for (const IntervalRow& r : rows) {
    ByteString& packed = days[SyncDayNumber(r.Date)];
    packed += CoerceDateTimeToBytes(r.Date);
    for (std::int32_t o : r.Octets) packed.push_back(static_cast<char>(o));
  }
  auto db = DaoDatabase::Open(path_);
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(db->BeginTrans().ok());
  {
    // The inner block releases both recordsets before the commit. A failed ASSERT returns at once,
    // so CommitTrans is not reached.
    auto data = db->OpenRecordset(VexorMeasurementsTable(meter));
    auto marks = db->OpenRecordset(VexorDayMarksTable(meter));
    ASSERT_TRUE(data.ok() && marks.ok());
    for (const auto& [day, packed] : days) ASSERT_TRUE(StoreMeasurementsDay(*data, *marks, packed).ok());
  }
  ASSERT_TRUE(db->CommitTrans().ok());
}

void SimulationDb::AddInterruption(double start, double end, double ssuDate,
                                   const std::array<std::int32_t, 6>& ssuOctets) {
  ByteString packed = CoerceDateTimeToBytes(start) + CoerceDateTimeToBytes(end) + CoerceDateTimeToBytes(ssuDate);
  for (std::int32_t o : ssuOctets) packed.push_back(static_cast<char>(o));
  auto db = DaoDatabase::Open(path_);
  ASSERT_TRUE(db.ok());
  auto data = db->OpenRecordset("Interrupções");
  auto marks = db->OpenRecordset("Interrupções - sincronismos");
  ASSERT_TRUE(data.ok() && marks.ok());
  ASSERT_TRUE(StoreInterruptionsMonth(*data, *marks, packed).ok());
}

void SimulationDb::AddInterruptions(const std::vector<std::array<double, 2>>& spans) {
  std::map<std::int32_t, ByteString> months;
  for (const auto& [start, end] : spans) {
    // Filed under the month of its start, even when it ends in the next one.
    ByteString& packed = months[SyncMonthNumber(start)];
    // A zero date and six zero bytes stand where AddInterruption puts the SSU, so both make
    // records of the same length.
    packed += CoerceDateTimeToBytes(start) + CoerceDateTimeToBytes(end) + CoerceDateTimeToBytes(0);
    packed += ByteString(6, '\0');
  }
  auto db = DaoDatabase::Open(path_);
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(db->BeginTrans().ok());
  {
    auto data = db->OpenRecordset("Interrupções");
    auto marks = db->OpenRecordset("Interrupções - sincronismos");
    ASSERT_TRUE(data.ok() && marks.ok());
    for (const auto& [month, packed] : months) ASSERT_TRUE(StoreInterruptionsMonth(*data, *marks, packed).ok());
  }
  ASSERT_TRUE(db->CommitTrans().ok());
}

void SimulationDb::AddSettings(std::int32_t meter, double date, const std::string& text) {
  auto db = DaoDatabase::Open(path_);
  ASSERT_TRUE(db.ok());
  auto rs = db->OpenRecordset(meter == 0 ? std::string("Simulações")
                                         : "Medidor " + std::to_string(meter) + " - configurações");
  ASSERT_TRUE(rs.ok());
  ASSERT_TRUE(rs->AddNew().ok());
  ASSERT_TRUE(rs->SetField("Data", date).ok());
  ASSERT_TRUE(rs->SetField("Configurações", text).ok());
  ASSERT_TRUE(rs->SetField("Sincronismo", 0).ok());
  ASSERT_TRUE(rs->Update().ok());
}

std::string SettingsText(const std::vector<std::pair<std::string, std::string>>& tags) {
  std::string text;
  for (const auto& [name, value] : tags) {
    auto tag = MakeTag(name, value);
    EXPECT_TRUE(tag.has_value()) << name;
    // A tag that cannot be made fails the test but leaves only its line break, so the tags after
    // it are still written.
    text += tag.value_or("") + "\r\n";
  }
  return text;
}

std::string PythonSqlite(const std::string& databasePath, const std::string& script) {
  const std::string scriptPath = databasePath + ".py";
  {
    // Closed at the end of the block, so the script is fully written before python3 reads it. The
    // script finds the open database as con and must commit its own changes.
    std::ofstream f(scriptPath);
    f << "import sqlite3, sys\ncon = sqlite3.connect(sys.argv[1])\n" << script;
  }
  const std::string command = "/usr/bin/python3 '" + scriptPath + "' '" + databasePath + "'";
  return test::RunCommand(command).Text;
}

}  // namespace vexor::test
