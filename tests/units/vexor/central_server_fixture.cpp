/*
 * Plays the central server in memory: it takes a page name and the request's bytes, changes the
 * stores kept per client and builds the reply in wire format. Data picks a handler by page; batch
 * handlers take in current values and answer with sync and server records, while unit handlers run
 * one numbered operation on one client. Accepted uploads take their date from Stamp, which moves
 * the shared Clock, and batches report those dates back. Faults named in Fault are taken up by the
 * handlers they concern and bend the reply. Answer adds the echo and checksum around the data for
 * callers without an HTTP layer.
 */
#include "central_server_fixture.h"

#include <QProcess>
#include <algorithm>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/moduleCRC16.h"

namespace vexor::test {

namespace {

// The operation is byte 0, the five-byte Id starts at 17 and the data follows at 22. Pages with
// four-byte Ids use a head of 21 instead.
constexpr std::size_t kHead = 22;
constexpr std::size_t kDayRecord = 15;
// Three dates of six bytes and six bytes of values, as the outside-month row below is put
// together; a day record has one date and nine bytes.
constexpr std::size_t kMonthRecord = 24;
const double kEpoch = DateSerial(2000, 1, 1);

// Day 0 is 1 January 2000, so 1 June 2024 is day 8918. Earlier dates come out negative, which is
// why the list operations clamp at 0 before writing a word.
std::int32_t DayOf(double date) { return static_cast<std::int32_t>(DateOnly(date) - kEpoch); }
// Month 0 is January 2000; June 2024 is 24 * 12 + 6 - 1 = 293.
std::int32_t MonthOf(double date) {
  const DateParts p = SplitDate(date);
  return (p.year - 2000) * 12 + p.month - 1;
}
// Whole seconds serve as map keys, since two doubles for the same moment may differ in their last
// bits and would then miss each other.
std::int64_t KeyOf(double date) { return SerialToSeconds(date); }

}  // namespace

ByteString WireDate(double date) { return CoerceDateTimeToBytes(date); }

// High byte first: 8918 becomes 22 D6 in hexadecimal. Only the low 16 bits travel, so a value has
// to lie within 0 to 65535 to be read back unchanged.
ByteString WireWord(std::int32_t v) {
  ByteString s;
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
  s.push_back(static_cast<char>(v & 0xFF));
  return s;
}

// Positions here count from 0 while the coercion counts from 1, hence the added one.
std::optional<double> WireDateAt(const ByteString& s, std::size_t at) {
  return CoerceBytesToDateTime(s, static_cast<int>(at) + 1);
}

// Gives -1 when fewer than two bytes remain. The casts keep bytes from 0x80 up from being
// sign-extended. Batch handlers check for 19 bytes first, so the length word at 17 is present
// before it is turned into an unsigned size.
std::int32_t WireWordAt(const ByteString& s, std::size_t at) {
  if (at + 2 > s.size()) return -1;
  return (static_cast<unsigned char>(s[at]) << 8) | static_cast<unsigned char>(s[at + 1]);
}

namespace {

// The server keeps a meter's rows, each once by its date, filed by the day
// whose upload last carried them; an upload of a day replaces every row of
// that day's upload window (from just after its midnight to the end of its
// mark's window, windowSeconds past the next midnight less one second)
// wherever it was filed. A day is answered with the rows of its own window
// (from windowSeconds past its midnight to one second before the same time of
// the next day), wherever they were filed.
using FiledDays = std::map<std::int32_t, std::pair<ByteString, std::int32_t>>;

// Keeps whole rows whose leading date, in seconds, satisfies the predicate. A row with an
// unreadable date and a cut-off row at the end are left out, so faulty stored rows do not come
// back in a windowed answer.
template <class Keep>
ByteString RowsWhere(const ByteString& records, std::size_t rowSize, Keep keep) {
  ByteString rows;
  for (std::size_t at = 0; at + rowSize <= records.size(); at += rowSize) {
    const auto stamp = WireDateAt(records, at);
    if (stamp && keep(SerialToSeconds(*stamp))) rows += records.substr(at, rowSize);
  }
  return rows;
}

// The product is made in 64 bits because seconds pass the signed 32-bit range after some 24,855
// days.
std::int64_t MidnightSeconds(std::int32_t day) { return (static_cast<std::int64_t>(kEpoch) + day) * 86400; }

// The data is a day word, a mark word and then the rows. With a window of 450 seconds, an upload
// of day 100 clears rows from 00:00:01 of that day to 00:07:29 of day 101; a row at exactly
// midnight of day 100 belongs to the day before and stays under any other day.
void FileDayUpload(FiledDays& days, const ByteString& data, std::size_t rowSize, std::int32_t windowSeconds) {
  const std::int32_t day = WireWordAt(data, 0);
  const std::int64_t after = MidnightSeconds(day), upTo = after + 86400 + windowSeconds - 1;
  // Clearing has to come before the new rows are filed, or they would be removed with the old. A
  // day emptied this way keeps its entry and mark, so lists still name it.
  for (auto& entry : days)
    entry.second.first = RowsWhere(entry.second.first, rowSize, [&](std::int64_t s) { return s <= after || s > upTo; });
  days[day] = {data.substr(4), WireWordAt(data, 2)};
}

// With 450 seconds, day 100 answers from 00:07:30 to 00:07:29 of day 101, so a row at 00:05 goes
// with the day before. Rows come in the order of the days they are filed under, not sorted by
// date.
ByteString DayWindowRows(const FiledDays& days, std::int32_t day, std::size_t rowSize, std::int32_t windowSeconds) {
  const std::int64_t first = MidnightSeconds(day) + windowSeconds, last = first + 86400 - 1;
  ByteString rows;
  for (const auto& entry : days)
    rows += RowsWhere(entry.second.first, rowSize, [&](std::int64_t s) { return s >= first && s <= last; });
  return rows;
}

// A batch sync record: the two newest day marks (zeros for missing days), then the dates.
template <std::size_t N>
ByteString SyncRecordOf(const std::map<std::int32_t, std::pair<ByteString, std::int32_t>>& days,
                        const std::array<double, N>& dates) {
  ByteString s;
  // The map ascends by day, so walking it backwards meets the newest first. The record keeps its
  // length of 8 bytes plus 6 for each date however few days are held.
  auto day = days.rbegin();
  for (int i = 0; i < 2; ++i) {
    if (day == days.rend()) {
      s += WireWord(0) + WireWord(0);
      continue;
    }
    s += WireWord(day->first) + WireWord(day->second.second);
    ++day;
  }
  for (double d : dates) s += WireDate(d);
  return s;
}

}  // namespace

// The clock moves only when something is stamped, one second each time, so successive changes get
// different, rising dates and a run does not depend on the real time.
double CentralServer::Stamp() {
  Clock = AddSeconds(Clock, 1);
  return Clock;
}

// A hit uses up the name, so the place of a call matters: in a condition such as days &&
// TakeFault, a month's answer leaves the fault waiting for a day's.
bool CentralServer::TakeFault(const char* name) {
  // Several faults stand apart by commas; each is served by the answers it concerns.
  const std::string wanted = "," + Fault + ",";
  // The commas around both sides force whole names to match: list-odd is not found inside
  // days-list-odd.
  const std::size_t at = wanted.find("," + std::string(name) + ",");
  if (at == std::string::npos) return false;
  if (!FaultEveryTime) {
    // Taking short from "short,move-date" leaves ",move-date," and, without the outer commas,
    // "move-date". Taking the last name leaves a lone comma, which becomes an empty list.
    std::string rest = wanted.substr(0, at) + wanted.substr(at + std::string(name).size() + 1);
    Fault = rest.size() > 2 ? rest.substr(1, rest.size() - 2) : std::string();
  }
  ++FaultsServed;
  return true;
}

// Needs the sqlite3 program on the path. A run that cannot start or exceeds 30 seconds returns a
// sentence in place of the dump, so a comparison shows it; error output is not returned.
std::string SqliteDump(const std::string& path) {
  QProcess p;
  p.start("sqlite3", {QString::fromStdString(path), ".dump"});
  if (!p.waitForFinished(30000)) return "sqlite3 did not finish";
  return p.readAllStandardOutput().toStdString();
}

// The statistics word goes in front, high byte first, and is left out of the checksum, which
// covers the echo and the data only.
ByteString Envelope(const ByteString& echo, const ByteString& data, std::uint16_t statistics) {
  const ByteString rest = echo + data;
  return ByteString(1, static_cast<char>(statistics >> 8)) + static_cast<char>(statistics & 0xFF) + rest +
         Crc16ModbusString(rest);
}

// Only the end of the page name counts, so any folder may precede it. The slash belongs to the
// match and keeps names that merely end alike apart. An unknown page answers with no data, as does
// a request too short for its handler.
ByteString CentralServer::Data(const std::string& page, const ByteString& request) {
  if (page.ends_with("/Units_Vexor.asp")) return Batch(request);
  if (page.ends_with("/Unit_Vexor.asp")) return Unit(request);
  if (page.ends_with("/Units_Vexor_HX.asp")) return ChannelsBatch(request, true);
  if (page.ends_with("/Units_Vexor_HY.asp")) return ChannelsBatch(request, false);
  if (page.ends_with("/Unit_Vexor_HX.asp")) return ChannelsUnit(request, true);
  if (page.ends_with("/Unit_Vexor_HY.asp")) return ChannelsUnit(request, false);
  if (page.ends_with("/Units_ABB_M1M30.asp")) return MeterBatch(request);
  if (page.ends_with("/Unit_ABB_M1M30.asp")) return MeterUnit(request);
  // The other Modbus meters exchange the same records (their totals are opaque here).
  if (page.ends_with("/Units_ABB_IDM96.asp") || page.ends_with("/Units_Kron_MultK.asp")) return MeterBatch(request);
  if (page.ends_with("/Unit_ABB_IDM96.asp") || page.ends_with("/Unit_Kron_MultK.asp")) return MeterUnit(request);
  if (page.ends_with("/Units_Schneider_PM1200.asp") || page.ends_with("/Units_Schneider_PM2100.asp"))
    return MeterBatch(request);
  if (page.ends_with("/Unit_Schneider_PM1200.asp") || page.ends_with("/Unit_Schneider_PM2100.asp"))
    return MeterUnit(request);
  if (page.ends_with("/Units_Weg_MMW03.asp")) return MeterBatch(request);
  if (page.ends_with("/Unit_Weg_MMW03.asp")) return MeterUnit(request);
  // The E34A's records carry three totals.
  if (page.ends_with("/Units_LG_E34A.asp")) return MeterBatch(request, 40);
  // A row is a date and 12 bytes of totals, 18 in all. The batch record of 40 holds the Id and two
  // dates, each followed by 12 bytes.
  if (page.ends_with("/Unit_LG_E34A.asp")) return MeterUnit(request, 18);
  if (page.ends_with("/Units_Fidelio.asp")) return HotelBatch(request);
  if (page.ends_with("/Unit_Fidelio.asp")) return HotelUnit(request);
  if (page.ends_with("/Units_PM_ION.asp")) return IonBatch(request);
  if (page.ends_with("/Unit_PM_ION.asp")) return IonUnit(request);
  return {};
}

// Data runs before these faults are looked at, so an upload answered with an error, a wrong echo
// or a bad checksum has still been filed and stamped.
ByteString CentralServer::Answer(const std::string& page, const ByteString& request, std::size_t echo) {
  ByteString head = request.substr(0, echo);
  const ByteString data = Data(page, request);
  if (TakeFault("error")) return "Error! Unidade bloqueada.";
  // One bit of the echo's last byte flips before the checksum is made, so the checksum still
  // agrees and only the echo differs. An echo of a single byte is left as it is, although the
  // fault is used up.
  if (TakeFault("wrong-echo") && head.size() > 1) head[head.size() - 1] = static_cast<char>(head.back() ^ 1);
  ByteString out = Envelope(head, data);
  // Changed after the envelope is complete, so echo and data stay right and only the checksum
  // disagrees.
  if (TakeFault("bad-crc")) out.back() = static_cast<char>(out.back() ^ 0x55);
  return out;
}

// Stores the current values sent in, then splits the known clients in two: those the server feeds
// get a server record with values, the others only their sync record.
ByteString CentralServer::ChannelsBatch(const ByteString& request, bool flow) {
  // Code, installation (16), length of the local records, the records, Ids.
  if (request.size() < 19) return {};
  // Both sizes include the four-byte Id, leaving 112 or 68 bytes of current values.
  const std::size_t record = flow ? 116 : 72;
  const std::size_t local = static_cast<std::size_t>(WireWordAt(request, 17));
  std::vector<ByteString> fed;
  // Bounded by the announced length and by the bytes really there, so a record cut off at either
  // limit is not read.
  for (std::size_t at = 19; at + record <= 19 + local && at + record <= request.size(); at += record) {
    ChannelsClientStore& c = ChannelClients[request.substr(at, 4)];
    c.Current = request.substr(at + 4, record - 4);
    // The clock is read but not moved: taking in a batch does not count as a change to be dated.
    c.CurrentAt = Clock;
  }
  for (std::size_t at = 19 + local; at + 4 <= request.size(); at += 4) fed.push_back(request.substr(at, 4));
  for (const ByteString& id : ChannelWebFed)
    if (std::find(fed.begin(), fed.end(), id) == fed.end()) fed.push_back(id);
  const auto syncRecord = [&](const ChannelsClientStore& c) {
    // The two newest day marks, then the three dates.
    ByteString s;
    auto day = c.Days.rbegin();
    for (int i = 0; i < 2; ++i) {
      if (day != c.Days.rend()) {
        s += WireWord(day->first) + WireWord(day->second.second);
        ++day;
      } else {
        s += WireWord(0) + WireWord(0);
      }
    }
    for (double d : c.Dates) s += WireDate(d);
    return s;
  };
  ByteString syncs, servers;
  for (const auto& [id, c] : ChannelClients)
    if (std::find(fed.begin(), fed.end(), id) == fed.end()) syncs += id + syncRecord(c);
  // Looking up a fed Id creates its store if the server has not met it, so an unknown unit still
  // gets a full record, with blank values and the day marks at zero.
  for (const ByteString& id : fed) {
    ChannelsClientStore& c = ChannelClients[id];
    ByteString current = c.Current;
    if (current.size() != record - 4) {
      // Nothing read yet: dates of day 0 and zero values.
      current = WireDate(0) + ByteString(flow ? 68 : 32, '\0') + WireDate(0) + ByteString(flow ? 32 : 24, '\0');
    }
    servers += id + WireDate(c.CurrentAt) + current + syncRecord(c);
  }
  // The length of the sync part leads, because that is how the reader finds where the server
  // records begin.
  return WireWord(static_cast<std::int32_t>(syncs.size())) + syncs + servers;
}

// Operations 1 and 2 read and write the settings, 3 to 5 list, read and write days, and 6 to 8 do
// the same for months. Each one is logged before it runs, and naming an Id creates its store even
// for a read.
ByteString CentralServer::ChannelsUnit(const ByteString& request, bool flow) {
  constexpr std::size_t kChannelsHead = 21;
  if (request.size() < kChannelsHead) return {};
  const int state = static_cast<unsigned char>(request[0]);
  Operations.push_back(state);
  const ByteString id = request.substr(17, 4);
  const ByteString data = request.substr(kChannelsHead);
  ChannelsClientStore& c = ChannelClients[id];
  const std::size_t dayRecord = flow ? 38 : 30;
  switch (state) {
    case 1:
      if (TakeFault("settings")) return UnsafeGeneral;
      return c.Settings.value_or(ByteString());
    case 2:
      c.Settings = data;
      c.Dates[0] = Stamp();
      return WireDate(c.Dates[0]);
    case 3:
    case 6: {
      const double start = WireDateAt(data, 0).value_or(0);
      const bool days = state == 3;
      const auto& periods = days ? c.Days : c.Months;
      std::int32_t first = std::max(0, days ? DayOf(start) : MonthOf(start));
      // The list begins at the earlier of the asked period and the oldest one held: asked from day
      // 8918 while holding 8900, it starts at 8900. What is held is then listed whole, not cut at
      // the asked start.
      if (!periods.empty()) first = std::min(first, periods.begin()->first);
      ByteString out = WireWord(first);
      for (const auto& [period, p] : periods) out += WireWord(period) + WireWord(p.second);
      return out;
    }
    case 4:
    case 7: {
      const bool days = state == 4;
      const std::int32_t period = WireWordAt(data, 0);
      const auto& periods = days ? c.Days : c.Months;
      const auto it = periods.find(period);
      ByteString records = it != periods.end() ? it->second.first : ByteString();
      // A reference into the store, so a stamp taken below is kept and shows up in the next
      // batch's sync record; slot 1 dates the days and slot 2 the months.
      double& date = c.Dates[days ? 1 : 2];
      if (TakeFault("move-date")) date = Stamp();
      if (days && TakeFault("outside-day")) records += WireDate(kEpoch + period + 3) + ByteString(dayRecord - 6, '\1');
      // One byte less than a record, so the reply no longer divides into whole rows.
      if (days && TakeFault("short")) records += ByteString(dayRecord - 1, '\0');
      if (days && TakeFault("too-many")) {
        const ByteString one = WireDate(kEpoch + period + 0.5) + ByteString(dayRecord - 6, '\2');
        for (int i = 0; i < 10001; ++i) records += one;
      }
      return WireDate(date) + records;
    }
    case 5:
    case 8: {
      const bool days = state == 5;
      // The data is the period, its mark and then the records from byte 4. An upload replaces the
      // whole period, and the reply is the new date alone.
      const std::int32_t period = WireWordAt(data, 0);
      (days ? c.Days : c.Months)[period] = {data.substr(4), WireWordAt(data, 2)};
      double& date = c.Dates[days ? 1 : 2];
      date = Stamp();
      return WireDate(date);
    }
    default: return {};
  }
}

ByteString CentralServer::DateKeyedList(const DateKeyed& rows, const ByteString& data) {
  // The whole list, starting at the earlier of the asked start and the first row.
  double start = WireDateAt(data, 0).value_or(0);
  // An entry is a date and a mark, eight bytes. The leading date drops to the first row's when
  // that is older, so no listed row lies before it.
  if (!rows.empty()) start = std::min(start, SecondsToSerial(rows.begin()->first));
  ByteString out = WireDate(start);
  for (const auto& [key, row] : rows) out += WireDate(SecondsToSerial(key)) + WireWord(row.second);
  // Repeats the first date with mark 1, so one key appears twice.
  if (TakeFault("duplicate") && !rows.empty()) out += WireDate(SecondsToSerial(rows.begin()->first)) + WireWord(1);
  if (TakeFault("list-odd")) out += "x";
  // Month 17: 15 May 2026 10:00 if it rolled over.
  if (TakeFault("impossible-key")) out += ByteString("\x11\x0f\x19\x0a\x00\x00", 6) + WireWord(3);
  return out;
}

// The reply is the server's date, the key, the text's length, the text and its mark. A key that is
// not held keeps this shape, with length 0 and mark 0.
ByteString CentralServer::DateKeyedGet(const DateKeyed& rows, double serverDate, const ByteString& data) {
  std::int64_t key = KeyOf(WireDateAt(data, 0).value_or(0));
  const auto row = rows.find(key);
  const ByteString text = row != rows.end() ? row->second.first : ByteString();
  const std::int32_t mark = row != rows.end() ? row->second.second : 0;
  // Moved one day on after the lookup, so the right row's text returns under a key that was not
  // asked for.
  if (TakeFault("wrong-key")) key += 86400;
  return WireDate(serverDate) + WireDate(SecondsToSerial(key)) + WireWord(static_cast<std::int32_t>(text.size())) +
         text + WireWord(mark);
}

// Ten bytes are the least possible: date, length and mark around an empty text. Shorter data files
// nothing, though the callers stamp a new date all the same. With a text of 5 bytes, it spans
// bytes 8 to 12 and the mark stands at 13.
void CentralServer::DateKeyedPut(DateKeyed& rows, const ByteString& data) {
  if (data.size() < 10) return;
  const std::size_t length = static_cast<std::size_t>(WireWordAt(data, 6));
  rows[KeyOf(WireDateAt(data, 0).value_or(0))] = {data.substr(8, length), WireWordAt(data, 8 + length)};
}

// The data is a run of six-byte dates. Dates not held are passed over, and so is an incomplete one
// at the end.
void CentralServer::DateKeyedErase(DateKeyed& rows, const ByteString& data) {
  for (std::size_t at = 0; at + 6 <= data.size(); at += 6) rows.erase(KeyOf(WireDateAt(data, at).value_or(0)));
}

// The record size is the only difference between meters here. It covers the Id and two dates, 16
// bytes, and two equally long runs of values, so it has to be even.
ByteString CentralServer::MeterBatch(const ByteString& request, std::size_t kRecord) {
  // Code, installation (16), length of the local records, the records, Ids.
  if (request.size() < 19) return {};
  const std::size_t local = static_cast<std::size_t>(WireWordAt(request, 17));
  std::vector<ByteString> fed;
  for (std::size_t at = 19; at + kRecord <= 19 + local && at + kRecord <= request.size(); at += kRecord) {
    MeterClientStore& c = MeterClients[request.substr(at, 4)];
    c.Current = request.substr(at + 4, kRecord - 4);
    c.CurrentAt = Clock;
  }
  for (std::size_t at = 19 + local; at + 4 <= request.size(); at += 4) fed.push_back(request.substr(at, 4));
  for (const ByteString& id : MeterWebFed)
    if (std::find(fed.begin(), fed.end(), id) == fed.end()) fed.push_back(id);
  ByteString syncs, servers;
  for (const auto& [id, c] : MeterClients)
    if (std::find(fed.begin(), fed.end(), id) == fed.end()) syncs += id + SyncRecordOf(c.Days, c.Dates);
  for (const ByteString& id : fed) {
    MeterClientStore& c = MeterClients[id];
    ByteString current = c.Current;
    // For a record of 40, each run of zeros is (40 - 16) / 2 = 12 bytes, which with the two dates
    // gives the 36 expected after the Id.
    if (current.size() != kRecord - 4)
      current = WireDate(0) + ByteString((kRecord - 16) / 2, '\0') + WireDate(0) + ByteString((kRecord - 16) / 2, '\0');
    servers += id + WireDate(c.CurrentAt) + current + SyncRecordOf(c.Days, c.Dates);
  }
  return WireWord(static_cast<std::int32_t>(syncs.size())) + syncs + servers;
}

// The row size passed in hides the file's constant of the same name, which holds for the Vexor
// pages only.
ByteString CentralServer::MeterUnit(const ByteString& request, std::size_t kDayRecord) {
  constexpr std::size_t kMeterHead = 21;
  if (request.size() < kMeterHead) return {};
  const int state = static_cast<unsigned char>(request[0]);
  Operations.push_back(state);
  const ByteString id = request.substr(17, 4);
  const ByteString data = request.substr(kMeterHead);
  MeterClientStore& c = MeterClients[id];
  // Just over one mebibyte. It returns before the switch, so the operation is logged but an upload
  // sent with it is not filed.
  if (TakeFault("oversize")) return ByteString((1u << 20) + 10, 'x');
  // Replies that consist of a date alone pass through here, so reply-long can add one byte too
  // many to them.
  const auto dated = [&](double date) { return WireDate(date) + (TakeFault("reply-long") ? "x" : ""); };
  switch (state) {
    case 1:
      if (TakeFault("settings")) return UnsafeGeneral;
      return c.Settings.value_or(ByteString());
    case 2:
      c.Settings = data;
      c.Dates[0] = Stamp();
      return dated(c.Dates[0]);
    case 3: return DateKeyedList(c.Billings, data);
    case 4: {
      ByteString out = DateKeyedGet(c.Billings, c.Dates[1], data);
      if (TakeFault("billing-long")) out += "x";
      return out;
    }
    case 5:
      // Date, length, text, mark; the head alone for a billing the unit lacks.
      DateKeyedPut(c.Billings, data);
      c.Dates[1] = Stamp();
      return dated(c.Dates[1]);
    case 6:
      DateKeyedErase(c.Billings, data);
      c.Dates[1] = Stamp();
      return dated(c.Dates[1]);
    case 7: {
      const double start = WireDateAt(data, 0).value_or(0);
      std::int32_t first = std::max(0, DayOf(start));
      if (!c.Days.empty()) first = std::min(first, c.Days.begin()->first);
      ByteString out = WireWord(first);
      for (const auto& [day, d] : c.Days) out += WireWord(day) + WireWord(d.second);
      if (TakeFault("duplicate") && !c.Days.empty()) out += WireWord(c.Days.begin()->first) + WireWord(1);
      // The first name is also taken by the billing list, the second by this list alone. A hit on
      // the first leaves the second waiting.
      if (TakeFault("list-odd") || TakeFault("days-list-odd")) out += "x";
      return out;
    }
    case 8: {
      const std::int32_t day = WireWordAt(data, 0);
      // The 450 seconds have to equal those in case 9; otherwise uploads would clear and reads
      // would return rows by different day limits.
      ByteString records = DayWindowRows(c.Days, day, kDayRecord, 7 * 60 + 30);
      if (TakeFault("move-date")) c.Dates[2] = Stamp();
      if (TakeFault("outside-day")) records += WireDate(kEpoch + day + 3) + ByteString(kDayRecord - 6, '\1');
      if (TakeFault("century-day"))
        records += WireDate(DateSerial(1999, 12, 31) + 0.5) + ByteString(kDayRecord - 6, '\1');
      if (TakeFault("impossible-row"))
        records += ByteString("\x17\x02\x18\x00\x05\x00", 6) + ByteString(kDayRecord - 6, '\1');
      // Comes after the added rows and before the two faults below, so with several faults set it
      // wipes the former and leaves the latter.
      if (TakeFault("empty-day")) records.clear();
      if (TakeFault("short")) records += ByteString(kDayRecord - 1, '\0');
      if (TakeFault("too-many")) {
        const ByteString one = WireDate(kEpoch + day + 0.5) + ByteString(kDayRecord - 6, '\2');
        for (int i = 0; i < 10001; ++i) records += one;
      }
      return WireDate(c.Dates[2]) + records;
    }
    case 9: {
      FileDayUpload(c.Days, data, kDayRecord, 7 * 60 + 30);
      c.Dates[2] = Stamp();
      return dated(c.Dates[2]);
    }
    default: return {};
  }
}

// Records here are 35 bytes, a five-byte Id and 30 of values; otherwise the batch is laid out as
// for the other units, with five dates in its sync record.
ByteString CentralServer::Batch(const ByteString& request) {
  // Code, installation (16), length of the local records, the records, Ids.
  if (request.size() < 19) return {};
  const std::size_t local = static_cast<std::size_t>(WireWordAt(request, 17));
  std::vector<ByteString> polled, fed;
  for (std::size_t at = 19; at + 35 <= 19 + local && at + 35 <= request.size(); at += 35) {
    const ByteString id = request.substr(at, 5);
    CentralClientStore& c = Clients[id];
    c.Current = request.substr(at + 5, 30);
    c.CurrentAt = Clock;
    polled.push_back(id);
  }
  for (std::size_t at = 19 + local; at + 5 <= request.size(); at += 5) fed.push_back(request.substr(at, 5));
  // Named with a server record whatever the batch said of them.
  for (const ByteString& id : WebFed)
    if (std::find(fed.begin(), fed.end(), id) == fed.end()) fed.push_back(id);
  const auto syncRecord = [&](const CentralClientStore& c) {
    // The two newest day marks, then the five dates.
    ByteString s;
    auto day = c.Days.rbegin();
    for (int i = 0; i < 2; ++i) {
      if (day != c.Days.rend()) {
        s += WireWord(day->first) + WireWord(day->second.second);
        ++day;
      } else {
        s += WireWord(0) + WireWord(0);
      }
    }
    for (double d : c.Dates) s += WireDate(d);
    return s;
  };
  ByteString syncs, servers;
  // Every client it knows that is not fed by it gets its sync record.
  for (const auto& [id, c] : Clients)
    if (std::find(fed.begin(), fed.end(), id) == fed.end()) syncs += id + syncRecord(c);
  for (const ByteString& id : fed) {
    CentralClientStore& c = Clients[id];
    ByteString current = c.Current.size() == 30 ? c.Current : ByteString(30, '\0');
    // The blank values hold dates at 0 and 15. They are written as day 0 in wire form, since plain
    // zero bytes would not be the same as an encoded date.
    if (c.Current.size() != 30) current.replace(0, 6, WireDate(0)), current.replace(15, 6, WireDate(0));
    servers += id + WireDate(c.CurrentAt) + current + syncRecord(c);
  }
  return WireWord(static_cast<std::int32_t>(syncs.size())) + syncs + servers;
}

// Operations 1 and 2 handle the general data, 3 to 6 the settings by date, 7 to 10 the days and 11
// to 14 the months. Dates 0 to 3 belong to these four groups in that order, so a change to one
// does not move the others.
ByteString CentralServer::Unit(const ByteString& request) {
  if (request.size() < kHead) return {};
  const int op = static_cast<unsigned char>(request[0]);
  Operations.push_back(op);
  const ByteString id = request.substr(17, 5);
  const ByteString data = request.substr(kHead);
  CentralClientStore& c = Clients[id];
  if (TakeFault("oversize")) return ByteString((1u << 20) + 10, 'x');
  switch (op) {
    case 1:
      if (TakeFault("general")) return UnsafeGeneral;
      return c.General.value_or(ByteString());
    case 2:
      c.General = data;
      c.Dates[0] = Stamp();
      return WireDate(c.Dates[0]);
    case 3: return DateKeyedList(c.Settings, data);
    case 4: return DateKeyedGet(c.Settings, c.Dates[1], data);
    case 5:
      DateKeyedPut(c.Settings, data);
      c.Dates[1] = Stamp();
      return WireDate(c.Dates[1]);
    case 6:
      DateKeyedErase(c.Settings, data);
      c.Dates[1] = Stamp();
      return WireDate(c.Dates[1]);
    case 7:
    case 11: {
      const double start = WireDateAt(data, 0).value_or(0);
      const bool days = op == 7;
      const auto& periods = days ? c.Days : c.Months;
      std::int32_t first = std::max(0, days ? DayOf(start) : MonthOf(start));
      if (!periods.empty()) first = std::min(first, periods.begin()->first);
      ByteString out = WireWord(first);
      for (const auto& [period, p] : periods) out += WireWord(period) + WireWord(p.second);
      if (TakeFault("duplicate") && !periods.empty()) out += WireWord(periods.begin()->first) + WireWord(1);
      if (TakeFault("list-odd")) out += "x";
      return out;
    }
    case 8:
    case 12: {
      const bool days = op == 8;
      const std::int32_t period = WireWordAt(data, 0);
      const auto& periods = days ? c.Days : c.Months;
      const auto it = periods.find(period);
      // Returned just as uploaded, without the window across midnight that the meter and ION pages
      // apply; a period that is not held gives no records.
      ByteString records = it != periods.end() ? it->second.first : ByteString();
      double& date = c.Dates[days ? 2 : 3];
      if (TakeFault("move-date")) date = Stamp();
      const std::size_t size = days ? kDayRecord : kMonthRecord;
      if (days && TakeFault("outside-day")) records += WireDate(kEpoch + period + 3) + ByteString(9, '\1');
      // A row the server dates in 1998: its two-digit year reads 2098 here.
      if (days && TakeFault("century-day")) records += WireDate(DateSerial(1998, 5, 4) + 0.5) + ByteString(9, '\1');
      // Month 23 of 2024: 2 November 2025 00:05 if it rolled over.
      if (days && TakeFault("impossible-row"))
        records += ByteString("\x17\x02\x18\x00\x05\x00", 6) + ByteString(9, '\1');
      if (days && TakeFault("empty-day")) records.clear();
      // A hundred rows, 14 minutes apart, from 00:07:30 to 23:13:30: all lie inside the day and
      // differ in date, yet outnumber its 96 quarter hours.
      if (days && TakeFault("crowded-day"))
        for (int i = 0; i < 100; ++i)
          records += WireDate(kEpoch + period + (450 + 840.0 * i) / 86400) + ByteString(9, '\3');
      if (!days && TakeFault("outside-month")) {
        // The first of the month two after the asked one: for month 293, June 2024, it is 1 August
        // 2024.
        const ByteString start = WireDate(AddMonths(kEpoch, period + 2));
        records += start + start + start + ByteString(6, '\1');
      }
      if (days && TakeFault("short")) records += ByteString(size - 1, '\0');
      if (days && TakeFault("too-many")) {
        const ByteString one = WireDate(kEpoch + period + 0.5) + ByteString(9, '\2');
        for (int i = 0; i < 10001; ++i) records += one;
      }
      return WireDate(date) + records;
    }
    case 9:
    case 13: {
      const bool days = op == 9;
      const std::int32_t period = WireWordAt(data, 0);
      (days ? c.Days : c.Months)[period] = {data.substr(4), WireWordAt(data, 2)};
      double& date = c.Dates[days ? 2 : 3];
      date = Stamp();
      return WireDate(date);
    }
    case 10:
    case 14: {
      // Removes the records together with their mark, so the period leaves the lists. The date
      // moves even if nothing was held.
      const bool days = op == 10;
      (days ? c.Days : c.Months).erase(WireWordAt(data, 0));
      double& date = c.Dates[days ? 2 : 3];
      date = Stamp();
      return WireDate(date);
    }
    default: return {};
  }
}

ByteString CentralServer::HotelBatch(const ByteString& request) {
  // Code, installation (16), length of the local records, the records (Id
  // and a day of 7), then the Ids of the units the server feeds.
  if (request.size() < 19) return {};
  constexpr std::size_t kRecord = 11;
  const std::size_t local = static_cast<std::size_t>(WireWordAt(request, 17));
  std::vector<ByteString> fed;
  // Current values are stored without a time of receipt, since a hotel server record carries none.
  for (std::size_t at = 19; at + kRecord <= 19 + local && at + kRecord <= request.size(); at += kRecord)
    HotelClients[request.substr(at, 4)].Current = request.substr(at + 4, kRecord - 4);
  for (std::size_t at = 19 + local; at + 4 <= request.size(); at += 4) fed.push_back(request.substr(at, 4));
  const auto block = [&](const HotelClientStore& c) {
    // The two newest months and their marks, then the two dates.
    ByteString s;
    auto month = c.Months.rbegin();
    for (int i = 0; i < 2; ++i) {
      if (month != c.Months.rend()) {
        s += WireWord(month->first) + WireWord(month->second.second);
        ++month;
      } else {
        s += WireWord(0) + WireWord(0);
      }
    }
    for (double d : c.Dates) s += WireDate(d);
    return s;
  };
  ByteString syncs, servers;
  for (const auto& [id, c] : HotelClients)
    if (std::find(fed.begin(), fed.end(), id) == fed.end()) syncs += id + block(c);
  for (const ByteString& id : fed) {
    HotelClientStore& c = HotelClients[id];
    // The newest day the server holds, or day 0.
    ByteString newest = WireDate(0).substr(0, 3) + ByteString(4, '\0');
    // The last seven bytes of the newest month are its newest day only if uploads carry their days
    // in ascending order. If that month holds no whole day, day 0 is sent and older months are not
    // searched.
    if (!c.Months.empty() && c.Months.rbegin()->second.first.size() >= 7)
      newest = c.Months.rbegin()->second.first.substr(c.Months.rbegin()->second.first.size() - 7);
    servers += id + newest + block(c);
  }
  return WireWord(static_cast<std::int32_t>(syncs.size())) + syncs + servers;
}

// Works by months only: 3 lists, 4 reads, 5 files and 6 erases. Its own head of 21 hides the
// file's 22, because the Id has four bytes.
ByteString CentralServer::HotelUnit(const ByteString& request) {
  constexpr std::size_t kHead = 21;
  if (request.size() < kHead) return {};
  const int state = static_cast<unsigned char>(request[0]);
  Operations.push_back(state);
  HotelClientStore& c = HotelClients[request.substr(17, 4)];
  const ByteString data = request.substr(kHead);
  if (TakeFault("oversize")) return ByteString((1u << 20) + 10, 'x');
  switch (state) {
    case 1:
      if (TakeFault("settings")) return UnsafeGeneral;
      return c.Settings.value_or(ByteString());
    case 2:
      c.Settings = data;
      c.Dates[0] = Stamp();
      return WireDate(c.Dates[0]);
    case 3: {
      std::int32_t first = std::max(0, MonthOf(WireDateAt(data, 0).value_or(0)));
      if (!c.Months.empty()) first = std::min(first, c.Months.begin()->first);
      ByteString out = WireWord(first);
      for (const auto& [month, m] : c.Months) out += WireWord(month) + WireWord(m.second);
      return out;
    }
    case 4: {
      const std::int32_t month = WireWordAt(data, 0);
      const auto it = c.Months.find(month);
      ByteString days = it != c.Months.end() ? it->second.first : ByteString();
      if (TakeFault("move-date")) c.Dates[1] = Stamp();
      // The first day of the following month, cut to the three date bytes that a seven-byte day
      // record starts with.
      if (TakeFault("outside-month"))
        days += WireDate(AddMonths(DateSerial(2000, 1, 1), month + 1)).substr(0, 3) + ByteString(4, '\1');
      // A day the server dates in 1998: its two-digit year reads 2098 here.
      if (TakeFault("century-day")) days += WireDate(DateSerial(1998, 5, 4)).substr(0, 3) + ByteString(4, '\1');
      // Month 23 of 2024.
      if (TakeFault("impossible-row")) days += ByteString("\x17\x02\x18", 3) + ByteString(4, '\1');
      return WireDate(c.Dates[1]) + days;
    }
    case 5:
      // Refused answers with text where a date is expected, and neither the store nor the clock
      // changes.
      if (HotelUploads == Uploads::Refused) return ByteString("recusado");
      // Dropped looks like success, with a fresh date, but the month is not filed and the stored
      // date stays behind, so a later batch still reports the old state.
      if (HotelUploads == Uploads::Dropped) return WireDate(Stamp());
      c.Months[WireWordAt(data, 0)] = {data.substr(4), WireWordAt(data, 2)};
      c.Dates[1] = Stamp();
      return WireDate(c.Dates[1]);
    case 6:
      c.Months.erase(WireWordAt(data, 0));
      c.Dates[1] = Stamp();
      return WireDate(c.Dates[1]);
    default: return {};
  }
}

ByteString CentralServer::IonBatch(const ByteString& request) {
  // Code, installation (16), length of the local records, the 132-byte records, Ids.
  constexpr std::size_t kRecord = 132;
  if (request.size() < 19) return {};
  const std::size_t local = static_cast<std::size_t>(WireWordAt(request, 17));
  std::vector<ByteString> fed;
  for (std::size_t at = 19; at + kRecord <= 19 + local && at + kRecord <= request.size(); at += kRecord) {
    IonClientStore& c = IonClients[request.substr(at, 4)];
    c.Current = request.substr(at + 4, kRecord - 4);
    c.CurrentAt = Clock;
  }
  for (std::size_t at = 19 + local; at + 4 <= request.size(); at += 4) fed.push_back(request.substr(at, 4));
  for (const ByteString& id : IonWebFed)
    if (std::find(fed.begin(), fed.end(), id) == fed.end()) fed.push_back(id);
  ByteString syncs, servers;
  for (const auto& [id, c] : IonClients)
    if (std::find(fed.begin(), fed.end(), id) == fed.end()) syncs += id + SyncRecordOf(c.Days, c.Dates);
  for (const ByteString& id : fed) {
    IonClientStore& c = IonClients[id];
    ByteString current = c.Current;
    // The Id, two dates and runs of 76 and 40 bytes make up the 132; unlike the other meters'
    // records, the two runs differ in length.
    if (current.size() != kRecord - 4)
      current = WireDate(0) + ByteString(76, '\0') + WireDate(0) + ByteString(40, '\0');
    // The stamp: when the server took the values.
    servers += id + WireDate(c.CurrentAt) + current + SyncRecordOf(c.Days, c.Dates);
  }
  return WireWord(static_cast<std::int32_t>(syncs.size())) + syncs + servers;
}

ByteString CentralServer::IonUnit(const ByteString& request) {
  constexpr std::size_t kIonHead = 21;
  // A date and 40 bytes of values.
  constexpr std::size_t kRow = 46;
  if (request.size() < kIonHead) return {};
  const int state = static_cast<unsigned char>(request[0]);
  Operations.push_back(state);
  const ByteString data = request.substr(kIonHead);
  IonClientStore& c = IonClients[request.substr(17, 4)];
  if (TakeFault("oversize")) return ByteString((1u << 20) + 10, 'x');
  switch (state) {
    case 1:
      if (TakeFault("settings")) return UnsafeGeneral;
      return c.Settings.value_or(ByteString());
    case 2:
      c.Settings = data;
      c.Dates[0] = Stamp();
      return WireDate(c.Dates[0]);
    case 3: {
      std::int32_t first = std::max(0, DayOf(WireDateAt(data, 0).value_or(0)));
      if (!c.Days.empty()) first = std::min(first, c.Days.begin()->first);
      ByteString out = WireWord(first);
      for (const auto& [day, d] : c.Days) out += WireWord(day) + WireWord(d.second);
      if (TakeFault("duplicate") && !c.Days.empty()) out += WireWord(c.Days.begin()->first) + WireWord(1);
      if (TakeFault("list-odd")) out += "x";
      return out;
    }
    case 4: {
      const std::int32_t day = WireWordAt(data, 0);
      // With 150 seconds, a day runs from 00:02:30 to 00:02:29 of the next, so a row stamped at
      // midnight is answered with the day before.
      ByteString rows = DayWindowRows(c.Days, day, kRow, 2 * 60 + 30);
      if (TakeFault("move-date")) c.Dates[1] = Stamp();
      if (TakeFault("outside-day")) rows += WireDate(kEpoch + day + 3) + ByteString(kRow - 6, '\0');
      if (TakeFault("century-day")) rows += WireDate(DateSerial(1998, 5, 4) + 0.5) + ByteString(kRow - 6, '\0');
      if (TakeFault("impossible-row")) rows += ByteString("\x17\x02\x18\x00\x05\x00", 6) + ByteString(kRow - 6, '\0');
      if (TakeFault("short")) rows += ByteString(kRow - 1, '\0');
      // The rows run second by second from 06:00:00 to 08:46:40.
      if (TakeFault("too-many")) {
        // Distinct stamps inside the day, so only the count is at fault.
        for (int i = 0; i < 10001; ++i)
          rows += WireDate(AddSeconds(kEpoch + day + 0.25, i % 80000)) + ByteString(kRow - 6, '\0');
      }
      return WireDate(c.Dates[1]) + rows;
    }
    case 5: {
      // Takes the same 150 seconds as the read in case 4, so both agree on where a day ends.
      FileDayUpload(c.Days, data, kRow, 2 * 60 + 30);
      c.Dates[1] = Stamp();
      return WireDate(c.Dates[1]);
    }
    default: return {};
  }
}

}  // namespace vexor::test
