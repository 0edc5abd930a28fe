/*
 * Packs a unit's settings head into a byte record, unpacks a received one, and decides which
 * received values may be taken. Texts are UTF-8 in memory and length-prefixed Windows-1252 in the
 * record. The Put functions append to a buffer and the ones that can fail return false, while
 * RecordReader moves through the bytes and remembers its first failure. Reading and judging are
 * separate: ReadSettingsHead fills the fields unchecked, CheckSettingsHead then names the refused
 * columns, and ReceivedColumnTaken is asked column by column. Exportation strings have their own
 * check, because they name a folder to write to and a program to start.
 */
#include "units/websync/WebSyncSettings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

#include "comm/modModem.h"
#include "common/CodePage.h"
#include "common/CoerceBytes.h"
#include "common/CoerceTexts.h"
#include "reports/ExportationSettings.h"
#include "units/framework/modUnit.h"

namespace vexor::websync {

namespace {

constexpr std::int32_t kMaxAccessMode = 39;
constexpr std::int32_t kMaxDelay = 3600000;
constexpr std::int32_t kMaxTimeout = 60000;
constexpr std::array<std::int32_t, 12> kBauds{300,   600,   1200,  2400,  4800,  9600,
                                              14400, 19200, 28800, 38400, 57600, 115200};

}  // namespace

// The limit is tested after conversion, as the length byte counts Windows-1252 bytes: "São" is 4
// bytes in UTF-8 but goes out as 3 and its text. A text over 255 bytes fails with nothing
// appended.
bool PutText(ByteString& out, std::string_view utf8) {
  const ByteString text = Utf8ToWin1252(TrimBlanks(utf8));
  if (text.size() > 255) return false;
  PutU8(out, static_cast<std::uint8_t>(text.size()));
  out += text;
  return true;
}

// Out of range appends nothing, rather than letting the cast wrap 256 to 0.
bool PutByte(ByteString& out, std::int32_t value) {
  if (value < 0 || value > 255) return false;
  PutU8(out, static_cast<std::uint8_t>(value));
  return true;
}

void PutBool(ByteString& out, bool value) { PutU8(out, value ? 1 : 0); }
void PutLong(ByteString& out, std::int32_t value) { out += CoerceLongToBytes(value); }
void PutTime(ByteString& out, double time) { out += CoerceTimeToBytes(time); }
void PutDouble(ByteString& out, double value) { out += CoerceDoubleToBytes(value); }

// A failure sticks: once ok_ is false every later read yields zero or empty, so a caller can read
// a whole record and test once at the end. Comparing n with the bytes left avoids the overflow
// that pos_ + n could have.
bool RecordReader::Need(std::size_t n) {
  if (!ok_ || bytes_.size() - pos_ < n) ok_ = false;
  return ok_;
}

std::uint8_t RecordReader::Byte() {
  if (!Need(1)) return 0;
  return ByteAt(bytes_, pos_++);
}

std::string RecordReader::Text() {
  const std::size_t n = Byte();
  // When the length byte itself was missing, n is 0, and Need still fails because ok_ is already
  // false.
  if (!Need(n)) return {};
  std::string text = TrimBlanks(Win1252ToUtf8(bytes_.substr(pos_, n)));
  pos_ += n;
  return text;
}

std::int32_t RecordReader::Long() {
  if (!Need(4)) return 0;
  const auto v = static_cast<std::int32_t>(GetU32BE(bytes_, pos_));
  pos_ += 4;
  return v;
}

double RecordReader::Double() {
  if (!Need(8)) return 0;
  // This call counts positions from 1, unlike GetU32BE above, hence the + 1.
  const auto v = CoerceBytesToDouble(bytes_, static_cast<int>(pos_) + 1);
  pos_ += 8;
  if (!v) ok_ = false;
  return v.value_or(0);
}

// Three bytes, hour, minute and second, become a fraction of a day: 6, 30, 0 gives 23400 / 86400,
// about 0.2708. A bad time leaves ok_ alone, so the fields after it are still read and only its
// own column is refused.
double RecordReader::Time() {
  if (!Need(3)) return 0;
  const int h = ByteAt(bytes_, pos_), m = ByteAt(bytes_, pos_ + 1), s = ByteAt(bytes_, pos_ + 2);
  pos_ += 3;
  // Out of range is kept as -1 for the field check to refuse.
  if (h > 23 || m > 59 || s > 59) return -1;
  return (h * 3600 + m * 60 + s) / 86400.0;
}

// The order of the calls is the record's layout and must match ReadSettingsHead. On false, b may
// already hold the first fields, so the caller must discard it.
bool PutSettingsHead(ByteString& b, const SettingsHead& r, bool fullReading) {
  bool ok = PutByte(b, r.Enabled ? 1 : 0) && PutText(b, r.Identification) && PutText(b, r.Company) &&
            PutText(b, r.UserName) && PutText(b, r.Email) && PutText(b, r.Phone) && (!r.Seal || PutText(b, *r.Seal)) &&
            PutByte(b, r.Connection) && PutByte(b, r.Protocol) && PutText(b, r.IpAddress);
  if (!ok) return false;
  PutLong(b, r.Port);
  if (!PutText(b, r.PhoneNumber) || !PutByte(b, r.AccessMode)) return false;
  PutTime(b, r.AccessTime);
  if (!PutByte(b, r.ModbusAddress)) return false;
  PutLong(b, r.Baud);
  PutLong(b, r.Delay);
  PutLong(b, r.Timeout);
  if (fullReading) PutBool(b, r.FullReading);
  return true;
}

// The layout has no markers: fullReading, and whether r.Seal holds a value on entry, must agree
// with the sender, or every field after the difference is read from the wrong bytes.
void ReadSettingsHead(RecordReader& in, SettingsHead& r, bool fullReading) {
  r.Enabled = in.Bool();
  r.Identification = in.Text();
  r.Company = in.Text();
  r.UserName = in.Text();
  r.Email = in.Text();
  r.Phone = in.Text();
  if (r.Seal) r.Seal = in.Text();
  r.Connection = in.Byte();
  r.Protocol = in.Byte();
  r.IpAddress = in.Text();
  r.Port = in.Long();
  r.PhoneNumber = in.Text();
  r.AccessMode = in.Byte();
  r.AccessTime = in.Time();
  r.ModbusAddress = in.Byte();
  r.Baud = in.Long();
  r.Delay = in.Long();
  r.Timeout = in.Long();
  if (fullReading) r.FullReading = in.Bool();
}

bool HasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Counts the bytes that do not continue a UTF-8 character (10xxxxxx), so "São" is 3, not 4.
std::size_t Chars(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool TextAccepted(std::string_view utf8, std::size_t size, bool name) {
  // The setup window will not save a unit name with angle brackets: taking
  // one would block every later save until the user renamed the unit.
  return !HasControl(utf8) && Chars(utf8) <= size && !(name && utf8.find_first_of("<>") != std::string_view::npos);
}

// Refused values stay in v and only their column names go into refused, so the caller must test
// each column before storing it. Speed, delay and timeout are never refused but corrected in
// place.
void CheckSettingsHead(SettingsHead& v, std::vector<std::string>& refused, std::int32_t defaultBaud) {
  const auto text = [&](const char* column, const std::string& value, std::size_t size, bool name = false) {
    if (!TextAccepted(value, size, name)) refused.emplace_back(column);
  };
  text("Identificação", v.Identification, kNameSize, true);
  text("Empresa", v.Company, kNameSize);
  text("Usuário", v.UserName, kNameSize);
  text("Email", v.Email, kNameSize);
  text("Telefone", v.Phone, kNameSize);
  if (v.Seal) text("Lacre", *v.Seal, kSealSize);
  if (HasControl(v.IpAddress) || v.IpAddress.find(' ') != std::string::npos || Chars(v.IpAddress) > kIpSize)
    refused.emplace_back("Endereço IP");
  // Taken whole: a port above 32767 is a port.
  if (v.Port < 1 || v.Port > 65535) refused.emplace_back("Porta");
  // An empty number is accepted; any other must be one the modem can dial.
  if (Chars(v.PhoneNumber) > kPhoneNumberSize || (!v.PhoneNumber.empty() && !ModemDialString(v.PhoneNumber)))
    refused.emplace_back("Número de telefone");
  if (v.AccessMode > kMaxAccessMode) refused.emplace_back("Modo de acesso");
  if (v.AccessTime < 0) refused.emplace_back("Horário de acesso");
  // 0 would address every device on the line.
  if (v.ModbusAddress < 1 || v.ModbusAddress > 255) refused.emplace_back("Endereço Modbus");
  if (std::find(kBauds.begin(), kBauds.end(), v.Baud) == kBauds.end()) v.Baud = defaultBaud;
  // Clearing the sign bit keeps the result from being negative before the cap: -1 becomes
  // 2147483647 and then 3600000.
  v.Delay = std::min(v.Delay & 0x7FFFFFFF, kMaxDelay);
  v.Timeout = std::min(v.Timeout & 0x7FFFFFFF, kMaxTimeout);
}

// Names are compared byte for byte, so column must be spelled, accents included, as in
// CheckSettingsHead.
bool ReceivedColumnTaken(const std::vector<std::string>& refused, const std::vector<std::string>& kept,
                         std::string_view column) {
  const auto in = [&](const std::vector<std::string>& list) {
    return std::find(list.begin(), list.end(), column) != list.end();
  };
  return !in(refused) && !in(kept);
}

bool ExportationStringAccepted(std::string_view value, bool plugIn, const ExportationFolders& folders) {
  // XLS and TXT strings have one layout.
  return ExportationStringAccepted(value, plugIn ? ExportFormat::PlugIn : ExportFormat::XLS, folders);
}

bool ExportationStringAccepted(std::string_view value, ExportFormat format, const ExportationFolders& folders) {
  const bool plugIn = format == ExportFormat::PlugIn;
  if (HasControl(value) || !CheckExportationString(value, format).Ok()) return false;
  const std::vector<std::string> fields = SplitText(value, ',');
  // A field missing from a short string reads as empty, the same as one left blank.
  const auto field = [&](std::size_t i) { return i < fields.size() ? TrimBlanks(fields[i]) : std::string(); };
  // The copy folder receives every exported file: only our own exportation tree.
  const std::string copyFolder = field(2);
  // With no export folder configured, any copy folder is refused.
  if (!copyFolder.empty() && (folders.ExportFolder.empty() || !PathInsideFolder(folders.ExportFolder, copyFolder)))
    return false;
  if (!plugIn) return true;
  // The plug-in is started as a program: only a file the user placed in the plug-in folder.
  const std::string file = field(5);
  if (file.empty()) return true;
  // Only a bare file name passes, so the string cannot choose a subfolder.
  if (folders.PluginFolder.empty() || file.find('/') != std::string::npos || file.find('\\') != std::string::npos ||
      file == "." || file == "..")
    return false;
  // A shorter name would make size() - 4 wrap around and substr throw.
  if (file.size() < 4) return false;
  std::string extension = file.substr(file.size() - 4);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension != ".vxp") return false;
  // With ec, a file system error gives false, hence a refusal, instead of an exception.
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::path(folders.PluginFolder) / file;
  return std::filesystem::is_regular_file(path, ec) && PathInsideFolder(folders.PluginFolder, path.string());
}

}  // namespace vexor::websync
