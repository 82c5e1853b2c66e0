// The random generator every host deals the same blocks with.
#include <gtest/gtest.h>

#include "libc/rand.h"

namespace {

TEST(Random, IsTheStandardsSampleGenerator) {
    kel::srand(1);
    // The first values of the C standard's sample rand() from seed 1.
    const int expected[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419};
    for (int v : expected) EXPECT_EQ(kel::rand(), v);
    kel::srand(0xFFFFFFFFu);
    for (int i = 0; i < 1000; ++i) {
        int v = kel::rand();
        ASSERT_TRUE(v >= 0 && v <= kel::kRandMax);
    }
}

} // namespace
