/*
 * Checks the table of graph parameters kept per index, and the functions that turn quantity, flow
 * and voltage codes into the formats, prefixes, factors and bases of a graph. RedimPars sets the
 * highest index and must come before any write, since an element that does not exist takes none.
 * Each parameter is then an overloaded pair: called with a value it writes, called with the index
 * alone it reads. SetQuantityGraphPars joins both halves by storing derived values in one element
 * of the table.
 */
#include "units/framework/VarsGraphPars.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vexor {
namespace {

TEST(VarsGraphPars, RedimSizesAndClears) {
  VarsGraphPars p;
  EXPECT_EQ(p.UBound(), -1);
  // The argument is the highest index, not a count, so 2 gives the three elements 0 to 2.
  p.RedimPars(2);
  p.Identification(2, "Canal 3");
  p.Prefix(1, "k");
  p.PU(0, 220);
  p.Ymax(2, 10);
  // Growing must also wipe elements that existed before. Indices 0 to 2 hold values at this point,
  // which tells a cleared table from one that was merely extended.
  p.RedimPars(4);
  EXPECT_EQ(p.UBound(), 4);
  for (int i = 0; i <= 4; ++i) {
    EXPECT_EQ(p.Identification(i), "");
    EXPECT_EQ(p.Format(i), "");
    EXPECT_EQ(p.Prefix(i), "");
    // A cleared factor is 0, unlike the 1 that QuantityPrefix gives when there is no prefix.
    EXPECT_EQ(p.PrefixFactor(i), 0);
    EXPECT_EQ(p.PU(i), 0);
    EXPECT_EQ(p.Ymax(i), 0);
    EXPECT_EQ(p.Ymin(i), 0);
  }
}

TEST(VarsGraphPars, HandlesWriteTheElement) {
  VarsGraphPars p;
  p.RedimPars(4);
  // The pointers are taken after RedimPars, because for an index that does not exist yet YmaxPtr
  // returns null.
  double* ymax = p.YmaxPtr(3);
  double* ymin = p.YminPtr(3);
  *ymax = 500;
  *ymin = -5;
  EXPECT_EQ(p.Ymax(3), 500);
  EXPECT_EQ(p.Ymin(3), -5);
  EXPECT_EQ(p.Ymax(2), 0);
}

// Indices come from callers that may hold a quantity number another unit
// class knows: out of range, reads are neutral and writes change nothing.
TEST(VarsGraphPars, IndicesOutOfRangeAreCheckedInEveryBuild) {
  VarsGraphPars p;
  // Before the first RedimPars UBound is -1, so even index 0 is out of range.
  EXPECT_FALSE(p.ValidIndex(0));
  EXPECT_EQ(p.Ymax(0), 0);
  EXPECT_EQ(p.YmaxPtr(0), nullptr);
  p.RedimPars(2);
  for (int i = 0; i <= 2; ++i) p.Ymax(i, 10.0 + i);
  p.Prefix(1, "k");
  // The values -1 and 3 lie just outside 0 to 2, and INT32_MIN is the lowest the type holds. A
  // stray write would leave 99 or "x" in a neighbour, which the checks after the loop look for.
  for (int bad : {-1, 3, 1000, INT32_MIN}) {
    EXPECT_FALSE(p.ValidIndex(bad)) << bad;
    p.Ymax(bad, 99);
    p.Ymin(bad, 99);
    p.PU(bad, 99);
    p.PrefixFactor(bad, 99);
    p.Identification(bad, "x");
    p.Format(bad, "x");
    p.Prefix(bad, "x");
    EXPECT_EQ(p.Ymax(bad), 0) << bad;
    EXPECT_EQ(p.Ymin(bad), 0) << bad;
    EXPECT_EQ(p.PU(bad), 0) << bad;
    EXPECT_EQ(p.PrefixFactor(bad), 0) << bad;
    EXPECT_EQ(p.Identification(bad), "") << bad;
    EXPECT_EQ(p.Format(bad), "") << bad;
    EXPECT_EQ(p.Prefix(bad), "") << bad;
    EXPECT_EQ(p.YmaxPtr(bad), nullptr) << bad;
    EXPECT_EQ(p.YminPtr(bad), nullptr) << bad;
  }
  for (int i = 0; i <= 2; ++i) EXPECT_EQ(p.Ymax(i), 10.0 + i) << i;
  EXPECT_EQ(p.Prefix(1), "k");
  EXPECT_TRUE(p.ValidIndex(2));
}

TEST(VarsGraphPars, FormatUsesTheLowTwoBits) {
  EXPECT_EQ(GraphFormat(0), "#,###,##0");
  EXPECT_EQ(GraphFormat(3), "#,###,##0.000");
  // 5 is binary 101, whose low two bits are 1, hence one decimal; 6 is 110, which leaves 2.
  EXPECT_EQ(GraphFormat(5), "#,###,##0.0");
  EXPECT_EQ(GraphFormat(6), "#,###,##0.00");
}

TEST(VarsGraphPars, QuantityPrefixes) {
  struct Case {
    int index, code;
    const char* prefix;
    double factor;
  };
  // The same code means different things per index: 1 is "k" for index 0 but "%" with factor 100
  // for index 1, and 3 gives a prefix for index 4 but none for index 0.
  const Case cases[] = {
      {0, 0, "", 1}, {0, 1, "k", 0.001}, {0, 2, "M", 0.000001}, {0, 3, "", 1},         {0, 5, "k", 0.001},
      {1, 0, "", 1}, {1, 1, "%", 100},   {1, 2, "", 1},         {2, 2, "M", 0.000001}, {3, 1, "k", 0.001},
      {3, 2, "", 1}, {4, 3, "k", 0.001}, {5, 1, "", 1},
  };
  for (const Case& c : cases) {
    const GraphPrefix p = QuantityPrefix(c.index, c.code);
    EXPECT_EQ(p.prefix, c.prefix) << c.index << "/" << c.code;
    EXPECT_EQ(p.factor, c.factor) << c.index << "/" << c.code;
  }
  EXPECT_EQ(QuantityFieldSuffix(1), "fatores de potência");
  EXPECT_EQ(QuantityFieldSuffix(3), "tensões");
  EXPECT_EQ(QuantityFieldSuffix(5), "");
}

TEST(VarsGraphPars, SetQuantityFillsOneIndex) {
  VarsGraphPars p;
  p.RedimPars(4);
  // After the index come the lower limit 0, the upper limit 1500, format code 5 for one decimal
  // and prefix code 1 for "k". The identification is left alone, and so is index 1.
  SetQuantityGraphPars(p, 0, 0, 1500, 5, 1);
  EXPECT_EQ(p.Ymin(0), 0);
  EXPECT_EQ(p.Ymax(0), 1500);
  EXPECT_EQ(p.Format(0), "#,###,##0.0");
  EXPECT_EQ(p.Prefix(0), "k");
  EXPECT_EQ(p.PrefixFactor(0), 0.001);
  EXPECT_EQ(p.Identification(0), "");
  EXPECT_EQ(p.Format(1), "");
}

TEST(VarsGraphPars, FlowUnitsAndPuBases) {
  // A factor of 1000 for litres means the values being scaled are in cubic metres.
  EXPECT_EQ(FlowChannelPrefix(0).prefix, "l");
  EXPECT_EQ(FlowChannelPrefix(0).factor, 1000);
  EXPECT_EQ(FlowChannelPrefix(1).prefix, "m³");
  EXPECT_EQ(FlowChannelPrefix(6).prefix, "10³ · m³");
  EXPECT_EQ(FlowChannelPrefix(3).factor, 0.000001);
  // A base of zero or less falls back to 115; a positive one is used as it is.
  EXPECT_EQ(VoltagePuBase(0), 115);
  EXPECT_EQ(VoltagePuBase(-1), 115);
  EXPECT_EQ(VoltagePuBase(220), 220);
  EXPECT_EQ(CurrentPuBase(0), 5);
  EXPECT_EQ(CurrentPuBase(1), 1);
}

}  // namespace
}  // namespace vexor
