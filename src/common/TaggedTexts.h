// Records stored as one text of tagged values ("<Início>2021.03.01 00:15:00</Início>"),
// as settings, bill shares and the clipboard keep them: the readers all
// records share and the writers of the values (part of moduleCoerceFunctions).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexor {

// The text between the first "<name>" and the first "</name>" after it;
// empty when either is missing. Names match exactly.
std::string GetTagValue(std::string_view text, std::string_view name);

// Every value of the field, in order, inside the first "<section>" ...
// "</section>" (the whole text when the section name is empty). Empty when
// the section is missing or not closed.
std::vector<std::string> GetTagValues(std::string_view text, std::string_view section, std::string_view name);

// "true" / "false" in any case, blanks around; otherwise the default.
bool GetTagBoolean(std::string_view text, std::string_view name, bool defaultValue);
// "yyyy.mm.dd hh:mm:ss"; otherwise the default.
double GetTagDateTime(std::string_view text, std::string_view name, double defaultDate);
// "hh:mm:ss" as a time of day; otherwise the time part of the default.
double GetTagTime(std::string_view text, std::string_view name, double defaultDate);
// A number stored with "." as the decimal point (every "-" but an
// exponent's dropped when removeMinus); otherwise the default.
double GetTagDouble(std::string_view text, std::string_view name, bool removeMinus, double defaultValue);
// As GetTagDouble, rounded halves to even; nothing when the number does not fit in 32 bits.
std::optional<std::int32_t> GetTagLong(std::string_view text, std::string_view name, bool removeMinus,
                                       std::int32_t defaultValue);

// "<name>value</name>". Nothing when the name or the value holds "<" or ">",
// so that no text can forge a tag.
std::optional<std::string> MakeTag(std::string_view name, std::string_view value);
// "<name>" body "</name>" around tags already made; nothing when the name holds "<" or ">".
std::optional<std::string> MakeTagSection(std::string_view name, std::string_view body);

// Value texts in the stored forms: numbers with "." and a leading blank or
// "-" (" 12.5", "-3", " 1E-05"; 15 significant digits, 7 for a single),
// "True" / "False", "yyyy.mm.dd hh:mm:ss" and "hh:mm:ss".
std::string TagNumberText(double value);
std::string TagSingleText(float value);
std::string TagBooleanText(bool value);
std::string TagDateTimeText(double date);
std::string TagTimeText(double date);

}  // namespace vexor
