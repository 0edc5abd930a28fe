// Constant tables of the maker's registrars and of the virtual unit: graph
// catalogue and vars maps.
#include "units/vexor/modUnit_Vexor.h"

#include <initializer_list>
#include <string>

namespace vexor {

namespace {

// Rows are kept flat and in display order: nesting exists only as the level stored in each row, so
// the order of the calls is the shape of the menu. A row's third value is either a graph code or
// one of the submenu and separator marks.
class MenuBuilder {
 public:
  std::vector<GraphsMenuRow> rows;

  // Symbol, the middle dot and the name: the header of a top-level group.
  void Header(const char* symbol, const char* name) {
    rows.push_back({0, std::string(symbol) + "\u00B7" + name, kGraphsMenuSubmenu});
  }
  void Submenu(std::int32_t level, const char* caption) { rows.push_back({level, caption, kGraphsMenuSubmenu}); }
  void Separator(std::int32_t level) { rows.push_back({level, "", kGraphsMenuSeparator}); }
  // Consecutive codes from firstCode; returns where the run starts, so the
  // monthly variant can repeat its captions.
  std::size_t Entries(std::int32_t level, std::int32_t firstCode, std::initializer_list<const char*> captions) {
    // Taken before the first push, so it is the index of the first caption added. An index stays
    // valid when the vector grows, which an iterator or pointer would not.
    const std::size_t at = rows.size();
    std::int32_t code = firstCode;
    // Codes follow the order of the captions: firstCode 25 with five captions gives 25 to 29.
    // Inserting a caption in the middle shifts the codes of those after it.
    for (const char* c : captions) rows.push_back({level, c, code++});
    return at;
  }
  // The monthly entries (code + 100) of a run of daily ones.
  void Monthly(std::size_t run, std::size_t count) {
    // The caller must pass a count no larger than the run that starts there, since the rows are
    // indexed directly.
    for (std::size_t i = 0; i < count; ++i) {
      // The reference is taken afresh on each pass because the push below may move the vector's
      // storage. The new row is complete before that happens, so reading the caption and code
      // through it is still valid.
      const GraphsMenuRow& daily = rows[run + i];
      rows.push_back({2, daily.Caption, daily.Code + 100});
    }
  }
};

// The highest daily code is 76 and the lowest monthly one 125, so adding 100 never meets a daily
// code. Runs with a monthly variant have their start kept in a or b until Monthly has copied them.
std::vector<GraphsMenuRow> BuildGraphsMenuTable() {
  MenuBuilder m;
  m.Header("P   ", " Demanda Ativa");
  m.Entries(1, 1,
            {"Demanda Ativa", "Demanda Ativa e Fator de Potência", "Demanda Ativa e Fator de Potência Horário",
             "Demanda Ativa e Fatores de Potência", "Demanda Ativa e Demanda Contratada"});
  m.Separator(1);
  // The header, five entries and a separator fill rows 0 to 6, so a becomes 7 and the run covers
  // rows 7 to 11.
  std::size_t a = m.Entries(1, 25,
                            {"Demanda Ativa Máxima - P", "Demanda Ativa Máxima - FPI", "Demanda Ativa Máxima - FPC",
                             "Demanda Ativa Máxima - FP", "Demanda Ativa Máxima - Geral"});
  m.Separator(1);
  m.Submenu(1, "Mensal");
  // Copies codes 25 to 29 as 125 to 129, at level 2 under the level 1 submenu just added.
  m.Monthly(a, 5);

  m.Header("Ep ", " Consumo");
  // The variable can be reused here because the monthly rows of the earlier run have already been
  // appended.
  a = m.Entries(1, 60, {"Consumo - P", "Consumo - FPI", "Consumo - FPC", "Consumo - FP", "Consumo - Total"});
  m.Separator(1);
  std::size_t b = m.Entries(1, 65,
                            {"Consumo Acumulado - P", "Consumo Acumulado - FPI", "Consumo Acumulado - FPC",
                             "Consumo Acumulado - FP", "Consumo Acumulado - Total"});
  m.Separator(1);
  m.Submenu(1, "Mensal");
  m.Monthly(a, 5);
  m.Separator(2);
  // The second run becomes 165 to 169, set apart from 160 to 164 by a separator of the inner
  // level.
  m.Monthly(b, 5);
  // A level 0 separator stands between top-level groups, not inside the group above it.
  m.Separator(0);

  m.Header("FP ", " Fator de Potência");
  m.Entries(1, 14, {"Fator de Potência", "Fator de Potência Horário", "Fatores de Potência"});
  m.Separator(1);
  a = m.Entries(1, 40,
                {"Fator de Potência Mínimo - P", "Fator de Potência Mínimo - FPI", "Fator de Potência Mínimo - FPC",
                 "Fator de Potência Mínimo - FP", "Fator de Potência Mínimo - Geral"});
  m.Separator(1);
  b = m.Entries(1, 45,
                {"Fator de Potência Horário Mínimo - P", "Fator de Potência Horário Mínimo - FPI",
                 "Fator de Potência Horário Mínimo - FPC", "Fator de Potência Horário Mínimo - FP",
                 "Fator de Potência Horário Mínimo - Geral"});
  m.Separator(1);
  m.Submenu(1, "Mensal");
  m.Monthly(a, 5);
  m.Separator(2);
  m.Monthly(b, 5);

  m.Header("C   ", " Correção Capacitiva");
  m.Entries(1, 17,
            {"Correção Capacitiva", "Correção Capacitiva e Fator de Potência",
             "Correção Capacitiva e Fator de Potência Horário", "Correção Capacitiva e Fatores de Potência"});
  m.Separator(1);
  // Codes 21 to 24 follow directly on the 17 to 20 above, so a further caption in the earlier run
  // would collide with this one.
  m.Entries(1, 21,
            {"Correção Capacitiva Horária", "Correção Capacitiva Horária e Fator de Potência",
             "Correção Capacitiva e Fator de Potência Horários", "Correção Capacitiva Horária e Fatores de Potência"});
  m.Separator(1);
  a = m.Entries(
      1, 50,
      {"Correção Capacitiva Máxima - P", "Correção Capacitiva Máxima - FPI", "Correção Capacitiva Máxima - FPC",
       "Correção Capacitiva Máxima - FP", "Correção Capacitiva Máxima - Geral"});
  m.Separator(1);
  b = m.Entries(1, 55,
                {"Correção Capacitiva Horária Máxima - P", "Correção Capacitiva Horária Máxima - FPI",
                 "Correção Capacitiva Horária Máxima - FPC", "Correção Capacitiva Horária Máxima - FP",
                 "Correção Capacitiva Horária Máxima - Geral"});
  m.Separator(1);
  m.Submenu(1, "Mensal");
  m.Monthly(a, 5);
  m.Separator(2);
  m.Monthly(b, 5);

  m.Header("Ex  ", " Energia Reativa Excedente");
  a = m.Entries(1, 70,
                {"Energia Reativa Excedente - P", "Energia Reativa Excedente - FPI", "Energia Reativa Excedente - FPC",
                 "Energia Reativa Excedente - FP", "Energia Reativa Excedente - Total"});
  m.Separator(1);
  m.Submenu(1, "Mensal");
  m.Monthly(a, 5);
  m.Separator(0);

  m.Header("Q   ", " Demanda Reativa");
  m.Entries(1, 6,
            {"Demanda Reativa", "Demanda Reativa e Fator de Potência", "Demanda Reativa e Fator de Potência Horário",
             "Demanda Reativa e Fatores de Potência"});
  m.Separator(1);
  a = m.Entries(1, 30,
                {"Demanda Reativa Máxima - P", "Demanda Reativa Máxima - FPI", "Demanda Reativa Máxima - FPC",
                 "Demanda Reativa Máxima - FP", "Demanda Reativa Máxima - Geral"});
  m.Separator(1);
  m.Submenu(1, "Mensal");
  m.Monthly(a, 5);

  m.Header("S    ", " Demanda Aparente");
  m.Entries(1, 10,
            {"Demanda Aparente", "Demanda Aparente e Fator de Potência", "Demanda Aparente e Fator de Potência Horário",
             "Demanda Aparente e Fatores de Potência"});
  m.Separator(1);
  a = m.Entries(1, 35,
                {"Demanda Aparente Máxima - P", "Demanda Aparente Máxima - FPI", "Demanda Aparente Máxima - FPC",
                 "Demanda Aparente Máxima - FP", "Demanda Aparente Máxima - Geral"});
  m.Separator(1);
  m.Submenu(1, "Mensal");
  m.Monthly(a, 5);
  m.Separator(0);

  m.Submenu(0, "Contratação ACL");
  // These two codes, 75 and 76, have no monthly entries, so the start of the run is not kept.
  m.Entries(1, 75, {"Consumo + Perdas - PROINFA", "Consumo + Perdas - PROINFA Acumulados"});
  return m.rows;
}

std::vector<std::int32_t> Ids(std::initializer_list<std::int32_t> ids) { return ids; }

// Both ends are included, and a first id above the last adds nothing.
void AppendRange(std::vector<std::int32_t>& list, std::int32_t first, std::int32_t last) {
  for (std::int32_t id = first; id <= last; ++id) list.push_back(id);
}

}  // namespace

std::vector<GraphsMenuRow> GetGraphsMenuTable() {
  // Built once, on the first call; each caller then receives its own copy and may change it
  // without touching the table.
  static const std::vector<GraphsMenuRow> table = BuildGraphsMenuTable();
  return table;
}

const std::vector<std::int32_t>& GetVarsMapCurrent() {
  // Holds 35 positions. After id 1, which has no negative counterpart, the second half repeats the
  // ids of the first with the sign reversed and in the same order. The zeros must stay: the first
  // is position 17, byte offset 136, and removing it would shift every later value.
  static const std::vector<std::int32_t> map =
      Ids({1,  2,  5,  9,   10, 8,    184,  188,  192,  200,  208, 19,  22,  11,  12,  13,  14, 0,
           -2, -5, -9, -10, -8, -184, -188, -192, -200, -208, -19, -22, -11, -12, -13, -14, 0});
  return map;
}

const std::vector<std::int32_t>& GetVarsMapDay() {
  // Holds 22 positions, 176 bytes per record. The order is that of the record, not of the ids, so
  // sorting the list would assign values to the wrong variables.
  static const std::vector<std::int32_t> map =
      Ids({2, 9, 10, 8, 184, 188, 192, 200, 204, 208, 212, 19, 22, 196, 26, 31, 32, 11, 12, 13, 14, 6});
  return map;
}

const std::vector<std::int32_t>& GetVarsMapPeriod() {
  static const std::vector<std::int32_t> map = [] {
    std::vector<std::int32_t> m{2, 3, 4};
    // Adds 146 ids after the first three, so 610 is position 3 (byte offset 24), 755 is position
    // 148, and the closing 14 is position 149, for 150 in all.
    AppendRange(m, 610, 755);
    m.push_back(14);
    return m;
  }();
  return map;
}

const std::vector<std::int32_t>& GetVarsMapAcl() {
  static const std::vector<std::int32_t> map = [] {
    std::vector<std::int32_t> m{2};
    // Gives 25 positions in all: id 2 first, then 901 at position 1 up to 924 at position 24.
    AppendRange(m, 901, 924);
    return m;
  }();
  return map;
}

// The pointer refers to a shared static list that lives until the program ends, so callers must
// not free it, and must test for nullptr before use.
const std::vector<std::int32_t>* VexorVarsMap(std::int32_t varsSet) {
  switch (varsSet) {
    case -1: return &GetVarsMapCurrent();
    case 0: return &GetVarsMapDay();
    case 1:
    case 2:
    case 6: return &GetVarsMapPeriod();
    case 5: return &GetVarsMapAcl();
    default: return nullptr;
  }
}

}  // namespace vexor
