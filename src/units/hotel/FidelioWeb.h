// The hotel unit's bodies on the central server's pages: its table of states,
// the settings record, the month of days and the batch record. Parsers check
// a body whole before anything of it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ByteString.h"
#include "units/hotel/FidelioExport.h"
#include "units/websync/WebSyncSession.h"

namespace vexor {

websync::StateTable FidelioStates();

inline constexpr const char* kFidelioPage = "/Unit_Fidelio.asp";

// "Fidelio - " and the Id number in six digits.
std::string FidelioProgressPrefix(std::int64_t idNumber);

// The settings record, in the order it travels.
struct FidelioSettingsRecord {
  bool Enabled = false;
  std::string Identification;
  std::int32_t Flag = 0;
  std::int32_t Capacity = 0;
  std::string Company, UserName, Email, Phone;
  std::int32_t Connection = 0;
  std::string DataSource;
  bool AutoSyncSettings = false, AutoSyncData = false;
  float OccupationMin = 0, OccupationMax = 0;
  std::int32_t OccupationUnit = 0;
  bool operator==(const FidelioSettingsRecord&) const = default;
};

// Nothing when a value does not fit its encoding (a text over 255 bytes, a
// byte field above 255, a capacity above a word).
std::optional<ByteString> BuildFidelioSettings(const FidelioSettingsRecord& r);
// Nothing unless the payload is exactly one record.
std::optional<FidelioSettingsRecord> ParseFidelioSettings(std::string_view payload);

// The columns of a received record that may not be stored: texts over their
// column or with control characters, < or >; a brand index above 5; a
// capacity above 32767; limits that are not numbers. "Fonte de dados" is a
// local path: only a unit fed by the server takes it.
std::vector<std::string> RefusedFidelioSettings(const FidelioSettingsRecord& r, bool webFed);

// One day: date (3), capacity and occupation as words.
ByteString EncodeFidelioDay(const FidelioDay& day);

// A month answer: the server's date, then days, each once (a day of another
// month is read as any other and stored by its date).
// One day of a month answer: its date (3), capacity and occupation (2 each).
inline constexpr std::size_t kFidelioDayRecordSize = 7;
struct FidelioMonthAnswer {
  double ServerDate = 0;
  std::vector<FidelioDay> Days;
};
std::optional<FidelioMonthAnswer> ParseFidelioMonthAnswer(std::string_view payload);

// A month to send: month, mark, then its days.
ByteString BuildFidelioMonthBody(std::string_view head, std::int32_t month, std::int32_t mark,
                                 const std::vector<FidelioDay>& days);

// The batch record of one day; nothing for a date that is none or before 2000.
std::optional<FidelioDay> ParseFidelioServerRecord(std::string_view data, std::size_t offset);

}  // namespace vexor
