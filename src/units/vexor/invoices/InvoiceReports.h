// The invoice analysis of a billing period and its detailed invoices, laid
// out on the output device the report is assembled for.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/Holidays.h"
#include "reports/ReportTextMeter.h"
#include "reports/classReport.h"
#include "units/vexor/simulation/SimulationTypes.h"

namespace vexor {

// Output devices: the report picture box, or the printer (any other value).
inline constexpr std::int32_t kInvoiceScreen = 0;
inline constexpr std::int32_t kInvoicePrinter = 1;

// What every builder measures on. On paper, PageBottom is the printable
// bottom of a page in report units: a detailed invoice that would run past it
// (one with every row on A4 does) is closed above it and goes on in a frame on
// the next page.
struct InvoiceReportDevice {
  std::int32_t OutputDevice = kInvoiceScreen;
  const ReportTextMeter& Meter;
  std::optional<double> PageBottom = std::nullopt;
};

// Clears `Report` and draws the summary and the detailed invoices that
// `Options` selects (-1: those the record's settings display, and then the
// print options are written too).
void ReportInvoices(const InvoiceReportDevice& Device, classReport& Report, const DayTypeCounts& PeriodDays,
                    const std::vector<SimulationFat>& FatArray, std::int32_t Options, double ReportStartDate,
                    double ReportEndDate);

// One detailed invoice from Y down, of element 0 (a zeroed record when the
// array is empty); the report's Height becomes its bottom. A tariff outside
// 0 to 5 draws nothing and leaves Height alone.
void ReportInvoiceDetail(const std::vector<SimulationFat>& FatArrayPtr, std::int32_t Tariff,
                         const InvoiceReportDevice& Device, classReport& Report, float Y);
// Tariffs 0 to 3 and 4 to 5 by the same frame and blocks.
void ReportInvoiceRegulated(const std::vector<SimulationFat>& FatArrayPtr, std::int32_t Tariff,
                            const InvoiceReportDevice& Device, classReport& Report, float Y);
void ReportInvoiceFreeMarket(const std::vector<SimulationFat>& FatArrayPtr, std::int32_t Tariff,
                             const InvoiceReportDevice& Device, classReport& Report, float Y);

}  // namespace vexor
