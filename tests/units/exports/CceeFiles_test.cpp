// The CCEE number texts: the fast three-decimal form gives what the general
// number pattern gives, and the carried rounding keeps its halves; the
// export log's lines.
#include "units/exports/CceeFiles.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "support/TempDir.h"

namespace vexor::exports {
namespace {

// Rounded to three decimals after snapping every value to 15 digits.
double SnapAlways(double value) {
  char buf[40];
  const double x = value * 1000.0;
  const auto end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14).ptr;
  double snapped = x;
  std::from_chars(buf, end, snapped);
  return std::nearbyint(x == 0 ? x : snapped) / 1000.0;
}

TEST(CceeNumberTexts, AsTheNumberPatternAndTheSnappedRounding) {
  LocaleInfo comma = PtBrLocale(), point;
  comma.thousandsSeparator.clear();
  point.decimalSeparator = ".";
  point.thousandsSeparator.clear();
  std::vector<double> values{0.0,    -0.0,         0.0005,      0.0015,          -0.0005, 0.00049999999999999,
                             1e-20,  999999999.9995, 1e14,      9.9999999999999e14, 1e15, 1e16,
                             123.4565, -2.0,        0.001,       2.0005,          -1234567.8915};
  std::mt19937_64 g(7);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 20000; ++i) {
    values.push_back(u(g) * std::pow(10.0, static_cast<int>(g() % 30) - 15));
    values.push_back(std::round(u(g) * 1e7) / 1e4 + 0.0005);
  }
  // Around halves of a thousandth at every magnitude: a few units of the
  // last place off (decided by the fifteen digits) and just beyond where the
  // digits stop mattering; and the edge of 1E+11, where thousandths leave
  // the fifteen digits.
  for (int i = 0; i < 800; ++i) {
    const double half = (std::floor(std::fabs(u(g)) * std::pow(10.0, static_cast<int>(g() % 14))) + 0.5) / 1000;
    double up = half, down = half;
    for (int k = 0; k < 4; ++k) {
      values.push_back(up = std::nextafter(up, HUGE_VAL));
      values.push_back(down = std::nextafter(down, 0.0));
    }
    for (const double f : {1.5e-14, 5e-14, 1e-13, 2e-13, 1e-12}) {
      values.push_back(half * (1 + f));
      values.push_back(-half * (1 - f));
    }
  }
  for (double v = 99999999999.9; v < 100000000000.1; v += 0.0173) values.push_back(v);
  for (const double v : values) {
    ASSERT_EQ(CceeTxtNumber(v, PtBrLocale()), FormatNumberPattern(v, "0.000", comma)) << v;
    ASSERT_EQ(CceeXmlNumber(v), FormatNumberPattern(v, "0.000", point)) << v;
    ASSERT_EQ(RoundHalfEven3(v), SnapAlways(v)) << v;
  }
}

// A writer's lines go to the log together: the same lines, in Windows-1252,
// as when each was appended on its own; a log that cannot be written is seen.
TEST(CceeExportLog, WritersLinesTogetherAsOneByOne) {
  test::TempDir dir;
  const std::string folder = dir.path().string() + "/";
  ExportLog log(OpenFolder::Open(folder), DateTimeSerial(2020, 4, 1, 10, 0, 0));
  log.FormatFailed("CCEE-XML", "X/", "configuração recusada");
  // Folders only named: nothing is copied from them.
  const OpenFolder x(-1, "X/"), y(-1, "Y/");
  LogAndCopy(log, {{folder + "a.xml", 0}, {folder + "b.xml", -1}, {folder + "c.xml", -9}, {folder + "d.xml", 0}}, x,
             false, "");
  LogAndCopy(log, {}, y, false, "");
  log.FormatFailed("CCEE-TXT", "Y/", "z");
  EXPECT_TRUE(log.Ok());
  std::ifstream in(log.Path(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string s = "2020.04.01 10:00:00 - ";
  EXPECT_EQ(text.str(), s + "Erro ao exportar o formato \"CCEE-XML\" em \"X/\": configura\xE7\xE3o recusada.\r\n" + s +
                            "Arquivo \"a.xml\" exportado em \"X/\".\r\n" + s +
                            "Erro ao exportar o arquivo \"b.xml\" em \"X/\".\r\n" + s +
                            "Arquivo \"d.xml\" exportado em \"X/\".\r\n" + s +
                            "Erro ao exportar o formato \"CCEE-TXT\" em \"Y/\": z.\r\n");
  ExportLog lost(OpenFolder::Open(folder + "none/"), 0);
  LogAndCopy(lost, {{folder + "a.xml", 0}}, x, false, "");
  EXPECT_FALSE(lost.Ok());
}

}  // namespace
}  // namespace vexor::exports
