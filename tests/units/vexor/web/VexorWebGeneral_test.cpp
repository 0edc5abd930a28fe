/*
 * Turns a general settings record into request bytes, parses them back and checks the values
 * received. The steps run in that order: the builder codes the record after a 22-byte head, the
 * parser takes the payload without that head, and the check works on the parsed record, returning
 * bounded values together with the columns it refused. Each test starts from the one valid sample
 * and alters little, so a failure points at the altered field. Exportation strings are also
 * checked against real folders made in a temporary directory.
 */
#include "units/vexor/web/VexorWebGeneral.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "support/TempDir.h"

namespace vexor::web {
namespace {

// Filler for the request head. Its length must match the substr(22) calls below, or the payloads
// would start at the wrong byte.
const ByteString kHead(22, 'h');

// A record that passes coding, parsing and checking unchanged. The refusal tests count on that:
// they expect exactly one refused column after changing one field.
GeneralSettingsRecord Sample() {
  GeneralSettingsRecord r;
  r.Enabled = true;
  r.Identification = "Subestação Norte";
  r.Company = "Águas";
  r.UserName = "Zé";
  r.Email = "ze@example.com";
  r.Phone = "11 5555-0000";
  r.Connection = 2;
  r.Protocol = 1;
  r.IpAddress = "10.0.0.7";
  r.Port = 40000;
  r.PhoneNumber = "0,5555";
  r.AccessMode = 3;
  r.AccessTime = TimeSerial(3, 15, 0);
  r.ModbusAddress = 17;
  r.Baud = 9600;
  r.Delay = 100;
  r.Timeout = 2000;
  r.FullReading = true;
  r.Ymin = {0, 0.5, 0};
  r.Ymax = {1000, 1, 5000};
  r.UnitCodes = {1, 1, 2};
  r.DecimalPlaces = {2, 3, 0};
  r.Exportation = {"", "x", ""};
  return r;
}

// Dereferences the builder's result without testing it, so it is only for records that can be
// coded. Tests of uncodable rows call the builder directly.
ByteString Payload(const GeneralSettingsRecord& r) { return BuildGeneralSettingsBody(kHead, r)->substr(22); }

TEST(VexorWebGeneral, RecordTravelsBothWaysAndIsReadWhole) {
  const ByteString payload = Payload(Sample());
  auto back = ParseGeneralSettings(payload);
  ASSERT_TRUE(back);
  GeneralSettingsRecord expected = Sample();
  // The time is stored in whole seconds, so the double read back may differ in its last bits. It
  // is copied here to let the whole records compare equal, and checked separately within 1e-9 of a
  // day, about 0.09 ms.
  expected.AccessTime = back->AccessTime;  // whole seconds
  EXPECT_EQ(*back, expected);
  EXPECT_NEAR(back->AccessTime, TimeSerial(3, 15, 0), 1e-9);
  // The payload must be used up exactly: one byte more, one byte less or nothing at all yields no
  // record.
  EXPECT_FALSE(ParseGeneralSettings(payload + "x"));
  EXPECT_FALSE(ParseGeneralSettings(payload.substr(0, payload.size() - 1)));
  EXPECT_FALSE(ParseGeneralSettings(""));
  // Texts are trimmed both ways.
  GeneralSettingsRecord padded = Sample();
  padded.Company = "  Águas ";
  EXPECT_EQ(Payload(padded), payload);
}

TEST(VexorWebGeneral, RowsThatCannotBeCodedAreNeverCut) {
  GeneralSettingsRecord longText = Sample();
  longText.Exportation[0] = std::string(256, 'a');
  EXPECT_FALSE(BuildGeneralSettingsBody(kHead, longText));
  GeneralSettingsRecord wideByte = Sample();
  wideByte.AccessMode = 256;
  EXPECT_FALSE(BuildGeneralSettingsBody(kHead, wideByte));
  // 255 characters is the longest exportation string accepted. Only the length differs from the
  // refused row above, so the limit alone decides.
  longText.Exportation[0] = std::string(255, 'a');
  EXPECT_TRUE(BuildGeneralSettingsBody(kHead, longText));
}

TEST(VexorWebGeneral, ReceivedLimits) {
  struct Case {
    const char* name;
    std::function<void(GeneralSettingsRecord&)> set;
    std::function<bool(const GeneralSettingsRecord&)> expect;
  };
  // These values are adjusted or kept, not refused: an unlisted baud rate becomes 115200, and a
  // delay of 4000000 is lowered to 3600000. For the last case the order matters: clearing the top
  // bit of 0x80000000 + 1000 leaves 1000, which is under the 60000 bound and stays.
  const std::vector<Case> cases = {
      {"port taken whole", [](auto& r) { r.Port = 65535; }, [](auto& v) { return v.Port == 65535; }},
      {"baud not listed", [](auto& r) { r.Baud = 1234; }, [](auto& v) { return v.Baud == 115200; }},
      {"baud listed", [](auto& r) { r.Baud = 14400; }, [](auto& v) { return v.Baud == 14400; }},
      {"delay bound", [](auto& r) { r.Delay = 4000000; }, [](auto& v) { return v.Delay == 3600000; }},
      {"timeout bound", [](auto& r) { r.Timeout = 70000; }, [](auto& v) { return v.Timeout == 60000; }},
      {"top bit dropped first", [](auto& r) { r.Timeout = static_cast<std::int32_t>(0x80000000u | 1000u); },
       [](auto& v) { return v.Timeout == 1000; }},
  };
  for (const Case& c : cases) {
    GeneralSettingsRecord r = Sample();
    c.set(r);
    const auto read = ParseGeneralSettings(Payload(r));
    ASSERT_TRUE(read) << c.name;
    const GeneralSettingsCheck check = CheckReceivedGeneralSettings(*read);
    EXPECT_TRUE(c.expect(check.Values)) << c.name;
    EXPECT_TRUE(check.Refused.empty()) << c.name;
  }
  ByteString payload = Payload(Sample());
  // "Leitura completa" is True for code 1 only.
  const std::size_t fullReadingAt = payload.size() - 3 - 6 - 48 - 1 - 1;
  // The offset counts 59 bytes back from the end and depends on the sample's exportation strings
  // holding a single character in total. This assertion stops the test if a change to the sample
  // or the layout moves the flag.
  ASSERT_EQ(payload[fullReadingAt], '\x01');
  payload[fullReadingAt] = 2;
  EXPECT_FALSE(ParseGeneralSettings(payload)->FullReading);
}

TEST(VexorWebGeneral, DisplayCodes) {
  const QuantityDisplay demand = DisplayOfCodes(0, 5, 4);
  EXPECT_EQ(demand.Prefix, "k");
  EXPECT_DOUBLE_EQ(demand.PrefixFactor, 0.001);
  EXPECT_EQ(demand.Format, "#,###,##0");
  // A second code of 2 gives no prefix here but "M" after a first code of 2 below, so it has no
  // meaning on its own.
  const QuantityDisplay factor = DisplayOfCodes(1, 2, 1);
  EXPECT_EQ(factor.Prefix, "");
  EXPECT_DOUBLE_EQ(factor.PrefixFactor, 1);
  EXPECT_EQ(factor.Format, "0.0");
  EXPECT_EQ(DisplayOfCodes(1, 1, 3).Prefix, "%");
  EXPECT_EQ(DisplayOfCodes(2, 2, 2).Prefix, "M");
}

TEST(VexorWebGeneral, UnsafeValuesAreRefusedFieldByField) {
  struct Case {
    const char* column;
    std::function<void(GeneralSettingsRecord&)> set;
  };
  const std::vector<Case> cases = {
      {"Porta", [](auto& r) { r.Port = 0; }},
      {"Porta", [](auto& r) { r.Port = 70000; }},
      {"Endereço Modbus", [](auto& r) { r.ModbusAddress = 0; }},
      {"Modo de acesso", [](auto& r) { r.AccessMode = 40; }},
      {"Número de telefone", [](auto& r) { r.PhoneNumber = "0;ATH"; }},
      {"Endereço IP", [](auto& r) { r.IpAddress = "10.0.0.7 x"; }},
      {"Endereço IP", [](auto& r) { r.IpAddress = "10.0.0.7\x01"; }},
      {"Identificação", [](auto& r) { r.Identification = "a\nb"; }},
      {"Identificação", [](auto& r) { r.Identification = "<Loja 1>"; }},
      {"Identificação", [](auto& r) { r.Identification = "Loja >1\n"; }},
      {"Email", [](auto& r) { r.Email = std::string(101, 'e'); }},
      {"Exportação - Plug-in", [](auto& r) { r.Exportation[2] = "a\rb"; }},
  };
  // Building and parsing must both succeed, which proves that the check is what refuses the value;
  // a port of 70000 therefore has to survive the coding. A text with two forbidden characters,
  // such as "Loja >1\n", still lists its column once.
  for (const Case& c : cases) {
    GeneralSettingsRecord r = Sample();
    c.set(r);
    const auto body = BuildGeneralSettingsBody(kHead, r);
    ASSERT_TRUE(body) << c.column;
    const auto read = ParseGeneralSettings(body->substr(22));
    ASSERT_TRUE(read) << c.column;
    const GeneralSettingsCheck check = CheckReceivedGeneralSettings(*read);
    ASSERT_EQ(check.Refused.size(), 1u) << c.column;
    EXPECT_EQ(check.Refused[0], c.column);
    EXPECT_FALSE(check.Accepted(c.column));
  }
  // An access time that is no time.
  ByteString payload = Payload(Sample());
  // Finds the time by its coded bytes, then puts 24 in the first one, the hour. Parsing still
  // gives a record, and the check refuses the column.
  const auto at = payload.find(CoerceTimeToBytes(TimeSerial(3, 15, 0)));
  ASSERT_NE(at, ByteString::npos);
  payload[at] = 24;
  const GeneralSettingsCheck check = CheckReceivedGeneralSettings(*ParseGeneralSettings(payload));
  EXPECT_FALSE(check.Accepted("Horário de acesso"));
}

// The copy folder of a received exportation string stays in the exportation
// folder; its plug-in is a plain ".vxp" name of the plug-in folder.
TEST(VexorWebGeneral, ExportationStringsPointOnlyIntoTheProgramsFolders) {
  test::TempDir dir;
  const std::string exportFolder = (dir / "Exportados").string() + "/";
  const std::string pluginFolder = (dir / "Plug-ins").string() + "/";
  std::filesystem::create_directories(pluginFolder);
  std::ofstream(pluginFolder + "relatorio.vxp") << "x";
  std::ofstream(pluginFolder + "notas.txt") << "x";
  const ExportationFolders folders{exportFolder, pluginFolder};
  // plugIn tells which form the string has: five fields with a copy folder third, or eight with
  // the plug-in name sixth. The copy folder must lie below the exportation folder, not be that
  // folder itself, and need not exist: "copias/" is never created. A plug-in must exist, so
  // "outro.vxp" fails.
  struct Case {
    std::string value;
    bool plugIn, accepted;
  } cases[] = {
      {"", false, true},
      {"True,True,,False,", false, true},
      {"True,True," + exportFolder + "copias/,False,", false, true},
      {"True,True,/etc/,False,", false, false},
      {"True,True," + exportFolder + "../../,False,", false, false},
      {"True,True," + exportFolder + ",False,", false, false},
      {"True,False,,False,,relatorio.vxp,,0", true, true},
      {"True,False,,False,,RELATORIO.VXP,,0", true, false},  // no such file on a case-sensitive disk
      {"True,False,,False,,,,0", true, true},
      {"True,False,,False,,../Plug-ins/relatorio.vxp,,0", true, false},
      {"True,False,,False,," + pluginFolder + "relatorio.vxp,,0", true, false},
      {"True,False,,False,,notas.txt,,0", true, false},
      {"True,False,,False,,outro.vxp,,0", true, false},
      {"True,False,,False,\r,relatorio.vxp,,0", true, false},
      // The check of every settings string comes first: a "," inside a field shifted the rest.
      {"True,False,,False,,relatorio.vxp,,0,a", true, false},
      {"True,True,,False,,a@b", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ExportationStringAccepted(c.value, c.plugIn, folders), c.accepted) << c.value;
  // Without the folders nothing but empty places is taken.
  EXPECT_FALSE(ExportationStringAccepted("True,False,,False,,relatorio.vxp,,0", true, {}));
  EXPECT_TRUE(ExportationStringAccepted("True,False,,False,,,,0", true, {}));
}

}  // namespace
}  // namespace vexor::web
