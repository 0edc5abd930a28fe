// Bodies of the central-server session's requests and checked readers of its
// answers. Every reader parses the whole payload into a record before the
// caller applies any of it, so a malformed answer changes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/AppSettings.h"
#include "common/ByteString.h"

namespace vexor::session {

inline constexpr std::size_t kInstallationIdLength = 16;
inline constexpr std::size_t kMaxTextBytes = 255;

enum RequestCode : std::uint8_t {
  kSessionStart = 1,
  kSyncMarks = 2,
  kPendingActions = 3,
  kRunAction = 4,
  kSettings = 5,
  kSendAddress = 6,
  kPermissions = 7,
  kEmail = 11,
};

struct ProgramVersion {
  int Major = 0;
  int Minor = 0;
  int Revision = 0;
  friend bool operator==(const ProgramVersion&, const ProgramVersion&) = default;
};

// "major.minor.revision", digits only, each part at most 65535.
std::optional<ProgramVersion> ParseVersion(std::string_view text);
// Numeric, part by part: "0.0.162" is newer than "0.0.99".
bool IsStrictlyNewer(const ProgramVersion& offered, const ProgramVersion& running);
// Both texts must be versions; anything unreadable is never newer.
bool IsStrictlyNewer(std::string_view offered, std::string_view running);

struct OwnerInfo {
  std::string Company, Name, Email, Phone;  // Windows-1252 bytes
};

// The record the settings loader reads back.
using WebStatisticsRecord = vexor::WebStatisticsRecord;

struct UnitWebEntry {
  int Type = 0;
  std::string WebId;  // 4 or 5 characters
  bool OnLine = false;
  std::uint8_t ConnType = 0;
};

// Length byte and text; nothing when the text cannot be carried.
std::optional<ByteString> EncodeText(std::string_view text);
ByteString RequestHead(std::uint8_t code, std::string_view installationId);
// Nothing when an owner value passes 255 bytes.
std::optional<ByteString> BuildSessionRequest(std::string_view installationId, const OwnerInfo& owner,
                                              const ProgramVersion& version, const WebStatisticsRecord& stats);
// Requests 2, 3 and 5.
ByteString BuildHeadOnlyRequest(std::uint8_t code, std::string_view installationId);
ByteString BuildActionRequest(std::string_view installationId, std::string_view pendingActionRecord);
// Nothing for an address longer than 255 bytes.
std::optional<ByteString> BuildAddressRequest(std::string_view installationId, std::string_view serverUrl);
// Types that get a permission record.
bool UnitTypeHasWebRecord(int type);
ByteString BuildPermissionsRequest(std::string_view installationId, const std::vector<UnitWebEntry>& units);
ByteString BuildEmailRequest(std::string_view installationId, std::string_view recipient);

// Envelope of an answer to the request with this code: length, then CRC and
// echo. Nothing on any failure.
struct CheckedAnswer {
  std::uint16_t ServerCount = 0;
  ByteString Payload;
};
std::optional<CheckedAnswer> CheckSessionAnswer(std::string_view response, std::uint8_t code,
                                                std::string_view installationId);

// A calendar-checked date-time of six bytes (month, day, yy, h, m, s).
std::optional<double> ReadDateTime(std::string_view bytes, std::size_t offset);

struct SessionAnswer {
  double ServerDate = 0;
};
std::optional<SessionAnswer> ReadSessionAnswer(std::string_view payload);

// The marks are compared as their raw bytes: only a change matters.
struct SyncMarksAnswer {
  ByteString Actions, Settings, Permissions;
};
std::optional<SyncMarksAnswer> ReadSyncMarksAnswer(std::string_view payload);

struct PendingAction {
  std::int32_t Code = 0;
  std::string Argument;
};
std::optional<PendingAction> ReadPendingAction(std::string_view record);

// Action 3's argument; nothing with fewer than three items.
struct ActionUpdateOffer {
  std::string Version;
  bool Forced = false;
  std::string Url;
};
std::optional<ActionUpdateOffer> ReadActionUpdateOffer(std::string_view argument);

// The settings answer's offer "version,address" against the last declined
// version and the running one. An offer of the declined version is nothing;
// otherwise fewer than two items make the answer malformed; an offer that is
// not strictly newer or not an http(s) address is passed over (Reason says why).
struct SettingsOffer {
  enum class Kind { Nothing, Offer, Malformed };
  Kind What = Kind::Nothing;
  std::string Version;
  std::string Url;
  std::string Reason;
};
SettingsOffer ReadSettingsOffer(std::string_view offer, std::string_view lastDeclined, std::string_view running);

struct SettingsAnswer {
  std::string ServerUrl;
  int IntervalSeconds = 0;  // h * 3600 + m * 60 + s as sent
  int TimeoutSeconds = 0;
  std::string Offer;  // "version,address" or empty
};
std::optional<SettingsAnswer> ReadSettingsAnswer(std::string_view payload);

// The access interval is whole minutes, the time-out whole seconds.
inline constexpr int kMinIntervalMinutes = 1, kMaxIntervalMinutes = 1440;
inline constexpr int kMinTimeoutSeconds = 60, kMaxTimeoutSeconds = 3600;
bool IntervalMinutesValid(int minutes);
bool TimeoutSecondsValid(int seconds);
// The server's interval in whole minutes (seconds round up) when it is in range.
std::optional<int> ServerIntervalMinutes(int seconds);
// The server may raise, never lower, an interval or time-out.
int RaisedIntervalMinutes(int currentMinutes, int serverSeconds);
int RaisedTimeoutSeconds(int currentSeconds, int serverSeconds);

// The server's address is taken only from a secure session to a secure address.
bool MayTakeServerAddress(std::string_view sessionUrl, std::string_view offeredUrl);

struct UrlParts {
  std::string Scheme;  // lower case
  std::string Host;    // lower case, with the port when one was given
};
std::optional<UrlParts> SplitUrl(std::string_view url);

struct PermissionRecord {
  std::uint8_t Type = 0;
  std::int32_t UnitNumber = 0;
  std::uint8_t SubUnit = 0;
  std::uint8_t AddressIndex = 0;
  std::array<std::int32_t, 4> Days{};  // settings read, settings write, data read, data write
  std::uint8_t ForcedSyncSettings = 0;
  std::uint8_t ForcedSyncData = 0;
};
struct PermissionsAnswer {
  std::vector<std::string> Addresses;
  std::vector<PermissionRecord> Records;
};
std::optional<PermissionsAnswer> ReadPermissionsAnswer(std::string_view payload);

// Key and unit class a record addresses; nothing for a type without units.
struct PermissionKey {
  std::string Key;
  std::string ClassName;
};
std::optional<PermissionKey> MakePermissionKey(std::uint8_t type, std::int32_t unitNumber, std::uint8_t subUnit);

struct ResolvedPermission {
  std::string Key;
  PermissionRecord Record;
  std::string Url;
};
struct PermissionResolution {
  std::vector<ResolvedPermission> Apply;
  std::vector<std::string> Skipped;  // one line per record passed over, for the log
};
// classOfKey names the class of the unit with that key, or nothing. A record
// with an unknown key, another class, an index outside the list or an address
// off the session's scheme and host is skipped; the rest apply.
PermissionResolution ResolvePermissions(
    const PermissionsAnswer& answer, std::string_view sessionUrl,
    const std::function<std::optional<std::string>(const std::string&)>& classOfKey);

// Status-bar texts (UTF-8). Shares are whole percents, halves to even.
std::string FormatErrorShare(double errors, double requests);
std::string FormatLocalConnInfo(double requests, double errors, double elapsedMs);
std::string FormatWebPerformance(double requests, double errors);
std::string FormatNextAccess(long long seconds);

}  // namespace vexor::session
