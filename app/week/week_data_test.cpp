#include "app/week/week_data.h"

#include <gtest/gtest.h>

TEST(WeekDayCountTest, ZeroOrNegativeMeansSeven) {
  const struct {
    Integer Days;
    Integer Want;
  } cases[] = {{0, 7}, {-3, 7}, {3, 3}, {7, 7}};
  for (const auto& c : cases) {
    TtensouKoz tensou;
    tensou.Days = c.Days;
    EXPECT_EQ(WeekDayCount(tensou), c.Want) << c.Days;
  }
}
