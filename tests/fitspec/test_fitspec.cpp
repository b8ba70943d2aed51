/*
 * Checks that a held value, 1:Et=0.8, is accepted for two components.
 */
#include <gtest/gtest.h>

#include "fitspec/fitspec.h"

TEST(ParseConstraint, ReadsHeldValue) {
  EXPECT_TRUE(fitspec::ParseConstraint("1:Et=0.8", true, 2, ".").Ok());
}
