#include "units/vexor/web/VexorWebGeneral.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "comm/modModem.h"
#include "common/CodePage.h"
#include "common/CoerceBytes.h"
#include "common/CoerceTexts.h"
#include "reports/ExportationSettings.h"
#include "units/framework/modUnit.h"

namespace vexor::web {

namespace {

// Column sizes of "Configurações gerais".
constexpr std::size_t kNameSize = 100;
constexpr std::size_t kIpSize = 50;
constexpr std::size_t kPhoneNumberSize = 20;
constexpr std::int32_t kMaxAccessMode = 39;
constexpr std::int32_t kMaxDelay = 3600000;
constexpr std::int32_t kMaxTimeout = 60000;
constexpr std::array<std::int32_t, 12> kBauds{300,   600,   1200,  2400,  4800,  9600,
                                              14400, 19200, 28800, 38400, 57600, 115200};

[[nodiscard]] bool PutText(ByteString& out, std::string_view utf8) {
  const ByteString text = Utf8ToWin1252(TrimBlanks(utf8));
  if (text.size() > 255) return false;
  PutU8(out, static_cast<std::uint8_t>(text.size()));
  out += text;
  return true;
}

[[nodiscard]] bool PutByte(ByteString& out, std::int32_t value) {
  if (value < 0 || value > 255) return false;
  PutU8(out, static_cast<std::uint8_t>(value));
  return true;
}

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  bool AtEnd() const { return pos_ == bytes_.size(); }
  std::uint8_t Byte() {
    if (!Need(1)) return 0;
    return ByteAt(bytes_, pos_++);
  }
  std::string Text() {
    const std::size_t n = Byte();
    if (!Need(n)) return {};
    std::string text = TrimBlanks(Win1252ToUtf8(bytes_.substr(pos_, n)));
    pos_ += n;
    return text;
  }
  std::int32_t Long() {
    if (!Need(4)) return 0;
    const auto v = static_cast<std::int32_t>(GetU32BE(bytes_, pos_));
    pos_ += 4;
    return v;
  }
  double Double() {
    if (!Need(8)) return 0;
    const auto v = CoerceBytesToDouble(bytes_, static_cast<int>(pos_) + 1);
    pos_ += 8;
    if (!v) ok_ = false;
    return v.value_or(0);
  }
  double Time() {
    if (!Need(3)) return 0;
    const int h = ByteAt(bytes_, pos_), m = ByteAt(bytes_, pos_ + 1), s = ByteAt(bytes_, pos_ + 2);
    pos_ += 3;
    // Out of range is kept as -1 for the field check to refuse.
    if (h > 23 || m > 59 || s > 59) return -1;
    return (h * 3600 + m * 60 + s) / 86400.0;
  }

 private:
  bool Need(std::size_t n) {
    if (!ok_ || bytes_.size() - pos_ < n) ok_ = false;
    return ok_;
  }
  std::string_view bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

bool HasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Characters of a UTF-8 text as the column counts them.
std::size_t Chars(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::optional<ByteString> BuildGeneralSettingsBody(std::string_view head, const GeneralSettingsRecord& r) {
  ByteString b(head);
  bool ok = PutByte(b, r.Enabled ? 1 : 0) && PutText(b, r.Identification) && PutText(b, r.Company) &&
            PutText(b, r.UserName) && PutText(b, r.Email) && PutText(b, r.Phone) && PutByte(b, r.Connection) &&
            PutByte(b, r.Protocol) && PutText(b, r.IpAddress);
  if (!ok) return std::nullopt;
  b += CoerceLongToBytes(r.Port);
  ok = PutText(b, r.PhoneNumber) && PutByte(b, r.AccessMode);
  if (!ok) return std::nullopt;
  b += CoerceTimeToBytes(r.AccessTime);
  if (!PutByte(b, r.ModbusAddress)) return std::nullopt;
  b += CoerceLongToBytes(r.Baud);
  b += CoerceLongToBytes(r.Delay);
  b += CoerceLongToBytes(r.Timeout);
  PutU8(b, r.FullReading ? 1 : 0);
  for (double v : r.Ymin) b += CoerceDoubleToBytes(v);
  for (double v : r.Ymax) b += CoerceDoubleToBytes(v);
  for (std::int32_t v : r.UnitCodes)
    if (!PutByte(b, v)) return std::nullopt;
  for (std::int32_t v : r.DecimalPlaces)
    if (!PutByte(b, v)) return std::nullopt;
  for (const std::string& t : r.Exportation)
    if (!PutText(b, t)) return std::nullopt;
  return b;
}

std::optional<GeneralSettingsRecord> ParseGeneralSettings(std::string_view payload) {
  Reader in(payload);
  GeneralSettingsRecord r;
  r.Enabled = in.Byte() == 1;
  r.Identification = in.Text();
  r.Company = in.Text();
  r.UserName = in.Text();
  r.Email = in.Text();
  r.Phone = in.Text();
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
  r.FullReading = in.Byte() == 1;
  for (double& v : r.Ymin) v = in.Double();
  for (double& v : r.Ymax) v = in.Double();
  for (std::int32_t& v : r.UnitCodes) v = in.Byte();
  for (std::int32_t& v : r.DecimalPlaces) v = in.Byte();
  for (std::string& t : r.Exportation) t = in.Text();
  if (!in.ok() || !in.AtEnd()) return std::nullopt;
  return r;
}

QuantityDisplay DisplayOfCodes(int quantity, std::int32_t unitCode, std::int32_t decimalPlaces) {
  static const std::array<const char*, 4> kAmountFormats{"#,###,##0", "#,###,##0.0", "#,###,##0.00", "#,###,##0.000"};
  static const std::array<const char*, 4> kFactorFormats{"0", "0.0", "0.00", "0.000"};
  QuantityDisplay d;
  if (quantity == 1) {
    const bool percent = (unitCode & 1) != 0;
    d.Prefix = percent ? "%" : "";
    d.PrefixFactor = percent ? 100 : 1;
    d.Format = kFactorFormats[static_cast<std::size_t>(decimalPlaces & 3)];
    return d;
  }
  static const std::array<const char*, 4> kPrefixes{"", "k", "M", ""};
  static const std::array<double, 4> kFactors{1, 0.001, 0.000001, 1};
  d.Prefix = kPrefixes[static_cast<std::size_t>(unitCode & 3)];
  d.PrefixFactor = kFactors[static_cast<std::size_t>(unitCode & 3)];
  d.Format = kAmountFormats[static_cast<std::size_t>(decimalPlaces & 3)];
  return d;
}

bool GeneralSettingsCheck::Accepted(std::string_view column) const {
  return std::find(Refused.begin(), Refused.end(), column) == Refused.end();
}

bool ExportationStringAccepted(std::string_view value, bool plugIn, const ExportationFolders& folders) {
  // XLS and TXT strings have one layout.
  if (HasControl(value) || !CheckExportationString(value, plugIn ? ExportFormat::PlugIn : ExportFormat::XLS).Ok())
    return false;
  const std::vector<std::string> fields = SplitText(value, ',');
  const auto field = [&](std::size_t i) { return i < fields.size() ? TrimBlanks(fields[i]) : std::string(); };
  // The copy folder receives every exported file: only our own exportation tree.
  const std::string copyFolder = field(2);
  if (!copyFolder.empty() && (folders.ExportFolder.empty() || !PathInsideFolder(folders.ExportFolder, copyFolder)))
    return false;
  if (!plugIn) return true;
  // The plug-in is started as a program: only a file the user placed in the plug-in folder.
  const std::string file = field(5);
  if (file.empty()) return true;
  if (folders.PluginFolder.empty() || file.find('/') != std::string::npos || file.find('\\') != std::string::npos ||
      file == "." || file == "..")
    return false;
  if (file.size() < 4) return false;
  std::string extension = file.substr(file.size() - 4);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension != ".vxp") return false;
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::path(folders.PluginFolder) / file;
  return std::filesystem::is_regular_file(path, ec) && PathInsideFolder(folders.PluginFolder, path.string());
}

GeneralSettingsCheck CheckReceivedGeneralSettings(const GeneralSettingsRecord& received,
                                                  const ExportationFolders& folders,
                                                  const std::array<std::string, 3>& stored) {
  GeneralSettingsCheck c;
  GeneralSettingsRecord& v = c.Values;
  v = received;
  const auto text = [&](const char* column, const std::string& value, std::size_t size, bool name = false) {
    // The setup window will not save a unit name with angle brackets: taking
    // one would block every later save until the user renamed the unit.
    if (HasControl(value) || Chars(value) > size || (name && value.find_first_of("<>") != std::string::npos))
      c.Refused.emplace_back(column);
  };
  text("Identificação", v.Identification, kNameSize, true);
  text("Empresa", v.Company, kNameSize);
  text("Usuário", v.UserName, kNameSize);
  text("Email", v.Email, kNameSize);
  text("Telefone", v.Phone, kNameSize);
  if (HasControl(v.IpAddress) || v.IpAddress.find(' ') != std::string::npos || Chars(v.IpAddress) > kIpSize)
    c.Refused.emplace_back("Endereço IP");
  // Taken whole: a port above 32767 is a port.
  if (v.Port < 1 || v.Port > 65535) c.Refused.emplace_back("Porta");
  if (Chars(v.PhoneNumber) > kPhoneNumberSize || (!v.PhoneNumber.empty() && !ModemDialString(v.PhoneNumber)))
    c.Refused.emplace_back("Número de telefone");
  if (v.AccessMode > kMaxAccessMode) c.Refused.emplace_back("Modo de acesso");
  if (v.AccessTime < 0) c.Refused.emplace_back("Horário de acesso");
  // 0 would address every device on the line.
  if (v.ModbusAddress < 1 || v.ModbusAddress > 255) c.Refused.emplace_back("Endereço Modbus");
  if (std::find(kBauds.begin(), kBauds.end(), v.Baud) == kBauds.end()) v.Baud = 115200;
  v.Delay = std::min(v.Delay & 0x7FFFFFFF, kMaxDelay);
  v.Timeout = std::min(v.Timeout & 0x7FFFFFFF, kMaxTimeout);
  static const std::array<const char*, 3> kQuantities{"demandas", "fatores de potência", "consumos"};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!std::isfinite(v.Ymin[i])) c.Refused.push_back(std::string("Cota mínima - ") + kQuantities[i]);
    if (!std::isfinite(v.Ymax[i])) c.Refused.push_back(std::string("Cota máxima - ") + kQuantities[i]);
  }
  static const std::array<const char*, 3> kExportColumns{"Exportação - XLS", "Exportação - TXT",
                                                         "Exportação - Plug-in"};
  for (std::size_t i = 0; i < 3; ++i)
    if (v.Exportation[i] != stored[i] && !ExportationStringAccepted(v.Exportation[i], i == 2, folders))
      c.Refused.emplace_back(kExportColumns[i]);
  return c;
}

}  // namespace vexor::web
