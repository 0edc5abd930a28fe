/*
 * Checks with GoogleTest how a type number and an export format decide the shape of a
 * comma-separated settings string. The type selects an ordered list of formats, the format fixes
 * the number of fields, and a field's position gives it its meaning, so a stray comma matters.
 * Expected texts and counts are written out by hand, so changing a default, a limit or an order in
 * the tested functions means changing them here too. The tests share no fixture or state and can
 * run in any order.
 */
#include "reports/ExportationSettings.h"

#include <gtest/gtest.h>

#include "support/UnitTypesRegistered.h"

namespace vexor {
namespace {

using F = ExportFormat;

TEST(ExportationSettings, FormatsFollowTheTypesFolders) {
  // Vector equality compares order as well as content, so these lists also fix the sequence in
  // which a type's formats are returned.
  const std::vector<F> vexor{F::XLS, F::TXT, F::PlugIn};
  const std::vector<F> modbus{F::XLS, F::TXT};
  const std::vector<F> ccee{F::CCEEXml, F::CCEETxt, F::XLS, F::TXT};
  struct Case {
    std::int32_t type;
    std::vector<F> formats;
  } cases[] = {
      {-1, vexor},
      {0, vexor},
      {3, vexor},
      {4, vexor},
      {5, vexor},
      {32, modbus},
      {61, modbus},
      {62, modbus},
      {81, modbus},
      {201, modbus},
      {202, modbus},
      {70, ccee},
      {200, ccee},
      {50, {F::NBR14522Publico, F::NBR14522FK7, F::CCEEXml, F::CCEETxt, F::XLS, F::TXT}},
      // Folders but no settings: the virtual unit, the condominium and hotel units, legacy drivers.
      {-3, {}},
      {90, {}},
      {100, {}},
      {10, {}},
      {60, {}},
      {999, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExportFormats(c.type), c.formats) << c.type;
    // Ties the yes/no answer to the list: a type has settings exactly when its format list is not
    // empty, which makes 90 and 999 both answer false.
    EXPECT_EQ(HasExportationSettings(c.type), !c.formats.empty()) << c.type;
  }
  EXPECT_EQ(ExportationColumn(F::NBR14522Publico), "Exportação - NBR14522-Público");
  EXPECT_EQ(ExportFormatOfFolder("CCEE-TXT/"), F::CCEETxt);
  EXPECT_EQ(ExportFormatOfFolder("Plug-in/"), F::PlugIn);
  // A folder name that matches no format must give a result that tests as false, not some default
  // format.
  EXPECT_FALSE(ExportFormatOfFolder("Outros/"));
}

TEST(ExportationSettings, ReadResizesToTheFormat) {
  EXPECT_EQ(ReadExportationFields("", F::XLS), std::vector<std::string>(5));
  EXPECT_EQ(ReadExportationFields("", F::CCEETxt), std::vector<std::string>(10));
  // Surplus dropped, missing added.
  EXPECT_EQ(ReadExportationFields("True,False,/c/,False,a@b,x,y", F::TXT),
            (std::vector<std::string>{"True", "False", "/c/", "False", "a@b"}));
  // Two commas make three fields, and this format holds six, so three empty ones are appended.
  EXPECT_EQ(ReadExportationFields("True,,", F::NBR14522FK7), (std::vector<std::string>{"True", "", "", "", "", ""}));
  for (F f : {F::XLS, F::TXT, F::PlugIn, F::NBR14522Publico, F::NBR14522FK7, F::CCEEXml, F::CCEETxt}) {
    // Round trip per format: the default string must already have the exact field count, because
    // reading pads or cuts it and the join below would then give a different text.
    const std::vector<std::string> fields = ReadExportationFields(NewExportationString(f), f);
    EXPECT_EQ(fields.size(), ExportFieldCount(f));
    EXPECT_EQ(JoinExportationFields(fields), NewExportationString(f));
    EXPECT_TRUE(CheckExportationString(NewExportationString(f), f).Ok()) << ExportFormatName(f);
  }
}

TEST(ExportationSettings, OnlyTheExactWordIsTrue) {
  EXPECT_TRUE(ExportationFlag("True"));
  // The match is on the whole word and its case, with no trimming, so a value padded with a space
  // reads as false.
  for (const char* text : {"true", " True", "True ", "TRUE", "", "1", "False"}) EXPECT_FALSE(ExportationFlag(text));
  EXPECT_EQ(ExportationFlagText(true), "True");
  EXPECT_EQ(ExportationFlagText(false), "False");
}

TEST(ExportationSettings, JoinRefusesACommaInAField) {
  EXPECT_EQ(JoinExportationFields({"True", "False", "", "False", ""}), "True,False,,False,");
  // Written out, "/a,b/" would be read back as two fields and would move the "False" after it from
  // index 3 to index 4, so the join gives no string at all.
  EXPECT_FALSE(JoinExportationFields({"True", "True", "/a,b/", "False", ""}));
  EXPECT_EQ(JoinExportationFields({}), "");
}

TEST(ExportationSettings, NewUnitStringsPerType) {
  const std::string plain = "False,False,,False,";
  const std::string xml = "False,False,,False,,True,00000000000000,0,True";
  const std::string txt = "False,False,,False,,0000,0000,unidade geradora,1,True";
  // One string per format, in the order of the type's format list: here the third belongs to the
  // plug-in format and has eight fields, the last three of them empty.
  const std::vector<std::string> vexor{plain, plain, "False,False,,False,,,,"};
  for (std::int32_t t : {-1, 0, 1, 2, 3, 4, 5}) EXPECT_EQ(NewExportationStrings(t), vexor) << t;
  for (std::int32_t t : {32, 61, 62, 81, 201, 202}) EXPECT_EQ(NewExportationStrings(t), (std::vector{plain, plain}));
  // Type 50 has six formats, so six strings: the first two add a sixth field to the plain five,
  // the XML one has nine fields and the CCEE text one ten.
  EXPECT_EQ(NewExportationStrings(50), (std::vector{plain + ",1111111", plain + ",1111111", xml, txt, plain, plain}));
  for (std::int32_t t : {70, 200}) EXPECT_EQ(NewExportationStrings(t), (std::vector{xml, txt, plain, plain}));
  EXPECT_TRUE(NewExportationStrings(90).empty());
}

TEST(ExportationSettings, CompositionListsByTypeAndUse) {
  EXPECT_EQ(CompositionNames(F::CCEEXml).at(0), "Consumo - Geração");
  EXPECT_EQ(CompositionNames(F::CCEETxt).at(7), "Geração - Consumo (perdas)");
  EXPECT_TRUE(CompositionNames(F::XLS).empty());
  using U = CompositionUse;
  // The two counts are kept apart because they can differ: type 200 has 4 and 2 for CCEE XML, 8
  // and 4 for CCEE text. A format without compositions, or one the type lacks, counts 0.
  struct Case {
    std::int32_t type;
    F format;
    std::size_t summary, editor;
  } cases[] = {
      {50, F::CCEEXml, 2, 2},  {50, F::CCEETxt, 4, 4},  {70, F::CCEEXml, 4, 4}, {70, F::CCEETxt, 8, 8},
      {200, F::CCEEXml, 4, 2}, {200, F::CCEETxt, 8, 4}, {62, F::CCEEXml, 0, 0}, {50, F::XLS, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompositionCount(c.type, c.format, U::Summary), c.summary) << c.type;
    EXPECT_EQ(CompositionCount(c.type, c.format, U::Editor), c.editor) << c.type;
  }
  EXPECT_EQ(ExecutionNames().size(), 7u);
  EXPECT_EQ(ExecutionNames()[1], "diária");
  EXPECT_EQ(ExecutionNames()[6], "ao término do período de faturamento");
}

TEST(ExportationSettings, CheckRefusesWhatWouldShiftFieldsOrLeaveAFolder) {
  using X = ExportationFault;
  // The field number is a zero-based index. In the comma row the text splits into six fields for a
  // format of five, and the fault is reported at 4, the last valid index, not at 2 where the comma
  // was typed. Name limits are inclusive: 14 characters pass and 15 fail for CCEE XML, 6 pass and
  // 7 fail for CCEE text. Plug-in names need something before the extension, whose case is
  // ignored.
  struct Case {
    const char* value;
    F format;
    X fault;
    std::size_t field;
  } cases[] = {
      {"", F::XLS, X::None, 0},
      {"True,True,/srv/cópias/,False,a@b", F::XLS, X::None, 0},
      {"True,True,/a,b/,False,a@b", F::XLS, X::Comma, 4},  // the "," pushed a field past the end
      {"True,False,,False,,,", F::XLS, X::None, 0},        // empty surplus: harmless
      {"True,True,copias/,False,", F::TXT, X::CopyFolder, 2},
      {"True,True,\\\\srv\\x\\,False,", F::TXT, X::CopyFolder, 2},
      {"True,False,,False,a\tb", F::TXT, X::Control, 4},
      {"True,False,,False,,True,12345678901234,0,True", F::CCEEXml, X::None, 0},
      {"True,False,,False,,True,123456789012345,0,True", F::CCEEXml, X::FileName, 6},
      {"True,False,,False,,True,../../x,0,True", F::CCEEXml, X::FileName, 6},
      {"True,False,,False,,True,çãçãçãçãçãçãçã,0,True", F::CCEEXml, X::None, 0},  // characters, not bytes
      {"True,False,,False,,AGENTE,ATIVO1,tipo,1,True", F::CCEETxt, X::None, 0},
      {"True,False,,False,,AGENTE7,ATIVO,tipo,1,True", F::CCEETxt, X::FileName, 5},
      {"True,False,,False,,A,a/b,tipo,1,True", F::CCEETxt, X::FileName, 6},
      {"True,False,,False,,envio.vxp,,1", F::PlugIn, X::None, 0},
      {"True,False,,False,,ENVIO.VXP,,1", F::PlugIn, X::None, 0},
      {"True,False,,False,,../x.vxp,,1", F::PlugIn, X::PlugIn, 5},
      {"True,False,,False,,sh -c x,,1", F::PlugIn, X::PlugIn, 5},
      {"True,False,,False,,.vxp,,1", F::PlugIn, X::PlugIn, 5},
      {"True,False,,False,,envio.exe,,1", F::PlugIn, X::PlugIn, 5},
  };
  for (const Case& c : cases) {
    const ExportationCheck check = CheckExportationString(c.value, c.format);
    EXPECT_EQ(check.Fault, c.fault) << c.value;
    // The index is compared only when a fault is found, so the 0 in the fault-free rows is a
    // filler and promises nothing.
    if (!check.Ok()) {
      EXPECT_EQ(check.Field, c.field) << c.value;
    }
  }
  // A field list is checked as typed: a "," is refused wherever it stands.
  EXPECT_EQ(CheckExportationFields({"True", "True", "/a,b/", "False", ""}, F::XLS).Fault, X::Comma);
  // The explicit length 3 keeps the zero byte and the "b" in the string; built from the bare
  // literal it would end after "a" and the control character would never reach the check.
  EXPECT_EQ(CheckExportationFields({"True", "False", "", "False", std::string("a\0b", 3)}, F::XLS).Fault, X::Control);
  EXPECT_FALSE(PlainPlugInName(".."));
  EXPECT_FALSE(PlainPlugInName(""));
  EXPECT_TRUE(PlainPlugInName("a.Vxp"));
}

}  // namespace
}  // namespace vexor
