// The automatic exportation settings strings: which formats a unit type has,
// how a string is read, joined and checked, and the strings of a new unit.
// Editors, the folder maintenance, the drivers and the web sync ask this
// module; none keeps a copy of these rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexor {

struct UnitTypeDescriptor;

// Export formats, each with one settings string per unit.
enum class ExportFormat {
  XLS,
  TXT,
  PlugIn,
  NBR14522Publico,
  NBR14522FK7,
  CCEEXml,
  CCEETxt,
};

// "XLS", "TXT", "Plug-in", "NBR14522-Público", "NBR14522-FK7", "CCEE-XML",
// "CCEE-TXT": the folder name and what follows "Exportação - ".
std::string_view ExportFormatName(ExportFormat format);
// The memo field of "Configurações gerais" holding the format's string.
std::string ExportationColumn(ExportFormat format);
// The format whose folder is the exportation subfolder ("XLS/"), if any.
std::optional<ExportFormat> ExportFormatOfFolder(std::string_view subfolder);
// Who writes a format's files. The XLS and TXT folders are served by item
// lists that every unit type declares empty, so nothing is ever written
// there; the plug-in is started for any type; the NBR 14522 and CCEE files
// are written by the type's own writers.
enum class ExportFormatWriter { Nothing, PlugIn, Type };
ExportFormatWriter WriterOfFormat(ExportFormat format);
// Whether the type's exportation writes anything in the format, read from
// the table above and the writers the type declares; no writer is called.
// The settings of a format that writes nothing have no effect.
bool ExportFormatWritten(const UnitTypeDescriptor& type, ExportFormat format);
bool ExportFormatWritten(std::int32_t unitType, ExportFormat format);
// Fields of the format's string: 5 for XLS and TXT, 6 for the NBR 14522
// formats, 9 for CCEE-XML, 10 for CCEE-TXT, 8 for the plug-in.
std::size_t ExportFieldCount(ExportFormat format);

// Whether units of the type keep exportation settings: the maker's units
// (-1 to 5) and the meters whose settings row holds the strings.
bool HasExportationSettings(std::int32_t unitType);
// The type's formats in the order of its strings and of its exportation
// subfolders (format i lies in folder i + 1); empty for a type without
// settings.
std::vector<ExportFormat> ExportFormats(std::int32_t unitType);

// Reading: split at every "," and resized to the format's field count
// (missing fields empty, surplus dropped). "" gives all fields empty.
std::vector<std::string> ReadExportationFields(std::string_view value, ExportFormat format);
// Field i of a field list, empty past its end.
const std::string& ExportFieldAt(const std::vector<std::string>& fields, std::size_t i);
// Writing: the fields joined with ","; nothing when a field holds a ",",
// which would shift the fields after it.
std::optional<std::string> JoinExportationFields(const std::vector<std::string>& fields);
// A flag is true only when the field is exactly "True".
bool ExportationFlag(std::string_view field);
// What the writers put into a flag field.
std::string_view ExportationFlagText(bool value);

// The string a new unit gets for the format, and all of a type's in order
// (empty for a type without settings).
std::string NewExportationString(ExportFormat format);
std::vector<std::string> NewExportationStrings(std::int32_t unitType);

// Names of the active-energy compositions, by index: CCEE-XML 4, CCEE-TXT 8;
// other formats none.
const std::vector<std::string_view>& CompositionNames(ExportFormat format);
// How many of those names a unit type offers. The summary of the settings
// dialog cuts only the NBR 14522 meter's lists (XML 2, TXT 4); the advanced
// editor offers the whole lists to the Itron Q1000 and the short ones to the
// NBR 14522 and ION meters; other types none.
enum class CompositionUse { Summary, Editor };
std::size_t CompositionCount(std::int32_t unitType, ExportFormat format, CompositionUse use);
// Plug-in execution choices, index 0 to 6 ("" for none).
const std::vector<std::string_view>& ExecutionNames();

// Longest meter identification (CCEE-XML field 6) and agent and asset codes
// (CCEE-TXT fields 5 and 6), in characters.
inline constexpr std::size_t kMeterIdentificationChars = 14;
inline constexpr std::size_t kCceeCodeChars = 6;

// Why a string or field list was refused.
enum class ExportationFault {
  None,
  Comma,       // a field holds "," (a string: more fields than its format, not all empty)
  Control,     // a control character
  CopyFolder,  // field 2 neither empty nor absolute
  FileName,    // a file-name field holds "/" or is too long
  PlugIn,      // field 5 of the plug-in neither empty nor a plain ".vxp" name
};
struct ExportationCheck {
  ExportationFault Fault = ExportationFault::None;
  std::size_t Field = 0;  // the field at fault
  bool Ok() const { return Fault == ExportationFault::None; }
};
// The one check of a settings string before anything uses it: no "," inside
// a field and no control character; field 2 empty or absolute; the fields
// that become file names (CCEE-XML 6; CCEE-TXT 5, 6) without "/" and within
// 14, 6 and 6 characters; the plug-in's field 5 empty or a plain ".vxp" name.
ExportationCheck CheckExportationFields(const std::vector<std::string>& fields, ExportFormat format);
// The same on a stored string; trailing empty surplus fields are harmless,
// any other surplus means a "," inside a field.
ExportationCheck CheckExportationString(std::string_view value, ExportFormat format);

// A plug-in file name that stays in its folder: not empty, no "/" or control
// character, not "." or "..", something before an extension ".vxp" in any
// letter case.
bool PlainPlugInName(std::string_view name);

}  // namespace vexor
