// The export reader over files of an independent dBASE writer, and over
// headers edited to lie about the file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/DaySerial.h"
#include "support/PeerSkip.h"
#include "support/TempDir.h"
#include "units/hotel/FidelioExport.h"
#include "units/hotel/hotel_fixture.h"

namespace vexor {
namespace {

// Binary mode keeps every byte as stored, since the header offsets would shift if line ends were
// translated. A file that can't be opened gives an empty string.
std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Returns the active records in file order. A refused header also gives an empty list, so a test
// that expects no days can't tell the two apart through this function.
std::vector<FidelioDay> ReadAll(const std::string& bytes, std::int32_t capacity, const LocaleInfo& locale) {
  std::string why;
  const auto h = ParseFidelioHeader(bytes, bytes.size(), why);
  std::vector<FidelioDay> days;
  if (!h) return days;
  for (std::uint32_t k = 0; k < h->RecordCount; ++k) {
    // Record k starts at HeaderLength + k * RecordLength. This relies on ParseFidelioHeader having
    // refused counts that exceed the file, as substr throws when its start lies past the end.
    const std::string_view r = std::string_view(bytes).substr(h->HeaderLength + k * h->RecordLength, h->RecordLength);
    if (!FidelioRecordDeleted(r)) days.push_back(ReadFidelioRecord(*h, r, capacity, locale));
  }
  return days;
}

class FidelioExportFiles : public ::testing::Test {
 protected:
  // Writes the rows through the outside dBASE writer and returns the file's bytes. An empty result
  // means the writer did not run, which the tests take as a reason to skip, not to fail.
  std::string Write(const std::string& fields, const std::vector<test::ExportRow>& rows,
                    std::string* readBack = nullptr) {
    const auto file = dir.path() / "export.dbf";
    if (!test::WriteExport(file, fields, rows, readBack)) return {};
    return Slurp(file);
  }
  test::TempDir dir;
};

TEST_F(FidelioExportFiles, RateLayoutWithExtraFieldsAndDeletedRecords) {
  std::string readBack;
  // NOTE and OTHER are fields the reader has no use for. NOTE comes first so that the wanted
  // fields do not start at the record's beginning.
  const std::string bytes = Write("NOTE C(7); RAT_DATARA D; RAT_TXOSCD N(6,2); OTHER N(4,0)",
                                  {{{"a", "2021-03-01", "50.5", "7"}},
                                   {{"b", "2021-03-02", "99", "8"}, true},
                                   {{"c", "2021-03-03", "50", "9"}}},
                                  &readBack);
  if (bytes.empty()) VEXOR_SKIP_WITHOUT_PEER() << "python3-dbf";
  // Two active records for the second reader too.
  EXPECT_NE(readBack.find("\"RAT_DATARA\": \"2021-03-01\""), std::string::npos);
  EXPECT_EQ(readBack.find("2021-03-02"), std::string::npos);
  std::string why;
  const auto h = ParseFidelioHeader(bytes, bytes.size(), why);
  ASSERT_TRUE(h) << why;
  // The header counts deleted records as well, so it says 3 although only two are read as days.
  EXPECT_EQ(h->RecordCount, 3u);
  // A header of 4 fields is 161 bytes: (161 - 34) / 32 = 3.97 gives 4 descriptors.
  EXPECT_EQ(h->HeaderLength, 161u);
  // Only the two known fields are kept out of the four described.
  ASSERT_EQ(h->Fields.size(), 2u);
  // One byte for the deletion mark and seven for NOTE come before the date.
  EXPECT_EQ(h->Fields[0].Offset, 1u + 7u);
  // Capacity 101: 50.5 % is 51.005 rooms, 51; 50 % is 50.5, which goes to the even 50.
  EXPECT_EQ(ReadAll(bytes, 101, PtBrLocale()),
            (std::vector<FidelioDay>{{DateSerial(2021, 3, 1), 101, 51}, {DateSerial(2021, 3, 3), 101, 50}}));
}

TEST_F(FidelioExportFiles, CountLayoutAndBothLayoutsInOneFile) {
  const std::string count = Write("EST_DATA D; EST_HU N(5,0); EST_ALUG N(5,0)",
                                  {{{"2020-10-20", "120", "85"}}, {{"2020-10-21", "", "60"}}});
  if (count.empty()) VEXOR_SKIP_WITHOUT_PEER() << "python3-dbf";
  // A blank "EST_HU" leaves the day's capacity at 0.
  EXPECT_EQ(ReadAll(count, 7, PtBrLocale()),
            (std::vector<FidelioDay>{{DateSerial(2020, 10, 20), 120, 85}, {DateSerial(2020, 10, 21), 0, 60}}));
  // The field later in the descriptors overwrites the earlier one's value.
  const std::string both = Write("RAT_DATARA D; RAT_TXOSCD N(6,2); EST_DATA D; EST_ALUG N(5,0)",
                                 {{{"2021-01-01", "50", "2021-01-05", "33"}}, {{"2021-01-02", "10", "", ""}}});
  // In the first row the later fields win, so the 100 rooms from 50 % of 200 give way to 33. In
  // the second they are blank and overwrite nothing, which leaves 2 January and 10 % of 200, that
  // is 20.
  EXPECT_EQ(ReadAll(both, 200, PtBrLocale()),
            (std::vector<FidelioDay>{{DateSerial(2021, 1, 5), 200, 33}, {DateSerial(2021, 1, 2), 200, 20}}));
}

TEST_F(FidelioExportFiles, HeadersThatDoNotFitTheFileAreRefused) {
  const std::string good = Write("RAT_DATARA D; RAT_TXOSCD N(6,2)", {{{"2021-03-01", "50"}}, {{"2021-03-02", "60"}}});
  if (good.empty()) VEXOR_SKIP_WITHOUT_PEER() << "python3-dbf";
  std::string why;
  // The unedited file must pass, so that each refusal below comes from its edit alone.
  ASSERT_TRUE(ParseFidelioHeader(good, good.size(), why));
  // Copies the good file and overwrites bytes from the given offset on; the offset is a copy too,
  // so advancing it affects no other case.
  const auto edited = [&](std::size_t at, std::initializer_list<int> bytes) {
    std::string b = good;
    for (int v : bytes) b[at++] = static_cast<char>(v);
    return b;
  };
  // Two fields make a header of 32 + 2 * 32 + 1 = 97 bytes and a record of 1 + 8 + 6 = 15. A third
  // record would end at 142, past the two written. The huge count times 15 no longer fits 32 bits.
  // Offsets 4, 8 and 10 hold the record count, header length and record length, low byte first;
  // descriptors start at 32, each 32 bytes long with the field length at byte 16.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"count above the records present", edited(4, {3, 0, 0, 0})},
      {"huge count", edited(4, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"header beyond the file", edited(8, {0xFF, 0x7F})},
      {"zero record length", edited(10, {0, 0})},
      {"a used field beyond the record", edited(32 + 32 + 16, {200})},
      {"a name without its end byte", edited(32, {'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A'})},
      {"truncated in the records", good.substr(0, good.size() - 10)},
      {"truncated in the header", good.substr(0, 40)},
  };
  for (const auto& c : cases) EXPECT_FALSE(ParseFidelioHeader(c.bytes, c.bytes.size(), why)) << c.what;
}

TEST(FidelioExport, NumbersInTheLocaleAndRounding) {
  LocaleInfo comma = PtBrLocale();
  LocaleInfo point = comma;
  point.decimalSeparator = ".";
  point.thousandsSeparator = ",";
  // A point is accepted as the decimal sign even where the locale uses a comma, because the files
  // themselves write it.
  EXPECT_EQ(FidelioNumber(" 50.5 ", comma), 50.5);
  EXPECT_EQ(FidelioNumber("50,5", comma), 50.5);
  EXPECT_EQ(FidelioNumber("50.5", point), 50.5);
  EXPECT_EQ(FidelioNumber("-3", comma), -3);
  EXPECT_EQ(FidelioNumber("+0042", comma), 42);
  // Read as one and a fraction, not as 1234, although a point groups thousands in this locale.
  EXPECT_EQ(FidelioNumber("1.234", comma), 1.234);
  EXPECT_EQ(FidelioNumber("12345678901234567", comma), 12345678901234567.0);
  // Exponents, a sign without digits, inner spaces and a second point give no value at all, not
  // the part that could be read.
  for (const char* bad : {"", "  ", "1.2.3", "abc", "5e3", "+", "1 2"}) EXPECT_FALSE(FidelioNumber(bad, comma)) << bad;
  EXPECT_EQ(FidelioNumber("999999999999999", comma), 999999999999999.0);
  EXPECT_EQ(FidelioNumber("1234567890123456", comma), 1234567890123456.0);
  // A separator made of digits still applies to digits.
  LocaleInfo digit = comma;
  // With "0" as the thousands separator "100" is no longer a number, while "44" contains no
  // separator and still is.
  digit.thousandsSeparator = "0";
  EXPECT_FALSE(FidelioNumber("100", digit));
  EXPECT_EQ(FidelioNumber("44", digit), 44);
  EXPECT_EQ(FidelioRateOccupation(50.5f, 101), 51);
  EXPECT_EQ(FidelioRateOccupation(50.0f, 101), 50);
  // 1.5 % of 100 is exactly 1.5, a tie that goes to the even 2.
  EXPECT_EQ(FidelioRateOccupation(1.5f, 100), 2);
  // The result, near 1e41, fits no room count, so there is no value instead of an overflowed one.
  EXPECT_FALSE(FidelioRateOccupation(3e38f, 32767));
}

TEST(FidelioExport, RecordsOfTheCountLayout) {
  // Built by hand, so this test runs without the outside writer. The offsets follow from the
  // widths: the deletion mark at 0, the date at 1, rooms at 9, occupied at 21, and 26 bytes in
  // all.
  FidelioHeader h;
  h.RecordLength = 1 + 8 + 12 + 5;
  h.Fields = {{FidelioField::CountDate, 1, 8}, {FidelioField::Rooms, 9, 12}, {FidelioField::Occupied, 21, 5}};
  const LocaleInfo comma = PtBrLocale();
  LocaleInfo digit = comma;
  digit.thousandsSeparator = "0";
  // Pads each value on the left to its field width. A value longer than its field would make the
  // unsigned subtraction wrap and insert throw.
  const auto record = [](std::string date, std::string rooms, std::string occupied) {
    date.insert(0, 8 - date.size(), ' ');
    rooms.insert(0, 12 - rooms.size(), ' ');
    occupied.insert(0, 5 - occupied.size(), ' ');
    return " " + date + rooms + occupied;
  };
  using namespace FidelioSet;
  // The flags tell a field that was read from one that was not, which the values alone can't,
  // since both may be 0. "2021030" is a number but no date, so the day is 0 with its flag set;
  // "2021-3-1" is no number, so the flag stays clear. With "0" as separator the date and "100"
  // both fail and only "44" is read. "1,5" and "2,5" both round to the even 2.
  const struct {
    std::string record;
    const LocaleInfo* locale;
    FidelioDay day;
    std::uint8_t set;
  } cases[] = {
      {record("20210301", "120", "40"), &comma, {DateSerial(2021, 3, 1), 120, 40}, Day | Capacity | Occupation},
      // A day past the month's end rolls over.
      {record("20210230", "012", "40"), &comma, {DateSerial(2021, 3, 2), 12, 40}, Day | Capacity | Occupation},
      {record("2021030", "1,5", "2,5"), &comma, {0, 2, 2}, Day | Capacity | Occupation},
      {record("2021-3-1", "999999999999", "-7"), &comma, {0, 0, -7}, Occupation},
      // The largest count a field takes, and one past it.
      {record("20210301", "2147483647", "4"), &comma, {DateSerial(2021, 3, 1), 2147483647, 4}, Day | Capacity | Occupation},
      {record("20210301", "2147483648", "4"), &comma, {DateSerial(2021, 3, 1), 0, 4}, Day | Occupation},
      {record("-1", "", ""), &comma, {0, 0, 0}, Day},
      {record("20210301", "100", "44"), &digit, {0, 0, 44}, Occupation},
  };
  for (const auto& c : cases) {
    std::uint8_t set = 0;
    // The capacity passed in is 0, so a capacity in the result can only have come from the record.
    EXPECT_EQ(ReadFidelioRecord(h, c.record, 0, *c.locale, &set), c.day) << c.record;
    EXPECT_EQ(set, c.set) << c.record;
  }
}

TEST(FidelioExport, LastUpdateCountsTheYearFrom1900) {
  FidelioHeader h;
  // 121 + 1900 gives 2021.
  h.UpdateYear = 121;
  h.UpdateMonth = 3;
  h.UpdateDay = 15;
  EXPECT_EQ(h.LastUpdate(), DateSerial(2021, 3, 15));
}

}  // namespace
}  // namespace vexor
