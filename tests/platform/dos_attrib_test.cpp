#include "platform/dos_attrib.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t Stamp(int year, int month, int day, int hour, int minute, int second) {
  return uint32_t(year - 1980) << 25 | uint32_t(month) << 21 | uint32_t(day) << 16 | uint32_t(hour) << 11 |
         uint32_t(minute) << 5 | uint32_t(second / 2);
}

TEST(DosStamps, LocalTimesRoundTripInTwoSecondSteps) {
  const uint32_t stamps[] = {Stamp(1980, 1, 1, 0, 0, 0), Stamp(1994, 7, 14, 13, 45, 30),
                             Stamp(2000, 2, 29, 23, 59, 58), Stamp(2038, 1, 19, 3, 14, 8),
                             Stamp(2107, 12, 31, 23, 59, 58)};
  for (const uint32_t s : stamps) {
    const int64_t t = pc::unix_seconds(s);
    EXPECT_EQ(pc::dos_stamp(t), s) << std::hex << s;
    EXPECT_EQ(pc::dos_stamp(t + 1), s) << "an odd second falls to the step below";
  }
}

TEST(DosStamps, TimesOutsideTheDosRangeAreClamped) {
  EXPECT_EQ(pc::dos_stamp(0), Stamp(1980, 1, 1, 0, 0, 0));
  EXPECT_EQ(pc::dos_stamp(-86400), Stamp(1980, 1, 1, 0, 0, 0));
  EXPECT_EQ(pc::dos_stamp(int64_t{7'258'118'400}), Stamp(2107, 12, 31, 23, 59, 58));  // the year 2200
}

}  // namespace
