// The registrar's report assembly: titles, the simulation steps into the
// work area, and one builder per report asked for.
#include "units/vexor/VexorReportSource.h"

#include <algorithm>
#include <cmath>

#include "common/DaySerial.h"
#include "common/SimulationProgress.h"
#include "units/framework/UnreadReadings.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/analysis/AnalysisReports.h"
#include "units/vexor/invoices/InvoiceReports.h"
#include "units/vexor/simulation/SimulationAggregates.h"
#include "units/vexor/simulation/SimulationBillings.h"
#include "units/vexor/simulation/SimulationPars.h"
#include "units/vexor/simulation/SimulationVars0.h"

namespace vexor {

namespace {

// Turns a period of a registrar or virtual unit into its list of reports. An assembly marks the
// source busy, simulates the period into a work area unless a print can use the one kept, and
// hands the results to one builder for each report asked for. Events that would rebuild windows
// are collected while the busy flag is up and raised once it is down. The work area is shared
// between calls: it is either complete for its two dates or empty, and a later print depends on
// that. Titles are matched to reports by position.
const char* const kTitles[] = {
    "Resumo",           "Faturas",      "Meta",         "Demanda", "Consumo", "Energia Reativa", "Fator de Potência",
    "Corr. Capacitiva", "Carregamento", "Interrupções", "Unidades"};

// Codes that make windows and panels rebuild: held while busy, raised after.
bool Deferred(std::int32_t code) {
  // Codes outside this list are not kept, so one that arrives during a run is not raised a second
  // time.
  return code == ObjectEventCode::SettingsLoaded || code == ObjectEventCode::BillingStored ||
         code == ObjectEventCode::RecordsStored || code == ObjectEventCode::BillingSettingsChanged;
}

// Hides the progress window on every way out.
class ProgressScope {
 public:
  // A null progress is allowed: the calls below then do nothing, and an assembly runs the same
  // with no progress window.
  explicit ProgressScope(SimulationProgress* progress) : progress_(progress) {}
  ~ProgressScope() {
    if (progress_ != nullptr) progress_->Hide();
  }
  // A copy would hide the window a first time too early, when the shorter-lived of the two goes
  // out of scope.
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;
  void Show(const std::string& label) const {
    if (progress_ != nullptr) progress_->Show(label);
  }
  void Set(int percent) const {
    if (progress_ != nullptr) progress_->Progress(percent);
  }

 private:
  SimulationProgress* progress_;
};

}  // namespace

std::vector<std::int32_t> RegistrarHolidays(double startDate, double endDate) {
  // Floored and not rounded: a start of 45000.75 gives day 45000, where rounding would give 45001
  // and lose the first day.
  return GetHolidays(static_cast<std::int32_t>(std::floor(startDate)), static_cast<std::int32_t>(std::floor(endDate)));
}

VexorReportSource::VexorReportSource(Unit_Vexor& unit)
    : UnitReportSource(unit),
      unit_(unit),
      mEventHandler_(std::make_unique<EventHandler>(
          [this](ObjectEventSource&, std::int32_t code, const EventArgs&) { OnUnitEvent(code); })) {
  // The handler holds this object's address, so the source must stay where it is once it listens.
  unit_.EventHandlerAdd(*mEventHandler_, EventGroupConnection | EventGroupData | EventGroupUnit);
}

VexorReportSource::~VexorReportSource() = default;

void VexorReportSource::OnUnitEvent(std::int32_t code) {
  // Each code is kept once, in order of first arrival: two RecordsStored and one BillingStored
  // during a run leave two entries.
  if (busy_ && Deferred(code) && std::find(deferred_.begin(), deferred_.end(), code) == deferred_.end())
    deferred_.push_back(code);
}

void VexorReportSource::RunBusy(const std::function<void()>& work) {
  // Lowers the flag also when the work throws; left up, it would make later assemblies return
  // titles only.
  struct Busy {
    bool& flag;
    ~Busy() { flag = false; }
  } busy{busy_};
  busy_ = true;
  work();
  // The flag goes down before the codes are raised, so a listener that asks for reports in
  // response gets a full assembly and not just titles.
  busy_ = false;
  std::vector<std::int32_t> codes;
  // The list is emptied before dispatching, so a listener that starts another busy run fills a
  // fresh list and does not disturb the loop below.
  codes.swap(deferred_);
  for (std::int32_t code : codes) unit_.DispatchListenerEvent(code);
}

ReportPeriodDates VexorReportSource::GetPeriodDates() {
  ReportPeriodDates out;
  // The search shows and hides the progress window: not in the middle of an assembly.
  if (!busy_) {
    // The new list replaces the kept one only when the search succeeds. After a failure, or during
    // a run, the caller gets the periods of the last successful search, or none before the first.
    std::vector<std::array<double, 2>> dates;
    if (unit_.GetBillingPeriodDates(dates, services_.Progress).ok()) {
      lastPeriods_.clear();
      for (const auto& d : dates) lastPeriods_.push_back({d[0], d[1]});
    }
  }
  out.Periods = lastPeriods_;
  return out;
}

// The order of the steps is fixed by what they feed: Pars serve Vars0, Vars0 make Days, Days make
// Weeks and PeriodTotals, and Billings need Pars and PeriodTotals. Results gather in a local work
// area that replaces the kept one only at the end, so a failure at any step leaves the kept one
// empty and not half filled.
DaoStatus VexorReportSource::Simulate(double StartDate, double EndDate) {
  const auto progress = [this](int percent) {
    if (services_.Progress != nullptr) services_.Progress->Progress(percent);
  };
  work_.Clear();
  SimulationWorkArea w;
  const auto fail = [&](DaoStatus st) {
    work_.Clear();
    return st;
  };
  // Dates are in days, so 1/96 is 15 minutes: a period that starts at 45000.0 has its days counted
  // from 00:15 of that day, past the starting instant itself.
  w.DayTypeCounts = CountPeriodDays(StartDate + 1.0 / 96, EndDate);
  if (DaoStatus st = SimulationGetPars(unit_, 0, StartDate, EndDate, w.Pars); !st.ok()) return fail(st);
  if (DaoStatus st =
          SimulationGetVars0(unit_, StartDate, EndDate, w.Pars, w.Vars0, RegistrarHolidays(StartDate, EndDate), false);
      !st.ok())
    return fail(st);
  progress(30);
  if (DaoStatus st = SimulationGetVars1(StartDate, EndDate, w.Vars0, w.Days); !st.ok()) return fail(st);
  progress(35);
  if (DaoStatus st = SimulationGetVars3(StartDate, EndDate, w.Days, w.Weeks); !st.ok()) return fail(st);
  progress(40);
  // This may come after the weeks because both are made from Days; what matters is that
  // PeriodTotals are ready before the billings.
  if (DaoStatus st = SimulationGetVars2(StartDate, EndDate, w.Days, w.PeriodTotals); !st.ok()) return fail(st);
  if (DaoStatus st =
          SimulationGetBillings(StartDate, EndDate, unit_.Identification(), w.Pars, w.PeriodTotals, w.Billings);
      !st.ok())
    return fail(st);
  progress(45);
  if (DaoStatus st = SimulationGetFaults(unit_, StartDate, EndDate, w.Faults); !st.ok()) return fail(st);
  progress(50);
  // The goals take the Pars and Days of the earlier steps, and the same holidays that Vars0 was
  // read with.
  if (DaoStatus st = SimulationGetGoal(StartDate, EndDate, unit_.MemMassEndDate(), w.Pars, w.Days, w.Goals,
                                       RegistrarHolidays(StartDate, EndDate));
      !st.ok())
    return fail(st);
  w.StartDate = StartDate;
  w.EndDate = EndDate;
  w.Valid = true;
  work_ = std::move(w);
  return DaoStatus::Ok();
}

std::vector<double> IntervalEnds(const std::vector<SimulationVars0>& records) {
  std::vector<double> ends;
  ends.reserve(records.size());
  for (const SimulationVars0& v : records) ends.push_back(v.IntervalDate);
  return ends;
}

std::vector<classReport> VexorReportSource::AssemblyReports(double StartDate, double EndDate,
                                                            const ReportTextMeter& OutputDevice,
                                                            const ReportAssemblyOptions& AssemblyOptions) {
  const std::size_t count = unit_.IsVirtual() ? 11 : 10;
  std::vector<classReport> reports(count);
  // Set before the early return, so a caller can list the reports without any simulation.
  for (std::size_t i = 0; i < count; ++i) reports[i].SetTitle(kTitles[i]);
  // Only the titles; and a call that comes in through the progress window's
  // events while an assembly runs gets no more.
  if (!AssemblyOptions || busy_) return reports;

  RunBusy([&] {
    const ProgressScope progress(services_.Progress);
    const bool printer = OutputDevice.IsPrinter();
    // A print draws the period processed last on the screen; with nothing
    // of that period kept, it is simulated first.
    const bool simulate = !printer || !work_.Valid || work_.StartDate != StartDate || work_.EndDate != EndDate;
    // A screen assembly simulates each time. A print for the same two dates skips this block and
    // draws from what is kept; the dates are compared as exact doubles, so the slightest
    // difference means a new simulation.
    if (simulate) {
      progress.Show("Processando ...");
      const DaoStatus st = unit_.ReadRepairing([&] { return Simulate(StartDate, EndDate); });
      // When Simulate failed, the work area is empty, and so is the list of interval ends passed
      // here.
      const std::string unread = UnreadOrAwaitedText(unit_, StartDate, EndDate, st, IntervalEnds(work_.Vars0));
      if (!unread.empty()) {
        // No report of a period read in part: its missing days would show as nothing consumed.
        work_.Clear();
        const std::string refusal = "Não foi possível processar o período.\r\n" + unread;
        if (services_.Message) services_.Message(refusal);
        // The return that follows leaves only the lambda: the caller still gets all the titles,
        // with the refusal in the first report.
        reports[0].SetRefusal(refusal);
        return;
      }
      // Days a loss took that nothing brings back: the report is made of what
      // the file holds, and says what it is made without.
      if (const std::string lost = LostReadingsOf(unit_, StartDate, EndDate, IntervalEnds(work_.Vars0)).Note;
          !lost.empty() && services_.Message)
        services_.Message(lost);
    }
    analysis::AnalysisContext ctx{printer ? analysis::kPrinter : analysis::kScreen, OutputDevice};
    // Stays 0 on the screen, and on a printer when no PageBottom service was set.
    ctx.PageBottom = printer && services_.PageBottom ? services_.PageBottom() : 0;
    ctx.ReportStartDate = StartDate;
    ctx.ReportEndDate = EndDate;
    ctx.ReportDataEndDate = unit_.MemMassEndDate();
    VarsGraphPars& pars = unit_.VarsGraphPars();
    // A unit whose settings never loaded shows its figures as stored.
    for (std::int32_t v = 0; v < 3; ++v)
      if (!pars.Format(v).empty())
        ctx.Vars[static_cast<std::size_t>(v)] = {pars.Format(v), pars.Prefix(v), pars.PrefixFactor(v)};

    const SimulationWorkArea& w = work_;
    for (std::size_t i = 0; i < 10; ++i) {
      const std::int32_t option = ReportAssemblyOption(AssemblyOptions, i);
      // An option of 0 leaves the report with its title alone. The invoices also use the value
      // itself; for the other reports any nonzero value just means build it.
      if (option != 0) {
        classReport& r = reports[i];
        switch (i) {
          case 0: analysis::ReportSummary(ctx, r, w.DayTypeCounts, w.Billings, w.Weeks, w.Goals, w.Faults); break;
          case 1: {
            const InvoiceReportDevice device{printer ? kInvoicePrinter : kInvoiceScreen, OutputDevice,
                                             printer ? std::optional<double>(ctx.PageBottom) : std::nullopt};
            // The invoices of an empty work area: a zeroed record.
            const std::vector<SimulationFat> none(1);
            // Both choices are const lists of the same type, so the conditional passes a reference
            // and copies nothing.
            ReportInvoices(device, r, w.DayTypeCounts, w.Billings.empty() ? none : w.Billings, option, StartDate,
                           EndDate);
            break;
          }
          case 2: analysis::ReportGoal(ctx, r, w.DayTypeCounts, w.Goals); break;
          case 3: analysis::ReportDemand(ctx, r, w.DayTypeCounts, w.Weeks); break;
          case 4: analysis::ReportConsumption(ctx, r, w.DayTypeCounts, w.Weeks); break;
          case 5: analysis::ReportReactiveEnergy(ctx, r, w.DayTypeCounts, w.Weeks); break;
          case 6: analysis::ReportPowerFactor(ctx, r, w.DayTypeCounts, w.Weeks); break;
          case 7: analysis::ReportCapacitiveCorrection(ctx, r, w.DayTypeCounts, w.Weeks); break;
          case 8: analysis::ReportLoading(ctx, r, w.DayTypeCounts, w.Weeks); break;
          default: analysis::ReportInterruptions(ctx, r, w.DayTypeCounts, w.Faults); break;
        }
      }
      // Goes on from the 50 where the simulation's steps end: i = 0 gives 55 and i = 9 gives 100.
      // It moves on for reports not asked for too.
      progress.Set(55 + 5 * static_cast<int>(i));
    }
  });
  // The units report is its print option alone, whatever was asked.
  if (count == 11) reports[10].SetPrintOptions(ReportPrintOptions{{0, "Análise de unidades", 1}});
  return reports;
}

}  // namespace vexor
