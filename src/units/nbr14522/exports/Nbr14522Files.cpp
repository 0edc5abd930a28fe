/*
 * Turns a meter's cached data into four kinds of export file. The two CCEE exports check their
 * names, fill open dates from the span of the counters, decode the range and hand the series to
 * shared writers. The two NBR14522 exports share the billing loop in ExportByBilling, which picks
 * row and group, names the file from answer 22 and calls the builder it was given. Overloads that
 * take a path or a database open what they need and pass it on. Stored answers are hex text, two
 * characters per byte, and are checked for length and digits before their bytes are used.
 */
#include "units/nbr14522/exports/Nbr14522Files.h"

#include <cstdio>

#include "common/ByteString.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/moduleFileIO.h"
#include "units/nbr14522/Nbr14522Cache.h"
#include "units/nbr14522/Unit_NBR14522.h"
#include "units/nbr14522/exports/Nbr14522EnergyCounters.h"

namespace vexor::nbr14522 {

namespace {

constexpr std::size_t T = kBlockTextLength;

// Exactly one block long and readable as hex. The builders dereference AnswerFromHex without a
// test of their own only where this has held or the text is all zeros.
bool Complete(std::string_view text) { return text.size() == T && AnswerFromHex(text).has_value(); }

// The stored characters of bytes from..to of an answer text.
std::string_view Copied(std::string_view text, std::size_t from, std::size_t to) {
  // Both ends are included: bytes 1 to 4 are the 8 characters from offset 2. The view is valid
  // only while the answer text lives.
  return text.substr(2 * from, 2 * (to - from + 1));
}

// Columns count from 1. As many characters are overwritten as are put in, so a text that fits
// inside the record leaves the later columns where they are.
void Put(std::string& record, std::size_t column, std::string_view text) {
  record.replace(column - 1, text.size(), text);
}

// A byte's two digits as a decimal number (0x59 reads 59).
int Decimal(std::uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

// A column the table lacks reads as empty text, which Complete refuses, so an older or narrower
// table loses a section or a group instead of failing the export.
std::string FieldText(const DaoRecordset& rs, const std::string& name) {
  const int at = rs.FieldIndex(name);
  return at < 0 ? std::string() : rs.FieldOrNull(at).AsText();
}

CceeWriteResult Failed(const DaoStatus& s) { return {{}, s.description()}; }

using FileBuilder = std::string (*)(const StoredAnswers&, const ReaderSerial&);

// The rows and groups both NBR 14522 formats visit, each file built by `build`.
CceeWriteResult ExportByBilling(DaoRecordset& billing, const OpenFolder& Folder, double StartDate, double EndDate,
                                const std::string& ChannelGroups, bool fk7, FileBuilder build) {
  CceeWriteResult out;
  exports::NewFiles files(out.Files, Folder);
  // The recordset may come in standing on any row, and an open start date is read from the first
  // one. An empty table ends here with no files and no error.
  if (DaoStatus s = billing.MoveFirst(); !s) return Failed(s);
  if (billing.Eof()) return out;
  const int startAt = billing.FieldIndex("Início");
  double start = StartDate, end = EndDate;
  if (start == 0) start = billing.FieldDouble(startAt);
  if (end == 0) {
    // Finding an open end moves the recordset to its last row, so the start has to be read before
    // this and the Seek has to come after it.
    if (DaoStatus s = billing.MoveLast(); !s) return Failed(s);
    end = billing.FieldDouble(startAt);
  }
  if (DaoStatus s = billing.Seek(DaoSeek::GreaterEqual, {start}); !s) return Failed(s);
  const ReaderSerial reader = RunReaderSerial();
  while (!billing.NoMatch() && !billing.Eof()) {
    // Rows come in key order, so the first one past the end finishes the loop. A row that starts
    // in the same second as the end is still exported.
    if (CompareSeconds(billing.FieldDouble(startAt), end) > 0) break;
    // Answers 25 and 28 are stored once per billing row and shared by its groups; the others have
    // one column per group.
    const StoredAnswers whole{.A25 = FieldText(billing, "Comando 25"), .A28 = FieldText(billing, "Comando 28")};
    for (int g = 0; g < kChannelGroups; ++g) {
      // The selection reads from the right: "0000001" picks group 0 and "1000000" group 6. A
      // string too short to reach a group's position leaves that group out.
      const auto pick = static_cast<std::size_t>(6 - g);
      if (ChannelGroups.size() <= pick || ChannelGroups[pick] != '1') continue;
      const std::string sfx = GroupSuffix(g);
      StoredAnswers a = whole;
      a.A22 = FieldText(billing, "Comando 22" + sfx);
      // The file name is made from answer 22, so a group without a complete one gets no file.
      if (!Complete(a.A22)) continue;
      const std::string name = BuildNBR14522FileName(a.A22, g, fk7);
      // The name is known before the other six answers are read, so a file that exists costs
      // neither their reading nor a build.
      if (FileExists(Folder, name)) continue;
      a.A24 = FieldText(billing, "Comando 24" + sfx);
      a.A27 = FieldText(billing, "Comando 27" + sfx);
      a.A41 = FieldText(billing, "Comando 41" + sfx);
      a.A42 = FieldText(billing, "Comando 42" + sfx);
      a.A43 = FieldText(billing, "Comando 43" + sfx);
      a.A80 = FieldText(billing, "Comando 80" + sfx);
      files.Add(name, build(a, reader));
    }
    if (DaoStatus s = billing.MoveNext(); !s) {
      // Files built before the failed move are still committed, and the result carries the file
      // list together with the error text.
      files.Commit();
      return {out.Files, s.description()};
    }
  }
  files.Commit();
  return out;
}

CceeWriteResult ExportByBilling(DaoDatabase& db, const OpenFolder& Folder, double StartDate, double EndDate,
                                const std::string& ChannelGroups, bool fk7, FileBuilder build) {
  // The loop needs a table opened by key, since it seeks on the start date and trusts the order of
  // the rows.
  auto rs = db.OpenKeyed("Faturamento histórico");
  if (!rs) return Failed(rs.status());
  return ExportByBilling(*rs, Folder, StartDate, EndDate, ChannelGroups, fk7, build);
}

CceeWriteResult ExportByBilling(const std::string& DatabasePath, const OpenFolder& Folder, double StartDate,
                                double EndDate, const std::string& ChannelGroups, bool fk7, FileBuilder build) {
  auto db = DaoDatabase::Open(DatabasePath);
  if (!db) return Failed(db.status());
  return ExportByBilling(*db, Folder, StartDate, EndDate, ChannelGroups, fk7, build);
}

std::string HexOfByte(std::uint8_t b) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", b);
  return buf;
}

}  // namespace

ReaderSerial RunReaderSerial() {
  // Three bytes are laid out first so that PutReaderSerial has room to write from offset 0.
  ByteString s(3, '\0');
  (void)PutReaderSerial(s, 0, ProgramVolumeSerial);
  return {ByteAt(s, 0), ByteAt(s, 1), ByteAt(s, 2)};
}

CceeWriteResult ExportCCEETxt(const std::string& DatabasePath, const OpenFolder& Folder, double StartDate,
                              double EndDate, const std::string& AgentCode, const std::string& AssetCode,
                              const std::string& AssetType, const std::string& Composition, bool PropagateResiduals) {
  StoredCounters counters(DatabasePath);
  return ExportCCEETxt(counters, Folder, StartDate, EndDate, AgentCode, AssetCode, AssetType, Composition,
                       PropagateResiduals);
}

CceeWriteResult ExportCCEETxt(StoredCounters& Counters, const OpenFolder& Folder, double StartDate, double EndDate,
                              const std::string& AgentCode, const std::string& AssetCode, const std::string& AssetType,
                              const std::string& Composition, bool PropagateResiduals) {
  CceeWriteResult out;
  // Names are checked before any counter is read, so a refused code returns with its error and no
  // database work.
  const auto names = exports::CceeTxtNamesOf(AgentCode, AssetCode, AssetType, out.Error);
  if (!names) return out;
  if (StartDate == 0 || EndDate == 0) {
    double first = 0, last = 0;
    if (DaoStatus s = Counters.Span(first, last); !s) return Failed(s);
    // A counter is stamped with the end of its 5 minutes, so the range opens 300 seconds before
    // the first one: 00:05 gives 00:00. With no counters both open dates stay 0 and the next check
    // returns no files.
    if (StartDate == 0 && first != 0) StartDate = AddSeconds(first, -300);
    if (EndDate == 0) EndDate = last;
  }
  if (CompareSeconds(EndDate, StartDate) <= 0) return out;
  auto series = Counters.Decode(StartDate, EndDate, exports::CceeTxtCodes(Composition));
  if (!series) return Failed(series.status());
  out.Files = exports::WriteCceeTxt({Folder, StartDate, EndDate, *names, PropagateResiduals, nullptr}, *series);
  return out;
}

CceeWriteResult ExportCCEEXml(const std::string& DatabasePath, const OpenFolder& Folder, double StartDate,
                              double EndDate, const std::string& MeterIdentification, const std::string& Composition,
                              bool PropagateResiduals) {
  StoredCounters counters(DatabasePath);
  return ExportCCEEXml(counters, DatabasePath, Folder, StartDate, EndDate, MeterIdentification, Composition,
                       PropagateResiduals);
}

CceeWriteResult ExportCCEEXml(StoredCounters& Counters, const std::string& DatabasePath, const OpenFolder& Folder,
                              double StartDate, double EndDate, const std::string& MeterIdentification,
                              const std::string& Composition, bool PropagateResiduals) {
  CceeWriteResult out;
  const auto id = exports::CceeXmlIdentificationOf(MeterIdentification, out.Error);
  if (!id) return out;
  // This format works in whole days, so times of day are dropped from both dates and a range
  // inside a single day yields nothing.
  double startDay = DateOnly(StartDate), endDay = DateOnly(EndDate);
  if (startDay == 0 || endDay == 0) {
    double first = 0, last = 0;
    if (DaoStatus s = Counters.Span(first, last); !s) return Failed(s);
    // A first counter at 00:00 on 2 March closes the last interval of 1 March; taking off 300
    // seconds puts the start on 1 March.
    if (startDay == 0 && first != 0) startDay = DateOnly(AddSeconds(first, -300));
    if (endDay == 0) endDay = DateOnly(last);
  }
  if (endDay <= startDay) return out;
  auto series = Counters.Decode(startDay, endDay, exports::CceeXmlCodes(Composition));
  if (!series) return Failed(series.status());
  // The unit's Id: the cache database is named after it.
  std::string serial = GetFileName(DatabasePath);
  // Only the last extension goes: "123.4.mdb" leaves "123.4".
  if (const auto dot = serial.rfind('.'); dot != std::string::npos) serial.resize(dot);
  out.Files = exports::WriteCceeXml({Folder, startDay, endDay, *id, serial, PropagateResiduals}, *series);
  return out;
}

std::string BuildNBR14522FileName(std::string_view Answer22, std::int32_t GroupIndex, bool IsFk7) {
  const auto a = AnswerFromHex(Answer22).value_or(ByteString());
  // Byte 23 is the last one used, so 24 bytes are needed. Text that is not valid hex was turned
  // into an empty string above and also ends here with an empty name.
  if (a.size() < 24) return {};
  const std::uint64_t serial = BcdNumber(a, 1, 4).value_or(0);
  // Two-digit years turn at 30: 29 reads as 2029 and 30 as 1930.
  const int yy = Decimal(ByteAt(a, 23));
  const double end = DateTimeSerial(yy < 30 ? 2000 + yy : 1900 + yy, Decimal(ByteAt(a, 22)), Decimal(ByteAt(a, 21)),
                                    Decimal(ByteAt(a, 18)), Decimal(ByteAt(a, 19)), Decimal(ByteAt(a, 20)));
  const DateParts p = SplitDate(end);
  // Months count as 31 days and the group is added last, so the groups of one period get
  // neighbouring numbers. 1 January 2024 00:00:00 with group 0 gives 2678400 + 86400 + 24 * 60 =
  // 2766240.
  const std::int64_t N = std::int64_t{p.month} * 2678400 + std::int64_t{p.day} * 86400 + p.hour * 3600 + p.minute * 60 +
                         p.second + (p.year % 100) * 60 + GroupIndex;
  // 3200000 is 20 to the fifth, the count of five-letter codes. The second modulo keeps the
  // remainder from going negative, so each digit maps to A..T.
  std::int64_t r = ((N % 3200000) + 3200000) % 3200000;
  std::string letters(5, 'A');
  // Digits are taken from the right: 2766240 leaves 0, 12, 15, 5 and 17, which reads "RFPMA". With
  // serial 12345678 the name is "45678&RF.PMA".
  for (int i = 4; i >= 0; --i, r /= 20) letters[static_cast<std::size_t>(i)] = static_cast<char>('A' + r % 20);
  char digits[8];
  std::snprintf(digits, sizeof digits, "%05u", static_cast<unsigned>(serial % 100000));
  return std::string(digits) + (IsFk7 ? "_" : "&") + letters.substr(0, 2) + "." + letters.substr(2);
}

std::vector<std::int32_t> UnpackMassMemoryText(std::string_view Parameters, std::string_view MassMemory) {
  if (Parameters.size() != T || MassMemory.empty() || MassMemory.size() % T != 0) return {};
  auto p = AnswerFromHex(Parameters);
  auto m = AnswerFromHex(MassMemory);
  if (!p || !m) return {};
  const std::uint8_t code = ByteAt(*m, 0);
  // The first byte of the mass memory tells which command it answers, and that decides where the
  // parameters keep their three-byte count.
  const std::size_t countAt = code == 0x27 ? 77 : 74;
  if (code != 0x26 && code != 0x27 && code != 0x52) return {};
  const auto count = BcdNumber(*p, countAt, 3);
  if (!count) return {};
  if (*count == 0) {
    // A count of 0 means every value the blocks carry.
    std::string digits = std::to_string(166 * (m->size() / kBlockLength));
    if (digits.size() > 6) return {};
    digits.insert(0, 6 - digits.size(), '0');
    for (std::size_t i = 0; i < 3; ++i)
      (*p)[countAt + i] = static_cast<char>((digits[2 * i] - '0') << 4 | (digits[2 * i + 1] - '0'));
  }
  std::vector<std::int32_t> values;
  (void)UnpackMassMemory(*p, *m, values);
  return values;
}

std::string BuildPublicoHeader(const StoredAnswers& a, const ReaderSerial& reader) {
  // Starting from spaces lets an absent answer 24, 25, 28 or 80 leave its columns blank without
  // moving the rest.
  std::string h(2400, ' ');
  // Without a complete answer 22 its fields print as zeros, not as blanks.
  const std::string t = Complete(a.A22) ? a.A22 : std::string(T, '0');
  const ByteString b = *AnswerFromHex(t);
  Put(h, 1, Copied(t, 1, 4));
  Put(h, 9, HexOfByte(reader[0]) + HexOfByte(reader[1]) + HexOfByte(reader[2]));
  // Widths have to meet the next column: 145 bytes make 290 characters, columns 15 to 304, and
  // answer 25 starts at 305.
  Put(h, 15, Copied(t, 5, 149));
  if (Complete(a.A25)) Put(h, 305, Copied(a.A25, 5, 196));
  if (Complete(a.A24)) Put(h, 1133, Copied(a.A24, 5, 226));
  for (const auto& [column, word] : {std::pair{1577, "DATA"},
                                     {1589, "HORA"},
                                     {1599, "INTE"},
                                     {1605, "FERN"},
                                     {1699, "CONS"},
                                     {1739, "PSAZ"},
                                     {1783, "PDIA"},
                                     {1835, "ERRO"},
                                     {1851, "ALER"},
                                     {1871, "NIMP"},
                                     {1881, "DIGI"}})
    Put(h, static_cast<std::size_t>(column), word);
  if (Complete(a.A28)) Put(h, 1907, Copied(a.A28, 5, 164));
  Put(h, 2227, Copied(t, 212, 212));
  // Here and in the next two lines a flag byte of 1 lets the value through; otherwise zeros of the
  // same width take its place.
  Put(h, 2229, ByteAt(b, 157) == 0x01 ? Copied(t, 158, 161) : "00000000");
  Put(h, 2237, ByteAt(b, 155) == 0x01 ? Copied(t, 156, 156) : "00");
  Put(h, 2239, ByteAt(b, 162) == 0x01 ? std::string(Copied(t, 163, 194)) : std::string(64, '0'));
  Put(h, 2303, Copied(t, 150, 150));
  Put(h, 2305, Copied(t, 152, 153));
  Put(h, 2309, Copied(t, 195, 197));
  Put(h, 2315, Copied(t, 198, 198));
  Put(h, 2317, Copied(t, 203, 205));
  Put(h, 2323, Copied(t, 209, 211));
  Put(h, 2329, Copied(t, 213, 216));
  Put(h, 2337, Copied(t, 217, 218));
  Put(h, 2341, Copied(t, 219, 234));
  Put(h, 2373, Copied(t, 235, 236));
  // Only the second digit of byte 240 is used, a single character in column 2377.
  Put(h, 2377, std::string_view(t).substr(2 * 240 + 1, 1));
  if (Complete(a.A80)) {
    const ByteString m = *AnswerFromHex(a.A80);
    for (std::size_t i = 0; i < 14; ++i) {
      const std::uint8_t c = ByteAt(m, 202 + i);
      if (c == 0) break;
      // This index counts from 0, so the text starts in column 2378, right after that digit.
      h[2377 + i] = c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
    }
  }
  return h;
}

std::string BuildPublicoFile(const StoredAnswers& a, const ReaderSerial& reader) {
  const std::string header = BuildPublicoHeader(a, reader);
  std::string out;
  for (std::size_t i = 0; i < 8; ++i) out += header.substr(300 * i, 300) + "\r\n";
  const std::vector<std::int32_t> values =
      a.A27.empty() ? std::vector<std::int32_t>{} : UnpackMassMemoryText(a.A22, a.A27);
  // Fewer than two values leave the file with its eight header lines alone.
  if (values.size() < 2) return out;
  for (std::size_t line = 0; 72 * line < values.size(); ++line) {
    char start[16];
    // The prefix is 12 characters and 72 values of 4 follow, which makes 300 like the header
    // lines. Numbering starts at 001 and goes from 999 to 000.
    std::snprintf(start, sizeof start, "SALV%03u     ", static_cast<unsigned>((line + 1) % 1000));
    std::string l = start;
    for (std::size_t j = 72 * line; j < 72 * (line + 1); ++j) {
      if (j < values.size()) {
        char v[8];
        // The modulo holds each value to four characters: 12345 prints as 2345.
        std::snprintf(v, sizeof v, "%04u", static_cast<unsigned>(values[j]) % 10000);
        l += v;
      } else {
        // The last line is padded to full width: 100 values give a second line with 28 values and
        // 44 blanks.
        l += "    ";
      }
    }
    out += l + "\r\n";
  }
  return out;
}

std::string BuildFk7File(const StoredAnswers& a, const ReaderSerial& reader) {
  const ByteString b22 = Complete(a.A22) ? *AnswerFromHex(a.A22) : ByteString(kBlockLength, '\0');
  std::string header(256, '\0');
  header[0] = '\x60';
  // Each replace swaps equal lengths, so the header stays at 256 bytes and the first block begins
  // at offset 256.
  header.replace(1, 4, b22.substr(1, 4));
  for (std::size_t i = 0; i < 3; ++i) header[5 + i] = static_cast<char>(reader[i]);
  header.replace(8, 6, b22.substr(5, 6));
  header.replace(14, 2, b22.substr(152, 2));
  std::string out = header + b22.substr(0, 256);
  auto block = [&](const std::string& text) {
    // A block is cut to its first 256 bytes. An incomplete answer adds nothing, so the blocks
    // behind it move up.
    if (Complete(text)) out += AnswerFromHex(text)->substr(0, 256);
  };
  block(a.A24);
  block(a.A25);
  // Mass memory may span several blocks, so it is tested for a whole number of them and each is
  // cut separately: three blocks add 768 bytes.
  if (!a.A27.empty() && a.A27.size() % T == 0)
    if (const auto m = AnswerFromHex(a.A27))
      for (std::size_t k = 0; k < m->size() / kBlockLength; ++k) out += m->substr(kBlockLength * k, 256);
  for (const std::string* text : {&a.A28, &a.A41, &a.A42, &a.A43, &a.A80}) block(*text);
  return out;
}

CceeWriteResult ExportNBR14522Publico(const std::string& DatabasePath, const OpenFolder& Folder, double StartDate,
                                      double EndDate, const std::string& ChannelGroups) {
  // The flag and the builder belong together: false puts "&" in the name, true "_", and the
  // existing-file check relies on that name.
  return ExportByBilling(DatabasePath, Folder, StartDate, EndDate, ChannelGroups, false, BuildPublicoFile);
}

CceeWriteResult ExportNBR14522FK7(const std::string& DatabasePath, const OpenFolder& Folder, double StartDate,
                                  double EndDate, const std::string& ChannelGroups) {
  return ExportByBilling(DatabasePath, Folder, StartDate, EndDate, ChannelGroups, true, BuildFk7File);
}

CceeWriteResult ExportNBR14522Publico(DaoDatabase& db, const OpenFolder& Folder, double StartDate, double EndDate,
                                      const std::string& ChannelGroups) {
  return ExportByBilling(db, Folder, StartDate, EndDate, ChannelGroups, false, BuildPublicoFile);
}

CceeWriteResult ExportNBR14522FK7(DaoDatabase& db, const OpenFolder& Folder, double StartDate, double EndDate,
                                  const std::string& ChannelGroups) {
  return ExportByBilling(db, Folder, StartDate, EndDate, ChannelGroups, true, BuildFk7File);
}

CceeWriteResult ExportNBR14522Publico(DaoRecordset& Billing, const OpenFolder& Folder, double StartDate,
                                      double EndDate, const std::string& ChannelGroups) {
  // The loop moves the caller's recordset and does not put it back, so its position afterwards is
  // not the one it had.
  return ExportByBilling(Billing, Folder, StartDate, EndDate, ChannelGroups, false, BuildPublicoFile);
}

CceeWriteResult ExportNBR14522FK7(DaoRecordset& Billing, const OpenFolder& Folder, double StartDate, double EndDate,
                                  const std::string& ChannelGroups) {
  return ExportByBilling(Billing, Folder, StartDate, EndDate, ChannelGroups, true, BuildFk7File);
}

}  // namespace vexor::nbr14522
