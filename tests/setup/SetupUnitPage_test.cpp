/*
 * Checks a unit's settings page as a round trip: UnitPanelShow turns a row into texts, list
 * positions and options, and UnitPanelRead writes an edited page back. The read compares the page
 * with the one first shown, so that one must match the row as it stands. Other tests cover what a
 * box makes of typed text, which fields and ports a link takes, and the line about a unit's
 * loading. NewRow builds the rows through UnitNodeInsert and UnitAddNew, so many expected values
 * rest on a new unit's defaults.
 */
#include <gtest/gtest.h>

#include "setup/SetupUnitOps.h"
#include "setup/SetupUnitPage.h"
#include "units/framework/UnitTypes.h"

namespace vexor {
namespace {

// Rows as a new unit of the type has them.
template <class Row>
Row NewRow(std::int32_t type, std::vector<Row> SetupUnitsState::*rows) {
  SetupUnitsState s;
  s.Tree.AddRoot("Units", "", "");
  const std::string key = UnitNodeInsert(s, "Units");
  // A registrar's context is its meter, 1 to 4, so 7 would not do there. The E34A is named by its
  // serial alone, 00001234, and shows nothing of the 7.
  const std::int32_t context = IsRegistrar(type) ? 1 : 7;
  // EXPECT and not ASSERT, since ASSERT returns without a value and this function has one to
  // return. After a failed add, at(0) throws on the empty table.
  EXPECT_EQ(UnitAddNew(s, key, {type, 1234, context}, {}), UnitAddResult::Added);
  // The member pointer picks the table the type's row went to. The row is returned as a copy,
  // because the state ends with this call.
  return (s.*rows).at(0);
}

// The rule depends on family and index together: box 6 is a whole number for V and M but free text
// for H. Numbers are read and shown with a decimal comma and a point for thousands. Values out of
// range are brought to the nearest limit, as 5000000 to 3600000, while a time that cannot be read
// becomes 00:00.
TEST(SetupUnitPage, Normalisation) {
  struct Case {
    PageFamily family;
    int index;
    const char* typed;
    const char* shown;
  };
  const auto V = PageFamily::Vexor, M = PageFamily::Meter, H = PageFamily::Hotel;
  const Case cases[] = {
      {V, 6, "", "1"},          {V, 6, "-5", "0"},           {M, 6, "12,7", "13"},
      {V, 7, "5000000", "3600000"}, {V, 10, "99999", "60000"}, {M, 10, "99999", "60000"},
      {V, 8, "7h30", "07:30"},  {M, 8, "25:00", "00:00"},    {V, 8, "abc", "00:00"},
      {V, 35, "2", "1,0"},      {V, 36, "0,92", "0,9"},      {M, 20, "-0,5", "0,0"},
      {V, 12, "1234,5", "1.234,5"}, {M, 11, "5,", "5"},      {V, 21, "1234,5", "1.234,5"},
      {V, 0, "  Loja <b> ", "Loja b"}, {M, 0, "<x>", "x"},   {H, 0, " a>b ", "ab"},
      {V, 1, " Empresa ", "Empresa"},  {V, 19, " Canal ", "Canal"}, {H, 1, "abc", "0"},
      {H, 6, " /tmp/x ", "/tmp/x"}, {V, 31, "12,6", "13"},   {M, 23, "2", "2"},
      // A quantity channel's offset K2 may be negative (a new unit's is -200); K1 may not.
      {V, 21, "-200", "-200"},  {V, 30, "-40,5", "-40,5"},  {V, 20, "-2", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormaliseUnitText(c.family, c.index, c.typed), c.shown)
        << static_cast<int>(c.family) << " " << c.index << " " << c.typed;
  }
}

// Leaving a box: a number box with no digit at all takes back what it had
// and says why; a COMM port typed as a path is kept for the save to refuse;
// a time box is no number box.
TEST(SetupUnitPage, LeavingABox) {
  struct Case {
    PageFamily family;
    int index;
    const char* typed;
    bool commLink;
    const char* shown;
    bool refused;
  };
  // The outcome turns on whether a digit was typed: "," and "-" have none and are refused, "3,5"
  // passes. "/dev/pts/3" does have one, so without a COMM link it is reduced to "3", and with one
  // it stays whole.
  const auto V = PageFamily::Vexor, M = PageFamily::Meter, H = PageFamily::Hotel;
  const Case cases[] = {
      {H, 1, "nada", false, "7", true},
      {V, 12, ",", false, "7", true},
      {M, 7, "-", false, "7", true},
      {V, 6, "abc", false, "7", true},
      {V, 12, "3,5", false, "3,5", false},
      {V, 8, "abc", false, "00:00", false},
      {V, 1, "abc", false, "abc", false},
      {H, 6, "/tmp/x", true, "/tmp/x", false},
      {M, 6, "/dev/pts/3", true, "/dev/pts/3", false},
      {M, 6, "/dev/pts/3", false, "3", false},
      {M, 6, " 12 ", true, "12", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.family)) + " " + std::to_string(c.index) + " " + c.typed);
    // "7" stands for the text the box had before, so a refused entry must come back as "7".
    // NormaliseUnitText alone would turn "abc" in the H box 1 into "0" and lose the earlier value.
    const UnitTextLeft left = UnitTextLeave(c.family, c.index, c.typed, "7", c.commLink);
    EXPECT_EQ(left.Text, c.shown);
    EXPECT_EQ(left.Refusal,
              c.refused ? "\"" + std::string(c.typed) + "\" não é um número. O valor anterior foi mantido." : "");
  }
}

TEST(SetupUnitPage, ShownTexts) {
  SetupVexorUnitRow reg = NewRow(0, &SetupUnitsState::VexorUnitRows);
  // The row keeps the limit in the base unit and the prefix only scales what is shown: 100000 at
  // prefix 1 is "100".
  reg.MaxLimit[0] = 100000;
  reg.UnitPrefix[0] = 1;
  reg.MinLimit[1] = 0.5;
  UnitPage p = UnitPanelShow(reg);
  EXPECT_EQ(p.Text[32], "100");
  EXPECT_EQ(p.Text[35], "0,5");
  EXPECT_EQ(p.BillingCount, "<nenhum>");
  EXPECT_EQ(p.BillingStart, "<nenhum>");
  EXPECT_EQ(p.BillingTabCaption, "&Faturamento  ");
  EXPECT_EQ(p.ExportationCaption, "Exportação automática desabilitada");
  // The caption stays disabled with "true" at the head of the second string, and changes once the
  // first string starts with "True".
  reg.Exportation[1] = "true,False,,False,";
  EXPECT_EQ(UnitPanelShow(reg).ExportationCaption, "Exportação automática desabilitada");
  reg.Exportation[0] = "True,False,,False,";
  EXPECT_EQ(UnitPanelShow(reg).ExportationCaption, "Exportação automática habilitada");
  // Option is a position on the page and not the stored link type: ConnType 3 shows as option 0
  // here, and as option 1 on the hotel page below.
  reg.ConnType = 3;
  EXPECT_EQ(UnitPanelShow(reg).Option, 0);  // "Nuvem"

  SetupVexorUnitRow hx = NewRow(4, &SetupUnitsState::VexorUnitRows);
  // The same stored 10 shows as 10000 at prefix 0 and as 0 at prefix 2. That 0 has lost the value,
  // so it must not be written back unless the box was edited.
  hx.MaxLimit[0] = 10;
  hx.UnitPrefix[0] = 0;
  hx.MaxLimit[1] = 10;
  hx.UnitPrefix[1] = 2;
  p = UnitPanelShow(hx);
  EXPECT_EQ(p.Text[38], "10000");
  EXPECT_EQ(p.Text[40], "0");
  EXPECT_EQ(p.BillingTabCaption, "&Medição  ");

  SetupVexorUnitRow hy = NewRow(5, &SetupUnitsState::VexorUnitRows);
  // Prefix 2 has no effect on this type's limit: 1234 is shown as it is stored.
  hy.MaxLimit[0] = 1234;
  hy.UnitPrefix[0] = 2;
  EXPECT_EQ(UnitPanelShow(hy).Text[46], "1234");

  SetupMeterUnitRow e34 = NewRow(90, &SetupUnitsState::MeterUnitRows);
  // A measurement set of 7 is shown as the list's first entry, position 0.
  e34.MeasurementSet = 7;
  p = UnitPanelShow(e34);
  EXPECT_EQ(p.Title, "Medidor Landis+Gyr E34A - 00001234");
  EXPECT_FALSE(p.SevenTabs);
  EXPECT_EQ(p.List[4], 0);
  EXPECT_EQ(p.Text[15], "250");
  EXPECT_EQ(p.Text[19], "100");  // 100000 at kilo
  SetupMeterUnitRow nbr = NewRow(50, &SetupUnitsState::MeterUnitRows);
  p = UnitPanelShow(nbr);
  EXPECT_TRUE(p.SevenTabs);
  EXPECT_EQ(p.Manufacturer, "-");
  EXPECT_EQ(p.WebAddress, "");
  EXPECT_EQ(p.ConstantCaption, "K do medidor [Wh/p]");

  SetupHotelUnitRow hotel = NewRow(100, &SetupUnitsState::HotelUnitRows);
  EXPECT_EQ(UnitPanelShow(hotel).Option, 0);
  hotel.ConnType = 3;
  EXPECT_EQ(UnitPanelShow(hotel).Option, 1);
  EXPECT_EQ(UnitPanelShow(hotel).Brand, 0);
}

// Showing a row and reading the untouched page back changes nothing, even
// where the page cannot show the stored value exactly.
TEST(SetupUnitPage, ViewingChangesNothing) {
  SetupVexorUnitRow reg = NewRow(0, &SetupUnitsState::VexorUnitRows);
  // These boxes keep one decimal, so 0.92 cannot be shown in full; rewriting the row from the text
  // would change it.
  reg.MinLimit[1] = 0.92;
  reg.Address = 300;
  reg.AccessTime = 0.3125;
  SetupVexorUnitRow hx = NewRow(4, &SetupUnitsState::VexorUnitRows);
  hx.MaxLimit[2] = 10;
  hx.UnitPrefix[2] = 2;
  // One third has no finite decimal text, so it survives only if the untouched box is not read.
  hx.K1[0] = 1.0 / 3.0;
  SetupMeterUnitRow meter = NewRow(32, &SetupUnitsState::MeterUnitRows);
  meter.Address = 300;
  meter.MaxLimit[3] = 0.92;
  meter.K = 1.23456789012;
  SetupHotelUnitRow hotel = NewRow(100, &SetupUnitsState::HotelUnitRows);
  hotel.MaxLimit = 12.5;
  // The same page is passed as shown and as edited, so no field differs and none may be written.
  // The row is taken by value and compared whole, which also catches a change in a field the page
  // does not show.
  const auto same = [](auto row) {
    const auto before = row;
    const UnitPage p = UnitPanelShow(row);
    UnitPanelRead(p, p, row);
    EXPECT_EQ(row, before);
  };
  same(reg);
  same(hx);
  same(meter);
  same(hotel);
}

TEST(SetupUnitPage, ReadBackTakesWhatChanged) {
  SetupVexorUnitRow reg = NewRow(0, &SetupUnitsState::VexorUnitRows);
  reg.MinLimit[1] = 0.92;
  // The shown page is kept aside and a copy is edited; a field counts as changed only where the
  // two differ.
  UnitPage shown = UnitPanelShow(reg);
  UnitPage page = shown;
  // With the list at kilo, 500 in the box is stored as 500000, and the prefix as 1.
  page.List[4] = 1;  // demand unit list to kilo with the box at 500
  page.Text[32] = "500";
  page.Option = 1;
  page.Text[6] = "502";
  page.List[1] = 5;
  // The box has the opposite sense of the field: clearing it sets FullReading.
  page.Check[1] = false;
  // AccessTime is a fraction of a day: 07:30 is 7.5 / 24, or 0.3125.
  page.Text[8] = "07:30";
  UnitPanelRead(shown, page, reg);
  EXPECT_EQ(reg.MaxLimit[0], 500000);
  EXPECT_EQ(reg.UnitPrefix[0], 1);
  EXPECT_EQ(reg.MinLimit[1], 0.92);  // untouched box
  EXPECT_EQ(reg.ConnType, 1);
  EXPECT_EQ(reg.Port, 502);
  EXPECT_EQ(reg.Address, 5);
  EXPECT_TRUE(reg.FullReading);
  EXPECT_DOUBLE_EQ(reg.AccessTime, 7.5 / 24);

  SetupVexorUnitRow hx = NewRow(4, &SetupUnitsState::VexorUnitRows);
  shown = UnitPanelShow(hx);
  page = shown;
  // The stored limit is a thousand times the shown unit here, so 2 in the box becomes 0.002.
  page.List[9] = 0;  // flow unit "l" with the box at 2
  page.Text[38] = "2";
  UnitPanelRead(shown, page, hx);
  EXPECT_DOUBLE_EQ(hx.MaxLimit[0], 0.002);

  // Only the unit list changed: the limit is read again in the new unit.
  SetupMeterUnitRow meter = NewRow(50, &SetupUnitsState::MeterUnitRows);
  shown = UnitPanelShow(meter);
  // The box still reads 250, and moving its unit list to 1 makes the stored limit 250000.
  page = shown;
  page.List[5] = 1;
  // A list position of -1 means nothing is selected; it must not be stored, so ProtocolMode stays
  // 0.
  page.List[0] = -1;  // protocol list refilled by a link change
  page.Option = 3;
  UnitPanelRead(shown, page, meter);
  EXPECT_EQ(meter.MaxLimit[0], 250000);
  EXPECT_EQ(meter.ProtocolMode, 0);
  EXPECT_EQ(meter.ConnType, 0);

  SetupHotelUnitRow hotel = NewRow(100, &SetupUnitsState::HotelUnitRows);
  shown = UnitPanelShow(hotel);
  page = shown;
  page.Option = 1;
  page.Brand = 3;
  UnitPanelRead(shown, page, hotel);
  EXPECT_EQ(hotel.ConnType, 3);
  EXPECT_EQ(hotel.Brand, 3);
  // The page is shown again because the row has changed. Against the first shown page, whose
  // option was already 0, choosing 0 would not count as a change and ConnType would stay 3.
  page = UnitPanelShow(hotel);
  shown = page;
  page.Option = 0;
  UnitPanelRead(shown, page, hotel);
  EXPECT_EQ(hotel.ConnType, 2);
}

TEST(SetupUnitPage, ConnectionLayouts) {
  using C = ConnControl;
  struct Case {
    std::int32_t type, conn;
    std::vector<const char*> captions;  // rows 1 to 10, "" hidden
    std::vector<C> hidden;
  };
  // Type 0 at link 2 is laid out with no rows at all, which differs from link 3 further down,
  // where LaidOut itself is false. The address caption follows the type, and the modem adds the
  // phone and access rows to the serial ones, filling all ten.
  const Case cases[] = {
      {0, 2, {"", "", "", "", "", "", "", "", "", ""}, {C::Protocol, C::Address, C::Baud, C::Port, C::Optimised}},
      {0, 0,
       {"Protocolo", "Endereço Modbus", "Velocidade [baud]", "Porta COMM", "Pausa inicial [ms]", "Timeout [ms]",
        "Leitura otimizada", "", "", ""},
       {C::AccessMode, C::Ip, C::AccessTime, C::Phone}},
      {90, 1,
       {"Protocolo", "Endereço do medidor", "Endereço IP", "Porta TCP", "Pausa inicial [ms]", "Timeout [ms]",
        "Leitura otimizada", "", "", ""},
       {C::Baud, C::AccessMode, C::AccessTime, C::Phone}},
      {32, 5,
       {"Protocolo", "Endereço Modbus", "ID da rede Modbus", "Porta TCP", "Pausa inicial [ms]", "Timeout [ms]",
        "Leitura otimizada", "", "", ""},
       {C::Baud, C::AccessMode, C::AccessTime, C::Phone}},
      {70, 4,
       {"Protocolo", "Endereço DLMS", "Velocidade [baud]", "Porta COMM", "Número de telefone", "Modo de acesso",
        "Horário de acesso", "Pausa inicial [ms]", "Timeout [ms]", "Leitura otimizada"},
       {C::Ip}},
  };
  for (const Case& c : cases) {
    const ConnLayout l = ConnFieldsSetup(c.type, c.conn);
    EXPECT_TRUE(l.LaidOut);
    // A row that is absent compares as an empty caption, so each case must list ten captions, with
    // blanks at the end.
    for (int r = 0; r < 10; ++r) {
      EXPECT_EQ(l.Rows[r] ? l.Rows[r]->Caption : std::string(), c.captions[r]) << c.type << "/" << c.conn << " " << r;
    }
    for (C h : c.hidden) EXPECT_FALSE(l.Shows(h)) << c.type << "/" << c.conn;
  }
  // The protocol list depends on both type and link: ports for the E34A on a serial link, three
  // entries for type 50 over TCP, one for type 4.
  EXPECT_EQ(ConnFieldsSetup(90, 0).Protocols, (std::vector<std::string>{"Porta óptica", "Porta RS485"}));
  EXPECT_EQ(ConnFieldsSetup(50, 1).Protocols.size(), 3u);
  EXPECT_EQ(ConnFieldsSetup(4, 1).Protocols, std::vector<std::string>{"Modbus - RTU"});
  EXPECT_FALSE(ConnFieldsSetup(0, 3).LaidOut);
  const ConnLayout modem = ConnFieldsSetup(0, 4), serial = ConnFieldsSetup(0, 0);
  // The two layouts differ in position as well as in number of rows. Serial rows 5 and 7 are 690
  // apart, 345 a row; an even step would put row 8 at 3045, but the modem has it at 3000.
  EXPECT_EQ(modem.Rows[7]->Top, 3000);
  EXPECT_EQ(serial.Rows[4]->Top, 2010);
  EXPECT_EQ(serial.Rows[6]->Top, 2700);
}

TEST(SetupUnitPage, PortsInRangeForTheLink) {
  // Port 0 is refused on links 0 and 5 but accepted on link 2; for TCP, 65535 is the highest port
  // that passes.
  EXPECT_TRUE(PortFitsLink(1, 502));
  EXPECT_FALSE(PortFitsLink(1, 99999));
  EXPECT_FALSE(PortFitsLink(5, 0));
  EXPECT_FALSE(PortFitsLink(0, 0));
  EXPECT_TRUE(PortFitsLink(2, 0));  // the cloud uses no port
  EXPECT_TRUE(PortFitsLink(1, 65535));
}

// A COMM port typed as a device path is not taken as its digits: the row
// gets no port, which the save refuses; a TCP port keeps its reading.
TEST(SetupUnitPage, ACommPortPathIsNotReadAsItsDigits) {
  for (const std::int32_t option : {3, 4}) {  // serial, modem
    SetupVexorUnitRow reg = NewRow(0, &SetupUnitsState::VexorUnitRows);
    // A port of 5 beforehand shows that the path really clears it to 0, instead of leaving the old
    // port in place. PortFitsLink refuses 0 on a serial link.
    reg.Port = 5;
    const UnitPage shown = UnitPanelShow(reg);
    UnitPage page = shown;
    page.Option = option;
    page.Text[6] = "/dev/pts/3";
    UnitPanelRead(shown, page, reg);
    EXPECT_EQ(reg.Port, 0) << option;
    // A plain number with spaces around it is still taken, so only the path form costs the row its
    // port.
    page.Text[6] = " 3 ";
    UnitPanelRead(shown, page, reg);
    EXPECT_EQ(reg.Port, 3) << option;
  }
}

}  // namespace
}  // namespace vexor

namespace vexor {
namespace {

// The red line of a unit's page: what happened to it, once, with one stop;
// a unit the program loaded is never told it was not, though this window
// could not read its file.
TEST(SetupUnitPage, LoadNoticeSaysWhatHappenedOnce) {
  // The error text brings its own full stop inside the bracket. The notice has to drop it and
  // close with ")." so that the sentence ends once.
  const std::string unread =
      "seu banco de dados \"/d/u.mdb\" não pôde ser lido (erro 5: O banco de dados está fechado.)";
  struct Case {
    const char* name;
    UnitLoadFacts facts;
    const char* starts;  // "": no line
  };
  // The load failure and the recreated text are optional, so that none at all is distinct from an
  // empty one; the cases without them pass nullopt.
  const auto facts = [](std::optional<std::string> failure, std::string unreadable, bool lost, bool loaded,
                        std::optional<std::string> recreated = std::nullopt) {
    UnitLoadFacts f;
    f.LoadFailure = std::move(failure);
    f.Unreadable = std::move(unreadable);
    f.SettingsLost = lost;
    f.Loaded = loaded;
    f.Recreated = std::move(recreated);
    return f;
  };
  const Case cases[] = {
      {"nothing", facts(std::nullopt, "", false, true), ""},
      {"failed with its own stop", facts("nenhum registrador carregado.", "", false, false),
       "Esta unidade não foi carregada: nenhum registrador carregado."},
      {"unreadable, not loaded", facts(std::nullopt, unread, false, false),
       "Esta unidade não foi carregada: seu banco de dados \"/d/u.mdb\" não pôde ser lido (erro 5: O banco de dados "
       "está fechado). Ela continua na lista"},
      {"unreadable here, loaded", facts(std::nullopt, unread, false, true),
       "Esta unidade está carregada; nesta janela, seu banco de dados \"/d/u.mdb\" não pôde ser lido (erro 5: O "
       "banco de dados está fechado). Esta página mostra"},
      {"settings lost", facts(std::nullopt, "", true, false),
       "Esta unidade não foi carregada: sem configurações no seu banco de dados. Salvar recria"},
      {"recreated", facts(std::nullopt, "", false, true, "configurações recriadas."),
       "Esta unidade perdeu suas configurações: configurações recriadas."},
  };
  for (const Case& c : cases) {
    const std::string line = UnitLoadNotice(c.facts);
    // An empty start has to be tested apart, since every line begins with the empty string and the
    // check below would pass whatever the notice said.
    if (*c.starts == '\0') {
      EXPECT_EQ(line, "") << c.name;
      continue;
    }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the advice that follows in the line is not compared.
    EXPECT_EQ(line.rfind(c.starts, 0), 0u) << c.name << ": " << line;
    for (const char* doubled : {"..", ".)", ").)."})
      EXPECT_EQ(line.find(doubled), std::string::npos) << c.name << ": " << line;
    // The words for "was not loaded" must appear exactly when Loaded is false. This covers the
    // loaded unit whose file could not be read here, and the one whose settings were recreated.
    EXPECT_EQ(line.find("não foi carregada") != std::string::npos, !c.facts.Loaded) << c.name << ": " << line;
  }
}

}  // namespace
}  // namespace vexor
