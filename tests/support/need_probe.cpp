// A test with a need that is never met, for the test of KEL_NEED (tests/unit/test_need.cpp)
// to run under each setting of CI. Not a test of its own.
#include <gtest/gtest.h>

#include "support/need.h"

TEST(NeedProbe, MissingTool) {
    KEL_NEED(false) << "the probe's tool is not installed";
    ADD_FAILURE() << "ran on past an unmet need";
}
