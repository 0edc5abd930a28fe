/*
 * Keeps one table row per export format and answers questions about names, columns, field counts,
 * writers and new-unit strings from it. The formats of a unit type come from the unit type
 * registry: its exportation subfolders are matched by name against the table, and their order
 * becomes the order of the settings strings. A settings string is a flat comma-separated list
 * without escaping, so joining and checking refuse a comma inside a field, while reading just
 * splits and resizes. Apart from constant tables there is no shared state, and no call has to
 * precede another.
 */
#include "reports/ExportationSettings.h"

#include <algorithm>
#include <array>

#include "common/CoerceTexts.h"
#include "units/framework/UnitTypes.h"

namespace vexor {

namespace {

struct FormatRow {
  ExportFormat format;
  std::string_view name;
  std::size_t fields;
  std::string_view fresh;  // string of a new unit
  ExportFormatWriter writer;
};

// Row() indexes this table by enum value, so the rows must stand in the order of ExportFormat. The
// field count must also agree with the fresh string: the XLS string has four commas, hence 5
// fields.
constexpr std::array<FormatRow, 7> kFormats{{
    {ExportFormat::XLS, "XLS", 5, "False,False,,False,", ExportFormatWriter::Nothing},
    {ExportFormat::TXT, "TXT", 5, "False,False,,False,", ExportFormatWriter::Nothing},
    {ExportFormat::PlugIn, "Plug-in", 8, "False,False,,False,,,,", ExportFormatWriter::PlugIn},
    {ExportFormat::NBR14522Publico, "NBR14522-Público", 6, "False,False,,False,,1111111", ExportFormatWriter::Type},
    {ExportFormat::NBR14522FK7, "NBR14522-FK7", 6, "False,False,,False,,1111111", ExportFormatWriter::Type},
    {ExportFormat::CCEEXml, "CCEE-XML", 9, "False,False,,False,,True,00000000000000,0,True", ExportFormatWriter::Type},
    {ExportFormat::CCEETxt, "CCEE-TXT", 10, "False,False,,False,,0000,0000,unidade geradora,1,True",
     ExportFormatWriter::Type},
}};

// There is no range check; the format must be one of the declared enumerators.
const FormatRow& Row(ExportFormat format) { return kFormats[static_cast<std::size_t>(format)]; }

// The cast matters where char is signed: the bytes of accented UTF-8 letters would be negative
// there and count as below 0x20.
bool HasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Characters of a UTF-8 text as a text box counts them.
std::size_t Chars(std::string_view utf8) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "é" is two bytes, 0xC3
  // 0xA9, and counts once.
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// An empty field passes.
bool FileNamePart(std::string_view field, std::size_t maxChars) {
  return field.find('/') == std::string_view::npos && Chars(field) <= maxChars;
}

}  // namespace

std::string_view ExportFormatName(ExportFormat format) { return Row(format).name; }

std::string ExportationColumn(ExportFormat format) { return "Exportação - " + std::string(Row(format).name); }

std::optional<ExportFormat> ExportFormatOfFolder(std::string_view subfolder) {
  // Only one slash is dropped, so "XLS/" and "XLS" both match, and "XLS//" does not.
  if (!subfolder.empty() && subfolder.back() == '/') subfolder.remove_suffix(1);
  for (const FormatRow& r : kFormats)
    if (r.name == subfolder) return r.format;
  return std::nullopt;
}

std::size_t ExportFieldCount(ExportFormat format) { return Row(format).fields; }

ExportFormatWriter WriterOfFormat(ExportFormat format) { return Row(format).writer; }

bool ExportFormatWritten(const UnitTypeDescriptor& type, ExportFormat format) {
  const ExportWriters& w = type.exportWriters;
  switch (WriterOfFormat(format)) {
    case ExportFormatWriter::Nothing: return false;
    case ExportFormatWriter::PlugIn: return true;
    case ExportFormatWriter::Type: break;
  }
  // Only formats written by the type itself get here. The casts test whether a writer is set
  // without running it.
  switch (format) {
    case ExportFormat::NBR14522Publico: return static_cast<bool>(w.NBR14522Publico);
    case ExportFormat::NBR14522FK7: return static_cast<bool>(w.NBR14522FK7);
    case ExportFormat::CCEEXml: return static_cast<bool>(w.CCEEXml);
    case ExportFormat::CCEETxt: return static_cast<bool>(w.CCEETxt);
    default: return false;
  }
}

bool ExportFormatWritten(std::int32_t unitType, ExportFormat format) {
  const UnitTypeDescriptor* type = FindUnitType(unitType);
  return type != nullptr && ExportFormatWritten(*type, format);
}

bool HasExportationSettings(std::int32_t unitType) {
  const UnitTypeDescriptor* t = FindUnitType(unitType);
  if (!t) return false;
  return t->family == UnitFamily::Registrar || t->family == UnitFamily::Channels || t->exportColumns;
}

std::vector<ExportFormat> ExportFormats(std::int32_t unitType) {
  if (!HasExportationSettings(unitType)) return {};
  std::vector<ExportFormat> out;
  // The lookup needs no null check: HasExportationSettings has already turned away unknown types.
  for (std::string_view folder : FindUnitType(unitType)->exportSubfolders) {
    const std::optional<ExportFormat> f = ExportFormatOfFolder(folder);
    // Skipping just this folder would shift the later formats against their folders, so the whole
    // list is given up.
    if (!f) return {};  // a folder that is no format: the type has no strings
    out.push_back(*f);
  }
  return out;
}

// The result refers into the caller's vector, or to a static empty string past its end, so the
// vector must outlive its use.
const std::string& ExportFieldAt(const std::vector<std::string>& fields, std::size_t i) {
  static const std::string empty;
  return i < fields.size() ? fields[i] : empty;
}

std::vector<std::string> ReadExportationFields(std::string_view value, ExportFormat format) {
  std::vector<std::string> fields = SplitText(value, ',');
  fields.resize(ExportFieldCount(format));
  return fields;
}

std::optional<std::string> JoinExportationFields(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Without escaping, {"a,b", "c"} would be read back as three fields. An empty list is no
    // failure and gives "".
    if (fields[i].find(',') != std::string::npos) return std::nullopt;
    if (i > 0) out += ',';
    out += fields[i];
  }
  return out;
}

bool ExportationFlag(std::string_view field) { return field == "True"; }

std::string_view ExportationFlagText(bool value) { return value ? "True" : "False"; }

std::string NewExportationString(ExportFormat format) { return std::string(Row(format).fresh); }

std::vector<std::string> NewExportationStrings(std::int32_t unitType) {
  std::vector<std::string> out;
  for (ExportFormat f : ExportFormats(unitType)) out.push_back(NewExportationString(f));
  return out;
}

// In both lists the second half repeats the first with "(perdas)", in the same order.
// CompositionCount relies on this when it halves a list, and the indexes stay valid in the short
// one.
const std::vector<std::string_view>& CompositionNames(ExportFormat format) {
  static const std::vector<std::string_view> kXml{"Consumo - Geração", "Geração - Consumo",
                                                  "Consumo - Geração (perdas)", "Geração - Consumo (perdas)"};
  static const std::vector<std::string_view> kTxt{
      "Consumo",          "Geração",          "Consumo - Geração",          "Geração - Consumo",
      "Consumo (perdas)", "Geração (perdas)", "Consumo - Geração (perdas)", "Geração - Consumo (perdas)"};
  static const std::vector<std::string_view> kNone;
  if (format == ExportFormat::CCEEXml) return kXml;
  if (format == ExportFormat::CCEETxt) return kTxt;
  return kNone;
}

std::size_t CompositionCount(std::int32_t unitType, ExportFormat format, CompositionUse use) {
  const std::size_t whole = CompositionNames(format).size();
  const std::vector<ExportFormat> formats = ExportFormats(unitType);
  // A format without names, or one the unit type does not have, offers nothing.
  if (whole == 0 || std::find(formats.begin(), formats.end(), format) == formats.end()) return 0;
  // For CCEE-TXT the short list has 4 of the 8 names. The kUnitTypePMION type gets it in the
  // editor only; its summary keeps all 8.
  const bool shortLists =
      unitType == kUnitTypeNBR14522 || (use == CompositionUse::Editor && unitType == kUnitTypePMION);
  return shortLists ? whole / 2 : whole;
}

const std::vector<std::string_view>& ExecutionNames() {
  static const std::vector<std::string_view> kNames{"",
                                                    "diária",
                                                    "semanal",
                                                    "mensal",
                                                    "anual",
                                                    "ao término do intervalo de demanda",
                                                    "ao término do período de faturamento"};
  return kNames;
}

bool PlainPlugInName(std::string_view name) {
  // More than four bytes means something precedes the extension: ".vxp" is refused, "a.vxp"
  // passes. It also keeps the substr below from starting before the name.
  if (name.size() <= 4 || name == "." || name == ".." || HasControl(name) || name.find('/') != std::string_view::npos)
    return false;
  std::string extension(name.substr(name.size() - 4));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".vxp";
}

ExportationCheck CheckExportationFields(const std::vector<std::string>& fields, ExportFormat format) {
  // Fields missing from a short list read as empty, which the format checks below accept.
  const auto field = [&](std::size_t i) -> std::string_view {
    return i < fields.size() ? std::string_view(fields[i]) : std::string_view();
  };
  // These two checks cover every field and come first, so a comma or control character is reported
  // ahead of a folder or file name fault, even one in an earlier field.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].find(',') != std::string::npos) return {ExportationFault::Comma, i};
    if (HasControl(fields[i])) return {ExportationFault::Control, i};
  }
  if (!field(2).empty() && field(2).front() != '/') return {ExportationFault::CopyFolder, 2};
  if (format == ExportFormat::CCEEXml && !FileNamePart(field(6), kMeterIdentificationChars))
    return {ExportationFault::FileName, 6};
  if (format == ExportFormat::CCEETxt) {
    for (std::size_t i : {5u, 6u})
      if (!FileNamePart(field(i), kCceeCodeChars)) return {ExportationFault::FileName, i};
  }
  if (format == ExportFormat::PlugIn && !field(5).empty() && !PlainPlugInName(field(5)))
    return {ExportationFault::PlugIn, 5};
  return {};
}

ExportationCheck CheckExportationString(std::string_view value, ExportFormat format) {
  std::vector<std::string> fields = SplitText(value, ',');
  const std::size_t count = ExportFieldCount(format);
  // For XLS, "False,False,,False,,," splits into 7 fields whose last two are empty, and passes.
  // "a,b,c,d,e,f" has a filled sixth field and is refused, with the fault put on the last real
  // field, index 4.
  for (std::size_t i = count; i < fields.size(); ++i)
    if (!fields[i].empty()) return {ExportationFault::Comma, count - 1};
  // Only ever shortens: a string with too few fields is not padded, since the field check treats
  // absent ones as empty.
  fields.resize(std::min(fields.size(), count));
  return CheckExportationFields(fields, format);
}

}  // namespace vexor
