// The unit page of the setup window as data.
#include "setup/SetupUnitPage.h"

#include <cmath>
#include <limits>

#include "common/CoerceTexts.h"
#include "common/DaySerial.h"
#include "common/Intervals.h"
#include "common/LocaleFormat.h"
#include "common/NumberEntry.h"
#include "common/PortNumberText.h"
#include "common/SentenceText.h"
#include "common/TaggedTexts.h"
#include "units/framework/UnitLoadFailures.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/cConnPars.h"

namespace vexor {

namespace {

// Pattern of the meter constants and the per-unit values, as shown and again as normalised when a
// box is left. Up to eight decimals are written and trailing zeros are dropped.
constexpr const char* kConstantPattern = "#,###,##0.########";

// The value's decimal text with the locale's separator, as a box holds it
// before formatting.
std::string Plain(double v) {
  // TagNumberText writes a point as the decimal sign, which is swapped here for the locale's.
  std::string s = TagNumberText(v);
  const std::string_view sep = LocaleDecimalSeparator();
  // The search resumes after the inserted separator. In a locale whose separator is itself a
  // point, resuming at i would find the same character again and never end.
  for (std::size_t i = s.find('.'); i != std::string::npos; i = s.find('.', i + sep.size())) s.replace(i, 1, sep);
  return s;
}

// FormatNumericText takes text as a user would type it, so the value first becomes locale text.
// Pattern "0" shows no decimals, so the text can hold less than the field does; the read-back
// therefore compares texts and leaves an untouched field alone.
std::string N(double v, const char* pattern) { return FormatNumericText(Plain(v), pattern, 0); }

std::string WithoutTags(std::string s) {
  std::erase_if(s, [](char c) { return c == '<' || c == '>'; });
  return s;
}

// Two steps with two spellings of minutes: "nn" in the date pattern, "mm" in the time pattern.
// Seconds are not shown, but they stay in the row while the box is unchanged.
std::string TimeText(double t) { return FormatTimeText(FormatDatePattern(t, "hh:nn:ss"), "hh:mm"); }

// A stored value outside 0 to last selects nothing (-1). Diff::List ignores -1, so such a value
// survives a save unless the user picks an item.
std::int32_t ItemOr(std::int32_t v, std::int32_t last) { return v >= 0 && v <= last ? v : -1; }

// The exponent may be negative: the flow channels of type 4 pass prefix - 1, so prefix 0 gives
// 0.001.
double Pow1000(int n) { return std::pow(1000.0, n); }

// Read-back conversions. A text that cannot be read leaves its field.
void Whole(const std::string& text, std::int32_t& field) {
  // Rounds to the nearest whole number, with halves going to the even one in the default rounding
  // mode (2.5 gives 2).
  const std::optional<double> v = ReadLocaleNumber(text);
  if (!v || !std::isfinite(*v)) return;
  const double r = std::nearbyint(*v);
  // The range is tested before the cast, because converting an out-of-range double to an integer
  // is undefined behaviour.
  if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max()) return;
  field = static_cast<std::int32_t>(r);
}
void Real(const std::string& text, double& field, double factor = 1) {
  // The factor turns the number in the box back into the stored unit; it is applied only to a text
  // that could be read.
  if (const std::optional<double> v = ReadLocaleNumber(text)) field = *v * factor;
}
void Clock(const std::string& text, double& field) {
  // Only the fraction of the day is kept, so a serial ending in .75 gives 18:00 whatever its date.
  // Unlike Whole and Real, a text that cannot be read does not keep the old value: the field
  // becomes 0, midnight.
  const std::optional<double> v = ReadLocaleDate(text);
  field = v ? *v - std::floor(*v) : 0;
}

// What changed on the page since it was shown.
struct Diff {
  // Both members are references, so the two pages must outlive the Diff. They must also be of the
  // same family, since controls are matched by index alone.
  const UnitPage& shown;
  const UnitPage& page;
  // The one-argument forms only ask whether a control changed; the two-argument forms copy the
  // value if it did. at() throws on a bad index, and it runs before the unchecked [] of the
  // copying forms.
  bool Text(int i) const { return page.Text.at(i) != shown.Text.at(i); }
  bool Check(int i) const { return page.Check.at(i) != shown.Check.at(i); }
  // A list that lost its selection does not count as changed, so -1 is not written into a row.
  bool List(int i) const { return page.List.at(i) != shown.List.at(i) && page.List.at(i) >= 0; }
  // As with the lists, -1 is no choice, which also keeps it from being used as an index into
  // kLinkConnTypes.
  bool Option() const { return page.Option != shown.Option && page.Option >= 0; }

  void Text(int i, std::string& field) const {
    if (Text(i)) field = page.Text[i];
  }
  void Check(int i, bool& field, bool inverted = false) const {
    // With inverted set the field receives the opposite of the box: a ticked box stores false.
    if (Check(i)) field = page.Check[i] != inverted;
  }
  void List(int i, std::int32_t& field) const {
    if (List(i)) field = page.List[i];
  }
  void Whole(int i, std::int32_t& field) const {
    // The vexor:: qualifier is needed because the member of the same name hides the free function.
    if (Text(i)) vexor::Whole(page.Text[i], field);
  }
  void Real(int i, double& field) const {
    if (Text(i)) vexor::Real(page.Text[i], field);
  }
  // A limit in the unit of list `unitList`, whose item k scales by 1000^(k + shift).
  void Scaled(int text, int unitList, int shift, double& field) const {
    // A new unit alone rescales the limit. With shift 0, a box still holding "500" whose list goes
    // from item 1 to item 2 changes the field from 500,000 to 500,000,000.
    if (!Text(text) && !List(unitList)) return;
    // Without a selected unit the scale is unknown; going on would use -1 as an exponent and
    // divide by 1000.
    if (page.List[unitList] < 0) return;
    vexor::Real(page.Text[text], field, Pow1000(page.List[unitList] + shift));
  }
};

// Used by the Vexor and meter pages, which give the connection controls the same indexes. The
// hotel page has its own layout and does not call it.
void ShowConnection(UnitPage& p, const ConnSettings& row) {
  // An unknown connection kind appears as option 0. The stored kind is still kept, because
  // ReadConnection writes it only when the option changes.
  p.Option = LinkOptionOf(row.ConnType);
  p.List[1] = ItemOr(row.Address, 255);
  p.List[2] = BaudRateToIndex(row.Baudrate);
  // AccessModeItems has 40 entries, so 39 is the last valid index.
  p.List[3] = ItemOr(row.AccessMode, 39);
  p.Text[5] = row.IpAddress;
  p.Text[6] = N(row.Port, "0");
  p.Text[7] = N(row.Delay, "0");
  p.Text[8] = TimeText(row.AccessTime);
  p.Text[9] = row.PhoneNumber;
  p.Text[10] = std::to_string(row.Timeout);
}

void ReadConnection(const Diff& d, ConnSettings& row) {
  // The kind is stored before the port is read: the COMM port test further down looks at
  // row.ConnType and must see the link just chosen.
  if (d.Option()) row.ConnType = kLinkConnTypes[d.page.Option];
  d.List(1, row.Address);
  if (d.List(2)) row.Baudrate = BaudRateFromIndex(d.page.List[2]);
  d.List(3, row.AccessMode);
  d.Text(5, row.IpAddress);
  // A changed text such as "COM3" may leave a number here. For a serial or modem link the test
  // below then replaces it with 0, which lies outside the 1 to 65535 that PortFitsLink accepts.
  d.Whole(6, row.Port);
  // A COMM port typed as anything but a number (a device path) is refused
  // at the save, never read as the digits it holds.
  if ((row.ConnType == ConnTypeSerial || row.ConnType == ConnTypeModem) && d.Text(6) &&
      !IsPlainNumberText(d.page.Text[6]))
    row.Port = 0;
  d.Whole(7, row.Delay);
  if (d.Text(8)) Clock(d.page.Text[8], row.AccessTime);
  d.Text(9, row.PhoneNumber);
  d.Whole(10, row.Timeout);
}

// A template because the Vexor and meter rows are separate types with the same identity fields.
// The hotel page has its capacity in box 1, so it fills its boxes itself.
template <class Row>
void ShowIdentity(UnitPage& p, const Row& row) {
  p.Text[0] = row.Identification;
  p.Text[1] = row.Company;
  p.Text[2] = row.UserName;
  p.Text[3] = row.Email;
  p.Text[4] = row.Telephone;
}

// Must use the same indexes as ShowIdentity, or a changed box would land in another field.
template <class Row>
void ReadIdentity(const Diff& d, Row& row) {
  d.Text(0, row.Identification);
  d.Text(1, row.Company);
  d.Text(2, row.UserName);
  d.Text(3, row.Email);
  d.Text(4, row.Telephone);
}

struct MeterTexts {
  // The unit type the entry is looked up by.
  std::int32_t type;
  // Ends in a dash because the unit's Id is appended to form the page title.
  const char* title;
  const char* manufacturer;
  const char* model;
};
// Each type appears once. A meter type without an entry leaves the title, manufacturer and model
// of its page empty.
constexpr MeterTexts kMeterTexts[] = {
    {10, "Analizador de Redes CVM96 - ", "Circutor S.A.  -  ", "Analizador de Redes CVM96"},
    {20, "Transdutor de Energia 2480D - ", "Yokogawa  -  ", "Transdutor de Energia 2480D"},
    {21, "Unidade de Processamento Digital UPD600 - ", "Yokogawa  -  ", "Unidade de Processamento Digital UPD600"},
    {30, "Transdutor Digital Multifunção MKM - ", "Kron Instrumentos Elétricos Ltda.  -  ",
     "Transdutor Digital Multifunção MKM"},
    {31, "Medidor de Energia TKE - ", "Kron Instrumentos Elétricos Ltda.  -  ", "Medidor de Energia TKE"},
    {32, "Medidor de Energia MultK - ", "Kron Instrumentos Elétricos Ltda.  -  ", "Medidor de Energia MultK"},
    {40, "Transdutor ETE30 - ", "H&B  -  ", "Transdutor ETE30"},
    {50, "Medidor multitarifa - ", "-", "Medidor multitarifa padrão NBR14522"},
    {60, "Power Control Device - ", "ABB - ", "Power Control Device"},
    {61, "Multimedidor de energia IDM96 - ", "ABB - ", "Multimedidor de energia IDM96"},
    {62, "Multimedidor de energia M1M30 - ", "ABB - ", "Multimedidor de energia M1M 30"},
    {70, "Multímetro Q1000 - ", "Itron Sistemas e Tecnologia - ", "Multímetro Quantum Q1000"},
    {81, "Multimedidor de energia MMW03 - ", "Weg - ", "Multimedidor de energia MMW03"},
    {90, "Medidor Landis+Gyr E34A - ", "Landis+Gyr  -  ", "Medidor E34A"},
    {200, "Medidor ION - ", "Schneider Electric - ", "Medidor ION"},
    {201, "Medidor de Energia PM2100 - ", "Schneider Electric  -  ", "Medidor de Energia PM2100"},
    {202, "Medidor de Energia PM1200 - ", "Schneider Electric  -  ", "Medidor de Energia PM1200"},
};

// The makers' web addresses shown as links on the device page, by family
// image key; an empty address shows no link.
struct MakerAddress {
  // Compared with the image key of MeterImage, or with "Vexor" for that family, and must match
  // exactly.
  const char* image;
  const char* address;
};
constexpr MakerAddress kMakerAddresses[] = {
    {"Vexor", ""}, {"Circutor", ""}, {"Yokogawa", ""}, {"Kron", ""},      {"HB", ""},  {"Meter", ""},
    {"ABB", ""},   {"Itron", ""},    {"Weg", ""},      {"LandisGyr", ""}, {"ION", ""}, {"Schneider", ""},
};

// A key that is not in the table gives an empty text, which the page takes as no link.
std::string MakerAddressOf(const std::string& image) {
  for (const MakerAddress& m : kMakerAddresses) {
    if (image == m.image) return m.address;
  }
  return {};
}

// Also decides whether the meter page gets its export caption and folder. A type with more tabs
// has to be added here as well as to kMeterTexts.
bool HasSevenTabs(std::int32_t t) {
  return t == 32 || t == 50 || t == 61 || t == 62 || t == 70 || t == 81 || t == 200 || t == 201 || t == 202;
}

struct VexorCaptions {
  const char* family;
  const char* model;
};
// The family goes into the page title and the model into its own label; they differ only for types
// 0 and 1, which add the number of channels. Type 5 falls under the default.
VexorCaptions VexorCaptionsOf(std::int32_t t) {
  switch (t) {
    case -1: return {"Registrador de pulsos", "Registrador de pulsos"};
    case 0: return {"Registrador de pulsos", "Registrador de pulsos - 4 canais"};
    case 1: return {"Registrador de pulsos", "Registrador de pulsos - 1 canal"};
    case 2: return {"Controlador de postos tarifários", "Controlador de postos tarifários"};
    case 3: return {"Gerenciador de energia", "Gerenciador de energia"};
    case 4: return {"Registrador de vazão", "Registrador de vazão"};
    default: return {"Registrador de grandezas", "Registrador de grandezas"};
  }
}

}  // namespace

PageArraySizes PageSizes(PageFamily family) {
  switch (family) {
    // The sizes follow from the highest index used: type 5 reaches text 46 + 2 * 3 = 52, check 8 +
    // 3 = 11 and list 18 + 2 * 3 = 24. A new control needs its size raised here, since the show
    // writes with unchecked indexes.
    case PageFamily::Vexor: return {53, 12, 5, 25};
    case PageFamily::Hotel: return {9, 4, 2, 2};
    // The last meter controls are text 23, check 4 and list 11.
    case PageFamily::Meter: return {24, 5, 5, 12};
  }
  // Reached only by a value outside the enum; the page then has no controls at all.
  return {0, 0, 0, 0};
}

std::optional<PageFamily> PageFamilyOf(std::int32_t t) {
  // The order matters only if the families overlap: the Vexor test wins over type 100, and that
  // over the meter test.
  if (IsVexorFamily(t)) return PageFamily::Vexor;
  if (t == 100) return PageFamily::Hotel;
  if (IsMeterFamily(t)) return PageFamily::Meter;
  return std::nullopt;
}

UnitPage UnitPage::Blank(PageFamily family) {
  // Lists start at -1 so that those a unit type does not use read as unselected instead of as item
  // 0.
  const PageArraySizes n = PageSizes(family);
  UnitPage p;
  p.Family = family;
  p.Text.assign(n.Texts, {});
  p.Check.assign(n.Checks, false);
  p.List.assign(n.Lists, -1);
  return p;
}

std::int32_t LinkOptionOf(std::int32_t connType) {
  // The inverse of indexing kLinkConnTypes: kind 5 is found at option 2, kind 0 at option 3.
  for (std::size_t k = 0; k < kLinkConnTypes.size(); ++k) {
    if (kLinkConnTypes[k] == connType) return static_cast<std::int32_t>(k);
  }
  return 0;
}

std::string ExportationCaption(const std::vector<std::string>& settings) {
  for (auto it = settings.rbegin(); it != settings.rend(); ++it) {
    // rfind with position 0 can only match at the start, so this is a prefix test. The direction
    // of the loop does not affect the result, and an empty list counts as disabled.
    if (it->rfind("True", 0) == 0) return "Exportação automática habilitada";
  }
  return "Exportação automática desabilitada";
}

UnitPage UnitPanelShow(const SetupVexorUnitRow& row) {
  UnitPage p = UnitPage::Blank(PageFamily::Vexor);
  const std::int32_t t = row.UnitType;
  const VexorCaptions captions = VexorCaptionsOf(t);
  p.BillingTabCaption = (t == 4 || t == 5) ? "&Medição  " : "&Faturamento  ";
  p.Title = std::string(captions.family) + " Vexor - " + row.Id;
  ShowIdentity(p, row);
  p.Check[0] = row.Enabled;
  ShowConnection(p, row);
  // Types without protocol variants have a single protocol, so its item is simply selected. The
  // read has no counterpart for this list.
  p.List[0] = 0;
  // The box stands for optimised reading, the opposite of FullReading; the read inverts it back.
  p.Check[1] = !row.FullReading;
  p.Check[2] = row.AutoSyncData;
  p.Check[3] = row.AutoSyncSettings;
  p.Manufacturer = "Vexor  -  ";
  p.Model = captions.model;
  p.WebAddress = MakerAddressOf("Vexor");
  p.BillingCount = row.BillingPeriodCount == 0 ? "<nenhum>" : FormatNumberPattern(row.BillingPeriodCount, "0");
  // A start of 0 means there is no current period and is not formatted as a date.
  p.BillingStart = row.CurrentBillingPeriodStart == 0
                       ? "<nenhum>"
                       : FormatDatePattern(row.CurrentBillingPeriodStart, LocaleDateFormat());
  for (int i = 0; i < 4; ++i) {
    // Types 4 and 5 use separate control ranges: type 4 has checks 4 to 7, texts 11 to 18 and 37
    // to 44, and lists 9 to 16; type 5 has checks 8 to 11, texts 19 to 30 and 45 to 52, and lists
    // 17 to 24.
    if (t == 4) {
      p.Check[4 + i] = row.ChannelEnabled[i];
      p.Text[11 + 2 * i] = row.ChannelIdentification[i];
      p.Text[12 + 2 * i] = Plain(row.K1[i]);
      // Here prefix 1 is the stored unit. Prefix 0 divides by 0.001, so a limit of 0.002 shows as
      // 2; prefix 2 divides by 1000, so 5000 shows as 5. The read passes shift -1 to Scaled to
      // undo this.
      const double f = Pow1000(row.UnitPrefix[i] - 1);
      p.Text[37 + 2 * i] = N(row.MinLimit[i] / f, "0");
      p.Text[38 + 2 * i] = N(row.MaxLimit[i] / f, "0");
      p.List[9 + 2 * i] = ItemOr(row.UnitPrefix[i], 2);
      p.List[10 + 2 * i] = ItemOr(row.Decimals[i], 3);
    } else if (t == 5) {
      p.Check[8 + i] = row.ChannelEnabled[i];
      p.Text[19 + 3 * i] = row.ChannelIdentification[i];
      p.Text[20 + 3 * i] = Plain(row.K1[i]);
      p.Text[21 + 3 * i] = Plain(row.K2[i]);
      // The limits of type 5 are shown as stored, whatever the prefix, and are read back with a
      // plain Real.
      p.Text[45 + 2 * i] = N(row.MinLimit[i], "0");
      p.Text[46 + 2 * i] = N(row.MaxLimit[i], "0");
      p.List[17 + 2 * i] = ItemOr(row.UnitPrefix[i], 2);
      p.List[18 + 2 * i] = ItemOr(row.Decimals[i], 3);
    }
  }
  if (IsRegistrar(t)) {
    // For these types prefix 0 is the stored unit, so there is no shift: a limit of 250,000 with
    // prefix 1 shows as 250.
    p.Text[31] = N(row.MinLimit[0] / Pow1000(row.UnitPrefix[0]), "0");
    p.Text[32] = N(row.MaxLimit[0] / Pow1000(row.UnitPrefix[0]), "0");
    p.List[4] = ItemOr(row.UnitPrefix[0], 2);
    p.List[5] = ItemOr(row.Decimals[0], 3);
    // The boxes are not in channel order: channel 2 comes before channel 1, which has no unit
    // list.
    p.Text[33] = N(row.MinLimit[2] / Pow1000(row.UnitPrefix[2]), "0");
    p.Text[34] = N(row.MaxLimit[2] / Pow1000(row.UnitPrefix[2]), "0");
    p.List[6] = ItemOr(row.UnitPrefix[2], 2);
    p.List[7] = ItemOr(row.Decimals[2], 3);
    p.Text[35] = N(row.MinLimit[1], "0.0");
    p.Text[36] = N(row.MaxLimit[1], "0.0");
    p.List[8] = ItemOr(row.Decimals[1], 3);
    p.ExportationCaption = ExportationCaption({row.Exportation.begin(), row.Exportation.end()});
  } else {
    p.ExportationCaption = "Exportação de dados";
  }
  p.ExportRootFolder = row.ExportationFolder;
  return p;
}

void UnitPanelRead(const UnitPage& shown, const UnitPage& page, SetupVexorUnitRow& row) {
  const Diff d{shown, page};
  // The type comes from the row, not from the page, so the row must have the type it had when
  // shown. Otherwise the wrong control range would be read.
  const std::int32_t t = row.UnitType;
  ReadIdentity(d, row);
  d.Check(0, row.Enabled);
  ReadConnection(d, row);
  d.Check(1, row.FullReading, true);
  d.Check(2, row.AutoSyncData);
  d.Check(3, row.AutoSyncSettings);
  for (int i = 0; i < 4; ++i) {
    if (t == 4) {
      // Check needs a bool reference, so the flag passes through a local; an unchanged box writes
      // the same value back.
      bool on = row.ChannelEnabled[i];
      d.Check(4 + i, on);
      row.ChannelEnabled[i] = on;
      d.Text(11 + 2 * i, row.ChannelIdentification[i]);
      d.Real(12 + 2 * i, row.K1[i]);
      // The scale comes from the list on the page, not from row.UnitPrefix, so it does not matter
      // that the prefix is stored after the limits.
      d.Scaled(37 + 2 * i, 9 + 2 * i, -1, row.MinLimit[i]);
      d.Scaled(38 + 2 * i, 9 + 2 * i, -1, row.MaxLimit[i]);
      d.List(9 + 2 * i, row.UnitPrefix[i]);
      d.List(10 + 2 * i, row.Decimals[i]);
    } else if (t == 5) {
      bool on = row.ChannelEnabled[i];
      d.Check(8 + i, on);
      row.ChannelEnabled[i] = on;
      d.Text(19 + 3 * i, row.ChannelIdentification[i]);
      d.Real(20 + 3 * i, row.K1[i]);
      d.Real(21 + 3 * i, row.K2[i]);
      d.Real(45 + 2 * i, row.MinLimit[i]);
      d.Real(46 + 2 * i, row.MaxLimit[i]);
      d.List(17 + 2 * i, row.UnitPrefix[i]);
      d.List(18 + 2 * i, row.Decimals[i]);
    }
  }
  if (IsRegistrar(t)) {
    d.Scaled(31, 4, 0, row.MinLimit[0]);
    d.Scaled(32, 4, 0, row.MaxLimit[0]);
    d.List(4, row.UnitPrefix[0]);
    d.List(5, row.Decimals[0]);
    d.Scaled(33, 6, 0, row.MinLimit[2]);
    d.Scaled(34, 6, 0, row.MaxLimit[2]);
    d.List(6, row.UnitPrefix[2]);
    d.List(7, row.Decimals[2]);
    d.Real(35, row.MinLimit[1]);
    d.Real(36, row.MaxLimit[1]);
    // Set on each read of a registrar, even with nothing changed, because the page has no unit
    // list for channel 1.
    row.UnitPrefix[1] = 0;
    d.List(8, row.Decimals[1]);
  }
}

UnitPage UnitPanelShow(const SetupMeterUnitRow& row) {
  UnitPage p = UnitPage::Blank(PageFamily::Meter);
  const std::int32_t t = row.UnitType;
  p.SevenTabs = HasSevenTabs(t);
  for (const MeterTexts& m : kMeterTexts) {
    if (m.type != t) continue;
    p.Title = std::string(m.title) + row.Id;
    p.Manufacturer = m.manufacturer;
    p.Model = m.model;
  }
  // Type 50 shows no link, whatever its image key is.
  p.WebAddress = t == 50 ? std::string() : MakerAddressOf(MeterImage(t).image);
  ShowIdentity(p, row);
  p.Check[0] = row.Enabled;
  ShowConnection(p, row);
  p.List[0] = row.ProtocolMode;
  p.Check[2] = row.AutoSyncData;
  p.Check[3] = row.AutoSyncSettings;
  // Other types leave the caption empty, so the label keeps the text it already has.
  if (t == 50) p.ConstantCaption = "K do medidor [Wh/p]";
  if (t == 70 || t == 200) p.ConstantCaption = "K do medidor";
  p.Check[4] = row.MeterKEnabled;
  p.Text[11] = N(row.K, kConstantPattern);
  p.Text[12] = N(row.Kv, kConstantPattern);
  p.Text[13] = N(row.Ki, kConstantPattern);
  // A value other than 1 shows as item 0, but the stored one stays until the user changes the
  // list.
  p.List[4] = row.MeasurementSet == 1 ? 1 : 0;
  for (int i = 0; i < 3; ++i) {
    const double f = Pow1000(row.UnitPrefix[i]);
    p.Text[14 + 2 * i] = N(row.MinLimit[i] / f, "0");
    p.Text[15 + 2 * i] = N(row.MaxLimit[i] / f, "0");
    // The first two unit lists end at item 1 and the third at item 2. A prefix beyond that still
    // scales the boxes but selects nothing, and Scaled then leaves the limits alone.
    p.List[5 + 2 * i] = ItemOr(row.UnitPrefix[i], i < 2 ? 1 : 2);
    p.List[6 + 2 * i] = ItemOr(row.Decimals[i], 3);
  }
  // The fourth quantity has no unit list; its limits are shown unscaled with one decimal.
  p.Text[20] = N(row.MinLimit[3], "0.0");
  p.Text[21] = N(row.MaxLimit[3], "0.0");
  p.List[11] = ItemOr(row.Decimals[3], 3);
  p.Text[22] = N(row.PuVoltage, kConstantPattern);
  p.Text[23] = N(row.PuCurrent, kConstantPattern);
  if (p.SevenTabs) {
    p.ExportationCaption = ExportationCaption(row.Exportation);
    p.ExportRootFolder = row.ExportationFolder;
  }
  return p;
}

// The unit type is not consulted, because the meter types share one set of indexes. Labels such as
// the title, model and export folder are not read back.
void UnitPanelRead(const UnitPage& shown, const UnitPage& page, SetupMeterUnitRow& row) {
  const Diff d{shown, page};
  ReadIdentity(d, row);
  d.Check(0, row.Enabled);
  ReadConnection(d, row);
  // A refilled protocol list without a selection keeps the variant.
  d.List(0, row.ProtocolMode);
  d.Check(2, row.AutoSyncData);
  d.Check(3, row.AutoSyncSettings);
  d.Check(4, row.MeterKEnabled);
  d.Real(11, row.K);
  d.Real(12, row.Kv);
  d.Real(13, row.Ki);
  d.List(4, row.MeasurementSet);
  d.Real(22, row.PuVoltage);
  d.Real(23, row.PuCurrent);
  for (int i = 0; i < 3; ++i) {
    // Texts 14 to 19 hold the limits in pairs and lists 5 to 10 hold unit and decimals in pairs:
    // for i = 2 they are texts 18 and 19 with lists 9 and 10.
    d.Scaled(14 + 2 * i, 5 + 2 * i, 0, row.MinLimit[i]);
    d.Scaled(15 + 2 * i, 5 + 2 * i, 0, row.MaxLimit[i]);
    d.List(5 + 2 * i, row.UnitPrefix[i]);
    d.List(6 + 2 * i, row.Decimals[i]);
  }
  d.Real(20, row.MinLimit[3]);
  d.Real(21, row.MaxLimit[3]);
  d.List(11, row.Decimals[3]);
}

UnitPage UnitPanelShow(const SetupHotelUnitRow& row) {
  UnitPage p = UnitPage::Blank(PageFamily::Hotel);
  p.Title = "Unidade Fidelio - " + row.Id;
  p.Text[0] = row.Identification;
  p.Text[1] = N(row.Capacity, "0");
  // The brand has a member of its own instead of a place in List, so the read has to compare it by
  // hand.
  p.Brand = ItemOr(row.Brand, 5);
  p.Text[2] = row.Company;
  p.Text[3] = row.UserName;
  p.Text[4] = row.Email;
  p.Text[5] = row.Telephone;
  p.Check[0] = row.Enabled;
  // This page has two options only: kind 3 is option 1, and any other kind shows as option 0.
  p.Option = row.ConnType == 3 ? 1 : 0;
  p.Text[6] = row.DataSource;
  p.Check[1] = !row.FullReading;
  p.Check[2] = row.AutoSyncData;
  p.Check[3] = row.AutoSyncSettings;
  p.Text[7] = N(row.MinLimit, "0");
  p.Text[8] = N(row.MaxLimit, "0");
  p.List[0] = ItemOr(row.UnitPrefix, 1);
  return p;
}

void UnitPanelRead(const UnitPage& shown, const UnitPage& page, SetupHotelUnitRow& row) {
  const Diff d{shown, page};
  d.Text(0, row.Identification);
  d.Whole(1, row.Capacity);
  d.Text(2, row.Company);
  d.Text(3, row.UserName);
  d.Text(4, row.Email);
  d.Text(5, row.Telephone);
  // The same rule as Diff::List: a cleared selection keeps the stored brand.
  if (page.Brand != shown.Brand && page.Brand >= 0) row.Brand = page.Brand;
  d.Check(0, row.Enabled);
  // kLinkConnTypes must not be used here: its option 1 is kind 1, while option 1 of this page is
  // kind 3.
  if (d.Option()) row.ConnType = page.Option == 0 ? 2 : 3;
  d.Text(6, row.DataSource);
  d.Check(1, row.FullReading, true);
  d.Check(2, row.AutoSyncData);
  d.Check(3, row.AutoSyncSettings);
  // The limits are taken as typed; the unit list does not scale them.
  d.Real(7, row.MinLimit);
  d.Real(8, row.MaxLimit);
  d.List(0, row.UnitPrefix);
}

UnitTextRule UnitTextRuleOf(PageFamily family, int i) {
  using K = UnitTextKind;
  // A number box has a floor of 0 unless the rule passes nullopt for lo.
  const auto number = [](const char* pattern, double def = 0, std::optional<double> lo = 0.0,
                         std::optional<double> hi = std::nullopt) {
    return UnitTextRule{K::Number, pattern, def, lo, hi, std::nullopt};
  };
  // Cap is separate from Max: FormatNumericText gets only Min and Max, and NormaliseUnitText
  // applies the cap afterwards.
  const auto capped = [](double cap) { return UnitTextRule{K::Number, "0", 0, 0.0, std::nullopt, cap}; };
  const UnitTextRule plain{K::Plain};
  if (i == 0) return {K::Identification};
  switch (family) {
    case PageFamily::Hotel:
      if (i == 1 || i == 7 || i == 8) return number("0");
      return plain;
    case PageFamily::Vexor:
    case PageFamily::Meter: {
      // A port box left without a number becomes 1, not 0, which would be out of range.
      if (i == 6) return number("0", 1);
      // The start delay is held to 3,600,000 ms, one hour, and the timeout in box 10 to 60,000 ms,
      // one minute.
      if (i == 7) return capped(3600000);
      if (i == 8) return {K::Time, "hh:mm"};
      if (i == 10) return capped(60000);
      // Boxes 6 to 8 are already handled, so this covers the identity texts, the IP address and
      // the phone number.
      if (i <= 9) return plain;
      if (family == PageFamily::Vexor) {
        // Type 4 alternates the channel's name in the odd boxes with its K1 in the even ones.
        if (i <= 18) return i % 2 ? plain : number(kConstantPattern);
        if (i <= 30) {
          // Type 5 has three boxes per channel: name, K1 and K2. Box 26 gives (26 - 19) % 3 = 1,
          // the K1 of channel 2.
          const int k = (i - 19) % 3;
          if (k == 0) return plain;
          // K2 is an offset added to the reading (a new unit's is -200): a
          // floor at 0 would turn it to 0 as soon as its box is left.
          return k == 2 ? number(kConstantPattern, 0, std::nullopt) : number(kConstantPattern);
        }
        if (i == 35 || i == 36) return number("0.0", 0, 0.0, 1.0);
        // What remains are the limit boxes, 31 to 34 and 37 to 52: whole numbers, not below 0.
        return number("0");
      }
      // The constants are in boxes 11 to 13 and the per-unit values in 22 and 23.
      if (i <= 13 || i >= 22) return number(kConstantPattern);
      if (i == 20 || i == 21) return number("0.0", 0, 0.0, 1.0);
      return number("0");
    }
  }
  return plain;
}

std::string NormaliseUnitText(PageFamily family, int index, const std::string& text) {
  const UnitTextRule rule = UnitTextRuleOf(family, index);
  switch (rule.Kind) {
    // Angle brackets are dropped because the identification goes into tagged texts, where they
    // would read as tags.
    case UnitTextKind::Identification: return WithoutTags(TrimBlanksAndTabs(text));
    case UnitTextKind::Plain: return TrimBlanksAndTabs(text);
    case UnitTextKind::Time: return FormatTimeText(text, rule.Pattern);
    case UnitTextKind::Number: {
      const std::string n = FormatNumericText(text, rule.Pattern, rule.Default, rule.Min, rule.Max);
      if (!rule.Cap) return n;
      // The cap is compared with the formatted text read back, so the default and the limits are
      // already applied. In the delay box "5000000" becomes "3600000".
      const std::optional<double> v = ReadLocaleNumber(n);
      return v && *v > *rule.Cap ? FormatNumberPattern(*rule.Cap, rule.Pattern) : n;
    }
  }
  return text;
}

// The order of the tests matters. On a COMM link a port typed as a path must be let through before
// the number test could refuse it; on another link the same text falls to that test. Only a text
// that passes both is normalised.
UnitTextLeft UnitTextLeave(PageFamily family, int index, const std::string& typed, const std::string& before,
                           bool commLink) {
  // A COMM port typed as a path stays as typed, to be marked, instead of
  // being cut down to the digits it holds.
  if (index == 6 && family != PageFamily::Hotel && commLink && !IsPlainNumberText(typed)) return {typed, {}};
  // "abc" in a number box is no 0: refused, and the box keeps what it had.
  if (UnitTextRuleOf(family, index).Kind == UnitTextKind::Number && HoldsNoNumber(typed))
    return {before, NotANumberMessage(typed)};
  return {NormaliseUnitText(family, index, typed), {}};
}

bool HasTagCharacters(const std::string& text) { return text.find_first_of("<>") != std::string::npos; }

bool PortFitsLink(std::int32_t connType, std::int64_t port) {
  // Kinds 2 and 3 use no port, so whatever the row holds is accepted.
  if (connType == 2 || connType == 3) return true;
  // The 0 that ReadConnection stores for a COMM port typed as a path fails here.
  return port >= 1 && port <= 65535;
}

bool ConnLayout::Shows(ConnControl c) const {
  for (const std::optional<ConnRow>& r : Rows) {
    if (r && r->Control == c) return true;
  }
  return false;
}

// The unit type decides the protocols and the address caption, the link decides the rows. The
// first two are filled in even for an unknown link, whose LaidOut stays false.
ConnLayout ConnFieldsSetup(std::int32_t unitType, std::int32_t connType) {
  ConnLayout l;
  l.AddressCaption = "Endereço Modbus";
  l.Protocols = {"Modbus - RTU"};
  if (unitType == 50) {
    l.Protocols = {"NBR14522", "NBR14522 - 2180", "NBR14522 - 1681"};
    l.AddressCaption = "Endereço do medidor";
  } else if (unitType == 70) {
    l.Protocols = {"mini-DLMS"};
    l.AddressCaption = "Endereço DLMS";
  } else if (unitType == 90) {
    l.Protocols = {"Porta óptica", "Porta RS485"};
    l.AddressCaption = "Endereço do medidor";
  }
  using C = ConnControl;
  // Built after the type tests because the row copies the address caption; any earlier and it
  // would carry the Modbus one.
  const ConnRow protocol{"Protocolo", C::Protocol}, address{l.AddressCaption, C::Address};
  switch (connType) {
    // The cloud link counts as laid out but has no rows, so Shows is false for each control.
    case 2: l.LaidOut = true; break;
    case 0:
    case 1:
    case 5: {
      l.LaidOut = true;
      l.Rows[0] = protocol;
      l.Rows[1] = address;
      if (connType == 0) l.Rows[2] = ConnRow{"Velocidade [baud]", C::Baud};
      if (connType == 1) l.Rows[2] = ConnRow{"Endereço IP", C::Ip};
      // The server link has no address to call, so the IP box holds the network ID instead, and
      // the value is still kept in IpAddress.
      if (connType == 5) l.Rows[2] = ConnRow{"ID da rede Modbus", C::Ip};
      l.Rows[3] = ConnRow{connType == 0 ? "Porta COMM" : "Porta TCP", C::Port};
      // Rows with a Top are moved, since the modem layout places the same controls lower: the
      // delay is at 2010 here and at 3000 there.
      l.Rows[4] = ConnRow{"Pausa inicial [ms]", C::Delay, 2010};
      l.Rows[5] = ConnRow{"Timeout [ms]", C::Timeout, 2340};
      l.Rows[6] = ConnRow{"Leitura otimizada", C::Optimised, 2700};
      break;
    }
    case 4:
      l.LaidOut = true;
      l.Rows[0] = protocol;
      l.Rows[1] = address;
      l.Rows[2] = ConnRow{"Velocidade [baud]", C::Baud};
      l.Rows[3] = ConnRow{"Porta COMM", C::Port};
      // The phone number takes the place the delay has in the other layouts, which is why the rows
      // after the access time sit lower.
      l.Rows[4] = ConnRow{"Número de telefone", C::Phone, 2010};
      l.Rows[5] = ConnRow{"Modo de acesso", C::AccessMode};
      l.Rows[6] = ConnRow{"Horário de acesso", C::AccessTime};
      l.Rows[7] = ConnRow{"Pausa inicial [ms]", C::Delay, 3000};
      l.Rows[8] = ConnRow{"Timeout [ms]", C::Timeout, 3330};
      l.Rows[9] = ConnRow{"Leitura otimizada", C::Optimised, 3700};
      break;
    default: break;
  }
  return l;
}

std::vector<std::string> AddressItems() {
  std::vector<std::string> items;
  // The item index equals the address, so the list index is stored in the row without conversion.
  for (int a = 0; a <= 255; ++a) items.push_back(std::to_string(a));
  return items;
}

std::vector<std::string> BaudItems() {
  std::vector<std::string> items;
  // The order must agree with BaudRateToIndex and BaudRateFromIndex, which translate between the
  // item and the stored rate.
  for (std::int32_t r : kBaudRates) items.push_back(std::to_string(r));
  return items;
}

std::vector<std::string> AccessModeItems() {
  // The index is what AccessMode stores: 0 manual, 1 daily, 2 to 8 Sunday to Saturday, then the
  // days of the month. Day d is item d + 8, so day 31 is item 39. Reordering would change the
  // meaning of saved rows.
  std::vector<std::string> items = {"Manual",       "Diário",       "Domingo",     "Segunda-feira", "Terça-feira",
                                    "Quarta-feira", "Quinta-feira", "Sexta-feira", "Sábado"};
  for (int d = 1; d <= 31; ++d) items.push_back("Dia " + std::to_string(d));
  return items;
}

std::string UnitLoadNotice(const UnitLoadFacts& facts) {
  // Under the red line of a unit whose file lost its settings.
  constexpr const char* kSettingsLostAdvice =
      " Salvar recria suas configurações com o que esta página mostra; as que o servidor guarda voltam dele na "
      "próxima sincronização.";
  // Under it, where the unit list kept no link either.
  constexpr const char* kLinkLostAdvice =
      " A lista de unidades não guardava sua conexão: informe-a e habilite a unidade, que até lá não é lida.";
  // Under the red line of a unit whose file could not be read.
  constexpr const char* kUnreadableAdvice =
      " Ela continua na lista e Salvar não altera seu banco de dados; corrija o arquivo (ou exclua a unidade) e ela "
      "volta a ser carregada como era.";
  if (!facts.LoadFailure && !facts.Unreadable.empty() && facts.Loaded) {
    // Read by its load and running: only this window missed its file (held
    // by another program, or changed since).
    return "Esta unidade está carregada; nesta janela, " + Sentence(facts.Unreadable) +
           " Esta página mostra o que a lista de unidades guarda dela, e Salvar não altera seu banco de dados.";
  }
  // The reason given by the load comes first, then the window's own read error, then the missing
  // settings. Only the first one found is shown.
  std::optional<std::string> failure = facts.LoadFailure;
  if (!failure && !facts.Unreadable.empty()) failure = facts.Unreadable;
  if (!failure && facts.SettingsLost) failure = kNoSettingsRowText;
  // Without a failure the unit did load, and the only thing left to tell is that its settings were
  // recreated.
  if (!failure) return facts.Recreated ? "Esta unidade perdeu suas configurações: " + Sentence(*facts.Recreated) : "";
  std::string line = "Esta unidade não foi carregada: " + Sentence(*failure);
  // The advice follows the state of the file, not the reason shown. An unreadable file comes
  // before lost settings, because saving leaves such a database untouched and must not be
  // described as recreating anything. A load failure with neither gets no advice.
  if (!facts.Unreadable.empty()) {
    line += kUnreadableAdvice;
  } else if (facts.SettingsLost) {
    line += kSettingsLostAdvice;
    // The missing link is mentioned only along with lost settings, as the sentence continues that
    // advice.
    if (facts.LinkLost) line += kLinkLostAdvice;
  }
  return line;
}

}  // namespace vexor
