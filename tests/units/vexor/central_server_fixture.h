// The central web server as the registrar meters see it: the batch page
// "Units_Vexor.asp" and the per-unit page "Unit_Vexor.asp" (operations 1 to
// 14), with a store per client Id. Its payloads are written from the message
// tables directly, not with the unit's own builders, and it has a knob for
// each fault a reply can carry.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/ByteString.h"

namespace vexor::test {

struct CentralClientStore {
  std::optional<ByteString> General;  // the general settings record as sent
  // Settings rows by date-time key (seconds since day 0): text, mark.
  std::map<std::int64_t, std::pair<ByteString, std::int32_t>> Settings;
  // Days and months: their records (15 and 24 bytes each) and mark.
  std::map<std::int32_t, std::pair<ByteString, std::int32_t>> Days;
  std::map<std::int32_t, std::pair<ByteString, std::int32_t>> Months;
  // The five sync dates, stamped with the server clock on each change.
  std::array<double, 5> Dates{};
  // The last current-values record a polled unit appended (30 bytes), and
  // when the server took it.
  ByteString Current;
  double CurrentAt = 0;
};

// A flow (HX) or quantities (HY) registrar as the server keeps it.
struct ChannelsClientStore {
  std::optional<ByteString> Settings;  // the settings record as sent
  // Days and months: their records (38 or 30, and 12 bytes each) and mark.
  std::map<std::int32_t, std::pair<ByteString, std::int32_t>> Days;
  std::map<std::int32_t, std::pair<ByteString, std::int32_t>> Months;
  // Settings, measurements, interruptions, stamped with the server clock.
  std::array<double, 3> Dates{};
  // The last local data record (without its Id) and when the server took it.
  ByteString Current;
  double CurrentAt = 0;
};

// A Modbus meter (ABB M1M30, IDM96, Kron MultK, Weg MMW03, Schneider PM2100 and PM1200) as the server keeps it.
struct MeterClientStore {
  std::optional<ByteString> Settings;  // the settings record as sent
  // Billings by date-time key (seconds since day 0): text bytes and mark.
  std::map<std::int64_t, std::pair<ByteString, std::int32_t>> Billings;
  // Days: the records (22 bytes each) their upload carried, and the mark it
  // gave. An upload replaces the records of its upload window (just after
  // midnight to the next day's 00:07:29) wherever they were filed, so that a
  // record is kept once by its date; a day's download answers the records of
  // that day's window (00:07:30 to 00:07:29) wherever they were filed.
  std::map<std::int32_t, std::pair<ByteString, std::int32_t>> Days;
  // Settings, billings, measurements, stamped with the server clock.
  std::array<double, 3> Dates{};
  // The last current-data record (without its Id) and when the server took it.
  ByteString Current;
  double CurrentAt = 0;
};

// A hotel unit as the server keeps it.
struct HotelClientStore {
  std::optional<ByteString> Settings;  // the settings record as sent
  // Months: their days (7 bytes each) and mark.
  std::map<std::int32_t, std::pair<ByteString, std::int32_t>> Months;
  // Settings and data, stamped with the server clock.
  std::array<double, 2> Dates{};
  // The last day a unit read from its file appended (without its Id).
  ByteString Current;
};

// An ION meter as the server keeps it.
struct IonClientStore {
  std::optional<ByteString> Settings;  // the settings record as sent
  // Days: the rows (46 bytes each) their upload carried, and the mark it
  // gave, filed as the meters' are; a day's download answers the rows of its
  // window (00:02:30 to 00:02:29).
  std::map<std::int32_t, std::pair<ByteString, std::int32_t>> Days;
  // Settings and measurements, stamped with the server clock.
  std::array<double, 2> Dates{};
  // The last current-data record (without its Id) and when the server took it.
  ByteString Current;
  double CurrentAt = 0;
};

class CentralServer {
 public:
  // The server's clock, stamped as a kind's date on each change; moves on
  // by one second at every change so that dates differ.
  double Clock = 0;
  std::map<ByteString, CentralClientStore> Clients;
  // Client Ids answered with a server record (fed by the web server), also
  // when the batch carried their current values.
  std::vector<ByteString> WebFed;

  // One fault for the next per-unit answer of the operation it concerns
  // (cleared once used): "wrong-key" (op 4 of another date), "outside-day"
  // (op 8 stamp outside the day asked), "outside-month" (op 12), "short" (op
  // 8 one byte short), "too-many" (op 8 with 10001 records), "oversize" (an
  // answer over 1 MiB), "duplicate" (a sync list naming a key twice),
  // "move-date" (op 8 carries a newer server date: the data changed),
  // "list-odd" (a sync list one byte long), "general" (op 1 answers
  // UnsafeGeneral), "century-day" (op 8 adds a row the server dates in
  // 1998), "impossible-row" (op 8 adds a row of wire month 23),
  // "impossible-key" (a dated list names a key of wire month 17).
  // Several faults at once stand apart by commas.
  std::string Fault;
  // The fault is served at every answer it concerns, not once.
  bool FaultEveryTime = false;
  ByteString UnsafeGeneral;
  // Answers that carried a fault.
  int FaultsServed = 0;

  // Flow and quantities registrars by their 4-byte Id, and those it feeds.
  std::map<ByteString, ChannelsClientStore> ChannelClients;
  std::vector<ByteString> ChannelWebFed;
  // Faults of the registrars' pages beside those above: "wrong-echo",
  // "bad-crc" and "error" spoil the envelope of the next answer (Answer);
  // "settings" makes state 1 answer UnsafeGeneral; "short", "outside-day",
  // "too-many" and "move-date" concern the next day answer.

  // Modbus meters and E34A units by their 4-byte Id, and those it feeds. Faults of their
  // page beside the envelope ones: "oversize", "settings" (state 1 answers
  // UnsafeGeneral), "list-odd", "duplicate", "wrong-key" (state 4 names
  // another date), "billing-long" (state 4 one byte long), "short",
  // "outside-day", "too-many", "move-date" (state 8), "reply-long" (an upload
  // reply with a byte after its date), "days-list-odd" (the list of days
  // alone one byte long).
  std::map<ByteString, MeterClientStore> MeterClients;
  std::vector<ByteString> MeterWebFed;

  // Hotel units by their 4-byte Id. Faults of their page beside the envelope
  // ones: "settings" (state 1 answers UnsafeGeneral), "oversize",
  // "outside-month" (state 4 adds a day of the next month), "century-day"
  // (state 4 adds a day the server dates in 1998), "impossible-row" (state 4
  // adds a day of wire month 23), "move-date" (state 4 carries a newer server
  // date).
  std::map<ByteString, HotelClientStore> HotelClients;
  // How the hotel page takes a month that is sent (state 5): kept, and shown
  // in the record; refused with an answer that is not a date; or answered
  // with a new date and dropped, the record left as it was.
  enum class Uploads { Kept, Refused, Dropped };
  Uploads HotelUploads = Uploads::Kept;

  // ION meters by their 4-byte Id, and those it feeds. Faults of their page
  // beside the envelope ones: "settings" (state 1 answers UnsafeGeneral),
  // "oversize", "list-odd", "duplicate", "short", "outside-day",
  // "century-day", "impossible-row", "too-many", "move-date" (state 4).
  std::map<ByteString, IonClientStore> IonClients;
  std::vector<ByteString> IonWebFed;

  // The payload for a request body (decoded, without CRC) of a page.
  ByteString Data(const std::string& page, const ByteString& request);
  // The whole answer: statistics, the echo of the request's first `echo`
  // characters, the payload and the CRC (or a spoiled envelope).
  ByteString Answer(const std::string& page, const ByteString& request, std::size_t echo);
  // Every per-unit operation code received, in order.
  std::vector<int> Operations;

 private:
  ByteString Batch(const ByteString& request);
  ByteString ChannelsBatch(const ByteString& request, bool flow);
  ByteString ChannelsUnit(const ByteString& request, bool flow);
  ByteString Unit(const ByteString& request);
  // record: the size of a current-data record (48; 40 for the E34A).
  ByteString MeterBatch(const ByteString& request, std::size_t record = 48);
  // The date-keyed rows of a page (registrar settings, meter billings): list,
  // get, put and erase.
  using DateKeyed = std::map<std::int64_t, std::pair<ByteString, std::int32_t>>;
  ByteString DateKeyedList(const DateKeyed& rows, const ByteString& data);
  ByteString DateKeyedGet(const DateKeyed& rows, double serverDate, const ByteString& data);
  static void DateKeyedPut(DateKeyed& rows, const ByteString& data);
  static void DateKeyedErase(DateKeyed& rows, const ByteString& data);
  // dayRecord: the size of a day's row (22; 18 for the E34A).
  ByteString MeterUnit(const ByteString& request, std::size_t dayRecord = 22);
  ByteString HotelBatch(const ByteString& request);
  ByteString HotelUnit(const ByteString& request);
  ByteString IonBatch(const ByteString& request);
  ByteString IonUnit(const ByteString& request);
  double Stamp();
  bool TakeFault(const char* name);
};

// The reply envelope of the central server: statistics, echo, data, CRC.
ByteString Envelope(const ByteString& echo, const ByteString& data, std::uint16_t statistics = 7);
// The text of the database as the sqlite3 program dumps it.
std::string SqliteDump(const std::string& path);

// Encoders as the message tables give them.
ByteString WireDate(double date);
ByteString WireWord(std::int32_t v);
std::optional<double> WireDateAt(const ByteString& s, std::size_t at);
std::int32_t WireWordAt(const ByteString& s, std::size_t at);

}  // namespace vexor::test
