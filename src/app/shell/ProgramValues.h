// Program-wide values set at start-up, the start-up marks of the settings
// store and the small rules of the start-up sequence.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/load/AppSettingsLoad.h"
#include "common/AppSettings.h"
#include "common/LocaleInfo.h"

namespace vexor {

// Day serial of the start.
inline double StartDate = 0;
// Left, right, top, bottom in millimetres.
inline std::array<std::int32_t, 4> PageMargins{25, 15, 25, 25};
inline double SqrtThree = 0;
inline double RefPowerFactorTangent = 0;
inline std::vector<std::string> UnitAliasTable;

// The installation's identity: a 16-character identifier made once and kept
// in the settings store.
inline std::string InstallationId;

inline char DecimalSeparator = ',';
inline char ThousandsSeparator = '.';

struct Switches {
  bool Debug = false;
  bool Hidden = false;
  bool StartupLog = false;
  bool operator==(const Switches&) const = default;
};
// Each switch is a case-sensitive substring anywhere in the arguments after
// the program path (which could hold "/h" in "/home").
Switches ParseSwitches(const std::vector<std::string>& argsAfterProgram);

// Sets the five date patterns for a short-date order character ('0' month
// first, '1' day first, '2' year first); any other leaves them as they are.
void SetDateFormats(char order);
char DateOrderChar(DateOrder order);
// Separators and date patterns of a locale.
void ReadLocaleFormats(const LocaleInfo& locale);
void SetProgramConstants();

// True when "VexorMondrelVersion" holds the running version and
// "ShutDownOk" is "True"; a new version is written.
bool CheckVersionAndShutDown();
void SetShutDownOk(bool value);

// The data folder's own mark of a run in progress: made as a run starts on
// the folder, removed when it stops cleanly. "ShutDownOk" is the user's, and
// two copies of one user may run on two data folders: a copy killed on one
// folder while the other stops cleanly still finds its mark at its next
// start. A hidden file, so that nobody takes it for data.
inline constexpr const char* kRunMarkName = ".Em execução";
// Makes the mark for this run; whether the last run on the folder stopped
// cleanly (no mark was left, and no unit file was met damaged). A mark that cannot be made is logged: a crash
// of this run would then go unseen by the folder.
bool BeginRunOnDataFolder(const std::string& dataFolder);
// This run on the folder stopped cleanly: the mark goes.
void EndRunOnDataFolder(const std::string& dataFolder);

// A finished self-update: "AutoUpdateLastVersion" beginning with "-". The mark
// loses its "-" and the text of the box to show is returned (Ok true when the
// update reached the running version); nothing when there is no mark.
struct UpdateReport {
  bool Shown = false;
  bool Ok = false;
  std::string Text;
};
UpdateReport ReportAutoUpdate();

// The installation logo is shown only at exactly 160 x 80 pixels.
inline bool LogoFits(int width, int height) { return width == 160 && height == 80; }

// Reads "InstallationId", making and storing 16 random characters the first
// time, and the owner settings.
void LoadInstallationIdentity();

// While the proxy follows the system: stores changed proxy settings in the
// application settings and the settings store ("ProxyServerIP" with its one
// trailing blank). False, touching nothing, when tracking is off or nothing
// changed. The settings come through ReadIEProxySettings, which never keeps
// credentials.
bool OnInternetSettingsChange(const ProxySettings& now);

}  // namespace vexor
