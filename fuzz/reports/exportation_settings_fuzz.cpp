// The exportation settings reader and check on arbitrary strings (first byte:
// the format): reading, joining and reading again gives the same fields, and
// nothing the check accepts holds a "," in a field or names a file or plug-in
// outside its folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "reports/ExportationSettings.h"
#include "units/framework/modUnit.h"

namespace {

using vexor::ExportFormat;

void Require(bool condition) {
  if (!condition) std::abort();
}

// The names the CCEE writers and the plug-in start make from the fields.
void RequireInside(const std::string& name) {
  const std::string folder = "/exportados/Medidor 00001234/CCEE-XML/";
  Require(vexor::PathInsideFolder(folder, folder + name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto format = static_cast<ExportFormat>(data[0] % 7);
  const std::string_view value(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::vector<std::string> fields = vexor::ReadExportationFields(value, format);
  Require(fields.size() == vexor::ExportFieldCount(format));
  const std::optional<std::string> joined = vexor::JoinExportationFields(fields);
  Require(joined.has_value());
  Require(vexor::ReadExportationFields(*joined, format) == fields);

  const vexor::ExportationCheck check = vexor::CheckExportationString(value, format);
  Require(vexor::CheckExportationFields(fields, format).Ok() || !check.Ok());
  if (!check.Ok()) return 0;
  for (const std::string& f : fields) {
    Require(f.find(',') == std::string::npos);
    for (char c : f) Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  }
  Require(fields[2].empty() || fields[2][0] == '/');
  if (format == ExportFormat::CCEEXml) RequireInside("SCDE_" + fields[6] + "_ME_20200102000000.xml");
  if (format == ExportFormat::CCEETxt) RequireInside(fields[5] + "-" + fields[6] + " (2020.01).txt");
  if (format == ExportFormat::PlugIn && !fields[5].empty()) {
    Require(vexor::PlainPlugInName(fields[5]));
    Require(vexor::PathInsideFolder("/plug-ins/", "/plug-ins/" + fields[5]));
  }
  return 0;
}
