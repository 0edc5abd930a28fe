// The general settings record that units exchange with the central server:
// its encodings, the leading fields every unit's record shares, and the checks
// a received value passes before it reaches a unit or its row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ByteString.h"
#include "reports/ExportationSettings.h"

namespace vexor::websync {

// Writers of the record's encodings; false when the value does not fit (a
// text over 255 bytes in Windows-1252, a byte outside 0 to 255).
[[nodiscard]] bool PutText(ByteString& out, std::string_view utf8);
[[nodiscard]] bool PutByte(ByteString& out, std::int32_t value);
void PutBool(ByteString& out, bool value);
void PutLong(ByteString& out, std::int32_t value);
void PutTime(ByteString& out, double time);
void PutDouble(ByteString& out, double value);

// A unit's record written into the request's reserved room at `requestPtr`
// (1-based), which then moves past it; false, and nothing written, when the
// room is too small.
[[nodiscard]] inline bool PutRecordAt(ByteString& request, std::int32_t& requestPtr, const ByteString& record) {
  if (requestPtr < 1 || static_cast<std::size_t>(requestPtr - 1) + record.size() > request.size()) return false;
  request.replace(static_cast<std::size_t>(requestPtr - 1), record.size(), record);
  requestPtr += static_cast<std::int32_t>(record.size());
  return true;
}

// Reads a record field by field; once a field runs past the end every later
// read gives 0 and ok() stays false.
class RecordReader {
 public:
  explicit RecordReader(std::string_view bytes) : bytes_(bytes) {}
  [[nodiscard]] bool ok() const { return ok_; }
  [[nodiscard]] bool AtEnd() const { return pos_ == bytes_.size(); }
  std::uint8_t Byte();
  bool Bool() { return Byte() == 1; }
  // Trimmed UTF-8; its length byte decides where the next field begins.
  std::string Text();
  std::int32_t Long();
  double Double();
  // Fraction of a day; -1 for an hour, minute or second out of range.
  double Time();

 private:
  bool Need(std::size_t n);
  std::string_view bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// The leading fields of every unit's settings record, in record order.
struct SettingsHead {
  bool Enabled = false;
  std::string Identification, Company, UserName, Email, Phone;
  // "Lacre", after "Telefone", in the records of the units that have it: set
  // (even empty) before reading or writing such a record.
  std::optional<std::string> Seal;
  std::int32_t Connection = 0;
  std::int32_t Protocol = 0;
  std::string IpAddress;
  std::int32_t Port = 0;
  std::string PhoneNumber;
  std::int32_t AccessMode = 0;
  double AccessTime = 0;  // fraction of a day
  std::int32_t ModbusAddress = 0;
  std::int32_t Baud = 0;
  std::int32_t Delay = 0;
  std::int32_t Timeout = 0;
  bool FullReading = false;

  bool operator==(const SettingsHead&) const = default;
};
// fullReading: whether the record carries "Leitura completa" after "Timeout"
// (the meters' records do not).
[[nodiscard]] bool PutSettingsHead(ByteString& out, const SettingsHead& head, bool fullReading = true);
void ReadSettingsHead(RecordReader& in, SettingsHead& head, bool fullReading = true);

// The graph scales a settings record carries, one of each per quantity:
// lower and upper bounds, then unit codes and decimals as bytes.
template <typename Doubles, typename Codes>
[[nodiscard]] bool PutGraphScales(ByteString& out, const Doubles& ymin, const Doubles& ymax, const Codes& unitCodes,
                                  const Codes& decimals) {
  for (double v : ymin) PutDouble(out, v);
  for (double v : ymax) PutDouble(out, v);
  for (std::int32_t v : unitCodes)
    if (!PutByte(out, v)) return false;
  for (std::int32_t v : decimals)
    if (!PutByte(out, v)) return false;
  return true;
}
template <typename Doubles, typename Codes>
void ReadGraphScales(RecordReader& in, Doubles& ymin, Doubles& ymax, Codes& unitCodes, Codes& decimals) {
  for (double& v : ymin) v = in.Double();
  for (double& v : ymax) v = in.Double();
  for (std::int32_t& v : unitCodes) v = in.Byte();
  for (std::int32_t& v : decimals) v = in.Byte();
}

// Column sizes of "Configurações gerais".
inline constexpr std::size_t kNameSize = 100;
inline constexpr std::size_t kIpSize = 50;
inline constexpr std::size_t kPhoneNumberSize = 20;
inline constexpr std::size_t kChannelNameSize = 50;
inline constexpr std::size_t kSealSize = 50;

// Field checks of received values.
[[nodiscard]] bool HasControl(std::string_view text);
// Characters of a UTF-8 text as a column counts them.
[[nodiscard]] std::size_t Chars(std::string_view utf8);
// Within its column, no control characters; a name also without < or >.
[[nodiscard]] bool TextAccepted(std::string_view utf8, std::size_t size, bool name = false);

// Checks the head in place: out-of-range baud (to defaultBaud), delay and
// timeout are brought into range; a refused field is named in refused by its
// column and its value must not be taken.
void CheckSettingsHead(SettingsHead& values, std::vector<std::string>& refused, std::int32_t defaultBaud = 115200);

// A received column is taken unless the unit refused its value or keeps the
// one the user typed since a loss.
bool ReceivedColumnTaken(const std::vector<std::string>& refused, const std::vector<std::string>& kept,
                         std::string_view column);

// Where a received exportation string may point: its copy folder inside the
// exportation folder, its plug-in a ".vxp" file of the plug-in folder. Empty
// folders admit only empty values.
struct ExportationFolders {
  std::string ExportFolder;
  std::string PluginFolder;
};
// Whether an exportation string may be taken from the server: it passes the
// check of every settings string (CheckExportationString), its field 2 (copy
// folder) is empty or inside the exportation folder, and for the plug-in
// string field 5 is empty or the plain name of an existing ".vxp" file of the
// plug-in folder.
bool ExportationStringAccepted(std::string_view value, bool plugIn, const ExportationFolders& folders);
// The same for a string of any format, checked by that format's layout (the
// CCEE name fields become file names).
bool ExportationStringAccepted(std::string_view value, ExportFormat format, const ExportationFolders& folders);

}  // namespace vexor::websync
