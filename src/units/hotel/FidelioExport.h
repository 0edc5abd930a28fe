// The hotel system's daily export, a dBASE table: its header, the descriptors
// of the five fields the unit reads, and each record as one day of occupancy.
// Pure: bytes in, values out; no file, no database.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/LocaleInfo.h"

namespace vexor {

// The fields the unit uses, by their exact names.
enum class FidelioField : std::uint8_t { RateDate, Rate, CountDate, Rooms, Occupied };
inline constexpr std::array<const char*, 5> kFidelioFieldNames{"RAT_DATARA", "RAT_TXOSCD", "EST_DATA", "EST_HU",
                                                               "EST_ALUG"};

struct FidelioFieldSlot {
  FidelioField Field{};
  std::size_t Offset = 0;  // from the record's first byte (the deletion flag)
  std::size_t Length = 0;
};

struct FidelioHeader {
  // Header bytes 1 to 3, as stored.
  std::uint8_t UpdateYear = 0, UpdateMonth = 0, UpdateDay = 0;
  std::uint32_t RecordCount = 0;
  std::size_t HeaderLength = 0;
  std::size_t RecordLength = 0;
  // The used fields in descriptor order: a later one overwrites what an
  // earlier one set.
  std::vector<FidelioFieldSlot> Fields;

  // The date of the last update; the header counts the year from 1900.
  [[nodiscard]] double LastUpdate() const;
};

// The header of a file of fileSize bytes whose first bytes are head (at least
// the header length, or the whole file). Nothing, with why, when it does not
// fit the file: fewer records present than it counts, descriptors past the
// header, a used field past the record, a name without its end byte.
std::optional<FidelioHeader> ParseFidelioHeader(std::string_view head, std::size_t fileSize, std::string& why);

// One day of a record: Day 0 when it has no usable date.
struct FidelioDay {
  double Day = 0;
  std::int32_t Capacity = 0;
  std::int32_t Occupation = 0;
  bool operator==(const FidelioDay&) const = default;
};

// Whether the record (RecordLength bytes) is marked deleted.
[[nodiscard]] inline bool FidelioRecordDeleted(std::string_view record) {
  return record.empty() || record[0] != ' ';
}

// Which values of a record its fields set.
namespace FidelioSet {
inline constexpr std::uint8_t Day = 1, Capacity = 2, Occupation = 4;
}

// The day a record gives; capacity turns the rate layout's percentage into
// rooms. A field whose text is not a number in the locale is left out; set
// receives the FidelioSet bits of what the fields gave.
FidelioDay ReadFidelioRecord(const FidelioHeader& header, std::string_view record, std::int32_t capacity,
                             const LocaleInfo& locale, std::uint8_t* set = nullptr);

// The occupation of the rate layout: rate per cent of capacity, the nearest
// whole number (a half to the even one); nothing when it does not fit.
std::optional<std::int32_t> FidelioRateOccupation(float rate, std::int32_t capacity);

// A number as the user's locale writes it, thousands separators taken as the
// decimal one first; nothing for anything else.
std::optional<double> FidelioNumber(std::string_view text, const LocaleInfo& locale);

}  // namespace vexor
