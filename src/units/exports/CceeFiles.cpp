/*
 * Builds the CCEE files, one TXT per month of hourly values and one XML per day of 5-minute
 * readings, and keeps the log of their export. A writer walks its period month by month or day by
 * day, leaves alone a name already in the folder, and passes the values to CceeTxtMonthText or
 * CceeXmlDayText, which round them and carry the residual. Writers and resume probes share the
 * name functions, so a file is recognised by the exact name it was written under. WriteCceeTxt and
 * WriteCceeXml work on a series in memory and commit through NewFiles; WriteCceeTxtMonths reads
 * the records itself and writes file by file. LogAndCopy turns the resulting entries into log
 * lines and copies.
 */
#include "units/exports/CceeFiles.h"

#include <algorithm>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/CodePage.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "platform/AtomicFile.h"
#include "platform/ExportSheet.h"
#include "platform/moduleFileIO.h"
#include "reports/ExportationSettings.h"

namespace vexor::exports {

namespace {

constexpr std::int64_t kMinutesPerDay = 1440;

// The value on its 15 significant digits, so that 0.0005 stays a half.
double Snapped(double v) {
  if (v == 0 || !std::isfinite(v)) return v;
  char buf[40];
  // One digit before the point and 14 after it make the 15: 3.4999999999999996 is printed as
  // 3.50000000000000e+00 and read back as 3.5.
  const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14).ptr;
  double out = v;
  std::from_chars(buf, end, out);
  return out;
}

// Two digits (four for a year) of a stamp at p; the end.
char* PutDigits(char* p, int value, int width) {
  // Filled from the right and padded with zeros: 7 in width 2 gives "07". A value with more digits
  // than the width loses its leading ones, and a negative one gives no digits at all.
  for (int i = width - 1; i >= 0; --i, value /= 10) p[i] = static_cast<char>('0' + value % 10);
  return p + width;
}

// Whole minutes let periods and slots be compared as integers instead of as fractions of a day;
// seconds are dropped.
std::int64_t MinutesOf(double date) { return SerialToSeconds(date) / 60; }

std::string Reason(const ExportationCheck& check, std::string_view what) {
  switch (check.Fault) {
    case ExportationFault::Control: return std::string(what) + " com caractere de controle";
    case ExportationFault::Comma: return std::string(what) + " com \",\"";
    default: return std::string(what) + " inválido para nome de arquivo";
  }
}

std::string Crlf(std::string s) { return s + "\r\n"; }

}  // namespace

// Rounds in thousandths, where the even neighbour wins a tie: 0.0005 gives 0.000 and 0.0015 gives
// 0.002. The caller's rounding mode is back in place on return.
double RoundHalfEven3(double value) {
  // Halves to even is the default mode; switched only where a caller left another.
  const int mode = std::fegetround();
  if (mode != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  const double x = value * 1000.0;
  // Snapping moves x by far less than 1e-14 of it: only a value that close
  // to a half can round otherwise, so only that one pays for the snap.
  const double f = x - std::floor(x);
  // With x = 3.4999999999999996 the distance to the half is far below the limit, so x is snapped
  // to 3.5 and goes to 4; unsnapped it would go to 3.
  const double r = std::nearbyint(std::fabs(f - 0.5) > std::fabs(x) * 1e-14 ? x : Snapped(x)) / 1000.0;
  if (mode != FE_TONEAREST) std::fesetround(mode);
  return r;
}

std::string CceeTxtNumber(double value, const LocaleInfo& locale) {
  std::string text;
  AppendFixedNumber(text, value, 3, FirstUtf8Char(locale.decimalSeparator));
  return text;
}

std::string CceeXmlNumber(double value) {
  std::string text;
  AppendFixedNumber(text, value, 3, ".");
  return text;
}

// The order counts once the codes become columns of a series: WriteCceeTxt subtracts the second
// column from the first, so "2" and "3" give opposite signs.
std::vector<std::int32_t> CceeTxtCodes(std::string_view composition) {
  if (composition == "1") return {20};
  if (composition == "2") return {1, 20};
  if (composition == "3") return {20, 1};
  return {1};
}

// The position decides the use in WriteCceeXml: columns 0 and 3 are active in and out, 1 + 5 and 2
// + 4 are reactive in and out. The default thus adds 16 and 22 for reactive in, while "1" adds 21
// and 17. Reordering a list changes what the elements mean.
std::vector<std::int32_t> CceeXmlCodes(std::string_view composition) {
  if (composition == "1") return {20, 21, 22, 1, 16, 17};
  return {1, 16, 17, 20, 21, 22};
}

// Defaults go in before the check, so the names returned are the ones that were checked. The
// reason is set only when nothing is returned.
std::optional<CceeTxtNames> CceeTxtNamesOf(std::string_view agentCode, std::string_view assetCode,
                                           std::string_view assetType, std::string& reason) {
  CceeTxtNames n{agentCode.empty() ? "Agente" : std::string(agentCode),
                 assetCode.empty() ? "Ativo" : std::string(assetCode),
                 assetType.empty() ? "Identificação" : std::string(assetType)};
  // The check takes a whole row of settings, so the names go to the positions they have in the TXT
  // row, 5 to 7. The same index comes back in check.Field and picks the label of the message.
  std::vector<std::string> fields(10);
  fields[5] = n.AgentCode, fields[6] = n.AssetCode, fields[7] = n.AssetType;
  const ExportationCheck check = CheckExportationFields(fields, ExportFormat::CCEETxt);
  if (check.Ok()) return n;
  reason = Reason(check, check.Field == 5   ? "Código do agente"
                         : check.Field == 6 ? "Código do ativo"
                                            : "Tipo do ativo");
  return std::nullopt;
}

std::optional<std::string> CceeXmlIdentificationOf(std::string_view identification, std::string& reason) {
  std::string id = identification.empty() ? "Identificação" : std::string(identification);
  // The XML row has its own layout: nine fields with the identification at 6, where the TXT row
  // has the asset code.
  std::vector<std::string> fields(9);
  fields[6] = id;
  const ExportationCheck check = CheckExportationFields(fields, ExportFormat::CCEEXml);
  if (check.Ok()) return id;
  reason = Reason(check, "Identificação do medidor");
  return std::nullopt;
}

// The folder is put in front as it is, so it must end in "/" or be empty; the writers and probes
// pass "" to get the bare name. Only year and month enter the stamp: any date in March 2024 gives
// "(2024.03)".
std::string CceeTxtFileName(std::string_view folder, std::string_view agentCode, std::string_view assetCode,
                            double month) {
  const DateParts p = SplitDate(month);
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%04d.%02d", p.year, p.month);
  return std::string(folder) + std::string(agentCode) + "-" + std::string(assetCode) + " (" + stamp + ").txt";
}

// The readings of 29 February 2024 need nextDay = 1 March and get the stamp 20240301000000.
// Passing the day itself would name the file of the day before.
std::string CceeXmlFileName(std::string_view folder, std::string_view identification, double nextDay) {
  const DateParts p = SplitDate(nextDay);
  char stamp[24];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d000000", p.year, p.month, p.day);
  return std::string(folder) + "SCDE_" + std::string(identification) + "_ME_" + stamp + ".xml";
}

// Gives UTF-8 text, which the writers convert to Windows-1252 before writing. Each day opens with
// "***" and a line of names and date, and one more "***" closes the file. The month must be passed
// as its first day, since the dates are counted on from it.
std::string CceeTxtMonthText(const CceeTxtNames& names, double month, const std::vector<std::optional<double>>& hours,
                             bool propagateResiduals, const LocaleInfo& locale) {
  std::string text = Crlf("medição") + Crlf("diário");
  const double S = DateOnly(month);
  double residual = 0;
  for (std::size_t s = 0; s < hours.size(); ++s) {
    if (s % 24 == 0) {
      // Slot 50 is 50 / 24 = 2 days after the 1st, so it falls on the 3rd, and its line number is
      // 50 % 24 + 1 = 3.
      const DateParts d = SplitDate(S + static_cast<double>(s / 24));
      char day[16];
      std::snprintf(day, sizeof day, "%02d/%02d/%04d", d.day, d.month, d.year);
      text += Crlf("***") + Crlf(names.AgentCode + ";" + names.AssetCode + ";" + names.AssetType + ";" + day);
    }
    text += std::to_string(s % 24 + 1) + ";";
    // An hour without a value keeps its line with nothing after the ";", and the residual waits
    // for the next hour that has one.
    if (hours[s]) {
      double v = *hours[s];
      if (propagateResiduals) {
        // What rounding took or gave goes into the next hour. Three hours of 0.0004 are written as
        // 0.000, 0.001 and 0.000, with residuals 0.0004, -0.0002 and 0.0002, so the written sum
        // stays within half a thousandth of the true one.
        residual += v;
        v = RoundHalfEven3(residual);
        residual -= v;
      }
      text += CceeTxtNumber(v, locale);
    }
    text += "\r\n";
  }
  return text + Crlf("***");
}

// Leaves the coleta and energia elements open; the readings go inside and FileBytes closes both.
// The two texts are escaped before they enter the markup, so a "<" in them cannot break it.
CceeXmlDayText::CceeXmlDayText(std::string_view serialNumber, std::string_view identification,
                               bool propagateResiduals)
    : text_(Utf8ToWin1252(Crlf("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") + Crlf("<coleta>") +
                          Crlf("<medidor>") + Crlf("<nmro_serie>" + ExportHtmlEscaped(serialNumber) + "</nmro_serie>") +
                          Crlf("<nmro_mae>" + ExportHtmlEscaped(identification) + "</nmro_mae>") +
                          Crlf("</medidor>") + Crlf("<energia const_integ=\"300\">"))),
      propagate_(propagateResiduals) {
  // A day's 288 readings of four quantities, grown once.
  text_.reserve(text_.size() + 288 * 200);
}

void CceeXmlDayText::Reading(double stamp, const std::array<std::optional<double>, 4>& values) {
  Reading(SplitDate(stamp), values);
}

void CceeXmlDayText::Reading(const DateParts& t, const std::array<std::optional<double>, 4>& values) {
  // Index e ties together the tag, values[e] and residual_[e], so this order must stay that of the
  // values the callers pass.
  static constexpr std::string_view kTags[4] = {"e_atv_in", "e_atv_out", "e_rtv_in", "e_rtv_out"};
  char stamp[32];
  char* p = stamp;
  p = PutDigits(p, t.year, 4);
  *p++ = '-';
  p = PutDigits(p, t.month, 2);
  *p++ = '-';
  p = PutDigits(p, t.day, 2);
  // These eight characters close the data attribute and open hora. The whole stamp takes 10 + 8 +
  // 8 = 26 of the 32 bytes and has no terminating null, which is why it is appended as a range up
  // to p.
  p = std::copy_n("\" hora=\"", 8, p);
  p = PutDigits(p, t.hour, 2);
  *p++ = ':';
  p = PutDigits(p, t.minute, 2);
  *p++ = ':';
  p = PutDigits(p, t.second, 2);
  text_ += "<leitura_energ data=\"";
  text_.append(stamp, p);
  text_ += "\">\r\n";
  for (std::size_t e = 0; e < 4; ++e) {
    // A missing quantity leaves its residual untouched for the next reading that has one.
    if (!values[e]) continue;
    double v = *values[e];
    if (propagate_) {
      residual_[e] += v;
      v = RoundHalfEven3(residual_[e]);
      residual_[e] -= v;
    }
    text_ += '<';
    text_ += kTags[e];
    text_ += '>';
    AppendFixedNumber(text_, v, 3, ".");
    text_ += "</";
    text_ += kTags[e];
    text_ += ">\r\n";
  }
  text_ += "</leitura_energ>\r\n";
}

// Moves the text out, so it is called once, after the last Reading.
ByteString CceeXmlDayText::FileBytes() {
  return std::move(text_) + Crlf("</energia>") + Crlf("<alarme></alarme>") + Crlf("</coleta>");
}

// March 2024 is 24 * 12 + 3 - 1 = 290. Months before 2000 are negative: December 1999 is -1.
int CceeMonthNumber(double date) {
  const DateParts p = SplitDate(date);
  return (p.year - 2000) * 12 + p.month - 1;
}

double CceeMonthStart(int month) {
  // Integer division truncates toward zero, so negative months are rounded down by hand: -1 gives
  // 1999 and month 12, -12 gives 1999 and month 1, -13 gives 1998 and month 12.
  const int y = 2000 + (month >= 0 ? month / 12 : -((-month + 11) / 12));
  return DateSerial(y, month - (y - 2000) * 12 + 1, 1);
}

// Probes backwards from the last day, so the newest file decides and gaps older than it are not
// looked for. A file stamped d holds day d - 1, so d itself is the day to resume at: with 20240305
// found, the run starts on 5 March.
std::optional<double> CceeXmlResumeDay(const OpenFolder& folder, std::string_view identification, double first,
                                       double last) {
  const double dF = DateOnly(first), dL = DateOnly(last);
  double d = dL;
  for (; d >= dF + 1; d -= 1)
    if (FileExists(folder, CceeXmlFileName("", identification, d))) break;
  if (d < dF + 1) d = dF;
  // The day of the last record is not yet whole, so dL - 1 is the last one to write. Reaching dL
  // means its file is there or the records span no whole day.
  if (d >= dL) return std::nullopt;
  return d;
}

// Here a file is named by the month it holds, so the run resumes one month after the one found.
// With records from January to 10 April 2024 the probes go March, February, January: February
// found gives 1 March, March found gives nothing, and none found gives January.
std::optional<double> CceeTxtResumeMonth(const OpenFolder& folder, const CceeTxtNames& names, double first,
                                         double last) {
  const int mF = CceeMonthNumber(first), mL = CceeMonthNumber(last);
  int m = mL - 1;
  for (; m >= mF; --m)
    if (FileExists(folder, CceeTxtFileName("", names.AgentCode, names.AssetCode, CceeMonthStart(m)))) break;
  if (m < mF) m = mF - 1;
  if (m >= mL - 1) return std::nullopt;
  return CceeMonthStart(m + 1);
}

// A file already there gives false just as a failed write does; a caller that must tell them apart
// probes first, as WriteCceeFile does.
bool WriteNewFile(const OpenFolder& folder, std::string_view name, std::string_view bytes) {
  if (FileExists(folder, name)) return false;
  return WriteFileAtomically(folder, name, bytes, 0644);
}

void NewFiles::Add(std::string_view name, std::string_view bytes) {
  // The entry starts as failed and turns to 0 only in Commit. The pair below keeps its index, not
  // its address, because out_ moves its elements when it grows.
  out_.push_back({folder_.Path() + std::string(name), -1});
  pending_.emplace_back(out_.size() - 1, batch_.Add(folder_, name, bytes, 0644));
  // A long re-export commits as it goes: a crash leaves few temporary files.
  if (pending_.size() >= 32) Commit();
}

// Needed after the last Add: files still pending keep -1 until then.
void NewFiles::Commit() {
  const std::vector<bool> done = batch_.Commit();
  for (const auto& [at, entry] : pending_) out_[at].Result = done[entry] ? 0 : -1;
  pending_.clear();
}

DaoResult<DaoRecordset> OpenCceeRecords(DaoDatabase& db) { return db.OpenKeyed("Medições"); }

DaoStatus CceeRecordSpan(DaoRecordset& rs, double& first, double& last) {
  first = last = 0;
  // Tested before any move, so the recordset must not have been read to its end beforehand, or a
  // full table would pass for an empty one.
  if (rs.Eof()) return DaoStatus::Ok();
  const int at = rs.FieldIndex("Data");
  if (DaoStatus s = rs.MoveFirst(); !s) return s;
  // Records are stamped at the end of their 300 seconds: a first stamp of 00:05 means a start at
  // 00:00. The last stamp is an end already and stays as it is.
  first = AddSeconds(rs.FieldDouble(at), -300);
  if (DaoStatus s = rs.MoveLast(); !s) return s;
  last = rs.FieldDouble(at);
  return DaoStatus::Ok();
}

std::optional<double> CceeQuantity(const DaoRecordset& rs, int at) {
  // A negative index stands for no field: with this function as its quantity, WriteCceeTxtMonths
  // takes a subtractedAt of -1 as nothing to subtract.
  if (at < 0) return std::nullopt;
  const DaoValue v = rs.FieldOrNull(at);
  if (v.IsNull()) return std::nullopt;
  return v.AsDouble();
}

std::string CceeMissingField(std::string_view name) {
  return "Campo \"" + std::string(name) + "\" ausente na tabela \"Medições\".";
}

// With the prefix "Med-", "Med-0042.mdb" gives "0042". The ending must be in lower case, and a
// name without the ending or the prefix keeps that part.
std::string CceeSerialNumberOf(const std::string& DatabasePath, std::string_view prefix) {
  std::string name = GetFileName(DatabasePath);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".mdb") == 0) name.resize(name.size() - 4);
  if (name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
  return name;
}

std::vector<ExportedFile> CceeMaintenanceItems(CceeWriteResult result, const OpenFolder& folder) {
  // The folder entry stands in only when no file was listed; otherwise the files' own results tell
  // the failure.
  if (!result.Error.empty() && result.Files.empty()) result.Files.push_back({folder.Path(), -1});
  // Files is a member, which a plain return would copy.
  return std::move(result.Files);
}

std::vector<ExportedFile> WriteCceeTxt(const CceeTxtRequest& request, const FiveMinuteSeries& series) {
  std::vector<ExportedFile> out;
  if (MinutesOf(request.EndDate) <= MinutesOf(request.StartDate)) return out;
  const LocaleInfo& locale = request.Locale ? *request.Locale : CurrentLocale();
  const DateParts first = SplitDate(request.StartDate), end = SplitDate(request.EndDate);
  // The last month is the one before that of EndDate, because the latter is not complete: an
  // EndDate of 1 April 00:00 makes March the last.
  const int firstMonth = first.year * 12 + first.month - 1, lastMonth = end.year * 12 + end.month - 2;
  const std::int64_t seriesStart = MinutesOf(series.Start);
  const bool subtract = series.Columns >= 2;
  const CceeTxtNames& n = request.Names;
  NewFiles files(out, request.Folder);
  for (int m = firstMonth; m <= lastMonth; ++m) {
    const int year = m / 12, month = m % 12 + 1;
    const double S = DateSerial(year, month, 1);
    const std::string name = CceeTxtFileName("", n.AgentCode, n.AssetCode, S);
    if (FileExists(request.Folder, name)) continue;
    const int days = DaysInMonth(year, month);
    const std::int64_t sMin = MinutesOf(S);
    std::vector<double> sum(static_cast<std::size_t>(days) * 24, 0);
    std::vector<char> marked(sum.size(), 0);
    bool any = false;
    for (std::size_t i = 0; i < series.Rows(); ++i) {
      // The end of the row in minutes from the start of the month. A row ending at 0 belongs to
      // the month before, while one ending at the closing midnight still belongs to this one.
      const std::int64_t endMin = seriesStart + 5 * static_cast<std::int64_t>(i + 1) - sMin;
      if (endMin <= 0 || endMin > days * kMinutesPerDay) continue;
      // The minute taken off keeps a row that ends on the hour in the hour it measured: an end at
      // 60 gives slot 0, an end at 65 gives slot 1.
      const auto slot = static_cast<std::size_t>((endMin - 1) / 60);
      if (const double a = series.At(i, 0); a != kMissingValue) {
        marked[slot] = 1, sum[slot] += a, any = true;
      }
      // A value in either column marks the hour, so one with only the second column comes out
      // negative.
      if (subtract)
        if (const double b = series.At(i, 1); b != kMissingValue) marked[slot] = 1, sum[slot] -= b, any = true;
    }
    // A month without a single value gets neither a file nor an entry.
    if (!any) continue;
    std::vector<std::optional<double>> hours(sum.size());
    // Unmarked hours stay without a value, which sets them apart from hours that add up to zero.
    // The sums go from Wh to MWh: 1500000 becomes 1.5.
    for (std::size_t s = 0; s < sum.size(); ++s)
      if (marked[s]) hours[s] = sum[s] / 1000000.0;
    files.Add(name, Utf8ToWin1252(CceeTxtMonthText(n, S, hours, request.PropagateResiduals, locale)));
  }
  files.Commit();
  return out;
}

std::vector<ExportedFile> WriteCceeXml(const CceeXmlRequest& request, const FiveMinuteSeries& series) {
  std::vector<ExportedFile> out;
  const double startDay = DateOnly(request.StartDay), endDay = DateOnly(request.EndDay);
  // The columns are read by fixed position up to 5, so a series with fewer than six is not used.
  if (endDay <= startDay || series.Columns < 6) return out;
  NewFiles files(out, request.Folder);
  for (double J = startDay; J < endDay; J += 1) {
    const std::string name = CceeXmlFileName("", request.Identification, J + 1);
    if (FileExists(request.Folder, name)) continue;
    // A day has 24 * 60 / 5 = 288 rows, so the third day starts at row 576. This holds only for a
    // series that starts at StartDay; llround keeps the day count whole.
    const auto r0 = static_cast<std::size_t>(std::llround(J - startDay) * 288);
    CceeXmlDayText day(request.SerialNumber, request.Identification, request.PropagateResiduals);
    // Every reading but the last (00:00 of the next day) falls on day J: its
    // date split once, the time of each reading counted in whole seconds.
    DateParts stamp = SplitDate(J);
    // Each of the 288 stamps is written, even past the last row of the series, where the readings
    // have no elements.
    for (std::size_t k = 0; k < 288; ++k) {
      const std::size_t r = r0 + k;
      const bool inside = r < series.Rows();
      auto col = [&](std::size_t c) { return inside ? series.At(r, c) : kMissingValue; };
      // One missing side does not lose the other: the sum is missing only when both are, and the
      // marker -1 never enters an addition.
      auto pair = [&](std::size_t a, std::size_t b) {
        const double x = col(a), y = col(b);
        if (x == kMissingValue) return y;
        if (y == kMissingValue) return x;
        return x + y;
      };
      const double values[4] = {col(0), col(3), pair(1, 5), pair(2, 4)};
      std::array<std::optional<double>, 4> kwh;
      for (std::size_t e = 0; e < 4; ++e)
        if (values[e] != kMissingValue) kwh[e] = values[e] / 1000.0;
      // Rows are stamped at their end: k = 0 gives 300 seconds, 00:05, and k = 11 gives 3600,
      // 01:00.
      const auto seconds = static_cast<int>(k + 1) * 300;
      if (k + 1 < 288) {
        stamp.hour = seconds / 3600;
        stamp.minute = seconds / 60 % 60;
        stamp.second = 0;
      } else {
        stamp = SplitDate(J + 1);
      }
      day.Reading(stamp, kwh);
    }
    files.Add(name, day.FileBytes());
  }
  files.Commit();
  return out;
}

namespace {
constexpr std::string_view kExportLogName = "~ log de exportação.txt";
}  // namespace

// The path is built from folder_, not from the parameter, which has been moved from by then;
// folder_ must therefore stay declared before path_. The stamp is made once, so a run's lines
// share it.
ExportLog::ExportLog(OpenFolder unitFolder, double runStart)
    : folder_(std::move(unitFolder)),
      path_(folder_.Path() + std::string(kExportLogName)),
      stamp_(FormatYmdHms(runStart)) {}

void ExportLog::Append(const std::string& text) {
  const ByteString line = Utf8ToWin1252(stamp_ + " - " + text);
  if (held_) {
    // The break goes between held lines and not after the last, so the block is passed on in the
    // same form as a single line.
    if (!pending_.empty()) pending_ += "\r\n";
    pending_ += line;
  } else if (!AppendTextLine(folder_, kExportLogName, line)) {
    ok_ = false;
  }
}

void ExportLog::Flush() {
  held_ = false;
  if (pending_.empty()) return;
  // Lines that fail to reach the file are dropped, not kept for another try; Ok then stays false
  // for good.
  if (!AppendTextLine(folder_, kExportLogName, pending_)) ok_ = false;
  pending_.clear();
}

void ExportLog::FileWritten(std::string_view name, std::string_view formatFolder) {
  Append("Arquivo \"" + std::string(name) + "\" exportado em \"" + std::string(formatFolder) + "\".");
}
void ExportLog::FileCopied(std::string_view name, std::string_view copyFolder) {
  Append("Arquivo \"" + std::string(name) + "\" copiado para \"" + std::string(copyFolder) + "\".");
}
void ExportLog::CopyFailed(std::string_view name, std::string_view copyFolder) {
  Append("Erro ao copiar o arquivo \"" + std::string(name) + "\" para \"" + std::string(copyFolder) + "\".");
}
void ExportLog::FileNotWritten(std::string_view name, std::string_view formatFolder) {
  Append("Erro ao exportar o arquivo \"" + std::string(name) + "\" em \"" + std::string(formatFolder) + "\".");
}
void ExportLog::FormatFailed(std::string_view format, std::string_view formatFolder, std::string_view reason) {
  Append("Erro ao exportar o formato \"" + std::string(format) + "\" em \"" + std::string(formatFolder) +
         "\": " + std::string(reason) + ".");
}

void ExportLog::FolderRefused(std::string_view format, std::string_view formatFolder, std::string_view refused) {
  FormatFailed(format, formatFolder, "pasta \"" + std::string(refused) + "\" recusada: é um link ou não é uma pasta");
}

void LogAndCopy(ExportLog& log, const std::vector<ExportedFile>& files, const OpenFolder& formatFolder, bool copy,
                std::string copyFolder) {
  if (!copyFolder.empty() && copyFolder.back() != '/') copyFolder += '/';
  // The copy folder is the user's choice (a link there is theirs): opened
  // once, so every copy of the run lands in the folder the log names.
  const OpenFolder target = copy && !copyFolder.empty() ? OpenFolder::Open(copyFolder) : OpenFolder();
  // From here on the flag tells whether there is an open folder to copy into; without one the
  // files are only logged.
  copy = static_cast<bool>(target);
  // A month of day files makes dozens of lines: opening the log for each
  // one costs more than writing it.
  log.Hold();
  // Result 0 is a written file and -1 to -4 a failed one; an entry with another value gets no
  // line.
  for (const ExportedFile& f : files) {
    const std::string name = GetFileName(f.FileName);
    if (f.Result == 0) {
      log.FileWritten(name, formatFolder.Path());
      if (!copy) continue;
      if (CopyFileOverwrite(formatFolder, name, target, name)) {
        log.FileCopied(name, copyFolder);
      } else {
        log.CopyFailed(name, copyFolder);
      }
    } else if (f.Result >= -4 && f.Result <= -1) {
      log.FileNotWritten(name, formatFolder.Path());
    }
  }
  log.Flush();
}

DaoStatus WriteCceeTxtMonths(DaoRecordset& rs, int dateAt, int addedAt, int subtractedAt,
                             std::optional<double> (*quantity)(const DaoRecordset&, int),
                             const std::function<double(double)>& toMWh, const CceeTxtNames& names, bool namesOk,
                             const OpenFolder& Folder, double StartDate, double EndDate, bool PropagateResiduals,
                             std::vector<ExportedFile>& out, bool& emptyPeriod) {
  constexpr std::int64_t kRecordSeconds = 300;
  emptyPeriod = false;
  double first = 0, last = 0;
  if (DaoStatus s = CceeRecordSpan(rs, first, last); !s) return s;
  if (StartDate == 0) StartDate = first;
  if (EndDate == 0) EndDate = last;
  // A bound still 0 here was neither given nor found in the records.
  if (StartDate == 0 || EndDate == 0) {
    emptyPeriod = true;
    return DaoStatus::Ok();
  }
  // Months before January 2000 are left out, and the month of EndDate is too, as it is not
  // complete.
  const int firstMonth = std::max(CceeMonthNumber(StartDate), 0);
  const int lastMonth = CceeMonthNumber(EndDate) - 1;
  const LocaleInfo& locale = CurrentLocale();
  DaoStatus error;
  for (int m = firstMonth; m <= lastMonth && error; ++m) {
    const double S = CceeMonthStart(m);
    const std::string name = CceeTxtFileName("", names.AgentCode, names.AssetCode, S);
    // The callback runs only when the name is good and free, so existing months cost no reading.
    // It can return just text or nothing, so a database failure leaves through the captured error,
    // which also ends the loop.
    WriteCceeFile(out, Folder, name, namesOk, [&]() -> std::optional<std::string> {
      const DateParts p = SplitDate(S);
      const auto slots = static_cast<std::int64_t>(DaysInMonth(p.year, p.month)) * 24;
      std::vector<double> sum(static_cast<std::size_t>(slots), 0);
      std::vector<char> marked(sum.size(), 0);
      const std::int64_t s0 = SerialToSeconds(S);
      // The month's first record is stamped 00:05 of the 1st; the one stamped 00:00 closes the
      // month before.
      if (error = rs.Seek(DaoSeek::GreaterEqual, {AddSeconds(S, kRecordSeconds)}); !error) return std::nullopt;
      while (!rs.NoMatch() && !rs.Eof()) {
        // The hour in which the record's 5 minutes begin.
        const std::int64_t slot = (SerialToSeconds(rs.FieldDouble(dateAt)) - kRecordSeconds - s0) / 3600;
        // The records come in order of their stamp, so the first one past the month ends the
        // reading. In a 31-day month the record at the closing midnight still counts: (2678400 -
        // 300) / 3600 = 743, below 744.
        if (slot >= slots) break;
        const auto k = static_cast<std::size_t>(slot);
        // The record itself marks the hour, so an hour whose records hold no value is written as
        // zero, not left empty.
        marked[k] = 1;
        if (const auto a = quantity(rs, addedAt)) sum[k] += *a;
        if (const auto b = quantity(rs, subtractedAt)) sum[k] -= *b;
        if (error = rs.MoveNext(); !error) return std::nullopt;
      }
      // A month in which no record was found still gives a file, with all its hours empty.
      std::vector<std::optional<double>> hours(sum.size());
      for (std::size_t k = 0; k < sum.size(); ++k)
        if (marked[k]) hours[k] = toMWh(sum[k]);
      return Utf8ToWin1252(CceeTxtMonthText(names, S, hours, PropagateResiduals, locale));
    });
  }
  // After an error the months already written stay listed in out.
  return error;
}

}  // namespace vexor::exports
