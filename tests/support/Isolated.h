// Runs a test body in a child process of its own, for behaviour that depends on process-wide
// state that lives until exit (the registry, the one control service).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace vesk_test {

// The body's expectations are checked in the child; any failure there fails the test.
inline void RunIsolated(const std::function<void()>& body) {
    EXPECT_EXIT((body(), std::exit(::testing::Test::HasFailure() ? 1 : 0)),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace vesk_test
