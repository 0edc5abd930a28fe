/*
 * Pins the rules the shell applies at start, at stop and when opening windows: command line
 * switches, date formats, the clean-stop check, update reports, proxy settings, window plans and
 * small lookups. Tests on TempSettingsTest write values to the settings store, call a rule, then
 * read the store back through Get. The clean-stop check has two layers, a "ShutDownOk" value per
 * user and a mark and damage note per data folder, and the folder tests pair BeginRunOnDataFolder
 * with EndRunOnDataFolder except where they play a killed run. Some rules write globals such as
 * AppSettings and the date formats, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/load/AppSettingsLoad.h"
#include "app/load/MenuModel.h"
#include "app/shell/ProgramValues.h"
#include "app/shell/ShellRules.h"
#include "common/AppInfo.h"
#include "common/AppSettings.h"
#include "platform/moduleRegistry.h"
#include "shell_fixture.h"
#include "units/framework/DamagedFiles.h"
#include "units/vexor/modUnit_Vexor.h"

namespace vexor {
namespace {

using test::TempSettingsTest;

// Drops the created flag and starts from an empty string, so a test using this cannot tell a
// missing value from an empty one.
std::string Get(const char* name) {
  std::string v;
  bool created = false;
  RegReadString(RegRoot::CurrentUser, kProgramKey, name, v, created);
  return v;
}

// The expected flags stand in the order /d, /h, /l. Matching is case-sensitive and works anywhere
// in an argument: "x/hidden" contains "/h" and sets the second flag, while "/D" sets none.
TEST(ShellRules, SwitchesAreSubstringsOfTheArgumentsAfterTheProgram) {
  const std::pair<std::vector<std::string>, Switches> cases[] = {
      {{}, {}},
      {{"/d"}, {true, false, false}},
      {{"/h", "/l"}, {false, true, true}},
      {{"x/hidden"}, {false, true, false}},
      {{"/D", "/H", "/L"}, {}},
      {{"/d/h/l"}, {true, true, true}},
  };
  for (const auto& [args, expected] : cases) EXPECT_EQ(ParseSwitches(args), expected) << args.size();
}

TEST(ShellRules, DateFormatsByOrder) {
  struct Row {
    char order;
    const char* dayMonth;
    const char* shortDate;
    const char* longDate;
    const char* monthYear;
  };
  // '0' puts the month first, '1' the day, '2' the year. The '2' row has to stay last, because the
  // check after the loop expects its formats to be still in force.
  const Row rows[] = {{'0', "mm.dd", "mm.dd.yy", "mm.dd.yyyy", "mm.yyyy"},
                      {'1', "dd.mm", "dd.mm.yy", "dd.mm.yyyy", "mm.yyyy"},
                      {'2', "mm.dd", "yy.mm.dd", "yyyy.mm.dd", "yyyy.mm"}};
  for (const Row& r : rows) {
    SetDateFormats(r.order);
    EXPECT_EQ(DateFormatDayMonth, r.dayMonth) << r.order;
    EXPECT_EQ(DateFormatShort, r.shortDate) << r.order;
    EXPECT_EQ(DateFormatLong, r.longDate) << r.order;
    EXPECT_EQ(DateFormatMonthYear, r.monthYear) << r.order;
    EXPECT_EQ(DateFormatYear, "yyyy");
  }
  SetDateFormats('7');
  EXPECT_EQ(DateFormatShort, "yy.mm.dd") << "another order leaves the formats";
}

TEST(ShellRules, ProgramConstants) {
  SetProgramConstants();
  EXPECT_DOUBLE_EQ(SqrtThree, std::sqrt(3.0));
  EXPECT_NEAR(RefPowerFactorTangent, 0.42600, 1e-5);
}

TEST_F(TempSettingsTest, CheckVersionAndShutDown) {
  struct Row {
    std::optional<std::string> version;
    std::optional<std::string> shutDownOk;
    bool clean;
    const char* shutDownAfter;
  };
  const std::string running(kVersionText);
  // A start is clean only when the stored version is the running one and "ShutDownOk" is exactly
  // "True"; "true" fails. A missing "ShutDownOk" is written as "False" only if the version
  // matched: the first row, with neither value, leaves it missing.
  const Row rows[] = {
      {std::nullopt, std::nullopt, false, ""}, {"0.0.1", "True", false, "True"},   {running, "True", true, "True"},
      {running, std::nullopt, false, "False"}, {running, "False", false, "False"}, {running, "true", false, "true"},
  };
  for (const Row& r : rows) {
    // The rows share one store, so both values go first; otherwise a nullopt row would see what
    // the row before it left.
    RegDeleteStringValue(RegRoot::CurrentUser, kProgramKey, "VexorMondrelVersion");
    RegDeleteStringValue(RegRoot::CurrentUser, kProgramKey, "ShutDownOk");
    if (r.version) RegistrySetValue(RegRoot::CurrentUser, "VexorMondrelVersion", *r.version);
    if (r.shutDownOk) RegistrySetValue(RegRoot::CurrentUser, "ShutDownOk", *r.shutDownOk);
    EXPECT_EQ(CheckVersionAndShutDown(), r.clean) << r.version.value_or("-") << " " << r.shutDownOk.value_or("-");
    // The running version is stored whatever the outcome, so a version mismatch is met once.
    EXPECT_EQ(Get("VexorMondrelVersion"), running);
    EXPECT_EQ(Get("ShutDownOk"), r.shutDownAfter);
  }
  SetShutDownOk(false);
  EXPECT_EQ(Get("ShutDownOk"), "False");
}

// Two copies of one user on two data folders: A is killed, B stops cleanly
// and writes the user's "ShutDownOk". A's next start still sees its crash
// (its folder keeps the mark); B's next start is clean.
TEST_F(TempSettingsTest, ACrashIsSeenOnItsOwnDataFolder) {
  const std::string a = (dir_ / "A").string(), b = (dir_ / "B").string();
  std::filesystem::create_directories(a);
  std::filesystem::create_directories(b);
  (void)CheckVersionAndShutDown();
  // The child plays copy A. SIGKILL ends it before any EndRunOnDataFolder, so A's mark stays in
  // its folder.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    SetShutDownOk(false);
    (void)BeginRunOnDataFolder(a);
    ::raise(SIGKILL);
    // Reached only if the signal failed to kill the child; the WIFSIGNALED check then stops the
    // test.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));

  SetShutDownOk(false);
  EXPECT_TRUE(BeginRunOnDataFolder(b)) << "B's folder never had a run";
  SetShutDownOk(true);
  EndRunOnDataFolder(b);

  // Needs the CheckVersionAndShutDown call at the top of the test, which stored the running
  // version; without it this would fail on the version, not on the stop.
  EXPECT_TRUE(CheckVersionAndShutDown()) << "the user's value says clean";
  EXPECT_FALSE(BeginRunOnDataFolder(a)) << "A's crash taken for a clean stop";
  // This call also begins a new run and leaves its mark, which is why the same call right after it
  // returns false.
  EXPECT_TRUE(BeginRunOnDataFolder(b));
  EXPECT_FALSE(BeginRunOnDataFolder(b)) << "B's mark stays until its run stops cleanly";
}

// A unit file met damaged while the program ran asks the next start for the
// full check even after a clean stop, once.
TEST_F(TempSettingsTest, AFileMetDamagedMakesTheNextStartCheckTheFiles) {
  const std::string folder = (dir_ / "C").string();
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(BeginRunOnDataFolder(folder));
  // The note is found through the file's own folder, so the path must lie directly in the folder
  // that is started next.
  ASSERT_TRUE(NoteDamagedFile(folder + "/ABB-M1M30-00123456.mdb"));
  // Ending the run takes away the mark but not the note, so the note alone makes the next start
  // return false.
  EndRunOnDataFolder(folder);
  EXPECT_FALSE(BeginRunOnDataFolder(folder)) << "the damage taken for a clean stop";
  EndRunOnDataFolder(folder);
  EXPECT_TRUE(BeginRunOnDataFolder(folder)) << "checked once, not at every start";
  EndRunOnDataFolder(folder);
}

// Every start leaves its own run's mark, also one that takes a damage note:
// a kill during the check the note asks for is then seen by the next start.
TEST_F(TempSettingsTest, EveryStartLeavesItsMarkWhateverTheLastRunLeft) {
  namespace fs = std::filesystem;
  // Covers all four pairs of mark and note; only the pair with neither counts as a clean start.
  for (const bool markLeft : {false, true}) {
    for (const bool noted : {false, true}) {
      SCOPED_TRACE(std::string(markLeft ? "mark" : "no mark") + (noted ? ", note" : ", no note"));
      const fs::path folder = dir_ / ("E" + std::to_string(markLeft) + std::to_string(noted));
      fs::create_directories(folder);
      // A mark written by hand stands for a run that was killed.
      if (markLeft) std::ofstream(folder / kRunMarkName) << "killed\n";
      if (noted) {
        ASSERT_TRUE(NoteDamagedFile((folder / "ABB-M1M30-00000001.mdb").string()));
      }
      EXPECT_EQ(BeginRunOnDataFolder(folder.string()), !markLeft && !noted);
      EXPECT_TRUE(fs::exists(folder / kRunMarkName));
      EXPECT_FALSE(fs::exists(folder / kDamagedFilesNoteName));
      // No EndRunOnDataFolder came in between, which is how a kill looks to the next start. The
      // note is already gone, so the false comes from the mark.
      EXPECT_FALSE(BeginRunOnDataFolder(folder.string())) << "this run killed now: the next start checks";
    }
  }
}

// A file repaired while the program runs goes off the note; the files still
// damaged keep the next start's check.
TEST_F(TempSettingsTest, AFileRepairedWhileRunningLeavesTheOthersNoted) {
  const std::string folder = (dir_ / "D").string();
  std::filesystem::create_directories(folder);
  const std::string a = folder + "/ABB-M1M30-00000001.mdb", b = folder + "/ABB-M1M30-00000002.mdb";
  ASSERT_TRUE(NoteDamagedFile(a));
  ASSERT_TRUE(NoteDamagedFile(b));
  // Noting the same file twice must still let one ClearDamagedFile take it off.
  ASSERT_TRUE(NoteDamagedFile(a));
  EXPECT_TRUE(ClearDamagedFile(a));
  EXPECT_FALSE(BeginRunOnDataFolder(folder)) << "b is still damaged: the start checks the files";
  // Without this stop the mark would remain, and the last start would return false for that reason
  // instead.
  EndRunOnDataFolder(folder);
  // The start above used up the note, so b has to be noted again before clearing it can be tested.
  ASSERT_TRUE(NoteDamagedFile(b));
  EXPECT_TRUE(ClearDamagedFile(b));
  EXPECT_TRUE(ClearDamagedFile(a)) << "nothing left to clear";
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder) / kDamagedFilesNoteName));
  EXPECT_TRUE(BeginRunOnDataFolder(folder)) << "no note: a clean start";
  EndRunOnDataFolder(folder);
}

TEST_F(TempSettingsTest, AutoUpdateLastVersion) {
  const std::string running(kVersionText);
  struct Row {
    std::string mark;
    bool shown;
    bool ok;
    std::string after;
  };
  // A leading "-" marks an update whose result has not been reported. It counts as successful if
  // the rest equals the running version, and the dash is then removed either way, so "-0.0.150" is
  // reported once as failed and becomes "0.0.150".
  const Row rows[] = {
      {"-" + running, true, true, running},
      {"-0.0.150", true, false, "0.0.150"},
      {running, false, false, running},
  };
  for (const Row& r : rows) {
    RegistrySetValue(RegRoot::CurrentUser, "AutoUpdateLastVersion", r.mark);
    const UpdateReport rep = ReportAutoUpdate();
    EXPECT_EQ(rep.Shown, r.shown) << r.mark;
    EXPECT_EQ(rep.Ok, r.ok) << r.mark;
    EXPECT_EQ(Get("AutoUpdateLastVersion"), r.after);
  }
  RegistrySetValue(RegRoot::CurrentUser, "AutoUpdateLastVersion", "-" + running);
  EXPECT_EQ(ReportAutoUpdate().Text, "O AutoUpdate atualizou com sucesso o Mondrel para a versão \"" + running + "\".");
  RegistrySetValue(RegRoot::CurrentUser, "AutoUpdateLastVersion", "-1.0.0");
  EXPECT_EQ(ReportAutoUpdate().Text, "O AutoUpdate não conseguiu atualizar o Mondrel para a versão \"1.0.0\".");
  // A missing value reports nothing and is created as "0.0.0".
  RegDeleteStringValue(RegRoot::CurrentUser, kProgramKey, "AutoUpdateLastVersion");
  EXPECT_FALSE(ReportAutoUpdate().Shown);
  EXPECT_EQ(Get("AutoUpdateLastVersion"), "0.0.0");
}

TEST_F(TempSettingsTest, InstallationIdIsMadeOnceAndKept) {
  LoadInstallationIdentity();
  const std::string first = InstallationId;
  EXPECT_EQ(first.size(), 16u);
  // The second load has to find the stored id; a newly made one would differ from the first.
  LoadInstallationIdentity();
  EXPECT_EQ(InstallationId, first);
  EXPECT_EQ(Get("InstallationId"), first);
  EXPECT_EQ(Get("OwnerName"), "");
}

TEST_F(TempSettingsTest, InternetSettingsChangeIsCompareAndApply) {
  // AppSettings is global, so the test starts from default values and restores them at the end.
  AppSettings = AppSettingsValues{};
  AppSettings.ProxyServerAutoTrack = false;
  EXPECT_FALSE(OnInternetSettingsChange({true, "proxy", 3128})) << "not tracking";
  EXPECT_EQ(Get("ProxyServerIP"), "");
  AppSettings.ProxyServerAutoTrack = true;
  EXPECT_TRUE(OnInternetSettingsChange(ReadIEProxySettings("http://u:pw@proxy:3128/")));
  EXPECT_EQ(Get("ProxyServerIP"), "proxy ");
  EXPECT_EQ(Get("ProxyServerPort"), "3128");
  EXPECT_EQ(Get("ProxyServerEnabled"), "True");
  // Plants a port that differs from the one applied. The next call still returns false and leaves
  // the "1", which shows that the comparison is made with the settings in memory, not with the
  // store.
  RegistrySetValue(RegRoot::CurrentUser, "ProxyServerPort", "1");
  EXPECT_FALSE(OnInternetSettingsChange({true, "proxy", 3128})) << "the same settings twice";
  EXPECT_EQ(Get("ProxyServerPort"), "1") << "the store is not touched again";
  AppSettings = AppSettingsValues{};
}

TEST(ShellRules, LogoOnlyAtItsSize) {
  EXPECT_TRUE(LogoFits(160, 80));
  EXPECT_FALSE(LogoFits(161, 80));
  EXPECT_FALSE(LogoFits(160, 81));
  EXPECT_FALSE(LogoFits(80, 160));
}

TEST(ShellRules, ProxyOfTheEnvironment) {
  // From a list by protocol the http entry is taken. A missing or non-numeric port becomes 80, and
  // a URL loses its scheme, its user and password and its trailing slash.
  const std::pair<const char*, ProxySettings> cases[] = {
      {"http=p:3128;https=x:1", {true, "p", 3128}},
      {"host", {true, "host", 80}},
      {"h:abc", {true, "h", 80}},
      {"http://u:pw@proxy:3128/", {true, "proxy", 3128}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ReadIEProxySettings(text), expected) << text;
}

TEST(ShellRules, OpenWindowsPlan) {
  const auto none = [](std::int32_t) { return false; };
  struct Row {
    std::int32_t command, units, facilities;
    std::size_t openUnits, openFacilities;
  };
  // Command 9 opens units, 10 facilities, 12 both and 11 neither. One command opens at most 20
  // windows, units first: 12 with 15 units and 10 facilities opens 15 units and leaves room for 5
  // facilities.
  const Row rows[] = {
      {9, 30, 0, 20, 0}, {12, 15, 10, 15, 5}, {10, 30, 10, 0, 10}, {11, 5, 5, 0, 0}, {12, 0, 25, 0, 20},
  };
  for (const Row& r : rows) {
    const OpenPlan plan = PlanOpenWindows(r.command, r.units, none, r.facilities, none);
    EXPECT_EQ(plan.Units.size(), r.openUnits) << r.command;
    EXPECT_EQ(plan.Facilities.size(), r.openFacilities) << r.command;
  }
  // A second command 9 over 30 units opens the other 10.
  const OpenPlan first = PlanOpenWindows(9, 30, none, 0, none);
  // Units 0 to 19 count as open, as the first plan left them. They are skipped without using up
  // the limit, so the second plan holds 20 to 29.
  const auto open = [&](std::int32_t i) { return i < 20; };
  const OpenPlan second = PlanOpenWindows(9, 30, open, 0, none);
  ASSERT_EQ(second.Units.size(), 10u);
  EXPECT_EQ(first.Units.front(), 0);
  EXPECT_EQ(first.Units.back(), 19);
  EXPECT_EQ(second.Units.front(), 20);
  EXPECT_EQ(second.Units.back(), 29);
}

TEST(ShellRules, NextAndPreviousWrap) {
  EXPECT_EQ(WrapWindowIndex(4, 5, true), 0);
  EXPECT_EQ(WrapWindowIndex(0, 5, false), 4);
  EXPECT_EQ(WrapWindowIndex(2, 5, true), 3);
  EXPECT_EQ(WrapWindowIndex(2, 5, false), 1);
  // With no windows there is nothing to wrap to, and the result is -1.
  EXPECT_EQ(WrapWindowIndex(0, 0, true), -1);
}

TEST(ShellRules, ProgramIconSizeIsTheFirstNotSmallerThanTheMetric) {
  // The sizes run 16, 20, 24, 32, 48, 64, 128. A metric of 17 passes over 16 and takes 20; one
  // above 128 gets 128, the largest.
  const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 16},  {16, 16}, {17, 20},  {21, 24},  {32, 32},
                                                         {33, 48}, {49, 64}, {65, 128}, {300, 128}};
  for (const auto& [metric, size] : cases) EXPECT_EQ(ProgramIconSize(metric), size) << metric;
}

TEST(ShellRules, IdMismatchPrompt) {
  // The expected id is the first argument and the one found is the second, the reverse of their
  // order in the text.
  EXPECT_EQ(IdMismatchPrompt("000017-1", "000099-1"),
            "O Sistema encontrou a unidade \"000099-1\" onde era esperada a \"000017-1\". Para evitar a corrupção de "
            "dados, o Sistema não acessará a unidade durante esta sessão.");
  // Registrar types run from -1 to 3; -2 and 4 test the values just outside.
  for (std::int32_t t : {-1, 0, 1, 2, 3}) EXPECT_TRUE(IsRegistrarType(t)) << t;
  for (std::int32_t t : {-3, -2, 4, 5, 32, 200}) EXPECT_FALSE(IsRegistrarType(t)) << t;
}

}  // namespace
}  // namespace vexor
