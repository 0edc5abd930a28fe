#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "app/AppInfo.h"
#include "app/load/AppSettingsLoad.h"
#include "app/load/MenuModel.h"
#include "app/shell/ProgramValues.h"
#include "app/shell/ShellRules.h"
#include "common/AppSettings.h"
#include "platform/moduleRegistry.h"
#include "shell_fixture.h"
#include "units/vexor/modUnit_Vexor.h"

namespace vexor {
namespace {

using test::TempSettingsTest;

std::string Get(const char* name) {
  std::string v;
  bool created = false;
  RegReadString(RegRoot::CurrentUser, kProgramKey, name, v, created);
  return v;
}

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
  const Row rows[] = {
      {std::nullopt, std::nullopt, false, ""}, {"0.0.1", "True", false, "True"},   {running, "True", true, "True"},
      {running, std::nullopt, false, "False"}, {running, "False", false, "False"}, {running, "true", false, "true"},
  };
  for (const Row& r : rows) {
    RegDeleteStringValue(RegRoot::CurrentUser, kProgramKey, "VexorMondrelVersion");
    RegDeleteStringValue(RegRoot::CurrentUser, kProgramKey, "ShutDownOk");
    if (r.version) RegistrySetValue(RegRoot::CurrentUser, "VexorMondrelVersion", *r.version);
    if (r.shutDownOk) RegistrySetValue(RegRoot::CurrentUser, "ShutDownOk", *r.shutDownOk);
    EXPECT_EQ(CheckVersionAndShutDown(), r.clean) << r.version.value_or("-") << " " << r.shutDownOk.value_or("-");
    EXPECT_EQ(Get("VexorMondrelVersion"), running);
    EXPECT_EQ(Get("ShutDownOk"), r.shutDownAfter);
  }
  SetShutDownOk(false);
  EXPECT_EQ(Get("ShutDownOk"), "False");
}

TEST_F(TempSettingsTest, AutoUpdateLastVersion) {
  const std::string running(kVersionText);
  struct Row {
    std::string mark;
    bool shown;
    bool ok;
    std::string after;
  };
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
  RegDeleteStringValue(RegRoot::CurrentUser, kProgramKey, "AutoUpdateLastVersion");
  EXPECT_FALSE(ReportAutoUpdate().Shown);
  EXPECT_EQ(Get("AutoUpdateLastVersion"), "0.0.0");
}

TEST_F(TempSettingsTest, InstallationIdIsMadeOnceAndKept) {
  LoadInstallationIdentity();
  const std::string first = InstallationId;
  EXPECT_EQ(first.size(), 16u);
  LoadInstallationIdentity();
  EXPECT_EQ(InstallationId, first);
  EXPECT_EQ(Get("InstallationId"), first);
  EXPECT_EQ(Get("OwnerName"), "");
}

TEST_F(TempSettingsTest, InternetSettingsChangeIsCompareAndApply) {
  AppSettings = AppSettingsValues{};
  AppSettings.ProxyServerAutoTrack = false;
  EXPECT_FALSE(OnInternetSettingsChange({true, "proxy", 3128})) << "not tracking";
  EXPECT_EQ(Get("ProxyServerIP"), "");
  AppSettings.ProxyServerAutoTrack = true;
  EXPECT_TRUE(OnInternetSettingsChange(ReadIEProxySettings("http://u:pw@proxy:3128/")));
  EXPECT_EQ(Get("ProxyServerIP"), "proxy ");
  EXPECT_EQ(Get("ProxyServerPort"), "3128");
  EXPECT_EQ(Get("ProxyServerEnabled"), "True");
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
  const std::pair<const char*, ProxySettings> cases[] = {
      {"http=p:3128;https=x:1", {true, "p", 3128}},
      {"host", {true, "host", 80}},
      {"h:abc", {true, "h", 80}},
      {"http://u:pw@proxy:3128/", {true, "proxy", 3128}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ReadIEProxySettings(text), expected) << text;
}

TEST(ShellRules, SplitMenuPath) {
  EXPECT_EQ(SplitMenuPath("3"), std::vector<std::int32_t>{3});
  EXPECT_EQ(SplitMenuPath("2.x.7"), (std::vector<std::int32_t>{2, -1, 7}));
  EXPECT_EQ(SplitMenuPath("1.2.3.4.5.6"), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(SplitMenuPath(""), std::vector<std::int32_t>{-1});
}

// Flattens a menu to "level:text:id:flags" lines.
void Flatten(const std::vector<GraphMenuItem>& items, int level, std::vector<std::string>& out) {
  for (const auto& i : items) {
    std::string flags =
        std::string(i.Separator ? "s" : "") + (i.Radio ? "r" : "") + (i.Checked ? "c" : "") + (i.Enabled ? "" : "d");
    out.push_back(std::to_string(level) + ":" + i.Text + ":" + std::to_string(i.Id) + ":" + flags);
    Flatten(i.Submenu, level + 1, out);
  }
}

TEST(ShellRules, GraphsMenuOfTheRegistrarCatalogue) {
  const std::vector<GraphsMenuRow> rows = GetGraphsMenuTable();
  ASSERT_FALSE(rows.empty());
  const std::int32_t current = [&] {
    for (const auto& r : rows) {
      if (r.Code >= 0) return r.Code;
    }
    return 0;
  }();
  const std::vector<GraphMenuItem> menu = BuildGraphsMenu(rows, current, true);
  std::vector<std::string> flat;
  Flatten(menu, 0, flat);
  // Every catalogue row appears once, at its level, and two items close the menu.
  ASSERT_EQ(flat.size(), rows.size() + 2);
  std::size_t graphItems = 0;
  std::size_t bulleted = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string prefix = std::to_string(rows[i].Level) + ":";
    EXPECT_EQ(flat[i].rfind(prefix, 0), 0u) << flat[i];
    if (rows[i].Code >= 0) {
      ++graphItems;
      EXPECT_NE(flat[i].find(":" + std::to_string(kMenuGraphBase + rows[i].Code) + ":r"), std::string::npos) << flat[i];
      if (rows[i].Code == current) {
        ++bulleted;
        EXPECT_NE(flat[i].find("rcd"), std::string::npos) << flat[i];
      }
    }
  }
  EXPECT_GT(graphItems, 0u);
  EXPECT_EQ(bulleted, 1u);
  EXPECT_EQ(flat[flat.size() - 2], "0::999:s");
  EXPECT_EQ(flat.back(), "0:Modo Ortogonal:4999:c");
  EXPECT_EQ(BuildGraphsMenu(rows, current, false).back().Checked, false);
}

TEST(ShellRules, GraphsMenuNesting) {
  const std::vector<GraphsMenuRow> rows = {
      {0, "Demanda", kGraphsMenuSubmenu}, {1, "Diário", 1}, {1, "", kGraphsMenuSeparator},
      {1, "Mensal", kGraphsMenuSubmenu},  {2, "Ativa", 2},  {0, "Consumo", 3},
  };
  std::vector<std::string> flat;
  Flatten(BuildGraphsMenu(rows, 2, false), 0, flat);
  const std::vector<std::string> expected = {"0:Demanda:999:", "1:Diário:4001:r",       "1::999:s",
                                             "1:Mensal:999:",  "2:Ativa:4002:rcd",      "0:Consumo:4003:r",
                                             "0::999:s",       "0:Modo Ortogonal:4999:"};
  EXPECT_EQ(flat, expected);
  EXPECT_TRUE(BuildGraphsMenu({{10, "x", 1}}, 0, false).empty());
  std::vector<std::string> empty;
  Flatten(EmptyGraphsMenu(), 0, empty);
  EXPECT_EQ(empty, std::vector<std::string>{"0:<nenhum gráfico disponível>:999:d"});
}

TEST(ShellRules, OpenWindowsPlan) {
  const auto none = [](std::int32_t) { return false; };
  struct Row {
    std::int32_t command, units, facilities;
    std::size_t openUnits, openFacilities;
  };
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
  EXPECT_EQ(WrapWindowIndex(0, 0, true), -1);
}

TEST(ShellRules, ProgramIconSizeIsTheFirstNotSmallerThanTheMetric) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 16},  {16, 16}, {17, 20},  {21, 24},  {32, 32},
                                                         {33, 48}, {49, 64}, {65, 128}, {300, 128}};
  for (const auto& [metric, size] : cases) EXPECT_EQ(ProgramIconSize(metric), size) << metric;
}

TEST(ShellRules, IdMismatchPrompt) {
  EXPECT_EQ(IdMismatchPrompt("000017-1", "000099-1"),
            "O Sistema encontrou a unidade \"000099-1\" onde era esperada a \"000017-1\". Para evitar a corrupção de "
            "dados, o Sistema não acessará a unidade durante esta sessão.");
  for (std::int32_t t : {-1, 0, 1, 2, 3}) EXPECT_TRUE(IsRegistrarType(t)) << t;
  for (std::int32_t t : {-3, -2, 4, 5, 32, 200}) EXPECT_FALSE(IsRegistrarType(t)) << t;
}

}  // namespace
}  // namespace vexor
