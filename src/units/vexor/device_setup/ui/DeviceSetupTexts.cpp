/*
 * Builds the Portuguese texts of the device setup window and does the arithmetic behind its demand
 * table and clock setting. The functions keep no state between calls; only CalculateDemandTable
 * changes an argument, the output it fills. Three of them share one convention for a cell: a
 * maximum of 65535 means no upper limit, so CellText hides it, ParseCell supplies it and
 * CalculateDemandTable stores it.
 */
#include "units/vexor/device_setup/ui/DeviceSetupTexts.h"

#include <cmath>
#include <cstdio>

#include "common/CoerceTexts.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"

namespace vexor {

std::string ConnStatusText(ConnStatusCode status) {
  switch (status) {
    case ConnStatusIdle:
      return "Desconectado";
    case ConnStatusConnecting:
      return "Conectando . . .";
    case ConnStatusConnected:
      return "Conectado";
    case ConnStatusPortError:
      return "Erro na porta serial (\"COMM ERROR\")";
    case ConnStatusNoDialTone:
      return "Sem tom de discagem (\"NO DIALTONE\")";
    case ConnStatusLineBusy:
      return "Linha ocupada (\"LINE BUSY\")";
    case ConnStatusNoAnswer:
      return "Sem resposta do modem remoto (\"NO ANSWER\")";
    case ConnStatusNoCarrier:
      return "Sem portadora (\"NO CARRIER\")";
  }
  // Reached only by a value without a case above; the caller then gets an empty text.
  return {};
}

std::string ModelName(std::int32_t unitType, bool known) {
  // Checked first because UnitType defaults to 0, which would otherwise name a real model.
  if (!known) return {};
  switch (unitType) {
    case -1:
      return "MW7L / MW3L / TZK";
    case 0:
      return "MW7 - registrador de 4 canais";
    case 1:
      return "MW3 - registrador de 1 canal";
    case 2:
      return "TZK - controlador de postos horários";
    case 3:
      return "QN - gerenciador de energia";
    case 4:
      return "HX - registrador de vazão";
    case 5:
      return "HY - registrador de grandezas";
    default:
      return {};
  }
}

namespace {
// Keeps the last two digits, and the second modulo brings negatives into 0 to 99: 123 gives "23",
// -1 gives "99".
std::string TwoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", ((v % 100) + 100) % 100);
  return buf;
}
}  // namespace

std::string VersionText(const UnitInformation& u) {
  const double built = DateSerial(u.FirmwareBuilt.Year, u.FirmwareBuilt.Month, u.FirmwareBuilt.Day);
  return "Hardware  " + TwoDigits(u.HardwareMajor) + "." + TwoDigits(u.HardwareMinor) + "  /  Firmware  " +
         TwoDigits(u.FirmwareMajor) + "." + TwoDigits(u.FirmwareMinor) + "  (" +
         FormatDatePattern(built, LocaleDateFormat()) + ")";
}

// Pads or cuts to the last six digits: 42 gives "000042", 1234567 gives "234567". Serials that
// differ only above the sixth digit therefore read the same.
std::string SixDigits(std::int64_t id) {
  const std::string digits = "000000" + std::to_string(id);
  return digits.substr(digits.size() - 6);
}

std::string IdentityQuestion(std::int64_t found, std::int64_t expected) {
  return "O Sistema encontrou a unidade remota \"" + SixDigits(found) + "\" onde era esperada a \"" +
         SixDigits(expected) + "\". Você deseja continuar mesmo assim?";
}

std::string MemoryCapacityText(int capacity) { return FormatNumberPattern(capacity, "###,##0") + " registros"; }

std::string MemoryUseText(std::int32_t unitType, int capacity, std::optional<double> used) {
  if (!used) return "Desconhecida";
  const double records = *used * capacity;
  std::string count = FormatNumberPattern(records, "##,##0");
  // Indexed by text length: two spaces for each digit short of five and one for a missing
  // separator, so "123" gets 5 and "1" gets 9. Longer texts must skip the lookup, which ends at 5.
  static constexpr int kPad[] = {0, 9, 7, 5, 0, 2};
  if (count.size() <= 5) count = std::string(static_cast<std::size_t>(kPad[count.size()]), ' ') + count;
  std::string text = count + " registros  -  " + FormatNumberPattern(*used * 100.0, "0.00") + "%";
  // 97 records make a day of a registrar; the others keep no such days.
  if (unitType >= -1 && unitType <= 3) text += "  (" + FormatNumberPattern(records / 97.0, "0.0") + " dias)";
  return text;
}

// Cells 0 to 26 step by 30 seconds, from 00:14:00 down to 00:01:00; cells 27 to 29 step by 15,
// giving 00:45, 00:30 and 00:15 in minutes and seconds.
std::string CellLabel(int k) {
  const int left = k <= 26 ? 840 - 30 * k : 45 - 15 * (k - 27);
  char buf[32];
  std::snprintf(buf, sizeof buf, "00:%02d:%02d", left / 60, left % 60);
  return buf;
}

std::string CellText(std::int32_t pulseMin, std::int32_t pulseMax) {
  if (pulseMax == 65535) return std::to_string(pulseMin);
  return std::to_string(pulseMin) + " - " + std::to_string(pulseMax);
}

// Text that does not parse becomes 0 and 0. A typed maximum of 0 after a positive minimum also
// turns into 65535.
std::pair<std::int32_t, std::int32_t> ParseCell(const std::string& text) {
  const std::optional<TwoNumbers> n = ParseTwoNumbers(text);
  double a = n ? n->first : 0.0, b = n ? n->second : 0.0;
  if (a > 0 && b == 0) b = 65535;
  auto whole = [](double v) {
    // Beyond any register: kept out of range so that "&Aplicar" refuses it.
    return static_cast<std::int32_t>(std::nearbyint(std::fmin(v, 2147483647.0)));
  };
  return {whole(a), whole(b)};
}

void CalculateDemandTable(OutputSettings& o, const DemandTableInput& in) {
  const double k = in.Constant, s = in.Setpoint;
  // Pulses in a full 15-minute interval, a quarter of an hour at the setpoint: S = 600 and K = 1.5
  // give 100. A zero constant gives zero cells instead of a division by zero.
  const double a = k == 0 ? 0.0 : s / (4.0 * k);
  for (int t = 0; t < 4; ++t) {
    if (!in.AllTables && t != in.CurrentTable) continue;
    for (int cell = 0; cell < 30; ++cell) {
      double e = 0;
      // Each branch is the share of a due by the time CellLabel gives for the same index. With a =
      // 100, cell 0 (1 minute elapsed) gives 6.67, cell 26 (14 minutes) 93.33 and cell 29 (14:45)
      // 98.33, stored as 6, 93 and 98.
      if (cell == 0)
        e = a / 15.0;
      else if (cell <= 26)
        e = a * 28.0 / 30.0 - a / 30.0 * (26 - cell);
      else
        e = a - a / 60.0 * (30 - cell);
      std::int32_t lo = 0, hi = 0;
      // Skipped cells, 0 to 9, are overwritten with 0 and 0, not left at their old values.
      if (!(in.SkipIntervalStart && cell < 10)) {
        lo = static_cast<std::int32_t>(std::floor(std::fmax(e, 0.0)));
        hi = lo > 0 ? 65535 : 0;
      }
      // The arrays run opposite to the cell index: cell 0 is stored in row 29.
      const auto row = static_cast<std::size_t>(29 - cell);
      o.PulseMin[static_cast<std::size_t>(t)][row] = lo;
      o.PulseMax[static_cast<std::size_t>(t)][row] = hi;
    }
  }
}

int ClockPhaseDelay(std::int32_t unitType, std::int64_t counterMs) {
  // The send is placed just after a fixed point of the counter's second.
  const int phase = static_cast<int>(counterMs % 1000);
  // Legacy units aim at phase 200, the others at 600. Past low the wait runs into the next second:
  // phase 500 waits 100 ms, but 501 waits 1099, so a non-legacy unit always gets at least 100 ms.
  const int low = unitType == -1 ? 200 : 500, high = unitType == -1 ? 200 : 600;
  if (phase > low) return 1000 - phase + high;
  return phase < high ? high - phase : 0;
}

}  // namespace vexor
