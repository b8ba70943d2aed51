// A solver's Jacobian against central differences of its residuals, column by column: a step of
// 1e-6 of a variable's size leaves the difference good to about 1e-8 of the column's scale, and a
// wrong derivative is off by its own size, so 1e-5 of the scale tells them apart.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Residuals at x into r; false where x lies outside the model's domain.
using TResidualsAt = std::function<bool(const std::vector<double>& x, std::vector<double>& r)>;

// Checks jacobian (column by column, m rows each) at x against the residuals' differences.
inline void ExpectJacobianMatchesDifferences(const TResidualsAt& residuals,
                                             const std::vector<double>& jacobian,
                                             const std::vector<double>& x) {
  std::vector<double> centre;
  ASSERT_TRUE(residuals(x, centre));
  const std::size_t m = centre.size();
  ASSERT_EQ(jacobian.size(), m * x.size());
  for (std::size_t j = 0; j < x.size(); ++j) {
    SCOPED_TRACE("variable " + std::to_string(j));
    const double h = 1e-6 * std::max(1.0, std::abs(x[j]));
    std::vector<double> at = x, plus, minus;
    at[j] = x[j] + h;
    ASSERT_TRUE(residuals(at, plus));
    at[j] = x[j] - h;
    ASSERT_TRUE(residuals(at, minus));
    double scale = 0, worst = 0;
    for (std::size_t i = 0; i < m; ++i) {
      const double difference = (plus[i] - minus[i]) / (2 * h);
      scale = std::max(scale, std::abs(difference));
      worst = std::max(worst, std::abs(jacobian[j * m + i] - difference));
    }
    ASSERT_GT(scale, 0);
    EXPECT_LT(worst, 1e-5 * scale);
  }
}
