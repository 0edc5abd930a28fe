/*
 * Fills the program-wide formats, constants and identity at start-up, and keeps the marks that
 * tell how the last run ended. Two marks work side by side: "ShutDownOk" in the user's settings
 * store and a file in the data folder. Both must be read before the new run overwrites them, so
 * CheckVersionAndShutDown belongs before SetShutDownOk, and BeginRunOnDataFolder looks for the
 * file before making its own. EndRunOnDataFolder is its counterpart at a clean stop. The remaining
 * functions carry settings between the store and the globals.
 */
#include "app/shell/ProgramValues.h"

#include <cmath>
#include <filesystem>
#include <random>

#include "common/AppInfo.h"
#include "common/AppSettings.h"
#include "platform/AtomicFile.h"
#include "platform/moduleFileIO.h"
#include "platform/moduleRegistry.h"
#include "units/framework/DamagedFiles.h"

namespace vexor {

Switches ParseSwitches(const std::vector<std::string>& args) {
  Switches s;
  for (const auto& a : args) {
    // The three tests are independent, so one argument can set several switches: "/d/h" turns on
    // Debug and Hidden.
    if (a.find("/d") != std::string::npos) s.Debug = true;
    if (a.find("/h") != std::string::npos) s.Hidden = true;
    if (a.find("/l") != std::string::npos) s.StartupLog = true;
  }
  return s;
}

void SetDateFormats(char order) {
  switch (order) {
    case '0':
      DateFormatDayMonth = "mm.dd";
      DateFormatShort = "mm.dd.yy";
      DateFormatLong = "mm.dd.yyyy";
      DateFormatMonthYear = "mm.yyyy";
      break;
    case '1':
      DateFormatDayMonth = "dd.mm";
      DateFormatShort = "dd.mm.yy";
      DateFormatLong = "dd.mm.yyyy";
      DateFormatMonthYear = "mm.yyyy";
      break;
    case '2':
      DateFormatDayMonth = "mm.dd";
      DateFormatShort = "yy.mm.dd";
      DateFormatLong = "yyyy.mm.dd";
      DateFormatMonthYear = "yyyy.mm";
      break;
    default: return;
  }
  // The same for the three orders, hence set once here; an unknown order has returned before this
  // line.
  DateFormatYear = "yyyy";
}

char DateOrderChar(DateOrder order) {
  switch (order) {
    case DateOrder::MonthDayYear: return '0';
    case DateOrder::DayMonthYear: return '1';
    case DateOrder::YearMonthDay: return '2';
  }
  // Reached only by a value outside the enumerators, which then counts as day first.
  return '1';
}

void ReadLocaleFormats(const LocaleInfo& locale) {
  // A locale without a separator leaves the current one in place, which is a comma or a point
  // until something changes it.
  if (!locale.decimalSeparator.empty()) DecimalSeparator = locale.decimalSeparator[0];
  if (!locale.thousandsSeparator.empty()) ThousandsSeparator = locale.thousandsSeparator[0];
  SetDateFormats(DateOrderChar(locale.dateOrder));
}

void SetProgramConstants() {
  SqrtThree = std::sqrt(3.0);
  // The tangent of the angle whose cosine is 0.92, about 0.426: the ratio of reactive to active
  // power at that power factor.
  RefPowerFactorTangent = std::tan(std::acos(0.92));
}

bool CheckVersionAndShutDown() {
  std::string stored;
  RegistryGetValue(RegRoot::CurrentUser, "VexorMondrelVersion", "0.0.0", stored);
  // The first start of another version answers false whatever "ShutDownOk" holds. Since the
  // version is stored here, the next start gets past this test and reads the flag.
  if (stored != kVersionText) {
    RegistrySetValue(RegRoot::CurrentUser, "VexorMondrelVersion", kVersionText);
    return false;
  }
  std::string ok;
  RegistryGetValue(RegRoot::CurrentUser, "ShutDownOk", "False", ok);
  return ok == "True";
}

void SetShutDownOk(bool value) { RegistrySetValue(RegRoot::CurrentUser, "ShutDownOk", value); }

bool BeginRunOnDataFolder(const std::string& dataFolder) {
  const std::filesystem::path mark = std::filesystem::path(dataFolder) / kRunMarkName;
  std::error_code ec;
  // A failed look at the folder counts as a mark left behind, so doubt leads to the check. The
  // call stands first because it is what sets ec.
  const bool markLeft = std::filesystem::exists(mark, ec) || ec;
  // Synced with its folder: a crash right after start is still seen. Made
  // before a damage note goes, so that a kill during the check it asks for
  // still leaves one of them.
  if (!markLeft && !WriteFileAtomically(mark, std::string(kVersionText) + "\n", 0644))
    (void)WriteLog("Não foi possível criar o arquivo \"" + mark.string() + "\".");
  // A unit file met damaged in the last run asks for the check as an unclean stop does.
  const bool damaged = TakeDamagedFilesNote(dataFolder);
  // The note was taken in a statement of its own: inside this expression, a mark left behind would
  // short-circuit the call and the note would stay for the next start.
  return !(markLeft || damaged);
}

void EndRunOnDataFolder(const std::string& dataFolder) {
  const std::filesystem::path mark = std::filesystem::path(dataFolder) / kRunMarkName;
  std::error_code ec;
  // A mark that is already gone makes remove return false without an error, so only a real failure
  // is logged.
  if (!std::filesystem::remove(mark, ec) && ec)
    (void)WriteLog("Não foi possível apagar o arquivo \"" + mark.string() + "\": " + ec.message());
}

UpdateReport ReportAutoUpdate() {
  std::string mark;
  RegistryGetValue(RegRoot::CurrentUser, "AutoUpdateLastVersion", "0.0.0", mark);
  UpdateReport r;
  if (mark.empty() || mark[0] != '-') return r;
  const std::string version = mark.substr(1);
  // Storing the version without its dash makes the report appear once: "-2.1.0" becomes "2.1.0",
  // and the next call returns at the test above.
  RegistrySetValue(RegRoot::CurrentUser, "AutoUpdateLastVersion", version);
  r.Shown = true;
  r.Ok = version == kVersionText;
  r.Text = std::string(r.Ok ? "O AutoUpdate atualizou com sucesso o Mondrel para a versão "
                            : "O AutoUpdate não conseguiu atualizar o Mondrel para a versão ") +
           "\"" + version + "\".";
  return r;
}

void LoadInstallationIdentity() {
  std::string id;
  RegistryGetValue(RegRoot::CurrentUser, "InstallationId", "", id);
  // Covers the first start, where the default is empty, as well as a stored value of the wrong
  // length. A new identifier replaces either one.
  if (id.size() != 16) {
    static constexpr std::string_view kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device rd;
    // Both bounds are inclusive, so the last index is 35 for the 36 characters.
    std::uniform_int_distribution<std::size_t> pick(0, kChars.size() - 1);
    id.clear();
    for (int i = 0; i < 16; ++i) id += kChars[pick(rd)];
    RegistrySetValue(RegRoot::CurrentUser, "InstallationId", id);
  }
  InstallationId = id;
  RegistryGetValue(RegRoot::CurrentUser, "OwnerCompany", "", OwnerCompany);
  RegistryGetValue(RegRoot::CurrentUser, "OwnerName", "", OwnerName);
  RegistryGetValue(RegRoot::CurrentUser, "OwnerEmail", "", OwnerEmail);
  RegistryGetValue(RegRoot::CurrentUser, "OwnerPhone", "", OwnerPhone);
}

bool OnInternetSettingsChange(const ProxySettings& now) {
  AppSettingsValues& a = AppSettings;
  if (!a.ProxyServerAutoTrack) return false;
  // Without a difference nothing is written, so repeated notices of the same settings cost no
  // store access.
  if (now.Host == a.ProxyServerIP && now.Enabled == a.ProxyServerEnabled && now.Port == a.ProxyServerPort) return false;
  a.ProxyServerEnabled = now.Enabled;
  a.ProxyServerIP = now.Host;
  a.ProxyServerPort = now.Port;
  RegistrySetValue(RegRoot::CurrentUser, "ProxyServerEnabled", now.Enabled);
  // The blank goes only to the store. The copy in memory keeps the bare host, which a later
  // comparison with now.Host needs in order to match.
  RegistrySetValue(RegRoot::CurrentUser, "ProxyServerIP", now.Host + " ");
  RegistrySetValue(RegRoot::CurrentUser, "ProxyServerPort", std::to_string(now.Port));
  return true;
}

}  // namespace vexor
