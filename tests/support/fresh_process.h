#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace TestSupport {

// Runs `check` in a fresh process of this test program (gtest's threadsafe death-test style
// starts it anew), in which, as in the application's when it sets its memory policy up, no other
// thread has started or allocated yet, and where limits it sets stay. `check` returns an empty
// text when it found what it expected, else what it found, which the failure shows.
inline void expectNothingFoundByAFreshProcess(const std::function<std::string()>& check) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string found = check();
        std::fputs(found.c_str(), stderr);
        std::_Exit(found.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace TestSupport
