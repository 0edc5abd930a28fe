// Decoding the Itron Q1000's answers and computing the current values.
#include <gtest/gtest.h>

#include <cmath>

#include "common/DaySerial.h"
#include "units/itron/ItronQ1000Answers.h"
#include "units/itron/itron_fixture.h"

namespace vexor::itron {
namespace {

// Widening 0.1f directly would give 0.10000000149…, so the exact comparisons hold only if the
// conversion goes by the Single's decimal digits.
TEST(ItronQ1000Answers, SinglesKeepTheirDecimalDigits) {
  EXPECT_EQ(SingleToDouble(0.1f), 0.1);
  EXPECT_EQ(SingleToDouble(127.3f), 127.3);
  EXPECT_EQ(SingleToDouble(-0.0f), 0.0);
}

TEST(ItronQ1000Answers, DatesFollowTheTwoDigitYearRuleAndRefuseWhatIsNoDate) {
  // Packs the six bytes in the order the decoder reads them: month, day, two-digit year, hour,
  // minute, second.
  const auto date = [](int m, int d, int y, int h, int mi, int s) {
    const char b[6] = {static_cast<char>(m), static_cast<char>(d),  static_cast<char>(y),
                       static_cast<char>(h), static_cast<char>(mi), static_cast<char>(s)};
    return DecodeDateTime(std::string_view(b, 6), 0);
  };
  EXPECT_EQ(date(5, 17, 24, 9, 55, 0), DateTimeSerial(2024, 5, 17, 9, 55, 0));
  // 29 is the last two-digit year taken as 20xx and 30 the first taken as 19xx. A year of 100 or
  // more is refused, not wrapped.
  EXPECT_EQ(date(1, 1, 29, 0, 0, 0), DateTimeSerial(2029, 1, 1, 0, 0, 0));
  EXPECT_EQ(date(1, 1, 30, 0, 0, 0), DateTimeSerial(1930, 1, 1, 0, 0, 0));
  EXPECT_FALSE(date(2, 30, 24, 0, 0, 0));
  EXPECT_FALSE(date(13, 1, 24, 0, 0, 0));
  EXPECT_FALSE(date(1, 1, 24, 24, 0, 0));
  EXPECT_FALSE(date(1, 1, 100, 0, 0, 0));
  // 1 January 2024 is a valid date, but three bytes hold no time, so the answer is refused.
  EXPECT_FALSE(DecodeDateTime("\x01\x01\x18", 0));
}

TEST(ItronQ1000Answers, IdentificationReadsSerialConstantsAndName) {
  const auto a = DecodeIdentification(test::IdentificationData("  12345", 1.2f, 2.5f, 40, " ABC\0D "));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Serial, 12345);
  EXPECT_EQ(a->Constants, (std::array<double, 3>{1.2, 2.5, 40}));
  EXPECT_EQ(a->MeterIdentification, "ABC");
  // A letter in the serial does not fail the whole answer: the number stays unset and the text is
  // kept for the caller.
  const auto letters = DecodeIdentification(test::IdentificationData("12A45"));
  ASSERT_TRUE(letters);
  EXPECT_FALSE(letters->Serial.has_value());
  EXPECT_EQ(letters->SerialText, "12A45");
}

TEST(ItronQ1000Answers, ReactiveSignsPowerFactorsAndApparentPowers) {
  test::Instant in;
  in.voltage = {100, 100, 100};
  // Each of the three elements has 100 V × 10 A = 1000 VA apparent, the base of the figures
  // expected below.
  in.current = {10, 10, 10, 3};
  in.active = {600, 0, 1200};
  // Only the sign of a reactive reading counts; the size is worked out again from apparent and
  // active power. Element 1 gives √(1000² − 600²) = 800, element 2 gives √(1000² − 0) = 1000
  // although 5 was sent.
  in.reactive = {0, 5, 1};  // element 3: active above apparent
  const auto a = DecodeInstant(test::InstantData(in));
  ASSERT_TRUE(a);
  InstantValues v;
  ApplyInstant(*a, {1, 1, 1}, v);
  const auto& c = v.Values;
  EXPECT_EQ(c[Cv::MeterClock], DateTimeSerial(2024, 5, 17, 10, 0, 0));
  EXPECT_DOUBLE_EQ(c[Cv::ReactivePower1], -800);  // a reactive Single of 0 counts as negative
  EXPECT_DOUBLE_EQ(c[Cv::ReactivePower1 + 1], 1000);
  EXPECT_EQ(c[Cv::ReactivePower1 + 2], 0);  // a negative radicand is no reactive power
  EXPECT_DOUBLE_EQ(c[Cv::PowerFactor1], 0.6);
  EXPECT_EQ(c[Cv::PowerFactor1 + 1], 0);  // no active power
  // The factor comes out as 1 here, not as 1200 ÷ 1000 = 1.2.
  EXPECT_DOUBLE_EQ(c[Cv::PowerFactor1 + 2], 1);
  EXPECT_DOUBLE_EQ(c[Cv::ApparentPower1], 1000);
  EXPECT_EQ(c[Cv::Current1 + 3], 3);
  EXPECT_EQ(c[Cv::Frequency], 60);
}

TEST(ItronQ1000Answers, ConstantsScaleVoltagesCurrentsAndPowers) {
  const auto a = DecodeInstant(test::InstantData({}));
  ASSERT_TRUE(a);
  InstantValues v;
  ApplyInstant(*a, {2, 3, 5}, v);  // K, Kv, Ki
  // Kv scales voltages, Ki currents and the product of the three constants powers: 127 × 3 = 381,
  // 10 × 5 = 50 and 1000 × 2 × 3 × 5 = 30000.
  EXPECT_DOUBLE_EQ(v.Values[Cv::PhaseVoltage1], 381);
  EXPECT_DOUBLE_EQ(v.Values[Cv::Current1], 50);
  EXPECT_DOUBLE_EQ(v.Values[Cv::ActivePower1], 30000);
}

// Runs the whole path in the order it needs: the instant answer, the three phase answers, then
// ComputeValues, which works on what the others stored. The decoded answers are dereferenced
// unchecked, so the fixture's data must decode.
InstantValues Balanced(std::int32_t measuringSet, float voltage) {
  test::Instant in;
  in.voltage = {voltage, voltage, voltage};
  InstantValues v;
  ApplyInstant(*DecodeInstant(test::InstantData(in)), {1, 1, 1}, v);
  // Sent as 0, 240, 120 and expected back as 0, 120, 240 with three elements: the direction of
  // rotation is turned round.
  const float angles[3] = {0, 240, 120};
  for (int p = 1; p <= 3; ++p) ApplyPhase(*DecodePhase(test::PhaseData(angles[p - 1], angles[p - 1] + 10)), p, v);
  ComputeValues(measuringSet, v);
  return v;
}

TEST(ItronQ1000Answers, ThreeElementValuesOfABalancedSystem) {
  const InstantValues v = Balanced(0, 127);
  const auto& c = v.Values;
  EXPECT_NEAR(c[Cv::LineVoltage12], 127 * std::sqrt(3.0), 1e-6);
  EXPECT_NEAR(c[Cv::LineVoltage12 + 1], 127 * std::sqrt(3.0), 1e-6);
  EXPECT_NEAR(c[Cv::LineVoltageMean], c[Cv::PhaseVoltageMean] * 1.73205080756888, 1e-9);
  EXPECT_NEAR(c[Cv::VoltageAngle1 + 1], 120, 1e-9);
  EXPECT_NEAR(c[Cv::VoltageAngle1 + 2], 240, 1e-9);
  EXPECT_NEAR(c[Cv::CurrentAngle1], 10, 1e-9);
  // The 10 degrees between current and voltage are kept on the turned voltage angle: 120 + 10 =
  // 130, not 360 − 250 = 110.
  EXPECT_NEAR(c[Cv::CurrentAngle1 + 1], 130, 1e-9);
  EXPECT_DOUBLE_EQ(c[Cv::ActivePowerTotal], 3000);
  EXPECT_NEAR(c[Cv::CurrentMean], c[Cv::ApparentPowerTotal] / (c[Cv::PhaseVoltageMean] * 3), 1e-9);
}

TEST(ItronQ1000Answers, TwoElementValuesReplaceThePhaseVoltages) {
  const InstantValues v = Balanced(1, 220);
  const auto& c = v.Values;
  EXPECT_EQ(c[Cv::LineVoltage12], 220);
  EXPECT_EQ(c[Cv::LineVoltage12 + 2], 220);
  EXPECT_NEAR(c[Cv::PhaseVoltage1], 220 / 1.73205080756888, 1e-9);
  // With two elements the third angle sent, 120, is shifted by 180 and stays negative at −60; it
  // is not brought back into 0 to 360.
  EXPECT_NEAR(c[Cv::VoltageAngle1 + 2], 120 - 180, 1e-9);
}

TEST(ItronQ1000Answers, NoMeanVoltageLeavesTheMeanCurrentMissing) {
  const InstantValues v = Balanced(0, 0);
  // The mean current divides by the mean voltage, which is 0 here; the result must be NaN, the
  // mark of a missing value.
  EXPECT_TRUE(std::isnan(v.Values[Cv::CurrentMean]));
  EXPECT_FALSE(std::isinf(v.Values[Cv::CurrentMean]));
}

TEST(ItronQ1000Answers, AnotherMeasuringSetComputesNothing) {
  InstantValues v = Balanced(0, 127);
  const CurrentValueArray before = v.Values;
  // A changed input makes a recomputation visible: line voltage 1-2 would no longer be about 220
  // V.
  v.Values[Cv::PhaseVoltage1] = 1;
  ComputeValues(2, v);
  EXPECT_EQ(v.Values[Cv::LineVoltage12], before[Cv::LineVoltage12]);
}

TEST(ItronQ1000Answers, BlocksStopAtARecordOfDayZeroAndRefuseCutRecords) {
  const auto full = DecodeBlock(test::BlockData(9, {{2024, 5, 17, 9, 5}, {2024, 5, 17, 9, 10}}));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->Position, 9u);
  ASSERT_EQ(full->Records.size(), 2u);
  EXPECT_EQ(full->Records[1].Counters[0], 16);
  EXPECT_FALSE(full->ZeroDate);
  // The second stamp has a 0 where the others have 5. Reading stops there, so the good third
  // record is dropped as well, and ZeroDate tells this from a block that simply ended.
  const auto zero = DecodeBlock(test::BlockData(9, {{2024, 5, 17, 9, 5}, {2024, 0, 17, 9, 10}, {2024, 5, 17, 9, 15}}));
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->Records.size(), 1u);
  EXPECT_TRUE(zero->ZeroDate);
  EXPECT_FALSE(DecodeBlock(test::BlockData(9, {{2024, 5, 17, 9, 5}}).substr(0, 47)));
  std::vector<test::RecordStamp> twelve(12, {2024, 5, 17, 9, 5});
  EXPECT_FALSE(DecodeBlock(test::BlockData(9, twelve)));
  // An impossible date such as 30 February refuses the whole block, unlike the zero above, which
  // only ends it.
  EXPECT_FALSE(DecodeBlock(test::BlockData(9, {{2024, 2, 30, 9, 5}})));
  const auto empty = DecodeBlock(test::BlockData(3, {}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->Records.empty());
}

}  // namespace
}  // namespace vexor::itron
