// Non-negative least squares: small problems solved by hand, where the constraint is idle, where
// it holds a coefficient at zero, where a coefficient must leave the passive set again on the
// way, where free coefficients may go negative, and dependent columns refused.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "kinetics/nnls.h"

namespace {

struct TNnlsCase {
  const char* name;
  std::size_t rows;
  std::vector<double> a;  // column by column
  std::vector<double> b;
  std::vector<bool> nonNegative;
  std::vector<double> expected;
};

TEST(SolveNonNegative, SolvesSmallProblemsByHand) {
  const TNnlsCase cases[] = {
      // A = [1 0; 0 1; 1 1], b = (2, 1, 3): the exact solution (2, 1) is already positive.
      {"constraint idle", 3, {1, 0, 1, 0, 1, 1}, {2, 1, 3}, {true, true}, {2, 1}},
      // b = (2, −1, 1): unconstrained (2, −1); with x2 ≥ 0, x2 = 0 and x1 minimises
      // (x1 − 2)² + (x1 − 1)², so x1 = 1.5; the gradient in x2 is −1.5 < 0 there.
      {"one held at zero", 3, {1, 0, 1, 0, 1, 1}, {2, -1, 1}, {true, true}, {1.5, 0}},
      // The same with x2 free: the unconstrained solution.
      {"free coefficient negative", 3, {1, 0, 1, 0, 1, 1}, {2, -1, 1}, {true, false}, {2, -1}},
      // a1 = (1, 1, 0), a2 = (1, 0, 1), b = (0, 1, −1): Aᵀb = (1, −1), so x1 enters alone and
      // x1 = 1/2 minimises x1² + (x1 − 1)²; the gradient in x2 is then −1/2 − 1 < 0.
      {"second never enters", 3, {1, 1, 0, 1, 0, 1}, {0, 1, -1}, {true, true}, {0.5, 0}},
      // a1 = (1, 0), a2 = (1, 1), a3 = (0, 1), b = (1, −1) with three coefficients in two rows:
      // unconstrained the problem is underdetermined, but Aᵀb = (1, 0, −1) lets only x1 enter,
      // giving x1 = 1 with residual (0, −1) and gradients (0, −1, −1).
      {"underdetermined but only one enters",
       2,
       {1, 0, 1, 1, 0, 1},
       {1, -1},
       {true, true, true},
       {1, 0, 0}},
  };
  for (const TNnlsCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> x;
    ASSERT_TRUE(kinetics::SolveNonNegative(c.a, c.rows, c.b, c.nonNegative, x));
    ASSERT_EQ(x.size(), c.expected.size());
    for (std::size_t j = 0; j < x.size(); ++j) EXPECT_NEAR(x[j], c.expected[j], 1e-12) << j;
  }
}

// A larger problem of mixed signs, checked by the optimality conditions (Karush–Kuhn–Tucker)
// rather than by digits: every x ≥ 0, the gradient Aᵀ(b − Ax) zero where x > 0 and at most zero
// where x = 0.
TEST(SolveNonNegative, EndsAtAKarushKuhnTuckerPoint) {
  const std::size_t rows = 4;
  const std::vector<double> a = {1, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1};
  const std::vector<double> b = {3, -1, 2, -2};
  const std::vector<bool> nonNegative = {true, true, true, true};
  std::vector<double> x;
  ASSERT_TRUE(kinetics::SolveNonNegative(a, rows, b, nonNegative, x));
  std::vector<double> residual(b);
  for (std::size_t j = 0; j < 4; ++j)
    for (std::size_t i = 0; i < rows; ++i) residual[i] -= a[j * rows + i] * x[j];
  for (std::size_t j = 0; j < 4; ++j) {
    double gradient = 0;
    for (std::size_t i = 0; i < rows; ++i) gradient += a[j * rows + i] * residual[i];
    EXPECT_GE(x[j], 0) << j;
    if (x[j] > 0)
      EXPECT_NEAR(gradient, 0, 1e-12) << j;
    else
      EXPECT_LE(gradient, 1e-12) << j;
  }
}

TEST(SolveNonNegative, RefusesDependentColumnsAndNonFiniteValues) {
  std::vector<double> x;
  // Two equal free columns: no unique solution.
  EXPECT_FALSE(kinetics::SolveNonNegative(std::vector<double>{1, 2, 3, 1, 2, 3}, 3,
                                          std::vector<double>{1, 1, 1}, {false, false}, x));
  EXPECT_FALSE(kinetics::SolveNonNegative(std::vector<double>{1, NAN, 3}, 3,
                                          std::vector<double>{1, 1, 1}, {true}, x));
  EXPECT_FALSE(kinetics::SolveNonNegative(std::vector<double>{0, 0, 0}, 3,
                                          std::vector<double>{1, 1, 1}, {true}, x));
}

}  // namespace
