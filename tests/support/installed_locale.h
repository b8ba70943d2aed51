// For tests that switch locales: whether the C library can load one. A test that needs a locale
// asserts this first, so that on a machine without it the test fails and says why instead of
// passing for the wrong reason (a missing locale silently behaves like "C").
#pragma once

#include <locale.h>
#include <clocale>

#include <gtest/gtest.h>

inline ::testing::AssertionResult LocaleInstalled(const char* name) {
  const locale_t locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr))
    return ::testing::AssertionFailure()
           << "locale " << name
           << " is missing on this machine (locale -a); scripts/install-deps.sh generates it";
  freelocale(locale);
  return ::testing::AssertionSuccess();
}
