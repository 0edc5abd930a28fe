/*
 * Builds the byte strings sent to the server in a session, reads the server's answers, and words
 * the connection figures for display. Each request begins with a code byte and the installation
 * id; CheckSessionAnswer rebuilds that head to check the response, and the payload it returns goes
 * to the reader for that kind of answer. Readers of binary payloads give nullopt for malformed
 * input, not a half-filled result. The functions keep no state between calls, so the order of a
 * session is up to the caller.
 */
#include "app/session/SessionProtocol.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "app/session/UpdateManifest.h"
#include "comm/modWebAnswer.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"

namespace vexor::session {

namespace {

// Goes through an unsigned byte so that values above 127 do not turn negative when widened. The
// index is not checked: callers test the length first.
std::uint8_t At(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

// High byte first: 00 01 E2 40 reads as 123456. Four bytes must be there from i on.
std::int32_t LongAt(std::string_view s, std::size_t i) {
  const std::uint32_t v = (std::uint32_t{At(s, i)} << 24) | (std::uint32_t{At(s, i + 1)} << 16) |
                          (std::uint32_t{At(s, i + 2)} << 8) | std::uint32_t{At(s, i + 3)};
  return static_cast<std::int32_t>(v);
}

// A Text field at pos; pos moves past it.
std::optional<std::string> TextAt(std::string_view s, std::size_t& pos) {
  // On either failure pos stays where it was; it moves only once the whole field has been read.
  if (pos >= s.size()) return std::nullopt;
  const std::size_t n = At(s, pos);
  // Subtracting avoids an overflow in the sum. With 5 bytes, pos 1 and a length byte of 4, only 3
  // bytes follow it, so the field is refused.
  if (s.size() - pos - 1 < n) return std::nullopt;
  std::string out(s.substr(pos + 1, n));
  pos += 1 + n;
  return out;
}

std::string Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 may be as plain char.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The result has exactly `width` characters: 42 in width 6 gives 000042, and a longer number keeps
// its last digits, 1234567 giving 234567.
std::string Digits(std::int32_t n, std::size_t width) {
  std::string d = std::to_string(n);
  if (d.size() < width) d.insert(0, width - d.size(), '0');
  return d.substr(d.size() - width);
}

// The month indexes the table unchecked, so it must already be within 1 to 12; ReadDateTime tests
// it first. February 2024 gives 28 + 1 = 29 days.
bool IsDaysInMonth(int year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day >= 1 && day <= last;
}

}  // namespace

std::optional<ProgramVersion> ParseVersion(std::string_view text) {
  int parts[3] = {};
  std::size_t pos = 0;
  for (int k = 0; k < 3; ++k) {
    const std::size_t start = pos;
    long value = 0;
    // Five digits at most keep the value far from overflow. A sixth digit stays unread and then
    // fails the test for a dot or for the end of the text.
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && pos - start < 5) {
      value = value * 10 + (text[pos] - '0');
      ++pos;
    }
    if (pos == start || value > 65535) return std::nullopt;
    parts[k] = static_cast<int>(value);
    if (k < 2) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
  }
  if (pos != text.size()) return std::nullopt;
  return ProgramVersion{parts[0], parts[1], parts[2]};
}

// The first part that differs decides, so 2.0.0 is newer than 1.9.9. Equal versions are not newer.
bool IsStrictlyNewer(const ProgramVersion& a, const ProgramVersion& b) {
  if (a.Major != b.Major) return a.Major > b.Major;
  if (a.Minor != b.Minor) return a.Minor > b.Minor;
  return a.Revision > b.Revision;
}

// A version that cannot be read on either side gives false, so an unreadable offer does not count
// as newer.
bool IsStrictlyNewer(std::string_view offered, std::string_view running) {
  const auto a = ParseVersion(offered);
  const auto b = ParseVersion(running);
  return a && b && IsStrictlyNewer(*a, *b);
}

// The counterpart of TextAt: one length byte, then the text, so "abc" becomes 03 61 62 63 and an
// empty text a single zero byte. A text over the limit is refused whole, not cut.
std::optional<ByteString> EncodeText(std::string_view text) {
  if (text.size() > kMaxTextBytes) return std::nullopt;
  ByteString out(1, static_cast<char>(text.size()));
  out.append(text);
  return out;
}

ByteString RequestHead(std::uint8_t code, std::string_view installationId) {
  ByteString out(1, static_cast<char>(code));
  out.append(installationId);
  return out;
}

// The fields have no names or separators of their own, so their order and widths are the format.
// One owner text over the limit means no request at all.
std::optional<ByteString> BuildSessionRequest(std::string_view installationId, const OwnerInfo& owner,
                                              const ProgramVersion& version, const WebStatisticsRecord& stats) {
  ByteString out = RequestHead(kSessionStart, installationId);
  for (const std::string* t : {&owner.Company, &owner.Name, &owner.Email, &owner.Phone}) {
    const auto text = EncodeText(*t);
    if (!text) return std::nullopt;
    out += *text;
  }
  // Major and Minor take one byte each and Revision two, high byte first: 6.2.300 goes out as 06
  // 02 01 2C.
  out += static_cast<char>(version.Major & 0xFF);
  out += static_cast<char>(version.Minor & 0xFF);
  out += static_cast<char>((version.Revision >> 8) & 0xFF);
  out += static_cast<char>(version.Revision & 0xFF);
  // The escapes are the single-byte Latin-1 codes of the two accented letters, so the length byte
  // says 16; as UTF-8 the text would be 18 bytes long.
  out += *EncodeText("Compila\xE7\xE3o Vexor");
  out += CoerceDateTimeToBytes(stats.StartDate);
  for (double v : {stats.Attempts, stats.Errors, stats.BytesSent, stats.BytesReceived, stats.ServerCount})
    out += CoerceDoubleToBytes(v);
  return out;
}

ByteString BuildHeadOnlyRequest(std::uint8_t code, std::string_view installationId) {
  return RequestHead(code, installationId);
}

// The record goes back byte for byte as given, behind the head.
ByteString BuildActionRequest(std::string_view installationId, std::string_view pendingActionRecord) {
  ByteString out = RequestHead(kRunAction, installationId);
  out.append(pendingActionRecord);
  return out;
}

std::optional<ByteString> BuildAddressRequest(std::string_view installationId, std::string_view serverUrl) {
  const auto text = EncodeText(serverUrl);
  if (!text) return std::nullopt;
  return RequestHead(kSendAddress, installationId) + *text;
}

bool UnitTypeHasWebRecord(int type) {
  static constexpr int kTypes[] = {-1, 0, 1, 2, 3, 4, 5, 32, 61, 62, 81, 90, 200, 201, 202};
  return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

ByteString BuildPermissionsRequest(std::string_view installationId, const std::vector<UnitWebEntry>& units) {
  ByteString out = RequestHead(kPermissions, installationId);
  // Each record takes 8 bytes: type, five of id, the on-line flag and the connection type.
  out.reserve(out.size() + units.size() * 8);
  for (const auto& u : units) {
    if (!UnitTypeHasWebRecord(u.Type)) continue;
    // Type -1 passes the filter above but has no byte of its own, so it is sent as 0.
    out += static_cast<char>(u.Type < 0 ? 0 : u.Type);
    // The id always fills five bytes, cut or padded with zero bytes: "12" becomes 31 32 00 00 00.
    // Any other length would shift the records after it.
    std::string id = u.WebId.substr(0, 5);
    id.resize(5, '\0');
    out += id;
    out += static_cast<char>(u.OnLine ? 1 : 0);
    out += static_cast<char>(u.ConnType);
  }
  return out;
}

ByteString BuildEmailRequest(std::string_view installationId, std::string_view recipient) {
  // Zeros are put in front and the last kInstallationIdLength characters kept, so a short id is
  // filled on the left and a long one loses its beginning.
  std::string id = std::string(kInstallationIdLength, '0') + std::string(installationId);
  id = id.substr(id.size() - kInstallationIdLength);
  ByteString out = RequestHead(kEmail, id);
  for (std::string_view t : {std::string_view{}, recipient, std::string_view{}, std::string_view{"t e s t e"},
                             std::string_view{"c o r p o"}}) {
    // Cutting to the limit first means EncodeText cannot refuse, so value() does not throw here.
    // An over-long recipient is shortened, unlike the owner texts of a session request.
    out += EncodeText(t.substr(0, kMaxTextBytes)).value();
  }
  return out;
}

std::optional<CheckedAnswer> CheckSessionAnswer(std::string_view response, std::uint8_t code,
                                                std::string_view installationId) {
  // The id must be the same bytes the request went out with; for an e-mail request that is the
  // padded id.
  const ByteString echo = RequestHead(code, installationId);
  auto answer = CheckWebAnswer(response, echo);
  if (!answer) return std::nullopt;
  return CheckedAnswer{answer->Statistics, std::move(answer->Data)};
}

std::optional<double> ReadDateTime(std::string_view bytes, std::size_t offset) {
  // The offset is tested first because the unsigned subtraction would wrap if it lay beyond the
  // end.
  if (offset > bytes.size() || bytes.size() - offset < 6) return std::nullopt;
  // The bytes are month, day, two-digit year, hour, minute, second: 2 29 24 13 5 0 is 29 February
  // 2024, 13:05:00. Years run from 2000 to 2099.
  const int month = At(bytes, offset), day = At(bytes, offset + 1), yy = At(bytes, offset + 2);
  const int h = At(bytes, offset + 3), m = At(bytes, offset + 4), s = At(bytes, offset + 5);
  if (month < 1 || month > 12 || yy > 99 || h > 23 || m > 59 || s > 59) return std::nullopt;
  if (!IsDaysInMonth(2000 + yy, month, day)) return std::nullopt;
  return DateTimeSerial(2000 + yy, month, day, h, m, s);
}

std::optional<SessionAnswer> ReadSessionAnswer(std::string_view payload) {
  const auto date = ReadDateTime(payload, 0);
  if (!date) return std::nullopt;
  return SessionAnswer{*date};
}

std::optional<SyncMarksAnswer> ReadSyncMarksAnswer(std::string_view payload) {
  // Four groups of six bytes. The first is passed over here, and the other three are kept as raw
  // bytes without being checked as dates.
  if (payload.size() < 24) return std::nullopt;
  return SyncMarksAnswer{ByteString(payload.substr(6, 6)), ByteString(payload.substr(12, 6)),
                         ByteString(payload.substr(18, 6))};
}

std::optional<PendingAction> ReadPendingAction(std::string_view record) {
  // Ten fixed bytes, with the number in the last four, then a text field; 11 bytes is therefore
  // the shortest record, one with an empty argument.
  if (record.size() < 11) return std::nullopt;
  std::size_t pos = 10;
  auto argument = TextAt(record, pos);
  if (!argument) return std::nullopt;
  return PendingAction{LongAt(record, 6), std::move(*argument)};
}

// Needs at least three items between commas and ignores further ones. The second counts as true
// only when it is exactly "True"; another spelling gives false.
std::optional<ActionUpdateOffer> ReadActionUpdateOffer(std::string_view argument) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = argument.find(',', start);
    items.push_back(Trim(argument.substr(start, comma == std::string_view::npos ? argument.npos : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (items.size() < 3) return std::nullopt;
  return ActionUpdateOffer{items[0], items[1] == "True", items[2]};
}

// An empty or already declined offer gives a default SettingsOffer. One without a comma is
// Malformed, one that fails a test keeps its default kind with a Reason, and one that passes both
// tests becomes an Offer.
SettingsOffer ReadSettingsOffer(std::string_view offer, std::string_view lastDeclined, std::string_view running) {
  SettingsOffer out;
  if (offer.empty()) return out;
  const std::size_t comma = offer.find(',');
  out.Version = Trim(offer.substr(0, comma));
  // Tested before the missing comma, so a version already declined stays silent even when its
  // offer has no address.
  if (out.Version == Trim(lastDeclined)) return SettingsOffer{};
  if (comma == std::string_view::npos) {
    out.What = SettingsOffer::Kind::Malformed;
    return out;
  }
  const std::string_view rest = offer.substr(comma + 1);
  out.Url = Trim(rest.substr(0, rest.find(',')));
  // A version that cannot be read also ends here, since it does not count as newer.
  if (!IsStrictlyNewer(out.Version, running)) {
    out.Reason = "versão " + out.Version + " não é mais nova que " + std::string(running);
  } else if (!IsUpdateAddress(out.Url)) {
    out.Reason = "endereço de atualização recusado";
  } else {
    out.What = SettingsOffer::Kind::Offer;
  }
  return out;
}

std::optional<SettingsAnswer> ReadSettingsAnswer(std::string_view payload) {
  std::size_t pos = 0;
  SettingsAnswer a;
  auto url = TextAt(payload, pos);
  // Six bytes must follow the address: hours, minutes and seconds of the interval, then the same
  // for the timeout.
  if (!url || payload.size() - pos < 6) return std::nullopt;
  const auto seconds = [&](std::size_t i) -> std::optional<int> {
    const int h = At(payload, i), m = At(payload, i + 1), s = At(payload, i + 2);
    if (m > 59 || s > 59) return std::nullopt;
    // The bytes 0 5 30 give 330 seconds. Hours may use the whole byte.
    return h * 3600 + m * 60 + s;
  };
  const auto interval = seconds(pos), timeout = seconds(pos + 3);
  if (!interval || !timeout) return std::nullopt;
  pos += 6;
  auto offer = TextAt(payload, pos);
  if (!offer) return std::nullopt;
  a.ServerUrl = std::move(*url);
  a.IntervalSeconds = *interval;
  a.TimeoutSeconds = *timeout;
  a.Offer = std::move(*offer);
  return a;
}

bool IntervalMinutesValid(int minutes) { return minutes >= kMinIntervalMinutes && minutes <= kMaxIntervalMinutes; }
bool TimeoutSecondsValid(int seconds) { return seconds >= kMinTimeoutSeconds && seconds <= kMaxTimeoutSeconds; }

std::optional<int> ServerIntervalMinutes(int seconds) {
  if (seconds <= 0) return std::nullopt;
  // Rounds up, so the program does not call more often than the server asked: 60 seconds give 1
  // minute and 61 give 2.
  const int minutes = (seconds + 59) / 60;
  if (!IntervalMinutesValid(minutes)) return std::nullopt;
  return minutes;
}

// The server can lengthen the interval but not shorten it. With 10 minutes now, 300 seconds from
// the server leave 10, and a value outside the accepted range changes nothing.
int RaisedIntervalMinutes(int currentMinutes, int serverSeconds) {
  const auto minutes = ServerIntervalMinutes(serverSeconds);
  return minutes && *minutes > currentMinutes ? *minutes : currentMinutes;
}

int RaisedTimeoutSeconds(int currentSeconds, int serverSeconds) {
  // A value out of range is ignored, not brought to the nearest limit.
  return TimeoutSecondsValid(serverSeconds) && serverSeconds > currentSeconds ? serverSeconds : currentSeconds;
}

std::optional<UrlParts> SplitUrl(std::string_view url) {
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string scheme = Lower(url.substr(0, colon));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  std::string_view rest = url.substr(colon + 3);
  const std::size_t end = rest.find_first_of("/?#");
  std::string_view host = rest.substr(0, end);
  // An address with a user name before the host is refused, so Host holds nothing but host and
  // port.
  if (host.find('@') != std::string_view::npos || host.empty()) return std::nullopt;
  // Some address readers take a backslash for a slash and would see another host than the one
  // found here.
  for (char c : host)
    if (static_cast<unsigned char>(c) <= ' ' || c == '\\') return std::nullopt;
  return UrlParts{scheme, Lower(host)};
}

// Both addresses must be https, but the hosts may differ. The length limit keeps the new address
// within what EncodeText accepts.
bool MayTakeServerAddress(std::string_view sessionUrl, std::string_view offeredUrl) {
  const auto a = SplitUrl(sessionUrl), b = SplitUrl(offeredUrl);
  return a && b && a->Scheme == "https" && b->Scheme == "https" && offeredUrl.size() <= kMaxTextBytes;
}

std::optional<PermissionsAnswer> ReadPermissionsAnswer(std::string_view payload) {
  if (payload.empty()) return std::nullopt;
  PermissionsAnswer a;
  const std::size_t count = At(payload, 0);
  std::size_t pos = 1;
  a.Addresses.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    auto url = TextAt(payload, pos);
    if (!url) return std::nullopt;
    a.Addresses.push_back(std::move(*url));
  }
  // What follows the addresses must be whole 25-byte records; a remainder refuses the entire
  // answer, and the loop below can then read each record without further length tests.
  if ((payload.size() - pos) % 25 != 0) return std::nullopt;
  a.Records.reserve((payload.size() - pos) / 25);
  for (; pos < payload.size(); pos += 25) {
    PermissionRecord r;
    r.Type = At(payload, pos);
    r.UnitNumber = LongAt(payload, pos + 1);
    r.SubUnit = At(payload, pos + 5);
    r.AddressIndex = At(payload, pos + 6);
    // The four numbers start at offsets 7, 11, 15 and 19 of the record and end at 22, just before
    // the two flags.
    for (std::size_t d = 0; d < 4; ++d) r.Days[d] = LongAt(payload, pos + 7 + 4 * d);
    r.ForcedSyncSettings = At(payload, pos + 23);
    r.ForcedSyncData = At(payload, pos + 24);
    a.Records.push_back(r);
  }
  return a;
}

// The key must match a unit's key character for character, so the digit widths matter: type 2 with
// n 123 and m 2 gives "Vexor-000123-2". Types 0 to 3 alone put m in the key.
std::optional<PermissionKey> MakePermissionKey(std::uint8_t type, std::int32_t n, std::uint8_t m) {
  switch (type) {
    case 0:
    case 1:
    case 2:
    case 3: return PermissionKey{"Vexor-" + Digits(n, 6) + "-" + std::to_string(m), "Unit_Vexor"};
    case 4: return PermissionKey{"Vexor-" + Digits(n, 6), "Unit_Vexor_HX"};
    case 5: return PermissionKey{"Vexor-" + Digits(n, 6), "Unit_Vexor_HY"};
    case 32: return PermissionKey{"Kron-MultK-" + Digits(n, 8), "Unit_Kron_MultK"};
    case 61: return PermissionKey{"ABB-IDM96-" + Digits(n, 6), "Unit_ABB_IDM96"};
    case 62: return PermissionKey{"ABB-M1M30-" + Digits(n, 8), "Unit_ABB_M1M30"};
    case 81: return PermissionKey{"Weg-MMW03-" + Digits(n, 8), "Unit_Weg_MMW03"};
    case 90: return PermissionKey{"Landis+Gyr-E34A-" + Digits(n, 8), "Unit_LandisGyr_E34A"};
    case 100: return PermissionKey{"Fidelio-" + Digits(n, 6), "Unit_Fidelio"};
    case 200: return PermissionKey{"PM-ION-" + Digits(n, 8), "Unit_PM_ION"};
    case 201: return PermissionKey{"Schneider-PM2100-" + Digits(n, 8), "Unit_Schneider_PM2100"};
    case 202: return PermissionKey{"Schneider-PM1200-" + Digits(n, 8), "Unit_Schneider_PM1200"};
    default: return std::nullopt;
  }
}

// Each record passes the tests in turn, and the first one it fails puts a reason in Skipped; the
// other records still apply.
PermissionResolution ResolvePermissions(
    const PermissionsAnswer& answer, std::string_view sessionUrl,
    const std::function<std::optional<std::string>(const std::string&)>& classOfKey) {
  PermissionResolution out;
  const auto session = SplitUrl(sessionUrl);
  for (const auto& r : answer.Records) {
    const auto key = MakePermissionKey(r.Type, r.UnitNumber, r.SubUnit);
    if (!key) {
      out.Skipped.push_back("tipo " + std::to_string(r.Type) + " desconhecido");
      continue;
    }
    const auto cls = classOfKey(key->Key);
    if (!cls) {
      out.Skipped.push_back(key->Key + ": unidade inexistente");
      continue;
    }
    // The key alone does not settle the type: types 4 and 5 both make "Vexor-000123" from 123 and
    // differ only in class.
    if (*cls != key->ClassName) {
      out.Skipped.push_back(key->Key + ": classe " + *cls);
      continue;
    }
    if (r.AddressIndex >= answer.Addresses.size()) {
      out.Skipped.push_back(key->Key + ": endereço " + std::to_string(r.AddressIndex) + " fora da lista");
      continue;
    }
    const std::string& url = answer.Addresses[r.AddressIndex];
    const auto page = SplitUrl(url);
    // The page must have the same scheme, host and port text as the session. If the session
    // address itself cannot be split, no record is applied.
    if (!session || !page || page->Scheme != session->Scheme || page->Host != session->Host) {
      out.Skipped.push_back(key->Key + ": endereço fora do servidor da sessão");
      continue;
    }
    out.Apply.push_back(ResolvedPermission{key->Key, r, url});
  }
  return out;
}

std::string FormatErrorShare(double errors, double requests) {
  // Avoids dividing by zero before the first request.
  if (requests == 0) return "(0%)";
  const double percent = std::nearbyint(errors / requests * 100.0);  // default rounding: halves to even
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%.0f%%)", percent);
  return buf;
}

std::string FormatLocalConnInfo(double requests, double errors, double elapsedMs) {
  // The added millisecond keeps the divisor above zero when no time has passed: 100 requests with
  // 10 errors in 999 ms give 90 answers a second.
  const double rate = (requests - errors) / (elapsedMs + 1) * 1000.0;
  return FormatNumberPattern(requests, "#,###,###,###,##0") + " solicitações,  " + FormatNumberPattern(rate, "0.0") +
         " respostas/s,  " + FormatNumberPattern(errors, "#,###,###,###,##0") + " erros " +
         FormatErrorShare(errors, requests);
}

std::string FormatWebPerformance(double requests, double errors) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f acessos,  %.0f erros ", requests, errors);
  return buf + FormatErrorShare(errors, requests);
}

std::string FormatNextAccess(long long seconds) {
  // A moment already past is shown as 00:00:00. Hours are not wrapped at a day: 3725 seconds show
  // as 01:02:05 and 90000 as 25:00:00.
  if (seconds < 0) seconds = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "Próximo acesso em  %02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return buf;
}

}  // namespace vexor::session
