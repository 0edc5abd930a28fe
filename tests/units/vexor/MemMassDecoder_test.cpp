// Decoding of registrar mass-memory images into packed interval and interruption rows.
#include "units/vexor/MemMassDecoder.h"

#include <gtest/gtest.h>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "memmass_fixture.h"

namespace vexor {
namespace {

using test::MemMassImageBuilder;
using test::Octets;

const double kDay = DateSerial(2024, 5, 10);

// Cuts out packed row i, counted from 0. A row has 15 octets: six of date and time, one 0, six of
// data, then "Octeto 8" and "Octeto 9".
ByteString Row(std::string_view rows, std::size_t i) {
  return ByteString(rows.substr(i * kPackedIntervalRowBytes, kPackedIntervalRowBytes));
}

TEST(MemMassDecoder, ImagesWithoutUsableRecordsDecodeToNothing) {
  struct Case {
    std::int32_t unitType;
    char fill;
  };
  // Type -1 has the older layout with a larger image. Both an all-zero memory and one filled with
  // 0xFF must pass as empty for it as for the newer types.
  for (const Case c :
       {Case{0, '\0'}, Case{3, '\0'}, Case{-1, '\0'}, Case{0, '\xFF'}, Case{2, '\xFF'}, Case{-1, '\xFF'}}) {
    const ByteString image(c.unitType == -1 ? 130560 : 128000, c.fill);
    const MemMassDecoded d = DecodeMemMass(image, c.unitType, 0);
    for (const auto& m : d.Meters) EXPECT_TRUE(m.Empty()) << c.unitType;
    EXPECT_TRUE(d.Interruptions.Empty());
    // With nothing decoded the period stays at 0 on both ends, which callers can tell from a real
    // date.
    EXPECT_EQ(d.Period[0], 0);
    EXPECT_EQ(d.Period[1], 0);
  }
}

TEST(MemMassDecoder, IntervalRowPacksDateOctetsAndCheckOctet) {
  const Octets wire{0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  MemMassImageBuilder b(0);
  b.Day(kDay).Interval(1, 15, wire).Interval(1, 30, wire, /*flag=*/true).Interval(1, 45);
  const MemMassDecoded d = DecodeMemMass(b.Image(), 0, 0);
  ASSERT_EQ(d.Meters[0].Stamps.size(), 3u);
  // The data octets are swapped in pairs, 11 22 becoming 22 11, and the check octet is the
  // complement of their XOR. Here the pairs give 0x33, 0x77 and 0x33, together 0x77, so the octet
  // is 0x88. A flagged interval has 255 in both last octets instead.
  const std::uint8_t x = 0x22 ^ 0x11 ^ 0x44 ^ 0x33 ^ 0x66 ^ 0x55;
  EXPECT_EQ(Row(d.Meters[0].Rows, 0), Bytes({5, 10, 24, 0, 15, 0, 0, 0x22, 0x11, 0x44, 0x33, 0x66, 0x55, 255 ^ x, 0}));
  EXPECT_EQ(Row(d.Meters[0].Rows, 1), Bytes({5, 10, 24, 0, 30, 0, 0, 0x22, 0x11, 0x44, 0x33, 0x66, 0x55, 255, 255}));
  // Data octets all 0: "Octeto 8" is 255, "Octeto 9" 0.
  EXPECT_EQ(Row(d.Meters[0].Rows, 2), Bytes({5, 10, 24, 0, 45, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0}));
  EXPECT_EQ(d.Meters[0].Stamps[0], DateTimeSerial(2024, 5, 10, 0, 15, 0));
  EXPECT_EQ(d.Period[0], DateTimeSerial(2024, 5, 10, 0, 15, 0));
  EXPECT_EQ(d.Period[1], DateTimeSerial(2024, 5, 10, 0, 45, 0));
}

TEST(MemMassDecoder, MeterBitsRouteRowsAndMinutesCarryIntoTheNextDay) {
  MemMassImageBuilder b(2);
  // 2047 minutes are one day and 607 minutes, hence 10:07 on the following day.
  b.Day(kDay).Interval(1, 15).Interval(2, 15).Interval(3, 2047).Interval(4, 1440);
  const MemMassDecoded d = DecodeMemMass(b.Image(), 2, 0);
  for (int m = 0; m < 4; ++m) ASSERT_EQ(d.Meters[static_cast<std::size_t>(m)].Stamps.size(), 1u) << m;
  EXPECT_EQ(d.Meters[2].Stamps[0], DateTimeSerial(2024, 5, 11, 10, 7, 0));
  // Minute 1440 is 00:00 of the next day.
  EXPECT_EQ(d.Meters[3].Stamps[0], DateTimeSerial(2024, 5, 11, 0, 0, 0));
  // The end of the period is the latest time found, here that of meter 3, and not the time of the
  // last record.
  EXPECT_EQ(d.Period[1], DateTimeSerial(2024, 5, 11, 10, 7, 0));
}

TEST(MemMassDecoder, RecordsBeforeTheFirstDayAndAMetersFirstMidnightAreDropped) {
  MemMassImageBuilder b(0);
  b.Interval(1, 15);                                           // no day yet
  b.Day(DateTimeSerial(2000, 1, 1, 0, 0, 0)).Interval(1, 30);  // that date does not count
  // The rule is kept per meter. The first record of meter 1 is at minute 0 and is dropped. Meter 2
  // already has its 00:15 when its minute 0 arrives, so that one stays, and so does the second one
  // of meter 1.
  b.Day(kDay).Interval(1, 0).Interval(2, 15).Interval(2, 0).Interval(1, 15).Interval(1, 0);
  const MemMassDecoded d = DecodeMemMass(b.Image(), 0, 0);
  ASSERT_EQ(d.Meters[0].Stamps.size(), 2u);
  EXPECT_EQ(d.Meters[0].Stamps[0], DateTimeSerial(2024, 5, 10, 0, 15, 0));
  EXPECT_EQ(d.Meters[0].Stamps[1], kDay);  // later minute-0 records are kept
  ASSERT_EQ(d.Meters[1].Stamps.size(), 2u);
  EXPECT_EQ(d.Meters[1].Stamps[1], kDay);
}

// A minute-0 record after the day's other records is moved to the next midnight for type 3 with
// the firmware date of 7 March 2006. A day later in firmware, or another unit type, leaves it at
// the start of the marker's day.
TEST(MemMassDecoder, MidnightCorrectionOnlyForTheFaultyType3Firmware) {
  struct Case {
    std::int32_t unitType;
    double firmware;
    double expected;
  };
  const double firmware = DateSerial(2006, 3, 7);
  for (const Case c : {Case{3, firmware, kDay + 1}, Case{3, DateSerial(2006, 3, 8), kDay}, Case{2, firmware, kDay},
                       Case{0, firmware, kDay}}) {
    MemMassImageBuilder b(c.unitType);
    b.Day(kDay).Interval(1, 15).Interval(2, 23 * 60 + 45).Interval(1, 0);
    const MemMassDecoded d = DecodeMemMass(b.Image(), c.unitType, c.firmware);
    ASSERT_EQ(d.Meters[0].Stamps.size(), 2u);
    EXPECT_EQ(d.Meters[0].Stamps[1], c.expected) << c.unitType << " " << c.firmware;
    // The second row starts at octet 15, and its first six octets are the date. The correction
    // must reach the packed row as well as the stamp.
    EXPECT_EQ(ByteString(d.Meters[0].Rows.substr(15, 6)), CoerceDateTimeToBytes(c.expected));
  }
}

TEST(MemMassDecoder, InterruptionsWithSsuDataAndWithout) {
  const Octets wire{1, 2, 3, 4, 5, 6};
  const double s1 = DateTimeSerial(2024, 5, 10, 8, 0, 5), e1 = DateTimeSerial(2024, 5, 10, 8, 30, 0);
  const double ssu = DateTimeSerial(2024, 5, 10, 8, 0, 7);
  const double s2 = DateTimeSerial(2024, 5, 11, 9, 0, 0), e2 = DateTimeSerial(2024, 5, 11, 9, 1, 0);
  MemMassImageBuilder b(0);
  b.End(DateTimeSerial(2024, 5, 9, 23, 0, 0));  // an end without a start sets the day only
  b.Interval(1, 15);
  b.Start(s1).SsuDate(ssu).SsuOctets(wire).End(e1);
  b.SsuOctets(wire);                                                // no SSU date open: ignored
  b.Start(DateTimeSerial(2024, 5, 11, 8, 0, 0)).Start(s2).End(e2);  // a second start replaces the first
  b.Start(DateTimeSerial(2024, 5, 12, 1, 0, 0));                    // never closed: not stored
  const MemMassDecoded d = DecodeMemMass(b.Image(), 0, 0);
  ASSERT_EQ(d.Meters[0].Stamps.size(), 1u);
  // The lone end marker of 9 May set the day, so the 15 minutes count from that date.
  EXPECT_EQ(d.Meters[0].Stamps[0], DateTimeSerial(2024, 5, 9, 0, 15, 0));
  ASSERT_EQ(d.Interruptions.Stamps.size(), 2u);
  EXPECT_EQ(d.Interruptions.Stamps[1], s2);
  // A row holds start, end, SSU date and six swapped SSU octets, 24 in all. Without SSU data the
  // last twelve are the fixed filler 12, 30, 99 and zeros.
  EXPECT_EQ(d.Interruptions.Rows, CoerceDateTimeToBytes(s1) + CoerceDateTimeToBytes(e1) + CoerceDateTimeToBytes(ssu) +
                                      Bytes({2, 1, 4, 3, 6, 5}) + CoerceDateTimeToBytes(s2) +
                                      CoerceDateTimeToBytes(e2) + Bytes({12, 30, 99, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The period spans both kinds of rows: it begins with the interval of 9 May and ends with the
  // end of the second interruption.
  EXPECT_EQ(d.Period[0], DateTimeSerial(2024, 5, 9, 0, 15, 0));
  EXPECT_EQ(d.Period[1], e2);
}

TEST(MemMassDecoder, LegacyLayoutAndKinds) {
  MemMassImageBuilder b(-1);
  const double s = DateTimeSerial(2007, 2, 3, 4, 5, 6), e = DateTimeSerial(2007, 2, 3, 4, 6, 0);
  b.Day(DateSerial(2007, 2, 3)).Interval(2, 15, {9, 8, 7, 6, 5, 4});
  b.Raw(Bytes({0x3F, 15, 0, 0, 0, 0, 0, 0}));  // kind 0x3F: meter 4, minute 7 * 256 + 15
  b.Raw(Bytes({0x41, 1, 2, 3, 4, 5, 6, 7}));   // unknown kind above the interval range
  b.Start(s).SsuDate(e).End(e);
  const MemMassDecoded d = DecodeMemMass(b.Image(), -1, 0);
  ASSERT_EQ(d.Meters[1].Stamps.size(), 1u);
  // The same pairwise swap as in the newer layout: each pair XORs to 1, the three together to 1,
  // and the check octet is 254.
  EXPECT_EQ(Row(d.Meters[1].Rows, 0),
            Bytes({2, 3, 7, 0, 15, 0, 0, 8, 9, 6, 7, 4, 5, 255 ^ (8 ^ 9 ^ 6 ^ 7 ^ 4 ^ 5), 0}));
  ASSERT_EQ(d.Meters[3].Stamps.size(), 1u);
  // 7 * 256 + 15 = 1807 minutes, which is 06:07 on 4 February.
  EXPECT_EQ(d.Meters[3].Stamps[0], AddSeconds(DateSerial(2007, 2, 3), (7 * 256 + 15) * 60));
  ASSERT_EQ(d.Interruptions.Stamps.size(), 1u);
  EXPECT_EQ(d.Interruptions.Rows.substr(0, 18),
            CoerceDateTimeToBytes(s) + CoerceDateTimeToBytes(e) + CoerceDateTimeToBytes(e));
}

// An impossible date gives 0 rather than rolling over into the next month or day, as date
// arithmetic would do.
TEST(MemMassDecoder, MarkerDatesMustBeRealDates) {
  struct Case {
    ByteString record;
    std::int32_t unitType;
    double expected;
  };
  // The newer layout runs year, month, day, hour, minute, second from the third octet on. Type -1
  // runs minute, second, day, hour, year, month, so 5, 6, 7, 8, 9, 10 is 7 October 2009, 08:05:06.
  // Two-digit years count from 2000, up to 2099.
  const Case cases[] = {
      {Bytes({0x80, 0, 24, 2, 29, 23, 59, 59}), 0, DateTimeSerial(2024, 2, 29, 23, 59, 59)},
      {Bytes({0x80, 0, 23, 2, 29, 0, 0, 0}), 0, 0},  // no 29 February in 2023
      {Bytes({0x80, 0, 24, 13, 1, 0, 0, 0}), 0, 0},  // month 13
      {Bytes({0x80, 0, 24, 0, 1, 0, 0, 0}), 1, 0},   // month 0
      {Bytes({0x80, 0, 24, 1, 1, 24, 0, 0}), 2, 0},  // hour 24
      {Bytes({0x80, 0, 29, 12, 31, 23, 59, 59}), 0, DateTimeSerial(2029, 12, 31, 23, 59, 59)},
      {Bytes({0x80, 0, 30, 1, 1, 0, 0, 0}), 3, DateSerial(2030, 1, 1)},
      {Bytes({0x80, 0, 99, 12, 30, 0, 0, 0}), 1, DateSerial(2099, 12, 30)},
      {Bytes({0xC0, 0, 0, 0, 1, 0, 30, 1}), -1, DateSerial(2030, 1, 1)},
      {Bytes({0x80, 0, 100, 1, 1, 0, 0, 0}), 0, 0},  // no two-digit year
      {Bytes({0x80, 0, 24, 1, 1, 0, 0, 0}), 4, 0},   // not a registrar type
      {Bytes({0xC0, 0, 5, 6, 7, 8, 9, 10}), -1, DateTimeSerial(2009, 10, 7, 8, 5, 6)},
      {Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), -1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MemMassMarkerDate(c.record, c.unitType), c.expected) << c.unitType;
}

TEST(MemMassDecoder, PartiallyReadImageKeepsOnlyTheRecordsRead) {
  MemMassImageBuilder b(0);
  // A day takes 97 records, its marker and 96 quarter hours. The 124 records kept below are
  // therefore the whole newer day and 27 intervals of the older one, which have no day without
  // their marker and are dropped.
  b.QuarterHours(1, kDay).QuarterHours(1, kDay + 1);
  ByteString image = b.Image();
  // Only the first four blocks (124 records, the newest) were read: the
  // newest day whole with its marker, the older one without its marker.
  std::fill(image.begin() + 4 * 248, image.end(), '\0');
  const MemMassDecoded d = DecodeMemMass(image, 0, 0);
  ASSERT_EQ(d.Meters[0].Stamps.size(), 96u);
  EXPECT_EQ(d.Meters[0].Stamps.front(), AddSeconds(kDay + 1, 15 * 60));
  const MemMassDecoded whole = DecodeMemMass(b.Image(), 0, 0);
  EXPECT_EQ(whole.Meters[0].Stamps.size(), 192u);
  // The last quarter hour of a day is minute 1440, so it is stamped with the next midnight.
  EXPECT_EQ(whole.Meters[0].Stamps.back(), kDay + 2);
}

// A unit type outside the known layouts gives an empty result even for a valid image, and a record
// cut off at the end of the image is ignored.
TEST(MemMassDecoder, OtherUnitTypesAndShortImagesDecodeNothingUnsafe) {
  MemMassImageBuilder b(0);
  b.Day(kDay).Interval(1, 15);
  EXPECT_TRUE(DecodeMemMass(b.Image(), 5, 0).Meters[0].Empty());
  EXPECT_TRUE(DecodeMemMass(b.Image(), -3, 0).Meters[0].Empty());
  const ByteString image = b.Image(20);  // two whole records and a partial one
  EXPECT_EQ(DecodeMemMass(image, 0, 0).Meters[0].Stamps.size(), 1u);
  EXPECT_TRUE(DecodeMemMass({}, 0, 0).Meters[0].Empty());
}

}  // namespace
}  // namespace vexor
