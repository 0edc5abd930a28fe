#include <gtest/gtest.h>

#include "setup/SetupUnitOps.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/UnitTypes.h"

namespace vexor {
namespace {

SetupUnitsState Empty() {
  SetupUnitsState s;
  s.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
  return s;
}

const NewUnitDefaults kDefaults{"Empresa", "Usuário", "u@x", "1234", "/exp/"};

// Inserts a blank node before the selection and confirms a unit in it.
UnitAddResult Add(SetupUnitsState& s, std::int32_t type, std::int32_t serial, std::int32_t context,
                  std::string* key = nullptr) {
  const std::string node = UnitNodeInsert(s, "Units");
  if (key) *key = node;
  return UnitAddNew(s, node, {type, serial, context}, kDefaults);
}

TEST(SetupUnitOps, InsertPlacesTheBlankNodeBeforeTheSelection) {
  SetupUnitsState s = Empty();
  const std::string a = UnitNodeInsert(s, "Units");
  EXPECT_EQ(s.Tree.ChildKeys("Units"), std::vector<std::string>{"Unit-0"});
  EXPECT_EQ(a, "Unit-0");
  const std::string b = UnitNodeInsert(s, "Units");  // root selected: first child
  const std::string c = UnitNodeInsert(s, a);        // before the selection
  EXPECT_EQ(s.Tree.ChildKeys("Units"), (std::vector<std::string>{b, c, a}));
  const SetupTree::Node* n = s.Tree.Find(c);
  EXPECT_EQ(n->Text, "Nova Unidade");
  EXPECT_EQ(n->ImageKey, "BarOff");
  EXPECT_EQ(n->Tag, 2);
  EXPECT_EQ(s.UnitTreeMap[2], (UnitTreeMapEntry{-1, 0}));
}

// Ids, node images and the name of each kind of new unit.
TEST(SetupUnitOps, NewUnitIdsByType) {
  struct Case {
    std::int32_t type, serial, context;
    const char* id;
    const char* image;
  };
  const Case cases[] = {
      {0, 4321, 1, "004321-1", "Vexor"},  {5, 77, 0, "000077", "Vexor"},
      {90, 1234, 9, "00001234", "LandisGyr"}, {10, 999, 12, "000012", "Circutor"},
      {62, 5, 0, "00000005", "ABB"},      {100, 42, 0, "000042", "Velto"},
  };
  for (const Case& c : cases) {
    SetupUnitsState s = Empty();
    std::string key;
    ASSERT_EQ(Add(s, c.type, c.serial, c.context, &key), UnitAddResult::Added) << c.type;
    const SetupTree::Node* n = s.Tree.Find(key);
    EXPECT_EQ(n->Text, std::string("Unidade ") + c.id);
    EXPECT_EQ(n->ImageKey, c.image);
    EXPECT_EQ(s.UnitTreeMap[n->Tag].UnitType, c.type);
  }
}

TEST(SetupUnitOps, NewRowsTakeTheirKindsDefaults) {
  SetupUnitsState s = Empty();
  ASSERT_EQ(Add(s, 0, 4321, 1), UnitAddResult::Added);
  ASSERT_EQ(Add(s, 5, 4322, 0), UnitAddResult::Added);
  ASSERT_EQ(Add(s, 50, 123, 0), UnitAddResult::Added);
  const SetupVexorUnitRow& reg = s.VexorUnitRows[0];
  EXPECT_EQ(reg.Identification, "Unidade 004321-1");
  EXPECT_EQ(reg.Company, "Empresa");
  EXPECT_EQ(reg.Baudrate, 115200);
  EXPECT_EQ(reg.ConnType, 2);
  EXPECT_EQ(reg.ExportationFolder, "/exp/Vexor 004321-1/");
  EXPECT_EQ(reg.MaxLimit, (std::array<double, 4>{100000, 1, 100000, 0}));
  EXPECT_EQ(reg.Exportation[2], "False,False,,False,,,,");
  const SetupVexorUnitRow& hy = s.VexorUnitRows[1];
  EXPECT_EQ(hy.Exportation, reg.Exportation);  // the HY exports as the registrars do
  EXPECT_EQ(hy.Exportation[0], "False,False,,False,");
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(hy.K1[i], 850.0 / 62000.0);
    EXPECT_EQ(hy.K2[i], -200);
    EXPECT_EQ(hy.MaxLimit[i], 100);
  }
  const SetupMeterUnitRow& nbr = s.MeterUnitRows[0];
  EXPECT_EQ(nbr.MasterId, "123");
  EXPECT_EQ(nbr.Baudrate, 9600);
  ASSERT_EQ(nbr.Exportation.size(), 6u);
  EXPECT_EQ(nbr.Exportation[0], "False,False,,False,,1111111");
}

// Two units that would share one row of settings are refused, whatever
// their type; a removed unit no longer holds its row.
TEST(SetupUnitOps, DuplicatesByDatabaseRowAmongLiveRows) {
  SetupUnitsState s = Empty();
  std::string first;
  ASSERT_EQ(Add(s, 0, 4321, 1, &first), UnitAddResult::Added);
  EXPECT_EQ(Add(s, 0, 4321, 1), UnitAddResult::Duplicate);
  EXPECT_EQ(Add(s, 1, 4321, 1), UnitAddResult::Duplicate);  // same meter, other model
  EXPECT_EQ(Add(s, 4, 4321, 0), UnitAddResult::Duplicate);  // one file, another layout
  EXPECT_EQ(Add(s, 1, 4321, 2), UnitAddResult::Added);      // another meter of the registrar
  ASSERT_EQ(Add(s, 10, 1, 7), UnitAddResult::Added);
  EXPECT_EQ(Add(s, 10, 2, 7), UnitAddResult::Duplicate);  // one Context, one Id
  EXPECT_EQ(Add(s, 20, 1, 7), UnitAddResult::Added);      // another file
  UnitRemove(s, first);
  EXPECT_EQ(Add(s, 0, 4321, 1), UnitAddResult::Added);
}

TEST(SetupUnitOps, AddNeedsABlankNode) {
  SetupUnitsState s = Empty();
  std::string key;
  ASSERT_EQ(Add(s, 0, 1, 1, &key), UnitAddResult::Added);
  EXPECT_EQ(UnitAddNew(s, key, {0, 2, 1}, kDefaults), UnitAddResult::NotBlank);
  EXPECT_EQ(UnitAddNew(s, "Units", {0, 2, 1}, kDefaults), UnitAddResult::NotBlank);
  EXPECT_EQ(s.VexorUnitRows.size(), 1u);
}

TEST(SetupUnitOps, NewUnitEntry) {
  struct Case {
    std::int32_t type;
    const char* text;
    bool ok;
    std::int32_t serial, context;
  };
  const Case cases[] = {
      {0, "4321-1", true, 4321, 1},   {0, "4321", false, 0, 0},         {0, "4321-5", false, 0, 0},
      {0, "4321-0", false, 0, 0},     {0, "1234567-1", false, 0, 0},    {0, "43a1-1", false, 0, 0},
      {4, "4321", true, 4321, 0},     {4, "4321-1", false, 0, 0},       {90, "12345678", true, 12345678, 0},
      {90, "123456789", false, 0, 0}, {10, "99-12", true, 99, 12},      {10, "99-256", false, 0, 0},
      {10, "99", false, 0, 0},        {100, "42", true, 42, 0},         {0, "", false, 0, 0},
      {0, "-1", false, 0, 0},         {-3, "000001", false, 0, 0},      {7, "1", false, 0, 0},
      // The serial before "-" is the registrar's: six digits, never cut.
      {61, "123456-2", true, 123456, 2}, {61, "12345678-2", false, 0, 0}, {61, "1234567-2", false, 0, 0},
  };
  for (const Case& c : cases) {
    const std::optional<NewUnitEntry> e = ParseNewUnitEntry(c.type, c.text);
    ASSERT_EQ(e.has_value(), c.ok) << c.type << " " << c.text;
    if (!e) continue;
    EXPECT_EQ(e->SerialNumber, c.serial) << c.text;
    EXPECT_EQ(e->Context, c.context) << c.text;
  }
}

// The panel's words on the entry never contradict a model's own format line:
// a model is named among those entered with "-" exactly when its entry
// parses with one; the Kron MultK, addressed by its serial alone, is not.
TEST(SetupUnitOps, TheNewUnitHintAgreesWithEveryModelsFormatLine) {
  const std::string hint = NewUnitEntryHint();
  const std::string dashed = hint.substr(0, hint.find("Os demais"));
  const std::pair<std::int32_t, const char*> models[] = {{10, "CVM96"}, {20, "2480D"}, {21, "UPD600"}, {30, "MKM"},
                                                         {31, "TKE"},   {32, "MultK"}, {40, "ETE30"},  {60, "PCD"},
                                                         {62, "M1M30"}, {81, "MMW03"}};
  for (const auto& [type, model] : models) {
    SCOPED_TRACE(model);
    const bool withDash = ParseNewUnitEntry(type, "123456-7").has_value();
    EXPECT_EQ(ParseNewUnitEntry(type, "12345678").has_value(), !withDash);
    EXPECT_EQ(NewUnitEntryForm(type).find("\"-\"") != std::string::npos, withDash);
    EXPECT_EQ(dashed.find(model) != std::string::npos, withDash) << hint;
  }
  EXPECT_NE(hint.find("Os demais modelos: só o número de série."), std::string::npos) << hint;
}

// Of the types addressed by the number after "-", only the IDM96 is read
// through a registrar: its serial is the registrar's, six digits; the others
// keep their own serial, up to eight digits, as their master.
TEST(SetupUnitOps, OnlyTheIDM96TakesARegistrarsSerial) {
  const std::string own = "12345678-1 (número de série, \"-\" e o número da unidade, até 255)";
  const std::string registrars =
      "123456-1 (número de série do registrador através do qual a unidade é lida, até 6 dígitos, \"-\" e o número "
      "da unidade, até 255)";
  struct Case {
    std::int32_t type;
    bool throughRegistrar;
  };
  const Case cases[] = {{10, false}, {20, false}, {21, false}, {30, false},
                        {31, false}, {40, false}, {60, false}, {61, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(NewUnitEntryForm(c.type), c.throughRegistrar ? registrars : own);
    EXPECT_TRUE(ParseNewUnitEntry(c.type, "123456-7"));
    EXPECT_EQ(ParseNewUnitEntry(c.type, "1234567-7").has_value(), !c.throughRegistrar);
    const std::optional<NewUnitEntry> eight = ParseNewUnitEntry(c.type, "12345678-7");
    ASSERT_EQ(eight.has_value(), !c.throughRegistrar);
    EXPECT_FALSE(ParseNewUnitEntry(c.type, "123456789-7"));
    SetupUnitsState s = Empty();
    const NewUnitEntry e = eight.value_or(NewUnitEntry{c.type, 17, 7});
    ASSERT_EQ(UnitAddNew(s, UnitNodeInsert(s, "Units"), e, kDefaults), UnitAddResult::Added);
    const SetupMeterUnitRow& row = s.MeterUnitRows[0];
    EXPECT_EQ(row.Id, "000007");
    EXPECT_EQ(row.MasterId, c.throughRegistrar ? "17" : "12345678");
    EXPECT_EQ(MeterRegistrarId(row), c.throughRegistrar ? "000017-1" : "");
    EXPECT_EQ(MeterRegistrarText(s, row).empty(), !c.throughRegistrar);
    EXPECT_EQ(SaveWithoutRegistrarQuestion(s).empty(), !c.throughRegistrar);
  }
}

// The form told for each offered type is one its entry accepts, and at full
// width: a digit more is refused.
TEST(SetupUnitOps, NewUnitEntryFormIsAcceptedByItsType) {
  for (const NewUnitTypeChoice& c : NewUnitTypeChoices()) {
    const std::string form = NewUnitEntryForm(c.UnitType);
    ASSERT_FALSE(form.empty()) << c.Text;
    const std::string example = form.substr(0, form.find(' '));
    EXPECT_TRUE(ParseNewUnitEntry(c.UnitType, example)) << c.Text << ": " << form;
    std::string wider = example;
    wider.insert(0, "9");
    EXPECT_FALSE(ParseNewUnitEntry(c.UnitType, wider)) << c.Text << ": " << form;
  }
  EXPECT_EQ(NewUnitEntryForm(0), "123456-1 (número de série, \"-\" e o medidor, de 1 a 4)");
  EXPECT_EQ(NewUnitEntryForm(-3), "");
}

// An IDM96 hangs under its registrar's first meter: removing that registrar
// names it, and a save without it says so; another meter of the registrar,
// or a removed IDM96, asks nothing.
TEST(SetupUnitOps, UnitsReadThroughARegistrarAreNamedBeforeTheyAreLeftWithoutIt) {
  SetupUnitsState s = Empty();
  std::string first, second, idm, other;
  ASSERT_EQ(Add(s, 0, 17, 1, &first), UnitAddResult::Added);
  ASSERT_EQ(Add(s, 0, 17, 2, &second), UnitAddResult::Added);
  ASSERT_EQ(Add(s, 61, 17, 42, &idm), UnitAddResult::Added);
  ASSERT_EQ(Add(s, 61, 18, 43, &other), UnitAddResult::Added);
  s.VexorUnitRows[0].Identification = "Entrada";
  s.MeterUnitRows[0].Identification = "Bloco A";
  s.MeterUnitRows[1].Identification = "Bloco B";
  const SetupMeterUnitRow& a = s.MeterUnitRows[0];
  EXPECT_EQ(MeterRegistrarId(a), "000017-1");
  EXPECT_EQ(MeterRegistrarText(s, a), "Lida através do registrador \"Entrada\" (000017-1).");
  EXPECT_EQ(MeterRegistrarText(s, s.MeterUnitRows[1]),
            "O registrador 000018-1, através do qual esta unidade é lida, não está entre as unidades; sem ele ela não "
            "é carregada.");
  // A row saved before it kept a serial: the registrar of its own Id.
  SetupMeterUnitRow old = a;
  old.MasterId.clear();
  EXPECT_EQ(MeterRegistrarId(old), "000042-1");

  EXPECT_EQ(UnitRemoveQuestion(s, second), "");
  EXPECT_EQ(UnitRemoveQuestion(s, idm), "");
  EXPECT_EQ(UnitRemoveQuestion(s, first),
            "Estas unidades são lidas através do registrador \"Entrada\" (000017-1) e deixam de ser carregadas sem "
            "ele:\n  \"Bloco A\"\n\nExcluir o registrador assim mesmo?");
  EXPECT_EQ(SaveWithoutRegistrarQuestion(s),
            "Estas unidades são lidas através de um registrador que não está entre as unidades e não serão "
            "carregadas:\n  \"Bloco B\": registrador 000018-1\n\nSalvar assim mesmo?");
  UnitRemove(s, other);
  EXPECT_EQ(SaveWithoutRegistrarQuestion(s), "");
  UnitRemove(s, first);
  EXPECT_NE(SaveWithoutRegistrarQuestion(s).find("\"Bloco A\": registrador 000017-1"), std::string::npos);
}

// Every model the form offers is taken; a save is told which units are of a
// type this build does not load (exactly the older models), named with their
// type and Id, and a unit removed is no longer named.
TEST(SetupUnitOps, ASaveNamesTheUnitsOfATypeThatIsNotLoaded) {
  std::vector<std::int32_t> named;
  for (const NewUnitTypeChoice& c : NewUnitTypeChoices()) {
    SCOPED_TRACE(c.Text);
    const std::string form = NewUnitEntryForm(c.UnitType);
    const std::optional<NewUnitEntry> entry = ParseNewUnitEntry(c.UnitType, form.substr(0, form.find(' ')));
    ASSERT_TRUE(entry);
    SetupUnitsState s = Empty();
    ASSERT_EQ(UnitAddNew(s, UnitNodeInsert(s, "Units"), *entry, kDefaults), UnitAddResult::Added);
    const std::string question = SaveUnavailableTypeQuestion(s);
    EXPECT_EQ(question.empty(), IsLoadableUnitType(c.UnitType));
    if (!question.empty()) named.push_back(c.UnitType);
  }
  EXPECT_EQ(named, (std::vector<std::int32_t>{10, 20, 21, 30, 31, 40, 60}));

  SetupUnitsState s = Empty();
  std::string old;
  ASSERT_EQ(Add(s, 62, 5, 0), UnitAddResult::Added);
  ASSERT_EQ(Add(s, 10, 999, 12, &old), UnitAddResult::Added);
  ASSERT_EQ(Add(s, 60, 998, 13), UnitAddResult::Added);
  s.MeterUnitRows[1].Identification = "Quadro antigo";
  EXPECT_EQ(SaveUnavailableTypeQuestion(s),
            "Estas unidades são de um tipo que não está disponível nesta versão e não serão carregadas:\n"
            "  \"Unidade 000013\" (ABB-PCD 000013)\n  \"Quadro antigo\" (Circutor-CVM96 000012)\n\n"
            "Salvar assim mesmo?");
  UnitRemove(s, old);
  EXPECT_EQ(SaveUnavailableTypeQuestion(s).find("Quadro antigo"), std::string::npos);
}

TEST(SetupUnitOps, RemoveSelectsNextThenPreviousThenRoot) {
  SetupUnitsState s = Empty();
  std::string a, b;
  ASSERT_EQ(Add(s, 0, 1, 1, &a), UnitAddResult::Added);
  ASSERT_EQ(Add(s, 0, 2, 1, &b), UnitAddResult::Added);  // b before a
  EXPECT_EQ(UnitRemove(s, b), a);
  EXPECT_TRUE(s.VexorUnitRows[1].Removed);
  EXPECT_FALSE(s.VexorUnitRows[0].Removed);
  const std::string blank = UnitNodeInsert(s, a);
  EXPECT_EQ(UnitRemove(s, a), blank);  // last: the previous one
  EXPECT_EQ(UnitRemove(s, blank), "Units");  // a blank node touches no table
  EXPECT_TRUE(s.VexorUnitRows[0].Removed);
  EXPECT_TRUE(s.Tree.ChildKeys("Units").empty());
  EXPECT_EQ(UnitRemove(s, "Units"), "");
}

TEST(SetupUnitOps, MovesExchangeWhatTheNodesShow) {
  SetupUnitsState s = Empty();
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(Add(s, 0, i, 1), UnitAddResult::Added);
  const std::vector<std::string> keys = s.Tree.ChildKeys("Units");
  const auto texts = [&] {
    std::vector<std::string> t;
    for (const std::string& k : s.Tree.ChildKeys("Units")) t.push_back(s.Tree.Find(k)->Text);
    return t;
  };
  EXPECT_EQ(UnitNodeMove(s, keys[0], false), "");  // first up
  EXPECT_EQ(UnitNodeMove(s, keys[2], true), "");   // last down
  EXPECT_EQ(UnitNodeMove(s, keys[0], true), keys[1]);
  EXPECT_EQ(UnitNodeMove(s, keys[1], true), keys[2]);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Unidade 000002-1", "Unidade 000001-1", "Unidade 000003-1"}));
  EXPECT_EQ(s.Tree.ChildKeys("Units"), keys);  // keys stay
  EXPECT_EQ(s.VexorUnitRows[s.UnitTreeMap[s.Tree.Find(keys[2])->Tag].RowIndex].Id, "000003-1");
}

// The type and the whole Id must match: a meter of another type, or one
// whose Id merely begins with the key's, is not the member's unit.
TEST(SetupUnitOps, IdentificationByKeyMatchesTypeAndWholeId) {
  SetupUnitsState s;
  SetupVexorUnitRow reg;
  reg.Id = "012345-1";
  reg.Identification = "Registrador";
  SetupVexorUnitRow hx = reg;
  hx.Id = "012346";
  hx.UnitType = 4;
  s.VexorUnitRows = {reg, hx};
  SetupMeterUnitRow pcd;
  pcd.UnitType = 60;
  pcd.Id = "123456";
  pcd.Identification = "PCD";
  SetupMeterUnitRow idm = pcd;
  idm.UnitType = 61;
  idm.Id = "12345678";
  idm.Identification = "IDM longo";
  SetupMeterUnitRow e34;
  e34.UnitType = 90;
  e34.Id = "00004567";
  e34.Identification = "E34A";
  SetupMeterUnitRow gone = e34;
  gone.Id = "00009999";
  gone.Removed = true;
  s.MeterUnitRows = {pcd, idm, e34, gone};
  const std::pair<const char*, const char*> cases[] = {
      {"Vexor-012345-1", "Registrador"}, {"Vexor-012346", ""},  {"ABB-IDM96-123456", ""},
      {"ABB-IDM96-12345678", "IDM longo"}, {"Landis+Gyr-E34A-00004567", "E34A"},
      {"Landis+Gyr-E34A-0000456", ""},   {"Landis+Gyr-E34A-00009999", ""},
      {"Kron-MultK-00004567", ""},       {"Outro-00004567", ""},
  };
  for (const auto& [key, name] : cases) EXPECT_EQ(UnitIdentificationByKey(s, key), name) << key;
}

TEST(SetupUnitOps, PropagateRenamesTheFacilityNameOnlyWhereItWasTheUnits) {
  SetupUnitsState s;
  SetupMeterUnitRow m;
  m.UnitType = 32;
  m.Id = "00000007";
  s.MeterUnitRows = {m};
  s.CurrentMeterUnitRow = 0;
  SetupFacilityRow same, own, other;
  same.Members = {{".0001", "Kron-MultK-00000007", "Velho", "Velho", 0, 2}};
  own.Members = {{".0001", "Kron-MultK-00000007", "Velho", "Loja 3", 0, 2}};
  other.Members = {{".0001", "Kron-MultK-00000008", "Velho", "Velho", 0, 2}};
  s.Facilities = {same, own, other};
  const std::vector<PropagatedMember> changed = MeterIdentificationPropagate(s, "Novo");
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(s.Facilities[0].Members[0].ShownName, "Novo");
  EXPECT_EQ(s.Facilities[0].Members[0].UnitName, "Novo");
  EXPECT_EQ(s.Facilities[1].Members[0].ShownName, "Loja 3");
  EXPECT_EQ(s.Facilities[1].Members[0].UnitName, "Novo");
  EXPECT_EQ(s.Facilities[2].Members[0].UnitName, "Velho");
  s.MeterUnitRows[0].UnitType = 50;  // not a member type
  EXPECT_TRUE(MeterIdentificationPropagate(s, "Outro").empty());
}

TEST(SetupUnitOps, ARegistrarsNewNameReachesItsFacilitiesAsAMetersDoes) {
  SetupUnitsState s;
  SetupVexorUnitRow r;
  r.UnitType = 0;
  r.Id = "004201-2";
  s.VexorUnitRows = {r};
  s.CurrentVexorUnitRow = 0;
  SetupFacilityRow same, own, other;
  same.Members = {{".0001", "Vexor-004201-2", "Unidade 004201-2", "Unidade 004201-2", 0, 2}};
  own.Members = {{".0001", "Vexor-004201-2", "Unidade 004201-2", "Gama", 0, 2}};
  other.Members = {{".0001", "Vexor-004201-1", "Unidade 004201-1", "Unidade 004201-1", 0, 2}};
  s.Facilities = {same, own, other};
  const std::vector<PropagatedMember> changed = RegistrarIdentificationPropagate(s, "Loja Gama");
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(s.Facilities[0].Members[0].ShownName, "Loja Gama");
  EXPECT_EQ(s.Facilities[0].Members[0].UnitName, "Loja Gama");
  EXPECT_EQ(s.Facilities[1].Members[0].ShownName, "Gama");
  EXPECT_EQ(s.Facilities[1].Members[0].UnitName, "Loja Gama");
  EXPECT_EQ(s.Facilities[2].Members[0].UnitName, "Unidade 004201-1");
  s.VexorUnitRows[0].UnitType = 4;  // not a registrar a facility can hold
  EXPECT_TRUE(RegistrarIdentificationPropagate(s, "Outro").empty());
}

}  // namespace
}  // namespace vexor
