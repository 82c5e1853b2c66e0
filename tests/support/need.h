// What a test needs from the machine it runs on: a tool, an X server, a part of the build.
// Where it is missing the test is skipped and says why, except in continuous integration
// (CI set in the environment, as CI services and .ci/run set it): there a test that cannot
// run fails, so that no test quietly vanishes from a green run.
//
//     KEL_NEED(on_path("xdotool")) << "xdotool is not installed";
//
// Like GTEST_SKIP it returns from the test (or from SetUp, where the test then does not run).
#pragma once

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace test {

inline bool in_ci() {
    const char* ci = std::getenv("CI");
    return ci && *ci && std::strcmp(ci, "false") != 0 && std::strcmp(ci, "0") != 0;
}

inline ::testing::TestPartResult::Type unmet_need() {
    return in_ci() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

inline const char* unmet_need_heading() {
    return in_ci() ? "cannot run here, and in CI that is a failure: "
                   : "skipped, as it cannot run here: ";
}

} // namespace test

#define KEL_NEED(condition)                                                                        \
    GTEST_AMBIGUOUS_ELSE_BLOCKER_                                                                  \
    if (condition) {                                                                               \
    } else                                                                                         \
        return GTEST_MESSAGE_AT_(__FILE__, __LINE__, ::test::unmet_need_heading(),                 \
                                 ::test::unmet_need())
