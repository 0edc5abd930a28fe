// Interruptions from the unit database's "Interrupções" table.
#include "units/vexor/simulation/SimulationFaults.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"

namespace vexor {
namespace {

struct Item {
  double start = 0;
  double end = 0;
  double duration = 0;
};

constexpr double kHalfSecond = 0.5 / 86400;

// Rows come from devices and the server: an end before its start lasted nothing.
double Duration(double start, double end) { return end > start ? end - start : 0; }

// Durations are differences of day serials: equal spans compare equal at whole seconds.
std::int64_t Seconds(double days) { return std::llround(days * 86400); }

SimulationInt Record(const std::vector<Item>& items) {
  SimulationInt r;
  r.Count = static_cast<std::int32_t>(items.size());
  r.Starts.reserve(items.size() + 1);
  r.Ends.reserve(items.size() + 1);
  r.Durations.reserve(items.size() + 1);
  std::size_t longest = 0;
  for (const Item& i : items) {
    r.Starts.push_back(i.start);
    r.Ends.push_back(i.end);
    r.Durations.push_back(i.duration);
    if (Seconds(r.Durations[longest]) < Seconds(i.duration)) longest = r.Durations.size() - 1;
    r.TotalDuration += i.duration;
  }
  r.Starts[0] = r.Starts[longest];
  r.Ends[0] = r.Ends[longest];
  r.Durations[0] = r.Durations[longest];
  return r;
}

DaoStatus ReadOwn(const SimulationUnit& unit, double StartDate, double EndDate, std::vector<Item>& items) {
  auto db = DaoDatabase::Open(unit.SimulationDatabase(), DaoOpenOptions{false, true});
  if (!db) return db.status();
  auto opened = db->OpenRecordset("Interrupções");
  if (!opened) return opened.status();
  DaoRecordset* rs = &*opened;
  if (DaoStatus st = rs->SetIndex("primarykey"); !st) return st;
  // Stamps are whole seconds: compare at half a second so that a stamp equal
  // to a bound stays on its side whatever the rounding of the bound.
  if (DaoStatus st = rs->Seek(DaoSeek::Greater, {DaoValue(StartDate - kHalfInterval + kHalfSecond)}); !st) return st;
  if (rs->NoMatch()) return DaoStatus::Ok();
  const int startField = rs->FieldIndex("Início");
  const int endField = rs->FieldIndex("Término");
  const double last = EndDate + kHalfIntervalLess1s + kHalfSecond;
  while (!rs->Eof()) {
    auto start = rs->Field(startField);
    if (!start) return start.status();
    if (start->AsDate() > last) break;
    auto end = rs->Field(endField);
    if (!end) return end.status();
    items.push_back(Item{start->AsDate(), end->AsDate(), Duration(start->AsDate(), end->AsDate())});
    if (DaoStatus st = rs->MoveNext(); !st) return st;
  }
  return DaoStatus::Ok();
}

}  // namespace

DaoStatus SimulationGetFaults(const SimulationUnit& unit, double StartDate, double EndDate,
                              std::vector<SimulationInt>& IntArrayPtr) {
  std::vector<Item> items;
  if (!unit.SimulationIsVirtual()) {
    if (DaoStatus st = ReadOwn(unit, StartDate, EndDate, items); !st) return st;
    IntArrayPtr.assign(1, Record(items));
    return DaoStatus::Ok();
  }
  const std::vector<SimulationMember> members = unit.SimulationMembers();
  if (members.empty()) {
    IntArrayPtr.clear();
    return DaoStatus::Ok();
  }
  for (const SimulationMember& m : members) {
    std::vector<SimulationInt> own;
    if (DaoStatus st = SimulationGetFaults(*m.Unit, StartDate, EndDate, own); !st) return st;
    for (const SimulationInt& r : own)
      for (std::size_t i = 1; i < r.Starts.size(); ++i) items.push_back(Item{r.Starts[i], r.Ends[i], r.Durations[i]});
  }
  // Ascending start, the shorter first; members may bring any number of rows.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    const std::int64_t sa = SerialToSeconds(a.start), sb = SerialToSeconds(b.start);
    return sa != sb ? sa < sb : Seconds(a.duration) < Seconds(b.duration);
  });
  IntArrayPtr.assign(1, Record(items));
  return DaoStatus::Ok();
}

}  // namespace vexor
