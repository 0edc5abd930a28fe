/*
 * Checks the autostart entry from its command-line quoting up to the file on disk: arguments are
 * turned into an Exec line and parsed back, then an entry is written, read, overwritten and
 * removed in sequence under the fixture's home, each step relying on the state the one before it
 * left.
 */
#include "platform/Autostart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "home_fixture.h"

namespace vexor {
namespace {

using AutostartTest = test::HomeFixture;

TEST(DesktopExec, QuotesReservedCharactersAndRoundTrips) {
  struct Case {
    std::vector<std::string> args;
    const char* exec;
  };
  const Case cases[] = {
      {{"/opt/vexor/vexormondrel"}, "/opt/vexor/vexormondrel"},
      {{"/opt/vexor/vexormondrel", "/h"}, "/opt/vexor/vexormondrel /h"},
      {{"/home/u/Meus Programas/vexormondrel"}, "\"/home/u/Meus Programas/vexormondrel\""},
      // Inside quotes \ " ` $ get a backslash, then every backslash is doubled.
      {{"/a/$HOME `x` \"q\" \\b"}, R"("/a/\\$HOME \\`x\\` \\"q\\" \\\\b")"},
      {{"/a/100%/p"}, "/a/100%%/p"},
  };
  // Both directions are compared, so a quoting rule changed on one side alone fails here, as with
  // % written as %% and read back as %.
  for (const Case& c : cases) {
    EXPECT_EQ(DesktopExecLine(c.args), c.exec);
    const auto back = ParseDesktopExecLine(c.exec);
    ASSERT_TRUE(back.has_value()) << c.exec;
    EXPECT_EQ(*back, c.args) << c.exec;
  }
  // An opening quote without its partner gives no arguments at all, not a partial list.
  EXPECT_FALSE(ParseDesktopExecLine(R"("/never/closed)").has_value());
}

TEST_F(AutostartTest, EntryIsWrittenReadAndRemoved) {
  EXPECT_EQ(StartWithSystemGet(), std::nullopt);
  const std::string program = "/home/usuário/Vexor Mondrel/vexormondrel";
  ASSERT_TRUE(StartWithSystemSet(program, true));
  EXPECT_EQ(AutostartFilePath(), ConfigHome() + "/autostart/VexorMondrel.desktop");
  std::ifstream in(AutostartFilePath());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Exec=\"" + program + "\" /h\n"), std::string::npos) << text.str();
  auto entry = StartWithSystemGet();
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->programPath, program);
  EXPECT_TRUE(entry->hidden);

  // Setting again replaces the entry; no removal is needed in between.
  ASSERT_TRUE(StartWithSystemSet(program, false));
  entry = StartWithSystemGet();
  ASSERT_TRUE(entry.has_value());
  EXPECT_FALSE(entry->hidden);

  ASSERT_TRUE(StartWithSystemRemove());
  EXPECT_EQ(StartWithSystemGet(), std::nullopt);
  // Removing an entry that is already gone counts as success.
  EXPECT_TRUE(StartWithSystemRemove());
}

}  // namespace
}  // namespace vexor
