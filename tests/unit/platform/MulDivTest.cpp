/*
 * Compares MulDiv, a times b divided by c, with a table of rounded results.
 */
#include <gtest/gtest.h>

#include "platform/MulDiv.h"

namespace {

TEST(MulDivTest, RoundsToTheNearestHalvesAwayFromZero) {
    struct Case {
        int a, b, c, result;
    };
    // 358 × 15 / 12 is 447.5 and gives 448; 533 × 15 / 12 is 666.25 and gives 666. The last
    // product, 2^32, exceeds an int.
    const Case cases[] = {{-12, 120, 96, -15}, {358, 15, 12, 448},      {-358, 15, 12, -448},
                          {562, 15, 12, 703},  {533, 15, 12, 666},      {7, 1, 2, 4},
                          {-7, 1, 2, -4},      {1 << 30, 4, 8, 1 << 29}};
    for (const Case& c : cases) {
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << " × " << c.b << " / " << c.c;
    }
}

}  // namespace
