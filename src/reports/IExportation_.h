// What the exportation panel asks of a source whose data can be written, for
// a chosen period, to a spreadsheet or a text file; the options it hands
// back, and the one writer and option reader that every source shares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/EventHandler.h"
#include "reports/IReport_.h"

namespace vexor {

struct ExportSheet;

// The groups the panel listens to: records and billing (2), the unit (4).
inline constexpr std::uint8_t ExportationEventGroup = EventGroupData | EventGroupUnit;

namespace ExportationFileType {
inline constexpr std::int32_t Spreadsheet = 0;
inline constexpr std::int32_t Text = 1;
}  // namespace ExportationFileType

// Bits of GetExportationOptions.
namespace ExportationOption {
inline constexpr std::int32_t OpenFile = 1;
inline constexpr std::int32_t MergeDateTime = 2;
inline constexpr std::int32_t StartEnd = 4;
inline constexpr std::int32_t InsertMissing = 8;
inline constexpr std::int32_t Linearise = 16;
inline constexpr std::int32_t Interval = 32;
}  // namespace ExportationOption

// Status codes of Export. The program writes its files itself, so no
// source answers SpreadsheetProgram or DocumentProgram.
namespace ExportationStatus {
inline constexpr std::int32_t Written = 0;
inline constexpr std::int32_t NotReplaced = -1;
inline constexpr std::int32_t SpreadsheetProgram = -2;
inline constexpr std::int32_t DocumentProgram = -3;
inline constexpr std::int32_t Failed = -4;
}  // namespace ExportationStatus

// One element per declared bit of 2, 4, 16, 8 and 32, in exactly this order
// (16 before 8) and without gaps: a Boolean for each box, the minutes of the
// interval for 32. Bit 1 has none.
using ExportationValue = std::variant<bool, std::int32_t>;
using ExportationOptions = std::vector<ExportationValue>;

// The options by name; an option not declared keeps its default.
struct ExportationChoice {
  bool MergeDateTime = false;
  bool StartEnd = false;
  bool Linearise = false;
  bool InsertMissing = false;
  // Minutes; 0 when bit 32 is not declared.
  std::int32_t Interval = 0;
  bool operator==(const ExportationChoice&) const = default;
};

// The array for a source declaring `declared`.
ExportationOptions BuildExportationOptions(std::int32_t declared, const ExportationChoice& choice);
// The only reader of the array: nothing when it does not match `declared`
// (another count, a Boolean where the minutes belong or the reverse, an
// interval not above 0).
std::optional<ExportationChoice> ReadExportationOptions(std::int32_t declared, const ExportationOptions& options);

class IExportation_ {
 public:
  virtual ~IExportation_() = default;

  // Starts default file names: the type's name, a dash and the identifier.
  virtual std::string Id() const = 0;
  virtual void EventHandlerAdd(const EventHandler& handler, std::uint8_t EventGroup) = 0;
  virtual void EventHandlerRemove(const EventHandler& handler, std::uint8_t EventGroup) = 0;
  // Writes FileName (FileType 0 a workbook, 1 text) for the period; a status
  // code, with ErrorDescription set for Failed.
  virtual std::int32_t Export(const std::string& FileName, std::int32_t FileType, double StartDate, double EndDate,
                              const ExportationOptions& ExportationOptions, std::string& ErrorDescription) = 0;
  virtual std::int32_t GetExportationOptions() = 0;
  // Minutes, each of 5, 10, 15, 30, 60, 180, 360, 720 and 1440, in the order
  // to offer them.
  virtual std::vector<std::int32_t> GetIntervals() = 0;
  // Ascending; empty when nothing is stored.
  virtual std::vector<ReportPeriod> GetPeriodDates(std::int32_t Options) = 0;
};

// How a source's Export writes its table: NotReplaced, nothing written, when
// the file at FileName cannot be replaced (a folder there, a folder that
// takes no new entries); Failed with the writer's text when writing fails.
// The old file stays until the new one is complete.
std::int32_t WriteExportationSheet(const ExportSheet& sheet, const std::string& FileName, std::int32_t FileType,
                                   std::string& ErrorDescription);

}  // namespace vexor
