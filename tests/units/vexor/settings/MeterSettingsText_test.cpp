/*
 * Pins the text form of a meter settings record: which elements are written at each of the three
 * resolutions, how leniently stored text is read back, and how strictly text from outside is
 * checked. Most tests build a record, write it or read a short text into it, and compare fields or
 * the exact string. The record's date, or an explicit resolution that overrides it, decides which
 * fields are written, so tests set one of them first. The last tests cover saving checks and
 * pasting groups of fields by bit mask.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/DaySerial.h"
#include "common/TaggedTexts.h"
#include "units/vexor/settings/record/MeterSettingsRecord.h"
#include "units/vexor/settings/record/MeterSettingsText.h"

namespace vexor {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

std::string Join(const Pairs& pairs) {
  std::string out;
  for (const auto& [tag, value] : pairs) out += "<" + tag + ">" + value + "</" + tag + ">";
  return out;
}

// Counts UTF-8 characters, not bytes, because the length limit is in characters. Continuation
// bytes have the form 10xxxxxx and are skipped: for "ç" (C3 A7), C3 & C0 is C0 and counts, A7 & C0
// is 80 and does not, giving 1.
std::size_t Chars(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Counts closing tags, one for each element. The slash in tags such as "R$/MWh" does not disturb
// the count, since it never follows "<" directly.
int CountElements(const std::string& text) {
  int n = 0;
  for (std::size_t at = text.find("</"); at != std::string::npos; at = text.find("</", at + 2)) ++n;
  return n;
}

// The boundaries are tested from both sides: one minute before 15 September 2010 still gives 1,
// the day itself gives 2, and 1 January 2015 starts 3. A nonzero normative value wins over the
// date, so a 2020 record set to 1 stays at 1; zero means the date decides.
TEST(MeterSettingsRecord, EffectiveResolutionByDateUnlessExplicit) {
  struct Case {
    double validFrom;
    int normative;
    int expected;
  } cases[] = {
      {DateTimeSerial(2010, 9, 14, 23, 59, 0), 0, 1},
      {DateSerial(2010, 9, 15), 0, 2},
      {DateTimeSerial(2014, 12, 31, 23, 59, 59), 0, 2},
      {DateSerial(2015, 1, 1), 0, 3},
      {DateSerial(2020, 1, 1), 1, 1},
      {DateSerial(2001, 1, 1), 3, 3},
      {DateSerial(2001, 1, 1), 2, 2},
  };
  for (const Case& c : cases) {
    MeterSettingsRecord r;
    r.ValidFrom = c.validFrom;
    r.NormativeResolution = c.normative;
    EXPECT_EQ(EffectiveResolution(r), c.expected) << FormatYmdHms(c.validFrom) << " " << c.normative;
  }
}

// The list is deliberately out of date order, so the answer is the index of the latest start not
// after the asked moment, not the first match. A start counts from its own instant: 1 June gives
// index 0, one second earlier gives 1. The entry at -1 precedes every asked date, yet 10 February
// finds no record, so deleted entries must be skipped rather than treated as very old ones.
TEST(MeterSettingsRecord, RecordInForceFromItsDateToTheNext) {
  std::vector<MeterSettingsRecord> list(3);
  list[0].ValidFrom = DateSerial(2021, 6, 1);
  list[1].ValidFrom = DateSerial(2021, 3, 1);
  list[2].ValidFrom = -1;  // deleted in the editor
  EXPECT_EQ(RecordInForce(list, DateSerial(2021, 5, 20)), 1u);
  EXPECT_EQ(RecordInForce(list, DateSerial(2021, 6, 1)), 0u);
  EXPECT_EQ(RecordInForce(list, DateTimeSerial(2021, 5, 31, 23, 59, 59)), 1u);
  EXPECT_FALSE(RecordInForce(list, DateSerial(2021, 2, 10)));
}

TEST(MeterSettingsRecord, CopyOwnsItsTexts) {
  MeterSettingsRecord a = NewMeterSettingsRecord(DateSerial(2020, 1, 1));
  a.ExtraItemText[2][1] = "taxa";
  MeterSettingsRecord b = a;
  // Appending in place and assigning anew are both tried on the copy; either would show in the
  // original if the two shared their texts.
  b.ExtraItemText[2][1] += "s";
  b.Description = "outra";
  EXPECT_EQ(a.ExtraItemText[2][1], "taxa");
  EXPECT_EQ(a.Description, "ao início da medição");
}

// The first record of a meter, as the element lists give it, valid from 2020.
TEST(MeterSettingsText, FirstRecordHasTheListedElementsInOrder) {
  Pairs expected = {{"Descrição", "ao início da medição"},
                    {"Código da unidade consumidora", ""},
                    {"Fabricante", ""},
                    {"Número de série", ""},
                    {"K", "105"},
                    {"Perdas de transformação %", "0"},
                    {"Posto horário do medidor P", "True"},
                    {"Início posto horário P", "00:00:00"},
                    {"Posto horário do medidor FPC", "True"},
                    {"Início posto horário FPC", "00:00:00"},
                    {"Intervalo reativo do medidor", "True"},
                    {"Início intervalo reativo", "00:00:00"},
                    {"Feriado do medidor", "False"},
                    {"Período sazonal", "0"},
                    {"Resolução normativa", "0"},
                    {"Tarifa", "1"},
                    {"Período de teste", "False"},
                    {"Demanda P", "0"},
                    {"Demanda FP", "0"},
                    {"EST R$/MWh 1", "0"},
                    {"EST limite 1", "0"},
                    {"EST R$/MWh 2", "0"},
                    {"EST limite 2", "0"},
                    {"EST faturamento mínimo", "0"},
                    {"ACL demanda P", "0"},
                    {"ACL demanda FP", "0"},
                    {"ACL MWm", "0"},
                    {"ACL R$/MWh", "0"},
                    {"ACL desconto na TUSD %", "0"},
                    {"ACL fator de perdas %", "0"},
                    {"ACL PROINFA MWh", "0"},
                    {"ACL flexibilidade mínima", "0"},
                    {"ACL flexibilidade máxima", "0"},
                    {"Concessionária", ""},
                    {"Grupo tarifário", "4"},
                    {"Azul R$/kW P", "0"},
                    {"Azul R$/kW FP", "0"},
                    {"Azul R$/MWh TUSD - P", "0"},
                    {"Azul R$/MWh TUSD - FP", "0"},
                    {"Azul R$/MWh TE - P", "0"},
                    {"Azul R$/MWh TE - FP", "0"},
                    {"Verde R$/kW", "0"},
                    {"Verde R$/MWh TUSD - P", "0"},
                    {"Verde R$/MWh TUSD - FP", "0"},
                    {"Verde R$/MWh TE - P", "0"},
                    {"Verde R$/MWh TE - FP", "0"},
                    {"Convencional R$/kW", "0"},
                    {"Convencional R$/MWh TUSD", "0"},
                    {"Convencional R$/MWh TE", "0"},
                    {"B1 TE R$/MWh", "0"},
                    {"Bandeira", "0"},
                    {"BAM R$/MWh", "0"},
                    {"BVM R$/MWh", "0"},
                    {"ACL Azul TUSD R$/kW P", "0"},
                    {"ACL Azul TUSD R$/kW FP", "0"},
                    {"ACL Azul TUSD R$/MWh P", "0"},
                    {"ACL Azul TUSD R$/MWh FP", "0"},
                    {"ACL Verde TUSD R$/kW", "0"},
                    {"ACL Verde TUSD R$/MWh P", "0"},
                    {"ACL Verde TUSD R$/MWh FP", "0"},
                    {"PIS %", "0"},
                    {"COFINS %", "0"},
                    {"ICMS %", "0"},
                    {"Incidir ICMS sobre a demanda", "0"},
                    {"EAEEE R$/MWh", "0"},
                    {"ECE R$/MWh", "0"},
                    {"ACL PIS %", "0"},
                    {"ACL COFINS %", "0"},
                    {"ACL encargo de conexão R$", "0"},
                    {"ACL contribuição CCEE R$", "0"},
                    {"ACL incidir ICMS sobre o preço efetivo (DEVEC)", "True"},
                    {"ACL incidir tributos sobre o desconto da TUSD", "True"},
                    {"COSIP R$", "0"},
                    {"Multa", ""},
                    {"Multa R$", "0"},
                    {"Desconto", ""},
                    {"Desconto R$", "0"}};
  // Each of the six words yields two numbered items, and each item a text element followed by its
  // amount: 6 * 2 * 2 = 24 elements. The nesting follows the order of the writer, which the string
  // comparison below depends on.
  for (const char* word : {"Azul", "Verde", "Convencional", "EST", "ACL Azul", "ACL Verde"}) {
    for (const char* n : {"1", "2"}) {
      const std::string tag = std::string(word) + " parcela adicional " + n;
      expected.push_back({tag, ""});
      expected.push_back({tag + " R$", "0"});
    }
  }
  for (const char* day :
       {"segunda-feira", "terça-feira", "quarta-feira", "quinta-feira", "sexta-feira", "sábado", "domingo", "feriado"})
    expected.push_back({std::string("Meta ") + day, "0"});
  expected.insert(expected.end(), {{"Exibição de faturas", "103"},
                                   {"Mesclar postos horários FPI e FPC", "False"},
                                   {"Mesclar tarifas TUSD e TE", "False"},
                                   {"Embutir bandeira tarifária na TE", "False"},
                                   {"Embutir tributos nas tarifas", "False"}});
  // 77 listed elements, 24 for the additional items, 8 daily goals and 5 display settings make
  // 114. Checking the list first separates a mistake in the expectation from one in the writer.
  ASSERT_EQ(expected.size(), 114u);

  // The date and time passed here appear nowhere in the expected text: the writer does not emit
  // the start of validity, so whoever stores the text must keep that date separately.
  const auto text = SettingsRecordToText(NewMeterSettingsRecord(DateTimeSerial(2020, 3, 2, 14, 30, 0)));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, Join(expected));
}

TEST(MeterSettingsText, ElementCountsAndTariffBlocksByResolution) {
  EXPECT_EQ(SettingsElementCount(1), 113u);
  EXPECT_EQ(SettingsElementCount(2), 114u);
  EXPECT_EQ(SettingsElementCount(3), 114u);
  // With no explicit resolution, the 2009 date selects 1; further down only the normative value
  // changes, so the differences in the text come from the resolution alone.
  MeterSettingsRecord r = NewMeterSettingsRecord(DateSerial(2009, 1, 1));
  const std::string res1 = *SettingsRecordToText(r);
  EXPECT_EQ(CountElements(res1), 113);
  // Asserting two neighbouring elements in one string pins both the presence of the single energy
  // price and its position; an element slipped in between would break the match.
  EXPECT_NE(res1.find("<Convencional R$/MWh>0</Convencional R$/MWh><B1 TE R$/MWh>"), std::string::npos);
  EXPECT_NE(res1.find("<ACL Azul TUSD R$/kW P>0</ACL Azul TUSD R$/kW P><ACL Azul TUSD R$/kW P sem desconto>"),
            std::string::npos);
  EXPECT_EQ(res1.find("TUSD - P"), std::string::npos);
  EXPECT_EQ(res1.find("<Bandeira>"), std::string::npos);
  r.NormativeResolution = 2;
  const std::string res2 = *SettingsRecordToText(r);
  EXPECT_EQ(CountElements(res2), 114);
  // At resolution 2 the conventional price is split into TUSD and TE parts, while the flag element
  // is still absent; it first appears at 3.
  EXPECT_NE(res2.find("<Convencional R$/MWh TE>0</Convencional R$/MWh TE><B1 TE R$/MWh>0</B1 TE R$/MWh>"
                      "<ACL Azul TUSD R$/kW P>"),
            std::string::npos);
  EXPECT_NE(res2.find("sem desconto"), std::string::npos);
  EXPECT_EQ(res2.find("<Bandeira>"), std::string::npos);
}

// Amounts carry at most 15 significant digits, so a third becomes fifteen 3s. Very large and very
// small values switch to an exponent with a sign and at least two digits, and negative zero loses
// its minus. The decimal mark is a point, whatever the reader below also accepts.
TEST(MeterSettingsText, NumbersAreWrittenPlainWithoutBlank) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{105, "105"},       {0.65, "0.65"},
               {-12.5, "-12.5"},   {1e16, "1E+16"},
               {0.00005, "5E-05"}, {123456.789, "123456.789"},
               {-0.0, "0"},        {1.0 / 3, "0.333333333333333"}};
  for (const Case& c : cases) {
    MeterSettingsRecord r;
    r.ExtraItemAmount[0][0] = c.value;
    const auto text = SettingsRecordToText(r);
    ASSERT_TRUE(text);
    const std::string element =
        std::string("<Azul parcela adicional 1 R$>") + c.text + "</Azul parcela adicional 1 R$>";
    EXPECT_NE(text->find(element), std::string::npos) << c.text;
  }
}

TEST(MeterSettingsText, WriterRefusesAnglesNonFiniteAndOverlongTexts) {
  MeterSettingsRecord r = NewMeterSettingsRecord(DateSerial(2020, 1, 1));
  r.Description = "<K>1</K>";
  EXPECT_FALSE(SettingsRecordToText(r));
  r.Description = "ok";
  // Index [5][1] is the last additional item, so the refusal of angle brackets is shown to reach
  // beyond the description.
  r.ExtraItemText[5][1] = "a > b";
  EXPECT_FALSE(SettingsRecordToText(r));
  r.ExtraItemText[5][1].clear();
  r.PulseConstant = INFINITY;
  EXPECT_FALSE(SettingsRecordToText(r));
  r.PulseConstant = 105;
  r.Description.clear();
  // The description is emptied first, so the difference is exactly the number of characters it may
  // take. Filling it gives a text of 9999 characters, which is still accepted; one more makes the
  // writer return nothing.
  const std::size_t room = kSettingsTextMaxChars - Chars(*SettingsRecordToText(r));
  r.Description = std::string(room, 'x');
  ASSERT_TRUE(SettingsRecordToText(r));
  EXPECT_EQ(Chars(*SettingsRecordToText(r)), 9999u);
  r.Description += "x";
  EXPECT_FALSE(SettingsRecordToText(r)) << "refused, not cut";
  r.Description.clear();
  // The same number of characters now takes twice the bytes in this field and must still fit,
  // which fails if the limit is applied to bytes.
  for (std::size_t i = 0; i < room; ++i) r.Description += "\xC3\xA7";  // two bytes, one character
  EXPECT_TRUE(SettingsRecordToText(r));
}

// The lenient reader never reports a problem; it bends the value instead, and not the same way for
// each field. Tariff 9 is held at 5, but seasonal period 3 and flag 3 fall to 0. Halves round to
// the even neighbour, so 2.5 gives 2 and 3.5 gives 4. A minus is dropped, turning -3 into 3. A
// number too large for the integer, a word, or a missing element gives 0.
TEST(MeterSettingsText, ReaderLimitsIntegersToTheirLists) {
  struct Case {
    const char* text;
    std::int32_t MeterSettingsRecord::*field;
    std::int32_t expected;
  } cases[] = {
      {"<Período sazonal>3</Período sazonal>", &MeterSettingsRecord::SeasonalPeriod, 0},
      {"<Período sazonal>2</Período sazonal>", &MeterSettingsRecord::SeasonalPeriod, 2},
      {"<Resolução normativa>4</Resolução normativa>", &MeterSettingsRecord::NormativeResolution, 0},
      {"<Tarifa>9</Tarifa>", &MeterSettingsRecord::Tariff, 5},
      {"<Tarifa>2.5</Tarifa>", &MeterSettingsRecord::Tariff, 2},
      {"<Tarifa>3.5</Tarifa>", &MeterSettingsRecord::Tariff, 4},
      {"<Tarifa>-3</Tarifa>", &MeterSettingsRecord::Tariff, 3},
      {"<Grupo tarifário>12</Grupo tarifário>", &MeterSettingsRecord::TariffGroup, 9},
      {"<Bandeira>3</Bandeira>", &MeterSettingsRecord::TariffFlag, 0},
      {"<Bandeira>-1</Bandeira>", &MeterSettingsRecord::TariffFlag, 1},
      {"<Incidir ICMS sobre a demanda>4</Incidir ICMS sobre a demanda>", &MeterSettingsRecord::IcmsOnDemandMode, 0},
      {"<Exibição de faturas>255</Exibição de faturas>", &MeterSettingsRecord::InvoiceDisplay, 127},
      {"<Exibição de faturas>99999999999</Exibição de faturas>", &MeterSettingsRecord::InvoiceDisplay, 0},
      {"<Tarifa>x</Tarifa>", &MeterSettingsRecord::Tariff, 0},
      {"", &MeterSettingsRecord::InvoiceDisplay, 0},
  };
  for (const Case& c : cases) {
    MeterSettingsRecord r = NewMeterSettingsRecord(DateSerial(2020, 1, 1));
    // The record starts with the first-record values, so the expected zeros prove that reading
    // overwrites them even when the element is absent.
    SettingsRecordFromText(r, c.text);
    EXPECT_EQ(r.*c.field, c.expected) << c.text;
  }
}

TEST(MeterSettingsText, ReaderDefaultsMinusAndExactTags) {
  MeterSettingsRecord r = NewMeterSettingsRecord(DateSerial(2020, 1, 1));
  SettingsRecordFromText(r,
                         "<Data>2021.03.05 14:20</Data><ACL PIS %>7</ACL PIS %><Perdas de transformação %>-5"
                         "</Perdas de transformação %><EST parcela adicional 2 R$>-12.5</EST parcela adicional 2 R$>"
                         "<Verde parcela adicional 1 R$>-0.25</Verde parcela adicional 1 R$><K>1,5</K>"
                         "<ACL MWm>5E-05</ACL MWm><ACL R$/MWh>-2E-3</ACL R$/MWh>"
                         "<Descrição>  reajuste  </Descrição><Feriado do medidor> TRUE </Feriado do medidor>"
                         "<Início posto horário FPC>23:30:00</Início posto horário FPC>"
                         "<Início intervalo reativo>25:00:00</Início intervalo reativo>");
  EXPECT_EQ(r.ValidFrom, DateTimeSerial(2021, 3, 5, 14, 20, 0));
  EXPECT_EQ(r.PisPercent, 0) << "the tag of \"PIS %\" is not found inside \"ACL PIS %\"";
  EXPECT_EQ(r.AclPisPercent, 7);
  // The minus is dropped here because this field takes no sign; the additional items below keep
  // theirs. The first index follows the words Azul, Verde, Convencional, EST, and the second is
  // the item number less one, so "EST ... 2" lands in [3][1].
  EXPECT_EQ(r.TransformerLossPercent, 5);
  EXPECT_EQ(r.ExtraItemAmount[3][1], -12.5);
  EXPECT_EQ(r.ExtraItemAmount[1][0], -0.25);
  EXPECT_EQ(r.Description, "reajuste");
  EXPECT_TRUE(r.HolidaysFromMeter);
  EXPECT_EQ(r.PulseConstant, 1.5) << "the locale's reader, as stored texts were read";
  EXPECT_EQ(r.AclEnergyMWm, 5e-5) << "the exponent keeps its sign";
  EXPECT_EQ(r.AclEnergyPrice, 2e-3);
  // Absent elements give the reader's defaults, not the first record's.
  EXPECT_DOUBLE_EQ(r.PeakWindowStart, 0.75);
  // These defaults differ from those of a new record, which has the peak window at 00:00, tariff 1
  // and display 103. A missing element here gives 0.75 of a day, which is 18:00, and zeros for the
  // other two.
  EXPECT_TRUE(r.PeakWindowFromMeter);
  EXPECT_DOUBLE_EQ(r.CapacitiveWindowStart, 23.5 / 24);
  // An hour of 25 is no valid time and gives 0, not a wrapped 01:00.
  EXPECT_EQ(r.ReactiveIntervalStart, 0);
  EXPECT_EQ(r.InvoiceDisplay, 0);
  EXPECT_EQ(r.Tariff, 0);
  EXPECT_TRUE(r.AclIcmsOnEffectivePrice);

  const double before = r.ValidFrom;
  // The day-first order cannot be read as a date, so the record keeps the start it had instead of
  // falling to a default.
  SettingsRecordFromText(r, "<Data>05.03.2021 14:20</Data>");
  EXPECT_EQ(r.ValidFrom, before);
}

// The single-tag readers serve as the reference, so no expected values are listed. The texts try
// stray brackets, nested, repeated and unclosed tags, and a tag that is the beginning of another,
// in both orders. A change in how the record reader scans must give the same result on each of
// them.
TEST(MeterSettingsText, ReaderFindsTheElementsTheTagReadersFind) {
  const char* texts[] = {"<a<K>1</K>",
                         "<K><K>2</K>",
                         "</K><K>3</K><K>4</K>",
                         "<K>5",
                         "<K>6</K</K>",
                         "<<K>>7</K>",
                         "<K>8<K>9</K>",
                         "x<Multa>a</Multa><Multa R$>-3</Multa R$>",
                         "<Multa R$>2</Multa R$><Multa>b</Multa>",
                         "<K>1.5</K>>"};
  for (const char* text : texts) {
    MeterSettingsRecord r;
    SettingsRecordFromText(r, text);
    EXPECT_EQ(r.PulseConstant, GetTagDouble(text, "K", true, 0)) << text;
    EXPECT_EQ(r.FineText, GetTagValue(text, "Multa")) << text;
    EXPECT_EQ(r.FineAmount, GetTagDouble(text, "Multa R$", true, 0)) << text;
  }
}

// A record with a distinct value in every field its resolution writes.
MeterSettingsRecord Filled(int resolution) {
  MeterSettingsRecord r;
  // Each date falls inside the period of the wanted resolution, since the normative value is set
  // back to 0 at the end.
  r.ValidFrom = resolution == 1   ? DateSerial(2009, 5, 1)
                : resolution == 2 ? DateSerial(2012, 5, 1)
                                  : DateSerial(2021, 5, 1);
  double v = 0.5;
  int k = 0;
  // The loop fills the fields of all resolutions, not just the chosen one. The round-trip and
  // paste tests need this: a field that should be reset or copied must start out different from
  // its default.
  for (const SettingsField& f : MeterSettingsFields()) {
    ++k;
    switch (f.Kind) {
      case SettingsFieldKind::Text: f.TextRef(r) = "texto " + std::to_string(k) + " ç"; break;
      case SettingsFieldKind::Number:
        // Fields that take a sign get negative values, so a lost minus shows up. Values start at
        // 0.5 and grow by 1.25; the 25th would be 30.5, so from there on unsigned fields are held
        // at 30.
        f.NumberRef(r) = f.Signed() ? -v : std::min(v, 30.0);
        v += 1.25;
        break;
      // The remainder keeps the value within 0 and the last allowed entry; with a last entry of 5,
      // k = 8 gives 2.
      case SettingsFieldKind::Integer: f.IntegerRef(r) = k % (f.Last + 1); break;
      case SettingsFieldKind::Boolean: f.FlagRef(r) = k % 2 == 0; break;
      // Steps of a quarter of an hour stay below 24:00 and are whole seconds, so the written time
      // loses nothing: k = 6 gives 0.0625, or 01:30:00.
      case SettingsFieldKind::Time: f.NumberRef(r) = (k % 96) / 96.0; break;
    }
  }
  // The loop also wrote this field. It must return to 0, or the explicit value would override the
  // date chosen above.
  r.NormativeResolution = 0;
  r.TariffFlag = 2;
  return r;
}

TEST(MeterSettingsText, WriteThenReadGivesTheRecordAtEachResolution) {
  for (int resolution = 1; resolution <= 3; ++resolution) {
    const MeterSettingsRecord source = Filled(resolution);
    ASSERT_EQ(EffectiveResolution(source), resolution);
    const auto text = SettingsRecordToText(source);
    ASSERT_TRUE(text);
    MeterSettingsRecord back;
    // The start of validity is not part of the written text, so it is carried over by hand; the
    // comparison, and the resolution used for the second writing, depend on it.
    back.ValidFrom = source.ValidFrom;
    SettingsRecordFromText(back, *text);
    // Fields of other resolutions are not written: they come back as defaults.
    MeterSettingsRecord expected = source;
    for (const SettingsField& f : MeterSettingsFields()) {
      if (f.WrittenAt(resolution)) continue;
      if (f.Kind == SettingsFieldKind::Number) f.NumberRef(expected) = 0;
      if (f.Kind == SettingsFieldKind::Integer) f.IntegerRef(expected) = 0;
    }
    EXPECT_TRUE(back == expected) << resolution;
    // Writing the record that was read back must reproduce the text exactly, so repeated loading
    // and saving does not alter it.
    EXPECT_EQ(SettingsRecordToText(back), text);
  }
}

// The digits have the same bytes in UTF-8 and Windows-1252, while the second text has accented
// letters that take two bytes in one and a single byte in the other. Only the second case
// therefore detects a checksum taken over the UTF-8 bytes.
TEST(MeterSettingsText, ChecksumOverWindows1252Bytes) {
  EXPECT_EQ(SettingsTextChecksum("123456789"), 14155);
  EXPECT_EQ(SettingsTextChecksum("<Descrição>ao início da medição</Descrição>"), 31824);
}

// Unlike the lenient reader, this check refuses what it would have to bend: a comma as decimal
// mark, a fraction for an integer, a sign where none is allowed, an element given twice. Unknown
// elements and an empty text pass. Tax percentages are also summed: 30 + 30 + 40 reaches 100 and
// is refused under the last tag of the group. The reported tag is empty when the fault belongs to
// no element, as with loose text between elements or a text over the length limit.
TEST(MeterSettingsText, StrictCheckOfOutsideTexts) {
  const std::string good = *SettingsRecordToText(NewMeterSettingsRecord(DateSerial(2020, 1, 1)));
  struct Case {
    std::string text;
    bool accepted;
    const char* tag;
  } cases[] = {
      {good, true, ""},
      {"<Data>2020.03.02 14:30</Data>" + good, true, ""},
      {"", true, ""},
      {"<Desconhecido>qualquer coisa</Desconhecido><K>0.105</K>", true, ""},
      {"<Tarifa>5</Tarifa><Exibição de faturas>127</Exibição de faturas>", true, ""},
      {"<Azul parcela adicional 1 R$>-1E+12</Azul parcela adicional 1 R$>", true, ""},
      {"<K>1E+16</K>", false, "K"},
      {"<K>1E+400</K>", false, "K"},
      {"<K>-1</K>", false, "K"},
      {"<K>1,5</K>", false, "K"},
      {"<K>.</K>", false, "K"},
      {"<K></K>", false, "K"},
      {"<PIS %>101</PIS %>", false, "PIS %"},
      {"<PIS %>30</PIS %><COFINS %>30</COFINS %><ICMS %>40</ICMS %>", false, "ICMS %"},
      {"<ACL PIS %>50</ACL PIS %><ACL COFINS %>50</ACL COFINS %>", false, "ACL COFINS %"},
      {"<Tarifa>6</Tarifa>", false, "Tarifa"},
      {"<Exibição de faturas>255</Exibição de faturas>", false, "Exibição de faturas"},
      {"<Tarifa>2.5</Tarifa>", false, "Tarifa"},
      {"<Bandeira>-1</Bandeira>", false, "Bandeira"},
      {"<Feriado do medidor>sim</Feriado do medidor>", false, "Feriado do medidor"},
      {"<Início posto horário P>24:00:00</Início posto horário P>", false, "Início posto horário P"},
      {"<Data>2021.02.30 00:00</Data>", false, "Data"},
      {"<Descrição>a</Descrição><Descrição>b</Descrição>", false, "Descrição"},
      {"<Descrição>a > b</Descrição>", false, "Descrição"},
      {"<Descrição>x<K>1</K></Descrição>", false, "Descrição"},
      {"<K>105</K> <Tarifa>1</Tarifa>", false, ""},
      {"<K>105</K>", true, ""},
      {"<K>105</k>", false, "K"},
      {"<K>105", false, "K"},
      {"texto<K>105</K>", false, ""},
      {"<Multa>" + std::string(9990, 'm') + "</Multa>", false, ""},
  };
  for (const Case& c : cases) {
    MeterSettingsRecord r = NewMeterSettingsRecord(DateSerial(2019, 1, 1));
    // A marker outside the tested elements, so that a reader which resets fields before finding
    // the fault is caught by the comparison below.
    r.Utility = "marcador";
    const MeterSettingsRecord before = r;
    const auto fault = ReadCheckedSettingsText(c.text, r);
    // The result holds a fault only on refusal; an empty result means the text was accepted and
    // read into the record.
    EXPECT_EQ(!fault, c.accepted) << c.text.substr(0, 80);
    if (fault) {
      EXPECT_EQ(fault->Tag, c.tag) << c.text.substr(0, 80);
      EXPECT_TRUE(r == before) << "a refused text changes nothing";
    }
  }
  MeterSettingsRecord r;
  ASSERT_FALSE(ReadCheckedSettingsText("<Data>2020.03.02 14:30</Data><K>0.105</K><Tarifa>4</Tarifa>", r));
  EXPECT_EQ(r.ValidFrom, DateTimeSerial(2020, 3, 2, 14, 30, 0));
  EXPECT_EQ(r.PulseConstant, 0.105);
  EXPECT_EQ(r.Tariff, 4);
}

// With false, only fields written at the record's resolution are checked; with true, the others
// are checked too. Each bad value is put right before the next is set, because the check returns a
// single fault and its tag must name the field under test.
TEST(MeterSettingsText, SavedRecordsAreCheckedOnTheFieldsTheyWrite) {
  MeterSettingsRecord r = NewMeterSettingsRecord(DateSerial(2020, 1, 1));
  EXPECT_FALSE(CheckSettingsRecord(r, false));
  r.BlueEnergyPricePU = 1e300;  // not written at resolution 3
  EXPECT_FALSE(CheckSettingsRecord(r, false));
  ASSERT_TRUE(CheckSettingsRecord(r, true));
  EXPECT_EQ(CheckSettingsRecord(r, true)->Tag, "Azul R$/MWh PU");
  r.BlueEnergyPricePU = 0;
  r.TransformerLossPercent = -5;
  ASSERT_TRUE(CheckSettingsRecord(r, false));
  EXPECT_EQ(CheckSettingsRecord(r, false)->Tag, "Perdas de transformação %");
  r.TransformerLossPercent = 5;
  r.TariffFlag = -1;
  ASSERT_TRUE(CheckSettingsRecord(r, false));
  EXPECT_EQ(CheckSettingsRecord(r, false)->Tag, "Bandeira");
  r.TariffFlag = 1;
  // Goals run from Monday at 0 to Sunday at 6, with holidays at 7, in the order in which their
  // elements are written.
  r.ConsumptionGoal[6] = NAN;
  ASSERT_TRUE(CheckSettingsRecord(r, false));
  EXPECT_EQ(CheckSettingsRecord(r, false)->Tag, "Meta domingo");
}

// Each bit of the mask stands for one group of fields; bit 0 carries the start of validity and
// nothing else.
TEST(MeterSettingsRecord, PasteGroupsCopyOnlyTheirFields) {
  MeterSettingsRecord source = Filled(3);
  source.ValidFrom = DateSerial(2022, 2, 2);
  MeterSettingsRecord target = NewMeterSettingsRecord(DateSerial(2009, 1, 1));
  MeterSettingsRecord onlyDate = target;
  ApplyPasteGroups(1, source, onlyDate);
  MeterSettingsRecord expected = target;
  expected.ValidFrom = source.ValidFrom;
  EXPECT_TRUE(onlyDate == expected);

  MeterSettingsRecord none = target;
  // Bit 19 is the first one past the nineteen groups. A mask of -1 has every bit set, yet it must
  // also copy nothing rather than count as all groups.
  ApplyPasteGroups(1 << 19, source, none);
  EXPECT_TRUE(none == target);
  ApplyPasteGroups(-1, source, none);
  EXPECT_TRUE(none == target);

  MeterSettingsRecord all = target;
  // (1 << 19) - 1 sets bits 0 to 18. Source and target differ in resolution and values, so a field
  // that belongs to no group would remain different and fail the comparison.
  ApplyPasteGroups((1 << 19) - 1, source, all);
  EXPECT_TRUE(all == source) << "the nineteen groups cover every field";
}

// Copied settings travel as text, and a text written at resolution 3 has no elements for the
// undivided energy prices. Reading it leaves them at 0 in the buffer, and pasting the group copies
// those zeros over the target's own prices. Mask 512 is bit 9, the group of the utility and its
// tariffs.
TEST(MeterSettingsRecord, PastingResolution3TextIntoResolution1RecordZeroesSeasonalPrices) {
  MeterSettingsRecord copied = Filled(3);
  MeterSettingsRecord buffer;
  SettingsRecordFromText(buffer, *SettingsRecordToText(copied));
  MeterSettingsRecord target = Filled(1);
  target.NormativeResolution = 1;
  // Without a nonzero price beforehand, the zero expected after pasting would prove nothing.
  ASSERT_NE(target.BlueEnergyPricePU, 0);
  ApplyPasteGroups(512, buffer, target);
  EXPECT_EQ(target.BlueEnergyPricePU, 0);
  EXPECT_EQ(target.ConventionalEnergyPrice, 0);
  EXPECT_EQ(target.BlueTusdPriceP, copied.BlueTusdPriceP);
  EXPECT_EQ(target.ConventionalTePrice, copied.ConventionalTePrice);
  EXPECT_EQ(target.Utility, copied.Utility);
}

}  // namespace
}  // namespace vexor
