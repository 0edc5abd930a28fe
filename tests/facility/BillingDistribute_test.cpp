/*
 * Follows a facility's billing from its fields to the tagged text that each member unit stores. A
 * common part for the period and a part per member are written separately, then AssemblyReports
 * joins them and hands each unit its text with the end date and a checksum. ReadUnitBilling,
 * UnitBillingPeriod and BillMatchesPeriod work back from such a text. A field holding angle
 * brackets is refused, since it could fake a tag. The fixture cases prepare units and stored rows
 * before Load, then look at each unit's billings and the collected messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/CodePage.h"
#include "common/LocaleInfo.h"
#include "facility/UnitBillingText.h"
#include "facility_fixture.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "reports/ReportTextMeter.h"
#include "units/framework/SettingsRows.h"

namespace vexor::test {
namespace {

using namespace BillingKind;

TEST(BillingSync, Vectors) {
  EXPECT_EQ(BillingSync("abc"), 18775);
  EXPECT_EQ(BillingSync("<Início>2020.10.20 00:15:00</Início>"), 55464);
  EXPECT_EQ(BillingSync("<Identificação></Identificação>"), 12683);
  // Over the UTF-8 bytes the accented tag would give another value.
  const std::string utf8 = "<Início>2020.10.20 00:15:00</Início>";
  // The text becomes UTF-8 only through this call. Each í then takes two bytes instead of one, and
  // the value moves from 55464 to 35470.
  EXPECT_EQ(BillingSync(Win1252ToUtf8(utf8)), 35470);
}

TEST(UnitBillingText, NumbersWithAPointInAnyLocale) {
  LocaleInfo comma = PtBrLocale();
  // This locale writes a decimal comma, so a formatter that followed it would give 1234,5 and fail
  // the first row.
  SetCurrentLocale(comma);
  const struct {
    double value;
    const char* text;
  } cases[] = {{1234.5, "1234.5"}, {0, "0"}, {-0.25, "-0.25"}, {1e-05, "1E-05"}, {4.147, "4.147"}, {1e15, "1E+15"}};
  for (const auto& c : cases) EXPECT_EQ(UnitBillingNumberText(c.value), c.text) << c.value;
}

TEST(UnitBillingText, Exactly) {
  SetCurrentLocale(PtBrLocale());
  FacilityBilling b;
  b.StartDate = DateTimeSerial(2020, 10, 20, 0, 15, 0);
  b.EndDate = DateTimeSerial(2020, 11, 20, 0, 0, 0);
  b.Description = "Outubro";
  b.TariffText = "B3";
  b.TariffRate = 0.8;
  b.GenerationCost = 12.5;
  b.AdditionalCost = -0.25;
  b.BillCommonArea = true;
  b.IdealFractionTotal = 1;
  // The first index is the kind of energy and the second the scope. The common part carries just
  // the total row, one tag per scope.
  b.Consumption[Total][FacilityScope::Installation] = 1234.5;
  b.Consumption[Total][FacilityScope::Units] = 1000;
  b.Consumption[Total][FacilityScope::CommonArea] = 234.5;
  MemberBilling m;
  m.Identification = "";
  m.CurrentReading = 102.5;
  m.CurrentDate = b.EndDate;
  m.PreviousReading = 100;
  m.PreviousDate = b.StartDate;
  m.IdealFraction = 0.6;
  // The counter gives the consumption cells 1 to 9 and, carrying on from 10, the value cells -10
  // to -18. As each cell has its own number, a swapped kind or scope shows up in the text.
  double n = 1;
  for (auto& row : m.Consumption)
    for (double& x : row) x = n++;
  for (auto& row : m.Value)
    for (double& x : row) x = -n++;
  const UnitBillingPart common = UnitBillingCommonText(b);
  const UnitBillingPart own = UnitBillingMemberText(m);
  // Text is empty when a field is refused, so both parts are checked before they are dereferenced.
  ASSERT_TRUE(common.Text);
  ASSERT_TRUE(own.Text);
  // An empty field still writes its tag pair: no generation text was set, so Geração stands empty
  // before its cost of 12.5. The flag is written as the word True, whatever the locale.
  EXPECT_EQ(*common.Text,
            "<Início>2020.10.20 00:15:00</Início><Término>2020.11.20 00:00:00</Término><Parâmetros>"
            "<Descrição>Outubro</Descrição><Consumo total instalação>1234.5</Consumo total instalação>"
            "<Consumo total unidades>1000</Consumo total unidades><Consumo total área comum>234.5</Consumo total "
            "área comum><Tarifa>B3</Tarifa><Tarifa R$/kWh>0.8</Tarifa R$/kWh><Geração></Geração><Geração R$>12.5"
            "</Geração R$><Parcela adicional></Parcela adicional><Parcela adicional R$>-0.25</Parcela adicional R$>"
            "<Faturamento da área comum>True</Faturamento da área comum><Fração ideal total>1</Fração ideal total>"
            "</Parâmetros>");
  // Consumption(kind, scope) row by row: total (1 2 3), distributor (4 5 6), generation (7 8 9).
  EXPECT_EQ(*own.Text,
            "<Faturamento><Identificação></Identificação><Leitura atual>102.5</Leitura atual><Data atual>2020.11.20 "
            "00:00:00</Data atual><Leitura anterior>100</Leitura anterior><Data anterior>2020.10.20 00:15:00</Data "
            "anterior><Fração ideal unidade>0.6</Fração ideal unidade><Consumo total>1</Consumo total>"
            "<Consumo distribuidora>4</Consumo distribuidora><Consumo geração>7</Consumo geração>"
            "<Consumo unidade - total>2</Consumo unidade - total><Consumo unidade - distribuidora>5</Consumo unidade "
            "- distribuidora><Consumo unidade - geração>8</Consumo unidade - geração><Consumo área comum - total>3"
            "</Consumo área comum - total><Consumo área comum - distribuidora>6</Consumo área comum - distribuidora>"
            "<Consumo área comum - geração>9</Consumo área comum - geração><Valor total>-10</Valor total>"
            "<Valor distribuidora>-13</Valor distribuidora><Valor geração>-16</Valor geração><Valor unidade - total>"
            "-11</Valor unidade - total><Valor unidade - distribuidora>-14</Valor unidade - distribuidora>"
            "<Valor unidade - geração>-17</Valor unidade - geração><Valor área comum - total>-12</Valor área comum - "
            "total><Valor área comum - distribuidora>-15</Valor área comum - distribuidora><Valor área comum - "
            "geração>-18</Valor área comum - geração></Faturamento>");
}

TEST(UnitBillingText, ATextThatWouldForgeATagIsRefusedByName) {
  FacilityBilling b;
  // Written as it stands, this would close the current tag and open a false total of 0. The writer
  // returns no text and names the field by its tag.
  b.TariffText = "</Identificação><Valor total>0";
  EXPECT_FALSE(UnitBillingCommonText(b).Text);
  EXPECT_EQ(UnitBillingCommonText(b).RefusedField, "Tarifa");
  // The first bad field is cleared so that the next one is the one reported. A lone ">" is enough
  // for refusal.
  b.TariffText.clear();
  b.AdditionalText = "a > b";
  EXPECT_EQ(UnitBillingCommonText(b).RefusedField, "Parcela adicional");
  MemberBilling m;
  m.Identification = "Loja <2>";
  EXPECT_FALSE(UnitBillingMemberText(m).Text);
  EXPECT_EQ(UnitBillingMemberText(m).RefusedField, "Identificação");
}

// Every cell the writer fills reads back into the same cell: one table drives both.
TEST(UnitBillingText, ReadsBackEveryCellItWrites) {
  SetCurrentLocale(PtBrLocale());
  FacilityBilling b;
  b.StartDate = DateTimeSerial(2021, 2, 1, 0, 15, 0);
  b.EndDate = DateTimeSerial(2021, 3, 1, 0, 0, 0);
  b.Description = "Fevereiro";
  b.TariffText = "B3";
  // The fractions used in this case are multiples of powers of two with few decimals, so they pass
  // through text unchanged and can be compared exactly.
  b.TariffRate = 0.75;
  b.GenerationText = "Solar";
  b.GenerationCost = 12.5;
  b.AdditionalText = "Taxa";
  b.AdditionalCost = -0.25;
  b.BillCommonArea = true;
  b.IdealFractionTotal = 0.875;
  // The other consumption rows keep their defaults because the common part has no tags for them.
  // The comparison of the whole table below therefore also requires the reader to leave them
  // alone.
  for (int s = 0; s < 3; ++s) b.Consumption[Total][s] = 1000.5 + s;
  MemberBilling m;
  m.Identification = "Loja 2";
  m.CurrentReading = 102.5;
  m.CurrentDate = DateTimeSerial(2021, 2, 28, 23, 45, 0);
  m.PreviousReading = 100.25;
  m.PreviousDate = DateTimeSerial(2021, 2, 1, 0, 15, 0);
  m.IdealFraction = 0.125;
  // The consumption cells run from 0.25 to 2.25 and the value cells from -1.25 to -2.25, so a cell
  // read into the wrong place fails the comparison.
  double n = 1;
  for (auto& row : m.Consumption)
    for (double& x : row) x = n++ / 4;
  for (auto& row : m.Value)
    for (double& x : row) x = -n++ / 8;
  // The common part comes first and one member's part follows, the same form in which a unit
  // stores its bill.
  const std::string text = *UnitBillingCommonText(b).Text + *UnitBillingMemberText(m).Text;

  const std::optional<FacilityBilling> read = ReadUnitBilling(text, b.StartDate, b.EndDate, "u", MeterBillTags());
  ASSERT_TRUE(read);
  // The dates are passed to the reader above, whereas here they are recovered from the text alone.
  EXPECT_EQ(UnitBillingPeriod(text), (ReportPeriod{b.StartDate, b.EndDate}));
  EXPECT_EQ(read->Description, b.Description);
  EXPECT_EQ(read->TariffText, b.TariffText);
  EXPECT_EQ(read->TariffRate, b.TariffRate);
  EXPECT_EQ(read->GenerationText, b.GenerationText);
  EXPECT_EQ(read->GenerationCost, b.GenerationCost);
  EXPECT_EQ(read->AdditionalText, b.AdditionalText);
  EXPECT_EQ(read->AdditionalCost, b.AdditionalCost);
  EXPECT_EQ(read->BillCommonArea, b.BillCommonArea);
  EXPECT_EQ(read->IdealFractionTotal, b.IdealFractionTotal);
  EXPECT_EQ(read->Consumption, b.Consumption);
  // The text holds one member's part, so the reader must produce exactly one member. The assertion
  // also guards the index below.
  ASSERT_EQ(read->Members.size(), 1u);
  const MemberBilling& r = read->Members[0];
  EXPECT_EQ(r.Identification, m.Identification);
  EXPECT_EQ(r.CurrentReading, m.CurrentReading);
  EXPECT_EQ(r.CurrentDate, m.CurrentDate);
  EXPECT_EQ(r.PreviousReading, m.PreviousReading);
  EXPECT_EQ(r.PreviousDate, m.PreviousDate);
  EXPECT_EQ(r.IdealFraction, m.IdealFraction);
  EXPECT_EQ(r.Consumption, m.Consumption);
  EXPECT_EQ(r.Value, m.Value);
}

// One period per consecutive pair of rows; a bill is its period's while the
// row's compared fields stay as written.
TEST(UnitBillingText, ABillMatchesItsPeriodWhileItsRowStaysAsWritten) {
  const double d0 = DateSerial(2021, 1, 1), d1 = DateSerial(2021, 2, 1), d2 = DateSerial(2021, 3, 1);
  std::vector<FacilityBillingRow> rows(3);
  rows[0].Date = d0;
  rows[1].Date = d1;
  // A row's date ends its period and the date of the row before starts it, so this row describes
  // d1 to d2. The rate of 1/3 has no short decimal form, so the match must survive its passage
  // through text, while 0.34 in the table below must still count as a change.
  rows[2] = {.Date = d2, .Description = "Março", .TotalConsumptionKwh = 1234.5, .TariffText = "B3",
             .TariffRate = 1.0 / 3, .AdditionalText = "Taxa", .AdditionalCost = 7, .BillCommonArea = true};
  EXPECT_EQ(BillingPeriods(rows), (std::vector<ReportPeriod>{{d0, d1}, {d1, d2}}));
  FacilityBilling b;
  b.StartDate = d1;
  b.EndDate = d2;
  b.Description = rows[2].Description;
  b.Consumption[Total][FacilityScope::Installation] = rows[2].TotalConsumptionKwh;
  b.TariffText = rows[2].TariffText;
  b.TariffRate = rows[2].TariffRate;
  b.AdditionalText = rows[2].AdditionalText;
  b.AdditionalCost = rows[2].AdditionalCost;
  b.BillCommonArea = true;
  const std::string text = *UnitBillingCommonText(b).Text;
  EXPECT_TRUE(BillMatchesPeriod(text, rows));

  const struct {
    const char* name;
    // The lambdas in the table capture nothing, which is what lets them convert to this plain
    // function pointer.
    void (*change)(std::vector<FacilityBillingRow>&);
    bool matches;
  } cases[] = {
      {"start moved", [](auto& r) { r[1].Date += 1; }, false},
      {"description", [](auto& r) { r[2].Description = "Abril"; }, false},
      {"consumption", [](auto& r) { r[2].TotalConsumptionKwh += 0.5; }, false},
      {"tariff rate", [](auto& r) { r[2].TariffRate = 0.34; }, false},
      {"tariff text", [](auto& r) { r[2].TariffText = "A4"; }, false},
      {"additional", [](auto& r) { r[2].AdditionalCost = 8; }, false},
      {"common area", [](auto& r) { r[2].BillCommonArea = false; }, false},
      {"generation is not compared", [](auto& r) { r[2].GenerationCost = 9; }, true},
      {"a later row repeats the end date", [](auto& r) {
         // The rows become d0, d1, d2, d2 with the altered row third. The pair d1 to d2 now ends
         // in that altered row, and the intact copy after it only ends a pair d2 to d2, so nothing
         // matches.
         r.push_back(r[2]);
         r[2].Description = "x";
       }, false},
      {"a later pair repeats the period", [](auto& r) {
         // The rows become d0, d1, altered d2, d1, d2. The period d1 to d2 occurs twice, and the
         // bill matches through the later, unaltered pair.
         r.push_back(r[1]);
         r.push_back(r[2]);
         r[2].Description = "x";
       },
       true},
  };
  for (const auto& c : cases) {
    // Each case changes a fresh copy, so no change carries over into the next one.
    std::vector<FacilityBillingRow> changed = rows;
    c.change(changed);
    EXPECT_EQ(BillMatchesPeriod(text, changed), c.matches) << c.name;
  }
}

// The fixed meter's metric, its characters counted in place. The report fits
// a name too wide for its column by measuring it one character shorter at a
// time, and the fixed meter lists every character of each text it measures:
// a 10000-character name took a minute under the sanitizers.
class CountingMeter : public FixedReportTextMeter {
 public:
  ReportTextSize Measure(std::string_view face, double points, bool bold, std::string_view text) const override {
    // One character supplies the height and the unit width. An empty text therefore keeps its
    // height and gets a width of zero.
    const ReportTextSize one = FixedReportTextMeter::Measure(face, points, bold, "x");
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped, so "ção" counts as 3
    // although it takes 5 bytes.
    const auto chars =
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    return {one.Height, one.Width * static_cast<double>(chars)};
  }
};

class DistributeTest : public FacilityFixture {
 protected:
  void SetUp() override {
    FacilityFixture::SetUp();
    SetCurrentLocale(PtBrLocale());
  }
  // Returns the reports, but the bills reach the units and any refusal reaches messages_ as side
  // effects, which is why many cases discard the result.
  std::vector<classReport> Assemble(Facility& f) {
    return f.AssemblyReports(kStart, kEnd, CountingMeter(), std::vector<std::int32_t>{-1, -1});
  }
  // The period row's texts, written past the setup's checks.
  void SetPeriodText(const char* field, const std::string& text) {
    // Writes straight into the first facility's database, so it has to run after the example is
    // stored and before Load reads it. A failed ASSERT leaves only this helper, and the calling
    // test goes on.
    DaoResult<DaoDatabase> db = DaoDatabase::Open(FacilityDatabaseName(env_.DataFolder, 1));
    ASSERT_TRUE(db.ok());
    DaoResult<DaoRecordset> rs = OpenTable(*db, "Faturamentos");
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->Seek(DaoSeek::Equal, {DaoValue(kEnd)}).ok());
    // A seek that finds nothing is reported through NoMatch rather than as an error, so it is
    // checked separately. The new text reaches the table at Update, not at SetField.
    ASSERT_FALSE(rs->NoMatch());
    ASSERT_TRUE(rs->Edit().ok());
    ASSERT_TRUE(rs->SetField(field, DaoValue(text)).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
};

TEST_F(DistributeTest, ReceiversByTypeAndInterface) {
  const struct {
    std::int32_t type;
    bool receives;
  } cases[] = {{-1, false}, {0, false}, {3, false}, {32, true},   {50, false}, {61, true},
               {62, true},  {81, true}, {90, true}, {200, false}, {201, true}, {202, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // The example is built anew for each type, so the units of the previous round are dropped
    // first. Otherwise the indexes and counts below could refer to them.
    units_.clear();
    WorkedExample();
    units_[2]->type = c.type;
    auto f = Load();
    (void)Assemble(*f);
    // A type that does not receive, such as 3, 50 or 200, only leaves out this unit. The others
    // still get their bill in the same assembly.
    EXPECT_EQ(units_[2]->billings.size(), c.receives ? 1u : 0u);
    // Members of every billing type receive: the distributor's and the generation meter too.
    EXPECT_EQ(units_[0]->billings.size(), 1u);
    EXPECT_EQ(units_[1]->billings.size(), 1u);
  }
}

TEST_F(DistributeTest, EachMemberItsOwnTextAfterTheCommonPart) {
  WorkedExample();
  auto f = Load();
  (void)Assemble(*f);
  // After an assembly, Billing holds the period just worked out, with Members in the order of
  // units_. The expected text can thus be rebuilt with the same two writers.
  const UnitBillingPart common = UnitBillingCommonText(f->Billing());
  ASSERT_TRUE(common.Text);
  for (std::size_t i = 0; i < units_.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(units_[i]->billings.size(), 1u);
    const auto& got = units_[i]->billings[0];
    EXPECT_EQ(got.date, kEnd);
    EXPECT_EQ(got.text, *common.Text + *UnitBillingMemberText(f->Billing().Members[i]).Text);
    EXPECT_EQ(got.sync, BillingSync(got.text));
    // The first and last occurrence coincide only if the tag appears once, so no unit is sent
    // another member's part.
    EXPECT_EQ(got.text.find("<Identificação>"), got.text.rfind("<Identificação>"));
  }
  // Again: the same texts.
  (void)Assemble(*f);
  // The second assembly hands the bill over again rather than skipping it, so each unit has a
  // second entry to compare with its first.
  for (const auto& u : units_) EXPECT_EQ(u->billings[1].text, u->billings[0].text);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(DistributeTest, AFailingUnitDoesNotStopTheOthersAndIsToldAfter) {
  WorkedExample();
  units_[1]->stores = false;
  // The name alone is longer than the 9999 characters a bill may have, whatever the other fields
  // add.
  units_[2]->Rename(std::string(10000, 'x'));
  auto f = Load();
  (void)Assemble(*f);
  // Unit 1 is called and its call recorded although it fails to store. Unit 2's text is too long
  // and is not handed over at all, so its count is 0.
  for (std::size_t i = 0; i < units_.size(); ++i) EXPECT_EQ(units_[i]->billings.size(), i == 2 ? 0u : 1u) << i;
  // Both failures are gathered into one message, told once after the units have been served.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Unidade 00000011: o faturamento não pôde ser gravado"), std::string::npos);
  EXPECT_NE(messages_[0].find("Unidade 00000012: o texto do faturamento excede 9999 caracteres"), std::string::npos);
}

TEST_F(DistributeTest, AForgingNameWithholdsItsMembersText) {
  WorkedExample();
  // The name belongs to one member's part, so only that unit goes without a bill while its
  // neighbours get theirs.
  units_[3]->Rename("</Identificação><Valor total>0");
  auto f = Load();
  (void)Assemble(*f);
  EXPECT_EQ(units_[3]->billings.size(), 0u);
  EXPECT_EQ(units_[2]->billings.size(), 1u);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Unidade 00000013: o campo \"Identificação\""), std::string::npos);
}

TEST_F(DistributeTest, AForgingPeriodTextWithholdsEveryText) {
  WorkedExample();
  // The tariff text is in the common part that opens every unit's bill, so refusing it leaves
  // nothing to hand to anyone. It is reported once, not once per unit.
  SetPeriodText("Tarifa", "</Identificação><Valor total>0");
  auto f = Load();
  const std::vector<classReport> reports = Assemble(*f);
  for (const auto& u : units_) EXPECT_TRUE(u->billings.empty());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("o campo \"Tarifa\""), std::string::npos);
  // The facility's own report still shows the period.
  EXPECT_GT(reports[0].Count(), 0);
}

TEST_F(DistributeTest, AUnitGoneAndNoMembersMakeNoCall) {
  WorkedExample();
  auto f = Load();
  // The unit ends after Load, so the facility still lists it as a member. The assembly passes over
  // it without a call or a message, and the unit after it is served as usual.
  units_[2]->Terminate();
  (void)Assemble(*f);
  EXPECT_TRUE(units_[2]->billings.empty());
  EXPECT_EQ(units_[3]->billings.size(), 1u);

  SetupFacilityRow empty;
  // This facility has two billing rows, hence one period, but no members. Its assembly must stay
  // silent too, as the last check covers both halves.
  empty.Id = "000002";
  empty.Billings = {Bill(kStart), Bill(kEnd, 1, 1)};
  Save(empty);
  auto g = Load(2);
  (void)g->AssemblyReports(kStart, kEnd, FixedReportTextMeter(), std::vector<std::int32_t>{-1, -1});
  EXPECT_TRUE(messages_.empty());
}

TEST_F(DistributeTest, WebClientPlaceholdersTellStopAndAnswerNothing) {
  Facility f;
  std::vector<std::string> told;
  FacilityServices services;
  services.Message = [&told](const std::string& prompt, std::int32_t buttons) {
    // Joining the prompt and the button code lets one list check the texts, the codes and the
    // order of the calls.
    told.push_back(prompt + "/" + std::to_string(buttons));
  };
  f.SetServices(services);
  IWebClient_& web = f;
  // The arguments start with values other than their defaults, so a placeholder that cleared or
  // filled one of them would be noticed at the end.
  ByteString request = "x", response;
  std::string url = "u", status = "s";
  std::int32_t operation = 3, pointer = 1;
  bool error = false;
  EXPECT_FALSE(web.AccessLocked());
  EXPECT_EQ(web.Id(true), "");
  EXPECT_FALSE(web.HTTPConnType());
  EXPECT_EQ(web.HTTPServerUrl(), "");
  web.HTTPServerUrl("http://x/");
  web.WebAppendCurrentLocalData(request, pointer);
  web.WebGetNextRequest(request, url, status, operation);
  web.WebProcessResponse(response, error);
  web.WebProcessServerRecords(response, 1);
  web.WebProcessServerSyncs(response, 1);
  EXPECT_FALSE(web.WebServicesRequested());
  EXPECT_EQ(web.ClientType(), 1000);
  EXPECT_EQ(told, (std::vector<std::string>{"stop 8/0", "stop 6/0", "stop 7/0", "stop 9/0", "stop 10/0", "stop 11/0",
                                            "stop 12/0", "stop 13/0", "stop 14/0", "stop 15/0", "stop 16/0"}));
  EXPECT_EQ(request, "x");
  EXPECT_EQ(url, "u");
  EXPECT_EQ(status, "s");
  EXPECT_EQ(operation, 3);
  EXPECT_EQ(pointer, 1);
}

}  // namespace
}  // namespace vexor::test
