/*
 * Reads a facility's groups and members from its database, ties the members to live units and
 * turns the units' interval readings into the bill of one stored period. LoadSettings comes first:
 * it fills the groups, members, folder and Id from which DatabasePath later finds the same
 * database. BillingCalculate gathers the readings in one table, and ProcessPeriod combines that
 * table with the stored rates and costs into billing_. A refusal travels as an optional text,
 * where an empty optional means success. Units are not owned, so an event listener clears the
 * members' pointers when a unit terminates.
 */
#include "facility/Facility.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/DaySerial.h"
#include "common/Intervals.h"
#include "common/LocaleFormat.h"
#include "common/MenuPath.h"
#include "common/SimulationProgress.h"
#include "facility/FacilityTables.h"
#include "facility/UnitBillingText.h"
#include "units/framework/IFacilityUnit_.h"
#include "units/framework/Unit_.h"
#include "units/framework/UnreadReadings.h"
#include "units/framework/modUnit.h"

namespace vexor {

namespace {

// 42 gives "000042". A negative number becomes zero and the modulo drops digits beyond six, so the
// result is six characters long for every input.
std::string SixDigits(std::int32_t id) {
  char digits[12];
  std::snprintf(digits, sizeof digits, "%06d", static_cast<int>(id < 0 ? 0 : id % 1000000));
  return digits;
}

// The numeric value of a group's "Índice" ("0003" is 3); nothing when the
// text is not a whole number.
std::optional<std::int32_t> GroupNumber(const std::string& text) {
  const auto b = text.find_first_not_of(' ');
  const auto e = text.find_last_not_of(' ');
  // An empty or all-blank text has no first character to point at, so it must leave before the
  // pointers are formed.
  if (b == std::string::npos) return std::nullopt;
  std::int32_t value = 0;
  const char* first = text.data() + b;
  const char* last = text.data() + e + 1;
  const auto r = std::from_chars(first, last, value);
  // Parsing has to reach the end of the trimmed text: "3a" stops at the letter and gives nothing,
  // as does a number too large for 32 bits.
  if (r.ec != std::errc() || r.ptr != last) return std::nullopt;
  return value;
}

// One NaN or infinity would spread through every sum it enters, so the table takes zero in its
// place.
double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

constexpr const char* kConsistency =
    "Teste de consistência entre a somatória do consumo dos intervalos de integração e a diferença entre o "
    "totalizador final e o totalizador inicial.";
constexpr const char* kPeriodTooLong =
    "O período de faturamento é longo demais: no máximo 400 dias podem ser processados de uma vez.";

}  // namespace

bool IsBillingReceiverType(std::int32_t unitType) {
  switch (unitType) {
    case 32:
    case 61:
    case 62:
    case 81:
    case 90:
    case 201:
    case 202: return true;
    default: return false;
  }
}

std::string FacilityDatabaseName(const std::string& DataFolder, std::int32_t Id) {
  // Checked before SixDigits, whose modulo would otherwise give 1000007 the file of facility 7. No
  // separator is added either, so DataFolder has to bring its own at the end.
  if (Id < 0 || Id > 999999) return {};
  return DataFolder + "Instalação-" + SixDigits(Id) + ".mdb";
}

// Spreads the generation cost over the energy generated: a cost of 300 for 1500 kWh gives 0.2 per
// kWh. It reads the installation's consumption, which must be filled in before the call; with none
// the rate is 0 instead of a division by zero.
double FacilityBilling::GenerationRate() const {
  const double generated = Consumption[BillingKind::Generation][FacilityScope::Installation];
  return generated == 0 ? 0.0 : GenerationCost / generated;
}

// Like GenerationRate, but over the installation's whole consumption, distributor and generation
// together.
double FacilityBilling::AdditionalRate() const {
  const double total = Consumption[BillingKind::Total][FacilityScope::Installation];
  return total == 0 ? 0.0 : AdditionalCost / total;
}

// The lambda keeps this object's address. That holds because the class cannot be copied, having a
// unique_ptr member, nor moved, having a declared destructor.
Facility::Facility()
    : mEventHandler_(
          std::make_unique<EventHandler>([this](ObjectEventSource& source, std::int32_t event, const EventArgs&) {
            mEventHandler_ObjectEvent(source, event);
          })) {}

// mEventHandler_ is declared last and so destroyed first, while members_, which its callback walks
// through, still exists.
Facility::~Facility() = default;

void Facility::GetVars(std::int32_t, double, double) const {}

// Turns the textual Id back into a number so that the file name is built in one place. An empty
// Id, or one with anything but a number in it, gives an empty path.
std::string Facility::DatabasePath() const {
  std::int32_t value = -1;
  const auto r = std::from_chars(id_.data(), id_.data() + id_.size(), value);
  if (r.ec != std::errc() || r.ptr != id_.data() + id_.size()) return {};
  return FacilityDatabaseName(dataFolder_, value);
}

// The old groups and members go before anything can fail, so a failed load does not leave the
// previous ones in place. The Id, name and tab index change only at the very end, on success.
bool Facility::LoadSettings(std::int32_t Id, const std::string& DataFolder, std::span<Unit_* const> units) {
  loadError_.clear();
  loadNotes_.clear();
  groups_.clear();
  members_.clear();
  const std::string path = FacilityDatabaseName(DataFolder, Id);
  if (path.empty()) {
    loadError_ = "Id de instalação inválido: " + std::to_string(Id) + ".";
    return false;
  }
  // The billing periods are left out here; the methods that need them read them from the database
  // at the time of the call.
  const FacilityTables tables = ReadFacilityTables(path, SixDigits(Id), {.Billings = false});
  if (!tables.Opened) {
    loadError_ = "O banco de dados \"" + path + "\" não pôde ser aberto.";
    return false;
  }
  loadNotes_ = tables.Notes;
  if (!tables.Problems.empty()) {
    loadError_ = tables.Problems.front();
    return false;
  }
  for (const FacilityGroupRow& row : tables.Groups) {
    const std::optional<std::int32_t> number = GroupNumber(row.Index);
    if (!number) {
      loadError_ = "Índice de grupo inválido em \"Grupos\": \"" + row.Index + "\".";
      // Groups already taken are dropped again, so a bad index leaves no partial list.
      groups_.clear();
      return false;
    }
    groups_.push_back({*number, row.Identification});
  }
  // Every member of the unit is cleared by the one registration, so a unit
  // listed twice is registered once.
  std::vector<Unit_*> followed;
  for (const FacilityMemberRow& row : tables.Members) {
    FacilityMember m;
    const std::vector<std::int32_t> parts = SplitMenuPath(row.Index);
    // GroupIndex is the position in groups_, not the group's own number. The search runs
    // backwards, so the last of several equal numbers wins: with groups 3, 5, 3 a member whose
    // path starts with 3 gets position 2. Without a match it stays -1.
    for (std::size_t g = groups_.size(); g-- > 0;) {
      if (!parts.empty() && groups_[g].Index == parts.front()) {
        m.GroupIndex = static_cast<std::int32_t>(g);
        break;
      }
    }
    // A member whose key matches no unit is still kept, with no Id and no unit; its column in the
    // billing table then stays at zero.
    const std::int32_t u = UnitIndexByKey(row.Key, units);
    if (u >= 0) {
      Unit_* unit = units[static_cast<std::size_t>(u)];
      m.Id = unit->Id();
      m.Identification = unit->Identification();
      m.Unit = unit;
      if (std::find(followed.begin(), followed.end(), unit) == followed.end()) {
        unit->EventHandlerAdd(*mEventHandler_, EventGroupUnit);
        followed.push_back(unit);
      }
    }
    // A name stored in the facility takes precedence over the unit's own, so this must follow the
    // binding above.
    if (!row.Identification.empty()) m.Identification = row.Identification;
    m.IdealFraction = row.K;
    m.BillingType = row.BillingType;
    members_.push_back(std::move(m));
  }
  dataFolder_ = DataFolder;
  // Without its row the facility keeps its properties; its groups and
  // members were read all the same.
  if (!tables.General) {
    loadError_ = "A instalação não tem configurações em \"" + path + "\".";
    return false;
  }
  id_ = tables.General->Id;
  tabIndex_ = tables.General->Index;
  identification_ = tables.General->Identification;
  return true;
}

void Facility::Terminate() { RaiseFacilityEvent(ObjectEventCode::Terminate); }

void Facility::RaiseFacilityEvent(std::int32_t lngEvent, const EventArgs& eventArgs) {
  DispatchListenerEvent(lngEvent, eventArgs);
}

void Facility::mEventHandler_ObjectEvent(ObjectEventSource& objSource, std::int32_t lngEvent) {
  if (lngEvent != ObjectEventCode::Terminate) return;
  // Every member of that unit: one left behind would point at a destroyed unit.
  for (FacilityMember& m : members_) {
    // The cast brings both pointers to the same base class before they are compared. Only the
    // pointer is cleared: the member keeps its Id and name, so positions and comparisons with a
    // held bill still work.
    if (m.Unit != nullptr && static_cast<ObjectEventSource*>(m.Unit) == &objSource) m.Unit = nullptr;
  }
}

void Facility::ShowMessage(const std::string& prompt, std::int32_t buttons) const {
  // Calling an empty std::function throws, so without this service the message is dropped.
  if (services_.Message) services_.Message(prompt, buttons);
}

// Each placeholder below passes a number of its own, so the box tells which one was called.
void Facility::Stop(int number) const { ShowMessage("stop " + std::to_string(number), 0); }

bool Facility::AccessLocked() {
  Stop(8);
  return false;
}

std::string Facility::Id(bool) const {
  Stop(6);
  return {};
}

bool Facility::HTTPConnType() {
  Stop(7);
  return false;
}

std::string Facility::HTTPServerUrl() {
  Stop(9);
  return {};
}

void Facility::HTTPServerUrl(const std::string&) { Stop(10); }

bool Facility::WebServicesRequested() {
  Stop(16);
  return false;
}

// The arguments passed by reference here and in the next two placeholders stay as the caller set
// them.
void Facility::WebAppendCurrentLocalData(ByteString&, std::int32_t&) { Stop(11); }

void Facility::WebGetNextRequest(ByteString&, std::string&, std::string&, std::int32_t&) { Stop(12); }

void Facility::WebProcessResponse(const ByteString&, bool&) { Stop(13); }

void Facility::WebProcessServerRecords(const ByteString&, std::int32_t) { Stop(14); }

void Facility::WebProcessServerSyncs(const ByteString&, std::int32_t) { Stop(15); }

std::vector<ReportPeriod> Facility::BillingPeriodsGet() const {
  const FacilityTables tables =
      ReadFacilityTables(DatabasePath(), id_, {.Groups = false, .Members = false, .Billings = true});
  return BillingPeriods(tables.Billings);
}

ReportPeriodDates Facility::GetPeriodDates() { return {BillingPeriodsGet(), true}; }

// The table has one column per member and four more: M and M + 1 hold the distributor and
// generation sums of each interval, M + 2 the totals of the apportioned units, M + 3 the
// generation left for the common area. Energies are in thousandths of the kWh that ProcessPeriod
// bills. When Unread is not empty the sums are missing and the table must not be billed.
BillingTable Facility::BillingCalculate(double StartDate, double EndDate) {
  const double S = RoundDateToInterval(StartDate, 4);
  const double E = RoundDateToInterval(EndDate, 5);
  BillingTable t;
  t.M = members_.size();
  // Dates count in days, so 96 steps a day are quarter hours: 30 days give 2880. Rounding absorbs
  // the small error of fractional days, which truncation could turn into one interval less.
  const double intervals = std::nearbyint((E - S) * 96);
  // Never more than the longest period billed, whatever the dates say.
  t.N = intervals > 0 ? static_cast<std::size_t>(std::min(intervals, kMaxBillingDays * 96)) : 0;
  // The zeros matter: the totals below are built with +=, and members without readings keep them.
  t.T.assign((t.M + 4) * t.Rows(), 0.0);
  const std::size_t M = t.M;
  const std::size_t N = t.N;

  for (std::size_t i = 0; i < M; ++i) {
    if (Unit_* unit = members_[i].Unit) {
      // The status and readings used below belong to the set requested here, so this call has to
      // come first.
      unit->GetVars(4, S, E);
      const auto* member = dynamic_cast<const IFacilityUnit_*>(unit);
      // The member's own name where the facility gives it one.
      const std::string name = UnitShownName(members_[i].Identification, members_[i].Id);
      if (member != nullptr && !unit->VarsStatus(4).ok()) {
        t.Unread.push_back(UnreadPeriodText(name, S, E, unit->VarsStatus(4)));
      } else if (member != nullptr) {
        const PeriodReadings& r = member->PeriodReadingsSet();
        // Days a loss took that the server is still bringing back: billed
        // now, they would count as nothing consumed. Once nothing can bring
        // them back, the bill is made of what the file holds and names them.
        MissingReadings missing = LostReadingsOf(*unit, name, S, r, E);
        // A refusal stops the whole period through Unread, while a note only accompanies the
        // finished bill through Lost.
        if (!missing.Refusal.empty()) t.Unread.push_back(std::move(missing.Refusal));
        if (!missing.Note.empty()) t.Lost.push_back(std::move(missing.Note));
        // A value that is no number (a file written by another program) is
        // no reading: never billed as 0.
        if (std::string odd = NotNumberText(name, S, r.IntervalEnergy, r.IntervalPresent); !odd.empty())
          t.Unread.push_back(std::move(odd));
        t.Tail(i, BillingTable::kFirstDate) = Finite(r.StartDate);
        t.Tail(i, BillingTable::kLastDate) = Finite(r.EndDate);
        t.Tail(i, BillingTable::kFirstReading) = Finite(r.StartReading);
        t.Tail(i, BillingTable::kLastReading) = Finite(r.EndReading);
        // Readings beyond the table are ignored, and intervals without a reading stay at zero.
        const std::size_t n = std::min(N, r.IntervalEnergy.size());
        for (std::size_t k = 0; k < n; ++k) t.At(i, k) = Finite(r.IntervalEnergy[k]);
      }
    }
    if (services_.Progress != nullptr) {
      // Counting from i + 1 lets the last member reach 100: three members report 33, 67 and 100.
      services_.Progress->Progress(static_cast<int>(std::nearbyint(static_cast<double>(i + 1) / M * 100)));
    }
  }
  // Leaving only after the loop lets one refusal name every unread member, and leaving before the
  // sums avoids consistency messages about incomplete data.
  if (!t.Unread.empty()) return t;

  // These sums must be complete before the next loop, where types 2 and 3 are split by them.
  for (std::size_t k = 0; k < N; ++k) {
    double d = 0;
    double g = 0;
    for (std::size_t i = 0; i < M; ++i) {
      if (members_[i].BillingType == 0) d += t.At(i, k);
      if (members_[i].BillingType == 1) g += t.At(i, k);
    }
    t.At(M, k) = d;
    t.At(M + 1, k) = g;
  }

  for (std::size_t i = 0; i < M; ++i) {
    double& dist = t.Tail(i, BillingTable::kDistributor);
    double& gen = t.Tail(i, BillingTable::kGeneration);
    switch (members_[i].BillingType) {
      case 0:
        for (std::size_t k = 0; k < N; ++k) dist += t.At(i, k);
        break;
      case 1:
        for (std::size_t k = 0; k < N; ++k) gen += t.At(i, k);
        break;
      case 2:
      case 3:
        for (std::size_t k = 0; k < N; ++k) {
          const double c = t.At(i, k);
          const double d = t.At(M, k);
          const double g = t.At(M + 1, k);
          // Only a positive sum divides: generation against an equal negative
          // distributor figure would give no finite share.
          if (g != 0 && d + g > 0) {
            // With d = 300 and g = 100, a unit that used 40 in the interval gets 30 from the
            // distributor and 10 from generation.
            dist += c * d / (d + g);
            gen += c * g / (d + g);
          } else {
            // The whole amount counts as the distributor's, so the two parts still add up to c, as
            // the check below expects.
            dist += c;
          }
        }
        break;
      default: break;
    }
    const double P = dist + gen;
    const double R = t.Tail(i, BillingTable::kLastReading) - t.Tail(i, BillingTable::kFirstReading);
    // A difference of up to 1, a thousandth of a kWh, is tolerated. Beyond that the user is told,
    // but the calculation goes on with the interval sums.
    if (std::fabs(P - R) > 1) {
      ShowMessage(std::string(kConsistency) + "\r\n\r\nUnidade " + members_[i].Id + " : " +
                      FormatGeneralNumber(std::fabs(P - R)),
                  kCriticalOk);
    }
  }

  for (std::size_t i = 0; i < M; ++i) {
    if (members_[i].BillingType == 1) t.Tail(M + 1, BillingTable::kGeneration) += t.Tail(i, BillingTable::kGeneration);
    // Type 3 was split in the same way but is left out here, so its consumption remains in the
    // common area's share.
    if (members_[i].BillingType == 2) {
      t.Tail(M + 2, BillingTable::kDistributor) += t.Tail(i, BillingTable::kDistributor);
      t.Tail(M + 2, BillingTable::kGeneration) += t.Tail(i, BillingTable::kGeneration);
    }
  }
  // If 500 was generated and the apportioned units took 420 of it, 80 is left for the common area.
  t.Tail(M + 3, BillingTable::kGeneration) =
      t.Tail(M + 1, BillingTable::kGeneration) - t.Tail(M + 2, BillingTable::kGeneration);
  return t;
}

bool Facility::BillingProcess(double StartDate, double EndDate) {
  const std::optional<std::string> refused = ProcessPeriod(StartDate, EndDate);
  if (refused) ShowMessage(*refused, kCriticalOk);
  return !refused;
}

bool Facility::HoldsPeriod(double StartDate, double EndDate) const {
  return SameSecond(billing_.StartDate, StartDate) && SameSecond(billing_.EndDate, EndDate);
}

bool Facility::KeepBilling(const FacilityBilling& held, const std::vector<FacilityGroup>& groups) {
  // An end date of zero marks a bill that was never made. The checks in memory come first, so the
  // database is opened only when they pass.
  if (held.EndDate == 0 || groups != groups_ || held.Members.size() != members_.size()) return false;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    const FacilityMember& m = members_[i];
    // Members are compared by position, so the same members in another order do not match.
    const MemberBilling& h = held.Members[i];
    if (h.Id != m.Id || h.GroupIndex != m.GroupIndex || h.Identification != m.Identification ||
        h.IdealFraction != m.IdealFraction || h.BillingType != m.BillingType)
      return false;
  }
  const FacilityTables tables =
      ReadFacilityTables(DatabasePath(), id_, {.Groups = false, .Members = false, .Billings = true});
  const std::optional<std::size_t> period =
      tables.Problems.empty() ? FindBillingPeriod(tables.Billings, held.StartDate, held.EndDate) : std::nullopt;
  if (!period) return false;
  const FacilityBillingRow& row = tables.Billings[*period];
  // Exact comparison of the numbers works because ProcessPeriod copies them unchanged from the
  // row. A further field copied there has to be compared here too. The stored total is found in
  // the bill as the installation's distributor consumption.
  if (row.Description != held.Description || row.TariffText != held.TariffText ||
      row.GenerationText != held.GenerationText || row.AdditionalText != held.AdditionalText ||
      row.TariffRate != held.TariffRate || row.GenerationCost != held.GenerationCost ||
      row.AdditionalCost != held.AdditionalCost || row.BillCommonArea != held.BillCommonArea ||
      row.TotalConsumptionKwh != held.Consumption[BillingKind::Distributor][FacilityScope::Installation])
    return false;
  billing_ = held;
  return true;
}

std::optional<std::string> Facility::ProcessPeriodShown(double StartDate, double EndDate) {
  if (services_.Progress != nullptr) services_.Progress->Show("Processando ...");
  // A refusal comes back as a value, so the progress window is hidden after it just as after a
  // finished bill.
  std::optional<std::string> refused = ProcessPeriod(StartDate, EndDate);
  if (services_.Progress != nullptr) services_.Progress->Hide();
  return refused;
}

std::optional<std::string> Facility::ProcessPeriod(double StartDate, double EndDate) {
  using namespace BillingKind;
  // Cleared first, so that a refusal for another reason does not carry the names of an earlier
  // run.
  unread_.clear();
  const FacilityTables tables =
      ReadFacilityTables(DatabasePath(), id_, {.Groups = false, .Members = false, .Billings = true});
  // Problems in reading the table count as a period not found, so no bill is made from a doubtful
  // row.
  const std::optional<std::size_t> period =
      tables.Problems.empty() ? FindBillingPeriod(tables.Billings, StartDate, EndDate) : std::nullopt;
  if (!period) return std::string(kOnlyConfiguredPeriods);
  // Points into tables, which has to live until the last use of row.
  const FacilityBillingRow* row = &tables.Billings[*period];
  // Written as a negated comparison so that a NaN difference is refused as well. The check stands
  // before BillingCalculate, which would otherwise cut the period short.
  if (!(EndDate - StartDate <= kMaxBillingDays)) return std::string(kPeriodTooLong);

  // Read before the bill held is touched: a member that could not be read
  // leaves no bill, never one that counts it as zero.
  const BillingTable t = BillingCalculate(StartDate, EndDate);
  unread_ = t.Unread;
  if (!t.Unread.empty()) {
    // Nor does a bill of this period made before stand in for it on paper or in a file.
    if (HoldsPeriod(StartDate, EndDate)) billing_ = FacilityBilling{};
    std::string refusal = kMembersUnread;
    for (const std::string& line : t.Unread) refusal += "\r\n\r\n" + line;
    return refusal;
  }

  // Nothing below refuses any more, so the held bill is overwritten in place and always as a
  // whole.
  FacilityBilling& b = billing_;
  b.StartDate = StartDate;
  b.EndDate = EndDate;
  b.Description = row->Description;
  b.TariffText = row->TariffText;
  b.GenerationText = row->GenerationText;
  b.AdditionalText = row->AdditionalText;
  b.TariffRate = row->TariffRate;
  b.GenerationCost = row->GenerationCost;
  b.AdditionalCost = row->AdditionalCost;
  b.BillCommonArea = row->BillCommonArea;
  b.Lost = t.Lost;
  b.Consumption = {};
  b.Value = {};
  // The installation's distributor consumption is the stored figure, not the sum of the type 0
  // meters; those serve to split each interval between the two sources.
  b.Consumption[Distributor][FacilityScope::Installation] = row->TotalConsumptionKwh;

  b.Members.clear();
  b.Members.reserve(members_.size());
  // Keeps the order of members_, so one index serves the table's columns, members_ and the bill's
  // members alike.
  for (std::size_t i = 0; i < members_.size(); ++i) {
    MemberBilling mb;
    mb.Index = static_cast<std::int32_t>(i);
    mb.Id = members_[i].Id;
    mb.GroupIndex = members_[i].GroupIndex;
    mb.Identification = members_[i].Identification;
    mb.IdealFraction = members_[i].IdealFraction;
    mb.BillingType = members_[i].BillingType;
    b.Members.push_back(std::move(mb));
  }

  const std::size_t M = t.M;
  constexpr int I = FacilityScope::Installation, U = FacilityScope::Units, C = FacilityScope::CommonArea;
  auto& c = b.Consumption;
  // Dividing by 1000 brings the table's energies to kWh, the unit of the stored total they are
  // added to.
  c[Generation][I] = t.Tail(M + 1, BillingTable::kGeneration) / 1000;
  c[Total][I] = c[Distributor][I] + c[Generation][I];
  c[Distributor][U] = t.Tail(M + 2, BillingTable::kDistributor) / 1000;
  c[Generation][U] = t.Tail(M + 2, BillingTable::kGeneration) / 1000;
  c[Total][U] = c[Distributor][U] + c[Generation][U];
  // The common area gets what the apportioned units did not use: with 10000 kWh billed and 8200 in
  // the units, 1800 remain.
  c[Distributor][C] = c[Distributor][I] - c[Distributor][U];
  c[Generation][C] = t.Tail(M + 3, BillingTable::kGeneration) / 1000;
  c[Total][C] = c[Distributor][C] + c[Generation][C];

  const double distributorRate = b.TariffRate;
  // Both rates divide by the installation's consumption, so they can be taken only after it is
  // filled in above; on the cleared values they would be 0.
  const double generationRate = b.GenerationRate();
  const double additionalRate = b.AdditionalRate();
  for (int s = 0; s < 3; ++s) {
    b.Value[Distributor][s] = c[Distributor][s] * distributorRate;
    b.Value[Generation][s] = c[Generation][s] * generationRate;
    b.Value[Total][s] = b.Value[Distributor][s] + b.Value[Generation][s];
  }
  // The additional cost enters the installation's total only, so the values of units and common
  // area do not add up to it.
  b.Value[Total][I] += b.AdditionalCost;

  double fractions = 0;
  for (std::size_t i = 0; i < M; ++i) {
    MemberBilling& m = b.Members[i];
    m.PreviousDate = t.Tail(i, BillingTable::kFirstDate);
    m.CurrentDate = t.Tail(i, BillingTable::kLastDate);
    m.PreviousReading = t.Tail(i, BillingTable::kFirstReading) / 1000;
    m.CurrentReading = t.Tail(i, BillingTable::kLastReading) / 1000;
    auto& mc = m.Consumption;
    mc[Distributor][MemberScope::Unit] = t.Tail(i, BillingTable::kDistributor) / 1000;
    mc[Generation][MemberScope::Unit] = t.Tail(i, BillingTable::kGeneration) / 1000;
    mc[Total][MemberScope::Unit] = mc[Distributor][MemberScope::Unit] + mc[Generation][MemberScope::Unit];
    // A fraction of 0.05 of 1800 kWh adds 90 to the member. Without common area billing nothing is
    // written here, and the sums below use the part as a new MemberBilling holds it; the total of
    // fractions then stays 0.
    if (b.BillCommonArea) {
      mc[Distributor][MemberScope::CommonArea] = c[Distributor][C] * m.IdealFraction;
      mc[Generation][MemberScope::CommonArea] = c[Generation][C] * m.IdealFraction;
      mc[Total][MemberScope::CommonArea] =
          mc[Distributor][MemberScope::CommonArea] + mc[Generation][MemberScope::CommonArea];
      fractions += m.IdealFraction;
    }
    for (int k : {Distributor, Generation}) {
      mc[k][MemberScope::Total] = mc[k][MemberScope::Unit] + mc[k][MemberScope::CommonArea];
    }
    mc[Total][MemberScope::Total] = mc[Distributor][MemberScope::Total] + mc[Generation][MemberScope::Total];
    for (int s = 0; s < 3; ++s) {
      m.Value[Distributor][s] = mc[Distributor][s] * distributorRate;
      m.Value[Generation][s] = mc[Generation][s] * generationRate;
      m.Value[Total][s] = m.Value[Distributor][s] + m.Value[Generation][s];
    }
    // Must follow the loop, which assigns this value. An additional cost of 600 over 12000 kWh is
    // 0.05 per kWh, so a member with 290 kWh in total pays 14.50 more. Its unit and common area
    // values do not show this part.
    m.Value[Total][MemberScope::Total] += additionalRate * mc[Total][MemberScope::Total];
  }
  b.IdealFractionTotal = fractions;
  return std::nullopt;
}

}  // namespace vexor
