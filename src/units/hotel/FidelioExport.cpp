/*
 * Turns the bytes of a dBASE export into days of occupancy. ParseFidelioHeader checks the header
 * against the file size and records where the used fields lie; ReadFidelioRecord then walks those
 * slots over one record at a time. Each text goes through a quick path for plain digits or through
 * FidelioNumber, which follows the locale's separators. The header must be parsed first, since its
 * slots are all that the record reader knows of the layout. No state is kept between calls.
 */
#include "units/hotel/FidelioExport.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "common/CoerceTexts.h"
#include "common/DaySerial.h"

namespace vexor {

namespace {

constexpr std::size_t kHeaderBytes = 32;
constexpr std::size_t kDescriptorBytes = 32;

// Each byte passes through uint8_t first, since a signed char of 0x80 or more would fill the
// higher bits with ones. The bytes 2C 01 00 00 give 300. The caller makes sure four bytes are
// there.
std::uint32_t Le32(std::string_view s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at])) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3])) << 24;
}

std::size_t Le16(std::string_view s, std::size_t at) {
  return static_cast<std::size_t>(static_cast<std::uint8_t>(s[at])) |
         static_cast<std::size_t>(static_cast<std::uint8_t>(s[at + 1])) << 8;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  // An empty text is found at every position, so the loop below would never finish. It resumes
  // after the inserted text, which is therefore not searched again.
  if (from.empty()) return;
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

std::optional<std::int32_t> WholeNumber(double value) {
  const double r = std::nearbyint(value);  // the default rounding: a half to the even neighbour
  // Tested before the cast, because converting a double that does not fit an int32 is undefined.
  if (!std::isfinite(r) || r < std::numeric_limits<std::int32_t>::min() ||
      r > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(r);
}

// WholeNumber of a count read as plain digits (never negative, exact in a
// double): no rounding to do.
std::optional<std::int32_t> WholeCount(std::int64_t whole) {
  // Fifteen digits can exceed an int32: 3000000000 gives nothing.
  if (whole > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(whole);
}

// Eight digits of year, month and day; a month or day out of range rolls over.
double DateOfText(std::string_view text) {
  if (text.size() != 8) return 0;
  for (char c : text)
    if (c < '0' || c > '9') return 0;
  const auto part = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t k = at; k < at + n; ++k) v = v * 10 + (text[k] - '0');
    return v;
  };
  // 20240230 becomes 1 March 2024.
  return DateSerial(part(0, 4), part(4, 2), part(6, 2));
}

}  // namespace

double FidelioHeader::LastUpdate() const { return DateSerial(1900 + UpdateYear, UpdateMonth, UpdateDay); }

std::optional<FidelioHeader> ParseFidelioHeader(std::string_view head, std::size_t fileSize, std::string& why) {
  if (head.size() < kHeaderBytes || fileSize < kHeaderBytes) {
    why = "cabeçalho incompleto";
    return std::nullopt;
  }
  FidelioHeader h;
  h.UpdateYear = static_cast<std::uint8_t>(head[1]);
  h.UpdateMonth = static_cast<std::uint8_t>(head[2]);
  h.UpdateDay = static_cast<std::uint8_t>(head[3]);
  h.RecordCount = Le32(head, 4);
  h.HeaderLength = Le16(head, 8);
  h.RecordLength = Le16(head, 10);
  // The two checks below depend on this one: the header length must not exceed the file size or
  // the subtraction would wrap, and a zero record length would divide by zero.
  if (h.HeaderLength < kHeaderBytes || h.HeaderLength > fileSize || h.RecordLength == 0) {
    why = "tamanhos do cabeçalho fora do arquivo";
    return std::nullopt;
  }
  // Dividing avoids the overflow that count times length could run into. A file of 1000 bytes with
  // a header of 200 and records of 50 holds at most 16.
  if (h.RecordCount > (fileSize - h.HeaderLength) / h.RecordLength) {
    why = "o cabeçalho conta mais registros do que o arquivo contém";
    return std::nullopt;
  }
  // (header length - 34) / 32, the nearest whole number: a dBASE header of n
  // fields (32 + 32n + 1 bytes) gives n.
  const double n = std::nearbyint((static_cast<double>(h.HeaderLength) - 34.0) / 32.0);
  const auto descriptors = static_cast<std::size_t>(std::max(0.0, n));
  // The rounded count can overshoot: a header of 52 bytes gives 0.56, so 1 descriptor, which would
  // end at byte 64. head may also be shorter than the header, and the loop reads from head.
  if (kHeaderBytes + descriptors * kDescriptorBytes > h.HeaderLength ||
      kHeaderBytes + descriptors * kDescriptorBytes > head.size()) {
    why = "descritores além do cabeçalho";
    return std::nullopt;
  }
  // Byte 0 of a record is the deletion flag. Unused fields advance the position too, or the fields
  // after them would be read from the wrong place: lengths 8 and 5 put the first three fields at
  // 1, 9 and 14.
  std::size_t position = 1;
  for (std::size_t i = 0; i < descriptors; ++i) {
    const std::string_view d = head.substr(kHeaderBytes + i * kDescriptorBytes, kDescriptorBytes);
    // The name must end with a zero byte within its 11 bytes. One that does not rejects the whole
    // header, even for a field the unit does not use.
    const std::size_t end = d.substr(0, 11).find('\0');
    if (end == std::string_view::npos) {
      why = "nome de campo sem terminação";
      return std::nullopt;
    }
    const std::string_view name = d.substr(0, end);
    const std::size_t length = static_cast<std::uint8_t>(d[16]);
    for (std::size_t f = 0; f < kFidelioFieldNames.size(); ++f) {
      if (name != kFidelioFieldNames[f]) continue;
      // Only used fields are held to the record's end. The position already counts the flag, so a
      // field may end exactly at RecordLength.
      if (position + length > h.RecordLength) {
        why = "campo além do registro";
        return std::nullopt;
      }
      h.Fields.push_back({static_cast<FidelioField>(f), position, length});
    }
    position += length;
  }
  return h;
}

namespace {

// Whether a text of digits alone can hold neither separator: only one that
// starts with a digit could lie among them.
bool SeparatorsOutsideDigits(const LocaleInfo& locale) {
  return (locale.thousandsSeparator.empty() || !IsAsciiDigit(locale.thousandsSeparator.front())) &&
         (locale.decimalSeparator.empty() || !IsAsciiDigit(locale.decimalSeparator.front()));
}

// Up to 15 digits and nothing else (exact in a double): most fields, dates
// and counts, are read this way without the general number rules.
bool PlainDigits(std::string_view text, std::int64_t& whole) {
  // The length limit also keeps whole from overflowing. On false, whole may hold part of the
  // number and must not be used.
  if (text.empty() || text.size() > 15) return false;
  whole = 0;
  for (char c : text) {
    if (!IsAsciiDigit(c)) return false;
    whole = whole * 10 + (c - '0');
  }
  return true;
}

}  // namespace

std::optional<double> FidelioNumber(std::string_view text, const LocaleInfo& locale) {
  text = Trim(text);
  if (std::int64_t whole = 0; SeparatorsOutsideDigits(locale) && PlainDigits(text, whole))
    return static_cast<double>(whole);
  const auto absent = [&](std::string_view separator) {
    return separator.empty() || text.find(separator) == std::string_view::npos;
  };
  // Most fields hold neither separator (dates, counts): read them in place.
  std::string copy;
  std::string_view s = text;
  if (!absent(locale.thousandsSeparator) || (locale.decimalSeparator != "." && !absent(locale.decimalSeparator))) {
    copy.assign(text);
    // The order matters: thousands separators become decimal ones, then all of those become
    // points. With "." for thousands and "," for decimals, "1.234" reads as 1.234, while "1.234,5"
    // ends up as "1.234.5" and is refused for its second point.
    ReplaceAll(copy, locale.thousandsSeparator, locale.decimalSeparator);
    ReplaceAll(copy, locale.decimalSeparator, ".");
    s = copy;
  }
  std::size_t at = 0;
  if (at < s.size() && (s[at] == '+' || s[at] == '-')) ++at;
  bool digits = false, point = false;
  for (std::size_t k = at; k < s.size(); ++k) {
    if (s[k] >= '0' && s[k] <= '9') {
      digits = true;
    } else if (s[k] == '.' && !point) {
      point = true;
    } else {
      // This also keeps out exponents and words such as "inf" or "nan", which from_chars would
      // accept.
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  if (!point && s.size() - at <= 15) {
    // A whole number of up to 15 digits is exact in a double.
    std::int64_t whole = 0;
    for (std::size_t k = at; k < s.size(); ++k) whole = whole * 10 + (s[k] - '0');
    return s[0] == '-' ? -static_cast<double>(whole) : static_cast<double>(whole);
  }
  // from_chars takes a leading minus but no plus.
  if (s[0] == '+') s.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A rate of 62.5 with a capacity of 120 gives 75 rooms.
std::optional<std::int32_t> FidelioRateOccupation(float rate, std::int32_t capacity) {
  // In single precision, as the rate is read.
  const float rooms = rate * static_cast<float>(capacity) / 100.0f;
  return WholeNumber(static_cast<double>(rooms));
}

FidelioDay ReadFidelioRecord(const FidelioHeader& header, std::string_view record, std::int32_t capacity,
                             const LocaleInfo& locale, std::uint8_t* set) {
  FidelioDay day;
  std::uint8_t given = 0;
  const bool plainDigits = SeparatorsOutsideDigits(locale);
  for (const FidelioFieldSlot& slot : header.Fields) {
    // A record cut short loses only the fields that reach past its end. Offsets count from the
    // deletion flag, so the record must be passed with it.
    if (slot.Offset + slot.Length > record.size()) continue;
    const std::string_view text = Trim(record.substr(slot.Offset, slot.Length));
    std::int64_t whole = 0;
    const bool plain = plainDigits && PlainDigits(text, whole);
    const auto number = plain ? std::optional<double>(static_cast<double>(whole)) : FidelioNumber(text, locale);
    // A blank or unreadable field changes neither the day nor the bits, so a value set by an
    // earlier slot stays.
    if (!number) continue;
    switch (slot.Field) {
      case FidelioField::RateDate:
      case FidelioField::CountDate:
        // The digits are already in whole: 20240115 splits into 2024, 1 and 15. Other numbers go
        // through DateOfText, which gives 0 unless the text is eight digits.
        day.Day = plain && text.size() == 8
                      ? DateSerial(static_cast<int>(whole / 10000), static_cast<int>(whole / 100 % 100),
                                   static_cast<int>(whole % 100))
                      : DateOfText(text);
        // Set for any number in the field, even one that makes no date: "240115" leaves Day at 0
        // with this bit on.
        given |= FidelioSet::Day;
        break;
      case FidelioField::Rate:
        // The rate fills both values, the capacity being the caller's. If the rooms do not fit an
        // int32, neither is touched.
        if (const auto rooms = FidelioRateOccupation(static_cast<float>(*number), capacity)) {
          day.Capacity = capacity;
          day.Occupation = *rooms;
          given |= FidelioSet::Capacity | FidelioSet::Occupation;
        }
        break;
      case FidelioField::Rooms:
        if (const auto v = plain ? WholeCount(whole) : WholeNumber(*number)) {
          day.Capacity = *v;
          given |= FidelioSet::Capacity;
        }
        break;
      case FidelioField::Occupied:
        if (const auto v = plain ? WholeCount(whole) : WholeNumber(*number)) {
          day.Occupation = *v;
          given |= FidelioSet::Occupation;
        }
        break;
    }
  }
  if (set) *set = given;
  return day;
}

}  // namespace vexor
