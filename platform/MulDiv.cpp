/*
 * Rounds on magnitudes and restores the sign last: -7 × 1 / 2 gives -((7 + 1) / 2) = -4.
 */
#include "platform/MulDiv.h"

#include <cstdlib>

int MulDiv(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = std::llabs(c) / 2;
    const bool negative = (product < 0) != (c < 0);
    const long long magnitude = (std::llabs(product) + half) / std::llabs(c);
    return static_cast<int>(negative ? -magnitude : magnitude);
}
